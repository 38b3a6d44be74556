#include "base_world.h"

#include "plans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "ai/aipath.h"
#include "bwd2_writer.h"
#include "fun3d/building.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "geo_writer.h"
#include "model_parts.h"
#include "placement.h"
#include "constructionrig.h"
#include "producers.h"
#include "scavengers.h"
#include "textfiles.h"
#include "texture_writer.h"

namespace content {

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// ---- the terrain ------------------------------------------------------------------------------

// Cells are 10 m; heights are in 0.1 m.
constexpr double kCell = 10.0;
constexpr double kGround = 300.0;  // the plain, 30 m

enum BaseMaterial { kGrass = 0, kDirt = 1, kRock = 2 };

// A smooth bump of the given height (0.1 m) and radius (metres) about a point (metres).
double Bump(double x, double z, double cx, double cz, double radius, double height) {
    const double d = std::hypot(x - cx, z - cz);
    if (d >= radius) return 0.0;
    return height * 0.5 * (1.0 + std::cos(3.14159265358979323846 * d / radius));
}

// The ridge: 25 m high, 160 m wide, running north-south between the bases; each pass cuts it
// down to the plain over 80 m, with 50 m slopes on either side.
double Ridge(double x, double z) {
    const double dx = std::fabs(x - kBaseRidgeX);
    if (dx >= 80.0) return 0.0;
    double profile = 250.0 * 0.5 * (1.0 + std::cos(3.14159265358979323846 * dx / 80.0));
    for (float passZ : kBasePassZ) {
        const double t = std::clamp((std::fabs(z - passZ) - 40.0) / 50.0, 0.0, 1.0);
        profile *= t * t * (3.0 - 2.0 * t);
    }
    return profile;
}

// The ground in 0.1 m at a point in metres: the plain, the ridge and four hills well away from
// both base sites.
double BaseLand(double x, double z) {
    return kGround + Ridge(x, z) + Bump(x, z, 2200, 1650, 160, 220) + Bump(x, z, 3050, 1700, 140, 180) +
           Bump(x, z, 2250, 3450, 120, 150) + Bump(x, z, 3000, 3450, 150, 200);
}

uint16_t BaseHeight(int x, int z) {
    const double h = std::clamp(BaseLand(x * kCell, z * kCell), 0.0, 4095.0);
    return static_cast<uint16_t>(std::lround(h));
}

// Whether the point lies on one of the two base sites' bare pads.
bool OnBaseSite(double x, double z) {
    return std::fabs(z - kBaseZ) < 190.0 && (std::fabs(x - kBaseWestX) < 230.0 || std::fabs(x - kBaseEastX) < 230.0);
}

uint16_t BaseMaterialWord(int x, int z) {
    const int variant = static_cast<int>((uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u) >> 7) & 3;
    const double mx = x * kCell, mz = z * kCell;
    const double h = BaseLand(mx, mz);
    const double slope = std::max(std::fabs(BaseLand(mx + 2 * kCell, mz) - h), std::fabs(BaseLand(mx, mz + 2 * kCell) - h));
    int type = kGrass;
    if (slope > 60.0) type = kRock;
    else if (OnBaseSite(mx, mz) || Ridge(mx, mz) > 20.0) type = kDirt;
    return MaterialWord(type, type, 0, variant);
}

// A late-morning sun nearly overhead, and a longer view than the sample's so that a base can be
// seen across. The shade table keeps a colour as it is up to a light of about 0.77 and hazes it
// into the sky's clear colour above that (the rows fog towards), so the sun's intensity and the
// ambient together stay within it: ground facing the high sun is lit, not fogged away.
std::string BaseEnvironmentSections() {
    return "[World]\nMusicTrack = 2\n"
           "[NormalView]\nTime = 1000\nFogStart = 200\nFogEnd = 300\nFogBreak = 50\n"
           "VisibilityRange = 320\nFlatRange = 250\nIntensity = 64\nAmbient = 12\n"
           "ShadowLuma = 60\nTerrainShadowLuma = 50\ncarAmbient = 55\nFogDirection = 1\n"
           "[Color]\nPalette = world.pal\nLuma = world.lum\nTranslucency = world.trn\nAlpha = world.alp\n";
}

// ---- the models -------------------------------------------------------------------------------

const GeoStyle kConcrete{150, 146, 136, "bunker"};
const GeoStyle kRoof{120, 60, 40, "factory"};
const GeoStyle kDark{48, 52, 56, "hovturt"};
const GeoStyle kGlass{80, 140, 200, ""};
const GeoStyle kGlow{220, 200, 60, "beacon"};
const GeoStyle kWreck{40, 36, 32, ""};
const GeoStyle kStone{110, 100, 90, ""};
const GeoStyle kSteam{200, 210, 220, ""};

struct ModelSet {
    std::vector<ModelDef> models;
    std::map<std::string, GeoMesh> meshes;

