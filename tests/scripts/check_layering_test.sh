#!/usr/bin/env bash
# scripts/check-layering passes on the project's tree and fails on each planted offence, naming
# the file; every case starts from a fresh copy of the tree.
set -uo pipefail
source_dir="${1:?usage: check_layering_test.sh SOURCE_DIR [BUILD_DIR]}"
script="$source_dir/scripts/check-layering"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/docs"
  # Hard links keep the copy cheap: cases only add files and rewrite others whole (sed -i).
  cp -al "$source_dir/src" "$source_dir/content" "$scratch/tree/"
  cp "$source_dir/docs/architecture.md" "$scratch/tree/docs/"
  cp "$source_dir/CMakeLists.txt" "$scratch/tree/"
}

plant() {  # FILE TEXT: a new file of the copy holding the line (never an existing, linked one)
  [ ! -e "$scratch/tree/$1" ] || { echo "plant: $1 exists"; exit 1; }
  mkdir -p "$(dirname "$scratch/tree/$1")"
  printf '%s\n' "$2" >"$scratch/tree/$1"
}

# library FOLDER SOURCE: a gv_<folder> library in the scratch build directory, of one object
# compiled from SOURCE (the linker would find what it leaves undefined in the other libraries).
library() {
  mkdir -p "$scratch/build/objects"
  printf '%s\n' "$2" >"$scratch/build/objects/planted_$1.cpp"
  "${CXX:-c++}" -c -o "$scratch/build/objects/planted_$1.cpp.o" "$scratch/build/objects/planted_$1.cpp" &&
    ar rcs "$scratch/build/libgv_$1.a" "$scratch/build/objects/planted_$1.cpp.o"
}

