// The status panel, the target picker and the target inset.
#include <cmath>
#include <cstdio>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/inputsinks.h"
#include "core/sysprobe.h"
#include "fun3d/gameobject.h"
#include "fun3d/visibility.h"
#include "interface/bettyvoice.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/hudcolors.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "weapons/weapon.h"

namespace {

// StatusPanel::Draw indexes this table by hardpoint type minus 70, so types 70 to 74 map to
// entries 0 to 4; a mount of any other type shows no kind icon.
const char* const kKindIconNames[5] = {"weapon_*", "weapon_C", "weapon_R", "weapon_M", "weapon_S"};

// A fill with the 2-D depth raised for it (the hardware twins order by depth).
void FillRaised(GraphicBuffer* buffer, int l, int t, int r, int b, int colour, float raise) {
    // The depth is saved and put back around the one fill, so only this rectangle is lifted by
    // raise (0.001 in Draw) and later draws keep the depth they had.
    const float depth = OverlayDepth;
    OverlayDepth = depth + raise;
    Graphic_FillRect(buffer, l, t, r, b, colour, 0);
    OverlayDepth = depth;
}

// A zero target handle gives null without a lookup; any other handle is resolved through
// GameObject::FromHandle.
GameObject* TargetOf(GameObject* craft) { return craft->target ? GameObject::FromHandle(craft->target) : nullptr; }

}  // namespace

// Picks what one shot costs by the weapon's signature. DISP and RDRL cost launcherCost, IREF, RDMP
// and TRXP cost ownCost whether or not ordnance is loaded, and every other signature costs
// ordnanceCost. Without ordnance the first and last groups cost 0.
int32_t StatusPanel_ShotCost(uint32_t signature, bool hasOrdnance, int32_t launcherCost, int32_t ownCost,
                             int32_t ordnanceCost) {
    // Packs four characters big-endian with the first in the top byte, so "ABCD" becomes
    // 0x41424344.
    auto sig = [](const char* t) {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
    };
    if (signature == sig("DISP") || signature == sig("RDRL")) return hasOrdnance ? launcherCost : 0;
    if (signature == sig("IREF") || signature == sig("RDMP") || signature == sig("TRXP")) return ownCost;
    return hasOrdnance ? ordnanceCost : 0;
}

// Each threshold includes its lower end: 0.5 is green, 0.3 and 0.25 are yellow, 0.1 and 0 are red,
// and only a negative ratio gives black.
int StatusPanel_HullColour(float ratio) {
    if (ratio >= 0.5f) return HudColors.green;
    if (ratio >= 0.25f) return HudColors.yellow;
    if (ratio >= 0.0f) return HudColors.red;
    return HudColors.black;
}

// ---- status panel ---------------------------------------------------------------------------

StatusPanel::StatusPanel() { PlaceLayers(); }

void StatusPanel::PlaceLayers() {
    for (int layer : {0, 2, 1, 7}) SetLayer(layer, 1);
}

// Every sprite is looked up by name. The eased gauges, the warning edges and settled are reset, so
// the next Update shows the craft's values at once and a condition already present at the first
// Draw is spoken.
void StatusPanel::Init() {
    statusLeft = Sprite_Find("status_left");
    statusRight = Sprite_Find("status_right");
    hullIcon = Sprite_Find("hull");
    hullBar = Sprite_Find("hull_bar");
    ammoIcon = Sprite_Find("ammo");
    ammoBar = Sprite_Find("ammo_bar");
    for (int i = 0; i < 5; ++i) kindIcons[i] = Sprite_Find(kKindIconNames[i]);
    hullShown = ammoShown = 0.0f;
    hullWarned = ammoWarned = 0;
    settled = false;
}

// With no user craft the gauges and settled stay as they were.
void StatusPanel::Update(float dt) {
    GameObject* craft = GameObject_GetUser();
    if (!craft) return;
    // The gauges ease towards a change; the first craft they show (after an opening scene, in
    // which they are not updated) they show as it is, rather than rising from empty.
    const float t = settled ? 2.0f * dt : 1.0f;
    // settled is set after t is chosen, so only the first Update after Init uses t = 1. Later ones
    // pass 2 * dt, e.g. dt = 0.05 gives t = 0.1.
    settled = true;
    hullShown = Math_LerpClamped(hullShown, craft->GetHealthRatio(), t);
    ammoShown = Math_LerpClamped(ammoShown, craft->GetAmmoRatio(), t);
}

