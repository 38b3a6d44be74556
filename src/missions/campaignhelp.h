// Small steps the campaign scripts share, over the script helpers.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "missions/services.h"

class GameObject;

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
// The object is in the user's selection (false for no object).
bool IsSelected(uint32_t handle);
// The object is of the class (its whole name; false for no object).
bool IsClass(const GameObject* object, const char* name);
// Every live object of the class in the object list, in the list's order.
std::vector<uint32_t> LiveOfClass(const char* name);
// A craft near the path: the live craft nearest to the path's point 1 lies within d of its point
// 0 and, when a team is asked for, is on team 1. That craft, or 0 when the test fails.
uint32_t VehicleNearPath(const char* path, float d, bool teamOne = false);
// A queued voice by its id: finished (a stopped, missing or never-played one counts as
// finished), and stopped.
bool VoiceDone(int32_t id);
void StopVoice(int32_t id);

}  // namespace campaign
