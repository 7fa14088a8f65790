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
