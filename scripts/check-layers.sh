#!/usr/bin/env bash
# Fails when an include runs the wrong way between the layers:
#   base -> platform -> toolkit -> server/core, client/core -> server/forms, client/forms
#   -> the programs' main.cpp
# A core includes no widget, control or form header (platform/ui) and no Qt header; the
# runtime's clocks, continuations and workers (platform/runtime) are open to it. The server and
# the client never include each other. Tests and benchmarks may include anything.
# Usage: scripts/check-layers.sh [repository root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

dirs=()
for d in base platform toolkit server client; do [ -d "$d" ] && dirs+=("$d"); done

grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' "${dirs[@]}" |
awk '
function rank(p) {
    if (p ~ /^base\//) return 0
    if (p ~ /^platform\//) return 1
    if (p ~ /^toolkit\//) return 2
    if (p ~ /^(server|client)\/core\//) return 3
    if (p ~ /^(server|client)\/forms\//) return 4
    if (p ~ /^(server|client)\//) return 5
    return -1
}
function program(p) {
    if (p ~ /^server\//) return "server"
    if (p ~ /^client\//) return "client"
    return ""
}
function fail(msg) { print "layers: " msg > "/dev/stderr"; failures++ }
{
    # file:line:text
    first = index($0, ":"); file = substr($0, 1, first - 1); rest = substr($0, first + 1)
    second = index(rest, ":"); line = substr(rest, 1, second - 1); text = substr(rest, second + 1)
    from = rank(file); core = (file ~ /^(server|client)\/core\//)
    if (match(text, /"[^"]+"/)) {
        target = substr(text, RSTART + 1, RLENGTH - 2)
        to = rank(target)
        if (to < 0) next
        if (to > from) fail(file ":" line " includes " target " from a higher layer")
        if (program(file) != "" && program(target) != "" && program(file) != program(target))
            fail(file ":" line ": the " program(file) " includes the " program(target) " (" target ")")
        if (core && target ~ /^platform\/ui\//)
            fail(file ":" line ": a core includes the widget layer (" target ")")
    } else if (match(text, /<Q[A-Za-z]*[\/>]/)) {
        if (core || from == 0)
            fail(file ":" line ": Qt header " substr(text, RSTART, RLENGTH) " below the forms")
    }
}
END {
    if (failures > 0) {
        print "layers: " failures " include(s) cross a layer the wrong way" > "/dev/stderr"
        exit 1
    }
    print "layers: every include runs downwards"
}'
