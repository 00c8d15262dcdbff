#!/usr/bin/env bash
# Runs the layer and command-table checks on small trees made for each case and expects each
# check to pass or fail as the case says, naming the fault it found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# put TREE FILE LINE...: writes the lines into TREE/FILE.
put() {
  local tree=$1 file=$2
  shift 2
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$@" >"$tree/$file"
}

# expect CASE pass|fail SCRIPT TREE [TEXT]: runs SCRIPT on TREE; a failure must print TEXT.
expect() {
  local name=$1 want=$2 script=$3 tree=$4 text=${5:-} out got=pass
  out=$(bash "$here/$script" "$tree" 2>&1) || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: expected $want, got $got: $out"
    failures=$((failures + 1))
  elif [ -n "$text" ] && [[ "$out" != *"$text"* ]]; then
    echo "FAIL $name: output lacks \"$text\": $out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A layered app with a header in each layer, and two packages.
layers_tree() {
  local tree=$work/$1 layer
  for layer in lib commands documents state host assets; do
    put "$tree" "apps/larkspan/native/src/$layer/$layer.h" "#pragma once"
  done
  put "$tree" packages/support/include/support/result.h "#pragma once"
  put "$tree" packages/json/src/reader.cpp '#include "support/result.h"'
  put "$tree" packages/json/include/json/value.h "#pragma once"
  echo "$tree"
}

tree=$(layers_tree layers_clean)
put "$tree" apps/larkspan/native/src/state/app_state.cpp '#include "host/host.h"' \
  '#include "../host/host.h"' '#include "./state.h"' '#include "state.h"' '#include "json/value.h"'
expect "layers: includes downwards, plain and relative" pass check-layers.sh "$tree"

while IFS='|' read -r name file include text; do
  tree=$(layers_tree "layers_$RANDOM$RANDOM")
  put "$tree" "$file" "#include \"$include\""
  expect "layers: $name" fail check-layers.sh "$tree" "$text"
done <<'CASES'
a layer includes one above it|apps/larkspan/native/src/state/app_state.cpp|commands/commands.h|state includes commands/commands.h, a layer above it
the same, through a relative path|apps/larkspan/native/src/state/app_state.cpp|../commands/commands.h|state includes ../commands/commands.h, a layer above it
a relative path that climbs further and back|apps/larkspan/native/src/host/x/watch.cpp|../../lib/lib.h|host includes ../../lib/lib.h, a layer above it
a package includes a package it is not built on|packages/json/src/reader.cpp|jsonpath/eval.h|package json includes jsonpath/eval.h
a package includes another through a relative path|packages/json/src/reader.cpp|../../shell/include/shell/app.h|package json includes ../../shell/include/shell/app.h
a package includes the app through a relative path|packages/json/src/reader.cpp|../../../apps/larkspan/native/src/state/state.h|package json includes ../../../apps/larkspan/native/src/state/state.h
CASES

# A handler table and the page's typed calls.
commands_tree() {
  local tree=$work/$1
  shift
  put "$tree" apps/larkspan/native/src/commands/handler.cpp "constexpr Entry kCommands[] = {" \
    "$@" "};"
  echo "$tree"
}
page_calls() {
  local tree=$1
  shift
  put "$tree" apps/larkspan/ui/src/native/commands.ts "$@"
}
table=('    {"open_document", commands::open_document},' '    {"get_metadata", commands::get_metadata},'
  '    {"jsonl_fields", commands::jsonl_fields},' '    {"reveal_node", commands::reveal_node},')

tree=$(commands_tree commands_clean "${table[@]}")
page_calls "$tree" 'export const open = (path: string) =>' '  invoke<DocumentInfo>("open_document", { path });'
expect "commands: every command called once or declared native-only" pass check-commands.sh "$tree"

tree=$(commands_tree commands_missing "${table[@]}" '    {"collapse_all", commands::collapse_all},')
page_calls "$tree" 'invoke<DocumentInfo>("open_document", { path });'
expect "commands: a command neither called nor declared native-only" fail check-commands.sh "$tree" \
  "no typed call for the command collapse_all"

tree=$(commands_tree commands_called "${table[@]}")
page_calls "$tree" 'invoke<DocumentInfo>("open_document", { path });' \
  'invokeOrAhead<number>("reveal_node", { id });'
expect "commands: the page calls a command declared native-only" fail check-commands.sh "$tree" \
  "reveal_node is declared native-only but the page calls it"

tree=$(commands_tree commands_gone '    {"open_document", commands::open_document},' \
  '    {"get_metadata", commands::get_metadata},' '    {"reveal_node", commands::reveal_node},')
page_calls "$tree" 'invoke<DocumentInfo>("open_document", { path });'
expect "commands: a native-only command the handler lacks" fail check-commands.sh "$tree" \
  "jsonl_fields is declared native-only but"

tree=$(commands_tree commands_unknown "${table[@]}")
page_calls "$tree" 'invoke<DocumentInfo>("open_document", { path });' 'invoke<null>("no_such", {});'
expect "commands: the page calls a command the handler lacks" fail check-commands.sh "$tree" \
  "calls no_such, which"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
