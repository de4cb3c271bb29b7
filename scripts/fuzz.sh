#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a set time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to 60; TARGET names (a decoder's id: bmp, png, ..., extract or
# envelope) default to every registered decoder, extract and envelope.
# Seeds: the codec fixtures of tests/fixtures, the crash regressions of tests/fixtures/crashers,
# small generated pictures; for envelope, generated envelopes, the published age vectors and tar
# streams made with tar and zstd. Each target keeps its growing corpus in build-fuzz/corpus/NAME; inputs
# that crash land in build-fuzz/findings/. A summary of executions per target is printed at the end.
set -euo pipefail

cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
shift || true
TARGETS=("$@")
BUILD=build-fuzz
JOBS="${JOBS:-$(nproc)}"

bash scripts/install-deps.sh --fuzz >&2
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMOOR_FUZZ=ON \
  -DVELMOOR_BUILD_UI=OFF -DVELMOOR_BUILD_TESTS=OFF -DVELMOOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_make_seeds fuzz_decode fuzz_extract fuzz_envelope

# The seed maker writes one folder per registered decoder, named by its id, extract/ and envelope/.
generated="$BUILD/seeds-generated"
rm -rf "$generated"
"$BUILD/fuzz/fuzz_make_seeds" "$generated"
if [ "${#TARGETS[@]}" -eq 0 ]; then
  mapfile -t TARGETS < <(ls "$generated" | grep -vx -e extract -e envelope)
  TARGETS+=(extract envelope)
fi

# Fixture folder and file pattern of each decoder's seeds.
fixtures_of() {
  case "$1" in
    bmp) echo "bmp/*.bmp" ;;       gif) echo "gif/*.gif" ;;    jpeg) echo "jpeg/*.jpg" ;;
    png) echo "png/*.png" ;;       tiff) echo "tiff/*.tif" ;;  tga) echo "tga/*.tga" ;;
    pcx) echo "pcx/*.pcx" ;;       jp2) echo "jp2/*.jp2" ;;    jpc) echo "jp2/*.j2k" ;;
    pnm) echo "pnm/*.pnm" ;;       ras) echo "ras/*.ras" ;;
    extract) echo "bmp/bmp24.bmp png/rgb8.png gif/palette8.gif tga/tga24-rle.tga" ;;
  esac
}

# Tar streams as tar writes them, plain and compressed: a tree, and members the restore refuses
# (a link, a pipe, a name climbing out).
tar_seeds() {
  local into tree
  into=$(realpath "$1")
  tree=$(mktemp -d)
  mkdir -p "$tree/Mappe/Unter"
  printf 'ok' >"$tree/Mappe/Unter/a.txt"
  : >"$tree/Mappe/leer"
  ln -s ../../etc "$tree/Mappe/link"
  mkfifo "$tree/Mappe/fifo"
  tar --format=pax -cf "$into/tar-tree.tar" -C "$tree" Mappe
  zstd -q -f "$into/tar-tree.tar" -o "$into/tar-tree.tar.zst"
  (cd "$tree/Mappe/Unter" && tar --format=pax -P -cf "$into/tar-dotdot.tar" ../leer)
  rm -rf "$tree"
}

mkdir -p "$BUILD/findings"
summary=()
for t in "${TARGETS[@]}"; do
  case "$t" in
    extract) run=("$BUILD/fuzz/fuzz_extract") ;;
    envelope) run=("$BUILD/fuzz/fuzz_envelope") ;;
    *) run=("$BUILD/fuzz/fuzz_decode" "--format=$t") ;;
  esac
  corpus="$BUILD/corpus/$t"
  seeds="$BUILD/seeds/$t"
  rm -rf "$seeds"
  mkdir -p "$corpus" "$seeds"
  for pattern in $(fixtures_of "$t"); do
    for f in tests/fixtures/$pattern; do [ -f "$f" ] && cp "$f" "$seeds/"; done
  done
  cp "$generated/$t"/* "$seeds/" 2>/dev/null || true
  if [ "$t" = envelope ]; then tar_seeds "$seeds"; fi
  cp tests/fixtures/crashers/"$t"-* "$seeds/" 2>/dev/null || true
  log="$BUILD/findings/$t.log"
  echo "== $t: ${SECONDS_PER_TARGET}s, $(ls "$seeds" | wc -l) seeds"
  status=0
  "${run[@]}" "$corpus" "$seeds" -max_total_time="$SECONDS_PER_TARGET" -timeout=30 \
    -rss_limit_mb=2560 -malloc_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$BUILD/findings/$t-" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then verdict="no finding"; else verdict="FINDING (exit $status), see $log"; fi
  summary+=("$(printf '%-8s %12s executions  %s' "$t" "$runs" "$verdict")")
done

echo
echo "target   executions in ${SECONDS_PER_TARGET}s each"
printf '%s\n' "${summary[@]}"
ls "$BUILD"/findings/*-crash-* "$BUILD"/findings/*-timeout-* "$BUILD"/findings/*-oom-* 2>/dev/null || true
