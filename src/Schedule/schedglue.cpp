/*
 * Connects the strategic planner to the game. At mission start it collects the classes the planner
 * reads, makes type records for producers and units, builds the prerequisite table from them and
 * hands the computer teams to the planner; each step it syncs units' busy state, reports attacked
 * buildings and runs the planner; at mission end it takes these down again. Object and class
 * records sit in planner slot g_slot and are made on demand by the ...RecordOf functions, which
 * also count parts in the prerequisite table and team data, while the records' destructors take
 * those counts back. It also converts metres to strategic units within computed bounds, draws two
 * replayable random sequences from a fixed table and keeps scavengers' escort goals. Network games
 * keep only the bounds, the teams and the send-point grid.
 */
#include "Schedule/schedglue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/basebuild.h"
#include "Schedule/plannerlog.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "Schedule/teamdata.h"
#include "Terrain/terramap.h"
#include "ai/aipath.h"
#include "ai/aistandins.h"
#include "ai/aoi.h"
#include "ai/pathgrid.h"
#include "core/clock.h"
#include "core/odf.h"
#include "core/phasehook.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/net.h"
#include "core/seams/planner.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "platform/statereset.h"

namespace {

// The planner's own random numbers: the first five are fixed by the plans that rely on them.
const uint32_t kRandomTable[kPlannerRandomTable] = {
    111u, 0u, 110u, 110u, 0u, 703466303u, 327291887u,
    724733462u, 114641786u, 554667589u, 525775229u, 646899596u, 397235896u, 275594155u,
    401775083u, 886465122u, 185456598u, 319773041u, 690985785u, 847885464u, 1060654292u,
    859606423u, 498492263u, 578745390u, 671617970u, 268426781u, 755794037u, 769103652u,
    1051748976u, 353284355u, 478306403u, 760640378u, 794455822u, 185519177u, 16863537u,
    840286000u, 44244876u, 641488367u, 263815391u, 597495878u, 553212394u, 426759157u,
    196083053u, 693591228u, 769383464u, 327429211u, 1043117275u, 896072338u, 418858054u,
    756852001u, 134772009u, 652582856u, 589566020u, 751494215u, 970648663u, 426140254u,
    893689378u, 664072141u, 17344613u, 402634836u, 117648352u, 601566643u, 397481811u,
    160921514u, 862967678u, 77489145u, 92047137u, 211474016u, 964599548u, 589674655u,
    524953039u, 403991158u, 107307098u, 486846885u, 331219293u, 404892140u, 131717528u,
    1015100683u, 850331595u, 466315970u, 607103158u, 22644945u, 1031079705u, 171369208u,
    374754228u, 803885815u, 773238087u, 893429902u, 196550802u, 750033277u, 56068181u,
    1064317316u, 32728400u, 172212835u, 1067845187u, 726553562u, 42088430u, 259232681u,
    686388497u, 169559440u, 976131692u, 471216975u, 925893311u, 535076006u, 175464138u,
    838477653u, 3980621u, 855330588u, 314789640u, 139482555u, 234197691u, 482980594u,
    261293350u, 796001409u, 766595337u, 302612008u, 225115940u, 721869223u, 644195895u,
    945407678u, 230398722u, 143317805u, 599072837u, 1060438708u, 463279808u, 406089491u,
    64826675u, 306645002u, 778932318u, 238705497u, 377756417u, 455281856u, 407832028u,
    846841343u, 979834799u, 676964054u, 512054586u, 612119813u, 669528381u, 804179020u,
};

// A scavenger's brain as the planner knows it, with the escort goal made for it.
struct ScavengerLink {
    AiProcess* process = nullptr;
    int team = 0;
    // A handle rather than a pointer, resolved with FromHandle only when the goal is made, which
    // may be well after the join.
    uint32_t craft = 0;
    // Owned by the team's scheduler once added; null until a scheduler exists to take it.
    Goal* escortGoal = nullptr;
    // Set by ScavengerLeave, which erases dead links in the same call.
    bool dead = false;
};

// All mission state of the glue; ScheduleGlue_Reset replaces it whole with a default one.
struct GlueState {
    bool running = false;
    // Read once at mission start; it picks the reduced network path for the start, the step and
    // the end.
    bool multiplayer = false;
    PlannerBounds bounds;
    // Map span in metres shifted right by 5, set with the bounds.
    int32_t width = 0, height = 0;
    int32_t gridColumns = 0, gridRows = 0;
    int32_t userTeam = 1;
    // Planner steps run this mission; any nonzero tick also makes new unit types share apcamrId.
    int32_t tick = 0;
    // Frame time gathered since the last planner step.
    float accumulator = 0.0f;
    // Raw ids given out this mission, starting at 1: building types take theirs first, then the
    // unit types made at start.
    uint16_t idCounter = 0;
    // Dense part id of apcamr's record after the table is built, shared by every unit type made
    // later; 0 when apcamr has no record.
    uint16_t apcamrId = 0;
    GameObjectClass* apcamr = nullptr;
    bool typesBuilt = false;  // the mission start has made the type records the tables hold
    // Positions in kRandomTable of sequence 0 and of every other sequence.
    int32_t random[2] = {};
    Vector reference{};
    std::string classFile;
    std::vector<GameObjectClass*> unitClasses;
    std::vector<GameObjectClass*> producerClasses;
    std::vector<UnitTypeRecord*> unitTypes;  // owned by their classes' planner slots
    // Unit records past this index in unitTypes were made after the start and are never handed to
    // PREREQ_Init.
    size_t prereqUnitTypes = 0;              // the records the prerequisite table was built from
    // Owns the building records; buildingTypes views them in the same order.
    std::vector<std::unique_ptr<BuildingTypeRecord>> buildingOwned;
    std::vector<BuildingTypeRecord*> buildingTypes;
    std::vector<ScavengerLink> scavengers;
};

GlueState g;
// Stays -1 until the phase hook's Startup sets it; while negative SlotOf finds nothing and the
// seam reports no slots.
int32_t g_slot = -1;

// False also when the net seam has no isNetworkGame callback.
bool IsNetwork() { return Seam_Net().isNetworkGame && Seam_Net().isNetworkGame(); }
bool ValidTeam(int team) { return team >= 0 && team < kPlannerTeams; }

bool HasSignature(const GameObjectClass* cls, const char* text) { return cls && cls->signature == Signature(text); }

// The producer family: the classes whose build lists the planner reads.
bool IsProducerFamily(const GameObjectClass* cls) {
    // CNST is in the family but is not a producing class: its build list registers products and
    // counts for makers, yet its objects get neither a unit record nor a building record.
    return HasSignature(cls, "RCYC") || HasSignature(cls, "FACT") || HasSignature(cls, "ARMR") ||
           HasSignature(cls, "CNST");
}
bool IsProducingClass(const GameObjectClass* cls) {
    return HasSignature(cls, "RCYC") || HasSignature(cls, "FACT") || HasSignature(cls, "ARMR");
}
const ProducerClass* BuildListOf(const GameObjectClass* cls) {
    // Null for classes outside the family even when they derive from ProducerClass.
    return IsProducerFamily(cls) ? dynamic_cast<const ProducerClass*>(cls) : nullptr;
}

template <typename Record>
Record* SlotOf(PlannerSlotHolder* holder) {
    // Null when there is no holder, no slot index yet, or the slot holds a record of another type.
    if (!holder || g_slot < 0) return nullptr;
    return dynamic_cast<Record*>(holder->GetPlannerSlot(g_slot));
}
// Takes ownership of the record: it is deleted when the slot can't be set, so callers must not
// touch it after a false return.
bool PutSlot(PlannerSlotHolder* holder, PlannerRecord* record) {
    if (holder->PlannerSlotCount() <= g_slot) holder->SizePlannerSlots();
    if (holder->SetPlannerSlot(g_slot, record)) return true;
    delete record;
    return false;
}

void CopyName(char out[9], const GameObjectClass* cls) {
    // Zeroed first so that a name shorter than 8 characters ends with a terminator.
    std::memset(out, 0, 9);
    cls->GetDefName(out);
}

// Rounds to whole metres, clamps into [min, max-1] and counts kStrategicUnit steps from min; with
// min 0 and max 4096, -3.2 becomes 0 and 5000 becomes 4095 before the division. An empty or
// inverted range gives 0.
int32_t ToUnit(float v, int32_t min, int32_t max) {
    if (max <= min) return 0;
    double metres = std::nearbyint(static_cast<double>(v));
    if (!(metres >= min)) metres = min;  // NaN too: it names no place, and the edge is one
    if (metres >= max) metres = max - 1;
    return static_cast<int32_t>((static_cast<int64_t>(metres) - min) / kStrategicUnit);
}

// ---- classes ------------------------------------------------------------------------------

bool Registered(const GameObjectClass* cls) {
    return std::find(g.unitClasses.begin(), g.unitClasses.end(), cls) != g.unitClasses.end() ||
           std::find(g.producerClasses.begin(), g.producerClasses.end(), cls) != g.producerClasses.end();
}

void RegisterClass(GameObjectClass* cls) {
    // Checking Registered first keeps each class listed once and ends the recursion when build
    // lists name each other.
    if (!cls || Registered(cls)) return;
    const ProducerClass* producer = BuildListOf(cls);
    if (!producer) {
        g.unitClasses.push_back(cls);
        return;
    }
    g.producerClasses.push_back(cls);
    for (GameObjectClass* product : producer->buildList) {
        // Spawn points and scrap in a build list are never registered.
        if (!product || product->category == kCategorySpawnPoint || product->category == kCategoryScrap) continue;
        RegisterClass(product);
    }
}

// The map's class file: "b_" and the map name cut to 6 characters, else the map name cut to 8.
void ReadClassFile() {
    g.classFile.clear();
    std::string map = SaveGame_Globals().terrainName;
    // Everything from the first dot on is dropped; an empty name then reads no file.
    map = map.substr(0, map.find('.'));
    if (map.empty()) return;
    // For a map "canyonlands" the names tried are "b_canyon.odf", then "canyonla.odf"; only the
    // first file that opens is read.
    const std::string names[2] = {"b_" + map.substr(0, 6) + ".odf", map.substr(0, 8) + ".odf"};
    OdfFile file;
    for (const std::string& name : names) {
        if (!file.Open(name.c_str())) continue;
        g.classFile = name;
        // Entries are keyed "1", "2", ... and read up to the first missing one or
        // kClassFileEntries; a name that finds no class registers nothing.
        for (int i = 1; i <= kClassFileEntries; ++i) {
            char entry[9];
            if (!file.GetNameText(Text_HashNoCase(std::to_string(i).c_str()), entry)) break;
            RegisterClass(GameObjectClass::Find(entry));
        }
        return;
    }
}

void MakeClassLists() {
    // Registration order fixes the order of producerClasses, and so each building's index.
    RegisterClass(GameObjectClass::Find("svrecy"));
    RegisterClass(GameObjectClass::Find("avrecy"));
    for (int team = 0; team < kTeamCount; ++team) {
        const TeamRecord* record = TeamRecord::Get(team);
        if (!record) continue;
        for (GameObject* object : record->slots)
            if (object) RegisterClass(object->objClass);
    }
    for (GameObject* object : GameObject_List()) {
        GameObjectClass* cls = object ? object->objClass : nullptr;
        if (cls && (cls->category == kCategoryCraft || cls->category == kCategoryProducer)) RegisterClass(cls);
    }
    g.apcamr = GameObjectClass::Find("apcamr");
    RegisterClass(g.apcamr);
    ReadClassFile();
}

// The producers whose build lists name the class, by their records' ids; a fifth is dropped.
void FillMakers(const GameObjectClass* cls, uint16_t makers[kPrereqSlots]) {
    int count = 0;
    // Only building records already made are searched, so unit types made before MakeBuildingTypes
    // would list no makers; each producer past the fourth is logged and skipped.
    for (const BuildingTypeRecord* producer : g.buildingTypes) {
        const ProducerClass* list = BuildListOf(producer->cls);
        if (!list || std::find(std::begin(list->buildList), std::end(list->buildList), cls) == std::end(list->buildList))
            continue;
        if (count == kPrereqSlots) {
            char name[9];
            CopyName(name, cls);
            PlannerLog_Printf(kPlannerLogErrors, "More than %d makers of '%s': '%s' dropped", kPrereqSlots, name,
                              producer->name);
            continue;
        }
        makers[count++] = producer->rawId;
    }
}

uint8_t SightOf(const GameObjectClass* cls) {
    // Only craft, persons and producers have sight; other categories get 0.
    if (cls->category != kCategoryCraft && cls->category != kCategoryPerson && cls->category != kCategoryProducer)
        return 0;
    const auto* craft = dynamic_cast<const CraftClass*>(cls);
    const float range = craft ? craft->sensorRange : 0.0f;
    // Ranges of 8160 and more, and NaN, give 255; smaller positive ranges give the truncated count
    // of strategic units.
    if (!(range < 8160.0f)) return 255;
    return range > 0.0f ? static_cast<uint8_t>(range / kStrategicUnit) : 0;
}

// Each type record's stamp: new for every record the process makes, so that a reference to a
// record of an earlier mission never takes a later record for it.
uint32_t NextRecordStamp() {
    static uint32_t stamp = 0;
    return ++stamp;
}

UnitTypeRecord* MakeUnitType(GameObjectClass* cls) {
    auto* r = new UnitTypeRecord;
    r->cls = cls;
    CopyName(r->name, cls);
    r->cost = cls->scrapCost;
    r->sight = SightOf(cls);
    // A class first seen once the tables are built shares the kept id. That is not only once the
    // planner ticks: a loaded game's pilot on foot gets its unit record while the teams start, and a
    // fresh id would lie past every table.
    r->rawId = g.typesBuilt || g.tick > 0 ? g.apcamrId : ++g.idCounter;
    // Holds the raw id until PREREQ_Init rewrites it into the dense part id.
    r->prereq.type = r->rawId;
    r->prereq.serial = NextRecordStamp();
    r->prereq.side = static_cast<int8_t>(cls->side);
    r->prereq.name = r->name;
    r->prereq.label = r->name;
    FillMakers(cls, r->prereq.makers);
    if (HasSignature(cls, "SCAV")) r->mineralTransport = 3;
    // When the class slot can't hold the record, it is freed and never listed in unitTypes.
    if (!PutSlot(cls, r)) return nullptr;
    g.unitTypes.push_back(r);
    return r;
}

// Two passes: every producer class gets its raw id and flags first, then the makers, which need
// all producers' ids.
void MakeBuildingTypes() {
    for (size_t i = 0; i < g.producerClasses.size(); ++i) {
        GameObjectClass* cls = g.producerClasses[i];
        auto r = std::make_unique<BuildingTypeRecord>();
        r->cls = cls;
        CopyName(r->name, cls);
        r->cost = cls->scrapCost;
        r->rawId = ++g.idCounter;
        r->producer = IsProducingClass(cls);
        // The position in producerClasses, packed with the side into the prerequisite flags.
        r->buildingIndex = static_cast<int32_t>(i);
        r->prereq.type = r->rawId;
        r->prereq.serial = NextRecordStamp();
        r->prereq.flags = PREREQ_BuildingFlags(cls->side, r->buildingIndex);
        r->prereq.name = r->name;
        r->prereq.label = r->name;
        g.buildingTypes.push_back(r.get());
        g.buildingOwned.push_back(std::move(r));
    }
    // Makers once every producer has its id.
    for (BuildingTypeRecord* r : g.buildingTypes) FillMakers(r->cls, r->prereq.makers);
}

// ---- the prerequisite table ----------------------------------------------------------------

// Builds the table from the unit records made so far and every building record, then counts
// the parts the objects already carry.
void BuildPrereqTable() {
    std::vector<PrereqUnitType*> units;
    std::vector<PrereqBuildingType*> buildings;
    // Limited to the records made at mission start; later ones share apcamr's id instead of
    // joining the table.
    const size_t unitCount = std::min(g.prereqUnitTypes, g.unitTypes.size());
    for (size_t i = 0; i < unitCount; ++i) units.push_back(&g.unitTypes[i]->prereq);
    for (BuildingTypeRecord* r : g.buildingTypes) buildings.push_back(&r->prereq);
    // The objects' existing parts are counted only when this call built the table.
    if (!PREREQ_Init(units, buildings)) return;
    for (GameObject* object : GameObject_List()) {
        if (const UnitRecord* u = SlotOf<UnitRecord>(object)) PREREQ_AddPart(u->type->prereq.type, u->team);
        if (const PlannerBuildingRecord* b = SlotOf<PlannerBuildingRecord>(object)) PREREQ_AddPart(b->type->prereq.type, b->team);
    }
}

// The teams the planner leads and the planner's core.
void LeadTeams() {
    // Every team except the user's is planner-controlled, team 0 included.
    for (int team = 0; team < kPlannerTeams; ++team) teamdata[team].aicontrol = team != g.userTeam;
    AI::AI_Init();
    for (int team = 0; team < kPlannerTeams; ++team)
        if (teamdata[team].aicontrol) AI_TeamSwitchOn(team);
}

// The prerequisite table, then the teams. A network game builds no table: its mission end
// frees none, and a table left built would keep the next mission's from being made (its parts
// would keep their raw ids).
void TeamStart() {
    BuildPrereqTable();
    g.apcamrId = 0;
    // Taken after the table is built, so it is the dense id; it is set before LeadTeams, whose
    // teams may make unit records.
    if (UnitTypeRecord* kept = SlotOf<UnitTypeRecord>(g.apcamr)) g.apcamrId = kept->prereq.type;
    LeadTeams();
}

Vector FindReferencePoint() {
    // The first GEIZ geyser whose path cell class is not 11 or 12 wins; without one the user's
    // position is used, else the zero vector.
    for (Geyser* geyser : GeyserList()) {
        if (!geyser || !geyser->objClass || geyser->objClass->signature != Signature("GEIZ")) continue;
        const Vector p = geyser->GetPosition();
        const int cls = PathGrid_CellClass(PathGrid_GetCellAt(p.x, p.z));
        if (cls != 11 && cls != 12) return p;
    }
    GameObject* user = GameObject_GetUser();
    return user ? user->GetPosition() : Vector{};
}

// Drops every record from the objects and classes (quietly once the map is gone).
void DropRecords() {
    // Without a slot index no record can be reached, so only the lists are cleared.
    if (g_slot >= 0) {
        for (GameObject* object : GameObject_List()) {
            if (SlotOf<UnitRecord>(object) || SlotOf<PlannerBuildingRecord>(object)) object->SetPlannerSlot(g_slot, nullptr);
        }
        // Iterates a copy, since clearing a class's slot may destroy its record, whose destructor
        // erases it from g.unitTypes.
        const std::vector<UnitTypeRecord*> types = g.unitTypes;
        for (UnitTypeRecord* type : types) type->cls->SetPlannerSlot(g_slot, nullptr);
    }
    g.unitTypes.clear();
    g.prereqUnitTypes = 0;
    g.buildingTypes.clear();
    g.buildingOwned.clear();
}

void RefreshUnit(UnitRecord* u) {
    GameObject* o = u->object;
    const Vector p = o->GetPosition();
    u->x = ScheduleGlue_ToStrategicX(p.x);
    u->z = ScheduleGlue_ToStrategicZ(p.z);
    u->team = static_cast<uint8_t>(o->team);
    u->perceivedTeam = static_cast<uint8_t>(o->perceivedTeam);
    // The strength factor is truncated to a whole number.
    u->strength = static_cast<int32_t>(o->strengthFactor);
}

void RefreshBuilding(PlannerBuildingRecord* b) {
    GameObject* o = b->object;
    const Vector p = o->GetPosition();
    b->x = ScheduleGlue_ToStrategicX(p.x);
    b->z = ScheduleGlue_ToStrategicZ(p.z);
    b->perceivedTeam = static_cast<uint8_t>(o->perceivedTeam);
    // Only producers get a state: 3 while building or with a build pending, 11 when it needs power
    // and holds no geyser, else 1.
    if (b->type && b->type->producer) {
        auto* producer = dynamic_cast<Producer*>(o);
        if (producer && (producer->IsBuilding() || producer->nextCmd.what == kProducerPendingBuild))
            b->state = 3;
        else if (producer && producer->needsPower && !producer->HeldGeyser())
            b->state = 11;
        else
            b->state = 1;
    }
}

// An object whose handle no longer leads back to it is gone, even if the pointer is still listed.
bool Live(GameObject* object) { return object && GameObject::FromHandle(object->GetObjHandle()) == object; }

}  // namespace

