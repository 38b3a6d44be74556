// The top of the planner: its start, tick and close, the teams it leads and their step through
// the planning cycle, the notices with which the game tells it of units, buildings and scrap, the
// strength of units, and the special forces.
#pragma once
#include <cstdint>
#include <vector>

#include "Schedule/aiteam.h"

class GameObject;

// The strategic map: the grid of 256-metre cells the planner reasons over and the teams it
// leads. It exists from the planner's start to its close.
struct AiMap {
    AI_Team* team[kAiTeamCount] = {};
    std::vector<uint8_t> byteMaps[kAiTeamCount];  // per team, rows x columns, cleared
    int32_t gridColumns = 0;
    int32_t gridRows = 0;
    int32_t cellSize = 8;  // strategic units
    int32_t flags[2] = {};  // the second makes every cell count as scouted
};
extern AiMap* AI_map;

// ---- the planner ----------------------------------------------------------------------------
namespace AI {
void AI_Init();
void AI_Process();
void AI_Close();
}  // namespace AI
AI_Team* AI_TeamOf(int team);  // null without the map or for a team without AI

int AI_TeamSwitchOn(int team);
int AI_TeamHasAI(int team);
int AI_TeamIsActive(int team);
// One planner tick of a team's cycle (its phase comes once in eight ticks).
void AI_TeamStep(AI_Team* team);

// ---- units and buildings --------------------------------------------------------------------
void AI_PartIntoTeam(UnitRecord* unit);
void AI_UnitAdd(UnitRecord* unit);
void AI_UnitRemove(UnitRecord* unit);
void AI_UnitFinished(UnitRecord* unit);
void AI_BuildingCompleted(PlannerBuildingRecord* building);
void AI_BuildingRemove(PlannerBuildingRecord* building);

// ---- credits --------------------------------------------------------------------------------
// A gain of the team's scrap (CreditAdd for a team the planner leads).
void AI_ScrapGained(int team, int32_t credits);
// A job's cost back to its account: a crew's, or a building's in state 2, 3 or 7.
void AI_Refund(int team, UnitRecord* crew, PlannerBuildingRecord* building);
// An order placed: only the prespent credits and the building's refundable amount drop.
void AI_RefundOrder(int team, PlannerBuildingRecord* building, int32_t credits);
// Installs a plan into a team (null: no plan).
void AIPSwitch(int team, AIP* plan);

// ---- strength -------------------------------------------------------------------------------
int AI_StrengthGreater(int team, int percentage);
int AI_StrengthWeaker(int team, int percentage);
void AI_Match_Init();
float AI_Match_BaseStrength(int typeIndex);
int32_t AI_Match_Get_Unit_Strength(UnitRecord* unit, AI_Team* team);

// ---- special forces -------------------------------------------------------------------------
struct SpecialForce {
    int32_t number = 0;
    std::vector<uint32_t> units;  // object handles
    int32_t second = 0;
};
void AI_SpecialForcesInit();
void AI_SpecialForcesClose();

// The planner closed (if open) and its state back to program start.
void AI_Reset();
// A unit record about to go: out of its squad and every team's unit list.
void AI_ForgetUnit(UnitRecord* unit);
