#!/bin/sh
# Builds the benchmark program in Release in its own build directory, runs it
# under an Xvfb of its own and prints the table of every case against its
# baseline. Arguments are passed on to the program, e.g.
#   bench/run.sh --benchmark_filter='Press|Startup'
# Environment: TAMREL_BENCH_BUILD (build directory, default build-bench),
# TAMREL_GRAPHS (directory of the real graphs, default ../shared/graphs; when
# zenotravel-pfile8 is not there, a graph of its shape is generated).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${TAMREL_BENCH_BUILD:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAMREL_TESTS=OFF -DTAMREL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tamrel tamrel_bench >/dev/null

export LANG=C LC_ALL=C
log=$build/bench-output.txt
table=$build/bench-table.md
echo "Running the benchmarks (full output in $log) ..."
sh "$root/tests/run-with-xvfb.sh" "$build/bench/tamrel_bench" --benchmark_color=false --table_out="$table" "$@" \
  >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
# The program ends its output with the table.
sed -n '/^case  /,$p' "$log"
echo
echo "Markdown table: $table"
