#!/usr/bin/env bash
# vektrace on the logs the kit writes: sales on the simulators through each
# way a call can end (approved, declined, recovery, redo answer, host
# silent, spare address taken, sign-on NAK, pad away, till killed), once at
# the default log levels and once at the highest with dumps; then what
# vektrace says about each call, in text and HTML.
#   vektrace_sales_test.sh KIT_DIR CONFIG_DIR TOOLS_DIR VEKTRACE
set -uo pipefail
kit=$1 config=$2 tools=$3 vektrace=$4
work=$(mktemp -d /tmp/vektrace-sales.XXXXXX)
failures=0
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
trap 'cleanup; rm -rf "$work"' EXIT

fail() {
  echo "FAIL [$case_name, levels $levels]: $*" >&2
  failures=$((failures + 1))
}
# The report (UTF-8 for grep) must hold each pattern.
expect() {
  for pat in "$@"; do
    grep -qF -- "$pat" "$dir/report.txt" || fail "no '$pat' in the report"
  done
}

# A card number the pad answers with; it must never come out whole.
card=6222021234567890123

# Runs one sale in a fresh folder; fills $dir with vekrdx.log, report.txt
# (UTF-8) and report.html.
#   sale NAME PAD_LINE HOST_SCRIPT MAIN(listen|refused) SPARE(0|1) KILL(0|1)
sale() {
  case_name=$1
  local pad=$2 host=$3 main=$4 spare=$5 kill_till=$6
  dir=$work/$levels-$case_name
  mkdir -p "$dir"
  cp -a "$kit/." "$dir/"
  cp -a "$config/." "$dir/"
  # Sample pos.ini with this run's levels; sign-on and settlement only in
  # the first sale (autologin there, already done elsewhere).
  local today
  today=$(date +%Y%m%d)
  local login=1
  [ "$case_name" = approved ] || login=0
  sed -i -e "s/^LOG_LEVEL=.*\r\$/LOG_LEVEL=$levels\r/" -e "s/^DLOG_LEVEL=.*\r\$/DLOG_LEVEL=$levels\r/" \
    -e "s/^COMM_TIMEOUT_OTHER=.*\r\$/COMM_TIMEOUT_OTHER=3\r/" -e "s/^autologin=.*\r\$/autologin=$login\r/" \
    "$dir/pos.ini"
  if [ $login = 0 ]; then
    sed -i -e "s/^LoginDate=.*\r\$/LoginDate=$today\r/" -e "s/^SettleDate=.*\r\$/SettleDate=$today\r/" \
      -e "s/^gbIssignon=.*\r\$/gbIssignon=1\r/" "$dir/pos.ini"
  fi
  [ "$levels" = 6 ] && : >"$dir/~TEMP"

  local main_port=1 spare_port=
  if [ "$main" = listen ]; then
    "$tools/hostsim" --port-file "$dir/host.port" --do "$host" --log "$dir/host.log" --idle-exit 120 --quiet &
    pids+=($!)
  fi
  if [ "$spare" = 1 ]; then
    "$tools/hostsim" --port-file "$dir/spare.port" --do echo --idle-exit 120 --quiet &
    pids+=($!)
  fi
  if [ -n "$pad" ]; then
    local lines
    if [ $login = 1 ]; then lines="ack 00"$'\n'"ack 00"$'\n'"$pad"; else lines=$pad; fi
    printf '%s\n' "$lines" >"$dir/pad-script.txt"
    "$tools/pinpadsim" --link "$dir/COM1" --port-file "$dir/pad.ready" --script "$dir/pad-script.txt" \
      --log "$dir/pad.log" --idle-exit 120 --quiet &
    pids+=($!)
  fi
  # Bounded waits only: a loaded machine may take its time.
  local ready=0
  for _ in $(seq 600); do
    { [ "$main" != listen ] || [ -s "$dir/host.port" ]; } && { [ "$spare" != 1 ] || [ -s "$dir/spare.port" ]; } &&
      { [ -z "$pad" ] || [ -s "$dir/pad.ready" ]; } && ready=1 && break
    sleep 0.1
  done
  if [ $ready = 0 ]; then
    fail "the simulators did not start"
    cleanup
    return
  fi
  [ "$main" = listen ] && main_port=$(cat "$dir/host.port")
  [ "$spare" = 1 ] && spare_port=127.0.0.1:$(cat "$dir/spare.port")
  printf '[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=%s\r\nSPARE_IPPORT=%s\r\nTIMEOUT=2\r\n' \
    "$main_port" "$spare_port" >"$dir/comm.ini"

  "$tools/till" --kit "$dir" --trans 000 --amount 123.45 --lrc 007 >"$dir/till.out" 2>&1 &
  local till_pid=$!
  if [ "$kill_till" = 1 ]; then
    # Killed once the host holds the request: the call never ends.
    for _ in $(seq 600); do
      [ -s "$dir/host.log" ] && break
      sleep 0.1
    done
    kill -KILL "$till_pid" 2>/dev/null
  fi
  wait "$till_pid" 2>/dev/null
  cleanup

  if ! "$vektrace" --encoding gbk --html "$dir/report.html" "$dir/vekrdx.log" >"$dir/report.gbk" 2>"$dir/vektrace.err"; then
    fail "vektrace failed: $(cat "$dir/vektrace.err")"
  fi
  iconv -f GBK -t UTF-8 "$dir/report.gbk" >"$dir/report.txt" 2>/dev/null || cp "$dir/report.gbk" "$dir/report.txt"
  for out in "$dir/report.gbk" "$dir/report.html"; do
    if grep -qaF "$card" "$out" || grep -qaF 1234567890 "$out"; then
      fail "a card number in $(basename "$out")"
    fi
  done
}

