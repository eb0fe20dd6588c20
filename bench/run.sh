#!/usr/bin/env bash
# Benchmark suite: builds qvlang in Release (build-bench, apart from the
# developer build), installs Lua 5.4 when it is missing and runs every program
# of bench/programs in Quelvar, Python and Lua: a table of median times, the
# ratios qvlang/python3 and qvlang/lua, peak memory, and how the times of the
# size-dependent programs grow when their size doubles.
# Usage: bench/run.sh [--runs N] [--scale F] [--wall] [--no-scaling] [program...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$root/tools/setup.sh"
qv_install_packages "${QV_BUILD_PACKAGES[@]}" python3 lua5.4
qv_build "$root/build-bench" Release -DQV_BUILD_TESTS=OFF
exec /usr/bin/python3 "$here/bench.py" --qvlang "$root/build-bench/qvlang" "$@"
