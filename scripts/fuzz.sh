#!/bin/sh
# Fuzzes the picture decoder with libFuzzer under AddressSanitizer and UBSan for a bounded time:
#   scripts/fuzz.sh [seconds] [libFuzzer options...]      (default 60 s)
# Builds only fuzz_picture, with clang, in build-fuzz; works on a scratch copy of the seed corpus
# (tests/fuzz/corpus is never written). Exits non-zero after a crash, leak or timeout and prints
# each input that caused it, by path and in base64, ready to be added to the seed corpus.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds] [libFuzzer options...]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFROSTLUME_FUZZ=ON \
    >/dev/null
cmake --build build-fuzz --target fuzz_picture

scratch=$(mktemp -d "${TMPDIR:-/tmp}/frostlume-fuzz.XXXXXX")
mkdir "$scratch/corpus" "$scratch/artifacts"
cp tests/fuzz/corpus/* "$scratch/corpus/"

# TurboJPEG is the system's uninstrumented library, so libFuzzer sees only our own branches: the
# seeds are kept and crossed over evenly, or it would drop every coding variant but one.
status=0
nice -n 10 build-fuzz/tests/fuzz/fuzz_picture -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -dict=tests/fuzz/jpeg.dict -keep_seed=1 \
    -cross_over_uniform_dist=1 \
    -artifact_prefix="$scratch/artifacts/" "$@" \
    "$scratch/corpus" || status=$?

found=$(find "$scratch/artifacts" -type f)
if [ "$status" -eq 0 ] && [ -z "$found" ]; then
  rm -rf "$scratch"
  echo "fuzz_picture: no findings in ${seconds} s"
  exit 0
fi
echo "fuzz_picture: FAILED (exit status $status); the inputs are kept in $scratch/artifacts"
for artifact in $found; do
  echo "--- $artifact ($(wc -c <"$artifact") bytes), base64:"
  base64 "$artifact"
done
exit 1
