#!/usr/bin/env bash
# A station's description request answered in a running mission, off-screen on a copy of the sample
# install whose SSX9 lists the loadout station as well (no sample list holds it): in Keldran the
# station's description box shows the first tube's weapon's page of the reference book, which is
# made for the request.
#   reference_station_test.sh BIN_DIR SAMPLE_DIR
set -u
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" referencestation
fresh_install
cd "$dir"
# The station joins the list's last group.
sed -i 's/^\[DLL\] "Vantrel\.DLL" .*/&\n[DLL] "Ordwain.DLL"/' install/controllers.ini
grep -q '^\[DLL\] "Ordwain.DLL"$' install/controllers.ini || { echo "no Ordwain in the SSX9's list"; exit 1; }
"$bin/Velmora" --mission Keldran.ms --frames 80 --fixed-step 50 --dump-dir D --press 1,9150,0,0 --snapshot 2,ordwain \
  >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
[ -f D/ordwain.bmp ] || { echo "no snapshot of the station"; grep -i -e press -e ordwain out.txt err.txt | head; exit 1; }
# The page's heading is yellow (a weapon without a page gets the station's own white text).
heading=$(for x in $(seq 412 2 600); do for y in $(seq 418 432); do echo "$x $y"; done; done | pixels D/ordwain.bmp |
  awk '$3 > 200 && $4 > 200 && $5 < 90 { n++ } END { print n + 0 }')
[ "$heading" -gt 20 ] || { echo "the description box shows no page of the book ($heading heading pixels)"; exit 1; }
# The book answered without being shown.
[ ! -f D/screen22.bmp ] || { echo "the reference screen was shown"; exit 1; }
echo "reference station ok: $heading heading pixels"
