#!/usr/bin/env bash
# A sample mission through the editor: it opens without a shown report, every platform has a
# tactic or a leader (the check before a save refuses one without), it writes what missioncheck
# reads as the sample (the side count aside: the editor counts the sides its platforms use), and
# what the editor wrote saves again byte for byte. The save's own check passes with no message
# box at all: no platform below its class's slowest speed (551), none without a tactic (401), no
# route target naming a platform the mission lacks (1594).
#   missionedit_samples_test.sh BIN_DIR SAMPLE_DIR MISSION
set -u
bin=$1 sample=$2 mission=$3
dir=$PWD/missionedit_sample_$mission
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
export VELMORA_SETTINGS=$dir/settings.reg
fail() { echo "$*"; exit 1; }
# The install is only read: nothing adds a recent file, so editor.ini is not written.
edit() { "$bin/missionedit" --root "$sample" "$@" 2>>err.txt; }
source=$(ls "$sample"/scenario/"$mission".m[stp] 2>/dev/null | head -n 1)
[ -n "$source" ] || fail "no sample $mission"
ext=${source##*.}
edit "open $source" "validate all" "save first.$ext" >out.txt || fail "missionedit failed: $(cat out.txt err.txt)"
grep -q "^open .* result 1 " out.txt || fail "did not open: $(cat out.txt)"
grep -q "^report .* shown" out.txt && fail "a report was shown: $(grep '^report' out.txt)"
grep -qx "box 401 ok ok" out.txt && fail "a platform has neither tactic nor leader"
grep -q "^valid " out.txt || fail "nothing validated"
grep -q "^valid .* 0$" out.txt && fail "an object fails its check: $(grep -e '^valid .* 0$' -e '^box ' out.txt)"
grep -q "^box " out.txt && fail "a message box was shown: $(grep '^box ' out.txt)"
grep -qx "check ok" out.txt || fail "the save was refused: $(cat out.txt)"
"$bin/missioncheck" "$source" --db "$sample" | grep -v '^TOTALNUMSIDES' >sample.txt
"$bin/missioncheck" "first.$ext" --db "$sample" | grep -v '^TOTALNUMSIDES' >first.txt
[ -s sample.txt ] || fail "missioncheck printed nothing"
diff -u sample.txt first.txt || fail "missioncheck reads the written mission otherwise"
# missioncheck prints no route targets: the written mission keeps each of them.
diff -u <(grep '^TACTICTARGET' "$source") <(grep '^TACTICTARGET' "first.$ext") || fail "a tactic target was not kept"
edit "open first.$ext" "write second.$ext" >out2.txt || fail "the second round failed: $(cat out2.txt err.txt)"
cmp first.$ext second.$ext || fail "the second round differs"
echo "missionedit sample $mission ok"
