/*
 * Holds the loaded terrain map: a zone map of 128-cell zones, block tables that send each
 * zone-sized block of the world to its height, material and light data, and the list of terrain
 * entities. Terrain_LoadMap sets the order: the file name gives the ".TRN" settings,
 * Terrain_ReadZoneFiles reads the size and the .HGT and .MAT images, Terrain_LoadZone points each
 * zone into the height image, and Terrain_Init builds the block tables, bounds and derived tables.
 * Cell lookups clamp coordinates and go through the block tables, whose unused entries point at
 * shared default blocks. TerrainMap_Swap trades the whole state with a store, so a second map can
 * be kept aside.
 */
#include "Terrain/terramap.h"

#include "Objkr/entitysvc.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/configfile.h"
#include "core/debug.h"
#include "core/zix.h"
#include "platform/durable.h"
#include "platform/paths.h"
#include "platform/statereset.h"

// Zone number (counted from 0, row by row) of each zone-map square, or kNoZone where the map has
// no zone; a square is kZoneCells by kZoneCells cells.
uint8_t ZoneMap[kZoneMapSize][kZoneMapSize];
// One entry per 128 by 128 cell block of the world, offset by kBlockTableOrigin from the zone map;
// height entries without a zone point at g_defaultHeightBlock and material entries at
// g_zeroMaterialBlock, while light entries hold a block number into TerrainLightMap, not a
// pointer.
uint16_t* HeightBlockTable[kBlockTableSize * kBlockTableSize];
uint16_t* MaterialBlockTable[kBlockTableSize * kBlockTableSize];
uint8_t LightBlockTable[kBlockTableSize * kBlockTableSize];
TerrainBoundsInfo TerrainBounds{};
float TerrainCellSize = 10.0f;
float TerrainCellsPerMetre = 0.1f;
float TerrainSineTable[128];
uint8_t TerrainModified = 0;
uint8_t* TerrainLightMap = nullptr;
uint32_t TerrainLightMapSize = 0;

namespace {

constexpr int kBlockWords = kZoneCells * kZoneCells;  // 16384
constexpr int kMaterialWords = 64 * 64;               // 4096

// Every cell outside the zones reads this block, which Terrain_BuildBlockTables fills with the
// base height in tenths of a metre.
uint16_t g_defaultHeightBlock[kBlockWords];
// Material entries outside the zones read this block of zero words.
uint16_t g_zeroMaterialBlock[kMaterialWords];
uint8_t g_noLight = 0;  // read when no light map exists

// Each loaded zone's first word in g_heightImage, null past g_zoneCount.
uint16_t* g_zones[kMaxZones] = {};
int g_zoneCount = 0;
uint16_t* g_heightImage = nullptr;
uint32_t g_heightImageSize = 0;
uint16_t* g_materialImage = nullptr;
uint32_t g_materialImageSize = 0;

std::string g_fileName;
int g_baseHeight = 0;
float g_zoneRect[4] = {};

std::vector<Entity*> g_entities;  // head first

// The images hold little-endian words; a big-endian host turns them around in place (and back
// on a copy when saving).
void WordsFromLittleEndian(uint16_t* words, size_t count) {
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>((words[i] >> 8) | (words[i] << 8));
    else
        (void)words, (void)count;
}

void PointTablesAtDefaults() {
    for (uint16_t*& entry : HeightBlockTable) entry = g_defaultHeightBlock;
    for (uint16_t*& entry : MaterialBlockTable) entry = g_zeroMaterialBlock;
    std::memset(LightBlockTable, 0, sizeof LightBlockTable);
}

void ClearZones() {
    std::memset(ZoneMap, kNoZone, sizeof ZoneMap);
    for (uint16_t*& zone : g_zones) zone = nullptr;
    g_zoneCount = 0;
}

// Runs at start-up before any map, so every lookup already finds the default blocks and an empty
// zone map.
const bool g_tablesReady = (PointTablesAtDefaults(), ClearZones(), true);

int ClampCell(int v) { return v < kCellMin ? kCellMin : v > kCellMax ? kCellMax : v; }

std::string WithoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t separator = name.find_last_of("\\/");
    // A dot only counts inside the last path part: "maps.v2\\DESERT" comes back whole, and
    // "DESERT.MIS" comes back as "DESERT".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return name;
    return name.substr(0, dot);
}

