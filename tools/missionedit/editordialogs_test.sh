#!/usr/bin/env bash
# The editor's mission-wide dialogs driven through missionedit on a copy of the sample install.
#   editordialogs_test.sh BIN_DIR SAMPLE_DIR CASE
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/editordialogs_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"
edit() { "$bin/missionedit" --root install --screen "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }
expect() { grep -qxF -- "$1" out.txt || fail "no line \"$1\": $(cat out.txt)"; }
area="new 57.0,5.0"

case $case in
alliance)
  # A name typed twice is refused; the alliance made stays and is written.
  edit "$area" "cmd 10100" "dialog press 300" "dialog type 200 North" "dialog ok" "dialog press 300" \
    "dialog type 200 North" "dialog ok" "dialog cancel" text >out.txt || fail "the alliance steps failed: $(cat out.txt)"
  expect "box 1313 ok"
  expect "dialog close alliance 4"
  [ "$(grep -c '^ALLIANCETEAM "North" *$' out.txt)" = 1 ] || fail "one alliance North should be written: $(cat out.txt)"
  ;;
newgroup)
  # An empty or taken name keeps the dialog open; case makes names differ.
  edit "$area" 'add group "Escorts"' "cmd 65000" "dialog ok" "dialog type 200 Escorts" "dialog ok" \
    "dialog type 200 escorts" "dialog ok" list >out.txt || fail "the new group steps failed: $(cat out.txt)"
  grep -Ev '^(area|mapview|selected) ' out.txt >got.txt
  printf '%s\n' 'group 1 -1 "Escorts" -' "dialog open newgroup" "box 446 ok" "dialog refused newgroup" \
    'field 200 "Escorts" colour=0xFFFFFF' "box 447 ok" "dialog refused newgroup" 'field 200 "escorts" colour=0xFFFFFF' \
    "dialog close newgroup 3" 'group 1 -1 "Escorts" -' 'group 2 -1 "escorts" -' >want.txt
  diff -u want.txt got.txt || fail "new group lines differ"
  ;;
formation)
  # Without named formations the list is empty and OK asks for a choice.
  edit "$area" "cmd 13300" "dialog ok" "dialog cancel" >out.txt || fail "the formation steps failed: $(cat out.txt)"
  grep -Ev '^(area|mapview|selected) ' out.txt >got.txt
  printf '%s\n' "dialog open listchoice" "box 623 ok" "dialog refused listchoice" "dialog close listchoice 4" >want.txt
  diff -u want.txt got.txt || fail "formation list lines differ"
  ;;
viewfilter)
  # A press at the middle of the side list flips side 3 (its fourth row); OK hides exactly the
  # side-3 platform, and the next opening starts from the same checks.
  edit "$area" "add platform 2 130 520000 500000" "add platform 2 130 530000 500000" "set 2 side 3" \
    "cmd 13600" "dialog press 100" "dialog ok" list "cmd 13600" "dialog ok" list >out.txt || fail "the view filter steps failed: $(cat out.txt)"
  [ "$(grep -c '^object 1 .* 1$' out.txt)" = 2 ] || fail "the side-0 ship should stay shown: $(cat out.txt)"
  [ "$(grep -c '^object 2 .* 0$' out.txt)" = 2 ] || fail "the side-3 ship should be hidden both times: $(cat out.txt)"
  ;;
groupview)
  # A group made from the group view stays after its Cancel.
  edit "$area" 'add group "A"' 'add group "B" 1' 'add group "C"' "cmd 8000" "dialog press 1300" "dialog type 200 D" \
    "dialog ok" "dialog cancel" list >out.txt || fail "the group view steps failed: $(cat out.txt)"
  expect "dialog close newgroup 3"
  expect "dialog close groupview 4"
  expect 'group 4 -1 "D" -'
  expect 'group 2 1 "B" -'
  ;;
*) fail "unknown case $case" ;;
esac
echo "editordialogs $case ok"
