/*
 * Deletes an AiPath only if it is still in the AiPaths() list, after removing every reference to
 * it first. Each game object loses the path from its current and next commands. A unit process
 * that uses the path, either directly or through its go-to task, is deleted and rebuilt from the
 * current mission. After that the area of interest owned by the path is deleted and areas are
 * marked dirty, and the path itself is deleted last.
 */
#include <algorithm>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/gototask.h"
#include "ai/unitprocess.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"

namespace {

// True when the object's process is a UnitProcess whose own where is the path, or whose task is a
// GotoTask on that path.
bool ProcessFollows(GameObject* object, const AiPath* path) {
    auto* unit = dynamic_cast<UnitProcess*>(object->aiProcess);
    if (!unit) return false;
    if (unit->where == path) return true;
    const auto* go = dynamic_cast<const GotoTask*>(unit->task);
    return go && go->path == path;
}

}  // namespace

void AiPath_DeleteHeld(AiPath* path) {
    if (!path) return;
    const std::vector<AiPath*>& list = AiPaths();
    // A path that is not in the list is left untouched and is not deleted.
    if (std::find(list.begin(), list.end(), path) == list.end()) return;
    // A copy: a fresh process may change the list while it is walked.
    const std::vector<GameObject*> objects = GameObject_List();
    for (GameObject* object : objects) {
        if (!object) continue;
        if (object->curCmd.where == path) object->curCmd.where = nullptr;
        if (object->nextCmd.where == path) object->nextCmd.where = nullptr;
        if (!object->aiProcess || !ProcessFollows(object, path)) continue;
        // The process and its task go; the unit gets a new one that never saw the path.
        auto* unit = dynamic_cast<UnitProcess*>(object->aiProcess);
        // Both pointers are cleared before the delete, so the dying process and task no longer
        // point at the path.
        unit->where = nullptr;
        if (auto* go = dynamic_cast<GotoTask*>(unit->task)) go->path = nullptr;
        // The next command is held aside and handed back after the new process exists, so the new
        // process receives it; if its where was this path, it was already cleared above.
        const AiCmdInfo next = object->nextCmd;
        object->nextCmd.where = nullptr;
        delete unit;
        if (AiMission* mission = AiMission::GetCurrent()) AiMission::CreateObjectProcess(mission, object);
        object->SetNextCmdInfo(next);
    }
    if (AOI* aoi = AOI_FindByOwner(path)) {
        delete aoi;
        AOI_MarkDirty();
    }
    delete path;
}
