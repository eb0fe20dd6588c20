# Shared set-up for run.sh and test.sh: the Debian packages, the build.

QV_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libicu-dev libcurl4-openssl-dev
  libmysqlcppconn-dev libboost-dev libedit-dev libpcre2-dev)
# cpack -G DEB computes the package's dependencies with dpkg-shlibdeps and
# tells binaries apart with file.
QV_BUILD_PACKAGES+=(dpkg-dev file)
QV_TEST_PACKAGES=(libgtest-dev libgmock-dev mariadb-server mariadb-client python3 openssl)
# The editor grammar test runs under Node.js, from Debian only where no node
# is installed.
# The script fuzzer is built with clang and libFuzzer (fuzz/run.sh).
QV_TEST_PACKAGES+=(clang libclang-rt-14-dev)
command -v node >/dev/null || QV_TEST_PACKAGES+=(nodejs npm)

# Installs the packages that are missing (apt-get update once, when needed).
qv_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
}

# qv_build <build dir> <build type> [extra cmake args...]: configures when the
# build is missing, then lets Ninja bring it up to date.
#
# A fresh Release folder built with GCC becomes a profile-guided build: an
# instrumented qvlang runs the training workload (tools/pgo_train.sh), then
# the folder is reconfigured to compile with the profile it wrote. Later
# builds of the folder are incremental and keep using that profile (the
# benchmarks first train it again when the sources changed,
# qv_retrain_when_stale). QV_PGO=0 in the environment gives a plain Release
# build.
qv_build() {
  local dir="$1" type="$2"
  shift 2
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >&2
    if [ "$type" = Release ] && [ "${QV_PGO:-1}" != 0 ] && [[ " $* " != *" -DQV_PGO="* ]] &&
        grep -qs 'CMAKE_CXX_COMPILER_ID "GNU"' "$dir"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
      cmake "$dir" -DQV_PGO=generate >&2
    fi
  fi
  # Also finishes a bootstrap that was interrupted after its first step.
  if grep -qs '^QV_PGO:STRING=generate$' "$dir/CMakeCache.txt"; then
    qv_train_profile "$root" "$dir"
  fi
  cmake --build "$dir" >&2
}

# qv_train_profile <source root> <build dir>: builds the instrumented qvlang,
# trains it from an empty profile and switches the folder to using the profile.
qv_train_profile() {
  local root="$1" dir="$2" profile
  profile="$(sed -n 's/^QV_PGO_DIR:PATH=//p' "$dir/CMakeCache.txt")"
  echo "Profile-guided build of qvlang, in three steps (several minutes the first" >&2
  echo "time; QV_PGO=0 skips steps 1 and 2 for a plain Release build):" >&2
  echo "Step 1 of 3: building an instrumented qvlang" >&2
  cmake --build "$dir" --target qvlang >&2
  qv_sources_stamp "$root" >"$dir/pgo-sources"
  rm -rf "$profile"
  echo "Step 2 of 3: training it on the examples, script cases and benchmarks" >&2
  "$root/tools/pgo_train.sh" "$dir/qvlang" >&2
  echo "Step 3 of 3: building qvlang with the profile it wrote" >&2
  cmake "$dir" -DQV_PGO=use >&2
}

# qv_sources_stamp <source root>: a digest of the interpreter's sources and
# build rules, which changes whenever one of them does.
qv_sources_stamp() {
  (cd "$1" && find src CMakeLists.txt -type f -print0 | LC_ALL=C sort -z | xargs -0 sha1sum |
    sha1sum | cut -d' ' -f1)
}

# qv_retrain_when_stale <build dir>: a profile-guided folder whose profile
# was trained on other sources than today's (pgo-sources, written by
# qv_train_profile) is set to train again at the next qv_build. Code changed
# since the training would be compiled without a profile, and timings of it
# would mislead.
qv_retrain_when_stale() {
  local dir="$1" root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  grep -qs '^QV_PGO:STRING=use$' "$dir/CMakeCache.txt" || return 0
  [ "$(cat "$dir/pgo-sources" 2>/dev/null)" = "$(qv_sources_stamp "$root")" ] && return 0
  echo "The profile of $dir was trained on other sources: training it again." >&2
  cmake "$dir" -DQV_PGO=generate >&2
}
