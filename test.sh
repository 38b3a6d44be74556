#!/usr/bin/env bash
# Installs what is missing, builds the test configuration once (clang, ASan + UBSan, with the
# fuzz targets) and runs every test, then prints where the time went.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ci-times
status=0
ci_phase install ./scripts/deps.sh
# Includes keep the layer order of docs/architecture.md (cheap, so it runs first).
ci_phase layering ./scripts/check-layering
# One build serves the tests and the fuzz targets: every library carries the fuzzer's coverage
# hooks, and only the fuzz targets link the fuzzing engine (scripts/configure-test).
ci_phase configure ./scripts/configure-test build-test
ci_phase build cmake --build build-test
# No library calls a later layer's function that the linker finds by itself (no include shows it).
ci_phase layering-libraries ./scripts/check-layering . build-test
# The play walks, played as a player plays them, on the game a player builds: a Release gvtool of
# its own (no tests, only that target) and its data; scripts/play-walks.list names the walks that
# must win on every seed and delay, the maps where fire must matter and those an idle player must
# not win. They build and play in the background at the lowest priority while the fuzz targets and
# the tests run, on the cores those leave idle (the tests' game processes wait on their network
# and clocks much of the time); a walk's frames do not depend on how fast it runs. The phases
# walks-build and walks below wait for what is left of each. clang at -O1 compiles the game in
# half the time of the default compiler at -O3, and the walks play the same frames either way.
# A build-walks configured with another compiler (an older run's) cannot switch: it starts again.
if [ -f build-walks/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-walks/CMakeCache.txt; then
  rm -rf build-walks
fi
mkdir -p build-walks
rm -f build-walks/build.rc
(
  rc=0
  nice -n 19 bash -c "CC=clang CXX=clang++ cmake -S . -B build-walks -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE='-O1 -DNDEBUG' -DCMAKE_CXX_FLAGS_RELEASE='-O1 -DNDEBUG' -DGV_TESTS=OFF -DGV_BENCH=OFF &&
    cmake --build build-walks --target gvtool && build-walks/gvtool content build-walks/data >/dev/null" \
    >build-walks/build.log 2>&1 || rc=$?
  echo $rc >build-walks/build.rc
  [ $rc -eq 0 ] || exit $rc
  nice -n 19 ./scripts/check-walks build-walks >build-walks/walks.log 2>&1
) &
walks_pid=$!
walks_build_done() {
  while [ ! -s build-walks/build.rc ] && kill -0 "$walks_pid" 2>/dev/null; do sleep 1; done
  local rc
  rc=$(cat build-walks/build.rc 2>/dev/null || echo 1)
  if [ "$rc" != 0 ]; then
    tail -n 40 build-walks/build.log
    echo "walks-build failed (rc $rc): the whole log is build-walks/build.log"
    return 1
  fi
}
walks_done() {
  local rc=0
  wait "$walks_pid" || rc=$?
  cat build-walks/walks.log 2>/dev/null
  return $rc
}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The parsers of outside input get a short fuzzing run from fixed seeds: one budget shared by
# every target, spread over the cores.
ci_phase fuzz ./scripts/fuzz-run build-test "${GV_FUZZ_SECONDS:-60}" || status=1
ci_last_words build-test/fuzz-work/fuzz-failures.txt
# Every other test, the display ones (label gl) under a virtual X server. Each test binary runs
# its tests in one process, in an order shuffled by one seed for the whole run.
export GV_TEST_SEED="${GV_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}"
echo "Test order seed $GV_TEST_SEED (replay with GV_TEST_SEED=$GV_TEST_SEED ./test.sh)"
ctest_log=build-test/ctest.log
ci_phase tests bash -c "set -o pipefail; cd build-test && xvfb-run -a -s '-screen 0 1280x1024x24' \
  ctest --output-on-failure -LE fuzz -j $(nproc) | tee ctest.log" || status=1
ci_tests "$ctest_log"
# The play walks started above: what is left of their build, then of their play.
ci_phase walks-build walks_build_done || status=1
ci_phase walks walks_done || status=1
exit $status
