#!/usr/bin/env bash
# Takes a screenshot of a program's window on a virtual X screen.
#   scripts/screenshot.sh <out.png> <command> [arguments...]
# Runs the command under xvfb-run on a 1280 x 800 screen at 96 dpi, waits
# until one of its windows is shown (mapped), lets it paint, captures the
# whole screen with ImageMagick's "import -window root" into <out.png> and
# ends the command. SCREENSHOT_SETTLE_MS (default 1500) is the time given to
# paint after the window appeared; SCREENSHOT_TIMEOUT_S (default 60) how long
# to wait for a window. Needs xvfb, xauth, x11-utils and imagemagick
# (scripts/install-packages.sh installs them).
set -euo pipefail

if [ "${1:-}" = "--on-display" ]; then
  shift
  out=$1
  shift
  settle_ms=${SCREENSHOT_SETTLE_MS:-1500}
  timeout_s=${SCREENSHOT_TIMEOUT_S:-60}
  # The program draws on the X screen, never offscreen.
  unset QT_QPA_PLATFORM
  "$@" &
  pid=$!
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
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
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
  sleep "$(awk -v ms="$settle_ms" 'BEGIN {printf "%.3f", ms / 1000}')"
  status=0
  import -window root "$out" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit $status
fi

if [ $# -lt 2 ]; then
  echo "usage: $0 <out.png> <command> [arguments...]" >&2
  exit 2
fi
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
exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash "${BASH_SOURCE[0]}" --on-display "$out" "$@"
