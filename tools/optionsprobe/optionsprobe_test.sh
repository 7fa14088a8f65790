#!/usr/bin/env bash
# The options screen through optionsprobe on a copy of the sample install in a folder of its own.
#   optionsprobe_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: gauge (volume steps and levels), defaults (the GAME defaults, OK and the file read back),
# cancel (nothing written whatever was changed; a file that cannot be replaced stays whole), voice (with and without a recogniser; training), multiplayer
# (locks, values, a client and a host), controls (rebinding, swaps, modifiers, cancel); game (the
# program off-screen: main menu, Options, the first defaults button, OK, back on the menu).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/optionsprobe_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
cd "$dir"
probe() { "$bin/optionsprobe" --root "$dir/install" "$@" 2>err.txt | grep -v -e '^$' -e '^ ' -e '^Building' -e '^Driver' -e '^Description' -e '^Finished' -e '^No vertex'; }
fail() { echo "FAIL: $*"; exit 1; }
has() { grep -qxF -- "$2" <<<"$1" || fail "expected line \"$2\""; }
count() { [ "$(grep -cxF -- "$2" <<<"$1")" = "$3" ] || fail "expected \"$2\" $3 times"; }
# A key's value in the install's configuration file.
ini() { sed -n "s/^\.$1  *//p" install/halvorine.ini | tr -d '"'; }

case $case in
gauge)
  out=$(probe tab 9418 cmd 606,3 print)
  has "$out" "set Sound MusicVolume 38"
  has "$out" "level 606 3"
  # The stored 65 shows as level 5.
  has "$out" "level 607 5"
  # Every step of the four gauges: the volume and the level shown.
  expected=(0 12 25 38 50 63 76 88 101 114 127)
  keys=(MusicVolume VoiceVolume AmbientVolume SoundVolume)
  for first in 1 5 9; do
    steps=() checks=()
    for g in 0 1 2 3; do
      level=$(( (first + g - 1) % 10 + 1 ))
      steps+=(cmd $((606 + g)),$level)
      checks+=("set Sound ${keys[$g]} ${expected[$level]}" "level $((606 + g)) $level")
    done
    out=$(probe tab 9418 "${steps[@]}" print)
    for line in "${checks[@]}"; do has "$out" "$line"; done
  done
  # Outside the ten steps the level is clamped: never louder than 127, never below the first step.
  out=$(probe tab 9418 cmd 606,0 cmd 607,-5 cmd 608,11 cmd 609,1000 print)
  has "$out" "set Sound MusicVolume 12"
  has "$out" "set Sound VoiceVolume 12"
  has "$out" "set Sound AmbientVolume 127"
  has "$out" "set Sound SoundVolume 127"
  ;;
defaults)
  # A database key the defaults must keep.
  sed -i 's/^\.DBKey .*/.DBKey  "K3y-of-the-install"/' install/halvorine.ini
  out=$(probe cmd 9402 print)
  for key in ShowTheDead ShowAllied QuickLaunch EnableTips; do has "$out" "set Cheats $key 1"; done
  has "$out" "set Cheats ShowTruth 0"
  has "$out" "set Cheats MapScrollSpeed 0"
  has "$out" "set Cheats MapZoomLevel 1"
  out=$(probe cmd 9403 print ok)
  for key in ShowTheDead ShowAllied QuickLaunch; do has "$out" "set Cheats $key 0"; done
  count "$out" "wrote halvorine.ini" 1
  count "$out" "wrote Hotkeys.txt" 1
  # The kept graphics reach the running mission's views once.
  count "$out" "graphics applied" 1
  [ -f install/Hotkeys.txt ] || fail "no Hotkeys.txt"
  # Every printed Cheats key reads back from the file, the database key and numbers included.
  while read -r _ section key value; do
    [ "$section" = Cheats ] || continue
    stored=$(ini "$key")
    case $stored in Yes) stored=1 ;; No) stored=0 ;; esac
    [ "$stored" = "$value" ] || fail "$key: printed $value, stored $stored"
  done <<<"$(grep '^set Cheats' <<<"$out")"
  [ "$(ini DBKey)" = "K3y-of-the-install" ] || fail "the database key was lost"
  # A text of the file with an escape sequence in it is printed escaped, never raw.
  sed -i "s/^\.DBKey .*/.DBKey  \"$(printf '\033')[2Jkey\"/" install/halvorine.ini
  out=$(probe print)
  grep -q "$(printf '\033')" <<<"$out" && fail "an escape byte reached the terminal"
  has "$out" 'set Cheats DBKey \x1B[2Jkey'
  ;;