    const GeoMesh& Keep(GeoMesh mesh) { return meshes[mesh.name] = std::move(mesh); }

    // A part whose level-0 state-0 mesh gives its name and bounds; the mesh is kept.
    ModelPart Part(GeoMesh mesh, const std::string& parent, const Vector& position, int type = 0) {
        return content::Part(&meshes, std::move(mesh), parent, position, type);
    }
    // The part's wreck: state 1 of level 0.
    void Wreck(ModelPart& part, GeoMesh mesh) {
        const GeoMesh& kept = Keep(std::move(mesh));
        part.geometry[0].resize(2);
        part.geometry[0][1] = kept.name;
    }
};

// The building loops every producer and animated structure knows: 0 and 1 play once (opening
// and closing), 4 loops.
std::string BuildingAnimation(const std::vector<std::string>& tracks, float loopTurn) {
    return AnimationData(tracks, {AnimSequence{0, 10, 1, 10.0f, 0.5f}, AnimSequence{1, 10, 1, 10.0f, -0.5f},
                                  AnimSequence{kBuildingLoopAnimation, 30, 0, 10.0f, loopTurn}});
}

ModelDef Structure(const char* file, float near, float mid, float far) {
    ModelDef m;
    m.file = file;
    m.extra[0] = near, m.extra[1] = mid, m.extra[2] = far;
    return m;
}

ModelSet BaseModels() {
    ModelSet set;
    // The power plant: a drum with two cooling stacks and a turning rotor on top.
    {
        ModelDef m = Structure("gvplant.sdf", 5, 10, 25);
        GeoMesh hall = GeoPrism("plhall", 8, 7.0f, 6.0f, 0.0f, 6.0f, kConcrete);
        GeoMerge(hall, GeoPrism("", 6, 1.6f, 1.2f, 0.0f, 6.0f, kDark), {-3.0f, 6.0f, 0});
        GeoMerge(hall, GeoPrism("", 6, 1.6f, 1.2f, 0.0f, 6.0f, kDark), {3.0f, 6.0f, 0});
        ModelPart base = set.Part(hall, "world", {0, 0, 0});
        set.Wreck(base, GeoPrism("plhallx", 8, 7.0f, 6.0f, 0.0f, 2.0f, kWreck));
        GeoMesh rotor = GeoBox("plrotor", {-4.0f, 0, -0.5f}, {4.0f, 0.4f, 0.5f}, kGlow);
        GeoMerge(rotor, GeoBox("", {-0.5f, 0, -4.0f}, {0.5f, 0.4f, 4.0f}, kGlow), {0, 0, 0});
        ModelPart fan = set.Part(rotor, "plhall", {0, 6.2f, 0});
        m.parts = {base, fan};
        m.lights = {{0, {0, -1, 0}, {0, 10, 0}, 0.2f, 30.0f}};
        // The rotor is square: a quarter turn a loop reads as a steady spin.
        m.animation = BuildingAnimation({"plrotor"}, 3.14159265f / 2);
        set.models.push_back(m);
    }
    // The comm tower: a mast on a block with two antenna arms (part type 15) that stand while
    // the tower has power.
    {
        ModelDef m = Structure("gvcomm.sdf", 3, 6, 20);
        ModelPart base = set.Part(GeoBox("cmbase", {-3.0f, 0, -3.0f}, {3.0f, 4.0f, 3.0f}, kConcrete), "world", {0, 0, 0});
        set.Wreck(base, GeoBox("cmbasex", {-3.0f, 0, -3.0f}, {3.0f, 1.5f, 3.0f}, kWreck));
        ModelPart mast = set.Part(GeoPrism("cmmast", 4, 0.8f, 0.4f, 0.0f, 14.0f, kDark), "cmbase", {0, 4.0f, 0});
        ModelPart arm1 = set.Part(GeoBox("cmant1", {-0.2f, 0, -0.2f}, {0.2f, 5.0f, 0.2f}, kGlow), "cmmast",
                                  {1.2f, 14.0f, 0}, kAntennaPartType);
        ModelPart arm2 = set.Part(GeoBox("cmant2", {-0.2f, 0, -0.2f}, {0.2f, 4.0f, 0.2f}, kGlow), "cmmast",
                                  {-1.2f, 12.0f, 0}, kAntennaPartType);
        ModelPart dish = set.Part(GeoPyramid("cmdish", 6, 2.4f, 0.8f, 0.0f, kGlass), "cmmast", {0, 14.0f, 0},
                                  kAntennaPartType);
        m.parts = {base, mast, arm1, arm2, dish};
        set.models.push_back(m);
    }
    // The barracks: a long hall under a pitched roof.
    {
        ModelDef m = Structure("gvbarr.sdf", 4, 8, 20);
        ModelPart hall = set.Part(GeoBox("bahall", {-10.0f, 0, -5.0f}, {10.0f, 4.0f, 5.0f}, kConcrete), "world", {0, 0, 0});
        set.Wreck(hall, GeoBox("bahallx", {-10.0f, 0, -5.0f}, {10.0f, 1.5f, 5.0f}, kWreck));
        ModelPart roof = set.Part(GeoPyramid("baroof", 4, 8.0f, 0.0f, 3.0f, kRoof), "bahall", {0, 4.0f, 0});
        m.parts = {hall, roof};
        set.models.push_back(m);
    }
    // The scrap silo: a tall drum under a cone.
    {
        ModelDef m = Structure("gvsilo.sdf", 4, 8, 20);
        ModelPart drum = set.Part(GeoPrism("sidrum", 10, 5.0f, 5.0f, 0.0f, 14.0f, kConcrete), "world", {0, 0, 0});
        set.Wreck(drum, GeoPrism("sidrumx", 10, 5.0f, 4.0f, 0.0f, 3.0f, kWreck));
        ModelPart cone = set.Part(GeoPyramid("sicone", 10, 5.2f, 0.0f, 4.0f, kRoof), "sidrum", {0, 14.0f, 0});
        m.parts = {drum, cone};
        set.models.push_back(m);
    }
    // The repair depot: a low shed with a lit cross.
    {
        ModelDef m = Structure("gvdepot.sdf", 3, 6, 15);
        ModelPart shed = set.Part(GeoBox("dpshed", {-6.0f, 0, -6.0f}, {6.0f, 3.0f, 6.0f}, kConcrete), "world", {0, 0, 0});
        set.Wreck(shed, GeoBox("dpshedx", {-6.0f, 0, -6.0f}, {6.0f, 1.0f, 6.0f}, kWreck));
        GeoMesh cross = GeoBox("dpcross", {-3.0f, 0, -0.8f}, {3.0f, 0.3f, 0.8f}, kGlow);
        GeoMerge(cross, GeoBox("", {-0.8f, 0, -3.0f}, {0.8f, 0.3f, 3.0f}, kGlow), {0, 0, 0});
        m.parts = {shed, set.Part(cross, "dpshed", {0, 3.0f, 0})};
        set.models.push_back(m);
    }
    // The shield tower: a slim pylon with a glowing head.
    {
        ModelDef m = Structure("gvshld.sdf", 3, 6, 15);
        ModelPart pylon = set.Part(GeoPrism("shpylon", 4, 1.5f, 0.6f, 0.0f, 12.0f, kDark), "world", {0, 0, 0});
        set.Wreck(pylon, GeoPrism("shpylonx", 4, 1.5f, 1.2f, 0.0f, 3.0f, kWreck));
        m.parts = {pylon, set.Part(GeoPyramid("shhead", 4, 1.4f, 0.0f, 2.0f, kGlow), "shpylon", {0, 12.0f, 0})};
        set.models.push_back(m);
    }
    // The geyser: a ring of stones round a vent, low enough to drive over (no collision box).
    {
        ModelDef m = Structure("gvgeys.sdf", 2, 5, 12);
        GeoMesh ring = GeoPrism("gyring", 8, 5.0f, 3.5f, 0.0f, 0.8f, kStone);
        GeoMerge(ring, GeoPrism("", 8, 1.5f, 0.8f, 0.0f, 0.5f, kSteam), {0, 0.8f, 0});
        m.parts = {set.Part(ring, "world", {0, 0, 0})};
        set.models.push_back(m);
    }
    // The animated building: a pump house with a turning beam.
    {
        ModelDef m = Structure("gvanim.sdf", 4, 8, 20);
        ModelPart house = set.Part(GeoBox("anhouse", {-4.0f, 0, -4.0f}, {4.0f, 5.0f, 4.0f}, kConcrete), "world", {0, 0, 0});
        set.Wreck(house, GeoBox("anhousex", {-4.0f, 0, -4.0f}, {4.0f, 1.5f, 4.0f}, kWreck));
        ModelPart beam = set.Part(GeoBox("anbeam", {-6.0f, 0, -0.6f}, {6.0f, 0.8f, 0.6f}, kDark), "anhouse", {0, 5.5f, 0});
        m.parts = {house, beam};
        // A two-ended beam: half a turn a loop.
        m.animation = BuildingAnimation({"anbeam"}, 3.14159265f);
        set.models.push_back(m);
    }
    // The artifact: a glowing obelisk on a plinth.
    {
        ModelDef m = Structure("gvarti.sdf", 3, 6, 15);
        ModelPart plinth = set.Part(GeoPrism("arplin", 6, 3.0f, 2.5f, 0.0f, 1.0f, kStone), "world", {0, 0, 0});
        m.parts = {plinth, set.Part(GeoPyramid("arobel", 4, 1.2f, 0.0f, 7.0f, kGlow), "arplin", {0, 1.0f, 0})};
        set.models.push_back(m);
    }
    // The spawn point: a flat marked pad.
    {
        ModelDef m = Structure("gvpad.sdf", 2, 4, 10);
        GeoMesh pad = GeoPrism("pdpad", 8, 4.0f, 3.8f, 0.0f, 0.3f, kConcrete);
        GeoMerge(pad, GeoBox("", {-0.4f, 0.3f, -2.5f}, {0.4f, 0.4f, 2.5f}, kGlow), {0, 0, 0});
        m.parts = {set.Part(pad, "world", {0, 0, 0})};
        set.models.push_back(m);
    }
    // The drop-off: a crate with a lit band. It is a power-up, which rests on the ground like
    // every moving thing: a vehicle definition with a box for its contacts.
    {
        ModelDef m;
        m.file = "gvdrop.vdf";
        m.vehicle = true;
        m.mass = 500;
        GeoMesh crate = GeoBox("drcrate", {-1.5f, 0, -1.5f}, {1.5f, 2.0f, 1.5f}, kDark);
        GeoMerge(crate, GeoBox("", {-1.6f, 0.8f, -1.6f}, {1.6f, 1.2f, 1.6f}, kGlow), {0, 0, 0});
        m.parts = {set.Part(crate, "world", {0, 0, 0})};
        m.collision = true;
        for (int i = 0; i < 4; ++i) {
            const float f = i / 3.0f;
            m.collisionValues[7 - i] = -1.5f + 3.0f * f;
            m.collisionValues[11 - i] = 2.0f * f;
            m.collisionValues[3 - i] = -1.5f + 3.0f * f;
        }
        set.models.push_back(m);
    }
    return set;
}

// ---- the classes ------------------------------------------------------------------------------

// The instant-action settings of the map, by the hash the mission reads them with.
constexpr uint32_t kDefeatWhenNoBase = 0x152e9876u;
constexpr uint32_t kVictoryWhenNoBase = 0x84d79505u;
constexpr uint32_t kTeam1Pilots = 0x8af01d94u;
constexpr uint32_t kTeam2Pilots = 0xb2ce525cu;
constexpr uint32_t kTeam1Scrap = 0xa5739020u;
constexpr uint32_t kTeam2Scrap = 0xc4283588u;
constexpr uint32_t kObjectiveFile = 0x2de2fe6cu;

struct BuildingValues {
    const char* file;
    const char* label;
    const char* geometry;
    int scrapCost, scrapValue, health;
};

OdfWriter BuildingDefinition(const BuildingValues& v) {
    OdfWriter w;
    w.Section("GameObjectClass").String(kOdfClassLabel, v.label).String(kOdfGeometryName, v.geometry);
    if (v.scrapCost >= 0) w.Int(kOdfScrapCost, v.scrapCost);
    if (v.scrapValue >= 0) w.Int(kOdfScrapValue, v.scrapValue);
    if (v.health >= 0) w.Int(kOdfHealth, v.health);
    return w;
}

}  // namespace