// ---- records ------------------------------------------------------------------------------

UnitTypeRecord::~UnitTypeRecord() {
    auto it = std::find(g.unitTypes.begin(), g.unitTypes.end(), this);
    if (it != g.unitTypes.end()) g.unitTypes.erase(it);
}

UnitRecord::~UnitRecord() {
    // Once the map is gone, or without a type, the record takes back nothing.
    if (!AI_map || !type) return;
    PREREQ_RemovePart(type->prereq.type, team);
    // A busy unit was already taken out of the planner by the step that saw it become busy.
    if (!busy) AI_UnitRemove(this);
    // A unit that changed sides is still known to its old team's squads and list.
    AI_ForgetUnit(this);
    if (ValidTeam(team)) --teamdata[team].unitCount;
}

PlannerBuildingRecord::~PlannerBuildingRecord() {
    // A producer that is gone no longer counts for its team, so the plan may replace it.
    if (!AI_map || !type) return;
    PREREQ_RemovePart(type->prereq.type, team);
    AI_BuildingRemove(this);
}

// ---- coordinates ----------------------------------------------------------------------------

const PlannerBounds& ScheduleGlue_Bounds() { return g.bounds; }

void ScheduleGlue_SetBounds(const PlannerBounds& bounds) {
    g.bounds = bounds;
    // Bounds -1000..3096 give a width of 4096 >> 5 = 128.
    g.width = (bounds.maxX - bounds.minX) >> 5;
    g.height = (bounds.maxZ - bounds.minZ) >> 5;
}

