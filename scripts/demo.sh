#!/usr/bin/env bash
# The kit's main job on the simulators: builds what is missing (plain Linux
# build in build/), lays the kit out with the sample configuration in a
# fresh folder, starts the host simulator on loopback and the PIN pad
# simulator on a pseudo-terminal linked as COM1, and runs through the demo
# till: a sale, the void of that sale, a balance enquiry and the detail
# list, each response followed by its slip.
#   scripts/demo.sh [FOLDER]     (default: a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# VEK_DEMO_BUILD names another build folder (the default is build/).
build=${VEK_DEMO_BUILD:-build}

scripts/install-deps.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
echo "== building the kit, the simulators and the till ($build/)"
buildlog=$(mktemp)
if ! ninja -C "$build" -j2 allgate carvex hostlink print hostsim pinpadsim till >"$buildlog" 2>&1; then
  cat "$buildlog" >&2
  exit 1
fi
rm -f "$buildlog"

demo=${1:-$(mktemp -d /tmp/vekora-demo.XXXXXX)}
mkdir -p "$demo"
cp -a "$build/kit/." "$demo/"
cp -a config/. "$demo/"
rm -f "$demo/.gitattributes"
tools=$root/$build/tools

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The acquirer's host: echoes every request as its reply.
mkdir -p "$demo/host"
"$tools/hostsim" --port-file "$demo/host/port" --do echo --log "$demo/host/requests.log" \
  --idle-exit 120 --quiet &
pids+=($!)
# The PIN pad, one script line per transaction: the automatic settlement
# and sign-on of a new day, the sale, the void, the balance enquiry.
cat >"$demo/pad-script.txt" <<'PAD'
ack 00
ack 00
host 6000000000 0200 3020; ack 00
host 6000000000 0200 3020; ack 00
host 6000000000 0200 3020; ack 00
PAD
"$tools/pinpadsim" --link "$demo/COM1" --port-file "$demo/pad-ready" --script "$demo/pad-script.txt" \
  --log "$demo/pad.log" --idle-exit 120 --quiet &
pids+=($!)

for _ in $(seq 100); do
  [ -s "$demo/host/port" ] && [ -s "$demo/pad-ready" ] && break
  sleep 0.1
done
port=$(cat "$demo/host/port")
[ -n "$port" ] && [ -s "$demo/pad-ready" ] || { echo "the simulators did not start" >&2; exit 1; }
# comm.ini points at the host simulator's port (CR LF kept).
sed -i "s/^SERVER_PORT=.*\$/SERVER_PORT=$port\r/" "$demo/comm.ini"

till() { "$tools/till" --kit "$demo" "$@"; }
field() { sed -n "s/^  $1 *\[\(.*\)\]\$/\1/p" "$demo/last.txt"; }

echo
echo "== kit in $demo (host on 127.0.0.1:$port, PIN pad on COM1)"
echo
echo "== sale of 123.45 yuan (a new day: allgate settles and signs on first)"
till --trans 000 --amount 123.45 --lrc 001 | tee "$demo/last.txt"
trace=$(field trace_no)
ref=$(field refdata)
date=$(date +%Y)$(field txndate)
echo
echo "== void of that sale (trace $trace, reference $ref, date $date)"
till --trans 001 --amount 123.45 --old-trace "$trace" --old-ref "$ref" --old-date "$date" --lrc 002
echo
echo "== balance enquiry"
till --trans 003 --lrc 003 || true
echo
echo "== detail list"
till --trans 992 --lrc 004
echo
echo "== done: the kit's log is $demo/vekrdx.log, the pad's frames $demo/pad.log"
