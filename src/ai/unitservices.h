// What the unit processes call of the parts of the unit AI and of the game built after them:
// the unit tasks (each state of a process runs at most one), the scripted camera's test and the
// debug display. Each owner fills its entries at start-up; until then each entry is a quiet
// stand-in (a task that cannot be made is none). Tests replace entries to watch the calls. Below
// the table, the small helpers the processes call directly: voice replies, sound, route length,
// the producer test and the weapons of a craft.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

class AiPath;
class GameObject;
class GameObjectClass;
class Weapon;
// A unit task: only the task code knows its layout. Processes hold it through the entries below.
class UnitTask;

struct UnitAiServices {
    // ---- tasks ---------------------------------------------------------------------------
    // Each maker gives a new task owned by the caller, or null when none can be made.
    UnitTask* (*sitTask)(GameObject* owner);
    UnitTask* (*coastTask)(GameObject* owner);
    UnitTask* (*sitSpinTask)(GameObject* owner);
    UnitTask* (*gotoObject)(GameObject* owner, GameObject* target);
    UnitTask* (*gotoPath)(GameObject* owner, AiPath* path, bool exact);
    UnitTask* (*goGet)(GameObject* owner, GameObject* target);
    UnitTask* (*patrolTask)(GameObject* owner, AiPath* path, int32_t patrolType);
    UnitTask* (*attackTask)(GameObject* owner, GameObject* target);
    UnitTask* (*followTask)(GameObject* owner, GameObject* target);
    UnitTask* (*defendTask)(GameObject* owner, GameObject* target);
    UnitTask* (*rescueTask)(GameObject* owner, GameObject* target);
    // Onto the geyser, or, for none, the nearest free one (and on to another when it is taken).
    UnitTask* (*gotoGeyser)(GameObject* owner, GameObject* geyser);
    void (*taskUpdate)(UnitTask* task);
    bool (*taskIsDone)(UnitTask* task);
    void (*taskDelete)(UnitTask* task);  // through UnitAi_EndTask only
    // The object a task heads for (a go-to's target), or null.
    GameObject* (*taskTarget)(UnitTask* task);

    // ---- cockpit --------------------------------------------------------------------------
    bool (*scriptedCameraActive)();

    // ---- debug display -------------------------------------------------------------------
    void (*debugPrint)(const char* line);
    void (*debugLine)(const Vector& from, const Vector& to, uint32_t colour);
    void (*debugCircle)(const Vector& centre, float radius, uint32_t colour);
};

UnitAiServices& UnitAi_Services();
// Ends a unit's task and clears the holder: the one way a brain lets go of its task. Only a
// listed task is deleted (taskDelete): a process torn down after a failed load may still hold a
// saved id there, or a task another holder already ended.
void UnitAi_EndTask(UnitTask*& task);
// Every entry back to its stand-in.
void UnitAi_ResetServices();
// Another leg of a finished patrol; false when it makes none (or the task is no patrol).
bool UnitAi_PatrolNextLeg(UnitTask* patrol);
void UnitAi_TaskDebugDraw(UnitTask* task);
// The object whose sniper shell ('SNIP') last damaged the owner, when that was less than 3 s
// ago; null otherwise.
GameObject* UnitAi_RecentSniper(GameObject* owner);
// A craft aims along the ground direction (x, z); a rate of 0 holds its steering instead.
void UnitAi_AimAlong(GameObject* owner, float x, float z, float rate);
// A unit's voice line through the radio (the speaker may be none).
void UnitAi_RadioVoice(const char* wave, GameObject* speaker, int32_t type);
// A sound with no position ("cammo.wav").
void UnitAi_PlaySound2D(const char* name);
// The owner's weapon selection becomes the mask (slots without a weapon are left out).
void UnitAi_WeaponMaskSelect(GameObject* owner, uint32_t mask);
// Pulls the trigger of every slot of the owner both in the mask and ready.
void UnitAi_WeaponMaskFire(GameObject* owner, uint32_t mask);
// The ground length of the route the planner finds from the owner to the target (the straight
// distance when it finds none).
float UnitAi_PlannedPathLength(GameObject* owner, GameObject* target);
// Whether the object is a producer with a build still pending.
bool UnitAi_IsProducing(GameObject* object);
// A producer takes the power source (geyser) under it; whether it now has one. Other objects
// take none.
bool UnitAi_TakePowerSource(GameObject* object);
// Whether two mounted weapons are of the same weapon class.
bool UnitAi_WeaponSameClass(const Weapon* a, const Weapon* b);
// A line of the debug display, formatted as printf does (at most 255 characters).
void UnitAi_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
