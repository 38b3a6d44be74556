/*
 * Reports, for a task read from a saved game, whether another holder already has it.
 * AiProcess_HoldsTask knows where each process kind keeps its task. The other two functions scan
 * the mission's processes and the gathering tasks, and stop at the caller so that only earlier
 * holders count.
 */
#include "ai/taskholders.h"

#include "ai/aimission.h"
#include "ai/aiprocess.h"
#include "ai/producerprocess.h"
#include "ai/scavprocess.h"
#include "ai/tugprocess.h"
#include "ai/unitprocess.h"
#include "ai/unittask.h"

bool AiProcess_HoldsTask(const AiProcess* process, const void* task) {
    if (!process || !task) return false;
    // The first cast that matches decides the answer. A process of none of these kinds holds
    // nothing.
    if (const auto* unit = dynamic_cast<const UnitProcess*>(process)) return unit->task == task;
    if (const auto* tug = dynamic_cast<const TugProcess*>(process)) return tug->task == task;
    if (const auto* recycler = dynamic_cast<const RecyclerProcess*>(process)) return recycler->task == task;
    if (const auto* armory = dynamic_cast<const ArmoryProcess*>(process)) return armory->task == task;
    if (const auto* scavenger = dynamic_cast<const ScavengerProcess*>(process))
        return scavenger->task == task || scavenger->recycleTask == task;
    return false;
}

bool AiProcess_TaskHeldBefore(const AiProcess* self, const void* task) {
    if (!self || !task || !AiMission::IsLive(self->fMission)) return false;
    for (const AiProcess* other : self->fMission->Processes()) {
        // If self is missing from the list, every process is checked.
        if (other == self) return false;
        if (AiProcess_HoldsTask(other, task)) return true;
    }
    return false;
}

bool AiTask_HeldElsewhere(const void* self, const void* task) {
    if (!task) return false;
    // Every process of the mission counts here, whatever its place in the list.
    if (AiMission* mission = AiMission::GetCurrent(); AiMission::IsLive(mission))
        for (const AiProcess* process : mission->Processes())
            if (AiProcess_HoldsTask(process, task)) return true;
    for (const AiTask* other : AiTasks()) {
        // A null self never matches, so every gathering task is checked.
        if (other == self) break;
        if (const auto* gathering = dynamic_cast<const RecycleTask*>(other); gathering && gathering->subtask == task)
            return true;
    }
    return false;
}
