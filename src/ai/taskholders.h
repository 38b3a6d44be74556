// Who holds a loaded task. Each process that holds a unit task deletes it when it lets go, and so
// does a scavenger's gathering task with its step task. A damaged saved game may name one task in
// two of these places; the load keeps it with the first holder only, so that it is deleted once.
#pragma once

class AiProcess;

// Whether the process holds the task: its unit task, or a scavenger's gathering task.
bool AiProcess_HoldsTask(const AiProcess* process, const void* task);
// Whether a process listed before `self` in self's mission holds the task (those have sorted
// out their own tasks already: a mission's processes take their saved state in list order).
bool AiProcess_TaskHeldBefore(const AiProcess* self, const void* task);
// Whether a process of the current mission, or a gathering task listed before `self` (null: any),
// holds the task as its step task. For the tasks, which take their saved state after every process.
bool AiTask_HeldElsewhere(const void* self, const void* task);
