// What the unit AI calls of the game built above it: the cockpit's word on whether a scripted
// camera shot runs, and the developer tools' debug display. A lower layer cannot name those, so
// each owner fills its entries at start-up; until then each entry is a quiet stand-in (no shot
// runs, nothing is drawn). The AI's own code (its tasks among it) is called directly.
#pragma once
#include <cstdint>
#include <vector>

#include "core/mathlib.h"

class GameObject;
class Weapon;
class UnitTask;

struct UnitAiServices {

    // ---- world queries -------------------------------------------------------------------
    // The nearest enemy craft, else escorted threat, else enemy building within the squared
    // ground range of the owner; null for none.
    GameObject* (*findNearestEnemyCraft)(GameObject* owner, float range2);
    // The length of the route the planner finds from the owner to the target.
    float (*plannedPathLength)(GameObject* owner, GameObject* target);

    // Whether a friendly object stands in the owner's fire cone (sine) within the squared range.
    bool (*allyInLineOfFire)(GameObject* owner, float range2, float cone);

    // ---- producers and craft -------------------------------------------------------------
    // Whether the producer can build its repair kit now (alt: its supply).
    bool (*canAffordBuild)(GameObject* producer, bool alt);
    // Whether a build of the producer is still pending.
    bool (*isProducing)(GameObject* producer);
    // The power sources (geysers) of the world, in list order.
    std::vector<GameObject*> (*powerSources)();
    // Whether a producer sits on the power source.
    bool (*powerSourceInUse)(GameObject* source);
    // The producer takes a power source under it; whether it now has one.
    bool (*findPowerSource)(GameObject* producer);

    // ---- cockpit --------------------------------------------------------------------------
    bool (*scriptedCameraActive)();

    // ---- debug display -------------------------------------------------------------------
    void (*debugPrint)(const char* line);
    void (*debugLine)(const Vector& from, const Vector& to, uint32_t colour);
    void (*debugCircle)(const Vector& centre, float radius, uint32_t colour);

    // ---- weapons of a craft --------------------------------------------------------------
    // Pulls the trigger of every slot both in the mask and ready.
    void (*weaponMaskFire)(GameObject* owner, uint32_t mask);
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
// Whether two mounted weapons are of the same weapon class.
bool UnitAi_WeaponSameClass(const Weapon* a, const Weapon* b);
// A line of the debug display, formatted as printf does (at most 255 characters).
void UnitAi_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
