#!/usr/bin/env bash
# The microphone in the game, off-screen, with AllowVoiceRec: SDL's disk driver reads the capture
# input from a raw file (16 kHz mono 16-bit, 3 s of quiet, "right full rudder" spoken by espeak-ng,
# 2 s of quiet, over a faint noise), sixteen times as fast as it would be spoken, since the run's
# frames go much faster than real time. Always on, the boat turns off its starting course 045;
# push-to-talk held, it turns too; the key let go before the phrase, it holds its course and
# nothing is heard; without an input file the game runs on without voice commands and says why.
#   microphone_run_test.sh BIN_DIR SAMPLE_DIR
set -u
bin=$1 sample=$2
dir=$PWD/microphone_run
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
ini=$dir/install/halvorine.ini
sed -i -e 's/^\.SkipMovies .*/.SkipMovies  Yes/' -e 's/^\.AllowVoiceRec .*/.AllowVoiceRec  Yes/' "$ini"
cd "$dir"
if ! command -v espeak-ng >/dev/null || ! command -v sox >/dev/null; then
  echo "espeak-ng or sox is not installed: the microphone is not run"
  exit 0
fi
espeak-ng -v en-us -s 140 -w spoken22k.wav "right full rudder" &&
  sox spoken22k.wav -r 16000 -c 1 -b 16 speech.wav pad 3 2 &&
  sox -R -n -r 16000 -c 1 -b 16 noise.wav synth "$(soxi -D speech.wav)" pinknoise vol 0.003 &&
  sox -m -v 1 speech.wav -v 1 noise.wav -e signed-integer spoken.raw || { echo "espeak-ng or sox failed"; exit 1; }
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIOFILEIN=spoken.raw SDL_DISKAUDIODELAY=2
# The player's boat is platform 1; its course is the 8th field of its report lines.
course() { awk '$2 == 1 && $1 ~ /^[0-9.]+$/ {c = $8} END {print c}' "$1"; }
# RUN NAME ALWAYS_ON [EVENTS...]: a mission of 2400 frames of 50 ms (120 s of game time, some
# seconds of real time, while the file takes a third of one to be heard).
run() {
  local name=$1 always=$2
  shift 2
  sed -i "s/^\.AlwaysOnVoiceRec .*/.AlwaysOnVoiceRec  $always/" "$ini"
  printf '%s\n' "$@" >"$name-events.txt"
  "$bin/Velmora" --mission Keldran.ms --frames 2400 --fixed-step 50 --report 5 --debugoutput --events "$name-events.txt" \
    >"$name-out.txt" 2>"$name-err.txt" || { echo "$name: status $?"; tail -20 "$name-err.txt"; exit 1; }
  echo "$name: course $(course "$name-out.txt")"
}
if "$bin/speechcheck" --audio speech.wav >/dev/null 2>heard-err.txt; then :; else
  grep -q 'no speech decoder' heard-err.txt || { echo "speechcheck --audio failed:"; cat heard-err.txt; exit 1; }
  # Without the decoder the microphone is refused with the reason.
  "$bin/Velmora" --mission Keldran.ms --frames 5 --fixed-step 50 --debugoutput >/dev/null 2>nodecoder-err.txt || exit 1
  grep -q 'Speech recognition did not start: this build has no speech decoder' nodecoder-err.txt || { cat nodecoder-err.txt; exit 1; }
  echo "built without the speech decoder: the microphone is refused"
  exit 0
fi
# Nothing else steers the boat: off 045 by more than 5 degrees at a report, it took the order.
turned() { awk '$2 == 1 && $1 ~ /^[0-9.]+$/ {d = $8 - 45; if (d > 5 || d < -5) off = 1} END {exit !off}' "$1-out.txt"; }
run always Yes
grep -q 'Listening\.\.\.' always-err.txt && grep -q 'Recognized string' always-err.txt && turned always ||
  { echo "always on: the boat did not turn"; grep -i 'listen\|recogn\|speech' always-err.txt; exit 1; }
# Push-to-talk is the space bar (command 1020); the times are the run's clock, 50 ms a frame.
run held No "3000 keydown Space"
grep -q 'Recognized string' held-err.txt && turned held ||
  { echo "push-to-talk held: the boat did not turn"; grep -i 'listen\|recogn\|speech' held-err.txt; exit 1; }
run released No "3000 keydown Space" "3050 keyup Space"
grep -q 'Not listening' released-err.txt || { echo "the key let go did not stop listening"; grep -i 'listen' released-err.txt; exit 1; }
! grep -q 'Recognized string\|Unrecognized string' released-err.txt && [ "$(course released-out.txt)" = 45.0 ] ||
  { echo "heard with the key let go"; grep -i 'listen\|recogn' released-err.txt; exit 1; }
# No capture input: the game plays on without voice commands, and says why.
SDL_DISKAUDIOFILEIN=missing.raw "$bin/Velmora" --mission Keldran.ms --frames 40 --fixed-step 50 --debugoutput >/dev/null 2>missing-err.txt ||
  { echo "a missing microphone ended the game: status $?"; exit 1; }
grep -q 'Speech recognition did not start: no capture device (Couldn.t open missing.raw)' missing-err.txt ||
  { echo "no reason for the missing microphone:"; grep -i speech missing-err.txt; exit 1; }
echo ok
