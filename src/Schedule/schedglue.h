// The glue between the strategic planner and the game: it starts, ticks and ends the planner
// with each mission, keeps a planner record beside every unit, producing building and class,
// lists the classes the planner may build, and owns the planner's coordinates, random
// sequences and plan loading for mission scripts.
//
// Positions in the planner are strategic units of 32 metres from the world's minimum corner; a
// strategic cell is 8 x 8 units (256 m).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Schedule/prereq.h"
#include "core/mathlib.h"
#include "fun3d/plannerslots.h"

class AiProcess;
class GameObject;
class GameObjectClass;
class PhaseHook;
struct AIP;
struct UnitTypeRecord;
struct BuildingTypeRecord;
struct Squad;

constexpr int kStrategicUnit = 32;   // metres
constexpr int kStrategicCell = 8;    // strategic units
constexpr int kPlannerRandomTable = 140;
constexpr float kPlannerStepTime = 0.016666f;
constexpr int kClassFileEntries = 20;
constexpr int kUnitKindTug = 2;
constexpr int kUnitKindOther = 3;

// ---- records ------------------------------------------------------------------------------

// A unit class as the planner knows it.
struct UnitTypeRecord : PlannerRecord {
    ~UnitTypeRecord() override;
    GameObjectClass* cls = nullptr;
    char name[9] = {};
    int32_t cost = 0;
    uint8_t sight = 0;   // strategic units
    uint16_t rawId = 0;  // the prerequisite id given at creation
    PrereqUnitType prereq;
    int32_t waterTransport = 0;
    int32_t mineralTransport = 0;  // 3 for a scavenger
};

// A producing class.
struct BuildingTypeRecord {
    GameObjectClass* cls = nullptr;
    char name[9] = {};
    int32_t cost = 0;
    uint16_t rawId = 0;
    bool producer = false;  // armory, factory, recycler
    int32_t buildingIndex = 0;
    PrereqBuildingType prereq;
};

// A unit beside its game object. Its deletion counts it off again.
struct UnitRecord : PlannerRecord {
    ~UnitRecord() override;
    GameObject* object = nullptr;
    uint32_t handle = 0;
    UnitTypeRecord* type = nullptr;
    int32_t strength = 1;
    uint8_t team = 0;
    uint8_t perceivedTeam = 0;
    int32_t x = 0, z = 0;  // strategic units
    Squad* squad = nullptr;
    int32_t arrival = 0;
    bool arrived = false;
    uint16_t assignedType = 0;
    int32_t jobCost = 0;
    void* building = nullptr;
    int32_t reservedArea = -1;
    int32_t jobAccount = 0;
    int32_t waitState = 0;
    uint8_t released = 0;
    int32_t waitUntil = 0;
    int32_t kind = kUnitKindOther;
    uint8_t status[3] = {};
    bool busy = false;
};

// A producing building beside its game object.
struct PlannerBuildingRecord : PlannerRecord {
    ~PlannerBuildingRecord() override;
    uint8_t team = 0;
    uint8_t perceivedTeam = 0;
    GameObject* object = nullptr;
    int32_t x = 0, z = 0;
    BuildingTypeRecord* type = nullptr;
    int32_t kind = 3;
    int32_t state = 0;  // 1 idle, 3 working, 11 without power
    int32_t account = 0;
    int32_t refundable = 0;
};

// ---- coordinates and bounds ---------------------------------------------------------------

struct PlannerBounds {
    int32_t minX = 0, maxX = 0, minZ = 0, maxZ = 0;  // whole metres
};
const PlannerBounds& ScheduleGlue_Bounds();
void ScheduleGlue_SetBounds(const PlannerBounds& bounds);  // tests
// The world bounds for the current map: the terrain's extent, narrowed to the "edge_path"
// rectangle with each maximum rounded up to a multiple of 256 m from its minimum.
PlannerBounds ScheduleGlue_ComputeBounds();
int32_t ScheduleGlue_ToStrategicX(float x);
int32_t ScheduleGlue_ToStrategicZ(float z);
float ScheduleGlue_FromStrategicX(int32_t unit);
float ScheduleGlue_FromStrategicZ(int32_t unit);
// The map in strategic units (extent shifted right by 5).
int32_t ScheduleGlue_MapWidth();
int32_t ScheduleGlue_MapHeight();

// ---- the mission ----------------------------------------------------------------------------

