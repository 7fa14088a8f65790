#!/usr/bin/env bash
# Runs classifyprobe on a copy of the sample install.
#   classifyprobe_test.sh BIN_DIR SAMPLE_DIR CASE DATABASE_SOURCES
# CASE: lists (each category's items against the database's sources), initial (the category a
# platform type opens on; the item a classified record or a station's class opens on), typeahead
# (the top row a letter scrolls to, the selection kept), reference (a row's book entry and photo;
# an entry-less record), apply (what OK and Cancel write).
set -u
case=$3 sources=$4
source "$(dirname "$0")/../test-install.sh" "$1" "$2" "classifyprobe_$case"
fresh_install
cd "$dir"
probe() { "$bin/classifyprobe" --root install "$@" 2>>err.txt; }
fail() {
  echo "$*"
  exit 1
}
# "TEXT|RECORD" of each item line, in row order.
items() { sed -n 's/^item [0-9]* "\(.*\)" \(-\{0,1\}[0-9]*\)$/\1|\2/p'; }

# What each category should list, read from the sources: the Entity records in database order
# (by record number), each through its tag name to its Object record (the later of one name wins, letters folded)
# and its class to the country; "CLASS  (COUNTRY)|RECORD" once a text, the first record standing
# for it, sorted by text.
expected() {
  cat "$sources"/*.txt | awk -v want="$1" '
    function field(line, name,   m) {
      if (match(line, "(^| )" name "=\"[^\"]*\"")) { m = substr(line, RSTART, RLENGTH); sub(/^ ?[a-zA-Z]*="/, "", m); sub(/"$/, "", m); return m }
      if (match(line, "(^| )" name "=[^ ]*")) { m = substr(line, RSTART, RLENGTH); sub(/^ ?[a-zA-Z]*=/, "", m); return m }
      return ""
    }
    /^(Country|Class|Object|Entity) [0-9]+ "/ {
      kind = $1; rec = $2; name = $0; sub(/^[A-Za-z]+ [0-9]+ "/, "", name); sub(/".*/, "", name)
      if (kind == "Country") country[rec] = name
      if (kind == "Class") { cname[rec] = name; ccountry[rec] = field($0, "countryLink") }
      if (kind == "Object") { obj = tolower(name); ocat[obj] = 0; otype[obj] = 0 }
      if (kind == "Entity") { n++; erec[n] = rec; eclass[n] = field($0, "classLink"); etag[n] = tolower(field($0, "tagName")) }
    }
    kind == "Object" {
      if ((v = field($0, "category")) != "") ocat[obj] = v
      if ((v = field($0, "type")) != "") otype[obj] = v
    }
    /^END/ { kind = "" }
    END {
      # The database keeps its Entity records sorted by record number, whatever the files order.
      for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && erec[j - 1] + 0 > erec[j] + 0; --j) {
          r = erec[j]; erec[j] = erec[j - 1]; erec[j - 1] = r
          r = eclass[j]; eclass[j] = eclass[j - 1]; eclass[j - 1] = r
          r = etag[j]; etag[j] = etag[j - 1]; etag[j - 1] = r
        }
      for (i = 1; i <= n; ++i) {
        t = etag[i]
        if (!(t in ocat)) continue
        c = ocat[t] + 0; ty = otype[t] + 0
        cat = c == 1 ? 0 : c == 2 ? 1 : ((c == 3 || c == 4) && ty != 3) ? 2 : -1
        if (cat < 0 || (want != 3 && cat != want)) continue
        k = eclass[i]
        if (!(k in cname) || !(ccountry[k] in country)) continue
        text = cname[k] "  (" country[ccountry[k]] ")"
        if (text in seen) continue
        seen[text] = 1
        print text "|" erec[i]
      }
    }' | LC_ALL=C sort -t'|' -k1,1
}

case $case in
lists)
  for c in 0 1 2 3; do
    probe --type 0 category $c >out$c.txt || fail "category $c: status $?"
    expected $c >want$c.txt
    [ -s want$c.txt ] || fail "the sources list nothing for category $c"
    items <out$c.txt >got$c.txt
    diff want$c.txt got$c.txt >diff$c.txt || { cat diff$c.txt; fail "category $c differs from the sources"; }
    grep -q "^category $c items $(wc -l <want$c.txt)\$" out$c.txt || fail "category $c: wrong count line"
  done
  # The last category holds every item of the first three.
  [ "$(cat want0.txt want1.txt want2.txt | LC_ALL=C sort -t'|' -k1,1)" = "$(cat want3.txt)" ] || fail "category 3 is not the first three"
  cat got3.txt
  ;;
initial)
  # Platform type: the category the dialog opens on.
  while read -r type category; do
    probe --type "$type" print >out.txt || fail "type $type: status $?"
    grep -q "^category $category items" out.txt || fail "type $type opens on $(grep '^category' out.txt), not $category"
  done <<'EOF'
