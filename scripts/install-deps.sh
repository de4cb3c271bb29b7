#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Velmoor needs: to build and run it (always), to test it (--test),
# to benchmark it (--bench), to fuzz it (--fuzz), to draw its artwork (--artwork).
# Safe to run again: packages already present are skipped. Works as root without sudo.
set -euo pipefail

BUILD_PACKAGES=(
  build-essential cmake pkg-config python3
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libopenjp2-7-dev zlib1g-dev
  libdeflate-dev libsodium-dev nlohmann-json3-dev ccache
  libarchive-dev libzstd-dev  # the envelope's pax tar stream and its zstd filter
  libboost-dev  # Boost.Math: the chi-square distribution of the detectability report
  libcli11-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation2  # faces with the metrics the windows were laid out for
  help2man  # the man pages, made from the programs' --help when building
  xdg-utils  # Help opens its page in the browser with xdg-open
)
# Only for the test suite (--test, `make test`): tools that make and cross-check fixtures, drive
# the windows and judge the package.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest  # the unit tests
  libbenchmark-dev  # the micro-benchmarks are built with the tests, so that they keep building
  imagemagick netpbm libtiff-tools giflib-tools libopenjp2-tools xvfb xauth x11-utils
  python3-pil python3-skimage  # a second PNG decoder; natural photographs for the detectors
  python3-cryptography  # ChaCha20 for the adaptive layout's reader written from its document
  man-db bash-completion desktop-file-utils appstream dpkg-dev file
  pngcheck  # the structure of the PNG files we write
  age zstd  # envelopes must open with the reference age tool and zstd, and age files with ours
  lintian devscripts  # the package's checks: lintian and hardening-check
)
# Only for the benchmarks (--bench): Google Benchmark for bench/, and for the end-to-end scripts
# bench/*.sh the tool compared with, GNU time for peak memory, the plot, ImageMagick to compare
# with, and scikit-image's photograph to hide in (read through Pillow); cjpeg and djpeg for
# bench/jpeg-trace.py; the photographs of bench/photographs.py (scikit-image's and the wallpaper
# packages') and scikit-learn for the trained detectors.
BENCH_PACKAGES=(libbenchmark-dev steghide time gnuplot-nox imagemagick python3-skimage python3-pil bc
  libjpeg-turbo-progs python3-numpy python3-scipy python3-sklearn lomiri-wallpapers
  plasma-workspace-wallpapers)
# Only for scripts/fuzz.sh (--fuzz): libFuzzer comes with clang; zstd compresses envelope seeds.
FUZZ_PACKAGES=(clang libclang-rt-14-dev zstd)
# Only for scripts/make-artwork.sh, which draws the committed pictures and icons (--artwork).
ARTWORK_PACKAGES=(imagemagick librsvg2-bin fonts-dejavu-core)

wanted=("${BUILD_PACKAGES[@]}")
for arg in "$@"; do
  case "$arg" in
    --test) wanted+=("${TEST_PACKAGES[@]}") ;;
    --bench) wanted+=("${BENCH_PACKAGES[@]}") ;;
    --fuzz) wanted+=("${FUZZ_PACKAGES[@]}") ;;
    --artwork) wanted+=("${ARTWORK_PACKAGES[@]}") ;;
    *) wanted+=("$arg") ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
