/*
 * Thin wrappers the campaign scripts share. They play a voice through the audio seam, redraw the
 * whole objectives panel, and check a handle by looking its object up again on every call. When
 * the object is gone they return false or 0.
 */
#include "missions/campaign1/campaignhelp.h"

#include "core/seams/audio.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"

namespace campaign {

int32_t PlayVoice(const char* name) { return Seam_Audio().audioMessagePlay(name); }

void RefreshObjectives(std::initializer_list<std::pair<const char*, MissionColour>> lines) {
    ClearObjectives();
    for (const auto& [name, colour] : lines) AddObjective(name, Mission_Services().colour(colour), 8.0f);
}

void SetLabelSprite(uint32_t handle, const char* name) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->SetObjectiveLabel(name);
}

// Handle 0 is rejected before any lookup.
bool Exists(uint32_t handle) { return handle && GameObject::FromHandle(handle) != nullptr; }

bool IsDeployed(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object && object->entity && Craft_IsDeployedOfEntity(object->entity);
}

uint32_t VehicleNearPath(const char* path, float d, bool teamOne) {
    // Point 1 of the path picks the craft and point 0 measures it. A craft exactly d away fails
    // the test.
    uint32_t craft = GetNearestVehicleToPath(path, 1);
    if (!craft || !(GetDistanceToPath(craft, path, 0) < d)) return 0;
    if (teamOne && GetTeamNum(craft) != 1) return 0;
    return craft;
}

}  // namespace campaign
