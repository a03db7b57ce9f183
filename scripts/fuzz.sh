#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# on a copy of its committed corpus, two at a time, each in a scratch
# folder of its own (a target may write files in its current directory, or
# links there to files it keeps in /dev/shm).
#
# Usage: scripts/fuzz.sh [--seconds N] [--jobs N] [--build-only]
#   --seconds N   run each target for N seconds (e.g. --seconds 3600 for a
#                 long run); default FUZZ_SECONDS, else 30 (what CI runs).
#   --jobs N      targets run at the same time; default FUZZ_JOBS, else 2.
#   --build-only  build the targets and run none.
# The build folder is FUZZ_BUILD_DIR, else build-fuzz; each target's log,
# and the input of any failure, stay in its fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-2}
build=${FUZZ_BUILD_DIR:-build-fuzz}
build_only=false

usage() { sed -n '7,11s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) [ $# -ge 2 ] || { usage >&2; exit 2; }; seconds=$2; shift 2 ;;
    --seconds=*) seconds=${1#--seconds=}; shift ;;
    --jobs) [ $# -ge 2 ] || { usage >&2; exit 2; }; jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --build-only) build_only=true; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "fuzz.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
case $seconds in
  '' | *[!0-9]*) echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
case $jobs in
  '' | 0 | *[!0-9]*) echo "fuzz.sh: jobs must be a whole number above 0, not '$jobs'" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVEK_FUZZ=ON -DVEK_TESTS=OFF -DVEK_WERROR="${VEK_WERROR:-OFF}"
# The fuzz targets only, not the rest of the kit's programs and tools.
cmake --build "$build" --target vek_fuzzers
if $build_only; then exit 0; fi

# Undefined behaviour ends a run like a crash, with its stack: otherwise the
# sanitizer reports it and the target carries on as if nothing happened.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

build=$(cd "$build" && pwd)
logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d)
declare -A running=()  # pid -> target name
# Targets still running when the script ends (interrupted) end with it.
trap 'for pid in "${!running[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT

# Runs one target (in a background shell, which becomes the target); its
# exit status is the target's.
run() {
  local name
  name=$(basename "$1")
  mkdir -p "$work/$name/corpus" "$work/$name/run"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/$name/corpus/"; fi
  cd "$work/$name/run"
  exec "$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$logs/$name-" "$work/$name/corpus" >"$logs/$name.log" 2>&1
}

# What a finished target shows: its runs and speed, or the end of its log.
report() {
  local name=$1 rc=$2
  if [ "$rc" -eq 0 ]; then
    printf -- '-- %s: passed, %s runs, %s/s\n' "$name" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")" \
      "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$name.log")"
  else
    printf -- '-- %s: FAILED (exit %s), log %s\n' "$name" "$rc" "$logs/$name.log"
    tail -n 60 "$logs/$name.log"
  fi
}

echo "-- fuzzing each target for ${seconds}s, $jobs at a time"
status=0
finish_one() {
  local pid rc=0
  wait -n -p pid "${!running[@]}" || rc=$?
  report "${running[$pid]}" "$rc"
  [ "$rc" -eq 0 ] || status=1
  unset "running[$pid]"
}
for bin in "$build"/fuzz/*_fuzz; do
  [ -x "$bin" ] || continue
  while [ "${#running[@]}" -ge "$jobs" ]; do finish_one; done
  run "$bin" &
  running[$!]=$(basename "$bin")
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done
exit $status
