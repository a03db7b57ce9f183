#!/bin/sh
# Runs the end-to-end tests of a Windows test program that start a PIN pad
# simulator under wine64, one test per run. The engine looks for
# its PIN pad on COM1..COM10: under wine the links com1..com10 in the
# prefix's dosdevices folder. These tests take a wine prefix of their own
# (wineprefix-NAME) with its ports pointed at nothing (tests/wine_ports.sh)
# and named to the tests in VEK_WINE_COM_DIR (a pad simulator they start
# links its pseudo-terminal there as comN). Every test gets a start of the
# program and ten fresh ports of its own; wine-run.sh ends the simulators
# it started with it.
# Every test of SUITE is run, as the program lists them.
#   wine_port_tests.sh BUILD_DIR TEST_EXE NAME SUITE
set -eu

build=$1
exe=$2
name=$3
suite=$4
. "$(dirname "$0")/wine_ports.sh"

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
  ports_to_nowhere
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
