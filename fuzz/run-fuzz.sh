#!/bin/sh
# Fuzzes the graph-file reader for a bounded time.
#   sh fuzz/run-fuzz.sh BUILD_DIR SECONDS
# BUILD_DIR is a build configured with -DTAMREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++.
# Seeds come from examples/ and a few made here; the corpus the fuzzer grows
# stays in BUILD_DIR/fuzz/corpus for the next run. The fuzzer's output goes to
# BUILD_DIR/fuzz/fuzz.log: its last lines are shown, the whole log on failure.
# Exits non-zero on any crash, leak, timeout or broken invariant; the input
# that caused it is left in BUILD_DIR/fuzz/artifacts/.
set -eu
usage="usage: sh fuzz/run-fuzz.sh BUILD_DIR SECONDS"
build=${1:?$usage}
seconds=${2:?$usage}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/fuzz/fuzz_loadtable
if [ ! -x "$bin" ]; then
  echo "run-fuzz.sh: $bin is not built (configure with -DTAMREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++)" >&2
  exit 2
fi

seeds=$build/fuzz/seeds
corpus=$build/fuzz/corpus
artifacts=$build/fuzz/artifacts
log=$build/fuzz/fuzz.log
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts"

for f in "$root"/examples/*.opers "$root"/examples/*.facts; do
  [ -f "$f" ] && cp "$f" "$seeds/example-$(basename "$f")"
done
printf '0^a^1\nPRE^b^c\nEXC^d^e\nADD^f^g^h\nDEL^i\n0^a^0\n1^j^2\nADD^k\n' >"$seeds/lists"
printf '^^0^^x^^1^^\n\n^^^\n 1^y\n-1^z\nPREFIX^p\nEXCESS^q\r\n2^w\r\n' >"$seeds/separators"
printf -- '-5^neg^1\n99999999999999999999^big^-1\n0^\001\377^9\n3\n4^only\n' >"$seeds/numbers"
printf '0^a\000b^1\nPRE^\000x\nADD^y\000^z\n' >"$seeds/nul"
i=0
: >"$seeds/levels"
while [ $i -lt 210 ]; do printf '%d^n%d^%d\n' $i $i $((i % 2)) >>"$seeds/levels"; i=$((i + 1)); done
# Long lines from the start: an 8,000-byte name and an exclusives line of
# 1,000 names.
long=$(head -c 8000 /dev/zero | tr '\0' n)
exc=$(i=0; while [ $i -lt 1000 ]; do printf '^e%d' $i; i=$((i + 1)); done)
printf '0^%s^1\nEXC%s\n0^b^0\nPRE^%s\n' "$long" "$exc" "$long" >"$seeds/long-lines"

echo "run-fuzz.sh: fuzzing the reader for $seconds s ($(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) corpus inputs; log in $log)"
# Stderr of the reader itself (the too-many-levels line) is closed; reports of
# the sanitizers and the fuzzer still come through. Inputs grow to 64 KB, so
# that lines get long enough to exercise the reader's long-line handling.
if ! "$bin" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
     -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1; then
  cat "$log" >&2
  echo "run-fuzz.sh: the fuzzer found a failure; input kept in $artifacts/ (log: $log)" >&2
  exit 1
fi
# The last lines without the dictionary libFuzzer recommends: the final
# status line, the number of runs and the statistics.
sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' "$log" | tail -n 8
echo "run-fuzz.sh: no failure in $seconds s"