void ScheduleGlue_StartMission();
// The frame step: runs the planner at most 60 times a second.
void ScheduleGlue_Step(float frameTime);
void ScheduleGlue_EndMission();
bool ScheduleGlue_IsRunning();
int32_t ScheduleGlue_Tick();
void ScheduleGlue_SetTick(int32_t tick);  // tests
int32_t ScheduleGlue_UserTeam();
// The point routes to send points start from: the first geyser on passable ground, else the
// user's craft (found again when it has become impassable).
Vector ScheduleGlue_ReferencePoint();
void ScheduleGlue_RefreshReferencePoint();
// A class's sight in strategic units (0 for a class that does not look).
int32_t ScheduleGlue_SightOf(const GameObjectClass* cls);
// The record refreshed from its object while the object lives.
void ScheduleGlue_RefreshUnitRecord(UnitRecord* unit);

// A team's scrap changed by amount (the change actually made); the answer is the change.
int32_t AI_ScrapChanged(int team, int32_t amount);

// ---- classes and records --------------------------------------------------------------------

const std::vector<GameObjectClass*>& ScheduleGlue_UnitClasses();
const std::vector<GameObjectClass*>& ScheduleGlue_ProducerClasses();
const std::vector<UnitTypeRecord*>& ScheduleGlue_UnitTypes();
const std::vector<BuildingTypeRecord*>& ScheduleGlue_BuildingTypes();
// The name of the class file the map's classes were read from ("" for none).
const std::string& ScheduleGlue_ClassFile();
// The scrap cost and the class of a part (0 and null for none).
int32_t ScheduleGlue_CostOfPart(uint16_t id);
GameObjectClass* ScheduleGlue_ClassOfPart(uint16_t id);
// A class's record, made on first use (null without a class, or for a class the planner does
// not keep).
UnitTypeRecord* ScheduleGlue_UnitTypeOf(GameObjectClass* cls);
BuildingTypeRecord* ScheduleGlue_BuildingTypeOf(const GameObjectClass* cls);
// An object's record, made on first use and refreshed; null for an object of another kind, or
// while the strategic map does not exist.
UnitRecord* ScheduleGlue_UnitRecordOf(GameObject* object);
PlannerBuildingRecord* ScheduleGlue_BuildingRecordOf(GameObject* object);
// Whether an object is a unit (classes of kind 1, 4 and 6 outside the producer family) or a
// producing building ('ARMR', 'FACT', 'RCYC') to the planner.
bool ScheduleGlue_IsUnit(const GameObject* object);
bool ScheduleGlue_IsProducingBuilding(const GameObject* object);
// The live units (buildings) of a team, or of all teams for -1, in the world's order, with
// their records refreshed.
std::vector<UnitRecord*> ScheduleGlue_Units(int team);
std::vector<PlannerBuildingRecord*> ScheduleGlue_Buildings(int team);

// ---- random sequences -----------------------------------------------------------------------

// The table entry at the sequence's position modulo n (0 for n not above 0); the position
// moves on either way, and starts again at 0 when outside the table.
uint32_t ScheduleGlue_Random(int sequence, int32_t n);
int32_t ScheduleGlue_RandomPosition(int sequence);
void ScheduleGlue_SetRandomPosition(int sequence, int32_t position);

// ---- plans ----------------------------------------------------------------------------------

// A mission script's plan: loaded (and kept) by name; null when it cannot be loaded.
AIP* ScheduleGlue_LoadPlan(const char* name);
void ScheduleGlue_SwitchPlan(int team, AIP* plan);
// Sets one integer setting of the team's current plan by its key name (the planner seam's
// entry for mission scripts); false without a plan or for a key that is no integer setting.
bool ScheduleGlue_SetPlanSetting(int team, const char* key, int32_t value);

// ---- installing -----------------------------------------------------------------------------

// Fills the mission driver's planner entries, the scavenger link and the game objects' planner
// seam with the glue's.
void ScheduleGlue_Install();
// The registry member that takes the planner's slot at program start.
PhaseHook& ScheduleGlue_Member();
// The planner's slot in every object's and class's planner records (-1 before start-up).
int32_t ScheduleGlue_SlotIndex();
void ScheduleGlue_SetSlotIndex(int32_t index);
// The planner's glue, the planner, its base building and send points back to program start.
void ScheduleGlue_Reset();
