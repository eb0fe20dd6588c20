#!/usr/bin/env bash
# Benchmark suite: builds qvlang in Release (build-bench, apart from the
# developer build), installs Lua 5.4 when it is missing and runs every program
# of bench/programs in Quelvar, Python and Lua, the languages taking turns:
# CPU times and their ratios at sizes where python3 works at least 0.3 s, the
# same programs at small sizes (start-up), peak memory and bytes per element,
# and which of the interpreter's targets hold. The tables are Markdown.
# Usage: bench/run.sh [--runs N] [--size NAME=N] [--no-memory] [program...]
# (bench/run.sh --help lists every option, without building anything).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
for arg in "$@"; do
  case "$arg" in
    -h | --help) exec /usr/bin/python3 "$here/bench.py" --help ;;
  esac
done
source "$root/tools/setup.sh"
qv_install_packages "${QV_BUILD_PACKAGES[@]}" python3 lua5.4 valgrind
qv_retrain_when_stale "$root/build-bench"
qv_build "$root/build-bench" Release -DQV_BUILD_TESTS=OFF
exec /usr/bin/python3 "$here/bench.py" --qvlang "$root/build-bench/qvlang" "$@"
