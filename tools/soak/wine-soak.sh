#!/bin/sh
# Runs the Windows soak program of a build under wine64 with COM ports of
# its own, as tests/wine_port_tests.sh does for the tests: a wine prefix of
# the soak's own beside the build's (wineprefix-soak), its ports com1..com10
# and wine's Ports values pointed at nothing (so that no port leads to the
# machine's own devices), the folder named to the program in
# VEK_WINE_COM_DIR (the pad simulator links its pseudo-terminal there as
# com1); all put back afterwards.
#   tools/soak/wine-soak.sh BUILD_DIR [soak options]
set -eu

build=$1
shift
run="$build/wine-run.sh"
prefix="$build/wineprefix-soak"
export VEK_WINEPREFIX="$prefix"
dos="$prefix/dosdevices"
ports="1 2 3 4 5 6 7 8 9 10"

if [ ! -d "$dos" ]; then
  "$run" wineboot -i >/dev/null 2>&1 || true
fi

work=$(mktemp -d)
nowhere="$work/no-such-port"
for n in $ports; do
  if [ -L "$dos/com$n" ]; then readlink "$dos/com$n" >"$work/com$n.was"; fi
done
"$run" reg export 'HKLM\Software\Wine\Ports' "Z:$work/ports-was.reg" /y >/dev/null 2>&1 || true

ports_reg() {
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  for n in $ports; do printf '"COM%s"=%s\r\n' "$n" "$1"; done
}

cleanup() {
  status=$?
  for n in $ports; do
    rm -f "$dos/com$n"
    if [ -f "$work/com$n.was" ]; then ln -s "$(cat "$work/com$n.was")" "$dos/com$n"; fi
  done
  ports_reg - >"$work/ports-off.reg"
  "$run" reg import "Z:$work/ports-off.reg" >/dev/null 2>&1 || true
  if [ -f "$work/ports-was.reg" ]; then "$run" reg import "Z:$work/ports-was.reg" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ports_reg "\"$nowhere\"" >"$work/ports-on.reg"
"$run" reg import "Z:$work/ports-on.reg" >/dev/null
for n in $ports; do ln -sfn "$nowhere" "$dos/com$n"; done

VEK_WINE_COM_DIR="$dos" "$run" "$build/tools/soak.exe" "$@"
