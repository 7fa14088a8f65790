#!/bin/bash
# KeldranBrief's slides: 0 always; 1 while goal 0 is not achieved; 2 when the mission holds
# entity record 130. Bad names and a missing package are refused.
briefpack=$1 folder=$2
shown() { "$briefpack" select KeldranBrief --folder "$folder" "$@" | awk '$1 == "slide" { s = s (s ? " " : "") $2 } END { print s }'; }
check() {
  local expected=$1; shift
  local got; got=$(shown "$@")
  [ "$got" = "$expected" ] || { echo "briefpack select $*: slides '$got', expected '$expected'"; exit 1; }
}
check "0 1 2" --mission Keldran.ms
check "0 2" --mission Keldran.ms --achieved 0
check "0 1"
"$briefpack" select KeldranBrief --folder "$folder" | grep -qx "slides 2" || { echo "no slides count line"; exit 1; }
"$briefpack" select NoSuchBrief --folder "$folder" >/dev/null 2>&1 && { echo "a missing package was read"; exit 1; }
"$briefpack" select ../KeldranBrief --folder "$folder" >/dev/null 2>&1 && { echo "a path was taken as a package"; exit 1; }
"$briefpack" select KeldranBrief --folder "$folder" --achieved x >/dev/null 2>&1 && { echo "a bad goal number was taken"; exit 1; }
echo ok
