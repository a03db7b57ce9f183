#!/bin/sh
# Runs the end-to-end tests of a Windows test program that start a PIN pad
# simulator under wine64, one test per run. The engine looks for
# its PIN pad on COM1..COM10: under wine the links com1..com10 in the
# prefix's dosdevices folder. These tests take a wine prefix of their own
# (wineprefix-NAME) beside the build's, whose ports other tests link at the
# same time. This script points all ten at nothing (the links, and wine's Ports values,
# without which wine's mount manager points them at the machine's own
# ports), names the folder to the tests in VEK_WINE_COM_DIR (a pad
# simulator they start links its pseudo-terminal there as comN) and puts
# the links and values back afterwards. Every test gets a start of the
# program and ten fresh ports of its own; wine-run.sh ends the simulators
# it started with it.
# Every test of SUITE is run, as the program lists them.
#   wine_port_tests.sh BUILD_DIR TEST_EXE NAME SUITE
set -eu

build=$1
exe=$2
name=$3
suite=$4
run="$build/wine-run.sh"
prefix="$build/wineprefix-$name"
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

# A .reg file setting (or with "=-" deleting) the ten Ports values.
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

# The suite's tests: GoogleTest lists the suite as "Suite." and each test
# below it indented by two spaces.
"$run" "$exe" --gtest_list_tests --gtest_filter="$suite.*" >"$work/list" 2>/dev/null
tests=$(sed -n 's/^  \([A-Za-z0-9_]*\).*/\1/p' "$work/list" | tr -d '\r')
if [ -z "$tests" ]; then
  echo "no tests of $suite in $exe" >&2
  exit 1
fi

failed=""
for t in $tests; do
  for n in $ports; do ln -sfn "$nowhere" "$dos/com$n"; done
  # Into a file: the simulators the test leaves behind keep its output
  # open, and CTest would wait for them.
  status=0
  VEK_WINE_COM_DIR="$dos" "$run" "$exe" --gtest_filter="$suite.$t" >"$work/out" 2>&1 || status=$?
  cat "$work/out"
  if [ $status -ne 0 ] || ! grep -q '^\[  PASSED  \] 1 test' "$work/out"; then failed="$failed $t"; fi
done
if [ -n "$failed" ]; then
  echo "failed:$failed" >&2
  exit 1
fi