1 0
7 0
8 0
13 0
2 1
12 1
3 2
4 2
9 2
14 2
0 3
5 3
6 3
-1 3
EOF
  # The item: the classified record's; else the first of the stations' class; else row 0.
  row_of() { awk -v r="$1" '$1 == "item" && $NF == r {print $2; exit}' out.txt; }
  # A record that stands for its row (the last row, so not row 0 by chance).
  probe --type 2 print >all.txt
  record=$(awk '$1 == "item" {r = $NF} END {print r}' all.txt)
  probe --type 2 --record "$record" print >out.txt
  want=$(row_of "$record")
  [ -n "$want" ] && [ "$want" != 0 ] && grep -q "^selected $want\$" out.txt || fail "record $record is not the row opened on"
  # The stations' word holds a class as the loaded database links it: its place among the Class
  # records.
  class_index() { cat "$sources"/*.txt | awk -v r="$1" '/^Class [0-9]+ "/ {if ($2 == r) {print n + 0; exit} n++}'; }
  probe --type 2 --class "$(class_index 15)" print >out.txt
  want=$(row_of 150)
  [ -n "$want" ] && [ "$want" != 0 ] && grep -q "^selected $want\$" out.txt || fail "class 15 does not open on its first record's row"
  # A class with no item among the surface platforms: row 0.
  probe --type 2 --class "$(class_index 10)" print >out.txt
  grep -q "^selected 0\$" out.txt || fail "an absent class does not open on row 0"
  probe --type 1 print >out.txt
  grep -q "^selected 0\$" out.txt && grep -q "^top 0\$" out.txt || fail "nothing classified does not open on row 0"
  ;;
typeahead)
  probe --type 0 print >out.txt
  items <out.txt >rows.txt
  n=$(wc -l <rows.txt)
  [ "$n" -ge 4 ] || fail "too few items"
  # Two rows shown, so that the short sample list scrolls: the top goes no further than n - 2.
  steps=(select 1)
  letters="a c h k s t T v z S b"
  for l in $letters; do steps+=(type "$l"); done
  probe --rows 2 --type 0 "${steps[@]}" >typed.txt || fail "status $?"
  # Each typed letter: the first row whose first letter, folded, is not before it; past the last
  # the list stays where it was. The selection stays on row 1.
  awk -F'|' '{print NR - 1, tolower(substr($1, 1, 1))}' rows.txt >first.txt
  top=0 k=0
  for l in $letters; do
    folded=$(tr 'A-Z' 'a-z' <<<"$l")
    want=$(awk -v l="$folded" '$2 >= l {print $1; exit}' first.txt)
    [ -n "$want" ] && top=$((want < n - 2 ? want : n - 2))
    k=$((k + 1))
    got=$(awk '$1 == "top"' typed.txt | sed -n "$((k + 1))p")
    [ "$got" = "top $top" ] || fail "type $l: $got, wanted top $top"
  done
  [ "$(grep -c '^selected 1$' typed.txt)" = $((k + 1)) ] || fail "type-ahead changed the selection"
  grep '^top' typed.txt | tr '\n' ' '
  echo
  ;;
reference)
  probe --type 0 print >out.txt
  items <out.txt >rows.txt
  # A row of a class with a book page: its entry and a photo that the book's archive holds.
  row=$(awk -F'|' '$1 ~ /^SSX9/ {print NR - 1; exit}' rows.txt)
  [ -n "$row" ] || fail "no SSX9 row"
  probe --type 0 select "$row" >sel.txt
  line=$(grep '^reference' sel.txt)
  echo "$line"
  photo=${line##* }
  [[ $line == 'reference "SSX9" '* ]] && [ "$photo" != - ] || fail "row $row shows $line"
  "$bin/archive" list install/graphics/kellarndata.ndx | awk '{print $1}' | grep -qixF "$photo" || fail "$photo is not in the book"
  # A record without an entry: the book rebuilt without the VargII page.
  mkdir book
  "$bin/archive" extract install/graphics/kellarndata.ndx book >/dev/null || fail "the book does not extract"
  [ -f book/VARGII.txt ] || fail "no VargII page in the book"
  rm book/VARGII.txt
  "$bin/archive" create install/graphics/kellarndata.ndx book >/dev/null || fail "the book is not rebuilt"
  row=$(awk -F'|' '$1 ~ /^VargII/ {print NR - 1; exit}' rows.txt)
  probe --type 0 select "$row" >none.txt
  grep -q "^selected $row\$" none.txt && grep -q '^reference none -$' none.txt ||
    fail "an entry-less record shows $(grep '^reference' none.txt)"
  ;;
apply)
  probe --type 2 print >out.txt
  items <out.txt >rows.txt
  row=1
  record=$(sed -n "$((row + 1))p" rows.txt | cut -d'|' -f2)
  tag=$(awk -v r="$record" '/^Entity / && $2 == r {if (match($0, /tagName="[^"]*"/)) print tolower(substr($0, RSTART + 9, RLENGTH - 10))}' "$sources"/*.txt)
  object=$(awk -v t="$tag" '/^Object / {n = $3; gsub(/"/, "", n); if (tolower(n) == t) r = $2} END {print r}' "$sources"/*.txt)
  [ -n "$record" ] && [ -n "$object" ] || fail "no record or object for row $row"
  probe --type 2 select $row confidence 2 alliance 1 ok >ok.txt || fail "status $?"
  grep -q '^buttons 2 1$' ok.txt || fail "the buttons do not show high and threat"
  grep -qx "apply confidence=2 alliance=1 entity=$record object=$object" ok.txt || fail "ok wrote: $(grep '^apply' ok.txt)"
  # The buttons start from the contact's confidence and alliance; OK without a change keeps them.
  probe --type 2 --confidence 1 --alliance 0 print ok >keep.txt
  grep -q '^buttons 1 0$' keep.txt || fail "the buttons do not start from the contact"
  grep -q '^apply confidence=1 alliance=0 ' keep.txt || fail "ok changed an untouched choice"
  probe --type 2 --confidence 7 --alliance 9 print >odd.txt
  grep -q '^buttons 0 3$' odd.txt || fail "out-of-range values do not open on low and unknown"
  # Cancel writes nothing.
  probe --type 2 select $row confidence 2 cancel >cancel.txt
  grep -qx cancelled cancel.txt && ! grep -q '^apply' cancel.txt || fail "cancel: $(tail -1 cancel.txt)"
  # A step after the dialog closed is refused.
  probe --type 2 ok print >/dev/null
  [ $? = 2 ] || fail "a step after ok was taken"
  cat ok.txt | tail -2
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "classifyprobe $case ok"
