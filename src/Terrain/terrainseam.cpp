// The mission's map as the saved games load and save it; points the game loop's terrain calls,
// the model reader's headlight masks and the entity table's ground darkening at the terrain map.
#include "Objkr/entity.h"
#include "Objkr/objload.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/seams/shell.h"
#include "core/seams/world.h"
#include "core/playerdef.h"

namespace {
constexpr int kPlayerDefTerrainDetail = 71;  // the terrain drawing mode
}  // namespace

// The zone files are read once without the fatal check first, so that a mission naming a map
// that cannot be loaded fails its load instead of ending the program.
bool Terrain_LoadMissionMap(const char* name) {
    Terrain_SetFileName(name);
    if (!Terrain_ReadZoneFiles()) {
        Terrain_FreeAll();
        return false;
    }
    return Terrain_LoadMap(name, PlayerDef_ClampByteOf(PlayerDef_Record(), kPlayerDefTerrainDetail, 0, 3)) != 0;
}

bool Terrain_SaveMap(const char* path) { return Terrain_SaveZoneFiles(path) != 0; }
bool Terrain_WasEdited() { return TerrainModified != 0; }

Vector Terrain_MapCentre() {
    const float x = 0.5f * (TerrainBounds.minXm + TerrainBounds.maxXm);
    const float z = 0.5f * (TerrainBounds.minZm + TerrainBounds.maxZm);
    return Vector{x, Terrain_GetHeight(x, z), z};
}

void Terrain_InstallSeam() {
    WorldSeam& s = Seam_World();
    s.terrainLoadMap = Terrain_LoadMissionMap;
    ObjLoad_Services().terrainAddEntity = Terrain_AddEntity;
    Objkr_Services().darkenUnderObject = Terrain_DarkenUnderObject;
}
