#!/usr/bin/env bash
# The settings-file key setter the README's recipes use: it changes the one key of [Wind] and
# keeps every other byte of the file (GBK text, CR LF line ends, other sections).
#
#   set_ini_key_test.sh path/to/set-ini-key.sh
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# gbk TEXT...: the lines, each ended by CR LF, in GBK.
gbk() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t GBK; }

# check NAME EXPECTED_FILE: the file after the run holds exactly the expected bytes.
check() {
  if ! cmp -s "$work/ini" "$2"; then
    echo "FAIL $1"
    echo "  expected:"; od -c "$2" | sed 's/^/  | /'
    echo "  got:"; od -c "$work/ini" | sed 's/^/  | /'
    failures=$((failures + 1))
  fi
}

# A pz.ini as the client writes it: the key is replaced in place, nothing else moves.
gbk '[Wind]' 'IP=10.0.0.2' '端口=18261' '用户名=小明' 'music_host=127.0.0.1:3000' '字体字形=真' \
  >"$work/ini"
gbk '[Wind]' 'IP=10.0.0.2' '端口=18261' '用户名=小明' 'music_host=127.0.0.1:41234' '字体字形=真' \
  >"$work/want"
bash "$script" "$work/ini" music_host 127.0.0.1:41234
check "an existing key is replaced in place" "$work/want"

# Without the key: it goes at the end of [Wind], before the next section.
gbk '[Wind]' '用户名=小明' '[Other]' 'music_host=elsewhere' >"$work/ini"
gbk '[Wind]' '用户名=小明' 'music_host=127.0.0.1:5' '[Other]' 'music_host=elsewhere' >"$work/want"
bash "$script" "$work/ini" music_host 127.0.0.1:5
check "a missing key is added to [Wind] only" "$work/want"

# Blanks around the key, as the programs' reader allows them.
gbk '[Wind]' ' music_host = old' >"$work/ini"
gbk '[Wind]' 'music_host=new' >"$work/want"
bash "$script" "$work/ini" music_host new
check "a key written with blanks is the same key" "$work/want"

# No [Wind] at all, and no file at all.
gbk '[Other]' 'a=1' >"$work/ini"
gbk '[Other]' 'a=1' '[Wind]' 'update_url=http://127.0.0.1/x.txt' >"$work/want"
bash "$script" "$work/ini" update_url http://127.0.0.1/x.txt
check "a missing section is added at the end" "$work/want"
rm -f "$work/ini"
gbk '[Wind]' 'music_host=h:1' >"$work/want"
bash "$script" "$work/ini" music_host h:1
check "a missing file is made" "$work/want"

# Keys and values in Chinese are written in GBK, as the programs read them.
gbk '[Wind]' '端口=800' '群名称=三楼' >"$work/ini"
gbk '[Wind]' '端口=18260' '群名称=四楼会议室' >"$work/want"
bash "$script" "$work/ini" 端口 18260 && bash "$script" "$work/ini" 群名称 四楼会议室
check "a Chinese key and value are GBK in the file" "$work/want"

# A key must not hold what would make it another line or another key; nothing is written then.
cp "$work/want" "$work/before"
for bad in "a=b" "[Wind]" "" "x y "; do
  if bash "$script" "$work/ini" "$bad" 1 2>/dev/null; then
    echo "FAIL the key \"$bad\" is refused"
    failures=$((failures + 1))
  fi
done
if bash "$script" "$work/ini" music_host $'a\r\nIP=1.2.3.4' 2>/dev/null; then
  echo "FAIL a value of two lines is refused"
  failures=$((failures + 1))
fi
if bash "$script" "$work/ini" music_host "😀" 2>/dev/null; then
  echo "FAIL a value GBK cannot hold is refused"
  failures=$((failures + 1))
fi
check "a refused change leaves the file alone" "$work/before"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
