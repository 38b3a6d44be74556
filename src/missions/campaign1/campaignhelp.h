// Small steps the campaign scripts share, over the script helpers.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "missions/services.h"

namespace campaign {

// Queues a radio voice; its id.
int32_t PlayVoice(const char* name);
// The objectives panel redrawn whole: each line for 8 s in its colour (open, done, failed).
void RefreshObjectives(std::initializer_list<std::pair<const char*, MissionColour>> lines);
// The sprite shown beside the object's marker, found by its name (nothing for no object).
void SetLabelSprite(uint32_t handle, const char* name);
// The handle names a live object, whether or not a craft has its pilot (an empty turret or a
// parked craft the user may take).
bool Exists(uint32_t handle);
// The craft has deployed (false for anything else).
bool IsDeployed(uint32_t handle);
// A craft near the path: the live craft nearest to the path's point 1 lies within d of its point
// 0 and, when a team is asked for, is on team 1. That craft, or 0 when the test fails.
uint32_t VehicleNearPath(const char* path, float d, bool teamOne = false);

}  // namespace campaign
