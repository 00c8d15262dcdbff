#!/usr/bin/env bash
# The tree's static checks: the page's ESLint and Prettier, the end-to-end suite's Prettier and
# type check, clang-format over the C++ files, the layer, version and command-table scripts, and
# what `make run` builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-ui.sh --deps-only
bash apps/larkspan/e2e/install-deps.sh
status=0
# run DIR COMMAND...: runs COMMAND in DIR and notes a failure without stopping.
run() {
  local dir=$1
  shift
  echo "check: $*"
  (cd "$dir" && "$@") || { echo "check failed ($dir): $*"; status=1; }
}
ui=apps/larkspan/ui
e2e=apps/larkspan/e2e
run . bash scripts/check-layers.sh
run . bash scripts/check-version.sh
run . bash scripts/check-commands.sh
run . bash scripts/check-run.sh
run . bash -c "git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror"
run "$ui" npx eslint .
run "$ui" npx prettier --check .
run "$e2e" npx prettier --check .
run "$e2e" npx tsc -p tsconfig.json
exit $status