std::string FilePart(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Writes the bytes whole to the game path; the two warnings on failure. The file is replaced
// whole or not at all: a full disk or a cut power must not leave an edited map half written over
// the one it came from.
bool WriteWhole(const std::string& path, const void* data, size_t size) {
    bool opened = false;
    PlatWriteReason reason;
    const bool ok = Plat_ReplaceFile(
        Plat_ProfilePath(path),
        [&](FILE* file) {
            // Records that the file was opened, so a failure picks the right one of the two
            // warnings.
            opened = true;
            // An empty image writes nothing and still succeeds.
            return size == 0 || std::fwrite(data, 1, size, file) == size;
        },
        reason);
    if (!ok) Error_Warning(opened ? "Can't write file %s" : "Can't open file %s", path.c_str());
    return ok;
}

bool WriteWords(const std::string& path, const uint16_t* words, uint32_t bytes) {
    // With no image loaded there is nothing to write, so the save fails with a warning.
    if (!words) {
        Error_Warning("Can't write file %s", path.c_str());
        return false;
    }
    if constexpr (std::endian::native == std::endian::big) {
        // The swap is made on a copy, so the file holds little-endian words while the loaded image
        // stays in host order.
        std::vector<uint16_t> copy(words, words + bytes / 2);
        WordsFromLittleEndian(copy.data(), copy.size());
        return WriteWhole(path, copy.data(), bytes);
    }
    return WriteWhole(path, words, bytes);
}

}  // namespace

void Terrain_SetBaseHeight(int metres) { g_baseHeight = metres; }
int Terrain_GetBaseHeight() { return g_baseHeight; }

void Terrain_SetFileName(const char* name) {
    // A null name gives just ".TRN"; "DESERT.MIS" gives "DESERT.TRN".
    g_fileName = WithoutExtension(name ? name : "") + ".TRN";
    // A map without its settings file is looked for once per map, not once for every setting
    // read; a new map name (a load, a new terrain) looks again.
    Cfg_ForgetMissing();
}

const char* Terrain_GetFileName() { return g_fileName.c_str(); }

int Terrain_ReadZoneFiles() {
    (void)g_tablesReady;
    // The earlier map goes first, so a failed read leaves no map at all rather than the old one.
    Terrain_FreeAll();
    ClearZones();
    if (g_fileName.empty()) return 0;
    const std::string stem = WithoutExtension(g_fileName);

    int width = Cfg_GetProfileInt("Size", "Width", -1, g_fileName.c_str());
    int depth = Cfg_GetProfileInt("Size", "Depth", -1, g_fileName.c_str());
    int minX = Cfg_GetProfileInt("Size", "MinX", -1, g_fileName.c_str());
    int minZ = Cfg_GetProfileInt("Size", "MinZ", -1, g_fileName.c_str());
    // A missing setting reads -1 and ends the load with no zones.
    if (width < 0 || depth < 0 || minX < 0 || minZ < 0) return 0;

    // trunc(metres x 0.1) is metres / 10 for the non-negative whole numbers read here.
    int columns = (width / 10) >> 7;
    // A zone is 128 cells of 10 m, or 1280 m: Depth 2560 gives 256 cells and 2 rows, while a depth
    // under 1280 m gives none.
    int rows = (depth / 10) < kZoneCells ? 0 : (depth / 10) >> 7;
    // The first zone column of the rectangle: MinX 1280 gives cell 128, which is column 1.
    int firstColumn = (minX / 10) >> 7;
    int firstRow = (minZ / 10) >> 7;
    // The zone pointer table holds 80 zones, and the rectangle must lie on the zone map. The
    // sizes come from the file: the product is formed in 64 bits (huge sides overflow int).
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows > kMaxZones) return 0;
    if (int64_t(firstColumn) + columns > kZoneMapSize || int64_t(firstRow) + rows > kZoneMapSize) return 0;

    // Zones are numbered row by row across the rectangle: with 3 columns from column 1 and 2 rows
    // from row 0, ZoneMap[1][2] is zone 4.
    int count = 0;
    for (int row = firstRow; row < firstRow + rows; ++row)
        for (int column = firstColumn; column < firstColumn + columns; ++column)
            ZoneMap[row][column] = static_cast<uint8_t>(count++);

    uint32_t heightSize = 0, materialSize = 0;
    void* heights = Zix_LoadFile((stem + ".HGT").c_str(), &heightSize);
    void* materials = Zix_LoadFile((stem + ".MAT").c_str(), &materialSize);
    // Each image must hold at least one block per zone; longer files are accepted.
    bool fits = heights && materials && heightSize >= uint32_t(count) * kHeightBlockBytes &&
                materialSize >= uint32_t(count) * kMaterialBlockBytes;
    if (!fits) {
        std::free(heights);
        std::free(materials);
        ClearZones();
        return 0;
    }
    // The images stay whole and are owned here until Terrain_FreeAll frees them or TerrainMap_Swap
    // moves them into a store.
    g_heightImage = static_cast<uint16_t*>(heights);
    g_heightImageSize = heightSize;
    g_materialImage = static_cast<uint16_t*>(materials);
    g_materialImageSize = materialSize;
    WordsFromLittleEndian(g_heightImage, heightSize / 2);
    WordsFromLittleEndian(g_materialImage, materialSize / 2);
    g_zoneCount = count;
    return 1;
}

