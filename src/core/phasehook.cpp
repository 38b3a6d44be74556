/*
 * Keeps an ordered list of PhaseHook pointers, which it does not own, and drives them through
 * program, mission and per-frame phases. Each sorted phase first stable-sorts the whole list by
 * that phase's priority, highest first, and then calls every member. The broadcasts never sort:
 * they reuse whatever order the last sort left. The frame, simulate, render and overlay broadcasts
 * filter members by a flag bit, while the entity and object notices reach every member. Mission
 * setup, post-load and cleanup fix the order of the object and world seam steps relative to the
 * members' calls.
 */
#include "core/phasehook.h"

#include <algorithm>
#include <vector>

#include "core/seams/objects.h"
#include "core/seams/render.h"
#include "core/seams/world.h"

namespace {

// A function-local static, so the list exists on first use whatever the static initialisation
// order; it holds pointers only and never deletes a member.
std::vector<PhaseHook*>& Registry() {
    static std::vector<PhaseHook*> registry;
    return registry;
}

// Stable, so ties keep their current order: priorities A=0, B=5, C=0 registered as A, B, C sort to
// B, A, C.
void SortBy(PhaseHookPhase phase) {
    auto& members = Registry();
    std::stable_sort(members.begin(), members.end(), [phase](const PhaseHook* a, const PhaseHook* b) {
        return a->priority[phase] > b->priority[phase];
    });
}

template <typename Call>
void RunSorted(PhaseHookPhase phase, Call call) {
    SortBy(phase);
    // Index walk: a member's operation may not register others, but the array must not be
    // walked through iterators that a reallocation would invalidate.
    auto& members = Registry();
    for (size_t i = 0; i < members.size(); ++i) call(*members[i]);
}

template <typename Call>
void Broadcast(uint8_t flag, Call call) {
    auto& members = Registry();
    for (size_t i = 0; i < members.size(); ++i) {
        // Flag 0 reaches every member whatever its flags; otherwise a member takes part only while
        // the given bit is set in its flags.
        if (flag == 0 || (members[i]->flags & flag)) call(*members[i]);
    }
}

}  // namespace

PhaseHook::PhaseHook() : flags(kPhaseFlagSimulate | kPhaseFlagRender | kPhaseFlagOverlay) {}

void PhaseHook_Register(PhaseHook* hook) {
    if (hook) Registry().push_back(hook);
}

size_t PhaseHook_Count() { return Registry().size(); }
PhaseHook* PhaseHook_At(size_t index) { return index < Registry().size() ? Registry()[index] : nullptr; }
void PhaseHook_Clear() { Registry().clear(); }

void PhaseHook_RunStartup() {
    RunSorted(kPhaseStartup, [](PhaseHook& h) { h.Startup(); });
}

void PhaseHook_RunShutdown() {
    RunSorted(kPhaseShutdown, [](PhaseHook& h) { h.Shutdown(); });
}

void PhaseHook_RunMissionSetup() {
    Seam_Objects().teamRecordCreateAll();
    // Team records already exist when members set up, and entity add and remove notices are hooked
    // only after every member's setup has run.
    RunSorted(kPhaseMissionSetup, [](PhaseHook& h) { h.MissionSetup(); });
    Seam_World().entitiesAddNotify(PhaseHook_EntityAddedAll);
    Seam_World().entitiesAddRemoveNotify(PhaseHook_EntityRemovedAll);
}

void PhaseHook_RunPostLoad() {
    Seam_Objects().animBuildingPostLoad();
    // Building post-load work comes before the members' PostLoad; the frame-order sort after it
    // holds for the broadcasts only until the next sorted phase, such as mission end, re-sorts the
    // list.
    RunSorted(kPhasePostLoad, [](PhaseHook& h) { h.PostLoad(); });
    // The mission's frame broadcasts run in frame-order priority.
    SortBy(kPhaseFrameOrder);
}

void PhaseHook_RunMissionEnd() {
    RunSorted(kPhaseMissionEnd, [](PhaseHook& h) { h.MissionEnd(); });
}

void PhaseHook_RunCleanup() {
    // Team records are destroyed before the members' MissionCleanup runs.
    Seam_Objects().teamRecordDestroyAll();
    RunSorted(kPhaseCleanup, [](PhaseHook& h) { h.MissionCleanup(); });
}

void PhaseHook_FrameAll() {
    Broadcast(kPhaseFlagFrame, [](PhaseHook& h) { h.Frame(); });
}

void PhaseHook_SimulateAll(float frameTime) {
    Broadcast(kPhaseFlagSimulate, [frameTime](PhaseHook& h) { h.Simulate(frameTime); });
}

void PhaseHook_RenderAll(RenderView* view) {
    Broadcast(kPhaseFlagRender, [view](PhaseHook& h) { h.Render(view); });
}

void PhaseHook_OverlayAll() {
    // Overlays may raise the depth bias for their own drawing; each one starts from the same value.
    RenderSeam& render = Seam_Render();
    const float bias = render.getDepthBias();
    Broadcast(kPhaseFlagOverlay, [&](PhaseHook& h) {
        h.DrawOverlay();
        // After the broadcast the bias is back at the value captured before it.
        render.setDepthBias(bias);
    });
}

void PhaseHook_EntityAddedAll(EntityTableRecord* record) {
    Broadcast(0, [record](PhaseHook& h) { h.OnEntityAdded(record); });
}

void PhaseHook_EntityRemovedAll(EntityTableRecord* record) {
    Broadcast(0, [record](PhaseHook& h) { h.OnEntityRemoved(record); });
}

void PhaseHook_ObjectAddedAll(GameObject* object) {
    Broadcast(0, [object](PhaseHook& h) { h.OnObjectAdded(object); });
}

void PhaseHook_NotifyAll(GameObject* object) {
    Broadcast(0, [object](PhaseHook& h) { h.OnObjectRemoved(object); });
}
