#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need; with --bench also
# what the heard-offset benchmark runs the programs with (a virtual display it clicks on and a
# sound server of its own).
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev libgl-dev
  zlib1g-dev libssl-dev libcurl4-openssl-dev
  libmpg123-dev libpulse-dev
  duktape-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  rapidjson-dev nlohmann-json3-dev
  lame
  fonts-wqy-microhei
)

if [ "${1:-}" = "--bench" ]; then
  packages+=(xvfb xdotool pulseaudio)
fi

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
  local deadline=$((SECONDS + lock_wait)) output
  while true; do
    if output="$(apt_get update -qq 2>&1)"; then
      [ -z "$output" ] || printf '%s\n' "$output"
      return 0
    fi
    if ! grep -q -e "Could not get lock" -e "Unable to lock" <<<"$output" ||
      [ "$SECONDS" -ge "$deadline" ]; then
      printf '%s\n' "$output" >&2
      return 100
    fi
    echo "Another package manager run holds apt's lock; waiting for it..." >&2
    sleep "$retry_pause"
  done
}

update_package_lists
apt_get install -y -qq --no-install-recommends "${missing[@]}"