int Terrain_LoadZone(const char* name) {
    // Without a name, the file name already set is used, as Terrain_LoadMap does.
    if (name && name[0]) Terrain_SetFileName(name);
    if (!Terrain_ReadZoneFiles()) {
        Error_Fatal("Zone loader error");
        return 0;
    }
    // Zone i starts i x 16384 words into the height image; entries past the count are cleared.
    for (int i = 0; i < kMaxZones; ++i) g_zones[i] = i < g_zoneCount ? g_heightImage + size_t(i) * kBlockWords : nullptr;
    return 1;
}

int Terrain_ZoneCount() { return g_zoneCount; }

uint16_t* Terrain_ZonePointer(int zone) {
    return zone >= 0 && zone < kMaxZones ? g_zones[zone] : nullptr;
}

void Terrain_BuildBlockTables() {
    // Tenths of a metre in the height word (the file's "Height" may be any int: widened first).
    const uint16_t baseWord = static_cast<uint16_t>(int64_t(g_baseHeight) * 10);
    // Every cell outside the zones then stands at the base height: a base height of 50 m gives the
    // word 500.
    for (uint16_t& word : g_defaultHeightBlock) word = baseWord;
    std::memset(g_zeroMaterialBlock, 0, sizeof g_zeroMaterialBlock);
    // All entries go back to the defaults before the zones are placed, so no entry of an earlier
    // map remains.
    PointTablesAtDefaults();

    int lowRow = kZoneMapSize, highRow = -1, lowColumn = kZoneMapSize, highColumn = -1;
    for (int r = 0; r < kZoneMapSize; ++r) {
        for (int c = 0; c < kZoneMapSize; ++c) {
            uint8_t zone = ZoneMap[r][c];
            // Squares with no zone, and zones that Terrain_LoadZone did not point at, keep the
            // default blocks.
            if (zone == kNoZone || zone >= kMaxZones || !g_zones[zone]) continue;
            // Zone-map square (r, c) is table entry (r + kBlockTableOrigin, c +
            // kBlockTableOrigin).
            HeightBlockTable[(r + kBlockTableOrigin) * kBlockTableSize + (c + kBlockTableOrigin)] = g_zones[zone];
            if (r < lowRow) lowRow = r;
            if (r > highRow) highRow = r;
            if (c < lowColumn) lowColumn = c;
            if (c > highColumn) highColumn = c;
        }
    }
    // With no zone placed, the bounds are all zero and the material entries stay at the zero
    // block.
    if (highRow < 0) {
        TerrainBounds.minX = TerrainBounds.maxX = TerrainBounds.minZ = TerrainBounds.maxZ = 0;
        TerrainBounds.minXm = TerrainBounds.maxXm = TerrainBounds.minZm = TerrainBounds.maxZm = 0.0f;
        return;
    }
    const int columns = highColumn - lowColumn + 1;
    for (int r = lowRow; r <= highRow; ++r) {
        for (int c = lowColumn; c <= highColumn; ++c) {
            uint8_t zone = ZoneMap[r][c];
            if (zone == kNoZone || zone >= kMaxZones || !g_zones[zone]) continue;
            // Material blocks lie row by row across the bounding rectangle of the placed zones:
            // with 3 columns, the zone one row down and two columns across from the corner is
            // block 5, which starts 5 x 4096 words into the image.
            size_t block = size_t(r - lowRow) * columns + size_t(c - lowColumn);
            // The loader checked the image against the full rectangle; keep to it all the same.
            if ((block + 1) * kMaterialBlockBytes > g_materialImageSize) continue;
            MaterialBlockTable[(r + kBlockTableOrigin) * kBlockTableSize + (c + kBlockTableOrigin)] =
                g_materialImage + block * kMaterialWords;
        }
    }
    // Bounds are in cells from the zone map's corner, without the table origin, and end one past
    // the last zone; the metre values are cells x 10.
    TerrainBounds.minX = kZoneCells * lowColumn;
    TerrainBounds.maxX = kZoneCells * (highColumn + 1);
    TerrainBounds.minZ = kZoneCells * lowRow;
    TerrainBounds.maxZ = kZoneCells * (highRow + 1);
    TerrainBounds.minXm = TerrainBounds.minX * 10.0f;
    TerrainBounds.maxXm = TerrainBounds.maxX * 10.0f;
    TerrainBounds.minZm = TerrainBounds.minZ * 10.0f;
    TerrainBounds.maxZm = TerrainBounds.maxZ * 10.0f;
}

