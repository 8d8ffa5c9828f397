#!/usr/bin/env bash
# The format check in a small repository of its own: it passes formatted sources, names the
# ones that are not, and fails, never passes, when clang-format or git cannot do their part
# (an unknown key in .clang-format, no .clang-format, a commit git does not know).
#
#   check_format_test.sh path/to/check-format.sh
set -uo pipefail
script="$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
repo="$work/repo"
out="$work/out"

mkdir -p "$repo/scripts" "$repo/src"
cp "$script" "$repo/scripts/check-format.sh"
printf 'BasedOnStyle: Google\n' >"$repo/.clang-format"
# Enough sources for several batches of clang-format, so a later batch counts too.
for i in $(seq 1 70); do printf 'int value_%d = %d;\n' "$i" "$i" >"$repo/src/f$i.cpp"; done
printf '#pragma once\nint f();\n' >"$repo/src/f.h"
git -C "$repo" init -q
git -C "$repo" -c user.name=t -c user.email=t@t add -A
git -C "$repo" -c user.name=t -c user.email=t@t commit -qm base

# expect NAME pass|fail [TEXT] [ARGS...]: the check's outcome, and TEXT in what it prints.
expect() {
  local name="$1" want="$2" text="$3" got=pass
  shift 3
  bash "$repo/scripts/check-format.sh" "$@" >"$out" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: the check should $want"
    sed 's/^/  | /' "$out"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$out"; then
    echo "FAIL $name: \"$text\" is not said"
    sed 's/^/  | /' "$out"
    failures=$((failures + 1))
  fi
}

expect "formatted sources pass" pass "71 sources formatted"
expect "nothing changed since HEAD" pass "no sources to check" HEAD

printf 'int  late ;\n' >>"$repo/src/f69.cpp"
expect "an unformatted source in a later batch is named" fail "src/f69.cpp"
expect "an unformatted change since HEAD is named" fail "src/f69.cpp" HEAD
git -C "$repo" checkout -q -- src/f69.cpp

expect "an unknown commit fails" fail "" no-such-commit

cp "$repo/.clang-format" "$work/style"
printf 'NoSuchOption: true\n' >>"$repo/.clang-format"
expect "an unknown key in .clang-format fails" fail "clang-format failed"
printf 'int  late ;\n' >>"$repo/src/f2.cpp"
expect "an unknown key fails with unformatted sources too" fail "clang-format failed"
git -C "$repo" checkout -q -- src/f2.cpp
printf 'BasedOnStyle: [\n' >"$repo/.clang-format"
expect "a .clang-format that is not YAML fails" fail "clang-format failed"
rm "$repo/.clang-format"
expect "a missing .clang-format fails" fail "no .clang-format"
cp "$work/style" "$repo/.clang-format"
expect "the restored style passes again" pass "71 sources formatted"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
