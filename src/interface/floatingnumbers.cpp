/*
 * Keeps a list of values tied to world points for one frame. FloatingNumbers_Add appends to it
 * until it holds kFloatingNumberMax entries. FloatingNumbers_Draw turns each point into buffer
 * coordinates, prints its value, and then clears the list.
 */
#include "interface/floatingnumbers.h"

#include <cstdio>

#include "interface/combathud.h"
#include "interface/hudcolors.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {
std::vector<FloatingNumber> g_numbers;
}  // namespace

const std::vector<FloatingNumber>& FloatingNumbers() { return g_numbers; }

void FloatingNumbers_Add(const Vector& point, float value) {
    if (g_numbers.size() >= kFloatingNumberMax) return;
    g_numbers.push_back(FloatingNumber{point, value});
}

void FloatingNumbers_Draw(GraphicBuffer* buffer, RenderView* view) {
    if (buffer && view) {
        for (const FloatingNumber& n : g_numbers) {
            Vector cam{};
            // The point is moved into camera space only for its depth. The cut at 1.0 also skips
            // points less than one unit in front of the eye, not just those behind it.
            View_TransformPoint(&cam, view, n.point.x, n.point.y, n.point.z);
            if (cam.z <= 1.0f) continue;  // behind the eye: its projection would mirror it
            const HudScreenPoint p = Hud_WorldToScreen(n.point, view, nullptr);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", static_cast<double>(n.value));
            // Hud_WorldToScreen gives screen coordinates. Subtracting the clip origin makes them
            // local to the buffer, and the flags centre the text over the point with its bottom on
            // it.
            CombatHud_DrawText(buffer, p.x - buffer->clipLeft, p.y - buffer->clipTop, text, HudColors.white,
                               kSpriteCentreX | kSpriteBottom);
        }
    }
    // The list is cleared even when buffer or view is null, so numbers never carry over to a later
    // frame.
    g_numbers.clear();
}

void FloatingNumbers_Clear() { g_numbers.clear(); }