// Starts from the terrain bounds, narrows them to the bounding box of edge_path when it has
// points, then rounds each span up to a multiple of 256 from its minimum.
PlannerBounds ScheduleGlue_ComputeBounds() {
    PlannerBounds b;
    b.minX = static_cast<int32_t>(TerrainBounds.minXm);
    b.maxX = static_cast<int32_t>(TerrainBounds.maxXm);
    b.minZ = static_cast<int32_t>(TerrainBounds.minZm);
    b.maxZ = static_cast<int32_t>(TerrainBounds.maxZm);
    const AiPath* edge = AiPath_Find("edge_path");
    if (!edge || edge->points.empty()) return b;
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, z0 = INT32_MAX, z1 = INT32_MIN;
    for (const Vector2D& p : edge->points) {
        x0 = std::min(x0, static_cast<int32_t>(p.x));
        x1 = std::max(x1, static_cast<int32_t>(p.x));
        z0 = std::min(z0, static_cast<int32_t>(p.z));
        z1 = std::max(z1, static_cast<int32_t>(p.z));
    }
    b.minX = std::max(b.minX, x0);
    b.maxX = std::min(b.maxX, x1);
    b.minZ = std::max(b.minZ, z0);
    b.maxZ = std::min(b.maxZ, z1);
    // For minX -1000 and maxX 3000 the span 4000 rounds up to 4096, so maxX becomes 3096.
    b.maxX = b.minX + ((b.maxX - b.minX + 255) / 256) * 256;
    b.maxZ = b.minZ + ((b.maxZ - b.minZ + 255) / 256) * 256;
    return b;
}

