#!/usr/bin/env bash
# Installs the Debian packages Velmoor needs to build, test and benchmark.
# Safe to run again: packages already present are skipped. Works as root without sudo.
set -euo pipefail

BUILD_PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev python3
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libopenjp2-7-dev zlib1g-dev
  libdeflate-dev libsodium-dev nlohmann-json3-dev ccache
  libarchive-dev libzstd-dev  # the envelope's pax tar stream and its zstd filter
  libboost-dev  # Boost.Math: the chi-square distribution of the detectability report
  libcli11-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation2  # faces with the metrics the windows were laid out for
)
# Tools the test suite uses to make and cross-check fixtures, and to drive the windows.
TEST_PACKAGES=(
  imagemagick netpbm libtiff-tools giflib-tools libopenjp2-tools xvfb xauth xdg-utils
  python3-pil python3-skimage  # a second PNG decoder; natural photographs for the detectors
  help2man man-db bash-completion desktop-file-utils appstream dpkg-dev file
  pngcheck  # the structure of the PNG files we write
  age zstd  # envelopes must open with the reference age tool and zstd, and age files with ours
)

# Only for bench/compare.sh: the tool it is compared with, GNU time for peak memory, the plot.
# Installed when asked for with --bench.
BENCH_PACKAGES=(steghide time gnuplot-nox)
# Only for scripts/make-artwork.sh, which draws the committed pictures and icons; with --artwork.
ARTWORK_PACKAGES=(imagemagick librsvg2-bin fonts-dejavu-core)

extra=()
for arg in "$@"; do
  case "$arg" in
    --bench) extra+=("${BENCH_PACKAGES[@]}") ;;
    --artwork) extra+=("${ARTWORK_PACKAGES[@]}") ;;
    *) extra+=("$arg") ;;
  esac
done

missing=()
for pkg in "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ${extra[@]+"${extra[@]}"}; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
