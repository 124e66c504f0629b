#!/usr/bin/env bash
# Installs what Mixora needs on Debian 12, builds the tree in build/ and runs
# every test through CTest.
#   scripts/setup-and-test.sh            install, build, test
#   BUILD_DIR=build-asan SANITIZE=address,undefined scripts/setup-and-test.sh
#   BUILD_DIR=build-tsan SANITIZE=thread scripts/setup-and-test.sh
#   SKIP_INSTALL=1 scripts/setup-and-test.sh   (packages already there)
#   BUILD_DIR=build-release BUILD_TYPE=Release BUILD_ONLY=1 scripts/setup-and-test.sh
# Warnings are errors (WERROR=OFF turns that off for an untested compiler);
# JOBS sets the parallel jobs (default: every core). The libraries of the
# engine, the platform and the program are unity builds (UNITY_BUILD=OFF
# compiles each file alone). A new build folder uses Ninja where it is
# installed (an existing one keeps its generator; CMAKE_GENERATOR wins).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-build}
build_type=${BUILD_TYPE:-RelWithDebInfo}
sanitize=${SANITIZE:-}
werror=${WERROR:-ON}
jobs=${JOBS:-$(nproc)}

"$root/scripts/install-packages.sh"

# ccache, when installed, is the compiler launcher (see CMakeLists.txt). The
# test programs share a precompiled header, which ccache caches only with
# these sloppiness settings; paths below the tree are hashed relative to it,
# so that another clone of the tree hits the same cache entries. A setting
# in ccache's own configuration or environment wins.
if command -v ccache > /dev/null; then
  [ -n "$(ccache -k sloppiness 2> /dev/null)" ] || export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
  [ -n "$(ccache -k base_dir 2> /dev/null)" ] || export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi

generator=()
if [ ! -e "$root/$build_dir/CMakeCache.txt" ] && [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja > /dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$root/$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" \
  -DMIXORA_SANITIZE="$sanitize" -DMIXORA_WERROR="$werror" -DMIXORA_UNITY_BUILD="${UNITY_BUILD:-ON}" ${CMAKE_ARGS:-}
cmake --build "$root/$build_dir" -j "$jobs"
[ -n "${BUILD_ONLY:-}" ] && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/app/tsan-qt.supp}
cd "$root/$build_dir"
ctest --output-on-failure -j "$jobs" ${CTEST_ARGS:-}