void StatusPanel::Draw() {
    GameObject* craft = GameObject_GetUser();
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!craft || !buffer) return;
    const int W = Graphic_ClipWidth(buffer), H = Graphic_ClipHeight(buffer);
    // The panel hangs from the bottom-right corner: on a 640 x 480 clip area X0 is 459 and Y0 is
    // 387.
    const int X0 = W - 181, Y0 = H - 93;
    const bool wide = W > 400;
    HardpointList* hp = craft->hardpoints;
    // Both are rebuilt from zero each frame before the rows are walked. The volley count and the
    // ammo marker below read them.
    volleyCost = 0;
    shortMask = 0;
    // A craft without hardpoints has no mount selected or enabled, so every row draws grey,
    // without icons, at cost 0.
    const uint32_t selected = hp ? hp->selected : 0, enabled = hp ? hp->enabled : 0;
    for (int i = 0; i < 5; ++i) {
        // The five mount rows sit 12 pixels apart. On wide screens each row's black strip is
        // lifted by the same 0.001 as the panel sprites.
        const int o = 12 * i;
        if (wide) FillRaised(buffer, W - 117, Y0 + 25 + o, W - 16, Y0 + 35 + o, HudColors.black, 0.001f);
        int kindIcon = 0, classIcon = 0;
        int32_t cost = 0;
        if (hp) {
            const int kind = (hp->hardpoints[i] ? int(hp->hardpoints[i]->type) : 0);
            if (kind >= 70 && kind <= 74) kindIcon = kindIcons[kind - 70];
            // The weapon is read only when the mount's bit in present is set, but the kind icon
            // comes from the hardpoint even without one.
            Weapon* weapon = (hp->present >> i) & 1u ? hp->weapons[i] : nullptr;
            if (weapon) {
                classIcon = weapon->weaponClass ? weapon->weaponClass->sprite2 : 0;
                cost = CombatHud_ShotCost(weapon);
            }
        }
        // A mount is short when current ammo is below its shot cost: curAmmo 5 with cost 8 sets
        // the bit, while curAmmo 8 does not.
        if (craft->curAmmo < cost) shortMask |= 1u << i;
        const bool ready = ((enabled >> i) & 1u) && !((shortMask >> i) & 1u);
        int colour;
        // Selected and ready is yellow, selected but not ready is white, unselected and ready is
        // green, and anything else is grey6. Only selected mounts add to volleyCost, whether or
        // not they can fire.
        if ((selected >> i) & 1u) {
            volleyCost += cost;
            colour = ready ? HudColors.yellow : HudColors.white;
        } else {
            colour = ready ? HudColors.green : HudColors.grey6;
        }
        // Each row's colour is kept on the panel after the frame.
        mountColour[i] = colour;
        if (kindIcon) CombatHud_DrawSprite(buffer, kindIcon, W - 115, Y0 + 27 + o, 5, colour);
        if (classIcon) CombatHud_DrawSprite(buffer, classIcon, W - 104, Y0 + 26 + o, 5, colour);
    }
    // Spoken warnings sound once when their condition begins.
    const uint8_t allShort = shortMask != 0 && shortMask == enabled;
    if (allShort && !ammoWarned) BettyVoice::ReportCraft(craft);
    // Storing the present state each frame re-arms the warning once the condition ends, so a
    // second shortage is spoken again.
    ammoWarned = allShort;
    // The warning tests the craft's true ratio, not the eased hullShown.
    const uint8_t hullLow = craft->GetHealthRatio() < 0.25f;
    if (hullLow && !hullWarned) BettyVoice::ReportPanel(craft);
    hullWarned = hullLow;

    // The right half of the background starts where the left sprite's width ends, and both are
    // drawn at the raised depth.
    if (wide) {
        const float depth = OverlayDepth;
        OverlayDepth = depth + 0.001f;
        int lw = 0, lh = 0;
        Sprite_GetSize(statusLeft, &lw, &lh);
        CombatHud_DrawSprite(buffer, statusLeft, X0, Y0, 1, -1);
        CombatHud_DrawSprite(buffer, statusRight, X0 + lw, Y0, 1, -1);
        OverlayDepth = depth;
    }
    // The whole clip rectangle is saved so that each gauge can narrow it and put it back field by
    // field.
    const int32_t savedClip[4] = {buffer->clipLeft, buffer->clipTop, buffer->clipRight, buffer->clipBottom};
    const int ox = buffer->clipLeft, oy = buffer->clipTop;
    auto gauge = [&](int icon, int iconX, uint32_t iconFlags, int bar, int left, int right, float shown, uint32_t barFlags,
                     int colour) {
        CombatHud_DrawSprite(buffer, icon, X0 + iconX, Y0 + 7, iconFlags, colour);
        // k is the number of the bar's 58 rows left empty. Shown 1 gives k = 0 and a clip top of
        // Y0+17, shown 0.5 gives 29, and shown 0 puts the top at Y0+75, below the bottom edge
        // Y0+74. The bar is drawn only when SetClipRect returns 0 or more, but the clip is
        // restored either way.
        const int k = static_cast<int>(std::lround(58.0 * (1.0 - double(shown))));
        if (Graphic_SetClipRect(buffer, ox + left, oy + Y0 + 17 + k, ox + right, oy + Y0 + 74) >= 0)
            CombatHud_DrawSprite(buffer, bar, 0, -k, barFlags, colour);
        buffer->clipLeft = savedClip[0];
        buffer->clipTop = savedClip[1];
        buffer->clipRight = savedClip[2];
        buffer->clipBottom = savedClip[3];
    };
    // The hull colour follows the eased value, so the bar changes colour as it eases; the ammo bar
    // is always blue.
    gauge(hullIcon, 35, 0x20005, hullBar, X0 + 5, X0 + 35, hullShown, 0x200005, StatusPanel_HullColour(hullShown));
    gauge(ammoIcon, 42, 5, ammoBar, X0 + 42, X0 + 55, ammoShown, 0x200001, HudColors.blue);
    // Shows how many volleys the ammo allows, e.g. 100 / 30 prints "   3" in a four-wide field.
    // The division is skipped when no selected mount costs anything.
    if (volleyCost > 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%4d", static_cast<int>(craft->curAmmo / volleyCost));
        // The Japanese font's digits sit lower and further in.
        const bool japanese = Lang_IsJapanese();
        CombatHud_DrawText(buffer, W - 116 + (japanese ? 22 : 0), Y0 + 7 + (japanese ? 4 : 0), text, HudColors.white, 0);
    }
    // f is the share of full ammo one volley spends; a zero maxAmmo gives 0.
    const float f = craft->maxAmmo != 0 ? float(volleyCost) / float(craft->maxAmmo) : 0.0f;
    const float d = ammoShown - f;
    // A three-row pointer, 6, 4 and 2 pixels wide and ending at X0+55, marks where the ammo gauge
    // stands after one more volley. For ammoShown 0.5 and f 0.1, d is 0.4 and y = round(Y0 + 74 -
    // 22.4) = Y0 + 52. Nothing is drawn when a volley would use all that is shown.
    if (d > 0.0f) {
        const int y = static_cast<int>(std::lround(double(Y0) + 74.0 - 56.0 * double(d)));
        Graphic_FillRect(buffer, X0 + 50, y, X0 + 55, y, HudColors.white, 0);
        Graphic_FillRect(buffer, X0 + 52, y + 1, X0 + 55, y + 1, HudColors.white, 0);
        Graphic_FillRect(buffer, X0 + 54, y + 2, X0 + 55, y + 2, HudColors.white, 0);
    }
}