TerrainMapSpec BaseTerrain() {
    TerrainMapSpec spec;
    spec.name = "base";
    spec.width = 2560;
    spec.depth = 2560;
    spec.minX = 1280;
    spec.minZ = 1280;
    spec.baseHeight = 30;
    spec.height = BaseHeight;
    spec.material = BaseMaterialWord;
    spec.extraSections = SampleTerrainTextureSections() + BaseEnvironmentSections() + SampleSkySections();
    return spec;
}

std::vector<ArchiveRecord> BaseModelRecords() {
    ModelSet set = BaseModels();
    std::vector<ArchiveRecord> records;
    for (const ModelDef& model : set.models) records.push_back({model.file, ModelFileBytes(model)});
    for (auto& entry : set.meshes) records.push_back({entry.first + ".geo", GeoBytes(entry.second)});
    return records;
}

bool BaseDefinitionRecords(std::vector<ArchiveRecord>* records, std::string* error) {
    const BuildingValues kBuildings[] = {
        {"abplnt.odf", "powerplant", "gvplant", 4, 2, 4500},
        {"abtowr.odf", "commtower", "gvcomm", 6, 2, 4000},
        {"abbarr.odf", "barracks", "gvbarr", 5, 2, 6000},
        {"absilo.odf", "scrapsilo", "gvsilo", 4, 2, 5000},
        {"abrepr.odf", "repairdepot", "gvdepot", 5, 2, 5000},
        {"abshld.odf", "shieldtower", "gvshld", 6, 2, 4000},
        // Map features of no side: names that no side's first letter claims.
        {"mbgeys.odf", "geyser", "gvgeys", -1, -1, -1},
        {"mbanim.odf", "animbuilding", "gvanim", 3, 1, 5000},
        {"mbarti.odf", "artifact", "gvarti", -1, -1, 8000},
        {"mbspwn.odf", "spawnpnt", "gvpad", -1, -1, -1},
        // A field lays its value in scrap pieces on its first frame.
        {"npscrf.odf", "scrapfield", "gvscrap", -1, 10, -1},
        {"npdrop.odf", "dropoff", "gvdrop", -1, -1, -1},
    };
    for (const BuildingValues& v : kBuildings) {
        OdfWriter w = BuildingDefinition(v);
        const std::string label = v.label;
        if (label == "powerplant") {
            w.Section("BuildingClass").String(kOdfBuildingSound, "engrev.wav");
            w.Section("PowerPlantClass").Float(kOdfPowerPlantRange, 200.0f);
        } else if (label == "commtower") {
            w.Section("CommTowerClass").Float(kOdfCommTowerRange, 500.0f).Float(kOdfCommTowerPeriod, 0.5f);
        } else if (label == "barracks") {
            w.Section("BarracksClass").Int(kOdfBarracksPilotBonus, 10);
        } else if (label == "scrapsilo") {
            // Room enough that a base's scavengers can keep delivering: the store stays well below it.
            w.Section("ScrapSiloClass").Int(kOdfSiloCapacity, 200);
        } else if (label == "repairdepot") {
            w.Section("RepairDepotClass")
                .Float(kOdfRepairRange, 40.0f)
                .Float(kOdfRepairPeriod, 1.0f)
                .Int(kOdfRepairAmount, 200)
                .String(kOdfRepairSound, "repair.wav");
        } else if (label == "shieldtower") {
            // A wall of force 80 m wide and 15 m high across the tower's front.
            w.Section("ShieldTowerClass")
                .Float(kOdfShieldMinX, -40.0f)
                .Float(kOdfShieldMaxX, 40.0f)
                .Float(kOdfShieldMinY, 0.0f)
                .Float(kOdfShieldMaxY, 15.0f)
                .Float(kOdfShieldMinZ, -3.0f)
                .Float(kOdfShieldMaxZ, 3.0f)
                .Float(kOdfShieldObjectPush, 100.0f)
                .Float(kOdfShieldObjectDamping, 1.0f)
                .Float(kOdfShieldOrdnancePush, 200.0f)
                .Float(kOdfShieldOrdnanceDamping, 3.0f);
        }
        if (!w.Ok(error)) return false;
        records->push_back({v.file, w.Text(), true, 0});
    }
    // The map's instant-action settings: both teams start with pilots and some scrap, below the
    // room their barracks and silo give them. Team 1 starts with enough for its factory, two
    // tanks and a power plant besides what its scavengers bring; team 2 with enough for the
    // first craft of each of its plan's accounts. The battle ends with a base: won once team 2
    // holds no recycler, factory, armory or construction rig, lost once team 1 holds none (the
    // objective below names them); losing the player's pilot loses it too.
    OdfWriter settings;
    settings.Section("InstantAction")
        .Int(kVictoryWhenNoBase, 1)
        .Int(kDefeatWhenNoBase, 1)
        .Int(kTeam1Pilots, 5)
        .Int(kTeam2Pilots, 5)
        .Int(kTeam1Scrap, 25)
        .Int(kTeam2Scrap, 27)
        .String(kObjectiveFile, "base.otf");
    if (!settings.Ok(error)) return false;
    records->push_back({"base.odf", settings.Text(), true, 0});
    // The map's objective, shown at the right edge as the mission starts.
    records->push_back({"base.otf",
                        "Build a factory beside\nyour recycler.\n\nThen destroy the enemy\nbase: its recycler,\n"
                        "factory, armory and\nconstruction rig.\n\nLose your recycler,\nfactory, armory and\n"
                        "rig, or your pilot,\nand the battle is lost.\n",
                        true, 0});
    for (ArchiveRecord& plan : PlanRecords()) records->push_back(std::move(plan));
    return true;
}

