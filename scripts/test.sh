#!/usr/bin/env bash
# The test command: installs what is missing, builds the three targets and
# runs every test.
#   Linux x86_64   all tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   Windows x64    the same unit tests under wine64
#   Windows x86    the TLS soak and the libraries' unloading under 32-bit
#                  wine, and the package's sales
#   Linux i386     unit and end-to-end tests under qemu-i386 (__stdcall
#                  entries and 4-byte pointers, as on Windows x86)
# plus the plain Linux kit with the benchmarks, and the fuzzers for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

step() { printf '\n==== %s (%s)\n' "$*" "$(date +%H:%M:%S)"; }

# Builds that run while the wine64 and i386 tests wait on the kit's
# time-outs (those runs leave the processors mostly idle). They run at a
# lower priority so that the tests beside them keep their pace.
#   background NAME COMMAND...  starts COMMAND; its output goes to a log
#   finish NAME                 waits for it, prints the log, fails as it did
declare -A bg_pid=()
background() {
  local name=$1
  shift
  mkdir -p "$root/build-logs"
  (
    renice -n 10 "$BASHPID" >/dev/null
    "$@"
  ) >"$root/build-logs/$name.log" 2>&1 &
  bg_pid[$name]=$!
}
finish() {
  local name=$1 status=0
  wait "${bg_pid[$name]}" || status=$?
  unset "bg_pid[$name]"
  printf -- '-- %s (built beside the tests before):\n' "$name"
  cat "$root/build-logs/$name.log"
  return $status
}
# A failing step leaves no build running behind it.
trap 'for pid in "${bg_pid[@]}"; do pkill -P "$pid" || true; kill "$pid" 2>/dev/null || true; done' EXIT

# The Windows x64 build; the simulators run natively next to its tests:
# those of the plain Linux build.
build_win64() {
  local openssl_win64
  openssl_win64=$(scripts/build-openssl-mingw.sh x86_64)
  cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DVEK_OPENSSL_ROOT="$openssl_win64" -DVEK_NATIVE_TOOLS_DIR="$root/build/tools" -DVEK_WERROR=ON
  cmake --build build-win64
}

# The 32-bit builds: Windows x86 (with its exports checked) and Linux i386.
build_32bit() {
  local openssl_win32
  openssl_win32=$(scripts/build-openssl-mingw.sh i686)
  cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
    -DVEK_OPENSSL_ROOT="$openssl_win32" -DVEK_NATIVE_TOOLS_DIR="$root/build/tools" -DVEK_WERROR=ON
  cmake --build build-win32
  scripts/check-exports.sh build-win32 i686-w64-mingw32-objdump
  cmake -S . -B build-i386 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake \
    -DVEK_NATIVE_TOOLS_DIR="$root/build/tools" -DVEK_WERROR=ON
  cmake --build build-i386
}

step "dependencies"
scripts/install-deps.sh

step "format"
scripts/check-format.sh

# Warnings are errors here, not in builds by hand (VEK_WERROR).
step "Linux x86_64, sanitizers"
cmake -S . -B build-asan -G Ninja -DVEK_SANITIZE=ON -DVEK_WERROR=ON
cmake --build build-asan
background build-win64 build_win64
(cd build-asan && ctest --output-on-failure -j2)

# Release: the benchmarks measure optimised code, and a Release build must
# compile without warnings.
step "Linux x86_64, plain kit and benchmarks (Release)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BENCH=ON -DVEK_TESTS=OFF -DVEK_WERROR=ON
cmake --build build
# The integration guide's C# till, compiled with mono and run on this kit.
tests/package/csharp_sale_test.sh --build "$root/build"

step "Windows x64 under wine64"
finish build-win64
background builds-32bit build_32bit
# Windows that the tests make need a display: one virtual display for the
# whole run, and a wine session that starts under it (a wine server left
# from earlier would keep a session without one).
WINEPREFIX="$root/build-win64/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
(cd build-win64 && xvfb-run -a sh -c './wine-run.sh wineboot -i >/dev/null 2>&1; ctest --output-on-failure -j2')

step "Windows x86 under 32-bit wine: the soak and the unloading"
# The production target: 32-bit wine runs through qemu-i386 on a kernel
# without IA32 emulation (scripts/i386-exec.sh), too slowly for every test
# program in CI; a day of TLS sales through allgate.dll in one process
# shows its leaks, handles and TLS indexes, the unload test frees each
# DLL a hundred times (the 32-bit runtime's unwind tables go last), and the
# package step sells from the x86 package.
finish builds-32bit
WINEPREFIX="$root/build-win32/wineprefix-soak" /usr/lib/wine/wineserver -k 2>/dev/null || true
(cd build-win32 && xvfb-run -a sh -c 'ctest --output-on-failure -j2 -R "^(soak_tls_wine|library_unload_test)$"')

step "Linux i386 (32-bit) under qemu-i386"
# The kit's 32-bit code with the Windows x86 calling convention across the
# loaded entries; the simulators are the plain Linux build's.
# (built beside the wine64 tests) The packages build beside these tests.
background packages env VEK_WERROR=ON scripts/package.sh
(cd build-i386 && ctest --output-on-failure -j2)

step "Windows packages, sales from the x64 and x86 packages under wine"
# Release packages in build-pkg-win32/ and build-pkg-win64/ (test CA), then
# their contents, the header with both mingw compilers and a TLS and a
# plain TCP sale from each unzipped kit on the plain build's simulators.
finish packages
# The fuzzers build beside the sales.
background fuzzers env VEK_WERROR=ON scripts/fuzz.sh --build-only
tests/package/kit_sale_test.sh --tools "$root/build/tools"

step "fuzzers"
finish fuzzers
VEK_WERROR=ON scripts/fuzz.sh

step "all passed"
