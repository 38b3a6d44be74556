// The planner's own table of the eight teams: its copy of each team's scrap, the unit count,
// whether the planner leads the team, and the relations between teams.
#pragma once
#include <cstdint>

constexpr int kPlannerTeams = 8;
constexpr int32_t kRelationEnemy = 1;
constexpr int32_t kRelationSelf = 4;

struct TeamData {
    int32_t credits = 0;    // the planner's copy of the team's scrap
    int32_t unitCount = 0;
    uint8_t aicontrol = 0;  // the planner leads the team
    uint8_t side = 255;     // any side
    int32_t relation[kPlannerTeams] = {};
    int32_t kills = 0;       // enemies this team destroyed
    int32_t losses = 0;      // own objects an enemy destroyed
    int32_t ownKills = 0;    // counted for one team alone
    int32_t ownLosses = 0;
};

extern TeamData teamdata[kPlannerTeams];

// Relation 4 to itself and 1 (enemy) to every other team, the counters cleared.
void TeamData_Setup(int team);
// The relation of team1 toward team2 (0, reported, outside the teams).
int32_t Team_Relation(int team1, int team2);
// Stores the value, or 4 when the teams are the same.
void Team_SetRelation(int team1, int team2, int32_t value);
// Both directions hold the value.
bool Team_MutualRelation(int team1, int team2, int32_t value);
// The planner's copy of a team's scrap: set (not below 0) and add (a negative result is 0).
void Team_SetScrap(int team, int32_t credits);
void Team_AddScrap(int team, int32_t credits);
// A kill: the killer's count when it is another team than the victim's, and the victim's loss;
// and the two counters of one team.
void Team_CountKill(int killerTeam, int victimTeam);
