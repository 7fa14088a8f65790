#!/bin/bash
# The sample campaign played past the front end, off-screen on a copy of the sample install, by
# the player Tester: Keldran (mission 0) to its debrief, whose OK keeps the mission's end in
# Tester.log. The record's state for the next mission then holds each of Keldran's goals achieved
# exactly when it fired, and the player's boat alive; Corran (mission 1) reads it: its goal 2,
# "CompletedGoal 0 3", fires for Tester and not for a player who never sailed Keldran.
bin=$1 sample=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
cd "$dir" || exit 2
scen=$(find install -maxdepth 1 -iname scenario | head -1)
[ -f "$scen/Patrol.cam" ] || { echo "no Patrol.cam in the sample's scenario folder"; exit 2; }

# A package whose slides show the state: per Keldran goal G, "G+" when achieved and "G-" when not;
# "boat" while the player's boat (Entity record 100) is remembered alive.
mkdir -p Memory
{
  echo "7 Memory 1 Brief"
  for g in 1 2 3; do echo "g$g.bmp - 1 $g 0 1 0 0 0 0"; echo "n$g.bmp - 2 $g 0 1 0 0 0 0"; done
  echo "boat.bmp - 3 100 1 4 0 0 0 0"
} >Memory/briefcontents.txt
for p in g1 n1 g2 n2 g3 n3 boat; do printf 'BM' >"Memory/$p.bmp"; done
"$bin/briefpack" pack Memory/briefcontents.txt "$scen" >/dev/null || { echo "the state package was not packed"; exit 2; }
names=(g1 n1 g2 n2 g3 n3 boat)
shown() {
  "$bin/briefpack" select Memory --folder "$scen" "$@" | awk '$1 == "slide" { print $3 }' | sed 's/\.bmp$//' | tr '\n' ' '
}

run=(-name Tester --fixed-step 50 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --report 60)
printf '%s\n' "60000 key Return" >events.txt
"$bin/Velmora" --campaign Patrol.cam,0 "${run[@]}" --end-mission 600 --frames 1300 --events events.txt --dump-dir D \
  >keldran.txt 2>keldran.err || { echo "Keldran: status $?"; tail -20 keldran.err; exit 1; }
[ -f D/screen07.bmp ] || { echo "Keldran did not reach its debrief"; tail -20 keldran.err; exit 1; }
[ -f install/Tester.log ] || { echo "no Tester.log"; ls install; exit 1; }
grep -q "^goal 3 fired " keldran.txt || { echo "Keldran's goal 3 did not fire"; cat keldran.txt; exit 1; }
expected=""
for g in 1 2 3; do
  if grep -q "^goal $g fired " keldran.txt; then expected+="g$g "; else expected+="n$g "; fi
done
expected+="boat "
got=$(shown --log install/Tester.log --campaign Patrol.cam)
[ "$got" = "$expected" ] || { echo "the record's state shows '$got', expected '$expected'"; cat keldran.txt; exit 1; }
"$bin/briefpack" select Memory --folder "$scen" --log install/Tester.log --campaign Vesk.ms >/dev/null 2>&1 &&
  { echo "a mission was read as a campaign"; exit 1; }

# Corran, the campaign's mission 1: Tester's goal 2 fires on what Keldran left; a newcomer's does not.
"$bin/Velmora" --campaign Patrol.cam,1 -name Tester --fixed-step 50 --report 60 --frames 200 >corran.txt 2>corran.err ||
  { echo "Corran: status $?"; tail -20 corran.err; exit 1; }
grep -q "^goal 2 fired " corran.txt || { echo "Corran's goal 2 did not see Keldran's goal 3"; cat corran.txt; exit 1; }
"$bin/Velmora" --campaign Patrol.cam,1 -name Newcomer --fixed-step 50 --report 60 --frames 200 >newcomer.txt 2>newcomer.err ||
  { echo "Corran for a newcomer: status $?"; tail -20 newcomer.err; exit 1; }
grep -q "^goal 2 fired " newcomer.txt && { echo "goal 2 fired for a player who never sailed Keldran"; exit 1; }
# The frames are stepped, so the refusal comes within them however fast the frames draw.
"$bin/Velmora" --campaign Patrol.cam,2 -name Tester --fixed-step 50 --frames 50 >/dev/null 2>bad.err && { echo "a mission the campaign lacks started"; exit 1; }
grep -q "campaign has no such mission" bad.err || { echo "no reason for the refused campaign mission"; cat bad.err; exit 1; }
# A name that cannot name a record is refused, not played for the default player.
"$bin/Velmora" --campaign Patrol.cam,0 -name ../x --fixed-step 50 --frames 50 >/dev/null 2>bad.err && { echo "a campaign mission started for no player"; exit 1; }
grep -q 'cannot name a player record' bad.err || { echo "no reason for the refused player name"; cat bad.err; exit 1; }
[ -f install/Player.log ] && { echo "the default player's record took the mission"; exit 1; }
echo ok
