# Sourced by the end-to-end scripts with their first two arguments and a name: bin and sample,
# and dir, a fresh folder under the working one that goes when the script ends, holding a copy of
# the sample install with its own settings and the movies skipped. Sourced with the one argument
# "helpers", it only defines the screenshot readers.

# Each line of standard input that starts with a pixel's x and y, with the red, green and blue of
# that pixel of a 24-bit bottom-up 800 x 600 screenshot appended. The rows the probes span are
# read once, so a check asks for all its pixels in one call. A probe off the picture, or a
# picture too short for it, gets no colour and makes the status 1.
pixels() {
  local probes span
  probes=$(cat)
  [ -n "$probes" ] || return 0
  # The bottom-up index of the highest row probed and the count of rows down to the lowest.
  span=$(awk '$2 ~ /^[0-9]+$/ && $2 < 600 { if (!n++ || $2 > hi) hi = $2; if ($2 < lo || n == 1) lo = $2 }
    END { if (n) print 599 - hi, hi - lo + 1; else print 0, 1 }' <<<"$probes")
  od -An -tu1 -v -w2400 -j $((54 + ${span% *} * 2400)) -N $((${span#* } * 2400)) "$1" 2>/dev/null |
    awk -v top="${span% *}" '
      BEGIN {
        split_row = -1
        while ((getline l < "/dev/fd/3") > 0) { line[++n] = l; split(l, f, " "); x[n] = f[1]; y[n] = f[2]; want[599 - f[2]] = 1 }
      }
      # Line NR holds bottom-up row top + NR - 1, that is y = 599 - row.
      (top + NR - 1) in want { row[top + NR - 1] = $0 }
      END {
        for (i = 1; i <= n; ++i) {
          r = 599 - y[i]
          if (x[i] !~ /^[0-9]+$/ || y[i] !~ /^[0-9]+$/ || x[i] >= 800 || y[i] >= 600 || !(r in row)) {
            print line[i]; bad = 1; continue
          }
          if (r != split_row) { count = split(row[r], v, " "); split_row = r }
          if (3 * x[i] + 3 > count) { print line[i]; bad = 1; continue }
          print line[i], v[3 * x[i] + 3], v[3 * x[i] + 2], v[3 * x[i] + 1]
        }
        exit bad
      }' 3<<<"$probes"
}

# The pixels of a box (x0 y0 x1 y1 of the 800 x 600 screen) of SHOT as one checksum.
box_sum() {
  for y in $(seq "$3" "$5"); do for x in $(seq "$2" "$4"); do echo "$x $y"; done; done | pixels "$1" |
    awk '{ s = (s * 31 + $3 * 7 + $4 * 3 + $5) % 1000003 } END { print s + 0 }'
}

[ "$1" = helpers ] && [ $# = 1 ] && return 0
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

