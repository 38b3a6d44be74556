// Unit and target markers: brackets, labels, range and health on the objects that matter, and
// carets at the screen edge for those off the screen.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/floatingnumbers.h"
#include "interface/hudcolors.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "weapons/weapon.h"

namespace {
// The order matters: Draw indexes this array with the kMark and kCaret constants and adds a colour
// class of 0 to 4 to each entry, so each sprite's coloured variants must follow it in the sprite
// list.
const char* const kBaseNames[7] = {"object.W", "select.W", "target.W", "caret_u.W", "caret_l.W", "caret_r.W", "caret_d.W"};
// Green, yellow, red: Draw takes entry 2 below a quarter of full health, entry 1 below half, and
// entry 0 otherwise.
const char* const kBarNames[3] = {"grnbar", "yelbar", "redbar"};
}  // namespace

UnitMarkers::UnitMarkers() { PlaceLayers(); }

void UnitMarkers::PlaceLayers() {
    for (int layer : {0, 2, 1, 7, 3}) SetLayer(layer, -1);
}

void UnitMarkers::Init() {
    // The looked-up sprites are only base indexes; Draw adds a class offset to the marker and
    // caret sprites.
    for (int i = 0; i < 7; ++i) bases[i] = Sprite_Find(kBaseNames[i]);
    for (int i = 0; i < 3; ++i) bars[i] = Sprite_Find(kBarNames[i]);
}

// Rebuilds the colour-to-class table. Every low byte starts at class 0, then each bright and dark
// team colour pair shares a class from 1 to 4. A later pair overwrites an earlier one if their low
// bytes collide.
void UnitMarkers::Start() {
    std::fill(std::begin(colourClass), std::end(colourClass), uint8_t{0});
    const struct {
        int a, b;
        uint8_t cls;
    } pairs[] = {{HudColors.green, HudColors.darkGreen, 1},
                 {HudColors.yellow, HudColors.darkYellow, 2},
                 {HudColors.red, HudColors.darkRed, 3},
                 {HudColors.blue, HudColors.darkBlue, 4}};
    for (const auto& p : pairs) {
        // Only the low byte is kept because Draw looks colours up the same way, as colour & 0xFF.
        colourClass[p.a & 0xFF] = p.cls;
        colourClass[p.b & 0xFF] = p.cls;
    }
}

// Returns -1 for a point inside the rectangle that is not behind the eye. Any other point is
// pulled onto the border along its line from the centre, and the caret for that side is returned.
// For example, with w 640 and h 480 the point (800, -100) first meets the top edge at x ≈ 658.
// That is still past the right edge, so x becomes 639 and the caret stays up.
int Markers_PlaceOffScreen(int x, int y, int w, int h, bool behind, int* outX, int* outY) {
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const int right = w - 1, bottom = h - 1;
    if (!behind && x >= 0 && x <= right && y >= 0 && y <= bottom) return -1;
    double px = x, py = y;
    int caret = -1;
    // Up or down first, the other coordinate moved along the line from the centre.
    if (py < 0 || py > bottom) {
        const double edge = py < 0 ? 0.0 : double(bottom);
        px = cx + (px - cx) * (edge - cy) / (py - cy);
        py = edge;
        caret = edge == 0.0 ? kCaretUp : kCaretDown;
    }
    // If the vertical step already chose a caret, this only pins x to the corner and the vertical
    // caret is kept.
    if (px < 0 || px > right) {
        const double edge = px < 0 ? 0.0 : double(right);
        if (caret < 0) {
            py = cy + (py - cy) * (edge - cx) / (px - cx);
            caret = edge == 0.0 ? kCaretLeft : kCaretRight;
        }
        px = edge;
    }
    // A point behind the eye whose projection falls inside the rectangle keeps its position and
    // gets the up caret.
    if (caret < 0) caret = kCaretUp;  // behind the eye yet projected on the rectangle
    *outX = std::clamp(static_cast<int>(std::lround(px)), 0, right);
    *outY = std::clamp(static_cast<int>(std::lround(py)), 0, bottom);
    return caret;
}

