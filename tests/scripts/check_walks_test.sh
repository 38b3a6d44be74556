#!/usr/bin/env bash
# scripts/check-walks over a stand-in gvtool whose results are fixed by map and switches: a list
# whose runs keep their rules passes; a win walk lost on one seed, an idle win, a no-fire win, a
# walk lost after its save and load, and a malformed list each fail it; --write-doc replaces only what lies between the doc's markers.
set -uo pipefail
source_dir="$1"
check="$source_dir/scripts/check-walks"
work="$(mktemp -d /tmp/gvwalks-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

build="$work/build"
mkdir -p "$build/data"
# gvtool walk DATA MAP.qmn WALK -play [switches]: fight wins unless it cannot fire or nobody
# plays; misn01 is lost on seed 2; misn02b is won by an idle player; misn03 wins without fire;
# misn04 wins with a result line far longer than a pipe holds; misn05 is lost once saved and loaded.
cat >"$build/gvtool" <<'STUB'
#!/usr/bin/env bash
map="${3%.qmn}" args=" ${*:5} " idle=0
[ "$(cat "$4")" = play ] && idle=1
won() { echo "mission x"; echo "won ${map}w1.des 100.00 3000"; exit 0; }
lost() { echo "lost ${map}l1.des 50.00 1500"; exit 0; }
case "$map" in
  fight) [[ $idle -eq 0 && "$args" != *" -nofire "* ]] && won; lost ;;
  misn01) [[ "$args" == *" -seed 2 "* ]] && { echo "stuck 12 400"; exit 0; }; won ;;
  misn02b) won ;;
  misn03) [[ $idle -eq 1 ]] && lost; won ;;
  misn05) [[ "$args" == *" -save "* ]] && lost; won ;;
  misn04) [[ $idle -eq 1 ]] && lost; echo "won ${map}w1.des 100.00 3000 $(head -c 300000 /dev/zero | tr '\0' x)"; exit 0 ;;
esac
lost
STUB
chmod +x "$build/gvtool"

run() {  # run LIST_TEXT [more check-walks arguments]: sets out and rc
  printf '%s\n' "$1" >"$work/list"
  shift
  out=$("$check" "$build" --list "$work/list" "$@" 2>&1)
  rc=$?
}

run $'# comment\nwin fight\nnofire fight\nidle fight\nsave fight'
[ $rc -eq 0 ] || fail "rules kept: exit $rc: $out"
[ "$(echo "$out" | grep -c '^| fight ')" -eq 11 ] || fail "rules kept: not 8 win, 1 no-fire, 1 idle and 1 save rows: $out"
echo "$out" | grep -q '^| fight *| -seed 6 *| won ' || fail "rules kept: no won row on seed 6: $out"
echo "$out" | grep -q '^| fight *| -save *| won ' || fail "rules kept: no won row saved and loaded: $out"
echo "$out" | grep -q '^| fight *| -delay 1.0 *| won ' || fail "rules kept: no won row with the 1.0 s delay: $out"

# A table longer than a pipe holds is read whole: a reader that stops at its first row does not
# fail a run whose rules were kept.
run "win misn04"
[ $rc -eq 0 ] || fail "a long table: exit $rc, not 0"

cases=("win misn01|a win walk lost on seed 2" "idle misn02b|an idle win" "nofire misn03|a no-fire win"
  "save misn05|a walk lost after its save and load")
for c in "${cases[@]}"; do
  run "${c%%|*}"
  [ $rc -eq 1 ] || fail "${c#*|}: exit $rc, not 1: $out"
done
run "win misn01"
[ -f "$build/play-walks-failed/seed2/misn01.log" ] || fail "the failed variant's log is not kept"

for bad in "win" "won fight" "win fight extra"; do
  run "$bad"
  [ $rc -eq 2 ] || fail "list line \"$bad\": exit $rc, not 2"
done

doc="$work/doc.md"
begin='<!-- the walks table: scripts/check-walks BUILD --write-doc writes it -->'
end='<!-- end of the walks table -->'
printf 'before\n%s\nold row\n%s\nafter\n' "$begin" "$end" >"$doc"
run "win fight" --write-doc --doc "$doc"
[ $rc -eq 0 ] || fail "write-doc: exit $rc: $out"
grep -q 'old row' "$doc" && fail "write-doc: the old table stays"
[ "$(head -n 1 "$doc")" = before ] && [ "$(tail -n 1 "$doc")" = after ] || fail "write-doc: the text around the table changed"
[ "$(grep -c '^| fight ' "$doc")" -eq 8 ] || fail "write-doc: not the eight rows: $(cat "$doc")"
printf 'no markers\n' >"$doc"
run "win fight" --write-doc --doc "$doc"
[ $rc -eq 2 ] || fail "write-doc without markers: exit $rc, not 2"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "check-walks: every case as expected"
