#!/usr/bin/env bash
# Builds what the game needs (the program, its engine and stations, the sample install; target
# "game", in unity batches on a fresh tree), keeps the player's own copy of the sample install in
# $XDG_DATA_HOME/velmora/install (~/.local/share/velmora/install), points the settings store at it
# and starts the game there. The copy is made once and kept: the player's records, saves and
# halvorine.ini stay in it, and build/sample is never played on. A later build's files replace
# those of the copy that the player has not changed.
# Options go to the game, e.g. -windowed, or --frames N --dump-dir DIR off-screen.
# VELMORA_RUN_BUILD=no skips installing packages and building (the build tree must be built).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_BUILD_DIR:-build}
data=${XDG_DATA_HOME:-$HOME/.local/share}/velmora
install=$data/install
made=$data/install.manifest # the build's manifest the copy was last brought up to

if [ "${VELMORA_RUN_BUILD:-yes}" != no ]; then
  bash tools/deps.sh
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_UNITY=ON >/dev/null
  cmake --build "$build" --target game
fi
manifest=$build/sample.manifest
[ -f "$manifest" ] || { echo "run-game.sh: no $manifest: build the target \"game\" first" >&2; exit 1; }

hash_of() { sha256sum <"$1" | cut -d' ' -f1; }
# A file comes in under a name of its own beside its place and is renamed over it, so that a run
# stopped while it copies leaves the old file, never a cut one.
put() { cp -p "$1" "$2.run-game-part" && mv -f "$2.run-game-part" "$2"; }

mkdir -p "$data"
if [ ! -d "$install" ]; then
  echo "Making your copy of the sample install in $install"
  mkdir -p "$install.new"
  cp -a "$build/sample/." "$install.new/"
  rm -f "$install.new/settings.reg" # the build's own store, pointing at the build's install
  mv "$install.new" "$install"
  put "$manifest" "$made"
elif ! cmp -s "$manifest" "$made"; then
  # Lines "HASH SIZE TIME PATH": each file of the build with its hash now and when the copy was
  # brought up to date ("-" for a file new since).
  [ -f "$made" ] || : >"$made"
  # Each file comes in as put brings it; what a stopped run left half copied goes.
  find "$install" -name '*.run-game-part' -type f -delete
  rm -f "$made.run-game-part"
  updated=0 kept=0
  while IFS=' ' read -r now was path; do
    target=$install/$path
    if [ -e "$target" ] && [ "$now" = "$was" ]; then
      continue
    fi
    # A file the player changed (an edited halvorine.ini, a saved loadout) is the player's.
    if [ -e "$target" ]; then
      mine=$(hash_of "$target")
      if [ "$mine" != "$was" ] && [ "$mine" != "$now" ]; then
        kept=$((kept + 1))
        continue
      fi
    fi
    mkdir -p "$(dirname "$target")"
    put "$build/sample/$path" "$target" || exit 1
    updated=$((updated + 1))
  done < <(awk 'NR == FNR { h = $1; sub(/^[^ ]+ [^ ]+ [^ ]+ /, ""); was[$0] = h; next }
                { h = $1; sub(/^[^ ]+ [^ ]+ [^ ]+ /, ""); if ($0 != "settings.reg") print h, ($0 in was ? was[$0] : "-"), $0 }' "$made" "$manifest")
  put "$manifest" "$made"
  echo "Your install in $install: $updated files from the new build, $kept of your own kept"
fi
"$build/bin/installsettings" --config "$install" >/dev/null
exec "$build/bin/Velmora" "$@"
