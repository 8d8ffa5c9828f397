#!/usr/bin/env bash
# Every script in scripts/ answers --help with its usage on standard output and status 0, and
# does nothing else: the tools a script would build, install or check with are stand-ins that
# note every call, and none may be called.
#
#   scripts_help_test.sh path/to/scripts
set -uo pipefail
scripts="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/bin"
for tool in cmake ninja ctest apt-get dpkg-query sudo clang-format git awk iconv grep; do
  cat >"$work/bin/$tool" <<FAKE
#!/bin/sh
echo "$tool \$*" >>"$work/calls"
exit 1
FAKE
done
chmod +x "$work/bin/"*

count=0
for script in "$scripts"/*.sh; do
  name="scripts/$(basename "$script")"
  count=$((count + 1))
  for option in --help -h; do
    : >"$work/calls"
    out="$(cd "$work" && PATH="$work/bin:/usr/bin:/bin" bash "$script" "$option" 2>"$work/err")"
    status=$?
    # The stand-ins come first on PATH, so a call of any of them is noted.
    if [ "$status" -ne 0 ]; then
      echo "FAIL: $name $option exits with $status: $(cat "$work/err")"
      failures=$((failures + 1))
    elif ! grep -qF "$name" <<<"$out"; then
      echo "FAIL: $name $option prints no usage naming $name:"
      printf '%s\n' "$out" | sed 's/^/  /'
      failures=$((failures + 1))
    elif [ -s "$work/calls" ] || [ -s "$work/err" ]; then
      echo "FAIL: $name $option did more than print its usage:"
      sed 's/^/  /' "$work/calls" "$work/err"
      failures=$((failures + 1))
    fi
  done
done
if [ "$count" -eq 0 ]; then
  echo "FAIL: no script under $scripts"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "ok: $count scripts answer --help"
exit $((failures > 0))
