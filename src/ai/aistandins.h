// What the mission driver and the scavenger's brain call of the strategic planner. The planner
// sits above the unit AI, so it fills these entries at start-up; until then each is a quiet
// stand-in (the mission end still drops the areas of interest). Tests replace entries to watch
// the calls (Mission_Reset puts the stand-ins back).
#pragma once

class AiProcess;
class GameObject;

struct AiStandIns {
    // The strategic planner's start, frame step and end (the planner fills them).
    void (*plannerStartMission)();
    void (*plannerStep)();
    void (*plannerEndMission)();
    // A scavenger's brain joins the planner (a record for it; a team other than 1 is told it
    // has the scavenger), leaves it (the record dies and the team is told), and has refreshed
    // its escort list. The planner reads the brain only through its escort and scrap queries.
    void (*plannerScavengerJoin)(AiProcess* process, int team, GameObject* craft);
    void (*plannerScavengerLeave)(AiProcess* process, int team);
    void (*plannerScavengerEscorts)(AiProcess* process);
};

AiStandIns& Ai_StandIns();
void Ai_ResetStandIns();
