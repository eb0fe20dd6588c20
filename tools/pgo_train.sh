#!/usr/bin/env bash
# The training workload of the profile-guided build: runs an instrumented
# qvlang over the example programs that need no services, over the
# interpreter's and standard library's script cases and over the benchmark
# programs at small sizes, so that its profile shows where scripts spend their
# time. Usage: tools/pgo_train.sh <qvlang>
#
# The benchmark programs are the only long-running loops among them; without
# them (QV_PGO_TRAIN_BENCH=0) the build still gains, but clearly less.
#
# Outputs and exit statuses are ignored (error paths are part of the
# workload) and every run has a time limit: a run that fails or hangs only
# leaves a thinner profile, never a failed build. The scripts run from a copy
# in a temporary folder, so the files they write never land in the sources.
set -uo pipefail
qvlang="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${QV_PGO_TRAIN_SECONDS:-20}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests/scripts"
cp -r "$root/examples" "$work/"
cp -r "$root/tests/scripts/examples" "$root/tests/scripts/interp" "$root/tests/scripts/stdlib" \
  "$work/tests/scripts/"

# One script case, with the command line and standard input it states in its
# comments (as the test runner reads them); cases that need a service are
# left out.
run_case() {
  local script="$1" dir name cmdline args
  dir="$(dirname "$script")"
  name="$(basename "$script")"
  grep -q '^[[:space:]]*# requires:' "$script" && return 0
  cmdline="$(sed -n 's/^[[:space:]]*# cmdline: *//p' "$script" | head -n 1)"
  args="$(sed -n 's/^[[:space:]]*# args: *//p' "$script" | head -n 1)"
  if [ -z "$cmdline" ]; then
    cmdline="$name $args"
  fi
  cmdline="${cmdline//\{script\}/$name}"
  # Word splitting of the command line is wanted here, as in the test runner.
  # shellcheck disable=SC2086
  (cd "$dir" && sed -n 's/^[[:space:]]*# stdin: \{0,1\}//p' "$script" |
    timeout -k 2 "$seconds" "$qvlang" $cmdline >/dev/null 2>&1)
  return 0
}

# Progress goes to standard error, one line per step, so that a first build
# does not sit silent for minutes.
say() { echo "  training: $*" >&2; }

mapfile -d '' scripts < <(find "$work/tests/scripts" -name '*.qvc' -not -path '*/lib/*' -print0 | sort -z)
total="${#scripts[@]}"
say "running $total script cases"
done_cases=0
for script in "${scripts[@]}"; do
  run_case "$script"
  done_cases=$((done_cases + 1))
  if [ $((done_cases % 10)) -eq 0 ] || [ "$done_cases" -eq "$total" ]; then
    say "$done_cases of $total script cases done"
  fi
done

if [ "${QV_PGO_TRAIN_BENCH:-1}" != 0 ]; then
  for case in fib:18 loop:100000 strcat:200000 array_sum:50000 keyed:20000 grid:100 \
      methods:40000 split_join:10000 regex:5000 big_locals:30000; do
    say "benchmark program ${case%%:*} (size ${case#*:})"
    timeout -k 2 "$seconds" "$qvlang" "$root/bench/programs/${case%%:*}.qvc" "${case#*:}" \
      >/dev/null 2>&1
  done
fi
say "done"
exit 0