int Terrain_Init(int mode) {
    // Cells are fixed at 10 m.
    TerrainCellSize = 10.0f;
    TerrainCellsPerMetre = 0.1f;
    Terrain_ReadEnvironment();
    Terrain_BuildBlockTables();
    Terrain_LoadLightMap();
    Terrain_ComputeAllFlags();
    // Copies the bounds that Terrain_BuildBlockTables has just set, so it must come after it.
    Terrain_ComputeZoneRect();
    Terrain_BuildFogTable();
    Terrain_SetDrawMode(mode);
    // A full turn in 128 steps: entry 32 is sin(pi/2) = 1.
    for (int i = 0; i < 128; ++i)
        TerrainSineTable[i] = static_cast<float>(std::sin(i * 2.0 * 3.14159265358979323846 / 128.0));
    return 1;
}

int Terrain_LoadMap(const char* missionName, int detailOption) {
    // The old textures go before the new map's name is set; the new ones load last, after
    // Terrain_Init has set the drawing mode from detailOption.
    Terrain_FreeTextures();
    Terrain_SetFileName(missionName);
    Terrain_LoadWorldSection();
    // Uses the file name just set; a failed zone read stops before Terrain_Init.
    if (!Terrain_LoadZone(nullptr)) return 0;
    Terrain_Init(detailOption);
    Terrain_LoadTextures();
    return 1;
}

void Terrain_GetBounds(float out[6]) {
    // Out holds minimum x, lowest height and minimum z, then maximum x, highest height and maximum
    // z, all in metres.
    out[0] = TerrainBounds.minXm;
    out[1] = TerrainBounds.lowest;
    out[2] = TerrainBounds.minZm;
    out[3] = TerrainBounds.maxXm;
    out[4] = TerrainBounds.highest;
    out[5] = TerrainBounds.maxZm;
}

void Terrain_ComputeZoneRect() {
    g_zoneRect[0] = TerrainBounds.minXm;
    g_zoneRect[1] = TerrainBounds.minZm;
    g_zoneRect[2] = TerrainBounds.maxXm;
    g_zoneRect[3] = TerrainBounds.maxZm;
}

const float* Terrain_GetZoneRect() { return g_zoneRect; }

int Terrain_SaveZoneFiles(const char* path) {
    bool ok = true;
    std::string target;
    // Saving under a new name copies the settings file there, and the map takes that name for
    // later reads and saves.
    if (path && path[0]) {
        uint32_t size = 0;
        // The settings file's bytes are copied as read from the current file.
        void* settings = g_fileName.empty() ? nullptr : Zix_LoadFile(g_fileName.c_str(), &size);
        const std::string settingsTarget = WithoutExtension(path) + ".TRN";
        if (!settings) {
            Error_Warning("Can't open file %s", g_fileName.c_str());
            ok = false;
        } else if (!WriteWhole(settingsTarget, settings, size)) {
            ok = false;
        }
        std::free(settings);
        Terrain_SetFileName(FilePart(path).c_str());
        target = path;
    } else {
        // With no path, the images go under the profile's Addon folder with the current name, e.g.
        // "Addon\\DESERT.HGT"; no settings file is written.
        Plat_CreateDirectories(Plat_ProfilePath("Addon"));
        target = "Addon\\" + g_fileName;
    }
    const std::string stem = WithoutExtension(target);
    const std::string heightFile = stem + ".HGT";
    const std::string materialFile = stem + ".MAT";
    if (!WriteWords(heightFile, g_heightImage, g_heightImageSize)) ok = false;
    if (!WriteWords(materialFile, g_materialImage, g_materialImageSize)) ok = false;
    // The edits count as saved only once every file holds them: after a failed write the editor
    // still knows there is something to save, and a later save writes it.
    if (ok) TerrainModified = 0;
    return ok ? 1 : 0;
}

