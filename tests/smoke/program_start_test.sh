#!/usr/bin/env bash
# The two programs as a new user starts them from a terminal: --help and --version answer on
# standard output before any window; without a display, or with one that does not answer, each
# says so in one line on standard error and ends with status 1 (not the toolkit's abort).
#
#   program_start_test.sh path/to/QuarvelServer path/to/QuarvelClient
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run NAME PROGRAM EXPECTED_STATUS STDOUT_PATTERN STDERR_PATTERN STDERR_LINES [env...] -- [args...]
run() {
  local name="$1" program="$2" status="$3" out_pattern="$4" err_pattern="$5" err_lines="$6"
  shift 6
  local env_args=()
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do env_args+=("$1"); shift; done
  shift
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${env_args[@]}" \
    timeout 60 "$program" "$@" >"$work/out" 2>"$work/err")
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, not $status; stderr: $(head -c 600 "$work/err")"
  if [ -n "$out_pattern" ]; then
    grep -qE "$out_pattern" "$work/out" || fail "$name: standard output lacks /$out_pattern/: $(head -c 300 "$work/out")"
  else
    [ -s "$work/out" ] && fail "$name: printed on standard output: $(head -c 300 "$work/out")"
  fi
  if [ -n "$err_pattern" ]; then
    grep -qE "$err_pattern" "$work/err" || fail "$name: standard error lacks /$err_pattern/: $(head -c 600 "$work/err")"
  fi
  local lines
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq "$err_lines" ] || fail "$name: $lines lines on standard error, not $err_lines: $(head -c 600 "$work/err")"
}

for program in "$(realpath "$1")" "$(realpath "$2")"; do
  name="$(basename "$program")"
  run "$name --help" "$program" 0 "^Usage: $name " "" 0 -- --help
  run "$name -h" "$program" 0 "^Usage: $name " "" 0 -- -h
  run "$name --version" "$program" 0 "^$name 5\.1$" "" 0 -- --version
  # --help wins wherever it stands, and no window is opened for it even with a display named.
  run "$name with a display that does not answer, --help" "$program" 0 "^Usage: " "" 0 \
    DISPLAY=:7391 -- -x --help
  run "$name without a display" "$program" 1 "" \
    "^$name: 无法打开窗口：没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）" 1 --
  run "$name with QT_QPA_PLATFORM=xcb and no DISPLAY" "$program" 1 "" \
    "^$name: 无法打开窗口：没有图形显示（QT_QPA_PLATFORM=xcb " 1 QT_QPA_PLATFORM=xcb --
  run "$name with a display that does not answer" "$program" 1 "" \
    "^$name: 无法打开窗口：图形显示 :7391无法使用（.*7391" 1 DISPLAY=:7391 --
done
[ "$failures" -eq 0 ] && echo "ok: both programs start or refuse to as a terminal user expects"
exit $((failures > 0))
