#!/usr/bin/env bash
# Fails when the handler's command table and the page's typed calls disagree: every program
# command has exactly one typed call in the page, unless it is declared native-only below, and the
# page names no command the handler lacks. Checks the tree at $1 (the repository by default).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
table=apps/larkspan/native/src/commands/handler.cpp
calls=apps/larkspan/ui/src/native/commands.ts
# Commands the page never calls: the headless driver, the end-to-end tests and the benchmarks
# use them. One a line, sorted.
native_only="get_metadata
jsonl_fields
reveal_node"

native=$(sed -n '/kCommands\[\] = {/,/^};/p' "$table" | grep -oE '^ *\{"[a-z_]+",' | grep -oE '[a-z_]+' | sort)
# A call (`invoke<T>(` or `invokeOrAhead<T>(`) may break its line after the parenthesis, so the
# file is read as one line.
page=$(tr '\n' ' ' <"$calls" | grep -oE 'invoke(OrAhead)?<[^(]*>\( *"[a-z_]+"' | grep -oE '"[a-z_]+"' | tr -d '"' | sort)
[ -n "$native" ] || { echo "$table: no command table found"; exit 1; }

status=0
while read -r name; do
  [ -n "$name" ] && { echo "$calls: no typed call for the command $name"; status=1; }
done < <(comm -23 <(echo "$native") <(printf '%s\n%s\n' "$page" "$native_only" | sort -u))
while read -r name; do
  [ -n "$name" ] && { echo "$calls: calls $name, which $table does not have"; status=1; }
done < <(comm -13 <(echo "$native") <(echo "$page" | uniq))
while read -r name; do
  [ -n "$name" ] && { echo "$calls: more than one typed call for $name"; status=1; }
done < <(echo "$page" | uniq -d)
while read -r name; do
  [ -n "$name" ] && { echo "$0: $name is declared native-only but the page calls it"; status=1; }
done < <(comm -12 <(echo "$native_only") <(echo "$page" | uniq))
while read -r name; do
  [ -n "$name" ] && { echo "$0: $name is declared native-only but $table does not have it"; status=1; }
done < <(comm -13 <(echo "$native") <(echo "$native_only"))
exit $status