int32_t ScheduleGlue_ToStrategicX(float x) { return ToUnit(x, g.bounds.minX, g.bounds.maxX); }
int32_t ScheduleGlue_ToStrategicZ(float z) { return ToUnit(z, g.bounds.minZ, g.bounds.maxZ); }
// Gives the low edge of the unit, not its centre.
float ScheduleGlue_FromStrategicX(int32_t unit) { return static_cast<float>(g.bounds.minX + kStrategicUnit * unit); }
float ScheduleGlue_FromStrategicZ(int32_t unit) { return static_cast<float>(g.bounds.minZ + kStrategicUnit * unit); }
int32_t ScheduleGlue_MapWidth() { return g.width; }
int32_t ScheduleGlue_MapHeight() { return g.height; }

// ---- the mission ----------------------------------------------------------------------------

void ScheduleGlue_StartMission() {
    // Starting again first ends the running mission, so its records and table never carry over.
    if (g.running) ScheduleGlue_EndMission();
    g.running = true;
    g.multiplayer = IsNetwork();
    g.tick = 0;
    g.typesBuilt = false;
    g.accumulator = 0.0f;
    const GameObject* user = GameObject_GetUser();
    g.userTeam = user ? user->team : 1;
    // A network game stops after the bounds, the teams and the send-point grid: no logs cleared,
    // no classes, records, table or area grid.
    if (g.multiplayer) {
        ScheduleGlue_SetBounds(ScheduleGlue_ComputeBounds());
        LeadTeams();
        g.gridColumns = (g.width + 7) / 8;
        g.gridRows = (g.height + 7) / 8;
        SendPoints_Setup(g.gridRows, g.gridColumns);
        return;
    }
    PlannerLog_Clear(kPlannerLogTrace | kPlannerLogScheduler | kPlannerLogGoalDump | kPlannerLogBuildOrders);
    AIP_SetDirectories("", "");
    g.idCounter = 0;
    ScheduleGlue_SetBounds(ScheduleGlue_ComputeBounds());
    g.reference = FindReferencePoint();
    MakeClassLists();
    // Both random sequences start from the table's first entry every mission.
    g.random[0] = g.random[1] = 0;
    AI_SpecialForcesInit();
    AI_AIPInit();
    for (int team = 0; team < kPlannerTeams; ++team) TeamData_Setup(team);
    // Building types first, so units' makers can find producer ids; unit types only for classes
    // that lack a record.
    MakeBuildingTypes();
    for (GameObjectClass* cls : g.unitClasses)
        if (!SlotOf<UnitTypeRecord>(cls)) MakeUnitType(cls);
    g.prereqUnitTypes = g.unitTypes.size();
    // Set before TeamStart, so any unit record made while teams start takes the kept id.
    g.typesBuilt = true;
    TeamStart();
    // Teams 1 and 2 count the scrap they already hold as gained.
    for (int team : {1, 2}) {
        const TeamRecord* record = TeamRecord::Get(team);
        const int32_t scrap = record ? record->GetScrap() : 0;
        teamdata[team].credits += scrap;
        AI_ScrapGained(team, scrap);
    }
    // A width of 128 gives (128 + 7) / 8 = 16 columns.
    g.gridColumns = (g.width + 7) / 8;
    g.gridRows = (g.height + 7) / 8;
    AOI_SetupGrid(g.bounds.minX, g.bounds.minZ, kStrategicUnit * kStrategicCell, g.gridRows, g.gridColumns);
    SendPoints_Setup(g.gridRows, g.gridColumns);
}

