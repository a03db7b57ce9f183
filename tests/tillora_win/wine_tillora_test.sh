#!/bin/sh
# Runs tillora_win_test.exe under wine64 in a virtual display of its own
# (1280x1024, 24 bits, so the window is sized for that screen and the
# screenshots have true colours) and a wine prefix of its own, whose wine
# server talks to that display. Screenshots go to SHOT_DIR. The engine
# looks for its PIN pad on COM1..COM10: the prefix's links com1..com10 and
# wine's Ports values point at nothing, and the folder is named to the
# tests in VEK_WINE_COM_DIR (a pad simulator links its pseudo-terminal
# there).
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

# Wine has no Chinese font of its own: captions (Tahoma) borrow the glyphs
# of the Debian font (fonts-wqy-microhei), and the engine's hint window asks
# for 微软雅黑 by name. The program itself falls back to a Chinese face for
# 宋体 and 仿宋_GB2312, which stay missing here.
# Font links are lists of strings (REG_MULTI_SZ, written as hex(7)).
link=$(printf 'wqy-microhei.ttc,WenQuanYi Micro Hei\0\0' | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 |
       tr -s ' \n' ',' | sed 's/^,//; s/,$//')
export fonts_reg="$shots/.wine-fonts.reg"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
  for f in Tahoma "MS Shell Dlg" "MS Sans Serif"; do printf '"%s"=hex(7):%s\r\n' "$f" "$link"; done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"微软雅黑"="WenQuanYi Micro Hei"\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\377\376'; cat; } >"$fonts_reg"

dos="$prefix/dosdevices"
export VEK_WINE_COM_DIR="$dos"
export ports_reg="$shots/.wine-ports.reg"
{
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  for n in 1 2 3 4 5 6 7 8 9 10; do printf '"COM%s"="%s"\r\n' "$n" "$shots/.no-such-port"; done
} >"$ports_reg"

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  run=$1; exe=$2; shift 2
  if [ ! -d "$VEK_WINEPREFIX/dosdevices" ]; then "$run" wineboot -i >/dev/null 2>&1 || true; fi
  # No window manager runs on the virtual display: wine draws the caption
  # and frames itself.
  "$run" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Decorated /d N /f >/dev/null 2>&1 || true
  "$run" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1 || true
  # Chinese glyphs for captions and the hint window (see fonts_reg).
  "$run" reg import "Z:$fonts_reg" >/dev/null 2>&1 || true
  "$run" reg import "Z:$ports_reg" >/dev/null 2>&1 || true
  for n in 1 2 3 4 5 6 7 8 9 10; do ln -sfn "$VEK_WINE_COM_DIR/../no-such-port" "$VEK_WINE_COM_DIR/com$n"; done
  # Into a file: the simulators a test leaves behind keep its output
  # open, and CTest would wait for them.
  out=$(mktemp)
  "$run" "$exe" "$@" >"$out" 2>&1
  code=$?
  cat "$out"
  rm -f "$out"
  WINEPREFIX="$VEK_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  exit $code
' sh "$run" "$exe" "$@" || status=$?
exit $status
