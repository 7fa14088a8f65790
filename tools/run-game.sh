#!/usr/bin/env bash
# Builds the game and its sample install, points the settings store at it, and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ -x build/bin/installsettings ]; then
  build/bin/installsettings build/sample
fi
if [ ! -x build/bin/Velmora ]; then
  echo "Everything that exists is built, but the game program Velmora is not built yet."
  echo "Try the tools in build/bin meanwhile (see README.md)."
  exit 0
fi
exec build/bin/Velmora "$@"
