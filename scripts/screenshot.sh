#!/usr/bin/env bash
# Takes a screenshot of a program's window on a virtual X screen.
#   scripts/screenshot.sh [--wait-for <regex> [--in <file>]] <out.png> <command> [arguments...]
# Runs the command under xvfb-run on a 1280 x 800 screen at 96 dpi, waits
# until one of its windows is shown (mapped), lets it paint, captures the
# whole screen with ImageMagick's "import -window root" into <out.png> and
# ends the command.
#
# --wait-for <regex> waits, once the window is shown, for a state of the
# program: a line matching the extended regular expression on the command's
# standard error, or with --in <file> a line written to that file (a log)
# after the command started. The settle time runs from that line. Examples
# with the real program (its log is Mixora0.log in the "logs" folder of
# "$XDG_CONFIG_HOME/Tervane/Mixora"; MIXORA_STARTUP_MARKS=1 makes it write
# "mixora-startup window-painted" to standard error at its first paint):
#   MIXORA_STARTUP_MARKS=1 scripts/screenshot.sh --wait-for 'window-painted' out.png build/app/Mixora -test_mode
#   scripts/screenshot.sh --wait-for 'hidden loading overlay' --in "$log" out.png build/app/Mixora -test_mode
#
# SCREENSHOT_SETTLE_MS (default 1500) is the time given to paint after the
# window appeared (or after the awaited line); SCREENSHOT_TIMEOUT_S (default
# 60) bounds the wait for the window and again the wait for the line. A
# command that ends, or a line that does not come in time, fails the script
# without a screenshot. Needs xvfb, xauth, x11-utils and imagemagick
# (scripts/install-packages.sh installs them).
set -euo pipefail

# Whether a line matching $wait_for has come since the command started.
state_reached() {
  if [ -n "$wait_in" ]; then
    [ -f "$wait_in" ] || return 1
    local inode offset
    inode=$(stat -c %i "$wait_in")
    offset=0
    # The same file as before the start: only what was added since counts
    # (a file moved aside and made again is read from its beginning).
    [ "$inode" = "$wait_in_inode" ] && offset=$wait_in_size
    grep -E -q -- "$wait_for" <(tail -c +$((offset + 1)) "$wait_in")
  else
    grep -E -q -- "$wait_for" "$stderr_copy"
  fi
}

if [ "${1:-}" = "--on-display" ]; then
  shift
  out=$1
  shift
  settle_ms=${SCREENSHOT_SETTLE_MS:-1500}
  timeout_s=${SCREENSHOT_TIMEOUT_S:-60}
  wait_for=${SCREENSHOT_WAIT_FOR:-}
  wait_in=${SCREENSHOT_WAIT_IN:-}
  wait_in_inode=""
  wait_in_size=0
  if [ -n "$wait_in" ] && [ -f "$wait_in" ]; then
    wait_in_inode=$(stat -c %i "$wait_in")
    wait_in_size=$(stat -c %s "$wait_in")
  fi
  stderr_copy=$(mktemp)
  trap 'rm -f "$stderr_copy"' EXIT
  # The program draws on the X screen, never offscreen.
  unset QT_QPA_PLATFORM
  # Its standard error still reaches ours, and a copy is read for the state.
  "$@" 2> >(tee "$stderr_copy" >&2) &
  pid=$!
  stop_command() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  }
  shown=""
  deadline=$((SECONDS + timeout_s))
  while [ -z "$shown" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "screenshot.sh: the command ended before it showed a window" >&2
      wait "$pid" || true
      exit 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "screenshot.sh: no window shown within ${timeout_s} s" >&2
      stop_command
      exit 1
    fi
    # A top-level window that is mapped and larger than a pixel.
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
      info=$(xwininfo -id "$id" 2>/dev/null || true)
      if grep -q "Map State: IsViewable" <<<"$info"; then
        width=$(awk '/Width:/ {print $2}' <<<"$info")
        height=$(awk '/Height:/ {print $2}' <<<"$info")
        if [ "${width:-0}" -gt 1 ] && [ "${height:-0}" -gt 1 ]; then
          shown=$id
          break
        fi
      fi
    done
    [ -z "$shown" ] && sleep 0.1
  done
  if [ -n "$wait_for" ]; then
    deadline=$((SECONDS + timeout_s))
    until state_reached; do
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "screenshot.sh: the command ended before writing a line matching '$wait_for'" >&2
        wait "$pid" || true
        exit 1
      fi
      if [ $SECONDS -ge $deadline ]; then
        echo "screenshot.sh: no line matching '$wait_for' within ${timeout_s} s" >&2
        stop_command
        exit 1
      fi
      sleep 0.05
    done
  fi
  sleep "$(awk -v ms="$settle_ms" 'BEGIN {printf "%.3f", ms / 1000}')"
  status=0
  import -window root "$out" || status=$?
  stop_command
  exit $status
fi

usage() {
  echo "usage: $0 [--wait-for <regex> [--in <file>]] <out.png> <command> [arguments...]" >&2
  exit 2
}
wait_for=""
wait_in=""
while [ $# -gt 0 ]; do
  case $1 in
    --wait-for)
      [ $# -ge 2 ] || usage
      wait_for=$2
      shift 2
      ;;
    --in)
      [ $# -ge 2 ] || usage
      wait_in=$2
      shift 2
      ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
[ -z "$wait_in" ] || [ -n "$wait_for" ] || usage
for tool in xvfb-run xwininfo import; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshot.sh: $tool is missing (scripts/install-packages.sh installs it)" >&2
    exit 1
  fi
done
out=$1
shift
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
if [ -n "$wait_in" ]; then
  mkdir -p "$(dirname "$wait_in")"
  wait_in=$(cd "$(dirname "$wait_in")" && pwd)/$(basename "$wait_in")
fi
export SCREENSHOT_WAIT_FOR=$wait_for SCREENSHOT_WAIT_IN=$wait_in
exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash "${BASH_SOURCE[0]}" --on-display "$out" "$@"
