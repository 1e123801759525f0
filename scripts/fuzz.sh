#!/bin/sh
# Fuzzes the picture decoder with libFuzzer under AddressSanitizer and UBSan for a bounded time:
#   scripts/fuzz.sh [seconds] [libFuzzer options...]      (default 60 s)
#   scripts/fuzz.sh --build-only                          (the fuzz target only, made ready)
# Builds only fuzz_picture, with clang, in build-fuzz, against TurboJPEG built with the same
# instrumentation from the Debian source of the installed version (fetched and built once per
# version, kept in build-fuzz/turbojpeg-VERSION); without it, against the system's library.
# Works on a scratch copy of the seed corpus (tests/fuzz/corpus is never written). Exits non-zero
# only after a crash, a sanitizer report (a leak too), running out of memory or a unit that hangs
# past a generous bound, and prints each input that caused it, by path and in base64, ready to be
# added to the seed corpus. Slow units (libFuzzer's slow-unit-* files) are reported, not failed:
# how long a unit takes says more about the machine's load than about the code.
# FROSTLUME_TEST_SLOWDOWN (a whole number, default 1) stretches the hang bound on a slow machine.
set -e
cd "$(dirname "$0")/.."
build_only=""
[ "${1:-}" = --build-only ] && { build_only=1; shift; }
seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds] [libFuzzer options...]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift
top=$(pwd)
mkdir -p build-fuzz

