#!/usr/bin/env bash
# Fails when an include runs the wrong way between the layers:
#   base -> platform -> toolkit -> server/core, client/core -> server/forms, client/forms
#   -> the programs' main.cpp
# A core includes no widget, control or form header (platform/ui) and no Qt header; the
# runtime's clocks, continuations and workers (platform/runtime) are open to it, so the
# runtime's own headers hold no Qt either: Qt Core is for its sources and its internal/ headers,
# which nothing outside the runtime includes. base holds no Qt. The server and the client never
# include each other. Tests and benchmarks may include anything.
# Every include of a project header counts, whatever its form: "a/b.h" and <a/b.h> from the
# repository root, and a path relative to the including file ("../forms/x.h"), read as the
# compiler reads it. The build holds each layer to the same rules through its include folders
# (cmake/layers.cmake); this check also sees the relative paths that no include folder governs.
# Usage: scripts/check-layers.sh [repository root]
set -euo pipefail
# --help prints the lines above (the usage), and nothing is built, installed or changed.
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo pipefail$/{/^set -euo pipefail$/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

dirs=()
for d in base platform toolkit server client; do [ -d "$d" ] && dirs+=("$d"); done
if [ "${#dirs[@]}" -eq 0 ]; then
  echo "layers: no layer folder (base, platform, toolkit, server, client) under $root" >&2
  exit 1
fi

sources=(--include='*.h' --include='*.hh' --include='*.hpp' --include='*.inl' --include='*.ipp'
  --include='*.cpp' --include='*.cc' --include='*.cxx')
status=0
includes="$(grep -rnE "${sources[@]}" '^[[:space:]]*#[[:space:]]*include' "${dirs[@]}")" || status=$?
if [ "$status" -gt 1 ]; then
  echo "layers: could not read the sources" >&2
  exit 1
fi

printf '%s\n' "$includes" | awk '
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
function exists(p,    line) {
    if ((getline line < p) >= 0) { close(p); return 1 }
    return 0
}
# The path with "." and ".." taken out; a leading "../" stays when it climbs out of the root.
function normal(p,    n, i, part, out, depth, kept) {
    n = split(p, part, "/"); depth = 0
    for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == ".." && depth > 0 && kept[depth] != "..") { depth--; continue }
        kept[++depth] = part[i]
    }
    out = ""
    for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") kept[i]
    return out
}
function folder(p) { return (p ~ /\//) ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "" }
# A Qt header: a class header (QTimer, QtCore/QTimer), a module header (QtCore) or a
# lower-case header (qglobal.h).
function is_qt(name) {
    sub(/^qt6\//, "", name)
    return name ~ /^(Qt[A-Za-z0-9]*\/)?Q[A-Za-z0-9_]*$/ || name ~ /^(Qt[A-Za-z0-9]*\/)?q[a-z0-9_]*\.h$/
}
function qt_module(name) {
    sub(/^qt6\//, "", name)
    if (name ~ /^Qt[A-Za-z0-9]*\//) return substr(name, 1, index(name, "/") - 1)
    if (name ~ /^Qt[A-Za-z0-9]*$/) return name
    return ""
}
function fail(msg) { print "layers: " where ": " msg > "/dev/stderr"; failures++ }
NF == 0 { next }
{
    # file:line:text
    first = index($0, ":"); file = substr($0, 1, first - 1); rest = substr($0, first + 1)
    second = index(rest, ":"); line = substr(rest, 1, second - 1); text = substr(rest, second + 1)
    where = file ":" line
    from = rank(file); core = (file ~ /^(server|client)\/core\//)
    runtime = (file ~ /^platform\/runtime\//)
    runtime_header = (file ~ /^platform\/runtime\/[^\/]*\.(h|hh|hpp|inl|ipp)$/)

    sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
    if (match(text, /^"[^"]+"/)) {
        name = substr(text, 2, RLENGTH - 2)
        # As the compiler does: first beside the including file, then from the include folders.
        beside = normal(folder(file) "/" name)
        target = (name ~ /^\.\.?\// || exists(beside)) ? beside : normal(name)
    } else if (match(text, /^<[^>]+>/)) {
        name = substr(text, 2, RLENGTH - 2)
        target = normal(name)
    } else {
        fail("an include this check cannot read (" text ")")
        next
    }

    if (target ~ /^\.\.(\/|$)/) {
        fail("includes " name ", outside the repository")
        next
    }
    to = rank(target)
    if (to >= 0) {
        shown = (target == name) ? target : name " (" target ")"
        if (to > from) fail("includes " shown " from a higher layer")
        if (program(file) != "" && program(target) != "" && program(file) != program(target))
            fail("the " program(file) " includes the " program(target) " (" shown ")")
        if (core && target ~ /^platform\/ui\//)
            fail("a core includes the widget layer (" shown ")")
        if (!runtime && target ~ /^platform\/runtime\/internal\//)
            fail("includes the runtime'"'"'s own Qt side (" shown ")")
        next
    }
    if (!is_qt(name)) next
    if (core || from == 0)
        fail("Qt header <" name "> below the forms")
    else if (runtime_header)
        fail("Qt header <" name "> in a header of the runtime, which the cores include")
    else if (runtime && qt_module(name) != "" && qt_module(name) != "QtCore")
        fail("Qt header <" name "> in the runtime, which is over Qt Core only")
}
END {
    if (failures > 0) {
        print "layers: " failures " include(s) cross a layer the wrong way" > "/dev/stderr"
        exit 1
    }
    print "layers: every include runs downwards"
}'
