/*
 * Keeps the planner's per-team table in the global teamdata array: setup, relations between teams,
 * the scrap copy and the kill counters. Every entry point first checks its team indices through
 * ValidTeam or ValidPair. An index outside 0..7 raises an assertion, and the call then does
 * nothing, returns 0 or returns false.
 */
#include "Schedule/teamdata.h"

#include "core/drdebug.h"

#define DR_SOURCE_NAME "Schedule/Team"

TeamData teamdata[kPlannerTeams];

namespace {
// The text is only the assertion message that is reported for an index out of range.
bool ValidTeam(int team, const char* text) {
    if (team >= 0 && team < kPlannerTeams) return true;
    DR_Assert(0, __LINE__, DR_SOURCE_NAME, text);
    return false;
}
bool ValidPair(int team1, int team2) {
    return ValidTeam(team1, "team1>=0 && team1<TEAM_MAXTEAMS") && ValidTeam(team2, "team2>=0 && team2<TEAM_MAXTEAMS");
}
}  // namespace

void TeamData_Setup(int team) {
    if (!ValidTeam(team, "team>=0 && team<TEAM_MAXTEAMS")) return;
    TeamData& t = teamdata[team];
    // The whole entry is cleared first, so scrap, counts and counters all restart before the
    // relation row is filled.
    t = TeamData{};
    for (int other = 0; other < kPlannerTeams; ++other) t.relation[other] = other == team ? kRelationSelf : kRelationEnemy;
}

int32_t Team_Relation(int team1, int team2) { return ValidPair(team1, team2) ? teamdata[team1].relation[team2] : 0; }

void Team_SetRelation(int team1, int team2, int32_t value) {
    // A team's relation to itself is always forced to kRelationSelf, whatever value is passed.
    if (ValidPair(team1, team2)) teamdata[team1].relation[team2] = team1 == team2 ? kRelationSelf : value;
}

bool Team_MutualRelation(int team1, int team2, int32_t value) {
    return ValidPair(team1, team2) && teamdata[team1].relation[team2] == value && teamdata[team2].relation[team1] == value;
}

void Team_SetScrap(int team, int32_t credits) {
    if (ValidTeam(team, "team>=0 && team<TEAM_MAXTEAMS")) teamdata[team].credits = credits < 0 ? 0 : credits;
}

void Team_AddScrap(int team, int32_t credits) {
    if (!ValidTeam(team, "team>=0 && team<TEAM_MAXTEAMS")) return;
    // The sum is taken in 64 bits, so INT32_MAX plus 1 cannot wrap. It is then clamped into
    // 0..INT32_MAX.
    const int64_t sum = int64_t{teamdata[team].credits} + credits;
    teamdata[team].credits = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

void Team_CountKill(int killerTeam, int victimTeam) {
    if (!ValidPair(killerTeam, victimTeam)) return;
    // A kill inside one team adds the victim's loss but no kill.
    if (killerTeam != victimTeam) ++teamdata[killerTeam].kills;
    ++teamdata[victimTeam].losses;
}
