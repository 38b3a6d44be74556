#!/usr/bin/env bash
# scripts/fuzz-run over stand-in targets that answer like libFuzzer: the budget is shared out,
# every target gets a length limit no smaller than its largest seed, a fixed seed and an emptied
# scratch corpus, and a target that finds a crash fails the run with its reproducer shown.
#
# usage: fuzz_run_test.sh SOURCE_DIR
set -uo pipefail
run="$1/scripts/fuzz-run"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if ! "${@:2}"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

# A stand-in target: records its arguments, lists the scratch corpus it was handed (the first
# directory), and crashes with a reproducer when its name says so.
make_target() {  # make_target BUILD NAME
  mkdir -p "$1/tests/fuzz"
  cat >"$1/tests/fuzz/$2" <<'EOF'
#!/usr/bin/env bash
name="$(basename "$0")"
log="$(dirname "$0")/$name.args"
printf '%s\n' "$@" >"$log"
for arg in "$@"; do
  case "$arg" in
    -*) ;;
    *) ls -A "$arg" >"$log.corpus"; break ;;
  esac
done
prefix="$(printf '%s\n' "$@" | sed -n 's/^-artifact_prefix=//p')"
case "$name" in
  crash_*)
    echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"
    echo "#42	NEW    cov: 10 ft: 12 corp: 2/7b exec/s: 0 rss: 30Mb"
    printf 'x' >"${prefix}crash-1"
    echo "artifact_prefix='$prefix'; Test unit written to ${prefix}crash-1"
    exit 1 ;;
esac
echo "Done 500 runs in 2 second(s)"
echo "stat::number_of_executed_units: 500"
echo "stat::average_exec_per_sec:     250"
EOF
  chmod +x "$1/tests/fuzz/$2"
}

# Two good targets, one with a seed larger than the default length limit; a stale input in a
# scratch corpus left by an earlier run.
good="$scratch/good"
make_target "$good" alpha_fuzz
make_target "$good" beta_fuzz
mkdir -p "$good/fuzz-seeds/alpha_fuzz" "$good/fuzz-seeds/beta_fuzz" "$good/fuzz-work/alpha_fuzz/corpus"
head -c 10000 /dev/zero >"$good/fuzz-seeds/alpha_fuzz/big"
printf 'tiny' >"$good/fuzz-seeds/beta_fuzz/small"
printf 'stale' >"$good/fuzz-work/alpha_fuzz/corpus/old"
out="$(GV_FUZZ_SECONDS=20 "$run" "$good" 2>&1)"
status=$?
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2
cap=$((20 * jobs / (4 * 2)))
[ "$cap" -ge 3 ] || cap=3  # a start-up and a few thousand runs
check "two good targets pass" test "$status" -eq 0
check "the summary line" grep -qx "fuzz: 2 passed, 0 failed" <<<"$out"
check "a line per target with its runs and rate" grep -q "^alpha_fuzz .* 500 runs .* 250 exec/s .* ok (500 runs)" <<<"$out"
check "a data file's target runs its minimum" grep -qx -- "-runs=2000" "$good/tests/fuzz/alpha_fuzz.args"
check "within its cap of the budget" grep -qx -- "-max_total_time=$cap" "$good/tests/fuzz/alpha_fuzz.args"
check "a fixed seed" grep -qx -- "-seed=1" "$good/tests/fuzz/beta_fuzz.args"
check "no symbolizer for new functions" grep -qx -- "-print_funcs=0" "$good/tests/fuzz/beta_fuzz.args"
check "the length limit covers the largest seed" grep -qx -- "-max_len=10000" "$good/tests/fuzz/alpha_fuzz.args"
check "the length limit never below the default" grep -qx -- "-max_len=4096" "$good/tests/fuzz/beta_fuzz.args"
check "the scratch corpus starts empty" test ! -s "$good/tests/fuzz/alpha_fuzz.args.corpus"
check "the seeds come after the scratch corpus" grep -qx "$good/fuzz-seeds/alpha_fuzz" "$good/tests/fuzz/alpha_fuzz.args"

# The argument overrides the environment's total.
GV_FUZZ_SECONDS=20 "$run" "$good" 40 >/dev/null 2>&1
cap=$((40 * jobs / (4 * 2)))
[ "$cap" -ge 3 ] || cap=3
check "the total from the argument" grep -qx -- "-max_total_time=$cap" "$good/tests/fuzz/alpha_fuzz.args"

