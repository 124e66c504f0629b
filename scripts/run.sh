#!/usr/bin/env bash
# Installs what is needed, builds and starts the Mixora program on the
# simulated machine (MIXORA_SIMULATION may name a scenario file). Without a
# display the program runs on a virtual X display of 1280 x 800 at 96 dpi
# (xvfb-run), or on Qt's offscreen platform when xvfb-run is not there.
# Arguments are the program's switches ("-runinbk", "-close_all_instances",
# "-uninstall", "-test_mode"). SIGTERM to the program quits it cleanly.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$(nproc)" --target Mixora
program="$root/build/app/Mixora"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null && command -v xauth >/dev/null; then
    echo "run.sh: no display; starting Mixora under xvfb-run (1280x800x24, 96 dpi)" >&2
    exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$program" "$@"
  fi
  echo "run.sh: no display and no xvfb-run; starting Mixora on Qt's offscreen platform" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$program" "$@"