# Prints the system's Debian sources for this release as deb-src lines, one-line format.
DebSrcLines() {
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v code="$codename" '
      function keep(s) { return code == "" || s == code || index(s, code "-") == 1 }
      $1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) {
          while (i <= NF && $i !~ /\]$/) opts = opts " " $(i++)
          opts = opts " " $(i++)
        }
        if (!keep($(i + 1))) next
        line = "deb-src" opts
        for (; i <= NF && $i !~ /^#/; i++) line = line " " $i
        print line
      }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v code="$codename" '
      function keep(s) { return code == "" || s == code || index(s, code "-") == 1 }
      function flush(   nu, nsu, u, s, o) {
        if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
          nu = split(uris, u, " "); nsu = split(suites, s, " ")
          o = (signed ~ /^\//) ? " [signed-by=" signed "]" : ""
          for (a = 1; a <= nu; a++) for (b = 1; b <= nsu; b++)
            if (keep(s[b])) print "deb-src" o " " u[a] " " s[b] " " comps
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ || /^[ \t]/ { next }
      {
        key = tolower(substr($0, 1, index($0, ":") - 1)); val = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", val)
        if (key == "types") types = val; else if (key == "uris") uris = val
        else if (key == "suites") suites = val; else if (key == "components") comps = val
        else if (key == "signed-by") signed = val; else if (key == "enabled") enabled = val
      }
      END { flush() }' "$f"
  done
}

# Fetches the installed TurboJPEG's source with a private apt setup (the system's is untouched) and
# builds the static library with the fuzz target's instrumentation into $tj_dir. On failure sets
# tj_why and returns 1; the steps' output is in build-fuzz/turbojpeg.log.
BuildTurboJpeg() {
  work=$top/build-fuzz/turbojpeg-work
  rm -rf "$work"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" \
      "$work/src" || { tj_why="cannot make $work"; return 1; }
  DebSrcLines >"$work/apt/sources.list"
  if [ ! -s "$work/apt/sources.list" ]; then
    tj_why="no Debian sources for this release in /etc/apt"
    return 1
  fi
  set -- -q -o Dir::Etc::SourceList="$work/apt/sources.list" \
      -o Dir::Etc::SourceParts="$work/apt/parts" -o Dir::State::Lists="$work/apt/lists" \
      -o Dir::Cache="$work/apt/cache" -o Acquire::Retries=1 -o Acquire::http::Timeout=20 \
      -o Acquire::https::Timeout=20
  # apt-get update only warns when a list cannot be fetched.
  apt-get "$@" update >>"$log" 2>&1 || true
  if ! ls "$work/apt/lists/" | grep -q '_Sources'; then
    tj_why="the deb-src lists could not be fetched"
    return 1
  fi
  if ! (cd "$work/src" && apt-get "$@" source --only-source "$tj_package=$tj_version") >>"$log" 2>&1
  then
    tj_why="apt-get source $tj_package=$tj_version failed"
    return 1
  fi
  src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
-fno-omit-frame-pointer -gline-tables-only"
  if ! CC=clang cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DENABLE_SHARED=0 \
      -DWITH_SIMD=0 -DWITH_JAVA=0 >>"$log" 2>&1 ||
      ! cmake --build "$work/build" --target turbojpeg-static -j2 >>"$log" 2>&1; then
    tj_why="building $tj_package $tj_version failed"
    return 1
  fi
  if ! { mkdir -p "$work/out/lib" "$work/out/include" &&
      cp "$work/build/libturbojpeg.a" "$work/out/lib/" &&
      cp "$src/turbojpeg.h" "$work/out/include/" &&
      rm -rf "$tj_dir" && mv "$work/out" "$tj_dir"; }; then
    tj_why="keeping the built library in $tj_dir failed"
    return 1
  fi
  rm -rf "$work"
}

tj_dir=""
tj_why=""
log=$top/build-fuzz/turbojpeg.log
tj_package=$(dpkg-query -W -f='${source:Package}' libturbojpeg0-dev 2>/dev/null) || tj_package=""
tj_version=$(dpkg-query -W -f='${source:Version}' libturbojpeg0-dev 2>/dev/null) || tj_version=""
if [ -z "$tj_package" ] || [ -z "$tj_version" ]; then
  tj_why="libturbojpeg0-dev is not installed from a Debian package"
else
  tj_dir=$top/build-fuzz/turbojpeg-$(echo "$tj_version" | tr ':' '_')
  if [ ! -f "$tj_dir/lib/libturbojpeg.a" ]; then
    echo "fuzz_picture: building instrumented $tj_package $tj_version (log: $log)"
    : >"$log"
    BuildTurboJpeg || tj_dir=""
  fi
fi
if [ -z "$tj_dir" ]; then
  echo "fuzz_picture: no instrumented TurboJPEG ($tj_why); fuzzing against the system library"
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFROSTLUME_FUZZ=ON -DFROSTLUME_FUZZ_TURBOJPEG_DIR="$tj_dir" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_picture
[ -n "$build_only" ] && exit 0

scratch=$(mktemp -d "${TMPDIR:-/tmp}/frostlume-fuzz.XXXXXX")
mkdir "$scratch/corpus" "$scratch/artifacts"
cp tests/fuzz/corpus/* "$scratch/corpus/"

# Against the uninstrumented library libFuzzer sees only our own branches: the seeds are kept and
# crossed over evenly, or it would drop every coding variant but one.
blind=""
[ -z "$tj_dir" ] && blind="-keep_seed=1 -cross_over_uniform_dist=1"
# A picture at the size limits takes 15 to 30 s to decode under the sanitizers (8192 x 8192,
# baseline and progressive) on an idle machine, several times that on a busy one, and a few
# hundred arithmetic-coded bytes can claim one: only a unit well past that is a hang.
slowdown=${FROSTLUME_TEST_SLOWDOWN:-1}
case $slowdown in '' | *[!0-9]* | 0) slowdown=1 ;; esac
status=0
# shellcheck disable=SC2086
nice -n 10 build-fuzz/tests/fuzz/fuzz_picture -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=$((120 * slowdown)) -report_slow_units=10 -print_final_stats=1 \
    -dict=tests/fuzz/jpeg.dict $blind -artifact_prefix="$scratch/artifacts/" "$@" \
    "$scratch/corpus" >"$scratch/log" 2>&1 || status=$?

for slow in $(find "$scratch/artifacts" -type f -name 'slow-unit-*'); do
  echo "fuzz_picture: a slow unit (reported, not a failure): $(wc -c <"$slow") bytes, base64:"
  base64 "$slow"
  rm -f "$slow"
done
found=$(find "$scratch/artifacts" -type f)
if [ "$status" -eq 0 ] && [ -z "$found" ]; then
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$scratch/log" || true
  rm -rf "$scratch"
  echo "fuzz_picture: no findings in ${seconds} s"
  exit 0
fi
# The whole report, without the progress lines.
grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' "$scratch/log" || true
echo "fuzz_picture: FAILED (exit status $status); the inputs are kept in $scratch/artifacts"
for artifact in $found; do
  echo "--- $artifact ($(wc -c <"$artifact") bytes), base64:"
  base64 "$artifact"
done
exit 1