// ---- target picker ----------------------------------------------------------------------------

TargetPicker::TargetPicker() { PlaceLayers(); }

void TargetPicker::PlaceLayers() {
    for (int layer : {0, 2, 1, 3, 7}) SetLayer(layer, -2);
}

// The grid query covers a square of side R whose centre lies R/2 ahead of the camera in x and z.
// For example, with R 200, F = (0,0,1) and the camera at the origin, it spans x -100..100 and z
// 0..200. No view or no range gives null.
GameObject* TargetPicker_BestAhead(GameObject* craft) {
    const float R = CombatHud_TargetingRange(craft);
    RenderView* view = Camera_MainView();
    if (!view || R <= 0.0f) return nullptr;
    // The camera's forward axis and position: the inverse of the world-to-view matrix.
    const Matrix& m = view->viewMatrix;
    const Vector F{m.right.z, m.up.z, m.front.z};
    const DVector C = view->cameraPosition;
    const double cx = C.x + F.x * R / 2, cz = C.z + F.z * R / 2;
    std::vector<GameObject*> found;
    CombatHud_GridQuery(cx - R / 2, cz - R / 2, cx + R / 2, cz + R / 2, &found);
    const Vector P = craft->pos;
    // Two races by the same score: enemies, and everything else (friends, neutrals). In a brawl
    // the player asks for the foe ahead, so a friend wins only when no enemy qualifies at all.
    GameObject* best[2] = {nullptr, nullptr};  // [0] enemy, [1] any other
    double bestScore[2] = {0.0, 0.0};
    for (GameObject* object : found) {
        // The craft itself is skipped, as is any object whose entity has a bit of 0x201 set and
        // any category other than 1, 2 and 6.
        if (!object || object == craft) continue;
        if (object->entity && (object->entity->flags & 0x201u)) continue;
        const int category = object->objClass ? object->objClass->category : -1;
        if (category != 1 && category != 2 && category != 6) continue;
        const Vector d{object->pos.x - P.x, object->pos.y - P.y, object->pos.z - P.z};
        const bool enemy = craft->IsEnemy(object);
        // For an enemy with an AI process and an active conceal sensor, a terrain ray runs from
        // the craft toward it. When the ray reports a hit short of the object (t below 1), the
        // object is skipped.
        if (enemy && object->aiProcess && ObjectSensor::IsActive(object->conceal)) {
            float t = 1.0f;
            if (CombatHud_TerrainRay(DVector{P.x, P.y, P.z}, d, &t) && t < 1.0f) continue;
        }
        // sd is the offset along the camera's forward axis; anything behind it is dropped.
        const double sd = double(d.x) * F.x + double(d.y) * F.y + double(d.z) * F.z;
        if (sd < 0.0) continue;
        const double q = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
        // q is the squared distance. Objects beyond the range or at the craft's exact position are
        // dropped.
        if (q > double(R) * R || q <= 0.0) continue;
        const double r = 0.75 * object->radius;
        // An object is kept when it lies within 45 degrees of the axis (sd squared at least q/2),
        // or when the axis passes within 0.75 of its radius of its centre. This lets large objects
        // near the edge still qualify.
        if (q - sd * sd > r * r && q / 2 > sd * sd) continue;
        // The score is the cosine of the off-axis angle to the 64th power: about 0.37 at 10
        // degrees and about 0.0001 at 30 degrees. Distance plays no part, and a score of 0 never
        // wins.
        const double score = std::pow(sd * sd / q, 32.0);
        const int race = enemy ? 0 : 1;
        if (score > bestScore[race]) {
            bestScore[race] = score;
            best[race] = object;
        }
    }
    // The best enemy wins whenever one qualified, however badly it scores next to a friend.
    return best[0] ? best[0] : best[1];
}

