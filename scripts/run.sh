#!/usr/bin/env bash
# Installs what is needed, builds and starts the Mixora program on the
# simulated machine (MIXORA_SIMULATION may name a scenario file; without a
# display the program runs on Qt's offscreen platform). Arguments are the
# program's switches ("-runinbk", "-close_all_instances", "-uninstall",
# "-test_mode").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$(nproc)" --target Mixora
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/app/Mixora" "$@"
