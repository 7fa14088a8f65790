# Sourced by the editor screen's test scripts as: source screen-test.sh NAME BIN_DIR SAMPLE_DIR CASE.
# Sets bin, sample and case, and works in a fresh NAME_CASE folder under the working one, with a
# copy of the sample install and its own settings (kept after the run, for a look at a failure);
# edit runs missionedit --screen on that install, fail and expect check its lines in out.txt.
set -u
bin=$2 sample=$3 case=$4
dir=$PWD/$1_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"
edit() { "$bin/missionedit" --root install --screen "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }
expect() { grep -qxF -- "$1" out.txt || fail "no line \"$1\": $(cat out.txt)"; }