void Terrain_FreeAll() {
    // Frees the light map and both images and sends every table entry back to the defaults; the
    // zone map and bounds are left, and Terrain_ReadZoneFiles clears the zone map next.
    std::free(TerrainLightMap);
    TerrainLightMap = nullptr;
    TerrainLightMapSize = 0;
    std::free(g_heightImage);
    std::free(g_materialImage);
    g_heightImage = g_materialImage = nullptr;
    g_heightImageSize = g_materialImageSize = 0;
    for (uint16_t*& zone : g_zones) zone = nullptr;
    g_zoneCount = 0;
    // Edits go with the terrain they were made to: a mission written after this must not save a
    // terrain that is no longer there.
    TerrainModified = 0;
    PointTablesAtDefaults();
}

// A whole map's state kept aside: TerrainMap_Swap trades it with the live globals, so swapping
// twice restores both.
struct TerrainMapStore {
    uint8_t zoneMap[kZoneMapSize][kZoneMapSize];
    uint16_t* heightTable[kBlockTableSize * kBlockTableSize];
    uint16_t* materialTable[kBlockTableSize * kBlockTableSize];
    uint8_t lightTable[kBlockTableSize * kBlockTableSize];
    uint16_t defaultHeightBlock[kBlockWords];
    TerrainBoundsInfo bounds{};
    uint8_t modified = 0;
    uint8_t* lightMap = nullptr;
    uint32_t lightMapSize = 0;
    uint16_t* zones[kMaxZones] = {};
    int zoneCount = 0;
    uint16_t* heightImage = nullptr;
    uint32_t heightImageSize = 0;
    uint16_t* materialImage = nullptr;
    uint32_t materialImageSize = 0;
    std::string fileName;
    int baseHeight = 0;
    float zoneRect[4] = {};
};

TerrainMapStore* TerrainMap_NewStore() {
    auto* store = new TerrainMapStore;
    // A new store holds no map, so swapping it in reads like a fresh start.
    std::memset(store->zoneMap, kNoZone, sizeof store->zoneMap);
    // The block tables of no map point at the default blocks (whose contents are swapped too).
    for (uint16_t*& entry : store->heightTable) entry = g_defaultHeightBlock;
    for (uint16_t*& entry : store->materialTable) entry = g_zeroMaterialBlock;
    std::memset(store->lightTable, 0, sizeof store->lightTable);
    // Zero words: the default height of a new store is 0, not the live base height.
    std::memset(store->defaultHeightBlock, 0, sizeof store->defaultHeightBlock);
    return store;
}

void TerrainMap_DeleteStore(TerrainMapStore* store) {
    if (!store) return;
    // The store owns whatever images and light map were swapped into it.
    std::free(store->lightMap);
    std::free(store->heightImage);
    std::free(store->materialImage);
    delete store;
}

void TerrainMap_Swap(TerrainMapStore* store) {
    if (!store) return;
    std::swap(ZoneMap, store->zoneMap);
    std::swap(HeightBlockTable, store->heightTable);
    std::swap(MaterialBlockTable, store->materialTable);
    std::swap(LightBlockTable, store->lightTable);
    // Arrays swap their contents, not their addresses, so table entries pointing at
    // g_defaultHeightBlock now read the other map's base height; g_zeroMaterialBlock and the
    // terrain entity list are not swapped.
    std::swap(g_defaultHeightBlock, store->defaultHeightBlock);
    std::swap(TerrainBounds, store->bounds);
    std::swap(TerrainModified, store->modified);
    std::swap(TerrainLightMap, store->lightMap);
    std::swap(TerrainLightMapSize, store->lightMapSize);
    std::swap(g_zones, store->zones);
    std::swap(g_zoneCount, store->zoneCount);
    std::swap(g_heightImage, store->heightImage);
    std::swap(g_heightImageSize, store->heightImageSize);
    std::swap(g_materialImage, store->materialImage);
    std::swap(g_materialImageSize, store->materialImageSize);
    std::swap(g_fileName, store->fileName);
    std::swap(g_baseHeight, store->baseHeight);
    std::swap(g_zoneRect, store->zoneRect);
}

