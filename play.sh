#!/usr/bin/env bash
# Builds and starts the game. "./play.sh server" starts the dedicated server instead.
set -euo pipefail
cd "$(dirname "$0")"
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
