#!/usr/bin/env bash
# Builds OpenSSL's static libssl.a and libcrypto.a for a Windows target with
# the mingw-w64 cross compiler, from the distribution's openssl source
# package, and caches the result outside the clone:
#
#   scripts/build-openssl-mingw.sh x86_64|i686
#
# The cache is ${VEK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vekora}/
# openssl-<version>-<arch>/ with include/ and lib/. When it is complete the
# script does nothing else. Its only output on stdout is that prefix (one
# line); progress goes to stderr. VEK_OPENSSL_VERSION pins an upstream version
# (e.g. 3.0.22), otherwise the newest the source index lists is taken.
# Needs root, or sudo, only to enable source packages in apt.
set -euo pipefail
exec 3>&1 1>&2

arch=${1:-}
case "$arch" in
  x86_64) target=mingw64 ;;
  i686)   target=mingw ;;
  *) echo "usage: $0 x86_64|i686" >&2; exit 2 ;;
esac
triplet=$arch-w64-mingw32
jobs=${VEK_OPENSSL_JOBS:-2}
cache=${VEK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vekora}

# What a TLS 1.2 client needs: static libraries, no modules, engines, legacy
# provider, tests, DTLS or the PKI protocols that the host link never speaks.
# The library reads no openssl.cnf on its own, so a till's environment cannot
# change how it behaves.
options=(no-shared no-module no-dso no-engine no-legacy no-tests
         no-dtls no-srp no-comp no-cmp no-cms no-ts no-ct
         no-idea no-mdc2 no-seed no-whirlpool no-rfc3779
         no-ui-console no-autoload-config)
stamp_text="target=$target options=${options[*]}"

complete() {  # complete PREFIX
  [ -f "$1/.complete" ] && [ "$(cat "$1/.complete")" = "$stamp_text" ] &&
    [ -f "$1/include/openssl/ssl.h" ] && [ -f "$1/lib/libssl.a" ] && [ -f "$1/lib/libcrypto.a" ]
}

done_with() {  # done_with PREFIX
  echo "openssl for $arch: $1" >&2
  echo "$1" >&3
  exit 0
}

# A complete cache is used as it is: pinned version, else the newest one.
find_cached() {
  local d
  while IFS= read -r d; do
    if [ -n "${VEK_OPENSSL_VERSION:-}" ] && [ "$d" != "$cache/openssl-$VEK_OPENSSL_VERSION-$arch" ]; then
      continue
    fi
    if complete "$d"; then echo "$d"; return 0; fi
  done < <(printf '%s\n' "$cache"/openssl-*-"$arch" | sort -rV)
  return 1
}
if prefix=$(find_cached); then done_with "$prefix"; fi

mkdir -p "$cache"
exec 9>"$cache/.openssl.lock"
flock 9
# Another run may have finished the same build while this one waited.
if prefix=$(find_cached); then done_with "$prefix"; fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

for tool in "$triplet-gcc-posix" "$triplet-gcc"; do
  if command -v "$tool" >/dev/null; then cc=${tool#"$triplet-"}; break; fi
done
if [ -z "${cc:-}" ]; then echo "no $triplet C compiler (run scripts/install-deps.sh)" >&2; exit 1; fi

# Source packages: a deb-src twin of each deb entry of the machine's own
# apt sources, so no archive address is written down here.
enable_sources() {
  local f out changed=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in *-src.sources) continue ;; esac
    grep -qE '^Types:(.* )?deb( |$)' "$f" || continue
    grep -qE '^Types:.*deb-src' "$f" && continue
    out=${f%.sources}-src.sources
    [ -f "$out" ] && continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" | $sudo tee "$out" >/dev/null
    changed=1
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list &&
     [ ! -f /etc/apt/sources.list.d/sources-src.list ]; then
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/sources-src.list >/dev/null
    changed=1
  fi
  if [ $changed -eq 1 ] || [ -z "$(apt-cache showsrc openssl 2>/dev/null)" ]; then
    $sudo apt-get update -qq
  fi
}

# Debian versions of the openssl source package, newest first.
source_versions() {
  apt-cache showsrc openssl 2>/dev/null | sed -n 's/^Version: //p' | sort -urV
}
upstream_of() { local v=${1#*:}; echo "${v%-*}"; }

# The upstream tarball is all the build needs. A suite may list a source
# package whose .dsc is gone: apt-get then fails after fetching the tarball,
# which is kept all the same. Sets tarball and version, or returns 1.
fetch_tarball() {
  local debver up
  mapfile -t versions < <(source_versions)
  for debver in "${versions[@]}"; do
    up=$(upstream_of "$debver")
    if [ -n "${VEK_OPENSSL_VERSION:-}" ] && [ "$up" != "$VEK_OPENSSL_VERSION" ]; then continue; fi
    if complete "$cache/openssl-$up-$arch"; then done_with "$cache/openssl-$up-$arch"; fi
    if [ ! -s "$cache/src/openssl_$up.orig.tar.gz" ]; then
      echo "fetching the openssl $debver source tarball" >&2
      (cd "$cache/src" && apt-get source -qq --download-only "openssl=$debver") >"$work/fetch.log" 2>&1 || true
      rm -f "$cache/src"/*.dsc "$cache/src"/*.debian.tar.* "$cache/src"/*.asc
    fi
    if [ -s "$cache/src/openssl_$up.orig.tar.gz" ]; then
      tarball=$cache/src/openssl_$up.orig.tar.gz version=$up
      return 0
    fi
    if [ -f "$work/fetch.log" ]; then grep -v '^W: ' "$work/fetch.log" >&2 || true; fi
  done
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/openssl-$arch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache/src"
enable_sources
if ! fetch_tarball; then
  # The package lists may be older than the archive: refresh them once.
  $sudo apt-get update -qq
  if ! fetch_tarball; then
    echo "could not fetch an openssl source tarball${VEK_OPENSSL_VERSION:+ for $VEK_OPENSSL_VERSION}" >&2
    exit 1
  fi
fi

prefix=$cache/openssl-$version-$arch
dest=$work/dest
log=$work/build.log

echo "building openssl $version for $arch ($target, $triplet-$cc, -j$jobs)" >&2
start=$SECONDS
if ! tar -xzf "$tarball" -C "$work"; then
  rm -f "$tarball"
  echo "broken tarball $tarball removed; run again" >&2
  exit 1
fi
src=$(echo "$work"/openssl-*/)

run() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 80 "$log" >&2
    echo "failed: $*" >&2
    exit 1
  fi
}
cd "$src"
run perl Configure "$target" --cross-compile-prefix="$triplet-" --prefix="$prefix" --libdir=lib \
  --release "${options[@]}" CC="$cc"
run make -j"$jobs" build_libs
run make install_dev DESTDIR="$dest"

rm -rf "$prefix"
mv "$dest$prefix" "$prefix"
echo "$stamp_text" >"$prefix/.complete"
echo "built openssl $version for $arch in $((SECONDS - start)) s" >&2
done_with "$prefix"
