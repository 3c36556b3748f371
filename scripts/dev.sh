#!/bin/sh
# Developer entry point for a fresh Debian machine.
#   sh scripts/dev.sh run [BASENAME]  install what the viewer needs, build it, start it
#                                     (under Xvfb with a screenshot when there is no DISPLAY);
#                                     a relative BASENAME is taken from the current directory
#   sh scripts/dev.sh test            install what is missing, build, run every test
# JOBS=N sets the number of parallel build and test jobs (default: nproc).
set -eu
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# What building the viewer needs.
VIEWER_PACKAGES="build-essential cmake libmotif-dev libxt-dev libx11-dev"
# Showing it without a display: Xvfb (started directly, so no xauth), the
# fonts the viewer asks for, xwd and convert for the screenshot.
XVFB_PACKAGES="xvfb xfonts-base xfonts-75dpi x11-apps imagemagick"
# The rest of what `test` installs: XTest, GoogleTest, Google Benchmark, clang
# and its fuzzer runtime, groff and man for the install check, X utilities.
TEST_PACKAGES="libxtst-dev xauth xfonts-100dpi x11-utils \
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
  groff-base man-db"

install_deps() {  # install_deps PACKAGE...
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  # shellcheck disable=SC2086
  $sudo apt-get install -y --no-install-recommends $missing
}

build() {  # build DIR TARGET [cmake args...]   (TARGET all: everything)
  dir=$1 target=$2; shift 2
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}

case "${1:-}" in
run)
  base=${2:-$root/examples/commute}
  case $base in
  /*) ;;
  *) base=$caller/$base ;;
  esac
  if [ -n "${DISPLAY:-}" ]; then
    # shellcheck disable=SC2086
    install_deps $VIEWER_PACKAGES
  else
    # shellcheck disable=SC2086
    install_deps $VIEWER_PACKAGES $XVFB_PACKAGES
  fi
  build "$root/build" tamrel -DTAMREL_TESTS=OFF -DTAMREL_BENCH=OFF
  if [ -n "${DISPLAY:-}" ]; then
    exec "$root/build/viewer/tamrel" "$base"
  fi
  shot=$root/build/tamrel-screenshot.png
  sh "$root/tests/run-with-xvfb.sh" sh -c '
    "$1" "$2" & app=$!
    sleep 2
    xwd -root -silent | /usr/bin/convert xwd:- "$3"
    kill $app; wait $app 2>/dev/null || true' sh "$root/build/viewer/tamrel" "$base" "$shot"
  echo "No DISPLAY: ran tamrel under Xvfb; screenshot written to $shot"
  ;;
test)
  # shellcheck disable=SC2086
  install_deps $VIEWER_PACKAGES $XVFB_PACKAGES $TEST_PACKAGES
  build "$root/build" all -DTAMREL_TESTS=ON -DTAMREL_BENCH=ON
  (cd "$root/build" && ctest --output-on-failure --no-tests=error -j "$jobs")
  build "$root/build-asan" all -DTAMREL_SANITIZE=ON -DTAMREL_BENCH=OFF
  (cd "$root/build-asan" && ctest --output-on-failure --no-tests=error -j "$jobs")
  if [ -f "$root/fuzz/CMakeLists.txt" ]; then
    build "$root/build-fuzz" all -DTAMREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
    sh "$root/fuzz/run-fuzz.sh" "$root/build-fuzz" "${FUZZ_SECONDS:-120}"
  fi
  if [ -f "$root/tests/install-check.sh" ]; then
    sh "$root/tests/install-check.sh" "$root/build"
  fi
  ;;
*)
  echo "usage: sh scripts/dev.sh run [BASENAME] | test" >&2
  exit 2
  ;;
esac