void UnitMarkers::Draw() {
    GraphicBuffer* buffer = Hud_Context().buffer;
    RenderView* view = Camera_MainView();
    // The frame's floating numbers go first, and go whether or not there is a view to draw them in.
    FloatingNumbers_Draw(buffer, view);
    GameObject* player = GameObject_GetUser();
    // The player is fetched, and the floating numbers are drawn, before this early return.
    if (!buffer || !view) return;
    const int viewState = Camera_ViewKind();
    const int w = Graphic_ClipWidth(buffer), h = Graphic_ClipHeight(buffer);
    const int ox = buffer->clipLeft, oy = buffer->clipTop;
    const float now = Clock_GetTime();
    const uint32_t target = player ? player->target : 0;
    for (GameObject* object : GameObject_List()) {
        // The player's own object is marked only in view kind 3, the same kind that draws the
        // health boxes below.
        if (!object || (object == player && viewState != 3)) continue;
        // Selection counts only with a player present, and only for the player itself, its allies
        // or its team.
        const bool selected = player && object->isSelected && (object == player || player->IsAlly(object) ||
                                                                object->team == player->team);
        const bool isTarget = target != 0 && object->GetObjHandle() == target;
        const bool marked = object->isObjective != 0;
        // Counts as hit while less than two clock seconds have passed since the object's
        // playerShot time.
        const bool hit = now - object->playerShot < 2.0f;
        const bool flagged = selected || isTarget || marked || hit;
        float scale = 0;
        Vector cam{};
        View_TransformPoint(&cam, view, object->pos.x, object->pos.y, object->pos.z);
        // A camera-space depth of 1 or less sends the object down the caret path, even if its
        // projection lands inside the view.
        const bool behind = cam.z <= 1.0f;
        HudScreenPoint p = Hud_WorldToScreen(object->pos, view, &scale);
        int x = p.x - ox, y = p.y - oy;
        const int colour = CombatHud_ShownTeam(object);
        // A colour missing from the table gets class 0, the uncoloured base sprite.
        const int cls = colourClass[colour & 0xFF];
        const bool onScreen = !behind && x >= 0 && x < w && y >= 0 && y < h;
        // Unflagged objects off the screen are dropped. Unflagged objects on the screen still get
        // the view-kind-3 health box.
        if (!flagged && !onScreen) continue;
        const int icon = CombatHud_IconSprite(object);
        if (!onScreen) {
            int ex = 0, ey = 0;
            const int caret = Markers_PlaceOffScreen(x, y, w, h, behind, &ex, &ey);
            // The index is never -1 here, because onScreen and Markers_PlaceOffScreen use the same
            // bounds (x < w is x <= w - 1).
            static const uint32_t kCaretFlags[7] = {0, 0, 0, 0x210004, 0x240004, 0x260004, 0x290004};
            CombatHud_DrawSprite(buffer, bases[caret] + cls, ex, ey, kCaretFlags[caret], -1);
            if (icon) {
                // The unit's icon is placed 20 pixels in from the caret, toward the middle of the
                // screen.
                const int dx = caret == kCaretLeft ? 20 : caret == kCaretRight ? -20 : 0;
                const int dy = caret == kCaretUp ? 20 : caret == kCaretDown ? -20 : 0;
                CombatHud_DrawSprite(buffer, icon, ex + dx, ey + dy, 0x250005, colour);
            }
            continue;
        }
        if (viewState == 3 && object->GetHealthRatio() > 0.0f) {
            // Maps health onto shade levels 0..15; a ratio of 0.5 gives 7.5, which rounds to 8.
            const int level = std::clamp(static_cast<int>(std::lround(object->GetHealthRatio() * 15.0f)), 0, 15);
            const int shade = HudShadeTable[level][colour & 0xFF];
            const float size = object->radius * 2.0f * scale;
            // The box's half-size grows with the object's projected diameter and stops at 24. A
            // radius of 5 at scale 2 gives a size of 20 and a half of 12.
            const int half = size > 43.0f ? 24 : 2 + static_cast<int>(size / 2.0f);
            Graphic_DrawRect(buffer, x - half, y - half, x + half, y + half, shade, 0);
            // The heading tick starts on the object's radius and reaches 5 units further along its
            // front; an object with no entity faces +z.
            const Vector f = object->entity ? object->entity->local.front : Vector{0, 0, 1};
            const Vector a{object->pos.x + f.x * object->radius, object->pos.y + f.y * object->radius,
                           object->pos.z + f.z * object->radius};
            const Vector b{a.x + f.x * 5.0f, a.y + f.y * 5.0f, a.z + f.z * 5.0f};
            const HudScreenPoint pa = Hud_WorldToScreen(a, view, nullptr), pb = Hud_WorldToScreen(b, view, nullptr);
            Graphic_DrawLine(buffer, pa.x - ox, pa.y - oy, pb.x - ox, pb.y - oy, shade, 0);
        }
        // Everything below this point is for flagged objects only.
        if (!flagged) continue;
        if (selected) CombatHud_DrawSprite(buffer, bases[kMarkSelect] + cls, x, y, 0x250004, -1);
        if (isTarget || hit) CombatHud_DrawSprite(buffer, bases[kMarkTarget] + cls, x, y, 0x250004, -1);
        if (marked) CombatHud_DrawSprite(buffer, bases[kMarkObject] + cls, x, y, 0x250004, -1);
        // In a network game the owning player's name goes above the icon (above the point when
        // the object was only hit).
        const char* owner = object->GetPlayerName();
        // The icon sits 37 pixels above the point, and the owner's name sits above the icon by the
        // icon's height.
        if (isTarget || selected || marked) {
            int iconW = 0, iconH = 0;
            if (icon) {
                CombatHud_DrawSprite(buffer, icon, x, y - 37, 0x290005, colour);
                Sprite_GetSize(icon, &iconW, &iconH);
            }
            if (owner) CombatHud_DrawText(buffer, x, y - 37 - iconH, owner, colour, kSpriteCentreX | kSpriteBottom);
        } else if (owner) {
            CombatHud_DrawText(buffer, x, y - 37, owner, colour, kSpriteCentreX | kSpriteBottom);
        }
        // Within an eighth of the width and a quarter of the height of the centre; on 640 x 480
        // that means |x - 320| < 80 and |y - 240| < 120.
        const bool nearCentre = std::abs(x - w / 2) < w / 8 && std::abs(y - h / 2) < h / 4;
        if (player && (isTarget || selected || (marked && nearCentre))) {
            const double dx = object->pos.x - player->pos.x, dy = object->pos.y - player->pos.y,
                         dz = object->pos.z - player->pos.z;
            char text[32];
            // The straight-line distance to the player, truncated to whole units.
            std::snprintf(text, sizeof text, "%dm", static_cast<int>(std::sqrt(dx * dx + dy * dy + dz * dz)));
            CombatHud_DrawText(buffer, x + 32, y + 37, text, colour, kSpriteRight);
        }
        if (isTarget || selected || hit) {
            const float fraction = std::clamp(object->GetHealthRatio(), 0.0f, 1.0f);
            const int bar = fraction < 0.25f ? bars[2] : fraction < 0.5f ? bars[1] : bars[0];
            int bw = 0, bh = 0;
            Sprite_GetSize(bar, &bw, &bh);
            const int32_t savedTop = buffer->clipTop;
            const int barTop = y - bh / 2;
            // The number of rows hidden from the top; with bh 40 and a health fraction of 0.25, 30
            // rows are cut and the lower 10 stay visible.
            const int cut = static_cast<int>(std::lround((1.0f - fraction) * float(bh)));
            // Only the lower part of the bar: the clip top moves down for this draw.
            buffer->clipTop = std::max(buffer->clipTop, oy + barTop + cut);
            // Skipped when the cut leaves no rows to draw. The y is measured from the moved clip
            // top, the same way other draws here are measured from the clip origin.
            if (buffer->clipTop <= buffer->clipBottom)
                CombatHud_DrawSprite(buffer, bar, x - 37 + ox - buffer->clipLeft, y + oy - buffer->clipTop, 0x260004, -1);
            // Restored so that later draws use the full clip rectangle.
            buffer->clipTop = savedTop;
        }
        // Aim diamonds appear only for the target, with player flag 0x20 set and hardpoints
        // present. A point whose projected scale is not above 1 is skipped.
        if (isTarget && player && (CombatHud_PlayerFlags() & 0x20u) && player->hardpoints) {
            for (Weapon* weapon : player->hardpoints->weapons) {
                if (!weapon) continue;
                Vector aimPoint{};
                weapon->GetAimPoint(&aimPoint, object);
                float k = 0;
                const HudScreenPoint q = Hud_WorldToScreen(aimPoint, view, &k);
                if (!(k > 1.0f)) continue;
                Graphic_DrawDiamond(buffer, q.x - ox, q.y - oy, 5, colour, 0);
                Graphic_DrawDiamond(buffer, q.x - ox, q.y - oy, 3, HudColors.white, 0);
            }
        }
    }
}
