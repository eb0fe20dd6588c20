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

cd "$here/build"
ctest --output-on-failure -j"$(nproc)"
