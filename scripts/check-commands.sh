#!/usr/bin/env bash
# Fails when the handler's command table and the page's typed calls disagree: every program
# command has exactly one typed call in the page, and the page names no command the handler lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
table=apps/larkspan/native/src/commands/handler.cpp
calls=apps/larkspan/ui/src/native/commands.ts

native=$(sed -n '/kCommands\[\] = {/,/^};/p' "$table" | grep -oE '^ *\{"[a-z_]+",' | grep -oE '[a-z_]+' | sort)
# A call (`invoke<T>(` or `invokeOrAhead<T>(`) may break its line after the parenthesis, so the
# file is read as one line.
page=$(tr '\n' ' ' <"$calls" | grep -oE 'invoke(OrAhead)?<[^(]*>\( *"[a-z_]+"' | grep -oE '"[a-z_]+"' | tr -d '"' | sort)
[ -n "$native" ] || { echo "$table: no command table found"; exit 1; }

status=0
while read -r name; do
  [ -n "$name" ] && { echo "$calls: no typed call for the command $name"; status=1; }
done < <(comm -23 <(echo "$native") <(echo "$page" | uniq))
while read -r name; do
  [ -n "$name" ] && { echo "$calls: calls $name, which $table does not have"; status=1; }
done < <(comm -13 <(echo "$native") <(echo "$page" | uniq))
while read -r name; do
  [ -n "$name" ] && { echo "$calls: more than one typed call for $name"; status=1; }
done < <(echo "$page" | uniq -d)
exit $status
