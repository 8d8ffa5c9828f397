#!/usr/bin/env bash
# The layer check against small trees: a clean tree that uses every allowed form of include
# passes, and each wrong include planted in it fails the check with its file and line named.
#
#   check_layers_test.sh path/to/check-layers.sh
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# put FILE LINE...: the file in the clean tree, one include (or other line) a line.
put() {
  local file="$work/clean/$1"
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}
put base/bytes.h '#pragma once' '#include <string>'
put base/bytes.cpp '#include "base/bytes.h"' '#include <cstring>'
put platform/runtime/clock.h '#include <functional>' '#include "base/bytes.h"'
put platform/runtime/internal/clock_impl.h '#include <QTimer>' '#include "platform/runtime/clock.h"'
put platform/runtime/clock.cpp '#include "platform/runtime/clock.h"' \
  '#include "platform/runtime/internal/clock_impl.h"' '#include <QtCore/QObject>' '#include <qglobal.h>'
put platform/ui/controls.h '#include "platform/runtime/clock.h"'
put platform/ui/internal/control_impl.h '#include <QWidget>'
put platform/ui/controls.cpp '#include "platform/ui/controls.h"' '#include "internal/control_impl.h"' \
  '#include <QtWidgets/QPushButton>'
put toolkit/link/link.h '#include "platform/runtime/clock.h"' '#include <base/bytes.h>'
put toolkit/update/window.h '#include "platform/ui/controls.h"'
put server/core/queue.h '#include "toolkit/link/link.h"' '#include "../../platform/runtime/clock.h"'
put server/core/queue.cpp '#include "server/core/queue.h"' '#include "queue.h"' '#include <vector>'
put server/forms/window.h '#include "../core/queue.h"' '#include <server/core/queue.h>' \
  '#include "platform/ui/controls.h"' '#include "toolkit/update/window.h"' '#include <QWidget>'
put server/main.cpp '#include "server/forms/window.h"' '#include "forms/window.h"' '#include <QApplication>'
put client/core/room.h '#include "toolkit/link/link.h"'
put client/forms/view.h '#include "client/core/room.h"' '#  include   "platform/ui/controls.h"'
put client/main.cpp '#include "client/forms/view.h"'
# A file of the tests may include anything.
put tests/server/window_test.cpp '#include "server/forms/window.h"' '#include "client/forms/view.h"'

out="$work/out"
if ! bash "$script" "$work/clean" >"$out" 2>&1; then
  echo "FAIL the clean tree passes"
  sed 's/^/  | /' "$out"
  failures=$((failures + 1))
fi

# plant NAME FILE LINE: a copy of the clean tree with LINE added at the end of FILE fails the
# check, and the message names FILE and the line's number.
plant() {
  local name="$1" file="$2" text="$3" tree="$work/planted" number
  rm -rf "$tree"
  cp -r "$work/clean" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$text" >>"$tree/$file"
  number="$(wc -l <"$tree/$file")"
  if bash "$script" "$tree" >"$out" 2>&1; then
    echo "FAIL $name: the check passed"
    failures=$((failures + 1))
  elif ! grep -qF "$file:$number:" "$out"; then
    echo "FAIL $name: $file:$number is not named"
    sed 's/^/  | /' "$out"
    failures=$((failures + 1))
  fi
}

# Up the layers, in each form of include.
plant "a quoted include up the layers" toolkit/link/link.h '#include "server/core/queue.h"'
plant "a core includes its forms by angle brackets" server/core/queue.cpp \
  '#include <server/forms/window.h>'
plant "base includes platform by angle brackets" base/bytes.h '#include <platform/runtime/clock.h>'
plant "platform includes the toolkit by angle brackets" platform/runtime/clock.cpp \
  '#include <toolkit/link/link.h>'
plant "the toolkit includes a core by angle brackets" toolkit/link/link.h \
  '#include <client/core/room.h>'
plant "a form includes main by angle brackets" server/forms/window.h '#include <server/main.cpp>'
plant "a core includes its forms by a relative path" server/core/queue.h '#include "../forms/window.h"'
plant "a relative path with a detour" server/core/queue.cpp \
  '#include "server/core/../forms/window.h"'
plant "base climbs into platform by a relative path" base/bytes.cpp \
  '#include "../platform/runtime/clock.h"'
plant "a relative path out of the repository" server/core/queue.cpp '#include "../../../secret.h"'
# The two programs.
plant "the server includes the client" server/forms/window.h '#include "client/forms/view.h"'
plant "the client includes the server by angle brackets" client/main.cpp '#include <server/core/queue.h>'
plant "the client includes the server by a relative path" client/forms/view.h \
  '#include "../../server/core/queue.h"'
# The widget layer and Qt.
plant "a core includes the widget layer" client/core/room.h '#include "platform/ui/controls.h"'
plant "a core includes the widget layer by a relative path" server/core/queue.h \
  '#include "../../platform/ui/controls.h"'
plant "a core includes a Qt header" server/core/queue.cpp '#include <QString>'
plant "a core includes a Qt module header" client/core/room.h '#include <QtCore>'
plant "a core includes a lower-case Qt header" client/core/room.h '#include <qstring.h>'
plant "base includes a Qt header" base/bytes.cpp '#include <QtCore/QByteArray>'
plant "a runtime header includes a Qt header" platform/runtime/clock.h '#include <QTimer>'
plant "a runtime header includes a lower-case Qt header" platform/runtime/clock.h \
  '#include <qglobal.h>'
plant "a new runtime header includes Qt" platform/runtime/poster.h '#include <QObject>'
plant "the runtime reaches past Qt Core" platform/runtime/clock.cpp '#include <QtWidgets/QWidget>'
plant "a core includes the runtime's Qt side" server/core/queue.cpp \
  '#include "platform/runtime/internal/clock_impl.h"'
# What the check cannot read it refuses.
plant "an include named by a macro" server/core/queue.cpp '#include QUEUE_HEADER'

# No layer folder at all is a mistake of the caller, not a pass.
mkdir -p "$work/empty"
if bash "$script" "$work/empty" >"$out" 2>&1; then
  echo "FAIL a tree without layer folders fails"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
