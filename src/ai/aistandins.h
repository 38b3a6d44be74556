// What the mission driver needs of parts of unit AI and the planner that do not exist yet, and
// of audio (through its seam). Each entry is a small stand-in until its owner lands; tests
// replace entries to watch the driver's calls (Mission_Reset puts the stand-ins back).
#pragma once

class AiProcess;
class GameObject;

struct AiStandIns {
    void (*avoidanceRefillGrid)();                       // Avoidance_RefillGrid
    void (*keepInBounds)(GameObject* object, float dt);  // Mission_KeepInBounds
    void (*deleteAllPaths)();                            // AiPaths_DeleteAll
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
    void (*tasksClear)();                                // AiTasks_Clear
    bool (*audioMessageIsPlaying)();                     // the audio seam's message queue
};

AiStandIns& Ai_StandIns();
void Ai_ResetStandIns();
