#!/usr/bin/env bash
# Installs the dependencies, makes a release build and starts a program.
#   scripts/run.sh [server|client] [program arguments...]   (default: server)
#   scripts/run.sh music [seconds]
# "music" starts the local stand-in for the music web service (on 127.0.0.1, for 1800 seconds
# unless told otherwise) and points music_host in the client's pz.ini and the server's sys.ini
# at it, changing no other key. Start it before the programs; Ctrl+C ends it.
set -euo pipefail
# --help prints the lines above (the usage), and nothing is built, installed or changed.
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo pipefail$/{/^set -euo pipefail$/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
which="${1:-server}"
[ $# -gt 0 ] && shift

case "$which" in
  server | client) bash "$root/scripts/install-deps.sh" ;;
  music) bash "$root/scripts/install-deps.sh" --music ;;
  *) echo "usage: $0 [server|client|music]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARVEL_TESTS=OFF -DQUARVEL_BENCH=OFF -DQUARVEL_MUSIC_STANDIN=ON >/dev/null

if [ "$which" = music ]; then
  cmake --build "$build" --target music_service_drive QuarvelServer QuarvelClient
  seconds="${1:-1800}"
  host_file="$(mktemp)"
  # It draws its covers without a window, so it needs no display.
  QT_QPA_PLATFORM=offscreen "$build/bench/client_music/music_service_drive" "$host_file" \
    "$seconds" &
  stand_in=$!
  trap 'kill "$stand_in" 2>/dev/null; wait "$stand_in" 2>/dev/null; rm -f "$host_file"' EXIT
  trap 'exit 130' INT TERM
  # The address is written once the stand-in listens (making its MP3 takes a few seconds).
  until grep -q ':' "$host_file" && [ -z "$(tail -c 1 "$host_file")" ]; do
    kill -0 "$stand_in" 2>/dev/null || { echo "the music stand-in did not start" >&2; exit 1; }
    sleep 0.2
  done
  address="$(head -n 1 "$host_file")"

  client_ini="$build/client/pz.ini"
  if [ ! -e "$client_ini" ]; then
    # A pz.ini holding only music_host would start the client with every other key empty:
    # give it the values of a first start.
    printf '%s\r\n' '[Wind]' 'IP=127.0.0.1' '端口=800' '用户名=你的名字' \
      '头像=https://127.0.0.1/quarvel/avatar.jpg' '开机启动=假' '预设方案=0' '字体选择索引=0' \
      '字体大小索引=10' '字体字形=真' | iconv -f UTF-8 -t GBK >"$client_ini"
  fi
  bash "$root/scripts/set-ini-key.sh" "$client_ini" music_host "$address"
  # The server reads a missing key as its default, so a new sys.ini may hold just this one.
  server_ini="$build/server/sys.ini"
  [ -e "$server_ini" ] || printf '[Wind]\r\n' >"$server_ini"
  bash "$root/scripts/set-ini-key.sh" "$server_ini" music_host "$address"
  echo "music_host=$address is set in $client_ini and $server_ini"
  echo "Start the programs now (scripts/run.sh client, scripts/run.sh server); Ctrl+C ends the stand-in."
  wait "$stand_in"
  exit 0
fi

cmake --build "$build" --target QuarvelServer QuarvelClient
case "$which" in
  server) exe="$build/server/QuarvelServer" ;;
  client) exe="$build/client/QuarvelClient" ;;
esac
# The programs keep their settings beside themselves, as on their home platform.
cd "$(dirname "$exe")"
exec "$exe" "$@"
