#!/usr/bin/env bash
# The dependency installer against stand-ins for apt-get, dpkg-query and sudo: it waits for a
# package manager run that holds apt's locks instead of failing, and still fails at once for
# any other error. Nothing is installed and nothing reaches the network.
#
#   install_deps_test.sh path/to/install-deps.sh
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/bin"
# No package counts as installed, so the installer always reaches apt-get.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
# Records every call; "update" answers as FAKE_UPDATE_ANSWERS says, one word per call
# (locked, offline or ok; the last word repeats).
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
for arg in "$@"; do
  if [ "$arg" = update ]; then
    read -r -a answers <<<"$FAKE_UPDATE_ANSWERS"
    calls=$(grep -c -w update "$FAKE_LOG")
    index=$((calls - 1))
    [ "$index" -ge "${#answers[@]}" ] && index=$((${#answers[@]} - 1))
    case "${answers[$index]}" in
      locked)
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100 ;;
      offline)
        echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'" >&2
        exit 100 ;;
    esac
    exit 0
  fi
done
exit 0
FAKE
chmod +x "$work/bin/"*

# run NAME EXPECTED_STATUS UPDATE_ANSWERS [VAR=value...] [-- installer arguments...]
run() {
  local name="$1" expected="$2" answers="$3" settings=() arguments=()
  shift 3
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do settings+=("$1"); shift; done
  [ $# -gt 0 ] && shift && arguments=("$@")
  : >"$work/log"
  env PATH="$work/bin:$PATH" FAKE_LOG="$work/log" FAKE_UPDATE_ANSWERS="$answers" \
    QUARVEL_APT_RETRY_PAUSE=0 "${settings[@]}" bash "$script" "${arguments[@]}" >"$work/out" 2>&1
  local status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: exit status $status, expected $expected"; sed 's/^/  | /' "$work/out"
    failures=$((failures + 1))
  fi
}

# expect NAME TEST...: one more check on the last run.
expect() {
  local name="$1"
  shift
  if ! "$@"; then
    echo "FAIL $name"; sed 's/^/  | /' "$work/log"
    failures=$((failures + 1))
  fi
}

count() { grep -c -w -e "$1" "$work/log"; }
every_call_waits_for_the_lock() { ! grep -v -q -e '-o DPkg::Lock::Timeout=[1-9]' "$work/log"; }

run "lists locked three times, then free" 0 "locked locked locked ok"
expect "update is tried until the lock is free" [ "$(count update)" -eq 4 ]
expect "the packages are installed once" [ "$(count install)" -eq 1 ]
expect "every apt-get call waits for the package lock" every_call_waits_for_the_lock

run "lists still locked when the wait is over" 100 "locked" QUARVEL_APT_LOCK_WAIT=0
expect "no install after a failed update" [ "$(count install)" -eq 0 ]
expect "the lock message is shown" grep -q "Unable to lock directory" "$work/out"

run "other update failures end the run at once" 100 "offline"
expect "an offline update is not retried" [ "$(count update)" -eq 1 ]
expect "the failure is shown" grep -q "Temporary failure resolving" "$work/out"

# Which packages each use installs: the programs alone never pull in what only the tests need.
installed() { grep -w install "$work/log" | grep -q -w -e "$1"; }
not() { ! "$@"; }
run "the programs' packages" 0 "ok"
expect "Qt is installed for the programs" installed qt6-base-dev
expect "GoogleTest is left to the tests" not installed libgtest-dev
expect "lame is left to the tests and the stand-in" not installed lame
expect "no benchmark tools without --bench" not installed xdotool
expect "apt shows what it downloads" not grep -q -e '-qq' -e ' -q ' "$work/log"

run "with the tests" 0 "ok" -- --tests
expect "GoogleTest comes with --tests" installed libgtest-dev
expect "the programs' packages too" installed qt6-base-dev
expect "lame comes with --tests" installed lame

run "with the music stand-in" 0 "ok" -- --music
expect "lame comes with --music" installed lame
expect "but not GoogleTest" not installed libgtest-dev

run "an unknown option" 2 "ok" -- --everything
expect "nothing is installed" [ "$(count install)" -eq 0 ]

run "with the benchmark tools" 0 "ok" -- --bench
expect "--bench adds the display, the clicks and the sound server" installed xdotool
expect "and the sound server" installed pulseaudio

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
