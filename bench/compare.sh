#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end comparison, all measured in one run on this machine:
#   velmoor hide / extract   against steghide embed / extract (same file, same 24-bit BMP carrier)
#   velmoor hide             against loading and saving the same carrier (our picture layer, and
#                            ImageMagick's convert)
#   PNG to PNG               velmoor hide and extract on photograph-like PNG carriers against
#                            ImageMagick re-encoding (convert carrier.png out.png) and decoding
#                            (convert out.png out.ppm) the same pictures, with file sizes
#   peak memory of each      (GNU time, maximum resident set)
# It builds what it needs in build-bench/, makes its own inputs in build-bench/compare/, prints
# Markdown tables and writes plots of time against carrier size (SVG).
#   bench/compare.sh                 # every carrier from 640x480 to 4000x3000
#   QUICK=1 bench/compare.sh         # small carriers only
# Settings (environment): REPEAT (velmoor and load-and-save runs per case, best kept; default 5),
# STEGHIDE_TIMEOUT (seconds before a steghide run counts as not completed; default 60),
# STEGHIDE_MEMORY_KB (address-space limit for steghide; default 6000000), PLOT and PNG_PLOT (SVG
# paths).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=build-bench
WORK="$ROOT/$BUILD/compare"
REPEAT="${REPEAT:-5}"
STEGHIDE_TIMEOUT="${STEGHIDE_TIMEOUT:-60}"
STEGHIDE_MEMORY_KB="${STEGHIDE_MEMORY_KB:-6000000}"
PLOT="${PLOT:-$WORK/time-vs-size.svg}"
PNG_PLOT="${PNG_PLOT:-$WORK/png-time-vs-size.svg}"
CONVERT=/usr/bin/convert  # ImageMagick itself, never a wrapper earlier on PATH
# A natural photograph (741x500) that the PNG carriers are made from.
PHOTOGRAPH=/usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png
if [ -n "${QUICK:-}" ]; then
  SIZES=(640x480 1280x960)
  PNG_SIZES=(1280x960)
else
  SIZES=(640x480 1280x960 2048x1536 4000x3000)
  PNG_SIZES=(1280x960 2048x1536 4000x3000)
fi

bash scripts/install-deps.sh --bench >&2
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOOR_BUILD_UI=OFF \
  -DVELMOOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target velmoor velmoor_loadsave core_benchmark \
  png_encoder_benchmark >&2
VELMOOR="$ROOT/$BUILD/cli/velmoor"
LOADSAVE="$ROOT/$BUILD/bench/velmoor_loadsave"

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

# --- inputs ----------------------------------------------------------------------------------
"$CONVERT" -seed 7 -size 256x256 xc: +noise Random -type TrueColor key.png
"$VELMOOR" key-check key.png >/dev/null
for size in "${SIZES[@]}"; do
  # A smooth fractal: compresses and looks like a photograph, unlike pure noise.
  "$CONVERT" -seed 1 -size "$size" plasma:fractal -type TrueColor "BMP3:carrier-$size.bmp"
done
payload() {  # payload FILE BYTES: incompressible bytes, as an already compressed file would be
  head -c "$2" /dev/urandom > "$1"
}

# --- measuring -------------------------------------------------------------------------------
# run_best N CMD...: runs CMD N times; sets BEST_MS (fastest wall time) and PEAK_KB (largest
# resident set). Returns non-zero when any run fails.
run_best() {
  local n=$1
  shift
  BEST_MS="" PEAK_KB=0
  for ((i = 0; i < n; i++)); do
    local start end ms kb
    start=$(date +%s%N)
    /usr/bin/time -f %M -o mem.txt "$@" >/dev/null 2>run.err || return 1
    end=$(date +%s%N)
    ms=$(((end - start) / 1000))
    kb=$(tail -n 1 mem.txt)
    if [ -z "$BEST_MS" ] || [ "$ms" -lt "$BEST_MS" ]; then BEST_MS=$ms; fi
    if [ "$kb" -gt "$PEAK_KB" ]; then PEAK_KB=$kb; fi
  done
  BEST_MS=$(awk -v us="$BEST_MS" 'BEGIN { printf "%.1f", us / 1000 }')
}