cancel)
  cp install/halvorine.ini before.ini
  out=$(probe cmd 9402 cmd 400 tab 9418 cmd 606,7 cmd 602 tab 9417 cmd 9403 tab 9420 cmd 9403 cmd 712 \
        tab 9419 cmd 506,0x20002 key D cmd 9402 tab 9416 cmd 9402 cancel)
  cmp -s before.ini install/halvorine.ini || fail "Cancel changed halvorine.ini"
  [ -f install/Hotkeys.txt ] && fail "Cancel wrote Hotkeys.txt"
  grep -q '^wrote' <<<"$out" && fail "Cancel wrote: $out"
  grep -q '^graphics applied' <<<"$out" && fail "Cancel changed the views' graphics"
  has "$out" "return 3"
  # The rebinding was dropped: a new screen shows the stored keys.
  out=$(probe tab 9419 print)
  has "$out" 'row 0 2 "Pause or resume the game" "P"'
  # A file that cannot be replaced stays whole: OK reports it and changes nothing.
  chmod 444 install/halvorine.ini
  out=$(probe cmd 9403 ok)
  has "$out" "could not write halvorine.ini"
  cmp -s before.ini install/halvorine.ini || fail "a refused write changed halvorine.ini"
  # Whatever stands in the file's place, OK tells the player (box 1713) and writes neither file.
  for kind in readonly folder fifo; do
    rm -rf install/halvorine.ini install/Hotkeys.txt
    case $kind in
    readonly) cp before.ini install/halvorine.ini; chmod 444 install/halvorine.ini ;;
    folder) mkdir install/halvorine.ini ;;
    fifo) mkfifo install/halvorine.ini ;;
    esac
    out=$(timeout 60 "$bin/optionsprobe" --root "$dir/install" tab 9419 cmd 506,0x20002 key D ok 2>err.txt)
    has "$out" "could not write halvorine.ini"
    has "$out" "box 1713"
    grep -q "Hotkeys" <<<"$out" && fail "$kind: OK went on to the key list: $out"
    [ -e install/Hotkeys.txt ] && fail "$kind: Hotkeys.txt written without the settings"
    [ $kind = readonly ] && { cmp -s before.ini install/halvorine.ini || fail "$kind: halvorine.ini changed"; }
  done
  rm -rf install/halvorine.ini
  ;;
voice)
  # Without a recogniser both voice switches are off and disabled, and OK stores them off.
  sed -i -e 's/^\.AllowVoiceRec .*/.AllowVoiceRec  Yes/' -e 's/^\.AlwaysOnVoiceRec .*/.AlwaysOnVoiceRec  Yes/' install/halvorine.ini
  out=$(probe tab 9418 cmd 601 print ok)
  has "$out" "enabled 601 0"
  [ "$(ini AllowVoiceRec)" = No ] && [ "$(ini AlwaysOnVoiceRec)" = No ] || fail "voice recognition stored on"
  # With one, the switches show and keep the file's values; voice commands switched off take
  # always-on with them.
  sed -i -e 's/^\.AllowVoiceRec .*/.AllowVoiceRec  Yes/' -e 's/^\.AlwaysOnVoiceRec .*/.AlwaysOnVoiceRec  Yes/' install/halvorine.ini
  out=$(probe --recogniser tab 9418 print ok)
  has "$out" "enabled 601 1"
  has "$out" "set Sound AlwaysOnVoiceRec 1"
  [ "$(ini AllowVoiceRec)" = Yes ] && [ "$(ini AlwaysOnVoiceRec)" = Yes ] || fail "voice recognition not kept on"
  out=$(probe --recogniser tab 9418 cmd 600 print ok)
  has "$out" "enabled 601 0"
  [ "$(ini AllowVoiceRec)" = No ] && [ "$(ini AlwaysOnVoiceRec)" = No ] || fail "always-on kept without voice commands"
  # In a training mission the crew switches and the sound switches are disabled.
  out=$(probe --training tab 9417 print)
  for id in 500 501 502 503 602 603 604 605; do has "$out" "enabled $id 0"; done
  out=$(probe tab 9417 print)
  for id in 500 501 502 503 602 603 604 605; do has "$out" "enabled $id 1"; done
  ;;