void ScheduleGlue_Step(float frameTime) {
    if (!g.running) return;
    // The accumulator is reset rather than reduced, so time past kPlannerStepTime is dropped and
    // one call runs at most one step.
    g.accumulator += frameTime;
    if (g.accumulator < kPlannerStepTime) return;
    g.accumulator = 0.0f;
    // Network games time their steps but run no planner and never advance the tick.
    if (g.multiplayer) return;
    // Listing the units also makes records for new ones; a unit that turned busy leaves the
    // planner and one that turned idle rejoins.
    for (UnitRecord* u : ScheduleGlue_Units(-1)) {
        const bool busy = u->object->busyCount > 0;
        if (u->busy && !busy) {
            u->busy = false;
            AI_UnitAdd(u);
        } else if (!u->busy && busy) {
            u->busy = true;
            AI_UnitRemove(u);
        }
    }
    for (PlannerBuildingRecord* b : ScheduleGlue_Buildings(-1)) {
        // A building hit in the last 2 s by an attacker that still lives and thinks calls its
        // team's neighbours in.
        GameObject* o = b->object;
        GameObject* attacker = GameObject::FromHandle(o->lastShooter);
        // The attacker must still exist and have an AI process, and the last enemy hit must be
        // under 2 s old.
        if (!attacker || !attacker->aiProcess || !(Clock_GetTime() - o->enemyShot < 2.0f)) continue;
        const Vector p = o->GetPosition(), a = attacker->GetPosition();
        StratMap_PerimeterClaim(b->team, p.x, p.z, false, a.x, a.z, attacker);
    }
    AI::AI_Process();
    ++g.tick;
}

