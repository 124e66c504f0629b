#!/bin/sh
# Compiles the message fuzzer with clang 14 under libFuzzer, ASan and UBSan
# and runs it for a bounded time, seeded with the texts of the shared case
# file. The message sources are compiled into the fuzzer (so libFuzzer sees
# their coverage); the engine library comes from an existing build folder.
#   tests/app/websocket/fuzz/run_fuzz.sh [seconds] [build folder]
# With "dispatcher" first it runs the request-dispatcher fuzzer instead, in
# a clang build folder of its own (run_dispatcher_fuzz.sh beside this one):
#   tests/app/websocket/fuzz/run_fuzz.sh dispatcher [seconds] [build folder]
set -eu
if [ "${1:-}" = dispatcher ]; then
  shift
  exec sh "$(dirname "$0")/run_dispatcher_fuzz.sh" "$@"
fi
seconds=${1:-120}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${2:-$root/build}
clangxx=${CLANGXX:-clang++-14}

cmake --build "$build" -j3 --target MixoraApi1
engine_dir=$(dirname "$(find "$build/engine" -maxdepth 1 -name 'libMixoraApi1.so' | head -n 1)")

# Every engine folder and role subfolder is an include root, as in the build.
engine_includes=""
for dir in "$root"/engine/*/ "$root"/engine/*/*/; do
  [ -d "$dir" ] && engine_includes="$engine_includes -I$dir"
done

out=$build/websocket_fuzz
mkdir -p "$out/corpus"
# shellcheck disable=SC2086
"$clangxx" -std=c++17 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -Werror \
  -I"$root/app/websocket" -I"$root/app/websocket/messages" $engine_includes \
  -I"$root/tests/app/websocket" \
  "$here/WebsocketMessagesFuzz.cpp" "$root/tests/app/websocket/support/WebsocketMessageFactory.cpp" \
  "$root"/app/websocket/messages/*.cpp \
  -L"$engine_dir" -lMixoraApi1 -Wl,-rpath,"$engine_dir" \
  -o "$out/websocket_messages_fuzz"

python3 - "$root/tests/app/websocket/data/messageCases.json" "$out/corpus" <<'PY'
import json, sys
cases = json.load(open(sys.argv[1], encoding="utf-8"))
for kind in ("read", "write"):
    for number, case in enumerate(cases[kind]):
        with open("%s/%s%03d.json" % (sys.argv[2], kind, number), "wb") as seed:
            seed.write(case["text"].encode("utf-8"))
# Texts with a NUL byte, which the messages refuse on purpose: after a whole
# document, inside one and before one.
for number, text in enumerate((b'{}\x00', b'{"jsonrpc":"2.0",\x00"id":1}', b'\x00{}')):
    with open("%s/nul%03d.json" % (sys.argv[2], number), "wb") as seed:
        seed.write(text)
PY

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$out/websocket_messages_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$out/corpus"
