#!/usr/bin/env bash
# Installs the end-to-end suite's packages from its lock file; does nothing when the lock file
# has not changed since the last install.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
