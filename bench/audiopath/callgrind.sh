#!/usr/bin/env bash
# Instructions per packet of the capture and render threads of a
# capture-to-render bridge, against a memcpy of one packet's 3840 bytes,
# counted by callgrind.
#
#   bench/audiopath/callgrind.sh [build folder]     (default: build)
#
# Runs bench_audiopath's BM_BridgeInstructionWindow (48 kHz, and 44.1 kHz
# into 48 kHz) under callgrind with one profile per thread, twice per rate:
# with a window of 100 and of 300 packets. A thread's profile covers its
# whole life (start, warm-up and stop alike in both runs), so the difference
# of the two runs, divided by the 200 packets between them, is what the
# thread spends per packet. A profile is the capture thread's when the
# capture unit's audio loop ran in it, the render thread's when the render
# unit's loop did. The reference is the main thread's memcpy of the same
# packets, which the benchmark dumps on its own as "memcpy".
set -euo pipefail

build=${1:-build}
binary=$build/bench/audiopath/bench_audiopath
if [[ ! -x $binary ]]; then
    echo "no benchmark program at $binary (build the target bench_audiopath)" >&2
    exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

short=100
long=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instruction total of one profile file.
total_of() {
    awk '/^(totals|summary):/ { print $2; exit }' "$1"
}

# The final profile (at exit) of the thread whose functions include the
# pattern; empty when none.
thread_profile() {
    local dir=$1 pattern=$2 file
    for file in "$dir"/cg.out-*; do
        if grep -q -- "$pattern" "$file"; then
            echo "$file"
            return
        fi
    done
}

# The main thread's dump named "memcpy".
copy_profile() {
    local dir=$1 file
    for file in "$dir"/cg.out.*-01; do
        if grep -q "^desc: Trigger: Client Request: memcpy\$" "$file"; then
            echo "$file"
            return
        fi
    done
}

# Runs one window; prints "capture render memcpy" instruction totals.
run_window() {
    local rate=$1 packets=$2 dir=$work/$1-$2
    mkdir -p "$dir"
    if ! valgrind --tool=callgrind --separate-threads=yes --compress-strings=no --compress-pos=no \
        --callgrind-out-file="$dir/cg.out" "$binary" \
        --benchmark_filter="BM_BridgeInstructionWindow/$rate/$packets/" >"$dir/stdout.txt" 2>"$dir/valgrind.txt"; then
        echo "callgrind run failed for $rate Hz, $packets packets:" >&2
        tail -20 "$dir/valgrind.txt" >&2
        return 1
    fi
    local capture render copy
    capture=$(thread_profile "$dir" "ZRAVSourceAudioCaptureWASAPI::StartAudioProcessing")
    render=$(thread_profile "$dir" "ZRAVSinkAudioRendererWASAPI::StartAudioProcessing")
    copy=$(copy_profile "$dir")
    if [[ -z $capture || -z $render || -z $copy ]]; then
        echo "profiles not found for $rate Hz, $packets packets" >&2
        return 1
    fi
    if grep -q "stalled_ticks=[1-9]" "$dir/stdout.txt"; then
        echo "warning: ticks stalled in the $rate Hz, $packets packets run" >&2
    fi
    echo "$(total_of "$capture") $(total_of "$render") $(total_of "$copy")"
}

printf '%-22s %14s %14s %14s %10s %10s\n' "bridge" "capture Ir/pkt" "render Ir/pkt" "memcpy Ir/pkt" \
    "capture x" "render x"
for rate in 48000 44100; do
    read -r c1 r1 m1 < <(run_window "$rate" "$short")
    read -r c2 r2 m2 < <(run_window "$rate" "$long")
    awk -v rate="$rate" -v n=$((long - short)) -v c1="$c1" -v c2="$c2" -v r1="$r1" -v r2="$r2" \
        -v m="$m2" -v mn="$long" 'BEGIN {
            cp = (c2 - c1) / n; rp = (r2 - r1) / n; mp = m / mn
            printf "%-22s %14.0f %14.0f %14.0f %10.1f %10.1f\n", rate " Hz into 48000 Hz", cp, rp, mp, cp / mp, rp / mp
        }'
done
