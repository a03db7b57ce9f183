#!/usr/bin/env bash
# The Windows packages as an integrator gets them (scripts/package.sh makes
# them in build-pkg-win32/ and build-pkg-win64/):
#   1. each ZIP holds the kit's files, the header and the guide; the DLLs
#      and EXEs are stripped, name their symbol file, carry a version
#      resource, and the -debug ZIP holds those symbol files;
#   2. tests/package/kit_sale.c compiles against include/allgate.h and
#      links with each package's lib/liballgate.dll.a (i686 and x86_64
#      mingw: on i686 the __stdcall name AllinOne@8);
#   3. each program makes its sales from its unzipped kit, the x64 one under
#      wine64, the x86 one under 32-bit wine, with the kit's sample
#      configuration, on the native PIN pad and host simulators, over TLS
#      (mode 3) and over plain TCP (mode 0), each in a fresh copy of the kit;
#   4. hostlink's log warns of the test CA at every TLS connection (a TLS
#      sale on the simulators needs the test CA, which "-test-ca" in the
#      package's name marks; a package with an acquirer's CA takes
#      --mode 0).
# Usage: tests/package/kit_sale_test.sh [--sales N] [--mode 0|3] [--arch win32|win64] [--tools DIR]
#   --sales N   sales in one process (default 1); N > 1 prints the median
#   --mode M    only this host link mode: 3 TLS or 0 plain TCP (default both)
#   --arch A    only this package's sales (default both)
#   --tools DIR the native simulators (default build/tools)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sales=1
modes="3 0"
arches="win64 win32"
tools="$root/build/tools"
while [ $# -gt 0 ]; do
  case $1 in
    --sales) sales=$2; shift 2 ;;
    --mode) modes=$2; shift 2 ;;
    --arch) arches=$2; shift 2 ;;
    --tools) tools=$(realpath "$2"); shift 2 ;;
    *) echo "kit_sale_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

fail() { echo "FAIL: $*" >&2; exit 1; }
kit_zip() { ls "$root/build-pkg-$1"/package/vekora-*-"$1"*.zip 2>/dev/null | grep -v -- '-debug\.zip$' || true; }
zip32=$(kit_zip win32)
zip64=$(kit_zip win64)
[ -n "$zip32" ] && [ -n "$zip64" ] || fail "no packages: run scripts/package.sh first"
for sim in hostsim pinpadsim; do [ -x "$tools/$sim" ] || fail "no $tools/$sim"; done

work=$(mktemp -d)
pids=()
ports="1 2 3 4 5 6 7 8 9 10"
cleanup() {
  status=$?
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The resources of a PE file as TYPE:ID lines (decimal), from objdump's
# listing of the resource directory.
resources() {
  "$1" -p "$2" | awk '
    /^The .rsrc Resource Directory section/ { on = 1; next }
    on && /^[0-9a-f]+   Entry: ID: 0x/ { type = $4 }
    on && /^[0-9a-f]+     Entry: ID: 0x/ { print type, $4 }' |
    while read -r type id; do echo "$((${type%,})):$((${id%,}))"; done
}

case $zip64 in *-test-ca.zip) test_ca=1 ;; *) test_ca=0 ;; esac
if [[ " $modes " == *" 3 "* ]] && [ $test_ca = 0 ]; then
  fail "a TLS sale on the simulators needs a package with the test CA (the host shows a test certificate): use --mode 0"
fi

