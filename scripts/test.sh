#!/usr/bin/env bash
# Every test: C++ unit tests, Python tests, the C++ tests again under
# AddressSanitizer/UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time.  FUZZ_SECONDS sets that time per target.
source "$(dirname "$0")/env.sh"
FUZZ_SECONDS="${FUZZ_SECONDS:-30}"

echo "== build (module, C++ tests, benchmarks)"
VHC_BUILD_TESTS=ON VHC_BUILD_BENCH=ON "$ROOT/scripts/build.sh"

echo "== source checks"
for c in scripts/checks/*.sh; do [ -e "$c" ] || continue; echo "-- $c"; bash "$c"; done

echo "== C++ unit tests"
ctest --test-dir build/release --output-on-failure -j "$JOBS"

echo "== Python tests"
python -m pytest -q -p no:cacheprovider tests/python

echo "== sanitizer build (C++ tests, fuzz targets)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVHC_BUILD_MODULE=OFF -DVHC_BUILD_TESTS=ON -DVHC_FUZZ=ON -DVHC_SANITIZE=ON >/dev/null
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$JOBS"

echo "== fuzzing (${FUZZ_SECONDS}s per target)"
for f in build/asan/fuzz_*; do
  [ -x "$f" ] || continue
  name="${f##*/fuzz_}"
  work="build/fuzz-corpus/$name"
  mkdir -p "$work"
  seeds=(); [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$f" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" "${seeds[@]}" 2> "build/fuzz-$name.log" || { tail -n 60 "build/fuzz-$name.log"; exit 1; }
  echo "fuzz_$name: $(grep -c '' "build/fuzz-$name.log") log lines, clean"
done
echo "== all tests passed"
