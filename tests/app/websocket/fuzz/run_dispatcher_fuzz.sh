#!/bin/sh
# Builds the control server's request-dispatcher fuzzer (tests/fuzz/,
# fuzz_websocket_dispatcher) with clang 14 under libFuzzer, ASan and UBSan
# in a build folder of its own, and runs it for a bounded time over a
# scratch copy of its seed corpus. Ends non-zero on a crash, a sanitizer
# report, a leak or a hang; prints the executions and the coverage reached.
#   tests/app/websocket/fuzz/run_dispatcher_fuzz.sh [seconds] [build folder]
# Defaults: 300 seconds (or FUZZ_SECONDS), build-fuzz in the source tree (or
# FUZZ_BUILD_DIR); JOBS sets the build's parallel jobs (default 2). The
# inputs that broke the target are kept in <build folder>/fuzz-artifacts/;
# a mended one belongs in tests/fuzz/websocket/corpus/, which the normal
# build replays as the test FuzzReplay.websocket_dispatcher.
set -eu
seconds=${1:-${FUZZ_SECONDS:-300}}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${2:-${FUZZ_BUILD_DIR:-$root/build-fuzz}}
jobs=${JOBS:-2}
target=fuzz_websocket_dispatcher
corpus=$root/tests/fuzz/websocket/corpus

case $seconds in
  '' | *[!0-9]*)
    echo "run_dispatcher_fuzz: the time must be a whole number of seconds, not '$seconds'" >&2
    exit 2
    ;;
esac

launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
# shellcheck disable=SC2086
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIXORA_FUZZ=ON -DMIXORA_SANITIZE=address,undefined -DMIXORA_WERROR=ON \
  -DMIXORA_BUILD_BENCH=OFF -DMIXORA_WEBENGINE_TESTS=OFF $launcher >/dev/null
# Only the fuzz target and what it links, not the tests.
cmake --build "$build" -j"$jobs" --target "$target"

program=$build/tests/fuzz/$target
[ -x "$program" ] || program=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
if [ ! -x "$program" ]; then
  echo "run_dispatcher_fuzz: $target was not built in $build" >&2
  exit 1
fi

# libFuzzer adds what it finds to its corpus folder: a scratch copy keeps
# the seeds as they are.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mixora-dispatcher-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/corpus" "$build/fuzz-artifacts"
cp "$corpus"/* "$scratch/corpus/"
log=$build/fuzz-artifacts/last-run.log

# The build links the shared ASan runtime (the driver stand-in is loaded at
# run time), and libFuzzer's C++ part puts libstdc++ ahead of it in the
# program's library list: it is preloaded so that it comes first, as ASan
# requires.
asan_runtime=$(clang++-14 --print-runtime-dir)/libclang_rt.asan-x86_64.so
if [ ! -f "$asan_runtime" ]; then
  echo "run_dispatcher_fuzz: no ASan runtime at $asan_runtime" >&2
  exit 1
fi

echo "run_dispatcher_fuzz: $target for $seconds s over $(ls "$scratch/corpus" | wc -l) seeds; log in $log"
status=0
LD_PRELOAD=$asan_runtime QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
  LSAN_OPTIONS=suppressions=$root/tests/app/lsan-qt.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$program" -max_total_time="$seconds" -timeout=30 -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz-artifacts/" "$scratch/corpus" >"$log" 2>&1 || status=$?

# The executions and the coverage: libFuzzer's last status line and its
# final statistics.
grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 || true
grep -E '^stat::' "$log" || true

# A report that did not end the run (another thread's, a recovered one)
# still fails it.
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)' "$log"; then
  [ "$status" -ne 0 ] || status=1
fi
if [ "$status" -ne 0 ]; then
  echo "run_dispatcher_fuzz: FAILED (exit $status); the report:" >&2
  grep -E -A40 'ERROR: |runtime error:|==[0-9]+==' "$log" | head -n 80 >&2 || true
  ls "$build/fuzz-artifacts/" | grep -vx 'last-run.log' >&2 || true
  exit "$status"
fi
echo "run_dispatcher_fuzz: no crash, sanitizer report, leak or hang in $seconds s"
