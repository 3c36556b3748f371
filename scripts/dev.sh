#!/bin/sh
# Developer entry point for a fresh Debian machine.
#   sh scripts/dev.sh run [BASENAME]  install what is missing, build, start the viewer
#                                     (under Xvfb with a screenshot when there is no DISPLAY)
#   sh scripts/dev.sh test            install what is missing, build, run every test
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

PACKAGES="build-essential cmake libmotif-dev libxt-dev libx11-dev libxtst-dev \
  xvfb xauth xfonts-base xfonts-75dpi xfonts-100dpi x11-utils x11-apps imagemagick \
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev valgrind \
  groff-base man-db"

install_deps() {
  missing=""
  for p in $PACKAGES; do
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

build() {  # build DIR [cmake args...]
  dir=$1; shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
run)
  install_deps
  build "$root/build"
  base=${2:-$root/examples/commute}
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
  install_deps
  build "$root/build"
  (cd "$root/build" && ctest --output-on-failure --no-tests=error -j "$jobs")
  build "$root/build-asan" -DTAMREL_SANITIZE=ON -DTAMREL_BENCH=OFF
  (cd "$root/build-asan" && ctest --output-on-failure --no-tests=error -j "$jobs")
  if [ -f "$root/fuzz/CMakeLists.txt" ]; then
    build "$root/build-fuzz" -DTAMREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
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
