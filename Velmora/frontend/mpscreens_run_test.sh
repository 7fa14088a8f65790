#!/usr/bin/env bash
# The multiplayer screens off-screen on a copy of the sample install, a player named Alda on the
# loopback adapter.
#   mpscreens_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: screens (the main menu's Multiplayer, the local network's OK, the connection list's OK,
# the lobby asking for the host address (127.0.0.1 typed), its OK with no session to join (box
# 1621), Host with a title typed, and OK into the game room, where a line typed without a click
# is sent: screen 11 and each of its four windows is written on its first frame, none of them
# flat, and the room lists the host; --mp-report names each window, the box, the player and the
# line); host
# (-host: the game opens on the multiplayer screen and follows its session into the game room);
# subscreens (-host, then from the room the mission selection kept with OK and the brief left with
# Escape: back in the room each time, a line typed without a click and Return is sent);
# options (-host, then from the room the options left with Escape, the mission kept with OK and
# the claimed boat's loadout left with Escape: both screens shown, and back in the room a line
# typed is sent).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/mpscreens_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
# The four cases run side by side: a port drawn from a wide range below the ephemeral ports, as
# the two-player runs draw theirs, so two of them rarely take the same one.
port=$((20000 + RANDOM % 12768))
sed -i "s/^\.SkipMovies .*/.SkipMovies  Yes/; s/^\.PlayerName .*/.PlayerName  \"Alda\"/; s/^\.AdapterName .*/.AdapterName  \"127.0.0.1\"/;
        s/^\.TCPPort .*/.TCPPort  \"$port\"/; s/^\.TCPDirectQuery .*/.TCPDirectQuery  Yes/" "$dir/install/halvorine.ini"
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
# Distinct colours of a 24-bit screenshot.
colours() { tail -c +55 "$1" | od -An -tx1 -v -w3 | sort -u | wc -l; }

case $case in
screens)
  # Multiplayer (the main menu's 212), OK, OK; the address dialog gets 127.0.0.1 and Enter; OK
  # with no session found to join (box 1621); Host, the title box, "Harbour", OK; in the room, a
  # line typed without a click and Return.
  { click 22000 600 230; click 24000 700 570; click 26000 700 570; echo "28000 text 127.0.0.1"; echo "28500 key Return"
    click 29000 700 570; click 30000 100 185; click 31000 320 88; echo "31500 text Harbour"; click 32500 700 570
    echo "34000 text all hands"; echo "34500 key Return"; echo "35000 move 400 300"; } >events.txt
  "$bin/Velmora" --frames 800 --fixed-step 50 --dump-dir D --events events.txt --mp-report >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  for f in screen11 window1241 window1242 window1243 window1244; do
    [ -f "D/$f.bmp" ] || { echo "no $f.bmp"; cat out.txt; tail -20 err.txt; exit 1; }
    n=$(colours "D/$f.bmp")
    [ "$n" -gt 20 ] || { echo "$f.bmp is flat ($n colours)"; exit 1; }
    echo "$f $n colours"
  done
  # The report: each window as it opens, in order, and the room's one player.
  windows=$(sed -n 's/^mp [0-9]* window \([0-9]*\)$/\1/p' out.txt | tr '\n' ' ')
  [ "$windows" = "1241 1242 1243 1244 " ] || { echo "windows reported: $windows"; exit 1; }
  grep -qE '^mp [0-9]+ players 1$' out.txt && grep -qE '^mp [0-9]+ player 1 0 [0-9]+ [0-9]+ 0 "Alda"$' out.txt ||
    { echo "the room's player is not reported:"; grep '^mp ' out.txt; exit 1; }
  grep -q '^\.GameTitle *"Harbour"' install/halvorine.ini || { echo "the title was not kept"; grep GameTitle install/halvorine.ini; exit 1; }
  grep -qE '^mp [0-9]+ box 1621$' out.txt || { echo "the join's box is not reported by its text:"; grep '^mp ' out.txt; exit 1; }
  grep -qE '^mp [0-9]+ chat 1 "all hands"$' out.txt || { echo "the room's chat line did not take the keys:"; grep '^mp ' out.txt; exit 1; }
  ;;
host)
  "$bin/Velmora" -host -name Alda --port $port --frames 700 --fixed-step 50 --dump-dir D >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  for f in screen11 window1241 window1244; do
    [ -f "D/$f.bmp" ] || { echo "no $f.bmp"; cat out.txt; exit 1; }
  done
  [ ! -f D/screen03.bmp ] || { echo "the launched game showed the main menu"; exit 1; }
  [ ! -f D/window1242.bmp ] && [ ! -f D/window1243.bmp ] || { echo "the launched game went through the connection list or lobby"; exit 1; }
  ;;
subscreens)
  { click 8000 80 130; click 11000 700 570; echo "13000 text first"; echo "13500 key Return"
    click 15000 80 200; echo "18000 key Escape"; echo "20000 text second"; echo "20500 key Return"; } >events.txt
  "$bin/Velmora" -host -name Alda --port $port --frames 480 --fixed-step 50 --dump-dir D --events events.txt --mp-report \
    >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  [ -f D/screen08.bmp ] || { echo "the room never showed the mission selection"; grep '^mp ' out.txt; exit 1; }
  [ -f D/screen18.bmp ] || { echo "the room never showed the brief"; ls D; exit 1; }
  for line in first second; do
    grep -qE "^mp [0-9]+ chat 1 \"$line\"\$" out.txt || { echo "the chat box lost the keys before \"$line\":"; grep '^mp ' out.txt; exit 1; }
  done
  ;;
options)
  { click 8000 80 310; echo "11000 key Escape"; click 12000 80 130; click 15000 700 570
    click 17000 80 255; echo "20000 key Escape"; echo "21000 text back"; echo "21500 key Return"; } >events.txt
  "$bin/Velmora" -host -name Alda --port $port --frames 520 --fixed-step 50 --dump-dir D --events events.txt --mp-report \
    >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  for f in screen06 screen20; do
    [ -f "D/$f.bmp" ] || { echo "the room never showed $f"; ls D; grep '^mp ' out.txt; exit 1; }
  done
  grep -qE '^mp [0-9]+ chat 1 "back"$' out.txt || { echo "the room did not come back with the keys:"; grep '^mp ' out.txt; exit 1; }
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
