/*
 * Keeps the list of objects marked as objectives in a fixed array with a running count, and sets
 * an object's label sprite. SetObjective adds, keeps or removes the calling object. Objective_List
 * and Objective_Count expose the array, and Objective_ResetList empties it.
 */
#include "fun3d/gameobject.h"

#include "core/seams/render.h"
#include "platform/statereset.h"

namespace {

GameObject* g_objectives[kObjectiveListSize] = {};
int32_t g_objectiveCount = 0;

int32_t PositionOf(const GameObject* object) {
    for (int32_t i = 0; i < g_objectiveCount; ++i)
        if (g_objectives[i] == object) return i;
    return -1;
}

}  // namespace

int32_t GameObject::SetObjective(uint8_t marked) {
    if (marked) {
        if (isObjective) {
            isObjective = marked;
            const int32_t at = PositionOf(this);
            // Already listed: the stored mark value is updated and the existing index is returned,
            // so marking twice never adds a duplicate.
            return at >= 0 ? at : g_objectiveCount;
        }
        // The list is full: a further mark would have nowhere to go.
        if (g_objectiveCount >= kObjectiveListSize) return -1;
        g_objectives[g_objectiveCount] = this;
        isObjective = marked;
        return g_objectiveCount++;
    }
    if (isObjective) {
        const int32_t at = PositionOf(this);
        if (at >= 0) {
            // Removal moves the last entry into the gap, so other objectives' indices can change:
            // removing index 1 of 4 puts the old index 3 at 1 and leaves a count of 3.
            g_objectives[at] = g_objectives[--g_objectiveCount];
            g_objectives[g_objectiveCount] = nullptr;
        }
    }
    isObjective = 0;
    return g_objectiveCount;
}

int32_t GameObject::SetObjectiveLabel(const char* text) {
    spriteIndex = text && text[0] ? Seam_Render().spriteFind(text) : 0;
    return spriteIndex;
}

GameObject* const* Objective_List() { return g_objectives; }
int32_t Objective_Count() { return g_objectiveCount; }

void Objective_ResetList() {
    for (GameObject*& entry : g_objectives) entry = nullptr;
    g_objectiveCount = 0;
}
GV_STATE_RESET(State, Objective_ResetList);
