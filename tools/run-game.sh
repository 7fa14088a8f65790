#!/usr/bin/env bash
# Builds the game and its sample install, points the settings store at it, and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
build/bin/installsettings build/sample
# Options go to the game, e.g. -windowed, or --frames N --dump-dir DIR off-screen.
exec build/bin/Velmora "$@"