multiplayer)
  out=$(probe tab 9420 print)
  for id in 700 701 702 703 704 705 706 707 708; do has "$out" "frame $id 4 0"; done
  for id in 710 711 712 713 714 715 716 717 718; do has "$out" "frame $id 0 1"; done
  out=$(probe tab 9420 cmd 712 print)
  has "$out" "set MultiPlayer MP_OverrideFlags 4"
  has "$out" "frame 702 1 1"
  has "$out" "frame 712 1 1"
  grep -q '^rules sent' <<<"$out" && fail "rules sent without a session"
  # A player who joined sees everything disabled and cannot reset the rules.
  out=$(probe --session client tab 9420 cmd 9402 cmd 712 print)
  has "$out" "set MultiPlayer MP_OverrideFlags 0"
  grep '^frame ' <<<"$out" | grep -qv -e ' [234] 0$' && fail "a client's switch is enabled: $out"
  grep -q '^rules sent' <<<"$out" && fail "a client sent rules"
  # The host locks everything with the second defaults button and sends its rules.
  out=$(probe --session host tab 9420 cmd 9403 print)
  has "$out" "set MultiPlayer MP_OverrideFlags 511"
  has "$out" "set MultiPlayer MP_MasterLockout 1"
  has "$out" "rules sent"
  ;;
controls)
  # D is the screenshot's: Yes swaps the two keys.
  out=$(probe tab 9419 cmd 506,0x20002 key D print)
  has "$out" "box 976"
  has "$out" 'row 0 2 "Pause or resume the game" "D"'
  has "$out" 'row 0 13 "Screenshot" "P"'
  # No keeps both and the row still waits: a free key then binds without a question.
  out=$(probe --no tab 9419 cmd 506,0x20002 key D key "Left Shift" key F print)
  count "$out" "box 976" 1
  has "$out" 'row 0 2 "Pause or resume the game" "F"'
  has "$out" 'row 0 13 "Screenshot" "D"'
  # Shift alone binds nothing; Shift with a letter shows the Shift text first.
  out=$(probe tab 9419 cmd 506,0x20002 key "Left Shift" print)
  has "$out" 'row 0 2 "Pause or resume the game" "P"'
  out=$(probe tab 9419 cmd 506,0x20002 key "Shift+F" print ok)
  has "$out" 'row 0 2 "Pause or resume the game" "Shift+F"'
  grep -q 'Pause or resume the game.*Shift+F' install/Hotkeys.txt || fail "Hotkeys.txt without the new key"
  # The new key is kept: a new screen shows it.
  out=$(probe tab 9419 print)
  has "$out" 'row 0 2 "Pause or resume the game" "Shift+F"'
  ;;
game)
  # Options at (690, 380) once the menu is up, the first defaults button (all aids on) and OK; a
  # second click on Options shows the screen again and Escape closes it; then Exit and its box, and a
  # click on the credits, end the game.
  export VELMORA_SETTINGS=$dir/settings.reg
  "$bin/installsettings" "$dir/install" >/dev/null || fail "installsettings"
  sed -i -e 's/^\.SkipMovies .*/.SkipMovies  Yes/' -e 's/^\.PlayerName .*/.PlayerName  "Tester"/' \
         -e 's/^\.ShowAllied .*/.ShowAllied  No/' install/halvorine.ini
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 22000 690 380; click 24000 225 515; click 26000 700 570; click 28000 690 380; echo "30000 key Escape"
    click 32000 700 480; echo "33000 key Return"; click 34000 400 300; } >events.txt
  "$bin/Velmora" --frames 2000 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
    fail "status $?: $(tail -5 err.txt)"
  [ "$(ini ShowAllied)" = Yes ] || fail "ShowAllied is $(ini ShowAllied) after OK"
  [ "$(stat -c %s D/screen06.bmp 2>/dev/null)" = 1440054 ] || fail "D/screen06.bmp is missing or not 1,440,054 bytes: $(cat out.txt)"
  [ "$(tail -c +55 D/screen06.bmp | od -An -tx1 -v | tr -s ' ' '\n' | sort -u | wc -l)" -gt 3 ] || fail "screen06 is one flat colour"
  cmp -s D/screen03.bmp D/screen06.bmp && fail "screen06 is the main menu"
  [ "$(grep -c 'screenshot D/screen06.bmp' out.txt)" = 1 ] || fail "screen06 was dumped more than once"
  frame=$(sed -n 's/^screenshot D\/last.bmp frame //p' out.txt)
  [ -n "$frame" ] && [ "$frame" -lt 2000 ] || fail "the exit box did not end the game: $(cat out.txt)"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "optionsprobe $case ok"
