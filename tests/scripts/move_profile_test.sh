#!/usr/bin/env bash
# scripts/move-profile on a fixture: a data directory as an earlier version left it (the world's
# files and the player's among them) and a profile directory that already holds some of the
# player's files. Every one of the player's files ends in the profile with its bytes, none is
# overwritten blindly, the world's own files stay, and a second run moves nothing.
set -euo pipefail
source_dir="$1"
move="$source_dir/scripts/move-profile"
work="$(mktemp -d /tmp/gvmove-XXXXXX)"
trap 'rm -rf "$work"' EXIT
data="$work/data"
profile="$work/profile"
mkdir -p "$data/save" "$data/addon" "$data/tovak" "$profile/save"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The world's own files: these stay.
printf 'kolta' >"$data/kolta.zix"
printf 'world keys' >"$data/tovak/keyboard.std"
printf 'addon text' >"$data/addon/addon.txt"
printf 'world map' >"$data/input.map.generated"
printf 'flag one' >"$data/flag0001.bmp"  # the lobby's flags, which its flag picker reads here
printf 'flag two' >"$data/FLAG0002.BMP"
# The player's files, each with bytes of its own.
printf 'player settings' >"$data/QMPLYR.DEF"
printf 'rebound keys' >"$data/input.map"
chmod 0444 "$data/input.map"
printf 'slot one' >"$data/save/game1.sav"
printf 'slot two, newer here' >"$data/save/game2.sav"
printf 'slot three, older here' >"$data/save/game3.sav"
printf 'same bytes' >"$data/save/game4.sav"
printf 'shot' >"$data/SCR0000.pcx"
printf 'map picture' >"$data/fight.BMP"
printf 'symbols' >"$data/symlog.txt"
printf 'scratch' >"$data/temp.map"
printf 'render' >"$data/RENDER.CFG"  # a name in another case
printf 'light' >"$data/addon/sample.LGT"
# What the profile holds already: one older, one newer, one the same.
printf 'slot two, older in the profile' >"$profile/save/game2.sav"
printf 'slot three, newer in the profile' >"$profile/save/game3.sav"
printf 'same bytes' >"$profile/save/game4.sav"
touch -d '2020-01-01' "$profile/save/game2.sav" "$data/save/game3.sav"
touch -d '2021-01-01' "$data/save/game2.sav" "$profile/save/game3.sav"

err="$("$move" "$data" "$profile" 2>&1)"

expect() {  # expect FILE BYTES
  if [ ! -f "$1" ]; then
    fail "${1#"$work"/} is missing"
  elif [ "$(cat "$1")" != "$2" ]; then
    fail "${1#"$work"/} holds '$(cat "$1")', not '$2'"
  fi
}
for name in QMPLYR.DEF input.map save/game1.sav SCR0000.pcx fight.BMP symlog.txt temp.map RENDER.CFG \
            addon/sample.LGT; do
  [ ! -e "$data/$name" ] || fail "$name is still in the data directory"
done
expect "$profile/QMPLYR.DEF" 'player settings'
expect "$profile/input.map" 'rebound keys'
expect "$profile/save/game1.sav" 'slot one'
expect "$profile/save/game2.sav" 'slot two, newer here'
expect "$profile/save/game2.sav.older" 'slot two, older in the profile'
expect "$profile/save/game3.sav" 'slot three, newer in the profile'
expect "$profile/save/game3.sav.older" 'slot three, older here'
expect "$profile/save/game4.sav" 'same bytes'
[ ! -e "$profile/save/game4.sav.older" ] || fail "identical copies kept twice"
expect "$profile/SCR0000.pcx" 'shot'
expect "$profile/fight.BMP" 'map picture'
expect "$profile/symlog.txt" 'symbols'
expect "$profile/temp.map" 'scratch'
expect "$profile/RENDER.CFG" 'render'
expect "$profile/addon/sample.LGT" 'light'
[ ! -e "$data/save" ] || fail "the emptied save directory stayed"
for name in kolta.zix tovak/keyboard.std addon/addon.txt input.map.generated flag0001.bmp FLAG0002.BMP; do
  [ -f "$data/$name" ] || fail "the world's $name was moved"
  [ ! -e "$profile/$name" ] || fail "the world's $name reached the profile"
done
grep -q 'save/game2.sav was in both' <<<"$err" || fail "no word on game2.sav: $err"
grep -q 'save/game3.sav was in both' <<<"$err" || fail "no word on game3.sav: $err"
grep -q "moved 11 of the player's files from $data to the profile directory $profile" <<<"$err" ||
  fail "no summary line: $err"

# Nothing left: a second run moves nothing and says nothing.
before="$(cd "$profile" && find . -type f -exec cksum {} + | sort)"
again="$("$move" "$data" "$profile" 2>&1)"
[ -z "$again" ] || fail "the second run said: $again"
[ "$(cd "$profile" && find . -type f -exec cksum {} + | sort)" = "$before" ] || fail "the second run changed the profile"

# The world's own key map stays; the same directory as data and profile moves nothing.
printf 'world map' >"$data/input.map"
"$move" "$data" "$profile" 2>/dev/null
expect "$data/input.map" 'world map'
printf 'settings' >"$data/QMPLYR.DEF"
"$move" "$data" "$data" 2>/dev/null
expect "$data/QMPLYR.DEF" 'settings'

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "move-profile: all cases passed"
