#!/usr/bin/env bash
# Builds the script fuzzer (build-fuzz, clang with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and fuzzes for the given number of seconds
# (default 60), starting from the test scripts and examples. A crash, a
# sanitizer report or a leak ends the run with a non-zero status and leaves
# the input that caused it in build-fuzz/findings/. Extra arguments go to
# libFuzzer (e.g. -jobs=2 -workers=2).
#
#   fuzz/run.sh [seconds] [libFuzzer flags...]
#   fuzz/run.sh replay build-fuzz/findings/crash-...   # run one input again
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/setup.sh"
qv_install_packages "${QV_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
build="$root/build-fuzz"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_BUILD_FUZZER=ON -DQV_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" --target script_fuzzer >&2
fuzzer="$build/fuzz/script_fuzzer"

if [ "${1:-}" = replay ]; then
  shift
  exec "$fuzzer" "$@"
fi

seconds="${1:-60}"
shift || true

# The working corpus grows across runs in the build folder; the seeds are read
# from the source tree each time (a folder of every .qvc file, flattened).
corpus="$build/corpus"
seeds="$build/seeds"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
rm -rf "$seeds"
mkdir -p "$seeds"
i=0
while IFS= read -r -d '' file; do
  cp "$file" "$seeds/$i-$(basename "$file")"
  i=$((i + 1))
done < <(find "$root/tests/scripts" "$root/examples" -name '*.qvc' -print0 2>/dev/null)

# Patterns that run away stop at a small part of their usual bound of work:
# the cases that test those bounds are among the seeds, and at the full bound
# they would take most of a short run.
export QVLANG_REGEX_TIME_LIMIT=50 QVLANG_REGEX_MATCH_LIMIT=100000

# -timeout and -rss_limit_mb sit well above what the step budget and the
# allocation bounds of the target allow, so that only a real hang or leak
# trips them. The log goes to standard error; the last lines carry the stats.
"$fuzzer" "$corpus" "$seeds" \
  -dict="$root/fuzz/quelvar.dict" \
  -max_len=8192 -timeout=60 -rss_limit_mb=3072 -malloc_limit_mb=3072 \
  -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" "$@"