# Targets of outside input share the budget by weight, less a second's start-up each: a weighted
# one takes its weight's part, the others the rest; no minimum of runs stops them.
GV_FUZZ_OUTSIDE="alpha_fuzz beta_fuzz" GV_FUZZ_WEIGHTS="alpha_fuzz=3" "$run" "$good" 8 >/dev/null 2>&1
shared=$((8 * jobs - 2))
unweighted=$((shared / 4))
[ "$unweighted" -ge 2 ] || unweighted=2
check "a weighted target's share" grep -qx -- "-max_total_time=$((shared * 3 / 4))" "$good/tests/fuzz/alpha_fuzz.args"
check "an unweighted target's share" grep -qx -- "-max_total_time=$unweighted" "$good/tests/fuzz/beta_fuzz.args"
check "an outside target has no run limit" test -z "$(grep -- "-runs=" "$good/tests/fuzz/alpha_fuzz.args")"
# A long budget is a soak of the outside input: the data files' target still stops at its runs.
out="$(GV_FUZZ_OUTSIDE="beta_fuzz" GV_FUZZ_MIN_RUNS=3000 "$run" "$good" 3600 2>&1)"
check "a soak's data target runs its minimum" grep -qx -- "-runs=3000" "$good/tests/fuzz/alpha_fuzz.args"
soak=$(sed -n 's/^-max_total_time=//p' "$good/tests/fuzz/beta_fuzz.args")
check "a soak's outside target takes the rest" test "${soak:-0}" -ge $((3600 * jobs * 9 / 10)) -a "${soak:-0}" -le $((3600 * jobs))
check "the plan is told" grep -q "1 of outside input share" <<<"$out"

# A crash fails the run: its report and its reproducer are printed, progress lines are not.
bad="$scratch/bad"
make_target "$bad" alpha_fuzz
make_target "$bad" crash_fuzz
mkdir -p "$bad/fuzz-seeds/alpha_fuzz" "$bad/fuzz-seeds/crash_fuzz"
printf 'a' >"$bad/fuzz-seeds/alpha_fuzz/a"
printf 'c' >"$bad/fuzz-seeds/crash_fuzz/c"
out="$("$run" "$bad" 2 2>&1)"
status=$?
check "a crash fails the run" test "$status" -eq 1
check "the summary counts it" grep -qx "fuzz: 1 passed, 1 failed" <<<"$out"
check "the crash is named" grep -q "^crash_fuzz .*FAILED: crash" <<<"$out"
check "its report is shown" grep -q "AddressSanitizer: heap-buffer-overflow" <<<"$out"
check "its reproducer is shown" grep -qx "==== reproducer: $bad/fuzz-work/crash_fuzz/crash-1" <<<"$out"
check "progress lines are left out" test -z "$(grep '^#42' <<<"$out")"
summary="$bad/fuzz-work/fuzz-failures.txt"
check "the failure summary names the target" grep -qx "fuzz target crash_fuzz: FAILED: crash (exit 1)" "$summary"
check "and holds its report" grep -q "AddressSanitizer: heap-buffer-overflow" "$summary"
check "and its reproducer in base64" grep -qx "$(printf 'x' | base64)" "$summary"
check "a passing target is not in it" test -z "$(grep alpha_fuzz "$summary")"

# A run that ends prints the summary after its time table, and keeps its exit status either way.
times="$1/scripts/ci-times"
out="$(bash -c "set -euo pipefail; source '$times'; ci_last_words '$summary'; exit 3" 2>&1)"
check "the run's status is kept" test $? -eq 3
check "the summary comes last" grep -q "crash_fuzz" <<<"$(sed -n '/== Where the time went/,$p' <<<"$out")"
"$run" "$good" 2 >/dev/null 2>&1
bash -c "set -euo pipefail; source '$times'; ci_last_words '$good/fuzz-work/fuzz-failures.txt'" >/dev/null 2>&1
check "an empty summary leaves a passing run passing" test $? -eq 0

# A target without seeds fails; a directory without targets is refused.
mkdir -p "$scratch/noseeds"
make_target "$scratch/noseeds" alpha_fuzz
"$run" "$scratch/noseeds" 1 >"$scratch/noseeds.out" 2>&1
check "a target without seeds fails" test $? -eq 1
check "and says so" grep -q "no seed corpus" "$scratch/noseeds.out"
mkdir -p "$scratch/empty"
"$run" "$scratch/empty" 1 >/dev/null 2>&1
check "no targets is an error" test $? -eq 2
"$run" "$good" 0 >/dev/null 2>&1
check "a zero budget is refused" test $? -eq 2

[ "$failures" -eq 0 ] && echo "fuzz-run: all checks passed"
[ "$failures" -eq 0 ]
