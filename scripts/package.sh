#!/usr/bin/env bash
# Builds the Windows packages: a Release build per target in a folder of
# its own and cpack's ZIPs from it.
#   build-pkg-win32/package/vekora-<version>-win32[-test-ca].zip  (+ -debug.zip)
#   build-pkg-win64/package/vekora-<version>-win64[-test-ca].zip  (+ -debug.zip)
# Usage: scripts/package.sh [--ca ACQUIRER_CA.pem] [win32|win64]...
#   --ca PEM  the acquirer's CA certificate that hostlink trusts; without it
#             the repository's test CA is built in and the packages' names
#             end in "-test-ca" (never for a till).
# Both targets when none is named. Jobs: VEK_JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

ca="$root/tests/data/tls/ca.pem"
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --ca) ca=$(realpath "$2"); shift 2 ;;
    win32|win64) targets+=("$1"); shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(win32 win64)
[ -f "$ca" ] || { echo "package.sh: no such file $ca" >&2; exit 2; }

for t in "${targets[@]}"; do
  case $t in
    win32) arch=i686 ;;
    win64) arch=x86_64 ;;
  esac
  build="build-pkg-$t"
  ssl=$(scripts/build-openssl-mingw.sh "$arch")
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" -DVEK_OPENSSL_ROOT="$ssl" \
    -DVEK_TESTS=OFF -DHOSTLINK_CA_PEM="$ca" -DVEK_WERROR="${VEK_WERROR:-OFF}"
  cmake --build "$build" -j "${VEK_JOBS:-2}"
  rm -rf "$build/package"
  (cd "$build" && cpack -C Release)
  ls -l "$build"/package/*.zip
done
