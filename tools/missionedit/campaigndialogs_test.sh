#!/usr/bin/env bash
# The campaign editor and the load-campaign dialog driven through missionedit on a copy of the
# sample install.
#   campaigndialogs_test.sh BIN_DIR SAMPLE_DIR CASE
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/campaigndialogs_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"
scen=install/scenario
edit() { "$bin/missionedit" --root install --screen "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }
expect() { grep -qxF -- "$1" out.txt || fail "no line \"$1\": $(cat out.txt)"; }
expect_re() { grep -qxE -- "$1" out.txt || fail "no line like \"$1\": $(cat out.txt)"; }
absent() { ! grep -qF -- "$1" out.txt || fail "unexpected \"$1\": $(cat out.txt)"; }
box_row() { echo "ctl $1 edit [0-9]+ [0-9]+ colour=0xFFFFFF \"$2\""; }

case $case in
load)
  # Patrol's two missions fill rows 1 and 2; rows 3 and 4 hold a single blank.
  edit "cmd 19706" "dialog press 100" "dialog file Patrol.cam" "dialog ctl" >out.txt || fail "the load steps failed: $(cat out.txt)"
  expect_re "$(box_row 101 Patrol)"
  expect_re "$(box_row 501 Keldran.ms)"
  expect_re "$(box_row 601 KeldranBrief)"
  expect_re "$(box_row 502 Corran.ms)"
  expect_re "$(box_row 602 CorranBrief)"
  expect_re "$(box_row 503 ' ')"
  expect_re "$(box_row 604 ' ')"
  ;;
save)
  # Rows 1 and 3 filled, row 2 empty: two consecutive entries, in the Scenario folder.
  edit "cmd 19706" "dialog type 101 Trial" "dialog type 501 M1" "dialog type 601 B1" "dialog type 503 M3" "dialog type 603 B3" \
    "dialog press 200" "dialog file Trial" "dialog press 3" >out.txt || fail "the save steps failed: $(cat out.txt)"
  expect "dialog close campaign 3"
  printf '%s\n' "[Name] Trial" "[Scenario] M1 B1" "[Scenario] M3 B3" >want.cam
  cmp -s want.cam "$scen/Trial.cam" || fail "Trial.cam differs: $(cat "$scen/Trial.cam" 2>&1)"
  ;;
refusals)
  # Each refusal names its reason and opens no chooser: nothing is written.
  while IFS='|' read -r name mission brief text; do
    rm -f out.txt
    edit "cmd 19706" "dialog type 101 $name" "dialog type 501 M1" "dialog type 601 B1" "dialog type 502 $mission" \
      "dialog type 602 $brief" "dialog press 200" >out.txt || fail "the refusal steps failed: $(cat out.txt)"
    expect "box 0 ok"
    expect "boxtext \"$text\""
    absent "dialog open filechooser"
  done <<'ROWS'
Trial|M2|""|You must enter a brief file for scenario 2
""|M2|B2|You must enter a campaign name.
"Two Words"|M2|B2|Names in a campaign cannot hold blanks or quotes.
Trial|"M2 x"|B2|Names in a campaign cannot hold blanks or quotes.
Trial|M2|Brief'2|Names in a campaign cannot hold blanks or quotes.
ROWS
  ls "$scen"/*.cam | grep -qvx "$scen/Patrol.cam" && fail "a refused save wrote a file: $(ls "$scen")"
  ;;
six)
  # Six entries load as four rows and save as six, the victory brief kept.
  printf '%s\n' "[Name] Long" "[Scenario] A1 B1" "[Scenario] A2 B2" "[Scenario] A3 B3" "[Scenario] A4 B4" "[Scenario] A5 B5" \
    "[Scenario] A6 B6" "[VictoryBrief] Won" >"$scen/Long.cam"
  edit "cmd 19706" "dialog press 100" "dialog file Long.cam" "dialog ctl" "dialog type 502 C2" "dialog press 200" "dialog file Long2" \
    >out.txt || fail "the six-entry steps failed: $(cat out.txt)"
  expect_re "$(box_row 504 A4)"
  printf '%s\n' "[Name] Long" "[Scenario] A1 B1" "[Scenario] C2 B2" "[Scenario] A3 B3" "[Scenario] A4 B4" "[Scenario] A5 B5" \
    "[Scenario] A6 B6" "[VictoryBrief] Won" >want.cam
  cmp -s want.cam "$scen/Long2.cam" || fail "Long2.cam differs: $(cat "$scen/Long2.cam" 2>&1)"
  ;;
loadcampaign)
  # The campaign is listed; its mission opens as a campaign mission (saved as "mc"); a mission
  # named outside the Scenario folder is not offered.
  printf '%s\n' "[Name] Trial" "[Scenario] Keldran.ms KeldranBrief" "[Scenario] ../Corran.ms CorranBrief" \
    "[Scenario] Corran.ms CorranBrief" >"$scen/Trial.cam"
  edit "cmd 19708" "dialog items 100" "dialog ok" "dialog pick 100 \"Trial.cam\"" "dialog items 200" "dialog pick 200 1" "dialog ok" \
    "cmd 41000" "dialog file TrialCopy" >out.txt || fail "the load campaign steps failed: $(cat out.txt)"
  expect_re 'item 100 [0-9]+ [0-9]+ "Trial.cam"'
  expect "dialog refused loadcampaign"
  expect 'item 200 0 0 "Keldran.ms"'
  expect 'item 200 1 2 "Corran.ms"'
  absent '"../Corran.ms"'
  expect "dialog close loadcampaign 3"
  [ -f "$scen/TrialCopy.mc" ] || fail "Save As should offer mc: $(cat out.txt; ls "$scen")"
  ;;
*) fail "unknown case $case" ;;
esac
echo "campaigndialogs $case ok"
