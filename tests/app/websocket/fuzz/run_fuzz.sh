#!/bin/sh
# Builds the message fuzzer with clang 14 under ASan and UBSan in its own
# build folder and runs it for a bounded time, seeded with the request
# texts of the shared case file.
#   tests/app/websocket/fuzz/run_fuzz.sh [seconds] [build folder]
set -eu
seconds=${1:-120}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${2:-$root/build-fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=""
  if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
  fi
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DMIXORA_SANITIZE=address,undefined -DMIXORA_BUILD_BENCH=OFF $launcher
fi
cmake --build "$build" -j3 --target websocket_messages_fuzz

corpus=$build/websocket_fuzz_corpus
mkdir -p "$corpus"
python3 - "$root/tests/app/websocket/data/messageCases.json" "$corpus" <<'PY'
import json, sys
cases = json.load(open(sys.argv[1], encoding="utf-8"))
for number, case in enumerate(cases["read"]):
    with open("%s/seed%03d.json" % (sys.argv[2], number), "wb") as seed:
        seed.write(case["text"].encode("utf-8"))
for number, case in enumerate(cases["write"]):
    with open("%s/written%03d.json" % (sys.argv[2], number), "wb") as seed:
        seed.write(case["text"].encode("utf-8"))
PY

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/tests/app/websocket/websocket_messages_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -print_final_stats=1 "$corpus"