namespace {

GameObject* Place(const char* name, int32_t team, double x, double z, float degrees, std::string* error) {
    return PlaceOnGround("base", name, team, x, z, degrees, false, error);
}

// One side's guns on the southern pass's side of its base; their offsets are mirrored for team 2.
bool PlaceBaseDefences(std::string* error) {
    struct Gun {
        const char* cls;
        float dx, dz;
        bool brain, pilot;
    };
    const Gun kGuns[] = {{"ablpow", 150.0f, -140.0f, false, false},
                         {"abturret", 150.0f, -100.0f, true, false},
                         {"avttank", 175.0f, -95.0f, true, true}};
    for (int team = 1; team <= 2; ++team) {
        const float cx = team == 1 ? kBaseWestX : kBaseEastX;
        const float mirror = team == 1 ? 1.0f : -1.0f;
        for (const Gun& g : kGuns) {
            GameObject* gun = Place(g.cls, team, cx + mirror * g.dx, kBaseZ + g.dz, team == 1 ? 90.0f : 270.0f, error);
            if (!gun) return false;
            gun->aiProcessPending = g.brain;
            if (g.pilot && gun->objClass) gun->pilotClass = gun->objClass->pilotClass;
        }
    }
    return true;
}

struct Site {
    const char* cls;
    float dx, dz;  // from the base's centre; mirrored in x for team 2
    float degrees;
};

// One base, laid out round its centre for team 1 (west); team 2's is the mirror image. The four
// geysers stand in a row 60 m apart south of the buildings, with open ground around them for
// the producers; a free 60 m building site lies west of the geysers (east for team 2).
const Site kBaseSites[] = {
    {"abplnt", -90.0f, 70.0f, 0.0f},  {"abtowr", -50.0f, 90.0f, 0.0f},  {"absilo", 0.0f, 70.0f, 0.0f},
    {"abbarr", 55.0f, 75.0f, 0.0f},   {"abrepr", 110.0f, 40.0f, 0.0f},  {"absupp", 110.0f, -10.0f, 0.0f},
    {"mbgeys", -90.0f, -10.0f, 0.0f}, {"mbgeys", -30.0f, -10.0f, 0.0f}, {"mbgeys", 30.0f, -10.0f, 0.0f},
    {"mbgeys", 90.0f, -10.0f, 0.0f},
};

}  // namespace