void ScheduleGlue_EndMission() {
    // Ending without a running mission still clears the area grid.
    if (!g.running) {
        AOI_Clear();
        return;
    }
    AI::AI_Close();
    // Only a single-player mission built the table, records and class lists, so only it frees
    // them.
    if (!g.multiplayer) {
        PREREQ_Done();
        DropRecords();
        AI_SpecialForcesClose();
        AI_AIPClose();
        g.unitClasses.clear();
        g.producerClasses.clear();
        g.classFile.clear();
        AOI_Clear();
    }
    g.scavengers.clear();
    SendPoints_Clear();
    g.tick = 0;
    g.typesBuilt = false;
    g.running = false;
}

bool ScheduleGlue_IsRunning() { return g.running; }
int32_t ScheduleGlue_Tick() { return g.tick; }
void ScheduleGlue_SetTick(int32_t tick) { g.tick = tick; }
int32_t ScheduleGlue_UserTeam() { return g.userTeam; }
Vector ScheduleGlue_ReferencePoint() { return g.reference; }
void ScheduleGlue_RefreshReferencePoint() { g.reference = FindReferencePoint(); }

int32_t ScheduleGlue_SightOf(const GameObjectClass* cls) { return cls ? SightOf(cls) : 0; }

void ScheduleGlue_RefreshUnitRecord(UnitRecord* unit) {
    if (unit && Live(unit->object)) RefreshUnit(unit);
}

int32_t AI_ScrapChanged(int team, int32_t amount) {
    if (!AI_map || amount < 0 || !ValidTeam(team) || !teamdata[team].aicontrol) return amount;
    teamdata[team].credits += amount;
    AI_ScrapGained(team, amount);
    return amount;
}

// ---- classes and records --------------------------------------------------------------------

const std::vector<GameObjectClass*>& ScheduleGlue_UnitClasses() { return g.unitClasses; }
const std::vector<GameObjectClass*>& ScheduleGlue_ProducerClasses() { return g.producerClasses; }
const std::vector<UnitTypeRecord*>& ScheduleGlue_UnitTypes() { return g.unitTypes; }
const std::vector<BuildingTypeRecord*>& ScheduleGlue_BuildingTypes() { return g.buildingTypes; }
const std::string& ScheduleGlue_ClassFile() { return g.classFile; }

UnitTypeRecord* ScheduleGlue_UnitTypeOf(GameObjectClass* cls) {
    // No record outside a running single-player mission, and none for the producer family, whose
    // classes have building records.
    if (!cls || !g.running || g.multiplayer || IsProducerFamily(cls)) return nullptr;
    if (UnitTypeRecord* r = SlotOf<UnitTypeRecord>(cls)) return r;
    return MakeUnitType(cls);
}

int32_t ScheduleGlue_CostOfPart(uint16_t id) {
    const GameObjectClass* cls = ScheduleGlue_ClassOfPart(id);
    return cls ? cls->scrapCost : 0;
}

// Linear search, buildings first; records made after the start share one id, which therefore
// resolves to the earliest unit record carrying it.
GameObjectClass* ScheduleGlue_ClassOfPart(uint16_t id) {
    if (id == 0) return nullptr;
    for (const BuildingTypeRecord* r : g.buildingTypes)
        if (r->prereq.type == id) return r->cls;
    for (const UnitTypeRecord* r : g.unitTypes)
        if (r->prereq.type == id) return r->cls;
    return nullptr;
}

BuildingTypeRecord* ScheduleGlue_BuildingTypeOf(const GameObjectClass* cls) {
    // Null for classes with no building record, CNST-family or not.
    for (BuildingTypeRecord* r : g.buildingTypes)
        if (r->cls == cls) return r;
    return nullptr;
}

bool ScheduleGlue_IsUnit(const GameObject* object) {
    // Producer-family classes are excluded even though kCategoryProducer otherwise counts as a
    // unit.
    const GameObjectClass* cls = object ? object->objClass : nullptr;
    if (!cls || IsProducerFamily(cls)) return false;
    return cls->category == kCategoryCraft || cls->category == kCategoryPerson || cls->category == kCategoryProducer;
}

