/*
 * Holds the program's fixed registration tables and hands each one out as a span: the factory
 * entries keyed by class name, the object, weapon, ordnance and explosion class labels with their
 * signatures, the subsystem members with their operation masks, and several name lists. Only the
 * factory table can be changed. Owners fill in create functions by name through
 * Registration_SetCreate, and Registration_Init empties the factory and registers the address of
 * every entry. The definition names come from one macro list twice, once as text and once as ids
 * computed during compilation, so one index means the same name in both. Init also runs the
 * compression library's start-up check.
 */
#include "core/registration.h"

#include <cstring>
#include <iterator>

#include <lzo/lzo1x.h>

#include "core/debug.h"

namespace {

// Each class's owner puts its create function into its entry: {"APCFriend", 0, &APCFriend_Create}.
FactoryReg g_factoryTable[] = {
    {"AiMission"}, {"EmptyMission"}, {"APCFriend"}, {"APCEnemy"}, {"APCAttack"}, {"SLFFriend"}, {"SLFEnemy"},
    {"ArtilleryFriend"}, {"ArtilleryEnemy"}, {"AttackTask"}, {"BuildGoto"}, {"UnBuild"}, {"RigFriend"},
    {"RigEnemy"}, {"DefendTask"}, {"DemoMission"}, {"MUFFriend"}, {"MUFEnemy"}, {"FollowTask"},
    {"GechFriend"}, {"GechEnemy"}, {"GechAttack"}, {"GotoGeyser"}, {"GotoTask"}, {"GoNear"}, {"GoPoints"},
    {"GoGet"}, {"GoNearAndSit"}, {"GunTowerFriend"}, {"GunTowerEnemy"}, {"GunTowerAttack"}, {"HuntTask"},
    {"Inst01Event"}, {"Inst01Mission"}, {"Inst02Mission"}, {"PlayEvent"}, {"Inst03Mission"},
    {"Inst4XMission"}, {"MineLayerFriend"}, {"MineLayerEnemy"}, {"LayMinesTask"}, {"Misn01Mission"},
    {"Misn03Mission"}, {"Misn04Mission"}, {"Misn05Mission"}, {"Misn06Mission"}, {"Misn07Mission"},
    {"Misn08Mission"}, {"Misn09Mission"}, {"Misn10Mission"}, {"Misn11Mission"}, {"Misn12Mission"},
    {"Misn13Mission"}, {"Misn14Mission"}, {"Misn15Mission"}, {"Misn16Mission"}, {"Misn17Mission"},
    {"Misn18Mission"}, {"Misns1Mission"}, {"Misns2Mission"}, {"Misns3Mission"}, {"Misns4Mission"},
    {"Misns5Mission"}, {"Misns6Mission"}, {"Misns7Mission"}, {"Misns8Mission"}, {"Mult01Event"},
    {"Mult01Mission"}, {"Mult02Mission"}, {"Mult03Event"}, {"Mult03Mission"}, {"Mult04Event"},
    {"Mult04Mission"}, {"MultDMEvent"}, {"MultDMMission"}, {"MultGEvent"}, {"MultGMission"},
    {"MultSTMission"}, {"NetProcess"}, {"PatrolTask"}, {"PersonFriend"}, {"PersonEnemy"}, {"PersonGlide"},
    {"PersonStraight"}, {"PersonGetIn"}, {"PersonRetreat"}, {"PersonAttack"}, {"PowerUpProcess"},
    {"RecyclerFriend"}, {"RecyclerEnemy"}, {"RecycleTask"}, {"ScavGotoDrop"}, {"ScavGotoScrap"},
    {"ScavGotoRepair"}, {"RescueTask"}, {"SAVEnemy"}, {"SAVAttackPersonTask"}, {"SAVAttackVehicleTask"},
    {"ScavengerFriend"}, {"ScavengerEnemy"}, {"SoldierFriend"}, {"SoldierEnemy"}, {"SoldierAttack"},
    {"SoldierRetreat"}, {"SoldierReturn"}, {"TorpedoProcess"}, {"Tran02Mission"}, {"Tran03Mission"},
    {"Tran04Mission"}, {"Tran05Mission"}, {"TugFriend"}, {"TugEnemy"}, {"TugPickup"}, {"TurretTankFriend"},
    {"TurretTankEnemy"}, {"TurretBlastAttack"}, {"TurretAttack"}, {"SitTask"}, {"SitSpinTask"},
    {"CircleTask"}, {"CoastTask"}, {"UserProcess"}, {"TankFriend"}, {"TankEnemy"}, {"ScoutFriend"},
    {"ScoutEnemy"}, {"BomberFriend"}, {"BomberEnemy"}, {"WingmanBlastAttack"}, {"RocketTankFriend"},
    {"RocketTankEnemy"}, {"RocketTankAttack"}, {"FindSendPoints"},
};
// Adding or removing a class entry means changing this count as well, or compilation stops.
static_assert(std::size(g_factoryTable) == 133);

const char* const kMissionStems[] = {"empty", "demo01", "inst01", "inst02", "play",   "UsrMsn", "MP",
                                     "mult01", "mult02", "mult03", "mult04", "multDM", "multG", "multST"};

// Each label pairs a lowercase class name with a signature of at most four characters; three of
// them (APC, SAV, TUG) use fewer. Registration_ObjectClasses hands them out in this order.
const ClassLabel kObjectClasses[] = {
    {"ammopack", Signature("AMMO")},   {"animbuilding", Signature("ANMB")}, {"apc", Signature("APC")},
    {"armory", Signature("ARMR")},     {"artifact", Signature("ARTI")},     {"barracks", Signature("BARR")},
    {"m4qbuilding", Signature("BLDG")}, {"m4qbuilding2", Signature("BLD2")}, {"m4qsign", Signature("SIGN")},
    {"camerapod", Signature("CPOD")},  {"commtower", Signature("COMM")},    {"constructionrig", Signature("CNST")},
    {"factory", Signature("FACT")},    {"geyser", Signature("GEIZ")},       {"repairkit", Signature("RKIT")},
    {"hover", Signature("HOVR")},      {"howitzer", Signature("HWTZ")},     {"minelayer", Signature("MLYR")},
    {"person", Signature("PERS")},     {"powerplant", Signature("PLNT")},   {"powerup", Signature("PWUP")},
    {"producer", Signature("PROD")},   {"recycler", Signature("RCYC")},     {"repairdepot", Signature("RDEP")},
    {"sav", Signature("SAV")},         {"scavenger", Signature("SCAV")},    {"scrap", Signature("SCRP")},
    {"dropoff", Signature("SDRP")},    {"scrapfield", Signature("SFLD")},   {"shieldtower", Signature("SHLD")},
    {"scrapsilo", Signature("SILO")},  {"spawnpnt", Signature("SPWN")},     {"supplydepot", Signature("SDEP")},
    {"tug", Signature("TUG")},         {"turret", Signature("TURR")},       {"turrettank", Signature("TTNK")},
    {"walker", Signature("WALK")},     {"wpnpower", Signature("WEPN")},     {"wingman", Signature("WING")},
    // Registered among the weapons, after every kind above.
    {"daywrecker", Signature("WRCK")}, {"flare", Signature("FLAR")},        {"magnet", Signature("MGNT")},
    {"mine", Signature("MINE")},       {"proximity", Signature("PROX")},    {"spraybomb", Signature("SBMB")},
    {"torpedo", Signature("TORP")},    {"weaponmine", Signature("WPNM")},
};

// Signatures can repeat across tables: WEPN is in this table and in kObjectClasses, and SNIP is
// here and in kOrdnanceClasses. A signature is therefore read together with the table it came
// from.
const ClassLabel kWeaponClasses[] = {
    {"beamgun", Signature("BGUN")},        {"cannon", Signature("CANN")},        {"chargegun", Signature("CHRG")},
    {"dispenser", Signature("DISP")},      {"imagelauncher", Signature("IMGL")}, {"imagerefract", Signature("IREF")},
    {"launcher", Signature("LNCH")},       {"machinegun", Signature("MGUN")},    {"mortar", Signature("MORT")},
    {"lobber", Signature("LOBB")},         {"poppergun", Signature("POPG")},     {"radardamper", Signature("RDMP")},
    {"radarlauncher", Signature("RDRL")},  {"detonator", Signature("RDET")},     {"snipergun", Signature("SNIP")},
    {"specialitem", Signature("SPCL")},    {"targeting", Signature("TRGT")},     {"terrainexpose", Signature("TRXP")},
    {"thermallauncher", Signature("THML")}, {"weapon", Signature("WEPN")},
};

const ClassLabel kOrdnanceClasses[] = {
    {"anchor", Signature("ANCH")},      {"beam", Signature("BEAM")},         {"bolt", Signature("BOLT")},
    {"bouncebomb", Signature("BBMB")},  {"bullet", Signature("BLLT")},       {"flamepuff", Signature("FLAM")},
    {"grenade", Signature("GREN")},     {"imagemissile", Signature("IMGM")}, {"missile", Signature("MSSL")},
    {"ordnance", Signature("ORDN")},    {"popper", Signature("POPR")},       {"rocket", Signature("RCKT")},
    {"seismic", Signature("SEIS")},     {"snipershell", Signature("SNIP")},  {"spraybomb", Signature("SBMB")},
    {"targeting", Signature("TRGT")},   {"switcher", Signature("TMSW")},     {"thermalmissile", Signature("THMM")},
    {"tracer", Signature("TRAC")},
};

const ClassLabel kExplosionClasses[] = {
    {"explosion", Signature("EXPL")}, {"groundblast", Signature("GNDB")}, {"planarexpl", Signature("PLNX")},
    {"quakeblast", Signature("QUAK")}, {"shockblast", Signature("SHKB")},
};

// The simulate and render bits are combined once here because nine members below set both.
constexpr uint16_t kSimRender = kOpSimulate | kOpRender;
// Each member gives a name, a mask of the operations it takes part in (an OR of kOp flags), then a
// number and a flag. The number is 0 for every member except PlannerGlue (20), and only
// GameObjectPool sets the flag. Registration_SubsystemMembers hands them out in this order.
const SubsystemMember kSubsystemMembers[] = {
    {"MapBoundsAiWorld",
     kOpStartup | kOpPostLoad | kOpMissionCleanup | kOpFrame | kOpOnObjectAdded | kOpOnObjectRemoved, 0, false},
    {"RecycleScavengeTasks", kOpStartup | kOpPostLoad, 0, false},
    {"AudioMessageQueue", kOpStartup | kOpMissionCleanup | kOpFrame, 0, false},
    {"GameObjectPool", kOpStartup | kOpMissionSetup | kOpFrame, 0, true},
    {"ScrapPickup", kOpStartup, 0, false},
    {"ScrapFields", kOpMissionSetup, 0, false},
    {"CockpitWarningVoice", kOpPostLoad | kOpSimulate, 0, false},
    {"ChunkEffect", kOpMissionSetup | kOpPostLoad | kOpMissionCleanup | kSimRender, 0, false},
    {"ConstructionBlobEffect", kOpMissionSetup | kOpRender, 0, false},
    {"GroundMarkerSprites", kOpPostLoad | kOpRender, 0, false},
    {"DustEffect", kOpMissionSetup | kSimRender, 0, false},
    {"EarthquakeShake", kOpMissionCleanup | kOpSimulate, 0, false},
    {"EngineFlame", kOpMissionSetup | kOpFrame | kOpRender, 0, false},
    {"EngineSplash", kOpMissionSetup | kOpRender, 0, false},
    {"Fireball", kOpMissionSetup | kOpPostLoad | kSimRender, 0, false},
    {"TelemetryGraph", kOpMissionSetup | kOpMissionCleanup | kOpRender, 0, false},
    {"Lightning", kOpShutdown | kOpPostLoad | kSimRender, 0, false},
    {"ParticleEffect", kOpMissionSetup | kSimRender, 0, false},
    {"AimingSight",
     kOpShutdown | kOpMissionSetup | kOpPostLoad | kSimRender | kOpDrawOverlay | kOpOnEntityRemoved, 0, false},
    {"ShockWave", kOpMissionSetup | kSimRender, 0, false},
    {"SmokeEffect", kOpMissionSetup | kSimRender, 0, false},
    {"PlannerGlue", kOpStartup, 20, false},
    {"ExplosionManager", kOpMissionSetup | kOpMissionEnd | kOpMissionCleanup | kSimRender, 0, false},
    {"NameTags", kOpStartup | kOpShutdown | kOpRender, 0, false},
};

const char* const kDisplayElements[] = {
    "Radar",           "UnitTargetMarkers", "MissionTimer",    "ScreenTint",        "CommandMenu",
    "TerrainEditor",   "ObjectivesPanel",   "TuningListDisplay", "MapIcons",          "CommandCursor3D",
    "MissionEditor",   "PilotScrapCounters", "SightParticleDisplay", "CockpitGauges",
    "LensFlare",
};

// All three entries share the first field "multi_message" and differ by key, each key paired with
// its display text.
const KeyedText kKeyedTexts[] = {
    {"multi_message", "host", "You have been elected host"},
    {"multi_message", "player_joined", "Player Joined"},
    {"multi_message", "player_left", "Player Left"},
};

// Each name in GV_DEF_NAMES becomes its own text here, in list order. The same list also builds
// kDefNameIds, so position i names the same entry in both arrays.
const char* const kDefNames[] = {
#define GV_DEF_NAME_TEXT(n) #n,
    GV_DEF_NAMES(GV_DEF_NAME_TEXT)
#undef GV_DEF_NAME_TEXT
};
// Ties the text list to kDefNameCount, so a name added to GV_DEF_NAMES without the count following
// it stops the build.
static_assert(std::size(kDefNames) == kDefNameCount);

// Evaluated once during compilation: the lambda fills an array with NameId of each name's text, so
// NameId must be usable in a constant expression. The array sits inside a struct because a lambda
// cannot return a plain array.
constexpr auto kDefNameIds = [] {
    struct Ids {
        uint64_t id[kDefNameCount];
    } ids{};
    size_t i = 0;
// Expands in the same order as kDefNames, with i rising by one per name, so ids.id[i] is the id of
// kDefNames[i].
#define GV_DEF_NAME_ID(n) ids.id[i++] = NameId(#n);
    GV_DEF_NAMES(GV_DEF_NAME_ID)
#undef GV_DEF_NAME_ID
    return ids;
}();

const char* const kOrdnanceIds[] = {"snipe",   "bullet1", "bullet2", "bullet3", "bullet4",  "bullet5",
                                    "bullet6", "bullet7", "rocket",  "bolt",    "flash",    "rocket3",
                                    "plasma",  "tracer",  "charge1", "charge2", "charge3",  "charge4",
                                    "charge5", "charge6", "splinter", "swarmer", "flame"};
// Pins the ordnance id count at 23; adding an id means changing this too.
static_assert(std::size(kOrdnanceIds) == 23);

const char* const kCursorFiles[] = {"cursor1.cur", "cursor_w.cur", "cursor_i.cur"};

}  // namespace

