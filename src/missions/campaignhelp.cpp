/*
 * Thin wrappers the campaign scripts share: each turns a handle into an object with
 * GameObject::FromHandle and answers false or does nothing when no object comes back, so a zero or
 * stale handle passes through harmlessly. Voices are queued through the script events and polled
 * or stopped through the audio seam by the id that queueing returns.
 */
#include "missions/campaignhelp.h"

#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/scripthelpers.h"
#include "missions/scriptevents.h"

namespace campaign {

int32_t PlayVoice(const char* name) { return ScriptEvents_PlayVoice(name); }

void RefreshObjectives(std::initializer_list<std::pair<const char*, MissionColour>> lines) {
    // Cleared first, so the panel ends up holding exactly the given lines in the given order.
    ClearObjectives();
    for (const auto& [name, colour] : lines) AddObjective(name, Mission_Services().colour(colour), 8.0f);
}

void SetLabelSprite(uint32_t handle, const char* name) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->SetObjectiveLabel(name);
}

// Handle 0 is rejected before any lookup is made.
bool Exists(uint32_t handle) { return handle && GameObject::FromHandle(handle) != nullptr; }

bool IsDeployed(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object && object->entity && Craft_IsDeployedOfEntity(object->entity);
}

bool IsSelected(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object && object->isSelected;
}

bool IsClass(const GameObject* object, const char* name) {
    // Both names go through NameId, so the comparison is between their ids.
    return object && object->objClass && NameId(object->objClass->defName) == NameId(name);
}

std::vector<uint32_t> LiveOfClass(const char* name) {
    std::vector<uint32_t> out;
    for (GameObject* object : GameObject_List()) {
        uint32_t handle = object->GetObjHandle();
        // Being of the class is not enough: the object must also pass IsAlive.
        if (IsClass(object, name) && IsAlive(handle)) out.push_back(handle);
    }
    return out;
}

uint32_t VehicleNearPath(const char* path, float d, bool teamOne) {
    uint32_t craft = GetNearestVehicleToPath(path, 1);
    // Written as a negated less-than, so a craft exactly at distance d fails the test too.
    if (!craft || !(GetDistanceToPath(craft, path, 0) < d)) return 0;
    if (teamOne && GetTeamNum(craft) != 1) return 0;
    return craft;
}
bool VoiceDone(int32_t id) { return Seam_Audio().audioMessageIsDone(id); }

void StopVoice(int32_t id) { Seam_Audio().audioMessageStop(id); }

}  // namespace campaign
