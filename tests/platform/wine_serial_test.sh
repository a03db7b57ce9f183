#!/bin/sh
# Runs serial_test.exe's port tests under wine64 on a real pair of ports:
# socat links two pseudo-terminals, and the build's wine prefix sees them as
# COM5 and COM6.
#   wine_serial_test.sh BUILD_DIR SERIAL_TEST_EXE
set -eu

build=$1
exe=$2
run="$build/wine-run.sh"
prefix="$build/wineprefix"
export VEK_WINEPREFIX="$prefix"

if ! command -v socat >/dev/null 2>&1; then
  echo "socat is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ ! -d "$prefix/dosdevices" ]; then
  "$run" wineboot -i >/dev/null 2>&1 || true
fi

work=$(mktemp -d)
socat_pid=""
cleanup() {
  status=$?
  rm -f "$prefix/dosdevices/com5" "$prefix/dosdevices/com6"
  "$run" reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1 || true
  "$run" reg delete 'HKLM\Software\Wine\Ports' /v COM6 /f >/dev/null 2>&1 || true
  if [ -n "$socat_pid" ]; then
    kill "$socat_pid" 2>/dev/null || true
    wait "$socat_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>"$work/socat.log" &
socat_pid=$!
tries=0
while [ ! -e "$work/a" ] || [ ! -e "$work/b" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$socat_pid" 2>/dev/null; then
    echo "socat made no pseudo-terminals:" >&2
    cat "$work/socat.log" >&2
    exit 1
  fi
  sleep 0.1
done
a=$(readlink "$work/a")
b=$(readlink "$work/b")

# The Ports key makes wine's mount manager keep (and if need be recreate)
# these two links instead of mapping COM5/COM6 to the machine's own ports.
"$run" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$a" /f >/dev/null
"$run" reg add 'HKLM\Software\Wine\Ports' /v COM6 /d "$b" /f >/dev/null
ln -sfn "$a" "$prefix/dosdevices/com5"
ln -sfn "$b" "$prefix/dosdevices/com6"

VEK_SERIAL_PAIR=COM5,COM6 "$run" "$exe" --gtest_filter='SerialLinkTest.*'