bool ScheduleGlue_IsProducingBuilding(const GameObject* object) {
    return object && IsProducingClass(object->objClass);
}

UnitRecord* ScheduleGlue_UnitRecordOf(GameObject* object) {
    if (!ScheduleGlue_IsUnit(object)) return nullptr;
    // An existing record is refreshed before it is returned, so callers always read the current
    // position and team.
    if (UnitRecord* u = SlotOf<UnitRecord>(object)) {
        RefreshUnit(u);
        return u;
    }
    // New records need the planner map and a planner team.
    if (!AI_map || !ValidTeam(object->team)) return nullptr;
    UnitTypeRecord* type = ScheduleGlue_UnitTypeOf(object->objClass);
    if (!type) return nullptr;
    auto* u = new UnitRecord;
    u->object = object;
    u->handle = object->GetObjHandle();
    u->type = type;
    u->kind = HasSignature(object->objClass, "TUG") ? kUnitKindTug : kUnitKindOther;
    u->busy = object->busyCount > 0;
    RefreshUnit(u);
    // The record was freed by PutSlot, so nothing was counted for it.
    if (!PutSlot(object, u)) return nullptr;
    const int team = u->team;
    const uint16_t id = type->prereq.type;
    ++teamdata[team].unitCount;
    PREREQ_AddPart(id, team);
    // The finish that follows takes the count down again.
    if (teamdata[team].aicontrol && AIBuild_UnderConstruction(team, id) == 0) AIBuild_CountUp(team, id);
    // A busy unit joins the planner later, when the step sees it idle.
    if (!u->busy) AI_UnitFinished(u);
    return u;
}

PlannerBuildingRecord* ScheduleGlue_BuildingRecordOf(GameObject* object) {
    if (!ScheduleGlue_IsProducingBuilding(object)) return nullptr;
    if (PlannerBuildingRecord* b = SlotOf<PlannerBuildingRecord>(object)) {
        RefreshBuilding(b);
        return b;
    }
    if (!AI_map || !ValidTeam(object->team)) return nullptr;
    BuildingTypeRecord* type = ScheduleGlue_BuildingTypeOf(object->objClass);
    if (!type) return nullptr;
    auto* b = new PlannerBuildingRecord;
    b->object = object;
    b->type = type;
    b->team = static_cast<uint8_t>(object->team);
    RefreshBuilding(b);
    // Starts in state 0 whatever the refresh chose; the next refresh sets it again.
    b->state = 0;
    if (!PutSlot(object, b)) return nullptr;
    PREREQ_AddPart(type->prereq.type, b->team);
    // A producer the team ordered is finished once it stands.
    if (teamdata[b->team].aicontrol) AI_BuildingCompleted(b);
    return b;
}

// A team of -1 lists every team; each call may make and count records for objects that had none.
std::vector<UnitRecord*> ScheduleGlue_Units(int team) {
    std::vector<UnitRecord*> out;
    const std::vector<GameObject*> objects = GameObject_List();
    for (GameObject* object : objects) {
        if (!Live(object) || (team >= 0 && object->team != team)) continue;
        if (UnitRecord* u = ScheduleGlue_UnitRecordOf(object)) out.push_back(u);
    }
    return out;
}

std::vector<PlannerBuildingRecord*> ScheduleGlue_Buildings(int team) {
    std::vector<PlannerBuildingRecord*> out;
    const std::vector<GameObject*> objects = GameObject_List();
    for (GameObject* object : objects) {
        if (!Live(object) || (team >= 0 && object->team != team)) continue;
        if (PlannerBuildingRecord* b = ScheduleGlue_BuildingRecordOf(object)) out.push_back(b);
    }
    return out;
}

// ---- random sequences -----------------------------------------------------------------------

uint32_t ScheduleGlue_Random(int sequence, int32_t n) {
    // Sequence 0 has its own position and every other sequence shares the second; an out-of-range
    // position restarts at 0.
    int32_t& position = g.random[sequence == 0 ? 0 : 1];
    if (position < 0 || position >= kPlannerRandomTable) position = 0;
    // With n of 0 or less the draw gives 0 but still uses up a position.
    const uint32_t value = n > 0 ? kRandomTable[position] % static_cast<uint32_t>(n) : 0;
    ++position;
    return value;
}

int32_t ScheduleGlue_RandomPosition(int sequence) { return g.random[sequence == 0 ? 0 : 1]; }
// Lets a saved game put a sequence back where it was; a bad position is corrected on the next
// draw.
void ScheduleGlue_SetRandomPosition(int sequence, int32_t position) { g.random[sequence == 0 ? 0 : 1] = position; }

// ---- plans ----------------------------------------------------------------------------------

AIP* ScheduleGlue_LoadPlan(const char* name) {
    // The send-point process is made sure of before the plan is loaded.
    SendPoints_EnsureProcess();
    return AIP_Load(name);
}

void ScheduleGlue_SwitchPlan(int team, AIP* plan) { AIPSwitch(team, plan); }

bool ScheduleGlue_SetPlanSetting(int team, const char* key, int32_t value) {
    AI_Team* t = AI_TeamOf(team);
    if (!t || !t->aip || !key) return false;
    // The key must match an entry of AIP_IntKeys exactly; the value is written through that
    // entry's member pointer into the team's plan.
    int count = 0;
    const AipIntKey* keys = AIP_IntKeys(&count);
    for (int k = 0; k < count; ++k)
        if (std::strcmp(keys[k].key, key) == 0) {
            t->aip->*keys[k].field = value;
            return true;
        }
    return false;
}