bool BuildBaseWorld(std::string* error) {
    for (int team = 1; team <= 2; ++team) {
        const float cx = team == 1 ? kBaseWestX : kBaseEastX;
        const float mirror = team == 1 ? 1.0f : -1.0f;
        for (const Site& s : kBaseSites) {
            // Geysers belong to no team.
            const int32_t owner = std::strcmp(s.cls, "mbgeys") == 0 ? 0 : team;
            if (!Place(s.cls, owner, cx + mirror * s.dx, kBaseZ + s.dz, s.degrees, error)) return false;
        }
    }
    // The shield tower beside team 1's plant, its wall running east-west north of the buildings,
    // away from the routes south and west between the geysers and the fields.
    if (!Place("abshld", 1, kBaseWestX - 130.0f, kBaseZ + 110.0f, 0.0f, error)) return false;

    if (!BuildBaseProducers(error)) return false;
    if (!BuildBaseRig(error)) return false;

    // The player's tank at team 1's base, south of the geysers and facing them and the buildings.
    GameObjectClass* playerClass = GameObjectClass::Find("player");
    if (!playerClass) return Fail(error, "base mission: class player not found");
    Matrix m = kIdentityMatrix;
    const double px = kBaseWestX - 40.0, pz = kBaseZ - 80.0;
    m.posit = DVector{px, Terrain_GetHeight(px, pz), pz};
    GameObject* user = GameObjectClass::Build(playerClass, m, 1, true, 0, nullptr);
    if (!user) return Fail(error, "base mission: the player's tank could not be built");
    user->aiProcessPending = true;
    Entities_SetUser(user->record);
    user->pilotClass = GameObjectClass::Find("asuser");

    if (!PlaceBaseScavengers(error)) return false;

    // Each side guards the way from the southern pass: a small power plant with a turret 40 m
    // from it, and a turret tank beside the turret. Team 1's stand east of its base, about 200 m
    // from its recycler, where team 2's squads come in; team 2's are their mirror image.
    if (!PlaceBaseDefences(error)) return false;

    // Team 2 keeps two tanks at home, the squad its planner first sends out: the mission is won
    // once team 2 has no craft.
    for (float dz : {-60.0f, -100.0f}) {
        GameObject* guard = Place("avtank", 2, kBaseEastX, kBaseZ + dz, 270.0f, error);
        if (!guard) return false;
        guard->aiProcessPending = true;
        guard->pilotClass = guard->objClass->pilotClass;
    }

    // Scrap fields: two between the bases, one by each base's geysers (about 250 m from them and
    // inside its comm tower's reach).
    const float fields[][2] = {{kBaseRidgeX - 200.0f, kBasePassZ[0]},
                               {kBaseRidgeX + 200.0f, kBasePassZ[1]},
                               {kBaseWestX - 200.0f, kBaseZ - 220.0f},
                               {kBaseEastX + 200.0f, kBaseZ - 220.0f}};
    for (const auto& f : fields)
        if (!Place("npscrf", 0, f[0], f[1], 0.0f, error)) return false;

    // On neutral ground: the pump house and the artifact north and south of the ridge, and two
    // spawn points on the plain either side of it.
    if (!Place("mbanim", 0, 2350.0, 3150.0, 30.0f, error)) return false;
    if (!Place("mbarti", 0, 2850.0, 1850.0, 0.0f, error)) return false;
    if (!Place("mbspwn", 0, 2350.0, 2560.0, 0.0f, error)) return false;
    if (!Place("mbspwn", 0, 2850.0, 2560.0, 0.0f, error)) return false;

    // The playable rectangle 100 m inside the terrain.
    const float x0 = TerrainBounds.minXm + 100.0f, x1 = TerrainBounds.maxXm - 100.0f;
    const float z0 = TerrainBounds.minZm + 100.0f, z1 = TerrainBounds.maxZm - 100.0f;
    if (!(x1 > x0 && z1 > z0)) return Fail(error, "base mission: the terrain is too small");
    auto* edge = new AiPath("edge_path", 0);
    edge->points = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    return true;
}

bool WriteBaseWorld(const std::string& dir, std::string* error) {
    return WriteTerrainFiles(dir + "/" + kPackDirectory, BaseTerrain(), error);
}

}  // namespace content
