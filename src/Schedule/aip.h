// AI plans (".aip"): how a computer-led team weighs its goals, how many troops each kind of goal
// gets, how strong each unit and building counts and how it spends its scrap (a construction
// program of up to 32 accounts).
//
// Plans are read with the parameter-file parser. Loaded plans stay in the plan list until the
// planner closes it; several teams may share one.
#pragma once
#include <cstdint>
#include <string>

#include "Schedule/aibuild.h"

struct IParseContext;

constexpr int kAipUnitSlots = 100;
constexpr int kAipBuildingSlots = 60;
constexpr int kAipGoalKinds = 11;
constexpr int kAipFsmTeams = 8;
constexpr int kAipMaxFsms = 3;

// A plan. A missing key leaves its default (see AIP_Defaults).
struct AIP {
    int32_t spare0 = 0;
    int32_t groundUnitThreat = -1;
    int32_t threatPriority = -1;
    int32_t distancePriority = -1;
    int32_t fixedWeight = 1;
    int32_t defendBuildingsPriority = -1;
    int32_t attackEnemyBasePriority = -1;
    int32_t persistencePriority = -1;
    int32_t explorationPriority = -1;
    int32_t scriptedPriority = -1;
    int32_t perimeterPriority = -1;
    int32_t resourcePriority = 0;
    int32_t escortPriority = 15000;
    int32_t minEscortForce = 1;
    int32_t maxEscortForce = 1;
    int32_t spare1 = 0;
    double maxMatchingForceRatio = -1.0;
    double minMatchingForceRatio = -1.0;
    double genericGroundRatio = -1.0;
    int32_t minPerimeterForce = -1;
    int32_t maxPerimeterForce = -1;
    int32_t maxBuildingDefenseForce = -1;
    int32_t minBuildingDefenseForce = -1;
    int32_t minExplorationForce = -1;
    int32_t maxExplorationForce = -1;
    int32_t minResourceForce = 0;
    int32_t maxResourceForce = 0;
    int32_t relaxationCycles = -1;
    float relaxationCoefficient = -1.0f;
    int32_t spare2 = 0;
    int32_t recomputeStrategyPeriod = -1;  // planner ticks
    int32_t lastRecompute = 0;             // starts as the complement of the period
    AiBuildProgram* constructionProgram = nullptr;
    int32_t budgets[kAiBuildMaxAccounts] = {};
    int32_t maxReserves[kAiBuildMaxAccounts] = {};
    float unitMultipliers[kAipUnitSlots] = {};          // by unit-type index
    float buildingMultipliers[kAipBuildingSlots] = {};  // by building index
    int32_t buildingPositions[kAipBuildingSlots] = {};  // stored only
    int32_t verbosity = 0;
    int32_t goalLimits[kAipGoalKinds] = {};  // by goal kind; -1 no limit
    std::string fileName;
};

// The scalar keys and goal limits of a plan, in reading order: the file's key name and the
// field. The settings a mission script changes are reached the same way, by name.
struct AipIntKey {
    const char* key;
    int32_t AIP::*field;
};
struct AipRealKey {
    const char* key;
    double AIP::*field;
};
const AipIntKey* AIP_IntKeys(int* count);       // every integer key but the goal limits
const AipRealKey* AIP_DoubleKeys(int* count);   // the three ratios
extern const char* const kAipGoalLimitKeys[kAipGoalKinds];  // [0] is no key (null)

// The plan directories tried before the game's file system ("" = not set).
void AIP_SetDirectories(const char* first, const char* second);

// Finds a plan file: each set directory joined with the name (on disk), then the game's file
// system for the bare name. True with the path found.
bool AIP_Find(const char* name, std::string* path);
// Reads a plan from a parsed file. Null when the file holds nothing to read (never for a parsed
// file: missing keys take their defaults). fileName is stored after its last '\' or '/'.
AIP* AIP_Read(const IParseContext* context, const char* fileName);
// Parses and reads a plan file by path; null when it cannot be found.
AIP* AIP_Parse(const char* path);
// Finds, parses and keeps a plan in the plan list; null (reported) when it cannot be loaded.
AIP* AIP_Load(const char* name);
void AIP_Delete(AIP* plan);

// The plan list and the per-team behaviour file names.
void AI_AIPInit();
void AI_AIPClose();
bool AI_AIPIsInitialised();
int AI_AIPCount();
// Behaviour file names per team and variation (0..2): set, read, choose and read the current.
void AI_FSMSetName(int team, int variation, const char* fileName);
const char* AI_FSMGetName(int team, int variation);
void AI_FSMSetVariation(int team, int variation);
const char* AI_FSMCurrentName(int team);
