#!/usr/bin/env bash
# The editor's mission-wide dialogs driven through missionedit on a copy of the sample install.
#   editordialogs_test.sh BIN_DIR SAMPLE_DIR CASE
source "$(dirname "$0")/screen-test.sh" editordialogs "$@"
area="new 57.0,5.0"

case $case in
alliance)
  # A name typed twice is refused; the alliance made stays and is written.
  edit "$area" "cmd 10100" "dialog press 300" "dialog type 200 North" "dialog ok" "dialog press 300" \
    "dialog type 200 North" "dialog ok" "dialog cancel" text >out.txt || fail "the alliance steps failed: $(cat out.txt)"
  expect "box 1313 ok ok"
  expect "dialog close alliance 4"
  [ "$(grep -c '^ALLIANCETEAM "North" *$' out.txt)" = 1 ] || fail "one alliance North should be written: $(cat out.txt)"
  ;;
newgroup)
  # An empty or taken name keeps the dialog open; case makes names differ.
  edit "$area" 'add group "Escorts"' "cmd 65000" "dialog ok" "dialog type 200 Escorts" "dialog ok" \
    "dialog type 200 escorts" "dialog ok" list >out.txt || fail "the new group steps failed: $(cat out.txt)"
  grep -Ev '^(area|mapview|selected) ' out.txt >got.txt
  printf '%s\n' 'group 1 -1 "Escorts" -' "dialog open newgroup" "box 446 ok ok" "dialog refused newgroup" \
    'field 200 "Escorts" colour=0xFFFFFF' "box 447 ok ok" "dialog refused newgroup" 'field 200 "escorts" colour=0xFFFFFF' \
    "dialog close newgroup 3" 'group 1 -1 "Escorts" -' 'group 2 -1 "escorts" -' >want.txt
  diff -u want.txt got.txt || fail "new group lines differ"
  ;;
formation)
  # Without named formations the list is empty and OK asks for a choice.
  edit "$area" "cmd 13300" "dialog ok" "dialog cancel" >out.txt || fail "the formation steps failed: $(cat out.txt)"
  grep -Ev '^(area|mapview|selected) ' out.txt >got.txt
  printf '%s\n' "dialog open listchoice" "box 623 ok ok" "dialog refused listchoice" "dialog close listchoice 4" >want.txt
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
alert)
  # An Askel (one helicopter spot, one launching deck) with one flexible Tern and two Kestrels:
  # the Tern on Alert 5 takes the spot, the first Kestrel takes it from her (she moves to the deck),
  # the second is refused; OK writes the states, Cancel leaves the block as it was.
  steps=("add platform 2 210 520000 500000" "set 1 aircraft 200 1" "set 1 aircraft 160 2" "select 1")
  edit "$area" "${steps[@]}" "cmd 10400" "dialog alert 0 1" "dialog alerts" "dialog pick 11009 data=160" \
    "dialog alert 0 1" "dialog alert 1 1" "dialog pick 11009 data=200" "dialog alerts" "dialog ok" "block 1" \
    >out.txt || fail "the alert steps failed: $(cat out.txt)"
  grep -E '^(alertrow|alertfull|box|dialog close|AIRCRAFT)' out.txt >got.txt
  printf '%s\n' "alertrow 0 3 1" "box 934 ok ok" "alertfull 2 934" "alertrow 0 3 0" "dialog close alert 3" \
    "AIRCRAFT 200 1 Alert5 1 : 0 Alert15 0 : Alert30 0 : " "AIRCRAFT 160 2 Alert5 1 : 0 Alert15 0 : Alert30 0 : " >want.txt
  diff -u want.txt got.txt || fail "alert lines differ"
  edit "$area" "${steps[@]}" "block 1" "cmd 10400" "dialog pick 11009 data=160" "dialog alert 0 1" "dialog alert 1 1" \
    "dialog pick 11009 data=200" "dialog alert 0 2" "dialog cancel" "block 1" >out.txt || fail "the alert cancel steps failed: $(cat out.txt)"
  awk '/^block 1 /{n++} n==1 && !/^(dialog|picked|alert|box)/{print > "before.txt"} n==2{print > "after.txt"}' out.txt
  sed -i '1s/.*/block/' before.txt after.txt
  grep -q "^AIRCRAFT 160 2 $" before.txt || fail "the Kestrels should start without alert states: $(cat before.txt)"
  diff -u before.txt after.txt || fail "Cancel changed the block"
  ;;
ownside)
  # The player's side chosen in the dialog is the mission's own alliance.
  edit "$area" "cmd 14600" "dialog pick 500 3" "dialog ok" text >out.txt || fail "the own side steps failed: $(cat out.txt)"
  expect "dialog close ownside 3"
  expect "OWNALLIANCE 3"
  ;;
warflags)
  # A side's flag is stored when another side is chosen, even if the dialog is then cancelled;
  # a flag set and cancelled at once is dropped. OK writes one line per side at peace.
  edit "$area" "cmd 19709" "dialog pick 100 3" "dialog press 202" "dialog pick 100 4" "dialog cancel" \
    "cmd 19709" "dialog pick 100 5" "dialog press 202" "dialog cancel" "cmd 19709" "dialog ok" text \
    >out.txt || fail "the war flag steps failed: $(cat out.txt)"
  [ "$(grep '^PEACETIMESIDE' out.txt)" = "PEACETIMESIDE 3" ] || fail "only side 3 should start at peace: $(cat out.txt)"
  ;;
*) fail "unknown case $case" ;;
esac
echo "editordialogs $case ok"
