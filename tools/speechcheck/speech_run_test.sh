#!/usr/bin/env bash
# The script backend in the game, off-screen: a course and a speed spoken at 2 s of game time,
# after four time-compression orders, steer the boat as the ship-control station's orders do,
# and speech that matches nothing gets the reply once; spoken decoy orders launch the sample load's
# decoys as the orders menu's entries do.
#   speech_run_test.sh BIN_DIR SAMPLE_DIR
set -u
bin=$1 sample=$2
dir=$PWD/speech_run
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
[ -f "$dir/install/halvorine.ini" ] && sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini"
cd "$dir"
printf '# spoken orders\n2000 make your course three zero zero\n2000 make turns for one two knots\n2500 ?\n' >speech.txt
"$bin/Velmora" --mission Keldran.ms --frames 800 --fixed-step 50 --report 60 --speech-script speech.txt --debugoutput \
  --order 0,1030,0 --order 0,1030,0 --order 0,1030,0 --order 0,1030,0 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
# Report lines: T ID TYPE SIDE X Y Z COURSE KNOTS "NAME"; the player's boat is platform 1.
last=$(awk '$2 == 1 && $1 ~ /^[0-9.]+$/ {line = $0} END {print line}' out.txt)
echo "last report: $last"
echo "$last" | awk '{c = $8; k = $9; d = c - 300; if (d < 0) d = -d; e = k - 12; if (e < 0) e = -e; exit !(d <= 1 && e <= 0.5)}' ||
  { echo "the boat does not hold course 300 at 12 kn"; grep -i 'listen\|recogn\|speech' err.txt; exit 1; }
[ "$(grep -c 'Speech reply: I do not understand that command sir\.' err.txt)" = 1 ] ||
  { echo "the reply to the false recognition is not posted once:"; grep -i 'speech\|recogn' err.txt; exit 1; }
# "Launch internal active decoy" and "launch external passive decoy" in Skerry, whose boat carries
# noisemakers (1412) and bubble decoys (1414): each leaves its launcher within a few seconds.
printf '3000 launch internal active decoy\n6000 launch external passive decoy\n' >decoys.txt
"$bin/Velmora" --mission Skerry.ms --frames 240 --fixed-step 50 --speech-script decoys.txt --combat-log \
  >decoys-out.txt 2>decoys-err.txt || { echo "status $?"; tail -20 decoys-err.txt; exit 1; }
for store in 1412 1414; do
  awk -v s="$store" '$1 == "launch" && $4 == s {found = 1} END {exit !found}' decoys-out.txt ||
    { echo "the spoken order launched no decoy $store:"; grep '^launch' decoys-out.txt; exit 1; }
done
# A script that does not read leaves the game without voice commands, with the reason.
printf 'soon all stop\n' >bad.txt
"$bin/Velmora" --mission Keldran.ms --frames 5 --fixed-step 50 --speech-script bad.txt >/dev/null 2>bad-err.txt ||
  { echo "a bad script ended the game: status $?"; exit 1; }
grep -q 'voice commands are off: .*bad.txt:1: expected a time' bad-err.txt || { echo "no reason for the bad script:"; cat bad-err.txt; exit 1; }
# The file backend, where this build has the decoder: espeak-ng speaks the order, pocketsphinx
# hears it, and the boat turns off its starting course 045 toward 120.
if command -v espeak-ng >/dev/null && command -v sox >/dev/null; then
  espeak-ng -v en-us -s 140 -w spoken22k.wav "make your course one two zero" && sox spoken22k.wav -r 16000 -c 1 -b 16 spoken.wav ||
    { echo "espeak-ng or sox failed"; exit 1; }
  if "$bin/speechcheck" --audio spoken.wav >heard.txt 2>heard-err.txt; then
    cat heard.txt
    grep -qx 'send 9140 13730 120' heard.txt || { echo "speechcheck did not hear the course"; exit 1; }
    "$bin/Velmora" --mission Keldran.ms --frames 400 --fixed-step 50 --report 60 --speech-audio spoken.wav --debugoutput \
      --order 0,1030,0 --order 0,1030,0 >audio-out.txt 2>audio-err.txt || { echo "status $?"; tail -20 audio-err.txt; exit 1; }
    course=$(awk '$2 == 1 && $1 ~ /^[0-9.]+$/ {c = $8} END {print c}' audio-out.txt)
    echo "course after the spoken order: $course"
    awk -v c="$course" 'BEGIN {exit !(c > 60 && c <= 120)}' || { echo "the boat did not turn toward 120"; exit 1; }
  else
    grep -q 'no speech decoder' heard-err.txt || { echo "speechcheck --audio failed:"; cat heard-err.txt; exit 1; }
    echo "built without the speech decoder: the file backend is not run"
  fi
fi
echo ok
