#!/usr/bin/env bash
# The per-submarine texts of the orders menu and of the motion-analysis station's time windows,
# off-screen in Skerry on a copy of the sample install.
#   subtext_menus_test.sh BIN_DIR SAMPLE_DIR
# Each run designates M01 to external tube 1, opens Ord on its Countermeasures (snapshot decoys)
# and its Fire tube (fire), closes it, and right-clicks the motion-analysis plot for the time
# windows (windows). Three catalogs of the SSX9 texts: as built; with the windows' texts changed
# (439 to a fire order's form) and the menu's set to the words it should read; with the menu's
# texts changed and the windows' set to theirs. So the countermeasure entries read "Bubble decoy
# deep", "Bubble decoy shallow", "Noisemaker deep" and "Noisemaker shallow", the fire order at a
# target takes the form "%s %d: %s at %s", the windows read "10 minutes" to "240 minutes", and
# each reads only its own texts.
set -u
bin=$1 sample=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" subtext_menus
fresh_install
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
{ click 8000 60 575; echo "9000 move 40 537"; echo "11000 move 40 474"; click 13000 60 575
  echo "16000 move 300 250"; echo "16050 rdown 300 250"; echo "16100 rup 300 250"; } >events.txt

# Runs Skerry with the SSX9 catalog compiled from the source table with the given ID=TEXT lines in
# place of its own; its snapshots land in folder NAME.
run() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$name.ids"
  awk -v ids="$name.ids" 'BEGIN { while ((getline l < ids) > 0) if ((i = index(l, "=")) > 1) text[substr(l, 1, i - 1)] = substr(l, i + 1) }
    { split($0, w, " ") } w[1] in text { next } { print }
    END { for (id in text) printf "%s \"%s\"\n", id, text[id] }' "$top/content/interface/SSX9/subtext.txt" >"$name.txt"
  "$bin/textcat" "$name.txt" install/interface/SSX9/SUBTEXTE.cat >/dev/null || { echo "$name: no catalog"; exit 1; }
  rm -rf "$name"
  "$bin/Velmora" --mission Skerry.ms --select 2,9090,14198,2 --press 3,9090,14103,0 --press 14,9130,0,0 \
    --snapshot 10,decoys --snapshot 12,fire --snapshot 17.5,windows --frames 380 --fixed-step 50 --dump-dir "$name" \
    --events events.txt >"$name.out" 2>"$name.err" || { echo "$name: status $?"; tail -20 "$name.err"; exit 1; }
  for shot in decoys fire windows; do
    [ -f "$name/$shot.bmp" ] || { echo "$name: no $shot snapshot"; exit 1; }
  done
}
run built
run windows_changed 436="Window one" 437="Window two" 438="Window three" 439="%s %d: %s on %s" \
  435="Noisemaker deep" 448="Noisemaker shallow" 449="Bubble decoy deep" 450="Bubble decoy shallow" 451="%s %d: %s at %s"
run menu_changed 435="Decoy one" 448="Decoy two" 449="Decoy three" 450="Decoy four" 451="%s %d, %s, on %s" \
  436="10 minutes" 437="20 minutes" 438="60 minutes" 439="240 minutes"

# How many pixels of a box (SHOT X0 Y0 X1 Y1 of the 800 x 600 screen) differ by more than 16 in a
# colour between run NAME and the built catalog's run; the rows of both pictures side by side
# (24-bit, bottom up: 2400 bytes a row after the 54 of the header).
differing() {
  local rows=$(($6 - $4 + 1)) skip=$((54 + (599 - $6) * 2400))
  paste -d ' ' <(od -An -tu1 -v -w2400 -j "$skip" -N $((rows * 2400)) "$1/$2.bmp") \
    <(od -An -tu1 -v -w2400 -j "$skip" -N $((rows * 2400)) "built/$2.bmp") |
    awk -v x0="$3" -v x1="$5" -v rows="$rows" 'function d(p, q) { return p > q ? p - q : q - p }
      { for (o = 3 * x0 + 1; o <= 3 * x1 + 1; o += 3)
          if (d($o, $(o + 2400)) > 16 || d($(o + 1), $(o + 2401)) > 16 || d($(o + 2), $(o + 2402)) > 16) ++n }
      END { print NR == rows && NF == 4800 ? n + 0 : 99999 }'
}
# Each entry's box (the countermeasure launches from the top, the tube's fire order, the windows)
# and the width from its left of the part that its own text changes alone: a menu widens for a
# longer text, which moves the right part of every entry.
boxes=("decoys 138 515 286 534 60" "decoys 138 536 286 555 60" "decoys 138 557 286 576 60" "decoys 138 578 286 597 60"
  "fire 138 466 368 482 230" "windows 292 244 390 261 50" "windows 292 265 390 282 50" "windows 292 286 390 303 50"
  "windows 292 307 390 324 50")
words=("Bubble decoy deep" "Bubble decoy shallow" "Noisemaker deep" "Noisemaker shallow" "the fire order at M01"
  "10 minutes" "20 minutes" "60 minutes" "240 minutes")
bad=0
for k in "${!boxes[@]}"; do
  read -r shot x0 y0 x1 y1 lead <<<"${boxes[$k]}"
  # The menu's entries keep to their own texts when the windows' change, and the windows to theirs.
  if [ "$shot" = windows ]; then same=menu_changed other=windows_changed; else same=windows_changed other=menu_changed; fi
  kept=$(differing "$same" "$shot" "$x0" "$y0" "$x1" "$y1") moved=$(differing "$other" "$shot" "$x0" "$y0" $((x0 + lead)) "$y1")
  echo "\"${words[$k]}\": $kept pixels differ with the other texts changed, $moved with its own"
  [ "$kept" -le 3 ] || { echo "  it does not read \"${words[$k]}\" from its own texts alone"; bad=1; }
  [ "$moved" -ge 20 ] || { echo "  it does not follow its own text"; bad=1; }
done
[ "$bad" = 0 ] || exit 1
echo "subtext menus ok"
