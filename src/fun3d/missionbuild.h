// Where every object a mission (its script, or the command menu's paused build) puts into the
// world is made: built, known to the network in a network game, and announced to the mission.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

class GameObject;
class GameObjectClass;

// Null without a class or when the pool is full. user: built as the user's object, so the
// user's team is its team and the mission and the network see it as the player's own (the
// caller still makes it the user, MakeUser, for the player's process).
GameObject* Mission_BuildObject(GameObjectClass* cls, int32_t team, const Matrix& placement, bool user = false);
