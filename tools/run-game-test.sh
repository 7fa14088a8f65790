#!/usr/bin/env bash
# tools/run-game.sh on a build tree: the target "game" builds no test or benchmark, and in a tree
# that builds every test it takes fewer than half of the tree's build steps; the README's step
# counts are those of the tree; the game plays on the player's own copy of the sample install, made
# once and kept (the player's files survive a later build, the build's new files reach the copy, a
# run stopped while it copies a file or the manifest is repaired by the next), and the build's
# install is never written.
#   run-game-test.sh SOURCE_DIR BUILD_DIR [all|some]   (does the tree build every test?)
set -u
source_dir=$1 build_dir=$2 tests=${3:-all}
dir=$PWD/run_game
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 2
fail() { echo "$1"; exit 1; }

game=$(ninja -C "$build_dir" -t commands game | wc -l) all=$(ninja -C "$build_dir" -t commands all | wc -l)
echo "steps: game $game of $all"
[ "$tests" != all ] || [ $((game * 2)) -lt "$all" ] || fail "the target game takes $game of the tree's $all steps"
# The README's counts: the target game in unity batches, and the whole tree file by file and in
# unity batches (a tree that builds every test); this tree checks those its configuration gives.
readme=$(tr '\n' ' ' <"$source_dir/README.md" | tr -s ' ')
said=$(echo "$readme" | sed -nE 's/.*on a fresh tree: ([0-9,]+) build steps, where `cmake --build build` takes ([0-9,]+) \(([0-9,]+) in unity batches\).*/\1 \2 \3/p' | tr -d ,)
[ -n "$said" ] || fail "the README gives no build step counts"
read -r said_game said_all said_unity <<<"$said"
if grep -q '^VELMORA_UNITY:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  [ "$game" = "$said_game" ] || fail "the README says the target game takes $said_game steps; it takes $game"
  [ "$tests" != all ] || [ "$all" = "$said_unity" ] || fail "the README says the tree takes $said_unity steps in unity batches; it takes $all"
elif [ "$tests" = all ]; then
  [ "$all" = "$said_all" ] || fail "the README says the tree takes $said_all steps; it takes $all"
fi
extra=$(ninja -C "$build_dir" -t commands game | grep -oE -- "-o bin/[^ ]*(_tests|_bench)|-o bin/fuzz_[^ ]*")
[ -z "$extra" ] || fail "the target game builds tests or benchmarks: $extra"

# A build tree of the test's own: the programs, and a copy of the sample install with its manifest.
mkdir build
ln -s "$build_dir/bin" build/bin
cp -a "$build_dir/sample" build/sample
manifest() { cmake -DROOT=build/sample -DMANIFEST=build/sample.manifest -DMODE="$1" -P "$source_dir/cmake/SampleManifest.cmake"; }
manifest write || exit 2
export VELMORA_RUN_BUILD=no VELMORA_BUILD_DIR=$PWD/build XDG_DATA_HOME=$PWD/data VELMORA_SETTINGS=$PWD/settings.reg
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
copy=$PWD/data/velmora/install
play() { bash "$source_dir/tools/run-game.sh" "$@" --frames 30 --fixed-step 50 >out.txt 2>err.txt || fail "run-game.sh: status $?: $(cat err.txt)"; }

play -name Ada
[ -f "$copy/libBrinemark.so" ] && [ -f "$copy/interface/SSX9/Drovask.so" ] || fail "no copy of the install in $copy"
[ ! -e "$copy/settings.reg" ] || fail "the build's settings store was copied"
grep -qF "$copy" settings.reg || fail "the settings store does not point at the copy: $(cat settings.reg)"
grep -q '^\.PlayerName  "Ada"' "$copy/halvorine.ini" || fail "the game did not play on the copy"
manifest check >/dev/null 2>&1 || fail "the build's install was written: $(manifest check 2>&1 | tail -5)"

# The player's own files and a changed halvorine.ini; a new build with a changed mission, a
# changed halvorine.ini of its own and a new file.
echo "the player's own" >"$copy/mine.txt"
printf '\n// the build of tomorrow\n' >>build/sample/scenario/Duel.mp
printf '\n// the defaults of tomorrow\n' >>build/sample/halvorine.ini
echo "new" >build/sample/scenario/New.txt
manifest write || exit 2
play
grep -q "2 files from the new build, 1 of your own kept" out.txt || fail "not as expected: $(head -3 out.txt)"
cmp -s build/sample/scenario/Duel.mp "$copy/scenario/Duel.mp" || fail "the build's new mission did not reach the copy"
[ -f "$copy/scenario/New.txt" ] || fail "the build's new file did not reach the copy"
grep -q '^\.PlayerName  "Ada"' "$copy/halvorine.ini" || fail "the player's halvorine.ini was replaced"
[ "$(cat "$copy/mine.txt" 2>/dev/null)" = "the player's own" ] || fail "the player's file is gone"

# A run stopped while it copies a file of a new build (a copy that dies halfway): the next run
# brings the copy up to that build, with nothing cut left behind.
mkdir -p stop
printf '%s\n' '#!/bin/bash' 'src=${@: -2:1}' \
  'case $src in */scenario/Duel.mp) head -c 100 "$src" >"${@: -1}"; kill -KILL $PPID; exit 1 ;; esac' 'exec /bin/cp "$@"' >stop/cp
chmod +x stop/cp
printf '\n// the build of the day after\n' >>build/sample/scenario/Duel.mp
manifest write || exit 2
(PATH=$PWD/stop:$PATH bash "$source_dir/tools/run-game.sh" --frames 30 --fixed-step 50 >out.txt 2>err.txt) 2>/dev/null &&
  fail "the stopped run went on"
play
cmp -s build/sample/scenario/Duel.mp "$copy/scenario/Duel.mp" || fail "the copy stopped midway was not repaired: $(head -3 out.txt)"
[ -z "$(find "$copy" -name '*.run-game-part')" ] || fail "a half copy stayed: $(find "$copy" -name '*.run-game-part')"

# A run stopped while it copies the build's manifest, the copy's last step: the copy's manifest is
# the one it had, whole, and the next run brings the copy up to the new build.
printf '%s\n' '#!/bin/bash' 'src=${@: -2:1}' \
  'case $src in */sample.manifest) head -c 100 "$src" >"${@: -1}"; kill -KILL $PPID; exit 1 ;; esac' 'exec /bin/cp "$@"' >stop/cp
made=$PWD/data/velmora/install.manifest
cp "$made" made-before
printf '\n// the build of the third day\n' >>build/sample/scenario/Duel.mp
manifest write || exit 2
(PATH=$PWD/stop:$PATH bash "$source_dir/tools/run-game.sh" --frames 30 --fixed-step 50 >out.txt 2>err.txt) 2>/dev/null &&
  fail "the run stopped at the manifest went on"
cmp -s made-before "$made" || fail "the copy's manifest was cut: $(wc -c <"$made") bytes"
play
cmp -s build/sample.manifest "$made" || fail "the copy's manifest is not the build's after the next run"
cmp -s build/sample/scenario/Duel.mp "$copy/scenario/Duel.mp" || fail "the copy stopped at its manifest was not brought up to date"
[ ! -e "$made.run-game-part" ] || fail "a half copy of the manifest stayed"

# Nothing new: the copy stays as the player left it, and is not made again.
rm "$copy/scenario/New.txt"
play
grep -q "files from the new build" out.txt && fail "the copy was refreshed with no new build"
grep -q "Making your copy" out.txt && fail "the copy was made again"
manifest check >/dev/null 2>&1 || fail "the build's install was written"
echo "run-game ok"
