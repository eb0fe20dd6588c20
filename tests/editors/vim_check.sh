#!/usr/bin/env bash
# Checks the Vim files in editors/vim (see vim_check.vim); exits 77 (skipped)
# when Vim is not installed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if ! command -v vim >/dev/null; then
  echo "vim is not installed: Vim check skipped"
  exit 77
fi
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
QV_EDITORS_TEST_DIR="$here" QV_VIM_REPORT="$report" timeout 60 \
  vim -N -u NONE -i NONE -n -es --cmd "set runtimepath^=$root/editors/vim" \
  -S "$here/vim_check.vim" </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -s "$report" ]; then
  echo "Vim check failed (status $status):"
  cat "$report"
  exit 1
fi
echo "Vim check passed"