# 1. What each package holds.
kit_files="allgate.dll carvex.dll hostlink.dll print.exe tillface.dll tillora.exe vektrace.exe"
for zip in "$zip32" "$zip64"; do
  name=$(basename "$zip" .zip)
  case $name in *-win32*) objdump=i686-w64-mingw32-objdump ;; *) objdump=x86_64-w64-mingw32-objdump ;; esac
  dir="$work/$name"
  mkdir -p "$dir"
  unzip -q "$zip" -d "$dir"
  unzip -q "${zip%.zip}-debug.zip" -d "$dir.debug"
  top="$dir/$name"
  [ -d "$top" ] || fail "$name: no top folder $name/"
  for f in $kit_files pos.ini transtype.ini rsp.ini cardbank.ini comm.ini hubx.ini receiptfmt/receipt_emv.fmt; do
    [ -f "$top/kit/$f" ] || fail "$name: kit/$f missing"
  done
  cmp -s "$top/include/allgate.h" include/allgate.h || fail "$name: include/allgate.h missing or not the repository's"
  [ -f "$top/lib/liballgate.dll.a" ] || fail "$name: lib/liballgate.dll.a missing"
  [ -f "$top/docs/integration.md" ] || fail "$name: docs/integration.md missing"
  extra=$(cd "$top/kit" && ls | grep -ivE '\.(ini)$|^receiptfmt$' | grep -vxF -f <(tr ' ' '\n' <<<"$kit_files") || true)
  [ -z "$extra" ] || fail "$name: unexpected files in kit/: $extra"
  for f in $kit_files; do
    sections=$($objdump -h "$top/kit/$f")
    grep -q '\.gnu_debuglink' <<<"$sections" || fail "$name: $f names no symbol file"
    ! grep -q '\.debug_info' <<<"$sections" || fail "$name: $f is not stripped"
    sym=$(find "$dir.debug" -name "$f.debug")
    [ -n "$sym" ] || fail "$name: no $f.debug in the -debug package"
    $objdump -h "$sym" | grep -q '\.debug_info' || fail "$name: $f.debug holds no debug information"
    # The version resource's strings are UTF-16.
    strs=$(strings -el "$top/kit/$f")
    grep -qx 'Vekora bank-card payment kit' <<<"$strs" || fail "$name: $f has no product name"
    version=$(sed -n 's/^project(vekora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    grep -qx "$version" <<<"$strs" || fail "$name: $f has no file version $version"
    grep -qx "$f" <<<"$strs" || fail "$name: $f's resource names another file"
    resources "$objdump" "$top/kit/$f" | grep -qx '16:1' || fail "$name: $f has no version resource"
  done
  # carvex keeps the hint window's dialog (RT_DIALOG 4000) beside its
  # version resource (RT_VERSION 1).
  rsrc=$(resources "$objdump" "$top/kit/carvex.dll")
  grep -qx '5:4000' <<<"$rsrc" || fail "$name: carvex.dll lost the hint window's dialog"
  echo "ok: $name holds the kit, stripped, with symbols and version resources"
done

# 2. The header with both cross compilers, linked with each package's import library.
top32="$work/$(basename "$zip32" .zip)/$(basename "$zip32" .zip)"
top64="$work/$(basename "$zip64" .zip)/$(basename "$zip64" .zip)"
for arch in i686:$top32 x86_64:$top64; do
  cc=${arch%%:*}-w64-mingw32-gcc
  top=${arch#*:}
  $cc -std=c11 -O2 -Wall -Wextra -Werror -I"$top/include" tests/package/kit_sale.c -L"$top/lib" -lallgate \
    -o "$top/kit/kit_sale.exe" || fail "$cc: kit_sale.c does not build against the package"
  echo "ok: $cc compiles kit_sale.c and links it with the package's import library"
done

# Sets KEY to VALUE in the CRLF INI file FILE (the line must be there).
#   crlf_set FILE KEY VALUE
crlf_set() {
  sed -i "s/^$2=.*\r\$/$2=$3\r/" "$1"
  grep -q "^$2=$3"$'\r' "$1" || fail "cannot set $2 in $1"
}

# 3. Sales from an unzipped kit, the sample configuration as shipped but for
# the pad's port, no automatic settlement and the host's address.
#   sell ARCH MODE    ARCH win32 or win64; MODE 3 (TLS) or 0 (plain TCP)
sell() {
  local arch=$1 mode=$2 top wine
  case $arch in
    win32) top=$top32 wine="32-bit wine" ;;
    win64) top=$top64 wine="wine64" ;;
  esac
  # Each arch has a wine prefix of its own, made by the package build's
  # wine-run.sh (which picks wine64 or 32-bit wine).
  local run="$root/build-pkg-$arch/wine-run.sh"
  export VEK_WINEPREFIX="$root/build-pkg-$arch/wineprefix-package"
  local dos="$VEK_WINEPREFIX/dosdevices"
  local kit="$work/kit-$arch-$mode"
  rm -rf "$kit"
  cp -r "$top/kit" "$kit"
  crlf_set "$kit/pos.ini" autologin 0
  crlf_set "$kit/pos.ini" PIN_COM 1

  if [ ! -d "$dos" ]; then "$run" wineboot -i >/dev/null 2>&1 || true; fi
  # The prefix is this test's own: every port leads nowhere (the links, and
  # wine's Ports values, without which wine maps COMn to the machine's own
  # serial ports) but com1, the pad's.
  local nowhere="$work/no-such-port"
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in $ports; do printf '"COM%s"="%s"\r\n' "$n" "$nowhere"; done
  } >"$work/ports.reg"
  "$run" reg import "Z:$work/ports.reg" >/dev/null 2>&1
  for n in $ports; do ln -sfn "$nowhere" "$dos/com$n"; done

  local host="$work/host-$arch-$mode"
  mkdir -p "$host"
  local auth="" host_line="echo" host_args=()
  if [ "$mode" = 3 ]; then
    auth="host 2020202020 0800 0000; "
    host_line="echo | echo"
    host_args=(--tls --cert "$root/tests/data/tls/server.pem" --key "$root/tests/data/tls/server.key")
  fi
  : >"$host/script"; : >"$host/pad-script"
  for ((n = 1; n <= sales; n++)); do
    echo "$host_line" >>"$host/script"
    echo "${auth}host 6000000000 0200 3020; ack 00" >>"$host/pad-script"
  done
  (cd "$host" && exec "$tools/hostsim" --port-file port.txt --script script --idle-exit 120 --quiet "${host_args[@]}") &
  local host_pid=$!
  "$tools/pinpadsim" --link "$dos/com1" --port-file "$host/pad-ready" --script "$host/pad-script" \
    --idle-exit 120 --quiet &
  local pad_pid=$!
  pids+=($host_pid $pad_pid)
  for _ in $(seq 100); do [ -s "$host/port.txt" ] && [ -s "$host/pad-ready" ] && break; sleep 0.1; done
  [ -s "$host/port.txt" ] && [ -s "$host/pad-ready" ] || fail "the simulators did not start"
  crlf_set "$kit/comm.ini" COMM_MODE "$mode"
  crlf_set "$kit/comm.ini" SERVER_PORT "$(cat "$host/port.txt")"

  local status=0
  (cd "$kit" && "$run" kit_sale.exe "$sales") >"$host/sale.out" 2>&1 || status=$?
  kill $host_pid $pad_pid 2>/dev/null || true
  echo "$arch, mode $mode:"
  tr -d '\r' <"$host/sale.out" | grep -v '^sale [0-9]*:' | sed 's/^/  /' || true
  tr -d '\r' <"$host/sale.out" | grep '^sale 1:' | sed 's/^/  /' || true
  [ $status -eq 0 ] || { tail -n 40 "$kit/vekrdx.log" 2>/dev/null | iconv -f GBK -t UTF-8 || true; fail "the $arch sale under $wine, mode $mode (status $status)"; }
  [ -f "$kit/receipt.txt" ] || fail "$arch: no sign slip from the packaged slip template"
  echo "ok: $sales sale(s) approved through the packaged $arch allgate.dll under $wine (mode $mode)"

  # 4. The test CA's warning, at every TLS connection (one per sale).
  if [ "$mode" = 3 ]; then
    # hostlink writes into vekrdx.log once allgate has made it (or vekips.log, or hostlink.log).
    local warnings
    warnings=$(cat "$kit"/vekrdx.log "$kit"/vekips.log "$kit"/hostlink.log 2>/dev/null | iconv -f GBK -t UTF-8 | grep -c '内置CA证书是测试CA' || true)
    [ "$warnings" -eq "$sales" ] || fail "$arch test CA: $warnings warnings in the logs for $sales connections"
    echo "ok: hostlink's log warns of the test CA $warnings time(s) for $sales connection(s)"
  fi
}

for arch in $arches; do
  for mode in $modes; do sell "$arch" "$mode"; done
done
echo "kit_sale_test: passed"
