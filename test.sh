#!/usr/bin/env bash
# Installs what the build and the tests need, builds, starts the services the
# tests talk to (on loopback, stopped on exit) and runs every test with CTest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/tools/setup.sh"
qv_install_packages "${QV_BUILD_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}"
qv_build "$here/build" Release

# Services (each script exports what the tests need and registers its stop).
cleanup_steps=()
cleanup() {
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
}
trap cleanup EXIT
for service in "$here"/tests/services/*.sh; do
  [ -e "$service" ] || continue
  source "$service"
done

# Any sanitizer report ends the program with status 99, which fails its test.
export ASAN_OPTIONS="exitcode=99:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=99:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:exitcode=99:second_deadlock_stack=1"

status=0

if [ "${QV_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
  qv_build "$here/build-asan" RelWithDebInfo -DQV_SANITIZE="address;undefined"
  (cd "$here/build-asan" && ctest --output-on-failure -j"$(nproc)") || status=1

  echo "== ThreadSanitizer: thread and database tests"
  qv_build "$here/build-tsan" RelWithDebInfo -DQV_SANITIZE=thread
  (cd "$here/build-tsan" && ctest --output-on-failure -j"$(nproc)" -R '[Tt]hread|[Nn]etwork|[Mm]ysql') || status=1
fi

# A short fuzzing run: a crash, sanitizer report or leak it finds fails the
# run (the input is left in build-fuzz/findings/). QV_FUZZ_SECONDS=0 skips it.
if [ "${QV_SKIP_SANITIZERS:-0}" != 1 ] && [ "${QV_FUZZ_SECONDS:-60}" != 0 ]; then
  echo "== Fuzzing the interpreter for ${QV_FUZZ_SECONDS:-60} s"
  mkdir -p "$here/build-fuzz"
  if ! "$here/fuzz/run.sh" "${QV_FUZZ_SECONDS:-60}" > "$here/build-fuzz/run.log" 2>&1; then
    tail -n 60 "$here/build-fuzz/run.log"
    status=1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$here/build-fuzz/run.log" || true
fi

# Last, so that its summary line is the one the run ends with.
echo "== Release build: every test"
(cd "$here/build" && ctest --output-on-failure -j"$(nproc)") || status=1
exit $status
