#!/usr/bin/env bash
# The launcher handshake with the game running off-screen (-gclaunched): kickapp's commands get
# their replies, an uncollected reply returns to idle after 5,000 ms of game time, and command 2
# ends the game with status 0 before its frame limit.
#   launcher_run_test.sh BIN_DIR SAMPLE_DIR
set -u
bin=$1 sample=$2
dir=$PWD/launcher_run
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
[ -f "$dir/install/halvorine.ini" ] && sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini"
cd "$dir"
block=/dev/shm/velmora-QUOREL
[ -e $block ] && { echo "$block exists already: another game holds the handshake"; exit 1; }
# The frame limit only stops a game that command 2 failed to end. kickapp polls by the wall clock
# and the game's time-out counts its own clock from the last poll: a game that a launcher talks to
# holds its stepped clock to the wall clock, so 100 frames take longer than one poll, as they do
# in a window, though it draws only the frames something reads.
"$bin/Velmora" -gclaunched --frames 100000 --fixed-step 50 >out.txt 2>err.txt &
game=$!
trap 'kill $game 2>/dev/null' EXIT
for _ in $(seq 1 300); do
  [ -e $block ] && break
  sleep 0.1
done
[ -e $block ] || { echo "the game made no block"; cat err.txt; exit 1; }
[ "$(stat -c %a $block)" = 600 ] || { echo "the block is mode $(stat -c %a $block), not 600"; exit 1; }
expect() {
  local want=$1
  shift
  local got
  got=$("$bin/kickapp" QUOREL "$@")
  case "$got" in
  "$want"*) echo "kickapp $*: $got" ;;
  *) echo "kickapp $*: got '$got', expected '$want'"; exit 1 ;;
  esac
}
expect "reply 0 " 1
expect "reply 19 " 1 --data x
expect "reply 0 " 9
# Never collected: the game gives up after 5,000 ms of its clock (100 frames of 50 ms). Only that
# time-out returns the block to 0 (a command never taken stays 1, a reply 3).
"$bin/kickapp" QUOREL 1 --no-collect --timeout 15000 >nocollect.txt
echo "no-collect states: $(tr '\n' ' ' <nocollect.txt)"
tail -1 nocollect.txt | grep -q '^state 0$' || { echo "the block did not return to idle"; exit 1; }
expect "reply 35 " 2
wait $game
status=$?
trap - EXIT
[ $status = 0 ] || { echo "the game ended with status $status"; tail -5 err.txt; exit 1; }
[ -e $block ] && { echo "the block outlived the game"; exit 1; }
echo ok
