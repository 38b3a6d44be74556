// A count that moves on whenever a game object is made, destroyed or placed (its bounding
// sphere brought up to date after its placement changed), so that a cache of where the objects
// stand can tell that it still holds.
#pragma once
#include <cstdint>

uint32_t GameObject_PlacementCount();
