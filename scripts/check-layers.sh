#!/usr/bin/env bash
# Fails on an #include against the direction of the dependencies:
# - inside the app (apps/larkspan/native/src), layers include only themselves and the layers below:
#     lib -> commands -> documents -> state -> host, and assets below them all;
# - between the packages, each includes only the packages it is built on:
#     dravik -> json, jsonpath, support; jsonpath -> json, support; json -> support;
#     shell -> json, support; support -> nothing; and no package includes the app.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Prints "file:line: target" for every quoted include of `root/<dir>/...` files.
includes() {
  grep -rnoE '^#include "[a-z_]+/[^"]+"' "$1" --include='*.h' --include='*.cpp' |
    sed -E 's|^([^:]+:[0-9]+):#include "([^"]+)"|\1 \2|'
}

app=apps/larkspan/native/src
layers=(lib commands documents state host assets)
rank_of() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
while read -r where target; do
  from=${where#"$app"/}; from=${from%%/*}
  to=${target%%/*}
  to_rank=$(rank_of "$to")
  [ "$to_rank" -ge 0 ] || continue  # a package header
  from_rank=$(rank_of "$from")
  if [ "$from_rank" -lt 0 ] || [ "$to_rank" -lt "$from_rank" ]; then
    echo "${where%%:*}:${where#*:}: $from includes $target, a layer above it"
    status=1
  fi
done < <(includes "$app")

declare -A allowed=(
  [support]=""
  [json]="support"
  [jsonpath]="json support"
  [dravik]="json jsonpath support"
  [shell]="json support"
)
for pkg in "${!allowed[@]}"; do
  [ -d "packages/$pkg" ] || continue
  while read -r where target; do
    to=${target%%/*}
    [ "$to" = "$pkg" ] && continue
    case " ${allowed[$pkg]} " in *" $to "*) continue ;; esac
    # Only the packages' own namespaces and the app's layers count; system headers use <>.
    if [ -n "${allowed[$to]+x}" ] || [ "$(rank_of "$to")" -ge 0 ]; then
      echo "$where: package $pkg includes $target"
      status=1
    fi
  done < <(includes "packages/$pkg")
done

exit $status
