// What the unit AI calls of the game built above it: the cockpit's word on whether a scripted
// camera shot runs, and the developer tools' debug display. A lower layer cannot name those, so
// each owner fills its entries at start-up; until then each entry is a quiet stand-in (no shot
// runs, nothing is drawn). The AI's own code (its tasks among it) is called directly; below the
// table are the small helpers the processes share: voice replies, sound, route length, the
// producer test and the weapons of a craft.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

class GameObject;
class Weapon;
class UnitTask;

struct UnitAiServices {
    // ---- cockpit --------------------------------------------------------------------------
    bool (*scriptedCameraActive)();

    // ---- debug display -------------------------------------------------------------------
    void (*debugPrint)(const char* line);
    void (*debugLine)(const Vector& from, const Vector& to, uint32_t colour);
    void (*debugCircle)(const Vector& centre, float radius, uint32_t colour);
};

UnitAiServices& UnitAi_Services();
// Ends a unit's task and clears the holder: the one way a brain lets go of its task. Only a
// listed task is deleted: a process torn down after a failed load may still hold a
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
