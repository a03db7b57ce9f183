#!/usr/bin/env bash
# vektrace writes its report in the terminal's encoding: UTF-8 where the
# locale says so, GBK otherwise, or what --encoding asks for.
#   vektrace_encoding_test.sh VEKTRACE
set -uo pipefail
vektrace=$1
work=$(mktemp -d /tmp/vektrace-encoding.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# One sale as allgate logs it, its name and answer text in GBK.
gbk_name=$'\xcf\xfb\xb7\xd1'         # the sale's name
gbk_text=$'\xbd\xbb\xd2\xd7\xb3\xc9\xb9\xa6' # the answer text
utf8_name=$'\xe6\xb6\x88\xe8\xb4\xb9'
utf8_text=$'\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f'
line() { printf 'ALWAYS|2612131015|______________allinone.cpp:131|tillface|%s\n' "$1"; }
{
  line "begin AllinOne"
  line "$(printf '\xb4\xab\xc8\xeb\xb2\xce\xca\xfd')trans=[000]"
  line "$(printf '\xbd\xbb\xd2\xd7\xb4\xfa\xc2\xeb')=[000],$(printf '\xd6\xd0\xce\xc4\xc3\xfb')=[$gbk_name]"
  line "$(printf '\xb4\xab\xb3\xf6\xb2\xce\xca\xfd')resp_code=[00]"
  line "$(printf '\xb4\xab\xb3\xf6\xb2\xce\xca\xfd')resp_chin=[$gbk_text]"
  line "end AllinOne"
} >"$work/vekrdx.log"

# run NAME ENV... -- ARGS...: the report in $work/NAME.out
run() {
  local name=$1
  shift
  local envs=()
  while [ "$1" != -- ]; do
    envs+=("$1")
    shift
  done
  shift
  env -u LC_ALL -u LC_CTYPE -u LANG "${envs[@]}" "$vektrace" "$@" "$work/vekrdx.log" >"$work/$name.out" 2>&1 ||
    fail "$name: vektrace failed: $(cat "$work/$name.out")"
}
# has NAME TEXT...: the report holds each text
has() {
  local name=$1
  shift
  for t in "$@"; do grep -qaF -- "$t" "$work/$name.out" || fail "$name: no '$t' in: $(head -c 400 "$work/$name.out")"; done
}
# lacks NAME TEXT...: the report holds none of them
lacks() {
  local name=$1
  shift
  for t in "$@"; do grep -qaF -- "$t" "$work/$name.out" && fail "$name: '$t' should not be there"; done
}

run utf8-lang LANG=zh_CN.UTF-8 --
has utf8-lang "000 $utf8_name" "00 $utf8_text"
lacks utf8-lang "$gbk_name"
run utf8-lc-all LANG=zh_CN.GBK LC_ALL=C.utf8 --
has utf8-lc-all "000 $utf8_name"
run gbk-lang LANG=zh_CN.GBK --
has gbk-lang "000 $gbk_name" "00 $gbk_text"
lacks gbk-lang "$utf8_name"
run no-locale --
has no-locale "000 $gbk_name"
# --encoding wins over the locale, either way.
run forced-gbk LC_ALL=C.UTF-8 -- --encoding gbk
has forced-gbk "000 $gbk_name"
lacks forced-gbk "$utf8_name"
run forced-utf8 LC_ALL=C -- --encoding UTF-8
has forced-utf8 "000 $utf8_name"
"$vektrace" --encoding latin1 "$work/vekrdx.log" >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown encoding was taken"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "vektrace encoding: all cases as expected"
