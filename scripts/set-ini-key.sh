#!/usr/bin/env bash
# Sets one key of the [Wind] section of a settings file the programs keep (sys.ini, pz.ini),
# leaving every other line as it is; the section is added at the end when the file has none.
#   scripts/set-ini-key.sh FILE KEY VALUE
# The key and the value must be plain ASCII (music_host, update_url...): the file's GBK bytes
# then need no conversion, as no GBK character holds the bytes of "=", "[" at a line's start
# or a line break. Do not use it while the program that keeps the file runs: it writes the
# file again when it closes.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 FILE KEY VALUE" >&2
  exit 2
fi
file="$1" key="$2" value="$3"
if ! LC_ALL=C grep -q -x '[A-Za-z0-9_]*' <<<"$key" || LC_ALL=C grep -q '[^ -~]' <<<"$value"; then
  echo "$0: the key and the value must be plain ASCII" >&2
  exit 2
fi
[ -e "$file" ] || : >"$file"
tmp="$(mktemp "$file.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
LC_ALL=C awk -v key="$key" -v value="$value" '
  function put() { printf "%s=%s\r\n", key, value; done = 1 }
  {
    line = $0; sub(/\r$/, "", line)
    if (line ~ /^\[/) {
      if (in_wind && !done) put()
      in_wind = (line == "[Wind]")
    } else if (in_wind && !done && line ~ ("^[ \t]*" key "[ \t]*=")) {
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
