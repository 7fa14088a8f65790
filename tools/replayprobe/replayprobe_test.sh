#!/bin/bash
# replayprobe on small replay files: forwards, one step, back over a solution change, the
# records, and files with a record cut short or a kind above 9.
set -u
bin=$1 corpus=$2
probe() { "$bin/replayprobe" "$@"; }
fail() { echo "$1"; exit 1; }
out=$(probe "$corpus/mission" print until 1.5 print until 25 print back 24.5 print) || fail "the mission did not play: $out"
# The first stamp (10:00:00): the boat at the origin heading east, the contact at its sensor.
echo "$out" | sed -n 1,3p | diff - <(printf '%s\n' 'at 0.000 1' 'object 1 3 0.00 0.00 90.00 9.84 0 "" "Alpha"' \
  'object 2 2 300.00 400.00 0.00 0.00 1 "" ""') || fail "the first stamp differs"
# After the solution's change at 1 s, the contact stands at its new solution dead-reckoned 0.5 s.
echo "$out" | grep -qx 'object 2 2 502.54 500.00 90.00 10.00 0 "" ""' || fail "no new solution at 1.5 s: $out"
# At 25 s the contact is gone (kind 5) and the boat has its new symbol, carried on its host.
echo "$out" | grep -q '^object 2 5 ' || fail "the contact was not removed by 25 s: $out"
echo "$out" | grep -q '^object 1 4 .* "Bravo"$' || fail "the symbol change was not shown: $out"
# Back 24.5 s to 0.5 s: the removal undone and the solution change with it: the contact at its
# sensor's bearing line again.
[ "$(echo "$out" | grep -c '^at 0.500 1$')" = 1 ] || fail "back did not reach 0.5 s: $out"
echo "$out" | tail -1 | grep -qx 'object 2 2 300.00 400.00 0.00 0.00 1 "" ""' || fail "back did not restore the contact: $out"
out=$(probe "$corpus/mission" step print faster faster faster faster faster faster print slower print) || fail "steps failed"
echo "$out" | grep -qx 'at 1.000 1' || fail "a step did not reach the next stamp: $out"
echo "$out" | grep -qx 'at 1.000 5' || fail "the rate went past 5: $out"
echo "$out" | grep -qx 'at 1.000 4' || fail "slower did not lower the rate: $out"
[ "$(probe "$corpus/mission" records | wc -l)" = 12 ] || fail "not 12 records"
probe "$corpus/mission" records | head -2 | diff - <(printf '%s\n' 'record 552 0 36000.000 1' 'record 976 4 36000.000 1') || fail "records differ"
# A record cut short and a kind above 9: the records before it, then the error and status 1.
out=$(probe "$corpus/cut_inside_record" records) && fail "a cut file passed"
echo "$out" | tail -1 | grep -qx 'error 2776 record cut short' || fail "cut: $out"
out=$(probe "$corpus/kind_above_nine" until 30 print) && fail "kind 12 passed"
echo "$out" | tail -1 | grep -qx 'error 1232 kind out of range' || fail "kind: $out"
echo "$out" | grep -q '^object 1 ' || fail "the records before the bad one were not played: $out"
# Names and labels are the file's bytes: their control bytes print escaped, so the terminal
# acts on none of them.
LC_ALL=C sed 's/Alpha/A\x1b[1m/g' "$corpus/mission" >replay_controls.dat || fail "no copy of the mission replay"
out=$(probe replay_controls.dat print) || fail "the relabelled replay did not play: $out"
echo "$out" | grep -q $'\x1b' && fail "a raw escape byte reached the output"
echo "$out" | grep -qxF 'object 1 3 0.00 0.00 90.00 9.84 0 "" "A\x1B[1m"' || fail "the label is not printed escaped: $out"
echo "replayprobe ok"
