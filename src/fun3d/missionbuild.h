// Where every object a mission (its script, or the command menu's paused build) puts into the
// world is made: built, known to the network in a network game, and announced to the mission.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

class GameObject;
class GameObjectClass;

// Null without a class or when the pool is full.
GameObject* Mission_BuildObject(GameObjectClass* cls, int32_t team, const Matrix& placement);

// The user's craft: built flagged as the user on the team (so the team is the user's), known to
// the network and the mission, driven by the user's process; whatever the user was before (a
// pilot on foot) is let go. Null without a class or when the pool is full.
GameObject* Mission_BuildUserCraft(GameObjectClass* cls, int32_t team, const Matrix& placement);
