#!/usr/bin/env bash
# Installs what is needed, builds and starts the Mixora program on the
# simulated machine (MIXORA_SIMULATION may name a scenario file).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$(nproc)"
program="$root/build/app/Mixora"
if [ ! -x "$program" ]; then
  echo "The Mixora program is not part of this build yet; the engine library is in build/engine." >&2
  exit 1
fi
exec "$program" "$@"
