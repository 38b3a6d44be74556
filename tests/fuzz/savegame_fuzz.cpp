// Saved games and mission files are outside input: a file cut anywhere or with any bytes
// changed must load or be refused without harm, and a refused load must leave nothing behind.
// The input is the file itself; the seeds are the sample world's mission files and saved games
// of them in the text and the binary form. Every input loads over the sample world the build
// wrote for the tests, or, without it, over the part of the world a mission reads, written once
// before the first input.
//
// The seeds name two maps, and loading a map and building its path grid and regions is what a
// load spends nearly all its time on, none of it in the saved game's own reader. So each map is
// loaded by the real loader and planner once and then kept aside in a store of its own
// (terrain, path grid and planner): an input that names it again swaps it in, its terrain entity
// list emptied, as within one mission. A name the data holds no map for is refused, as the real
// loader refuses it.
//
// The seeds include the test script's map and saved games of it, so that the script base's state
// arrays are read as a saved game holds them; its class is registered with the world.
//
// The saved games' script state is read as the game reads it (plan, difficulty, camera,
// earthquake, timer, objectives, unit groups, audio messages): whatever it reads, the objectives
// panel holds at most 64 objectives.
#include <stdlib.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Objkr/animobj.h"
#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "array_script.h"
#include "content.h"
#include "fuzz_scratch.h"
#include "core/datafile.h"
#include "core/debug.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/world.h"
#include "fun3d/objectpool.h"
#include "interface/objectivepanel.h"
#include "mission_writer.h"
#include "missions/scriptstate.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "weapons/sceneeffects.h"

namespace {
struct Exited {};
void ThrowOnExit(int) { throw Exited{}; }

struct Fixture {
    std::string input;  // where each input is written for the loader
    std::unique_ptr<content::HeadlessWorld> world;
};

Fixture* g_fixture;

// One map as the real loader and planner left it: held in its stores while another is in use.
struct CachedMap {
    TerrainMapStore* terrain = TerrainMap_NewStore();
    PathSystemStore* paths = PathSystem_NewStore();
    TerrainEnvironment environment{};
    bool planned = false;  // the path system was built for it
    int loaded = 0;        // when the real loader loaded it
};

struct MapCache {
    bool (*load)(const char*) = nullptr;  // the real loader and planner set-up
    void (*plan)() = nullptr;
    std::map<std::string, CachedMap> maps;
    std::string current;  // the map in use; its stores are empty. Empty: none
    int loads = 0;
};
MapCache g_maps;

// Exchanges the map in use with the one in the stores.
void Exchange(CachedMap& map) {
    TerrainMap_Swap(map.terrain);
    PathSystem_Swap(map.paths);
    std::swap(Terrain_Environment(), map.environment);
}

void FreeCachedMaps() {
    for (auto& [name, map] : g_maps.maps) {
        TerrainMap_DeleteStore(map.terrain);
        PathSystem_DeleteStore(map.paths);
    }
    g_maps.maps.clear();
    g_maps.current.clear();
}

// The map a name stands for: the loader cuts the name at its last '.', and file names match in
// any case.
std::string MapKey(const std::string& name) {
    std::string stem = name;
    const size_t dot = stem.rfind('.');
    const size_t separator = stem.find_last_of("\\/");
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) stem.resize(dot);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return stem;
}

// At most this many maps are kept; the oldest goes first.
constexpr size_t kKeptMaps = 4;

// Whether the data holds the map's settings file, the first thing the real loader reads: a map
// without one is refused there (and the terrain held let go of).
bool MapSettingsExist(const std::string& name) {
    std::string stem = name;
    const size_t dot = stem.rfind('.');
    const size_t separator = stem.find_last_of("\\/");
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) stem.resize(dot);
    std::vector<char> bytes;
    return DataFile_Load((stem + ".TRN").c_str(), &bytes);
}

