#!/usr/bin/env bash
# The integration guide's C# till on Linux, under mono:
#   1. the C# block of the guide's "Example in C# (P/Invoke)" is
#      tests/package/kit_sale.cs, byte for byte;
#   2. mono's C# compiler builds it with warnings as errors (the .NET
#      Framework branch: GBK from the runtime's own code pages);
#   3. it makes a sale from a kit folder laid out from the build's kit/ and
#      the sample configuration of config/, allgate.dll mapped to
#      liballgate.so by the .exe.config the guide shows, on the native PIN
#      pad and host simulators over plain TCP (mode 0): approved, the amount
#      and the lrc as sent, the card number masked, the sign slip written.
# Usage: tests/package/csharp_sale_test.sh [--build DIR]
#   --build DIR  a Linux build with kit/ and tools/ (default build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build="$root/build"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath "$2"); shift 2 ;;
    *) echo "csharp_sale_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in kit/liballgate.so kit/libcarvex.so kit/libhostlink.so tools/hostsim tools/pinpadsim; do
  [ -e "$build/$f" ] || fail "no $build/$f: build the kit and the simulators first"
done
command -v mcs >/dev/null && command -v mono >/dev/null || fail "no mcs or mono (packages mono-mcs, mono-runtime)"

work=$(mktemp -d)
pids=()
cleanup() {
  status=$?
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The first LANG code block of the guide's C# section.
guide_block() {
  awk -v lang="$1" '/^## / { sec = ($0 == "## Example in C# (P/Invoke)"); next }
    sec && $0 == "```" lang { on = 1; next }
    on && /^```$/ { exit }
    on { print }' docs/integration.md
}
# 1. The guide shows the file the test builds.
guide_block csharp >"$work/guide.cs"
[ -s "$work/guide.cs" ] || fail "docs/integration.md has no csharp block under \"Example in C# (P/Invoke)\""
diff -u "$work/guide.cs" tests/package/kit_sale.cs >&2 || fail "the guide's C# example differs from tests/package/kit_sale.cs"
echo "ok: the guide's C# example is tests/package/kit_sale.cs"

# 2. The kit folder, and the program in it with its library map.
kit="$work/kit"
mkdir -p "$kit"
cp -a "$build/kit/." "$kit/"
cp -a config/. "$kit/"
rm -f "$kit/.gitattributes" "$kit/receipt.txt"
mcs -warnaserror+ -out:"$kit/kit_sale.exe" tests/package/kit_sale.cs || fail "mcs does not build kit_sale.cs"
# The library map is the guide's too.
guide_block xml >"$kit/kit_sale.exe.config"
grep -q 'dll="allgate.dll" target="liballgate.so"' "$kit/kit_sale.exe.config" ||
  fail "the guide's C# section shows no .exe.config mapping allgate.dll to liballgate.so"
echo "ok: mcs builds kit_sale.cs"

# 3. The sample configuration as shipped but for the pad's port, no
# automatic settlement and the host's address.
crlf_set() { sed -i "s/^$2=.*\r\$/$2=$3\r/" "$kit/$1"; grep -q "^$2=$3"$'\r' "$kit/$1" || fail "cannot set $2 in $1"; }
crlf_set pos.ini autologin 0
crlf_set pos.ini PIN_COM 1
crlf_set comm.ini COMM_MODE 0

# COM1 is the pad's pseudo-terminal (the simulator makes the link); every
# other port leads nowhere, so the machine's own serial ports stay untouched.
for n in 2 3 4 5 6 7 8 9 10; do ln -s "$work/no-such-port" "$kit/COM$n"; done
mkdir -p "$work/host"
echo echo >"$work/host/script"
echo "host 6000000000 0200 3020; ack 00" >"$work/pad-script"
(cd "$work/host" && exec "$build/tools/hostsim" --port-file port.txt --script script --idle-exit 120 --quiet) &
pids+=($!)
"$build/tools/pinpadsim" --link "$kit/COM1" --port-file "$work/pad-ready" --script "$work/pad-script" \
  --idle-exit 120 --quiet &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/host/port.txt" ] && [ -s "$work/pad-ready" ] && break; sleep 0.1; done
[ -s "$work/host/port.txt" ] && [ -s "$work/pad-ready" ] || fail "the simulators did not start"
crlf_set comm.ini SERVER_PORT "$(cat "$work/host/port.txt")"

status=0
(cd "$kit" && mono kit_sale.exe) >"$work/sale.out" 2>&1 || status=$?
sed 's/^/  /' "$work/sale.out"
[ $status -eq 0 ] || { tail -n 40 "$kit/vekrdx.log" 2>/dev/null | iconv -f GBK -t UTF-8 || true; fail "the sale (status $status)"; }
line=$(grep '^resp_code=' "$work/sale.out") || fail "no response line"
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$line"; }
[ "$(field resp_code)" = 00 ] || fail "not approved"
[ "$(field amount)" = 000000012345 ] || fail "amount differs"
[ "$(field lrc)" = 001 ] || fail "lrc not returned"
# The first six digits shown, then the masked middle, at most four digits at the end.
[[ "$(field card_no)" =~ ^[0-9]{6}\*+[0-9]{1,4}$ ]] || fail "card number not masked: $(field card_no)"
[ -s "$kit/receipt.txt" ] || fail "no sign slip"
echo "ok: the C# till's sale approved through liballgate.so under mono, card masked, slip written"
echo "csharp_sale_test: passed"