# steghide once, within a time and memory limit; BEST_MS is empty when it did not complete.
run_steghide() {
  if ! (ulimit -v "$STEGHIDE_MEMORY_KB"; run_best 1 timeout "$STEGHIDE_TIMEOUT" steghide "$@" &&
        echo "$BEST_MS $PEAK_KB" > steg.txt); then
    BEST_MS="" PEAK_KB=""
    return 0
  fi
  read -r BEST_MS PEAK_KB < steg.txt
}

steghide_capacity() {  # bytes steghide says the carrier holds
  { steghide info "$1" -p x 2>/dev/null || true; } | awk '/capacity:/ {
    v = $2; u = $3; f = (u == "KB") ? 1024 : (u == "MB") ? 1048576 : 1; printf "%d", v * f }'
}
velmoor_capacity() {
  "$VELMOOR" info "$1" | awk '/capacity:/ { print $2 }'
}

printf 'carrier\tpixels\tpayload\tvhide\tvextract\tshide\tsextract\tloadsave\tconvert\tvhide_kb\tvextract_kb\tshide_kb\tsextract_kb\tloadsave_kb\tconvert_kb\n' > results.tsv

for size in "${SIZES[@]}"; do
  carrier="carrier-$size.bmp"
  w=${size%x*} h=${size#*x}
  run_best "$REPEAT" "$LOADSAVE" "$carrier" loadsave.bmp
  loadsave_ms=$BEST_MS loadsave_kb=$PEAK_KB
  run_best "$REPEAT" "$CONVERT" "$carrier" BMP3:convert.bmp
  convert_ms=$BEST_MS convert_kb=$PEAK_KB

  vcap=$(velmoor_capacity "$carrier")
  scap=$(steghide_capacity "$carrier")
  largest=$(( (scap < vcap ? scap : vcap) * 95 / 100 ))
  for bytes in 1024 16384 131072 1048576 "$largest"; do
    [ "$bytes" -gt "$largest" ] && continue
    payload msg.bin "$bytes"
    echo "== $size, $bytes bytes" >&2

    run_best "$REPEAT" "$VELMOOR" hide -c "$carrier" -k key.png -m msg.bin -o v-out.bmp -f
    vhide_ms=$BEST_MS vhide_kb=$PEAK_KB
    run_best "$REPEAT" "$VELMOOR" extract -i v-out.bmp -k key.png -o v-back -f
    vextract_ms=$BEST_MS vextract_kb=$PEAK_KB
    cmp -s msg.bin v-back.bin || { echo "velmoor gave back a different file" >&2; exit 1; }

    rm -f s-out.bmp s-back.bin
    run_steghide embed -cf "$carrier" -ef msg.bin -sf s-out.bmp -p pass -f -q
    shide_ms=$BEST_MS shide_kb=$PEAK_KB
    sextract_ms="" sextract_kb=""
    if [ -n "$shide_ms" ]; then
      run_steghide extract -sf s-out.bmp -p pass -xf s-back.bin -f -q
      sextract_ms=$BEST_MS sextract_kb=$PEAK_KB
      cmp -s msg.bin s-back.bin || { echo "steghide gave back a different file" >&2; exit 1; }
    fi
    printf '%s\t%d\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$size" $((w * h)) "$bytes" \
      "$vhide_ms" "$vextract_ms" "${shide_ms:--}" "${sextract_ms:--}" "$loadsave_ms" "$convert_ms" \
      "$vhide_kb" "$vextract_kb" "${shide_kb:--}" "${sextract_kb:--}" "$loadsave_kb" "$convert_kb" \
      >> results.tsv
  done
done

# --- the table -------------------------------------------------------------------------------
awk -F'\t' -v timeout="$STEGHIDE_TIMEOUT" '
  function ratio(a, b) { return (a == "-" || b == "-" || b == 0) ? "-" : sprintf("%.0f", a / b) }
  function mb(kb) { return kb == "-" ? "-" : sprintf("%.0f", kb / 1024) }
  NR == 1 { next }
  {
    decoded = $2 * 3; budget = 3 * decoded + 2 * $3
    if (NR == 2) {
      print "| carrier | payload | velmoor hide ms | steghide embed ms | × faster | velmoor extract ms | steghide extract ms | × faster | our load+save ms | convert ms | hide ÷ load+save | hide peak MB | budget MB | extract peak MB | steghide peak MB |"
      print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    }
    shide = ($6 == "-") ? "> " timeout " s (did not complete)" : $6
    printf "| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %.2f | %s | %s | %s | %s |\n",
      $1, $3, $4, shide, ratio($6, $4), $5, $7, ratio($7, $5), $8, $9, $4 / $8,
      mb($10), mb(budget / 1024), mb($11), mb($12)
  }' results.tsv | tee table.md

# --- the plot --------------------------------------------------------------------------------
awk -F'\t' 'NR > 1 && $3 == 1024 { print $2 / 1e6, $4, $6, $8, $9 }' results.tsv > small.dat
awk -F'\t' 'NR > 1 { last[$1] = $0 } END { for (k in last) print last[k] }' results.tsv |
  awk -F'\t' '{ print $2 / 1e6, $4, $6, $3 }' | sort -n > largest.dat
# plot_settings OUTPUT TITLE YLABEL: what both plots tell gnuplot first.
plot_settings() {
  printf 'set terminal svg size 900,560 dynamic font "sans,12"\nset output "%s"\n' "$1"
  printf 'set title "%s"\nset xlabel "carrier size (megapixels)"\nset ylabel "%s"\n' "$2" "$3"
  printf 'set key top left\nset grid\n'
}
{
  plot_settings "$PLOT" "Time against carrier size (24-bit BMP carriers; best of $REPEAT, steghide once)" \
    "wall time (ms, log scale)"
  cat <<GNUPLOT
set logscale y
plot "small.dat" using 1:2 with linespoints title "velmoor hide, 1 KB", \
     "largest.dat" using 1:2 with linespoints title "velmoor hide, largest payload", \
     "small.dat" using 1:4 with linespoints title "our load + save", \
     "small.dat" using 1:5 with linespoints title "ImageMagick convert", \
     "small.dat" using 1:3 with linespoints title "steghide embed, 1 KB", \
     "largest.dat" using 1:3 with linespoints title "steghide embed, largest payload (missing: did not complete)"
GNUPLOT
} | gnuplot
echo "plot: $PLOT" >&2

# --- PNG to PNG ----------------------------------------------------------------------------
# Carriers: the photograph enlarged to each size with a little noise, as a camera gives it.
for size in "${PNG_SIZES[@]}"; do
  "$CONVERT" "$PHOTOGRAPH" -filter Lanczos -resize "$size!" -seed 3 -attenuate 0.2 \
    +noise Gaussian -type TrueColor -define png:color-type=2 "photo-$size.png"
done

# measure_round NAME CMD...: runs CMD once; keeps the fastest wall time in BEST[NAME] and the
# largest resident set in PEAK[NAME]. Rounds interleave the commands, so that load from other
# work on the machine falls on all of them alike.
declare -A BEST PEAK
measure_round() {
  local name=$1
  shift
  run_best 1 "$@" || { echo "failed: $*" >&2; cat run.err >&2; exit 1; }
  if [ -z "${BEST[$name]:-}" ] || awk -v a="$BEST_MS" -v b="${BEST[$name]}" 'BEGIN { exit !(a < b) }'; then
    BEST[$name]=$BEST_MS
  fi
  if [ "$PEAK_KB" -gt "${PEAK[$name]:-0}" ]; then PEAK[$name]=$PEAK_KB; fi
}

printf 'carrier\tpixels\tpayload\tvhide\tconvert\tloadsave\tvextract\tdecode\tvhide_kb\tconvert_kb\tloadsave_kb\tvextract_kb\tdecode_kb\tvhide_bytes\tconvert_bytes\tloadsave_bytes\n' > png-results.tsv
for size in "${PNG_SIZES[@]}"; do
  carrier="photo-$size.png"
  w=${size%x*} h=${size#*x}
  vcap=$(velmoor_capacity "$carrier")
  bytes=$(( vcap * 9 / 10 < 1048576 ? vcap * 9 / 10 : 1048576 ))
  payload msg.bin "$bytes"
  echo "== PNG $size, $bytes bytes" >&2
  BEST=() PEAK=()
  for ((round = 0; round < REPEAT; round++)); do
    measure_round vhide "$VELMOOR" hide -c "$carrier" -k key.png -m msg.bin -o v-out.png -f
    measure_round convert "$CONVERT" "$carrier" convert.png
    measure_round loadsave "$LOADSAVE" "$carrier" loadsave.png
    measure_round vextract "$VELMOOR" extract -i v-out.png -k key.png -o v-back -f
    measure_round decode "$CONVERT" v-out.png decoded.ppm
  done
  cmp -s msg.bin v-back.bin || { echo "velmoor gave back a different file" >&2; exit 1; }
  printf '%s\t%d\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\n' "$size" $((w * h)) "$bytes" \
    "${BEST[vhide]}" "${BEST[convert]}" "${BEST[loadsave]}" "${BEST[vextract]}" "${BEST[decode]}" \
    "${PEAK[vhide]}" "${PEAK[convert]}" "${PEAK[loadsave]}" "${PEAK[vextract]}" "${PEAK[decode]}" \
    "$(stat -c %s v-out.png)" "$(stat -c %s convert.png)" "$(stat -c %s loadsave.png)" >> png-results.tsv
done

awk -F'\t' '
  function mb(kb) { return sprintf("%.0f", kb / 1024) }
  NR == 1 { next }
  {
    budget = (3 * $2 * 3 + 2 * $3) / 1048576 + 12
    if (NR == 2) {
      print "| carrier | payload | velmoor hide ms | convert ms | hide ÷ convert | our load+save ms | velmoor extract ms | convert to PPM ms | extract ÷ convert | hide file | convert file | hide ÷ convert size | our load+save file | hide peak MB | budget MB | convert peak MB | extract peak MB | convert to PPM peak MB |"
      print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    }
    printf "| %s | %d | %s | %s | %.2f | %s | %s | %s | %.2f | %d | %d | %.4f | %d | %s | %.0f | %s | %s | %s |\n",
      $1, $3, $4, $5, $4 / $5, $6, $7, $8, $7 / $8, $14, $15, $14 / $15, $16,
      mb($9), budget, mb($10), mb($12), mb($13)
  }' png-results.tsv | tee png-table.md

awk -F'\t' 'NR > 1 { print $2 / 1e6, $4, $5, $6, $7, $8 }' png-results.tsv > png.dat
{
  plot_settings "$PNG_PLOT" \
    "PNG to PNG: time against carrier size (photograph-like carriers; best of $REPEAT)" \
    "wall time (ms)"
  cat <<GNUPLOT
plot "png.dat" using 1:2 with linespoints title "velmoor hide (1 MB or 90 % of capacity)", \
     "png.dat" using 1:3 with linespoints title "ImageMagick convert carrier.png out.png", \
     "png.dat" using 1:4 with linespoints title "our load + save", \
     "png.dat" using 1:5 with linespoints title "velmoor extract", \
     "png.dat" using 1:6 with linespoints title "ImageMagick convert out.png out.ppm", \
     "png.dat" using 1:(\$3 * 0.4) with lines dashtype 2 title "target for the hide: 0.4 × convert"
GNUPLOT
} | gnuplot
echo "PNG plot: $PNG_PLOT" >&2

# --- the core, beside the codecs ------------------------------------------------------------
"$ROOT/$BUILD/bench/core_benchmark" --benchmark_min_time=0.5 2>/dev/null | tee core.txt >&2
# The PNG encoder on the largest photograph carrier, against the libpng writer and each compressor.
"$ROOT/$BUILD/bench/png_encoder_benchmark" --benchmark_min_time=0.5 "photo-${PNG_SIZES[-1]}.png" \
  2>/dev/null | tee png-encoder.txt >&2
