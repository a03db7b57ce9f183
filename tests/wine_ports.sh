# The COM ports of a wine prefix of a run's own, sourced (with set -eu) by
# tests/wine_port_tests.sh and tools/soak/wine-soak.sh with $build (the
# build folder) and $name set. The prefix is wineprefix-NAME beside the
# build's, whose ports other runs link at the same time. Its links
# com1..com10 and wine's Ports values (without which wine's mount manager
# points the links at the machine's own ports) are pointed at nothing, and
# put back when the script exits.
# Sets: run (the build's wine-run.sh), dos (the prefix's dosdevices folder:
# what the program is told in VEK_WINE_COM_DIR), work (a scratch folder,
# removed at exit), ports, nowhere; ports_to_nowhere points the ten links at
# nothing again.

# Wine takes only an absolute prefix path.
build=$(cd "$build" && pwd)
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

ports_to_nowhere() {
  for n in $ports; do ln -sfn "$nowhere" "$dos/com$n"; done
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
ports_to_nowhere