// The user craft's target is decided again each frame and passed on to the command menu.
void TargetPicker::Update(float) {
    GameObject* craft = GameObject_GetUser();
    if (!craft) return;
    GameObject* T = TargetOf(craft);
    GameObject* result = nullptr;
    // Pressing frontal_target clears a target the craft already has. Without a target, the craft
    // takes the best object ahead, which may be none.
    if ((InputSink.frontal_target != 0)) {
        result = T ? nullptr : TargetPicker_BestAhead(craft);
    } else if ((InputSink.cycle_beacon != 0)) {
        // Cycles through team slots 35 to 44, starting just after the current target's slot when
        // it lies in that range and wrapping round. From slot 42 it tries 43, 44, 35 and onward,
        // up to 42 itself; otherwise it starts at 35. The first filled slot wins.
        int start = 35, end = 44;
        const bool inRange = T && T->teamSlot >= 35 && T->teamSlot <= 44;
        if (inRange) start = T->teamSlot + 1;
        for (int i = 0; i < 10 && !result; ++i) {
            int slot = start + i;
            if (slot > end) slot -= 10;
            if (!inRange && slot > 44) break;
            result = CombatHud_TeamSlot(slot);
        }
    } else if (T) {
        result = T;
        if (T->entity && (T->entity->flags & 0x201u)) {
            result = nullptr;
        } else if (!craft->IsAlly(T)) {
            const double dx = T->pos.x - craft->pos.x, dy = T->pos.y - craft->pos.y, dz = T->pos.z - craft->pos.z;
            const double R = CombatHud_TargetingRange(craft);
            if (dx * dx + dy * dy + dz * dz > R * R) result = nullptr;
        }
    }
    // The target is set every frame, to null as well. A command kind of 1 is passed as 0, and a
    // null result passes a null position.
    craft->SetTarget(result);
    int32_t k = CommandKind_ForObject(result);
    if (k == 1) k = 0;
    CommandMenu_SetSecondary(k, result, result ? &result->pos : nullptr);
}

