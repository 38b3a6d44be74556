#!/usr/bin/env bash
# scripts/check-tables passes on the project's tree, fails on a planted entry that a table's
# install fills but nothing calls (naming it, also when other records have a call of that name),
# and passes again once a caller uses it.
set -uo pipefail
source_dir="${1:?usage: check_tables_test.sh SOURCE_DIR}"
script="$source_dir/scripts/check-tables"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/docs"
  # Hard links keep the copy cheap: cases rewrite files whole through a new file, never in place.
  cp -al "$source_dir/src" "$source_dir/content" "$scratch/tree/"
  cp "$source_dir/docs/architecture.md" "$scratch/tree/docs/"
}

# rewrite FILE SED-EXPRESSION: the copy's file replaced by a new one (its link to the tree broken)
rewrite() {
  sed "$2" "$scratch/tree/$1" >"$scratch/tree/$1.new" && mv "$scratch/tree/$1.new" "$scratch/tree/$1"
}

expect() {  # NAME WANT(0|1) PATTERN: runs the check on the copy as it stands
  local out status
  out=$("$script" "$scratch/tree" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ] || ! grep -qE -- "$3" <<<"$out"; then
    echo "FAIL $1: status $status (want $2), output:"
    echo "$out" | head -20
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

fresh_copy
expect "the tree as it is" 0 '^$|.*'

# An entry in the audio seam that its stand-in fills and nothing calls.
fresh_copy
rewrite src/core/seams/audio.h 's|^struct AudioSeam {|&\n    void (*plantedNobodyCalls)(int level);|'
rewrite src/core/seams/audio.cpp '0,/seam\.[A-Za-z]* = /s||seam.plantedNobodyCalls = [](int) {};\n    &|'
expect "a filled entry without a caller" 1 'Seam_Audio\(\)\.plantedNobodyCalls .*nothing calls it'

# The same entry with one caller in the game passes.
printf '%s\n' '#include "core/seams/audio.h"' 'void PlantedCaller() { Seam_Audio().plantedNobodyCalls(3); }' \
  >"$scratch/tree/src/audio/planted_caller.cpp"
expect "the entry once something calls it" 0 '^$|.*'

# An entry whose name the game calls through other records (`->Draw(` of the display elements,
# in files that never name the audio seam) is still an entry nothing calls.
fresh_copy
rewrite src/core/seams/audio.h 's|^struct AudioSeam {|&\n    void (*Draw)(int level);|'
rewrite src/core/seams/audio.cpp '0,/seam\.[A-Za-z]* = /s||seam.Draw = [](int) {};\n    &|'
expect "an entry named as another record's call" 1 'Seam_Audio\(\)\.Draw .*nothing calls it'

# A function-pointer parameter of an entry is no entry of its own.
fresh_copy
rewrite src/core/seams/audio.h 's|^struct AudioSeam {|&\n    void (*plantedWithCallback)(void (*plantedParameter)(int));|'
printf '%s\n' '#include "core/seams/audio.h"' 'void PlantedCaller() { Seam_Audio().plantedWithCallback(nullptr); }' \
  >"$scratch/tree/src/audio/planted_caller.cpp"
expect "a parameter of an entry's type" 0 '^$|.*'

# An entry of a function-pointer type (the network's readers) that nothing calls fails the same way.
fresh_copy
rewrite src/net/nethandlers.h 's|^struct NetHandlers {|&\n    NetMessageReader plantedReader;|'
expect "a reader entry without a caller" 1 'Net_Handlers\(\)\.plantedReader .*nothing calls it'

# A table the page names that the code no longer has is no pass.
fresh_copy
rewrite docs/architecture.md 's|^## Seams and services tables|&\n\nThe planted table `Planted_Table()`: nothing.|'
mkdir -p "$scratch/tree/src/planted"
printf '%s\n' 'struct PlantedTable;' 'PlantedTable& Planted_Table();' >"$scratch/tree/src/planted/planted.h"
expect "a named table whose struct is gone" 2 'no header defines struct PlantedTable'

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
