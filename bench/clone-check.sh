#!/bin/sh
# Runs the benchmark cases on the largest graph as from a plain clone: without
# the real graphs, so that the program generates a graph of their shape, and
# with a short minimum time (no figure is judged). Fails unless every one of
# them ran: a row of the table with a time, and a ratio where it has a
# baseline.
# The presses beside and on a huge name (a generated graph too) are checked
# with them.
# usage: sh bench/clone-check.sh TAMREL_BENCH_BINARY
set -u
bin=${1:?usage: sh bench/clone-check.sh TAMREL_BENCH_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT INT TERM

if ! TAMREL_GRAPHS=$out.no-graphs TAMREL_BENCH_MIN_TIME=0.01 LANG=C LC_ALL=C \
     sh "$here/../tests/run-with-xvfb.sh" "$bin" --benchmark_color=false \
     --benchmark_filter='largest|Press|Startup|NewPicture' >"$out" 2>&1; then
  cat "$out"
  echo "clone-check: the benchmark program failed"
  exit 1
fi

failed=0
# Each case, with "ratio" when the table divides it by a baseline.
for row in "Startup/largest-graph ratio" "LoadTable/largest-graph/cold-heap ratio" \
           "NewPicture/largest-graph ratio" "InitialGraph/largest-graph -" \
           "Press/left/widest-level ratio" "Press/middle/widest-level ratio" \
           "Press/right/widest-level ratio" "Press/left/huge-name/beside ratio" "Press/left/huge-name/on ratio" \
           "SortPlan/largest ratio" "ShowPlan/largest ratio"; do
  name=${row% *}
  line=$(grep "^$name " "$out")
  if [ -z "$line" ]; then
    echo "clone-check: FAIL: no row for $name"
    failed=1
  elif printf '%s\n' "$line" | grep -q skipped; then
    echo "clone-check: FAIL: $line"
    failed=1
  elif [ "${row#* }" = ratio ] && ! printf '%s\n' "$line" | grep -Eq ' [0-9.]+x '; then
    echo "clone-check: FAIL: no ratio: $line"
    failed=1
  else
    echo "clone-check: ok: $name"
  fi
done
if ! grep -q '^largest graph: a generated graph' "$out"; then
  echo "clone-check: FAIL: the output does not say that the largest graph was generated"
  failed=1
fi
[ "$failed" -eq 0 ] || { echo "clone-check: output of the program:"; cat "$out"; }
exit "$failed"
