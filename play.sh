#!/usr/bin/env bash
# Builds and starts the game. "./play.sh server" starts the dedicated server instead.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" != "server" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so the game" >&2
  echo "cannot open its window. To host a game here, start the dedicated server instead:" >&2
  echo "  ./play.sh server" >&2
  exit 1
fi
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build/run
if [ "${1:-}" = "server" ]; then
  exec ./rinkserver
fi
if [ ! -x ./rinkgame ]; then
  echo "the windowed client is not built on this machine (SDL2 or OpenGL missing)" >&2
  exit 1
fi
exec ./rinkgame "$@"
