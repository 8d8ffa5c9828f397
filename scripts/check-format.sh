#!/usr/bin/env bash
# Fails when a C++ source is not formatted as .clang-format says, and when the check itself
# cannot run (no clang-format, a .clang-format it cannot read, a commit git does not know): a
# check that did not run never reports success.
#   scripts/check-format.sh          every tracked source
#   scripts/check-format.sh BASE     only the sources changed since the commit BASE
# Mend what it lists with: clang-format -i <file>
set -euo pipefail
# --help prints the lines above (the usage), and nothing is built, installed or changed.
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo pipefail$/{/^set -euo pipefail$/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 1; }
[ -f .clang-format ] || { echo "format: there is no .clang-format in $(pwd)" >&2; exit 1; }

if [ "$#" -gt 0 ]; then
  list="$(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')"
else
  list="$(git ls-files -- '*.cpp' '*.h')"
fi
files=()
[ -n "$list" ] && mapfile -t files <<<"$list"
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: no sources to check"
  exit 0
fi

# One clang-format run per batch of files; a file with a difference is named in a warning. A
# difference alone leaves clang-format's status at 0, so any other status is clang-format
# failing (its configuration, a file it cannot read), and so is the check.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run >"$out" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "format: clang-format failed (status $status):" >&2
  { grep -v 'warning: code should be clang-formatted' "$out" || true; } | head -n 20 | sed 's/^/  /' >&2
  exit 1
fi
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' \
  "$out" | sort -u)
if [ "${#bad[@]}" -ne 0 ]; then
  echo "format: these sources are not formatted (clang-format -i <file>):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} sources formatted"
