# Sourced by the station tests that read a dumped picture (a 24-bit BMP as stationprobe and the
# game's --dump-dir write it, rows bottom up).

# station_pixels FILE X,Y...: one line "X Y R G B" per point, in the order given; a point outside
# the picture or a file that is not a 24-bit BMP prints "X Y - - -".
station_pixels() {
  local file=$1
  shift
  od -An -tu1 -v -w1 "$file" 2>/dev/null | awk -v points="$*" '
    { b[NR - 1] = $1 + 0; n = NR }
    function u32(o) { return b[o] + 256 * (b[o + 1] + 256 * (b[o + 2] + 256 * b[o + 3])) }
    END {
      ok = n > 54 && b[0] == 66 && b[1] == 77 && b[28] == 24 && b[29] == 0
      if (ok) { start = u32(10); w = u32(18); h = u32(22); pitch = int((3 * w + 3) / 4) * 4 }
      k = split(points, p, " ")
      for (i = 1; i <= k; ++i) {
        split(p[i], xy, ","); x = xy[1] + 0; y = xy[2] + 0
        o = ok && x >= 0 && y >= 0 && x < w && y < h && h < 65536 ? start + (h - 1 - y) * pitch + 3 * x : -1
        if (o < 0 || o + 2 >= n) print x, y, "-", "-", "-"
        else print x, y, b[o + 2], b[o + 1], b[o]
      }
    }'
}

# station_near FILE R G B TOLERANCE X,Y...: status 0 when every point has a pixel of that colour
# (each channel within TOLERANCE) within 2 pixels of it; names the first point that has none.
station_near() {
  local file=$1 r=$2 g=$3 b=$4 tol=$5 point x y dx dy
  shift 5
  local around=()
  for point in "$@"; do
    x=${point%,*}
    y=${point#*,}
    for dy in -2 -1 0 1 2; do
      for dx in -2 -1 0 1 2; do around+=("$((x + dx)),$((y + dy))"); done
    done
  done
  station_pixels "$file" "${around[@]}" | awk -v r="$r" -v g="$g" -v b="$b" -v t="$tol" '
    function d(a, c) { return a > c ? a - c : c - a }
    { i = int((NR - 1) / 25); if ($3 != "-" && d($3, r) <= t && d($4, g) <= t && d($5, b) <= t) found[i] = 1
      if ((NR - 1) % 25 == 12) centre[i] = $1 "," $2 }
    END { for (j = 0; j * 25 < NR; ++j) if (!found[j]) { printf "no pixel near (%d, %d, %d) round %s\n", r, g, b, centre[j]; exit 1 } }'
}