// The span refers to the table itself, not a copy, so writes through it change the same entries
// Registration_Init registers.
std::span<FactoryReg> Registration_FactoryTable() { return g_factoryTable; }

// A linear search by exact, case-sensitive text, so each lookup makes at most 133 comparisons. The
// first match wins, and a null or unknown name gives nullptr.
FactoryReg* Registration_FactoryEntry(const char* name) {
    for (FactoryReg& entry : g_factoryTable)
        if (name && std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

// An unknown or null name is ignored without any message. A known name has its create function
// replaced, so a later call overwrites an earlier one.
void Registration_SetCreate(const char* name, FactoryCreate create) {
    if (FactoryReg* entry = Registration_FactoryEntry(name)) entry->create = create;
}
std::span<const char* const> Registration_MissionStems() { return kMissionStems; }
std::span<const ClassLabel> Registration_ObjectClasses() { return kObjectClasses; }
std::span<const ClassLabel> Registration_WeaponClasses() { return kWeaponClasses; }
std::span<const ClassLabel> Registration_OrdnanceClasses() { return kOrdnanceClasses; }
std::span<const ClassLabel> Registration_ExplosionClasses() { return kExplosionClasses; }
std::span<const SubsystemMember> Registration_SubsystemMembers() { return kSubsystemMembers; }
std::span<const char* const> Registration_DisplayElements() { return kDisplayElements; }
std::span<const KeyedText> Registration_KeyedTexts() { return kKeyedTexts; }
std::span<const char* const> Registration_DefNames() { return kDefNames; }
// Turns a DefName into its precomputed id by position. A value at or past kDefNameCount gives 0
// instead of reading past the array: if the count were 10, index 9 would be the last valid one and
// 10 would give 0.
uint64_t DefName_Id(DefName name) {
    const auto index = static_cast<size_t>(name);
    return index < kDefNameCount ? kDefNameIds.id[index] : 0;
}
std::span<const char* const> Registration_OrdnanceIds() { return kOrdnanceIds; }
std::span<const char* const> Registration_CursorFiles() { return kCursorFiles; }

bool Registration_Init() {
    // The factory is emptied first, so a second call leaves each class registered once rather than
    // twice.
    Factory_Clear();
    // Passes the address of each entry in table order, so create functions set through
    // Registration_SetCreate go into the same entries that are registered here.
    for (FactoryReg& entry : g_factoryTable) Factory_Register(&entry);
    // The factory is already filled when this check runs, so a false return still leaves every
    // class registered; the caller only learns that the check failed.
    if (lzo_init() != LZO_E_OK) {
        Debug_Printf("Registration_Init: the compression library failed its start-up check\n");
        return false;
    }
    return true;
}