bool KeepOrLoadMap(const char* name) {
    const std::string wanted = MapKey(name ? name : "");
    Terrain_ClearEntityList();
    if (!g_maps.current.empty() && g_maps.current == wanted) return true;
    auto cached = g_maps.maps.find(wanted);
    // A name the data has no map for fails as the real loader fails it, and the map in use stays.
    if (cached == g_maps.maps.end() && !MapSettingsExist(wanted)) return false;
    if (!g_maps.current.empty()) Exchange(g_maps.maps[g_maps.current]);  // put aside
    g_maps.current.clear();
    if (cached != g_maps.maps.end()) {
        Exchange(cached->second);
        g_maps.current = wanted;
        return true;
    }
    if (!g_maps.load(name)) return false;
    if (g_maps.maps.size() >= kKeptMaps) {
        auto oldest = g_maps.maps.begin();
        for (auto it = g_maps.maps.begin(); it != g_maps.maps.end(); ++it)
            if (it->second.loaded < oldest->second.loaded) oldest = it;
        TerrainMap_DeleteStore(oldest->second.terrain);
        PathSystem_DeleteStore(oldest->second.paths);
        g_maps.maps.erase(oldest);
    }
    g_maps.maps[wanted].loaded = ++g_maps.loads;
    g_maps.current = wanted;
    return true;
}

void KeepOrBuildPlanner() {
    auto map = g_maps.maps.find(g_maps.current);
    if (map != g_maps.maps.end() && map->second.planned && PathGrid_Exists() && PathPlanner_IsReady()) return;
    g_maps.plan();
    if (map != g_maps.maps.end()) map->second.planned = true;
}

void SetUp() {
    auto* f = new Fixture;
    Plat_Init(BackendKind::Headless);
    // A load sets the game clock, which waits for the next millisecond: on the virtual clock
    // that wait costs nothing.
    Plat_UseVirtualClock(0);
    Plat_SetExitHook(ThrowOnExit);
    Debug_SetOutputMode(kDebugOutNone);
    // Scratch under $TMPDIR, removed when the run ends.
    const std::string dir = FuzzScratchDir("save");
    std::string data = dir + "/data";
#ifdef GV_SAMPLE_WORLD
    // The build's world, read only (the game writes into its profile alone).
    if (std::filesystem::exists(GV_SAMPLE_WORLD "/written")) data = GV_SAMPLE_WORLD "/world";
#endif
    std::string error;
    if (data == dir + "/data" && !content::WriteMissionData(data, &error)) {
        std::fprintf(stderr, "savegame_fuzz: cannot write the sample world: %s\n", error.c_str());
        std::abort();
    }
    const std::string profile = dir + "/profile";
    std::filesystem::create_directories(profile);
    f->input = profile + "/fuzz.sav";
    f->world = std::make_unique<content::HeadlessWorld>(data, profile);
    if (!f->world->Ready()) {
        std::fprintf(stderr, "savegame_fuzz: the sample world's index does not load\n");
        std::abort();
    }
    content::ArrayScript_Register();
    g_maps.load = Seam_World().terrainLoadMap;
    g_maps.plan = Seam_Ai().pathPlannerInit;
    Seam_World().terrainLoadMap = KeepOrLoadMap;
    Seam_Ai().pathPlannerInit = KeepOrBuildPlanner;
    g_fixture = f;
    // The world lets go of its index and archives before the leak check at exit (and before
    // the scratch folder goes).
    std::atexit([] {
        FreeCachedMaps();
        g_fixture->world.reset();
    });
}
}  // namespace

// Writing the world takes seconds: done once, before the first input and outside the
// per-input time limit.
//
// A load touches some 20 000 coverage features; the entropic schedule's bookkeeping over them
// after every input costs more than the load itself, so this target schedules its inputs plainly
// (-entropic=0) unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char plain[] = "-entropic=0";
    bool given = false;
    for (int i = 0; i < *argc; ++i) given = given || std::strncmp((*argv)[i], "-entropic=", 10) == 0;
    if (!given) {
        args.assign(*argv, *argv + *argc);
        args.push_back(plain);
        args.push_back(nullptr);
        *argc = static_cast<int>(args.size()) - 1;
        *argv = args.data();
    }
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = *g_fixture;
    FILE* file = std::fopen(f.input.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        if (!SaveGame_Load(f.input.c_str()) && !GameObject_List().empty()) __builtin_trap();  // a refused load left objects
    } catch (const Exited&) {
    }
    ObjectivePanel& panel = ObjectivePanel_Instance();
    if (panel.objectives.size() > size_t(kObjectiveLimit)) __builtin_trap();
    panel.ClearObjectives();
    // An earthquake a loaded game started goes with it.
    Quake_Effect().Stop();
    ScriptState_Reset();
    f.world->Reset();
    // The models' animation blocks go with the mission, as at the game's mission end; kept, they
    // would pile up input after input (and every input would look like a leak to the fuzzer).
    AnimObj_Reset();
    Plat_ClearMessageBoxLog();  // the warnings of a refused file
    return 0;
}
