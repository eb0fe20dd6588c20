#!/usr/bin/env bash
# Runs the TextMate grammar test: installs its npm packages (pinned by
# package-lock.json) into a folder of the build tree, once per change of the
# lock file, then runs grammar.test.js with node's test runner.
# Usage: run_grammar_test.sh <folder for node_modules>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$1"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "grammar test: node and npm are needed (tools/setup.sh installs them)" >&2
  exit 1
fi

if [ ! -d "$work/node_modules" ] || ! cmp -s "$here/package-lock.json" "$work/package-lock.json"; then
  mkdir -p "$work"
  rm -rf "$work/node_modules"
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  # Bounded: an unreachable registry fails the test with this message instead
  # of hanging until CTest's own timeout.
  if ! (cd "$work" && timeout 240 npm ci --no-audit --no-fund --loglevel=error \
      --fetch-timeout=30000 --fetch-retries=1); then
    rm -rf "$work/node_modules"
    echo "grammar test: npm could not install vscode-textmate and vscode-oniguruma" \
      "(is the npm registry reachable?)" >&2
    exit 1
  fi
fi

QV_NODE_DIR="$work" exec node --test "$here/grammar.test.js"