// ---- installing -----------------------------------------------------------------------------

namespace {

class PlannerGlueMember : public PhaseHook {
public:
    // Until this runs the slot index stays -1 and no record can be stored.
    void Startup() override { ScheduleGlue_SetSlotIndex(0); }
};

// A scavenger's escort goal is made for (brain, team, craft), handed to the team's scheduler
// (which then owns it; without one it is freed), and taken back (dead, deleted at the next
// clean-up).
Goal* EscortGoalCreate(AiProcess* process, int team, GameObject* craft) {
    // The caller passes the goal on to EscortGoalAdd, which hands it over or frees it.
    return new EscortGoal(process, craft, 1, 1, 15000.0f, team);
}

void EscortGoalAdd(int team, Goal* goal) {
    AI_Team* t = AI_TeamOf(team);
    // With no team or scheduler the goal is freed at once, so the caller's pointer must not be
    // used after.
    if (t && t->scheduler) t->scheduler->AddGoal(goal);
    else delete goal;
}

void EscortGoalRemove(int team, Goal* goal) {
    // Only a goal the team's scheduler still holds is touched: a closed planner freed it.
    AI_Team* t = AI_TeamOf(team);
    if (!t || !t->scheduler || !t->scheduler->HasGoal(goal)) return;
    goal->dead = true;
    t->scheduler->RemoveGoal(goal);
}

// Outside network games a computer team escorts its scavengers: the goal is made once the
// team's scheduler exists (a scavenger of the loaded map joins before the planner starts).
void MakeEscortGoal(ScavengerLink& link) {
    // Team 1, invalid teams, network games, dead links and links that already have a goal get
    // none.
    if (link.escortGoal || link.dead || link.team == 1 || !ValidTeam(link.team) || IsNetwork()) return;
    const AI_Team* t = AI_TeamOf(link.team);
    // Without a scheduler nothing is made; ScavengerEscorts tries again later.
    if (!t || !t->scheduler) return;
    link.escortGoal = EscortGoalCreate(link.process, link.team, GameObject::FromHandle(link.craft));
    EscortGoalAdd(link.team, link.escortGoal);
}

void ScavengerJoin(AiProcess* process, int team, GameObject* craft) {
    // A process already joined and still live is not added twice.
    for (ScavengerLink& link : g.scavengers)
        if (link.process == process && !link.dead) return;
    ScavengerLink link;
    link.process = process;
    link.team = team;
    link.craft = craft ? craft->GetObjHandle() : 0;
    MakeEscortGoal(link);
    g.scavengers.push_back(link);
}

void ScavengerLeave(AiProcess* process, int team) {
    // Every live link of the process is marked dead and its goal handed back before dead links are
    // erased.
    for (ScavengerLink& link : g.scavengers) {
        if (link.process != process || link.dead) continue;
        link.dead = true;
        // The leaving team given here is used, not the team stored at the join.
        if (link.escortGoal) EscortGoalRemove(team, link.escortGoal);
        link.escortGoal = nullptr;
    }
    g.scavengers.erase(std::remove_if(g.scavengers.begin(), g.scavengers.end(),
                                      [](const ScavengerLink& l) { return l.dead; }),
                       g.scavengers.end());
}

void ScavengerEscorts(AiProcess* process) {
    // Makes the goals that could not be made at the join because the team had no scheduler yet.
    for (ScavengerLink& link : g.scavengers)
        if (link.process == process) MakeEscortGoal(link);
}

}  // namespace

void ScheduleGlue_Install() {
    AiStandIns& s = Ai_StandIns();
    s.plannerStartMission = ScheduleGlue_StartMission;
    s.plannerStep = [] { ScheduleGlue_Step(Clock_GetFrameTime()); };
    s.plannerEndMission = ScheduleGlue_EndMission;
    s.plannerScavengerJoin = ScavengerJoin;
    s.plannerScavengerLeave = ScavengerLeave;
    s.plannerScavengerEscorts = ScavengerEscorts;
    SendPoints_Register();
    PlannerSeam& seam = Seam_Planner();
    // One slot per index up to g_slot, and none while the index is unset.
    seam.slotCount = [] { return g_slot < 0 ? 0 : g_slot + 1; };
    seam.scrapChanged = AI_ScrapChanged;
    seam.loadPlan = ScheduleGlue_LoadPlan;
    seam.setTeamPlan = ScheduleGlue_SwitchPlan;
    seam.setPlanSetting = ScheduleGlue_SetPlanSetting;
    seam.sendPoint = SendPointForUnit;
}

PhaseHook& ScheduleGlue_Member() {
    static PlannerGlueMember member;
    return member;
}

int32_t ScheduleGlue_SlotIndex() { return g_slot; }
void ScheduleGlue_SetSlotIndex(int32_t index) { g_slot = index; }

void ScheduleGlue_Reset() {
    // Ending first lets the mission end free the table and records before the state is replaced.
    if (g.running) ScheduleGlue_EndMission();
    DropRecords();
    g = GlueState{};
    g_slot = -1;
    AI_Reset();
    // The planner map is deleted here, so records dropped after this take nothing back.
    delete AI_map;
    AI_map = nullptr;
    BaseBuild_Reset();
    SendPoints_Reset();
    for (TeamData& t : teamdata) t = TeamData{};
}
// Registers ScheduleGlue_Reset with the state reset.
GV_STATE_RESET(State, ScheduleGlue_Reset);