host_step="host 6000000000 0200 3020 01"
for levels in 3 6; do
  sale approved "$host_step; ack 00; f998 9 $card" echo listen 0 0
  expect "vektrace: 1 calls" "request: 000" "approved" "ran first:" "journal: written" "slip from: the slip template"
  [ $levels = 6 ] && expect "kit -> pad: transaction request 000" "pad -> kit: ACK 00" "998 answer" "card 622202*********0123"

  sale declined "$host_step; nak 51 declined; f998 9 $card" echo listen 0 0
  expect "51" "declined"

  # At the default levels the log holds neither the pad's path byte nor
  # the host link's choice of address.
  sale recovery "$host_step path=55; ack 00" echo listen 0 0
  expect "approved"
  [ $levels = 6 ] && expect "recovery: the pad sent path 0x55"

  sale redo "$host_step path=55; 998 silent" echo listen 0 0
  expect "redo answer" "Y5"

  sale host-silent "$host_step; ack 00" silent listen 0 0
  expect "host did not answer"

  sale spare "$host_step; ack 00" echo refused 1 0
  expect "approved"
  [ $levels = 6 ] && expect "spare taken"

  sale sign-on "$host_step; nak A0 sign on" echo listen 0 0
  expect "NAK asking for sign-on (A0)"

  sale pad-away "" echo listen 0 0
  expect "no PIN pad answers"

  sale killed "$host_step; ack 00" "wait 3000; echo" listen 0 1
  expect "never ended (the till process died) after: host call" "check the last transaction"
done

# A log cut mid-line, in another encoding, with junk lines and a full card
# number: vektrace reads what it can and masks the number.
dir=$work/damaged case_name=damaged levels=-
mkdir -p "$dir"
src=$work/6-approved/vekrdx.log
{
  head -c 3000 "$src"
  printf '\n\xff\xfe junk \x00\x01\n'
  iconv -f GBK -t UTF-16 "$src" 2>/dev/null | head -c 2000
  printf '\nALWAYS|20261213101500|______carvex.cpp:911|cvex|card=[%s] track=[%s=2512101]\n' "$card" "$card"
  head -c 5000 "$src" | tail -c 1777
} >"$dir/vekrdx.log"
if ! "$vektrace" --encoding gbk --html "$dir/report.html" "$dir/vekrdx.log" >"$dir/report.gbk" 2>&1; then
  fail "vektrace failed on a damaged log"
fi
grep -qaF "$card" "$dir/report.gbk" "$dir/report.html" && fail "a card number in the report of a damaged log"

# A report that cannot be written whole is a failure, on either output.
case_name=unwritten
"$vektrace" "$src" >/dev/full 2>/dev/null && fail "a report to a full disk passed for written"
"$vektrace" --html /dev/full "$src" >/dev/null 2>&1 && fail "a page to a full disk passed for written"

# All the calls at the highest levels in one log, as one page, opened in
# headless Chromium: the page as the browser builds it shows every flagged
# call in the summary and in its timeline.
skipped=0
dir=$work/page case_name=page levels=6
mkdir -p "$dir"
names=(approved declined recovery redo host-silent spare sign-on pad-away killed)
for n in "${names[@]}"; do cat "$work/6-$n/vekrdx.log"; done >"$dir/vekrdx.log"
"$vektrace" --encoding gbk --html "$dir/report.html" "$dir/vekrdx.log" >"$dir/report.gbk" 2>&1 || fail "vektrace failed"
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIP the page in a browser: no chromium (scripts/install-deps.sh installs it)"
  skipped=1
else
  # The page must stand alone: no script, style sheet or image from elsewhere.
  grep -qaiE '<script|<link|src=|url\(' "$dir/report.html" && fail "the page loads something"
  HOME=$dir timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$dir/profile" \
    --dump-dom "file://$dir/report.html" >"$dir/dom.html" 2>"$dir/browser.err"
  [ -s "$dir/dom.html" ] || fail "the browser built no page: $(tail -3 "$dir/browser.err")"
  # The summary table: a row per call, the flagged ones marked.
  rows=$(grep -o '<tr[^>]*><td><a href="#call' "$dir/dom.html" | wc -l)
  flagged_rows=$(grep -o '<tr class="flagged"><td><a href="#call' "$dir/dom.html" | wc -l)
  [ "$rows" = ${#names[@]} ] || fail "$rows summary rows, not ${#names[@]}"
  [ "$flagged_rows" = 6 ] || fail "$flagged_rows flagged rows, not 6"
  for f in "recovery: the pad sent path 0x55" "redo answer" "host did not answer" "spare taken" \
    "NAK asking for sign-on (A0)" "never ended (the till process died)"; do
    n=$(grep -oF "<p class=\"flag\">$f" "$dir/dom.html" | wc -l)
    [ "$n" -ge 1 ] || fail "no flag '$f' in a call's timeline"
    grep -qF "<div class=\"flag\">$f" "$dir/dom.html" || fail "no flag '$f' in the summary"
  done
  grep -qF "card 622202*********0123" "$dir/dom.html" || fail "no decoded card field in the page"
  grep -qF "$card" "$dir/dom.html" && fail "a card number in the page"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures; reports in $work" >&2
  trap - EXIT
  exit 1
fi
[ $skipped = 0 ] || exit 77
echo "vektrace sales: all cases as expected"
