#!/usr/bin/env bash
# Instructions per packet of the capture and render threads of a
# capture-to-render bridge, against a memcpy of one packet's 3840 bytes,
# counted by callgrind in the same run.
#
#   bench/audiopath/callgrind.sh [build folder]     (default: build)
#
# Runs bench_audiopath's BM_BridgeInstructionWindow (48 kHz, and 44.1 kHz
# into 48 kHz) under callgrind with one profile per thread. The benchmark
# zeroes the counts when its window of packets opens and dumps them as
# "bridge" when it closes, then counts the same number of packet copies on
# the main thread and dumps them as "memcpy". A profile is the capture
# thread's when the capture unit's audio loop ran in it, the render
# thread's when the render unit's loop did.
set -euo pipefail

build=${1:-build}
binary=$build/bench/audiopath/bench_audiopath
if [[ ! -x $binary ]]; then
    echo "no benchmark program at $binary (build the target bench_audiopath)" >&2
    exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

# Packets in the benchmark's window (kWindowPackets).
packets=200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instruction total of one profile file.
total_of() {
    awk '/^(totals|summary):/ { print $2; exit }' "$1"
}

# The profile file of a dump (by its client request name) whose functions
# include the pattern; empty when none.
profile_with() {
    local dir=$1 dump=$2 pattern=$3 file
    for file in "$dir"/cg.out.*; do
        grep -q "^desc: Trigger: Client Request: $dump\$" "$file" || continue
        if grep -q -- "$pattern" "$file"; then
            echo "$file"
            return
        fi
    done
}

# The main thread's profile of a dump: thread number 01.
main_profile() {
    local dir=$1 dump=$2 file
    for file in "$dir"/cg.out.*-01; do
        if grep -q "^desc: Trigger: Client Request: $dump\$" "$file"; then
            echo "$file"
            return
        fi
    done
}

printf '%-22s %14s %14s %14s %10s %10s\n' "bridge" "capture Ir/pkt" "render Ir/pkt" "memcpy Ir/pkt" \
    "capture x" "render x"
for rate in 48000 44100; do
    dir=$work/$rate
    mkdir -p "$dir"
    valgrind --tool=callgrind --separate-threads=yes --compress-strings=no --compress-pos=no \
        --callgrind-out-file="$dir/cg.out" "$binary" --benchmark_filter="BM_BridgeInstructionWindow/$rate/" \
        >"$dir/stdout.txt" 2>"$dir/valgrind.txt" || {
        echo "callgrind run failed for $rate Hz; see its log:" >&2
        tail -20 "$dir/valgrind.txt" >&2
        exit 1
    }
    capture=$(profile_with "$dir" bridge "ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing")
    render=$(profile_with "$dir" bridge "ZRAVSinkAudioRendererWASAPI::StartAudioProcessing")
    copy=$(main_profile "$dir" memcpy)
    if [[ -z $capture || -z $render || -z $copy ]]; then
        echo "profiles not found for $rate Hz (capture '$capture', render '$render', memcpy '$copy')" >&2
        exit 1
    fi
    awk -v rate="$rate" -v packets="$packets" -v c="$(total_of "$capture")" -v r="$(total_of "$render")" \
        -v m="$(total_of "$copy")" 'BEGIN {
            cp = c / packets; rp = r / packets; mp = m / packets
            printf "%-22s %14.0f %14.0f %14.0f %10.1f %10.1f\n", rate " Hz into 48000 Hz", cp, rp, mp, cp / mp, rp / mp
        }'
    grep -E "stalled_ticks|render_cycles" "$dir/stdout.txt" | sed 's/^/    /' || true
done
