#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite; arguments go to ctest
# (scripts/test.sh -R LinkServer runs only the tests whose names match).
set -euo pipefail
# --help prints the lines above (the usage), and nothing is built, installed or changed.
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo pipefail$/{/^set -euo pipefail$/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/asan"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUARVEL_SANITIZE=ON -DQUARVEL_WERROR=ON -DQUARVEL_TESTS=ON -DQUARVEL_BENCH=ON
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export QUARVEL_AUDIO_SINK=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
