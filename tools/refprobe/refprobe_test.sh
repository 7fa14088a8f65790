#!/usr/bin/env bash
# Runs refprobe on a copy of the sample install.
#   refprobe_test.sh BIN_DIR SAMPLE_DIR CASE [MODEL_DIR]
# CASE: book (the reference archive is consistent: links name members, every entity sits in the
# contents file of its category and no other), category (the filing of the sample's entities),
# show (each entry shows its page; unknown names the index; the maker's hidden page; page texts;
# tabs before an entry), browse (Right on the photo tab shows the next entry on the photo tab),
# viewer (the model tab's picture against j3dview's of the same model file from MODEL_DIR; the
# no-model label; drags).
set -u
bin=$1 sample=$2 case=$3 models=${4:-}
src=$(cd "$(dirname "$0")/../.." && pwd)
dir=$PWD/refprobe_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
cd "$dir"
probe() { "$bin/refprobe" --root install "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }

case $case in
book)
  "$bin/archive" list install/graphics/kellarndata.ndx | awk '{print $1}' >members.txt
  [ -s members.txt ] || fail "no reference archive"
  has() { grep -qixF "$1" members.txt; }
  probe index >index.txt
  [ -s index.txt ] || fail "no index links"
  # Every index link names a contents member.
  sed -n 's/^link "\([^"]*\)".*/\1/p' index.txt >files.txt
  while read -r f; do has "$f" || fail "index link $f names no member"; done <files.txt
  # Every entry of every contents file names a page and a photo that exist.
  grep -i '_TOC\.txt$' members.txt | grep -vx 'Country_Weapons_TOC.txt' >tocs.txt
  [ "$(wc -l <tocs.txt)" -ge 24 ] || fail "fewer than 24 contents files"
  for f in CM_TOC.txt Russia_TOC.TXT USA_TOC.txt; do has "$f" || fail "no $f"; done
  # One run for every contents file: each entry line after its file's line.
  probe $(sed 's/^/contents /' tocs.txt) | awk -F'"' '/^contents / {f = $2; next} /^entry / {print f " " $0}' >entries.txt
  while read -r f _ page photo name flag title; do
    page=${page//\"/} photo=${photo//\"/}
    has "$page" && has "$photo" || fail "$f: entry $title names a missing member ($page, $photo)"
  done <entries.txt
  [ -s entries.txt ] || fail "no entries"
  # Every entity of the database with a class: in the file of its category and in no other.
  probe $("$bin/dbdump" install | awk '$1 == "pd" && / class=/ {print "category", $3}') >categories.txt
  n=0
  while read -r _ record category file tag; do
    [ "$file" != "-" ] || fail "no file for entity $record (category $category)"
    where=$(awk -v t="\"$tag\"" '$5 == t {print $1}' entries.txt | sort -u)
    [ "$where" = "$file" ] || fail "entity $record ($tag, category $category) is in \"$where\", not in $file"
    n=$((n + 1))
  done <categories.txt
  [ $n -gt 5 ] || fail "only $n entities checked"
  echo "$n entities, $(wc -l <entries.txt) entries"
  ;;
category)
  probe category 900 category 100 category 130 category 160 category 31999 >out.txt
  cat out.txt
  for want in "category 900 -1 " "category 100 1 " "category 130 2 " "category 160 2 " "category 31999 0"; do
    grep -q "^$want" out.txt || fail "no \"$want\""
  done
  ;;