// ---- target view --------------------------------------------------------------------------------

TargetView::TargetView() { PlaceLayers(); }

void TargetView::PlaceLayers() {
    for (int layer : {0, 2, 1, 7}) SetLayer(layer, 0);
}

// Clearing pending means nothing draws until the first Update arms it.
void TargetView::Init() {
    // The view is built on the screen buffer at the first draw (the window follows the screen).
    view = RenderView{};
    target = nullptr;
    targetHandle = 0;
    eyePart = nullptr;
    pending = 0;
}

// Update arms exactly one render, and TargetView_Render clears the mark before doing anything
// else.
void TargetView::Update(float) { pending = 1; }
void TargetView::Draw() { TargetView_Render(); }

void TargetView_Render() {
    TargetView& tv = TargetView_Instance();
    if (!tv.pending) return;
    tv.pending = 0;
    GameObject* craft = GameObject_GetUser();
    RenderView* main = Camera_MainView();
    if (!craft || !main || !main->buffer) return;
    GameObject* target = TargetOf(craft);
    // The eye part is looked up once per target; a new object in the same pool slot is a new
    // target, so the handle decides, never the address.
    const uint32_t handle = target ? target->GetObjHandle() : 0;
    if (target != tv.target || handle != tv.targetHandle) {
        tv.target = target;
        tv.targetHandle = handle;
        // A target without an entity has no eye part and falls back to the other camera choices.
        tv.eyePart = target && target->entity ? Entity_FindType(target->entity, kTypeCockpitPart) : nullptr;
    }
    // The cache is updated before this return, so losing the target forgets its eye part too.
    if (!target) return;
    GraphicBuffer* buffer = main->buffer;
    const int W = Graphic_ClipWidth(buffer), H = Graphic_ClipHeight(buffer);
    // On a 640 x 480 buffer the frame is left 470, top 10, right 629, bottom 130; the frame fields
    // keep it for other readers.
    const int left = 3 * W / 4 - 10, right = W - 11, bottom = H / 4 + 10;
    tv.frameLeft = left;
    tv.frameTop = 10;
    tv.frameRight = right;
    tv.frameBottom = bottom;
    // The view is rebuilt only when the buffer or the window changed. Its window edges lie one
    // beyond the frame, e.g. 630 and 131.
    if (tv.view.buffer != buffer || int(tv.view.windowLeft) != left || int(tv.view.windowTop) != 10 ||
        int(tv.view.windowRight) != right + 1 || int(tv.view.windowBottom) != bottom + 1) {
        View_Init(&tv.view, buffer, 0.87266463f, 1.0f, 250.0f, 1.0f);
        View_SetWindow(&tv.view, left, 10, right + 1, bottom + 1);
    }
    const float depth = OverlayDepth;
    // The border is four black strips two pixels wide just outside the frame, drawn at depth 249.
    OverlayDepth = 249.0f;
    Graphic_FillRect(buffer, left - 2, 8, right + 2, 9, HudColors.black, 0);
    Graphic_FillRect(buffer, left - 2, 10, left - 1, bottom, HudColors.black, 0);
    Graphic_FillRect(buffer, right + 1, 10, right + 2, bottom, HudColors.black, 0);
    Graphic_FillRect(buffer, left - 2, bottom + 1, right + 2, bottom + 2, HudColors.black, 0);
    // What draws only into the main view leaves the inset alone while this mark is set.
    Render_SetDrawingInset(true);
    const GraphicInset inset = Graphic_BeginInset(buffer, left, 10, right, bottom);
    const bool allied = craft->IsAlly(target);
    Matrix camera{};
    // An allied target is seen through its eye part, or else through its entity's transform. Any
    // other target gets a chase view from the craft.
    if (allied && tv.eyePart) {
        // Seen from the target's own eye.
        Entity_GetTransformTo(camera, tv.eyePart, nullptr);
    } else if (allied && target->entity) {
        Entity_GetTransformTo(camera, target->entity, nullptr);
    } else {
        // front is the unit vector from craft to target, right is the craft's up crossed with
        // front, and up is front crossed with right. The camera sits two radii behind the target,
        // e.g. 10 units for radius 5. Coincident positions look along +z, and an up parallel to
        // front falls back to +x.
        const Vector P = craft->pos, T = target->pos;
        Vector front{T.x - P.x, T.y - P.y, T.z - P.z};
        float len = std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z);
        if (len < 1e-6f) front = Vector{0, 0, 1}, len = 1.0f;
        front = Vector{front.x / len, front.y / len, front.z / len};
        Vector up0 = craft->entity ? craft->entity->local.up : Vector{0, 1, 0};
        Vector right{up0.y * front.z - up0.z * front.y, up0.z * front.x - up0.x * front.z, up0.x * front.y - up0.y * front.x};
        float rl = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
        if (rl < 1e-6f) right = Vector{1, 0, 0}, rl = 1.0f;
        right = Vector{right.x / rl, right.y / rl, right.z / rl};
        Vector up{front.y * right.z - front.z * right.y, front.z * right.x - front.x * right.z,
                  front.x * right.y - front.y * right.x};
        camera.right = right;
        camera.up = up;
        camera.front = front;
        const double r = 2.0 * target->radius;
        camera.posit = DVector{T.x - r * front.x, T.y - r * front.y, T.z - r * front.z};
    }
    View_SetCameraMatrix(&tv.view, camera);
    // The main view's halved lines end here (its queue is drawn); the inset takes its own.
    Render_LineDoublingRestore();
    View_SetLineDouble(&tv.view, 1);
    OverlayDepth = 248.0f;
    // With line doubling active the background covers rows 5 to bottom/2 (5 to 65 for bottom 130)
    // instead of 10 to bottom.
    if (Render_LineDoublingActive()) Graphic_FillRect(buffer, left, 5, right, bottom / 2, 223, 0);
    else Graphic_FillRect(buffer, left, 10, right, bottom, 223, 0);
    CombatHud_DrawInsetWorld(&tv.view, allied);
    View_SetLineDouble(&tv.view, 0);
    const int label = CombatHud_IconSprite(target);
    // The depth is restored before the label, so the label draws at the caller's depth.
    OverlayDepth = depth;
    if (label) CombatHud_DrawSprite(buffer, label, left + 2, 11, 5, CombatHud_ShownTeam(target));
    Graphic_EndInset(inset);
    // After the inset ends, a hardware inset gets a blended fill over the frame and border at a
    // slightly raised depth.
    if (inset.hardware) {
        OverlayDepth = depth + 0.01f;
        CombatHud_FillBlended(0x0100FF00u, left - 2, 8, right + 2, bottom + 2);
        OverlayDepth = depth;
    }
    // The mark is cleared only after every draw belonging to the inset.
    Render_SetDrawingInset(false);
}
