#!/usr/bin/env bash
# Installs the dependencies, makes a release build and starts a program.
# Usage: scripts/run.sh [server|client] [program arguments...]   (default: server)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-server}"
[ $# -gt 0 ] && shift

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARVEL_TESTS=OFF -DQUARVEL_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target QuarvelServer QuarvelClient

case "$which" in
  server) exe="$root/build/release/server/QuarvelServer" ;;
  client) exe="$root/build/release/client/QuarvelClient" ;;
  *) echo "usage: $0 [server|client]" >&2; exit 2 ;;
esac
# The programs keep their settings beside themselves, as on their home platform.
cd "$(dirname "$exe")"
exec "$exe" "$@"
