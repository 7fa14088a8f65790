#!/usr/bin/env bash
# The sample's text catalogs hold every text the game asks for: each sample mission of the
# install's Scenario folder is played off-screen for two minutes of game time to its debrief, and
# the weapon loadout screen is shown, with the debug output on; every "Unable to find string N"
# line (the language's catalog or the submarine's) is listed by the run that asked, and any fails.
#   texts_run_test.sh BIN_DIR SAMPLE_DIR
set -u
bin=$1 sample=$2
source "$(cd "$(dirname "$0")/../.." && pwd)/tools/test-install.sh" "$bin" "$sample" texts
fresh_install
cd "$dir"
missing=0
runs=0
check() {
  local what=$1
  shift
  rm -rf D
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --debugoutput >out.txt 2>err.txt || { echo "$what: status $?"; tail -5 err.txt; exit 1; }
  local ids
  # One line per catalog: "the textdll: 4 9", "the SUB-SPECIFIC textdll: 7 58".
  ids=$(sed -n 's/.*Unable to find string \(-\{0,1\}[0-9]*\) in \(.*\)!$/\1 \2/p' err.txt | sort -k2 -k1,1n -u |
    awk '{ id = $1; $1 = ""; if ($0 != last) { if (line) print line; line = substr($0, 2) ":"; last = $0 } line = line " " id }
         END { if (line) print line }')
  runs=$((runs + 1))
  if [ -n "$ids" ]; then
    echo "$what asked for texts the catalogs lack:"
    echo "$ids" | sed 's/^/  /'
    missing=$((missing + 1))
  fi
}
missions=$(cd install/scenario && ls | grep -iE '\.(ms|mt|mp|mu)$')
[ -n "$missions" ] || { echo "no sample missions"; exit 1; }
for m in $missions; do
  # Two steps of time compression, so that the crews report what they hear.
  check "$m" --mission "$m" --frames 1300 --order 1,1030,0 --order 1,1030,0 --end-mission 120
  [ -f install/debrief.txt ] || { echo "$m did not reach its debrief"; exit 1; }
  rm -f install/debrief.txt
done
check "the loadout screen" --loadout SSX9 --frames 40
echo "$runs runs, $missing asking for missing texts"
[ "$missing" = 0 ] && echo "texts complete"
