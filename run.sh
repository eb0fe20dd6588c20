#!/usr/bin/env bash
# Builds qvlang when needed (installing missing Debian packages first) and
# runs it: ./run.sh [script.qvc [args...]]. Without arguments it runs the tour.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/tools/setup.sh"
qv_install_packages "${QV_BUILD_PACKAGES[@]}"
qv_build "$here/build" Release
if [ $# -eq 0 ]; then
  set -- "$here/examples/tour.qvc"
fi
exec "$here/build/qvlang" "$@"
