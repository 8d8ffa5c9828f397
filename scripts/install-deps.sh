#!/usr/bin/env bash
# Installs the Debian packages Quarvel needs. Safe to run again: what is there is skipped.
#   scripts/install-deps.sh           what building and running the two programs needs
#   scripts/install-deps.sh --tests   that, and what the tests, benchmarks and checks need
#   scripts/install-deps.sh --music   that, and what the music-service stand-in needs (lame)
#   scripts/install-deps.sh --bench   that, and what the heard-offset benchmark runs the programs
#                                     with (a virtual display it clicks on, a sound server)
set -euo pipefail
# --help prints the lines above (the usage), and nothing is built, installed or changed.
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo pipefail$/{/^set -euo pipefail$/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac

# Building and running QuarvelServer and QuarvelClient.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  zlib1g-dev libssl-dev libcurl4-openssl-dev
  libmpg123-dev libpulse-dev
  duktape-dev
  fonts-wqy-microhei fonts-wqy-zenhei fonts-arphic-gkai00mp
)
# The test suite, the benchmarks and the format check (lame makes the MP3 fixtures).
test_packages=(
  clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  rapidjson-dev nlohmann-json3-dev
  lame
)
# The local music-service stand-in makes its songs' MP3 with lame.
music_packages=(lame)
# The heard-offset benchmark: a virtual display it clicks on and a sound server of its own.
bench_packages=(xvfb xdotool pulseaudio)

for option in "$@"; do
  case "$option" in
    --tests) packages+=("${test_packages[@]}") ;;
    --music) packages+=("${music_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    *) echo "usage: $0 [--tests] [--music] [--bench]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Another package manager run (an unattended upgrade, a second copy of this script) may hold
# apt's locks for a while: wait for it instead of failing. apt-get waits for the package lock
# itself with DPkg::Lock::Timeout; "apt-get update" does not wait for the lock of the package
# lists, so that step is tried again until the lock is free or the time is up.
lock_wait="${QUARVEL_APT_LOCK_WAIT:-600}"
retry_pause="${QUARVEL_APT_RETRY_PAUSE:-5}"
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"; }

update_package_lists() {
  local deadline=$((SECONDS + lock_wait)) status
  while true; do
    # Shown as it comes (what is fetched, and from where), and kept to tell a held lock apart.
    status=0
    apt_get update 2>&1 | tee "$update_output" || status="${PIPESTATUS[0]}"
    [ "$status" -eq 0 ] && return 0
    if ! grep -q -e "Could not get lock" -e "Unable to lock" "$update_output" ||
      [ "$SECONDS" -ge "$deadline" ]; then
      return 100
    fi
    echo "Another package manager run holds apt's lock; waiting for it..." >&2
    sleep "$retry_pause"
  done
}

update_output="$(mktemp)"
trap 'rm -f "$update_output"' EXIT
echo "Installing ${#missing[@]} Debian package(s): ${missing[*]}"
update_package_lists
# Without -q: apt shows what it downloads and its progress, which can take minutes.
apt_get install -y --no-install-recommends "${missing[@]}"