uint16_t* Terrain_GetCell(int x, int z) {
    // Coordinates past the edges clamp to the edge cell; xs 300 is table column 2 and column 44
    // inside that block.
    const int xs = ClampCell(x) - kCellMin, zs = ClampCell(z) - kCellMin;
    return HeightBlockTable[(zs >> 7) * kBlockTableSize + (xs >> 7)] + ((zs & 127) * kZoneCells + (xs & 127));
}

uint16_t* Terrain_GetMaterialWord(int x, int z) {
    const int xs = ClampCell(x) - kCellMin, zs = ClampCell(z) - kCellMin;
    // One material word covers two by two cells: xs 300 and 301 both read word 22 of row (zs / 2)
    // & 63.
    return MaterialBlockTable[(zs >> 7) * kBlockTableSize + (xs >> 7)] + (((zs / 2) & 63) * 64 + ((xs / 2) & 63));
}

bool Terrain_IsZoneCell(int x, int z) {
    // There is no clamping here: a cell outside the range is never a zone cell, and a zone cell
    // needs both its height block and its material block placed.
    if (x < kCellMin || x > kCellMax || z < kCellMin || z > kCellMax) return false;
    const int xs = x - kCellMin, zs = z - kCellMin;
    const int entry = (zs >> 7) * kBlockTableSize + (xs >> 7);
    return HeightBlockTable[entry] != g_defaultHeightBlock && MaterialBlockTable[entry] != g_zeroMaterialBlock;
}

uint8_t* Terrain_GetLightByte(int x, int z) {
    const int xs = ClampCell(x) - kCellMin, zs = ClampCell(z) - kCellMin;
    // The light table holds block numbers, so the byte sits at block x 16384 + row x 128 + column
    // of the light map.
    const size_t block = LightBlockTable[(zs >> 7) * kBlockTableSize + (xs >> 7)];
    const size_t offset = (block * kZoneCells + size_t(zs & 127)) * kZoneCells + size_t(xs & 127);
    // With no light map, or a block past its end, the shared zero byte is read.
    if (!TerrainLightMap || offset >= TerrainLightMapSize) return &g_noLight;
    return TerrainLightMap + offset;
}

// ---- terrain entities -----------------------------------------------------------------------

namespace {
void CentreOnBounds(Entity* entity) {
    Vector min, max;
    Entity_ComputeExtents(entity, min, max);
    // Min above max means no extents, so the centre and radius stay as they were.
    if (min.x > max.x) return;  // no geometry: nothing to centre on
    entity->boundsCentre = Vector{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    entity->boundsRadius =
        Entity_ComputeRadius(entity, entity->boundsCentre.x, entity->boundsCentre.y, entity->boundsCentre.z);
}
}  // namespace

void Terrain_AddEntity(Entity* entity) {
    if (!entity) return;
    // Entities of type 81 or 11 keep their own centre and radius.
    if (entity->type != 81 && entity->type != 11) CentreOnBounds(entity);
    // The first entity is the head; later ones go in right after it.
    if (g_entities.empty()) g_entities.push_back(entity);
    else g_entities.insert(g_entities.begin() + 1, entity);
}

void Terrain_ReleaseEntities() {
    // The list is emptied before any release, so each listed entity is released once and the list
    // stays empty while they go.
    std::vector<Entity*> listed;
    listed.swap(g_entities);
    for (Entity* entity : listed) Entity_Release(entity);
}

// Forgets the entities without releasing them.
void Terrain_ClearEntityList() { g_entities.clear(); }

int Terrain_EntityCount() { return static_cast<int>(g_entities.size()); }

Entity* Terrain_EntityAt(int index) {
    return index >= 0 && index < static_cast<int>(g_entities.size()) ? g_entities[size_t(index)] : nullptr;
}

namespace {
// No map loaded (a map left behind would size the object grid and the bounds), nor its zones or
// base height (what the shadow pattern keeps to).
void TerrainStart() {
    Terrain_FreeAll();
    // Clears the bounds and zone map, which Terrain_FreeAll leaves; the file name and the entity
    // list are kept.
    TerrainBounds = TerrainBoundsInfo{};
    for (auto& row : ZoneMap)
        for (uint8_t& zone : row) zone = kNoZone;
    Terrain_SetBaseHeight(0);
}
}  // namespace
GV_STATE_RESET(State, TerrainStart);
