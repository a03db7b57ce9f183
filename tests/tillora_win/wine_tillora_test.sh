#!/bin/sh
# Runs tillora_win_test.exe under wine64 in a virtual display of its own
# (1280x1024, 24 bits, so the window is sized for that screen and the
# screenshots have true colours) and a wine prefix of its own, whose wine
# server talks to that display. Screenshots go to SHOT_DIR.
#   wine_tillora_test.sh BUILD_DIR TEST_EXE SHOT_DIR [test arguments...]
set -eu

build=$1
exe=$2
shots=$3
shift 3
run="$build/wine-run.sh"
prefix="$build/wineprefix-tillora"
export VEK_WINEPREFIX="$prefix"
export VEK_SCREENSHOT_DIR="Z:$shots"
mkdir -p "$shots"

# A wine server left from an earlier run may talk to a display that is gone.
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  run=$1; exe=$2; shift 2
  if [ ! -d "$VEK_WINEPREFIX/dosdevices" ]; then "$run" wineboot -i >/dev/null 2>&1 || true; fi
  "$run" "$exe" "$@"
  code=$?
  WINEPREFIX="$VEK_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  exit $code
' sh "$run" "$exe" "$@" || status=$?
exit $status
