#!/bin/sh
# Fuzzes the graph-file reader for a bounded time.
#   sh fuzz/run-fuzz.sh BUILD_DIR SECONDS
# BUILD_DIR is a build configured with -DTAMREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++.
# Seeds come from examples/, tests/data/ (when present) and a few made here; the
# corpus the fuzzer grows stays in BUILD_DIR/fuzz/corpus for the next run.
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
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts"

for f in "$root"/examples/*.opers "$root"/examples/*.facts; do
  [ -f "$f" ] && cp "$f" "$seeds/example-$(basename "$f")"
done
if [ -d "$root/tests/data" ]; then
  find "$root/tests/data" -type f -size -64k | while read -r f; do
    cp "$f" "$seeds/data-$(echo "$f" | sed "s|^$root/tests/data/||; s|/|-|g")"
  done
fi
printf '0^a^1\nPRE^b^c\nEXC^d^e\nADD^f^g^h\nDEL^i\n0^a^0\n1^j^2\nADD^k\n' >"$seeds/lists"
printf '^^0^^x^^1^^\n\n^^^\n 1^y\n-1^z\nPREFIX^p\nEXCESS^q\r\n2^w\r\n' >"$seeds/separators"
printf -- '-5^neg^1\n99999999999999999999^big^-1\n0^\001\377^9\n3\n4^only\n' >"$seeds/numbers"
printf '0^a\000b^1\nPRE^\000x\nADD^y\000^z\n' >"$seeds/nul"
i=0
: >"$seeds/levels"
while [ $i -lt 210 ]; do printf '%d^n%d^%d\n' $i $i $((i % 2)) >>"$seeds/levels"; i=$((i + 1)); done

echo "run-fuzz.sh: fuzzing the reader for $seconds s ($(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) corpus inputs)"
# Stderr of the reader itself (the too-many-levels line) is closed; reports of
# the sanitizers and the fuzzer still come through.
if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
     -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds"; then
  echo "run-fuzz.sh: the fuzzer found a failure; input kept in $artifacts/" >&2
  exit 1
fi
echo "run-fuzz.sh: no failure in $seconds s"