# expect NAME WANT MESSAGE-PATTERN SETUP...: WANT is pass (status 0), fail (1: an offence) or
# error (2: the rules cannot be read). A setup that makes $scratch/build has the check read it.
expect() {
  local name="$1" want="$2" pattern="$3"
  shift 3
  fresh_copy
  rm -rf "$scratch/build"
  "$@"
  local output status build=()
  [ -d "$scratch/build" ] && build=("$scratch/build")
  output=$("$script" "$scratch/tree" "${build[@]}" 2>&1)
  status=$?
  local code=0
  [ "$want" = fail ] && code=1
  [ "$want" = error ] && code=2
  if [ $status -ne $code ]; then
    echo "FAIL $name: expected status $code, got $status:"; echo "$output"; failures=$((failures + 1)); return
  fi
  if ! grep -q -- "$pattern" <<<"$output"; then
    echo "FAIL $name: output does not match '$pattern':"; echo "$output"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

nothing() { :; }
upward() { plant src/Objkr/planted.cpp '#include "render/view.h"'; }
upward_header() { plant src/core/planted.h '  #  include "fun3d/gameobject.h"'; }
downward() { plant src/render/planted.cpp '#include "Objkr/entity.h"'; }
unistd_in_game() { plant src/Terrain/planted.cpp '#include <unistd.h>'; }
unistd_in_content() { plant content/planted.cpp '#include <sys/stat.h>'; }
unistd_in_platform() { plant src/platform/planted.cpp '#include <unistd.h>'; }
sdl_in_game() { plant src/render/planted.cpp '#include <SDL2/SDL.h>'; }
unknown_folder() { plant src/newfolder/planted.cpp '#include "core/debug.h"'; }
order_drift() { sed -i 's/^set(GV_GAME_FOLDERS core Objkr Terrain/set(GV_GAME_FOLDERS core Terrain Objkr/' "$scratch/tree/CMakeLists.txt"; }
dp_call_in_game() { plant src/net/planted.cpp '    if (dpReceive(h, &from, &to, 0, buffer, &size) != 0) return;'; }
dax_call_in_content() { plant content/planted.cpp 'int Report(DpHandle* h) { return _dax9(h); }'; }
dp_header_in_game() { plant src/lobby/planted.cpp '#include "platform/netlib/dp.h"'; }
dp_named_in_a_comment() { plant src/net/planted.cpp '    NetLib().receive(h, &f, &t, 0, b, &n);  // as dpReceive(h, ...) does'; }
dp_call_in_the_library() { plant src/platform/netlib/planted.cpp 'int Drain(DpHandle* h) { return dpReceive(h, 0, 0, 0, 0, 0); }'; }
# At link level only: the terrain declares a renderer function itself and calls it, no include.
link_upward() {
  library Terrain 'void Planted_Sky(); void Terrain_Planted() { Planted_Sky(); }'
  library render 'void Planted_Sky() {}'
}
# The same call through a hook the terrain owns and the renderer fills: only downward needs.
link_through_hook() {
  library Terrain 'void (*g_plantedSky)() = nullptr; void Terrain_Planted() { if (g_plantedSky) g_plantedSky(); }'
  library render 'extern void (*g_plantedSky)(); void Planted_Sky() {} void Install() { g_plantedSky = Planted_Sky; }'
}
# An inline function used by both is defined weakly in each: that is no call up the order.
link_shared_inline() {
  library Terrain 'inline int Planted_Twice(int v) { return v * 2; } int Terrain_Planted(int v) { return Planted_Twice(v); }'
  library render 'inline int Planted_Twice(int v) { return v * 2; } int Render_Planted(int v) { return Planted_Twice(v) + 1; }'
}
link_no_libraries() { mkdir -p "$scratch/build"; }
no_order() { sed -i 's/^Layer order:/Layers:/' "$scratch/tree/docs/architecture.md"; }

# The project's own tree first: it must keep the rules the copies break, and so must its
# libraries when a build directory holding them is given.
output=$("$script" "$source_dir" 2>&1) || { echo "FAIL the project's tree:"; echo "$output"; failures=$((failures + 1)); }
if [ -n "${2:-}" ] && compgen -G "$2/libgv_*.a" >/dev/null; then
  output=$("$script" "$source_dir" "$2" 2>&1) ||
    { echo "FAIL the project's libraries in $2:"; echo "$output"; failures=$((failures + 1)); }
fi

expect "a copy of the tree"                    pass "keep the layer order" nothing
expect "an include down the order"             pass "keep the layer order" downward
expect "an upward include"                     fail "src/Objkr/planted.cpp:1: src/Objkr/ includes \"render/" upward
expect "an upward include in a header"         fail "src/core/planted.h:1: src/core/ includes \"fun3d/" upward_header
expect "<unistd.h> in a game folder"           fail "src/Terrain/planted.cpp:1: <unistd.h>" unistd_in_game
expect "<sys/stat.h> in the generator"         fail "content/planted.cpp:1: <sys/stat.h>" unistd_in_content
expect "an SDL header in a game folder"        fail "src/render/planted.cpp:1: <SDL2/SDL.h>" sdl_in_game
expect "<unistd.h> in the platform layer"      pass "keep the layer order" unistd_in_platform
expect "a folder missing from the order"       fail "src/newfolder/: the folder is not in the layer order" unknown_folder
expect "the build's order drifting"            fail "GV_GAME_FOLDERS" order_drift
expect "a dp* call in a game folder"           fail "src/net/planted.cpp:1: calls the session library's dpReceive directly" dp_call_in_game
expect "an _dax9 call in the generator"        fail "content/planted.cpp:1: calls the session library's _dax9" dax_call_in_content
expect "the library's dp.h in a game folder"   fail "src/lobby/planted.cpp:1: includes the session library's own platform/netlib/dp.h" dp_header_in_game
expect "a dp* name in a comment"               pass "keep the layer order" dp_named_in_a_comment
expect "a dp* call inside the library"         pass "keep the layer order" dp_call_in_the_library
expect "no documented order"                   error "no \"Layer order:\" line" no_order
expect "a call up the order at link level"     fail "gv_Terrain (planted_Terrain.cpp.o) needs Planted_Sky(), defined only in gv_render" link_upward
expect "the same call through a hook"          pass "no library of .* needs a symbol" link_through_hook
expect "an inline function both define"        pass "no library of .* needs a symbol" link_shared_inline
expect "a build directory without libraries"   error "no gv_<folder> library" link_no_libraries

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
