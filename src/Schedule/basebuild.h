// Base building: a computer team spends its scrap. Its credits are split over the accounts of
// its plan; every planner tick its construction program becomes a short list of build requests
// that its producers (and construction crews) turn into orders, charged to the request's account.
#pragma once
#include <cstdint>
#include <vector>

#include "Schedule/aiteam.h"

// ---- credits --------------------------------------------------------------------------------
void CreditAdd(AI_Team* team, int32_t credits);
void CreditSubtract(AI_Team* team, int32_t credits);
void AIBuild_CreditDistribute(AI_Team* team);
void CreditDump(AI_Team* team);
// Budgets and reserves of accounts 1..31 from the plan (none: all 0), then a redistribution.
void AIBuild_SetBudgets(AI_Team* team, const AIP* plan);
// Spends from an account: account 0 through CreditSubtract, another from its balance and
// credit[0].
void AIBuild_Spend(AI_Team* team, int32_t account, int32_t credits);
// Whether both invariants hold: credit[0] + prespent equals the team's credits, and the balances
// add up to credit[0] while budgets are valid. Reported when not.
bool AIBuild_CheckInvariants(AI_Team* team);

// ---- under construction ---------------------------------------------------------------------
void AIBuild_ConstructionNew(int team);
void AIBuild_ConstructionDelete(int team);
int32_t AIBuild_UnderConstruction(int team, uint16_t item);
int32_t AIBuild_FacilitiesUnderConstruction(int team);
void AIBuild_CountUp(int team, uint16_t item);
// Reports a count that is already 0 and leaves it there.
void AIBuild_CountDown(int team, uint16_t item);

// ---- crews, costs, areas --------------------------------------------------------------------
void AIBuild_UnassignedCCAdd(AI_Team* team, UnitRecord* crew);
void AIBuild_UnassignedCCRemove(AI_Team* team, UnitRecord* crew);
UnitRecord* UnassignedCCGet(AI_Team* team);
int32_t AIBuild_CostOfObject(uint16_t item);
// The first free area slot (-1 when all 32 are taken).
int32_t AIBuild_ReserveArea(int team, int32_t x, int32_t z, int32_t width, int32_t depth);
void AIBuild_ReleaseArea(int team, int32_t slot);
bool AIBuild_AreaOverlaps(int team, int32_t x, int32_t z, int32_t width, int32_t depth);
void AIBuild_ClearAreas(int team);

// ---- requests and the construction step ------------------------------------------------------
void AIBuild_GatherRequests(AI_Team* team);
// A request the producer type can make and its account can pay: taken (counted up, paid,
// prespent). False when none.
bool AIBuild_ChooseRequest(AI_Team* team, uint16_t producerType, bool upgrade, uint16_t* item, int32_t* account);
void AIBuild_ConstructionStep(AI_Team* team);
bool AIBuild_IsBuildable(AI_Team* team, uint16_t item);

// ---- the team's construction state ------------------------------------------------------------
void AIBuild_TeamInit(AI_Team* team);
void AIBuild_TeamClose(AI_Team* team);
void AIBuild_AttachProgram(AI_Team* team, AiBuildProgram* program);
void AIBuild_DetachProgram(AI_Team* team);
// The average position of the team's producing buildings, else of its units, else (0, 0).
void AIBuild_LocateBase(AI_Team* team);

// ---- resources and facility placement ---------------------------------------------------------
struct AiResourcePoint {
    int32_t x, z;
};
void AIBuild_ResourceListsInit();
void AIBuild_ResourceListsClose();
// A place for a new building of the type near the team's base (mines near resources); false,
// with a cool-down of 300 ticks, when none fits.
bool AIBuild_FindFacilityLocation(AI_Team* team, uint16_t buildingType, int32_t* x, int32_t* z);

// The planner's producer orders: the producer builds the unit or building type. True when the
// order went out; otherwise the job is refunded and the count taken back.
bool Build_ConstructUnit(PlannerBuildingRecord* building, uint16_t unitType);
bool Build_ConstructBuild(PlannerBuildingRecord* building, uint16_t buildingType);

// The constructions, the reserved areas and the resource lists back to their start.
void BaseBuild_Reset();
