# Sourced by the end-to-end scripts with their first two arguments and a name: bin and sample,
# and dir, a fresh folder under the working one that goes when the script ends, holding a copy of
# the sample install with its own settings and the movies skipped.
bin=$1
sample=$2
dir=$(mktemp -d "$PWD/$3.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# A fresh copy of the sample install in $dir/install, with its settings in $dir.
fresh_install() {
  rm -rf "$dir/install"
  cp -r "$sample" "$dir/install"
  export VELMORA_SETTINGS=$dir/settings.reg
  "$bin/installsettings" "$dir/install" >/dev/null || exit 2
  sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini"
}

# One torpedo in twenty is a dud (the sample's reliability is 95): it reaches its target and is gone
# without a hit (removal 13). Which draw it gets depends on the engine thread's pace, so a dud run
# (read from out.txt) is run again once, by the script's own `run`, rather than counted as a miss.
rerun_if_dud() {
  local id
  id=$(awk '$1 == "launch" {print $3; exit}' out.txt)
  if [ -n "$id" ] && grep -q "^removed [0-9.]* $id 13 " out.txt && ! grep -q '^damage ' out.txt; then
    echo "the torpedo was a dud: $(grep '^removed ' out.txt | head -1); running again"
    run
  fi
}
