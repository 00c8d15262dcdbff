#!/usr/bin/env bash
# Fails on an #include against the direction of the dependencies:
# - inside the app (apps/larkspan/native/src), layers include only themselves and the layers below:
#     lib -> commands -> documents -> state -> host, and assets below them all;
# - between the packages, each includes only the packages it is built on:
#     dravik -> json, jsonpath, support; jsonpath -> json, support; json -> support;
#     shell -> json, support; support -> nothing; and no package includes the app.
# An include is placed where the compiler finds it: a path relative to the including file (one
# that exists there, or that climbs with "..") counts as the layer or package it lands in; any
# other path is named by its first folder. Checks the tree at $1 (the repository by default).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
app=apps/larkspan/native/src

# Sets REPLY to the path $1 with its "." and ".." components worked out (".." above the start
# kept); no subshell, as it runs for most includes.
normalise() {
  local part out=() IFS=/
  for part in $1; do
    case "$part" in
      "" | .) ;;
      ..) if [ ${#out[@]} -gt 0 ] && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  REPLY="${out[*]}"
}

# Prints "file:line: unit target" for every quoted include under $1, the unit being the layer or
# package the included file belongs to, or the target's first folder.
includes() {
  local where file target resolved
  grep -rnoE '^#include "[^"]+"' "$1" --include='*.h' --include='*.cpp' |
    sed -E 's|^([^:]+:[0-9]+):#include "([^"]+)"|\1 \2|' |
    while read -r where target; do
      file=${where%%:*}
      if [[ "$target" == ../* || "$target" == ./* || -e "${file%/*}/$target" ]]; then
        normalise "${file%/*}/$target"
        resolved=$REPLY
        case "$resolved" in
          "$app"/*/*) resolved=${resolved#"$app"/} ;;
          packages/*/*) resolved=${resolved#packages/} ;;
          *) resolved="(outside)/$resolved" ;;
        esac
        echo "$where ${resolved%%/*} $target"
      else
        echo "$where ${target%%/*} $target"
      fi
    done
}

layers=(lib commands documents state host assets)
rank_of() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
while read -r where to target; do
  from=${where#"$app"/}; from=${from%%/*}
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
  while read -r where to target; do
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
