#!/usr/bin/env bash
# Fails when a C++ source is not formatted as .clang-format says.
#   scripts/check-format.sh          every tracked source
#   scripts/check-format.sh BASE     only the sources changed since the commit BASE
# Mend what it lists with: clang-format -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 1; }

if [ "$#" -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: no sources to check"
  exit 0
fi

# One clang-format run per batch of files; a file with a difference is named in a warning.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ "${#bad[@]}" -ne 0 ]; then
  echo "format: these sources are not formatted (clang-format -i <file>):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} sources formatted"
