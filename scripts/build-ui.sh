#!/usr/bin/env bash
# Builds the web front end into apps/larkspan/dist when its project exists.
# npm ci runs only when the lock file changed since the last install; --deps-only stops there.
set -euo pipefail
ui=apps/larkspan/ui
[ -f "$ui/package.json" ] || exit 0
cd "$ui"
stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
[ "${1:-}" = --deps-only ] && exit 0
npm run build
