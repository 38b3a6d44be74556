// Numbers shown at world points for one frame (a producer's build fraction over what it builds):
// the game adds them through the cockpit seam as it simulates; the unit markers draw each once,
// in the HUD font at the point's place on the screen, and empty the list.
#pragma once
#include <cstddef>
#include <vector>

#include "core/mathlib.h"

struct GraphicBuffer;
struct RenderView;

struct FloatingNumber {
    Vector point;
    float value;
};

// A frame that is never drawn (a hidden display) keeps at most this many; later ones are dropped.
constexpr size_t kFloatingNumberMax = 64;

// The numbers waiting for the next draw.
const std::vector<FloatingNumber>& FloatingNumbers();
void FloatingNumbers_Add(const Vector& point, float value);
// Draws every number in front of the view (its value with two decimals, centred over the point)
// through the combat display's text service, then empties the list, drawn or not.
void FloatingNumbers_Draw(GraphicBuffer* buffer, RenderView* view);
void FloatingNumbers_Clear();
