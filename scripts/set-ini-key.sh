#!/usr/bin/env bash
# Sets one key of the [Wind] section of a settings file the programs keep (sys.ini, pz.ini),
# leaving every other line as it is; the section is added at the end when the file has none.
#   scripts/set-ini-key.sh FILE KEY VALUE        (KEY and VALUE in UTF-8, as typed)
# The files are GBK text: the key and the value are converted to it, and every other byte of
# the file is kept as it is (no GBK character holds the bytes of "=" or of a line break, and
# none starts a line with "["). Do not use it on the file of a program that runs: the program
# writes the file again when it closes.
set -euo pipefail
# --help prints the lines above (the usage), and nothing is built, installed or changed.
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo pipefail$/{/^set -euo pipefail$/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
if [ $# -ne 3 ] || [ -z "$2" ]; then
  echo "usage: $0 FILE KEY VALUE" >&2
  exit 2
fi
file="$1"
case "$2$3" in
  *$'\n'* | *$'\r'*) echo "$0: the key and the value are one line each" >&2; exit 2 ;;
esac
case "$2" in
  *=* | \[* | *[[:space:]]) echo "$0: not a key: $2" >&2; exit 2 ;;
esac
if ! key="$(printf '%s' "$2" | iconv -f UTF-8 -t GBK)" ||
  ! value="$(printf '%s' "$3" | iconv -f UTF-8 -t GBK)"; then
  echo "$0: the key and the value must be UTF-8 text that GBK can hold" >&2
  exit 2
fi
[ -e "$file" ] || : >"$file"
tmp="$(mktemp "$file.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
# Through the environment, byte for byte: awk -v would read backslashes in GBK bytes.
INI_KEY="$key" INI_VALUE="$value" LC_ALL=C awk '
  BEGIN { key = ENVIRON["INI_KEY"]; value = ENVIRON["INI_VALUE"] }
  function put() { printf "%s=%s\r\n", key, value; done = 1 }
  # The line sets `key`: blanks around the key, as the programs read it, are allowed.
  function sets_key(line,   t) {
    t = line; sub(/^[ \t]+/, "", t)
    if (substr(t, 1, length(key)) != key) return 0
    t = substr(t, length(key) + 1)
    return t ~ /^[ \t]*=/
  }
  {
    line = $0; sub(/\r$/, "", line)
    if (line ~ /^\[/) {
      if (in_wind && !done) put()
      in_wind = (line == "[Wind]")
    } else if (in_wind && !done && sets_key(line)) {
      put(); next
    }
    print
  }
  END {
    if (!done) {
      if (!in_wind) printf "[Wind]\r\n"
      put()
    }
  }' "$file" >"$tmp"
chmod --reference="$file" "$tmp"
mv "$tmp" "$file"