show)
  probe tab 404 tab 403 tab 405 >out.txt
  [ "$(cat out.txt)" = "$(printf 'box 1617\nbox 1617\nbox 1617')" ] || { cat out.txt; fail "the tabs did not refuse before an entry"; }
  probe contents VLT_TOC.txt | grep '^entry ' >entries.txt
  [ -s entries.txt ] || fail "no entries in VLT_TOC.txt"
  while read -r _ page photo name flag title; do
    name=${name//\"/}
    got=$(probe show 1 "$name")
    [ "$got" = "$(echo "$got" | grep "^view page title $title photo ${photo//\"/} ")" ] || fail "show 1 $name: $got (wanted $title)"
    t=$(probe text 1 "$name" text 1 "$name")
    [ "$(echo "$t" | sed -n 1p)" = "$(echo "$t" | sed -n 2p)" ] && [ "$(echo "$t" | sed -n 1p)" != "text none" ] || fail "text 1 $name: $t"
  done <entries.txt
  probe show 1 NoSuchShip | grep -q '^view index ' || fail "an unknown name did not leave the index"
  probe text 1 NoSuchShip | grep -qx 'text none' || fail "an unknown name has a text"
  for maker in Corvanth CORVANTH corvanth; do
    probe show 0 $maker | grep -q '^view page .* photo dunmere.bmp ' || fail "$maker did not show the hidden page"
    probe text 0 $maker | grep -q '^text [1-9]' || fail "$maker has no text"
  done
  probe show 1 "$(sed -n '1s/^entry "[^"]*" "[^"]*" "\([^"]*\)".*/\1/p' entries.txt)" tab 405 >model.txt
  tail -1 model.txt | grep -q "tab 405$" || { cat model.txt; fail "the model tab did not show"; }
  cat model.txt
  ;;
browse)
  probe contents VLT_TOC.txt | grep '^entry ' >entries.txt
  [ "$(wc -l <entries.txt)" -ge 2 ] || fail "fewer than two entries"
  second=\"$(awk -F'"' 'NR == 2 {print $8}' entries.txt)\"
  probe contents VLT_TOC.txt pick 0 tab 404 key right >out.txt
  cat out.txt
  tail -1 out.txt | grep -q "^view page title $second .* tab 404$" || fail "Right did not show $second on the photo tab"
  ;;
viewer)
  # The first entry of the contents files with a model (FLAG 1), picked as a click picks it.
  probe index | sed -n 's/^link "\([^"]*\)".*/\1/p' >files.txt
  probe $(sed 's/^/contents /' files.txt) |
    awk -F'"' '/^contents / {f = $2; k = 0; next} /^entry / {if ($7 == " 1 ") {print f; print k; print $6; exit} k++}' >first.txt
  file=$(sed -n 1p first.txt) pick=$(sed -n 2p first.txt) name=$(sed -n 3p first.txt)
  [ -n "$name" ] || fail "no entry with a model"
  # The model tab at a yaw, pitch (degrees) and the viewer's own distance, in one run: the opening
  # pose, another, then after a Ctrl-drag closer and one farther. Each picture is within 2 % of the
  # pixels of j3dview's over the same background, and the model itself more than 2 % of them.
  poses=("272.1634 -28.6479" "30 15" "-120 -10" "0 40")
  probe contents "$file" pick $pick tab 405 viewer ${poses[0]} 0 m1.bmp u1.bmp viewer ${poses[1]} 0 m2.bmp u2.bmp \
    drag 0 -40 ctrl viewer ${poses[2]} 0 m3.bmp u3.bmp drag 0 60 ctrl viewer ${poses[3]} 0 m4.bmp u4.bmp >poses.txt
  [ "$(grep -c '^viewer .* size 590 411 model ' poses.txt)" = 4 ] || { cat poses.txt; fail "$name: not four pictures of a 590 x 411 viewer"; }
  for n in 1 2 3 4; do
    set -- ${poses[$((n - 1))]}
    yaw=$1 pitch=$2
    line=$(grep '^viewer ' poses.txt | sed -n ${n}p)
    d=$(echo "$line" | sed -n 's/.* distance \([^ ]*\) size .*/\1/p')
    model=$(echo "$line" | sed -n 's/.* model \(.*\)$/\1/p')
    case $model in *.*) ;; *) model=$model.j3d ;; esac
    f=$(find "$models" -maxdepth 1 -iname "$model" | head -1)
    [ -n "$f" ] || fail "no model file $model in $models"
    "$bin/j3dview" "$f" --dump j$n.bmp --size 590 411 --viewer "$d" --yaw $yaw --pitch $pitch --underlay u$n.bmp --compare m$n.bmp --within 2 >cmp$n.txt ||
      { cat poses.txt cmp$n.txt; fail "$name at yaw $yaw pitch $pitch distance $d: the viewer's picture is not j3dview's"; }
    "$bin/j3dview" "$f" --dump j$n.bmp --size 590 411 --viewer "$d" --yaw $yaw --pitch $pitch --underlay u$n.bmp --compare u$n.bmp --within 2 >bare$n.txt &&
      { cat bare$n.txt; fail "$name at yaw $yaw pitch $pitch distance $d: the model hardly shows"; }
    echo "$name ($model) yaw $yaw pitch $pitch distance $d: $(grep differing cmp$n.txt)"
  done
  # The second pose's distance is the opening one, 2.2 radii; the Ctrl-drags moved it by -0.8 and
  # then +1.2 radii.
  awk '/^viewer / {d[++n] = $7} END {exit !(n == 4 && d[1] == d[2] && d[3] < d[2] && d[4] > d[2])}' poses.txt ||
    fail "the distances do not follow the drags"
  # Drags on the model: 50 pixels up tilts by 1 radian; with Ctrl, one radius closer, but never
  # closer than max(radius, 1.5). Then the no-model label: a name without a 3D record and an empty
  # name show text 1453; a name with a model hides it.
  label=$(sed -n 's/^1453 "\(.*\)"$/\1/p' "$src/content/text/english.txt")
  [ -n "$label" ] || fail "no text 1453 in the text table"
  probe contents "$file" pick $pick tab 405 drag 0 -50 drag 0 -50 ctrl drag 0 -500 ctrl \
    model "$name" model NoSuchShip model "" model "$name" >drag.txt
  cat drag.txt
  awk '/^camera / {c[++n] = $0; p[n] = $3; d[n] = $7; r[n] = $9}
       END {
         if (n != 3) exit 1
         open = r[1] * 2.2
         if (r[1] < 1.5) exit 2
         if (p[1] < -0.5 + 1 - 1e-3 || p[1] > -0.5 + 1 + 1e-3) exit 3
         if (d[2] < open - r[1] - 1e-2 || d[2] > open - r[1] + 1e-2) exit 4
         if (d[3] < r[3] - 1e-3 || d[3] > r[3] + 1e-3) exit 5
       }' drag.txt || fail "the drags did not tilt or zoom as they should (awk $?)"
  grep '^model ' drag.txt >model.txt
  [ "$(sed -n 1p model.txt)" = "$(sed -n 4p model.txt)" ] && sed -n 1p model.txt | grep -q '^model [^-]' || fail "$name shows no model"
  for l in 2 3; do
    [ "$(sed -n ${l}p model.txt)" = "model - label shown \"$label\"" ] || fail "line $l: not the no-model label"
  done
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
echo "refprobe $case ok"
