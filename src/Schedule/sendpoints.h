// Where a team's squads go inside a strategic cell: five send points per cell, each enabled once
// a route from the team's reference point reaches it (worked out, one point per step, by a
// dedicated process), the orders that send a squad to its goal cell, the send point a patrolling
// unit asks for, and the goal dump.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ai/aiprocess.h"
#include "core/mathlib.h"

struct AI_Team;
struct Squad;
class GameObject;
class MapCell;

constexpr int kSendPoints = 5;
constexpr int kSquadSendLimit = 30;

// The layouts: one mask per cell, -1 until worked out.
void SendPoints_Setup(int32_t rows, int32_t columns);
void SendPoints_Clear();
int32_t SendPoints_Rows();
int32_t SendPoints_Columns();
int32_t SendPoints_Mask(int32_t row, int32_t column);
void SendPoints_SetMask(int32_t row, int32_t column, int32_t mask);
// A cell whose mask is -1 joins the waiting list once.
void SendPoints_Request(int32_t row, int32_t column);
size_t SendPoints_Waiting();
// The world position (y 0) of a cell's point.
Vector SendPoints_Position(int32_t row, int32_t column, int point);

// The send-point process: made by the first plan load of a mission.
class SendPointProcess : public AiProcess {
public:
    SendPointProcess();
    ~SendPointProcess() override;
    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    const FactoryReg* GetFactory() const override;
    void Execute() override;

    int32_t row = -1, col = -1;  // the current cell
    int32_t next = 0;            // the next point to test
};
// Made once per mission (a loaded one counts); null when no mission runs.
SendPointProcess* SendPoints_EnsureProcess();
SendPointProcess* SendPoints_Process();
void SendPoints_Register();

// The squad's units sent into its goal cell.
void SquadSend(Squad* squad, MapCell* cell);
// Every wingman of the squad attacks the attacker.
void OrderSquadToAttack(Squad* squad, GameObject* attacker);
// A send point for a unit one cell along (stepX, stepZ) from the metre position, for a cell of
// the team whose goal is of the kind; false for none.
bool SendPointForUnit(const Vector& from, int stepX, int stepZ, int team, int goalKind, Vector* point);
// The goal dump at the goal-dump log category; the lines are returned too.
std::vector<std::string> GoalDump(AI_Team* team);
// The "bad_C_R" path and its area, made once per cell.
void SendPoints_MarkBad(int team, int32_t row, int32_t column);
// The send points cleared and the process forgotten.
void SendPoints_Reset();
