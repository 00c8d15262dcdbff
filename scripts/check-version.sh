#!/usr/bin/env bash
# Fails when a package.json or package-lock.json of the app names another version than the
# project version in the top CMakeLists.txt (the one source; the C++ side is generated from it).
set -euo pipefail
cd "$(dirname "$0")/.."
want=$(sed -n 's/^project(larkspan VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$want" ] || { echo "no project version in CMakeLists.txt"; exit 1; }
status=0
for f in apps/larkspan/ui/package.json apps/larkspan/ui/package-lock.json \
         apps/larkspan/e2e/package.json apps/larkspan/e2e/package-lock.json; do
  [ -f "$f" ] || continue
  # The package's own version: the top-level one, and the lock file's root package entry.
  got=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
vs = {d.get("version")}
root = d.get("packages", {}).get("")
if root is not None: vs.add(root.get("version"))
print(" ".join(sorted(str(v) for v in vs)))' "$f")
  if [ "$got" != "$want" ]; then
    echo "$f: version $got, but CMakeLists.txt says $want"
    status=1
  fi
done
exit $status
