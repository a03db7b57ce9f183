#!/bin/sh
# Runs the Windows soak program of a build under wine64 with COM ports of
# its own, as tests/wine_port_tests.sh does for the tests: a wine prefix of
# the soak's own beside the build's (wineprefix-soak) with its ports pointed
# at nothing (tests/wine_ports.sh), the folder named to the program in
# VEK_WINE_COM_DIR (the pad simulator links its pseudo-terminal there as
# com1).
#   tools/soak/wine-soak.sh BUILD_DIR [soak options]
set -eu

build=$1
shift
name=soak
. "$(dirname "$0")/../../tests/wine_ports.sh"

VEK_WINE_COM_DIR="$dos" "$run" "$build/tools/soak.exe" "$@"
