// The command view's cursor and camera.
#include "interface/commandcursor.h"

#include <algorithm>
#include <cmath>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudcolors.h"
#include "interface/mappanel.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

// Read by CommandCursor_GetCameraMatrix, where its sine tilts the front downward and its cosine
// keeps the horizontal share of the heading in both front and up.
constexpr float kViewAngle = 0.87266463f;  // 50 degrees below the horizon
// The camera sits this many metres back from the centre along its front, so the view axis passes
// through the centre point at any zoom.
constexpr float kViewDistance = 500.0f;
// GroundUnder stretches the unit pixel direction to this length, so ground farther than this from
// the camera along the ray is not found.
constexpr float kRayLength = 20000.0f;

// Indexed by the cursor's context (the command kind); Init turns each null row into sprite 0, and
// for those rows Draw leaves the cursor sprite as it was.
const char* const kSpriteNames[kCursorSpriteRows] = {
    "c_cross",  "c_select", nullptr,    "c_move",   "c_attack", "c_follow", nullptr,  "c_pickup", "c_dropof",
    "c_cross",  "c_dropof", "c_dropof", "c_dropof", "c_dropof", "c_attack", "c_follow", nullptr, nullptr,
    "c_pickup", nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,  nullptr,
};

// Packs four characters with the first in the top byte, e.g. "ABCD" gives 0x41424344, the form
// class signatures are compared in.
constexpr uint32_t Sig(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Returns the entity's local matrix, or an all-zero matrix for a null object or one without an
// entity.
Matrix Placement(GameObject* object) {
    Matrix m{};
    if (object && object->entity) m = object->entity->local;
    return m;
}

// The old gap field survives the copy, so m's own gap is ignored; the position is mirrored into
// pos as floats. Without an entity nothing changes, pos included.
void SetPlacement(GameObject* object, const Matrix& m) {
    if (!object->entity) return;
    const uint32_t gap = object->entity->local.gap;
    object->entity->local = m;
    object->entity->local.gap = gap;
    object->pos = Vector{float(m.posit.x), float(m.posit.y), float(m.posit.z)};
}

// The terrain's playable bounds: min x, min z, max x, max z (metres).
void PlayableBounds(float out[4]) {
    out[0] = TerrainBounds.minXm, out[1] = TerrainBounds.minZm;
    out[2] = TerrainBounds.maxXm, out[3] = TerrainBounds.maxZm;
}

// The terrain editor owns the mouse.
bool EditorOn() { return Camera_EditorSource().active(); }

// The map panel's rectangle holds the pixel (only asked while the radar is hidden).
bool InMapPanel(int x, int y) {
    // No buffer means no rectangle, so Update carries on pointing; the rectangle comes from the
    // clip height and both its edges count as inside.
    const GraphicBuffer* buffer = Hud_Context().buffer;
    if (!buffer) return false;
    int r[4];
    MapPanel_RectFor(buffer->clipBottom - buffer->clipTop + 1, r);
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// A missing class gives signature 0 and category -1, so it matches neither the power-up category
// nor any named signature.
uint32_t ClassSignature(GameObject* object) { return object->objClass ? object->objClass->signature : 0u; }
int32_t ClassCategory(GameObject* object) { return object->objClass ? object->objClass->category : -1; }

// Set once by CommandCursor_Create to a function-local static; CommandCursor_Reset does nothing
// while it is still null.
CommandCursor* g_cursor = nullptr;

// Drops the height and normalises in the ground plane, e.g. (3, 5, 4) becomes (0.6, 0, 0.8); a
// front standing upright (length at most 1e-6) falls back to +z.
Vector Flatten(const Vector& front) {
    Vector f{front.x, 0.0f, front.z};
    const float len = std::sqrt(f.x * f.x + f.z * f.z);
    if (len <= 1e-6f) return Vector{0, 0, 1};
    return Vector{f.x / len, 0.0f, f.z / len};
}

Vector FrontOf(GameObject* object) {
    if (object->entity) return object->entity->local.front;
    return Vector{0, 0, 1};
}

// The edges themselves count as outside, so a ground point exactly on the border gets command kind
// 0 in Commanding.
bool StrictlyInBounds(const Vector& p) {
    float b[4];
    PlayableBounds(b);
    return p.x > b[0] && p.x < b[2] && p.z > b[1] && p.z < b[3];
}

// Without a user craft this does nothing.
void SetUserTarget(GameObject* object) {
    if (GameObject* user = GameObject_GetUser()) user->SetTarget(object);
}

// The same slot range 35 to 44 that SelectRule treats as the team's beacons.
bool InTeamBeaconSlots(GameObject* object) {
    return object->team == CommandMenu_PlayerTeam() && object->teamSlot >= 35 && object->teamSlot <= 44;
}

// Pointing at an own unit picks it; a beacon of the team is picked too (a press targets it).
int32_t SelectRule(GameObject* object) {
    // Objects of another team or without a team slot are never picked.
    if (object->team != CommandMenu_PlayerTeam() || object->teamSlot < 0) return 0;
    if (object->teamSlot >= 35 && object->teamSlot <= 44) return 1;
    return CommandMenu_MayCommand(object) ? 1 : 0;
}

// The paused list of build menus: an order for nobody in particular.
int32_t BuildListRule(GameObject* object) {
    // Power-ups give 3 whatever their signature; 'SCRP' and 'GEIZ' give 0; anything else 5 when
    // allied to the user's craft, and 4 otherwise, also when there is no user craft.
    if (ClassCategory(object) == kCategoryPowerUp) return 3;
    const uint32_t sig = ClassSignature(object);
    if (sig == Sig("SCRP") || sig == Sig("GEIZ")) return 0;
    GameObject* craft = GameObject_GetUser();
    return craft && craft->IsAlly(object) ? 5 : 4;
}

// The menu state the kinds read: while playing, and while "cmd_multi" is held, every page
// points to select (the paused build pages keep their own rules).
int MenuStateForKinds() {
    // So outside the paused build list SelectRule decides, and a paused build-list page uses
    // BuildListRule only while cmd_multi is up.
    if (InputSink.cmd_multi || !Game_IsPaused()) return kMenuBuildRecord;
    return CommandMenu_Instance().state;
}

}  // namespace


// Rows out of range give null rather than reading past the table.
const char* CommandCursor_SpriteName(int row) {
    return row >= 0 && row < kCursorSpriteRows ? kSpriteNames[row] : nullptr;
}

// With a selection the first selected object alone decides through GetCommandForTarget; a null
// first object or null target gives 0, and menu states other than the two handled give 0.
int32_t CommandKind_ForObject(GameObject* object) {
    CommandMenu& menu = CommandMenu_Instance();
    if (menu.selectionCount > 0) {
        GameObject* first = menu.SelectedObject(0);
        return first && object ? first->GetCommandForTarget(object) : 0;
    }
    if (!object) return 0;
    switch (MenuStateForKinds()) {
        case kMenuBuildRecord: return SelectRule(object);
        case kMenuBuildList: return BuildListRule(object);
        default: return 0;
    }
}

// With no selection, only the paused build list gives a kind (3) for a bare point; everything else
// gives 0.
int32_t CommandKind_ForPoint(const Vector& point) {
    CommandMenu& menu = CommandMenu_Instance();
    if (menu.selectionCount > 0) {
        GameObject* first = menu.SelectedObject(0);
        return first ? first->GetSelfCommand(point) : 0;
    }
    return MenuStateForKinds() == kMenuBuildList ? 3 : 0;
}

// ---- the element ----------------------------------------------------------------------------

CommandCursor::CommandCursor() { PlaceLayers(); }

// Both the constructor and CommandCursor_Reset call this.
void CommandCursor::PlaceLayers() {
    LeaveLayer(3);
    SetLayer(3, 0);
}

// Sprites are looked up by name each Init; a null name yields 0, which Draw treats as no sprite.
void CommandCursor::Init() {
    for (int i = 0; i < kCursorSpriteRows; ++i)
        sprites[i] = kSpriteNames[i] ? Sprite_Find(kSpriteNames[i]) : 0;
}

// Each start puts the camera on the user's craft with its flattened heading, or, without a craft,
// on the middle of the playable bounds at terrain height facing +z.
void CommandCursor::Start() {
    dragging = 0;
    context = 0;
    zoom = kCommandZoomStart;
    held = 0;
    hasPoint = false;
    cursorObject = nullptr;
    bandShown = turning = pointing = false;
    GameObject* craft = GameObject_GetUser();
    follow = craft ? GameObject::GetObjHandle(craft) : 0;
    if (craft) {
        centre = craft->GetPosition();
        forward = Flatten(FrontOf(craft));
    } else {
        float b[4];
        PlayableBounds(b);
        const float x = (b[0] + b[2]) * 0.5f, z = (b[1] + b[3]) * 0.5f;
        centre = Vector{x, Terrain_GetHeight(x, z), z};
        forward = Vector{0, 0, 1};
    }
}

// Handles are resolved raw and compared by record, so follow and held are cleared only when the
// removed record is their own object's.
void CommandCursor::OnEntityRemoved(EntityTableRecord* record) {
    GameObject* followed = GameObject::FromHandleRaw(follow);
    if (followed && followed->record == record) follow = 0;
    GameObject* h = GameObject::FromHandleRaw(held);
    if (h && h->record == record) held = 0;
}

// The step shrinks as zoom grows. Rows above 10 move forward, the bottom 10 rows back, columns up
// to 9 left and the last 10 right, along (forward.z, 0, -forward.x), the camera's right vector.
// Any scroll drops follow; otherwise a followed object sets centre and heading.
void CommandCursor::ScrollAndZoom(float dt, int mx, int my, int width, int height) {
    const float s = kCommandScrollSpeed / zoom * dt;
    float v = 0, h = 0;
    if (my < 10) v = s;
    else if (my >= height - 10) v = -s;
    if (mx <= 9) h = -s;
    else if (mx >= width - 10) h = s;
    if (v != 0 || h != 0) {
        follow = 0;
        float b[4];
        PlayableBounds(b);
        centre.x = std::clamp(centre.x + forward.x * v + forward.z * h, b[0], b[2]);
        centre.z = std::clamp(centre.z + forward.z * v - forward.x * h, b[1], b[3]);
    } else if (GameObject* followed = GameObject::FromHandle(follow)) {
        centre = followed->GetPosition();
        forward = Flatten(FrontOf(followed));
    }
    // Reset wins over plus, plus over minus; with dt 0.1 zoom goes ×1.05 or ×0.95 per frame, held
    // within kCommandZoomMin and kCommandZoomMax.
    if (InputSink.zoom_factor_reset) zoom = kCommandZoomStart;
    else if (InputSink.zoom_factor_plus) zoom = std::min(kCommandZoomMax, zoom * (1.0f + dt * 0.5f));
    else if (InputSink.zoom_factor_minus) zoom = std::max(kCommandZoomMin, zoom - zoom * dt * 0.5f);
}

// The ray starts from the command camera's own matrix, not the view's, and runs kRayLength metres
// through the pixel; the hit is origin + d·t, with t the fraction TerrainRay returns.
bool CommandCursor::GroundUnder(int mx, int my, Vector* out) const {
    const RenderView* view = Camera_MainView();
    if (!view || view->scaleX == 0 || view->scaleY == 0) return false;
    const Matrix cam = CommandCursor_GetCameraMatrix();
    Vector d = Vec3_Normalize(View_PixelDirection(view, cam, float(mx), float(my)));
    d = Vector{d.x * kRayLength, d.y * kRayLength, d.z * kRayLength};
    float t = 1.0f;
    if (!CombatHud_TerrainRay(cam.posit, d, &t)) return false;
    *out = Vector{float(cam.posit.x + d.x * t), float(cam.posit.y + d.y * t), float(cam.posit.z + d.z * t)};
    return true;
}

// Picks in screen space: the object whose projected centre is nearest the mouse, within its
// projected radius plus 5 pixels, e.g. radius 4 at scale 2 reaches 13 pixels; hidden and
// recordless objects are skipped.
GameObject* CommandCursor::ObjectUnder(int mx, int my) const {
    const RenderView* view = Camera_MainView();
    if (!view) return nullptr;
    GameObject* best = nullptr;
    float bestDistance = 1e37f;
    for (GameObject* object : GameObject_List()) {
        if (!object || CombatHud_IsHidden(object) || !object->record) continue;
        float scale = 0;
        const HudScreenPoint p = Hud_WorldToScreen(object->GetPosition(), view, &scale);
        if (scale >= 1e29f) continue;  // at the eye
        const float dx = float(p.x - mx), dy = float(p.y - my);
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= object->radius * scale + 5.0f && distance < bestDistance) {
            bestDistance = distance;
            best = object;
        }
    }
    return best;
}

// While not dragging, the context is worked out afresh and published as the menu's primary; during
// a drag it keeps its value. The switch value is 1 for a press, 2 for a release, 3 for a hold over
// two frames, and 0 when idle; a right click instead only clears the selection.
void CommandCursor::Commanding(int mx, int my) {
    CommandMenu& menu = CommandMenu_Instance();
    if (!dragging) {
        if (cursorObject) {
            context = CommandKind_ForObject(cursorObject);
            CommandMenu_SetPrimary(context, cursorObject, nullptr);
        } else {
            context = hasPoint && StrictlyInBounds(cursorPoint) ? CommandKind_ForPoint(cursorPoint) : 0;
            CommandMenu_SetPrimary(context, nullptr, hasPoint ? &cursorPoint : nullptr);
        }
    }
    const int b = InputSink.cmd_lhold ? 1 : 0;
    if (InputSink.cmd_rclick) {
        menu.SelectNone();
    } else {
        switch (b + 2 * dragging) {
            case 1:
                // The drag start is kept on every press, even when nothing gets selected.
                dragStart = cursorPoint;
                dragHasPoint = hasPoint;
                // Kind 1 is selection: team beacons become the user's target instead of being
                // selected, and cmd_multi adds to the selection rather than replacing it.
                if (context == 1 && cursorObject) {
                    if (InTeamBeaconSlots(cursorObject)) SetUserTarget(cursorObject);
                    else if (InputSink.cmd_multi) menu.AddToSelection(cursorObject);
                    else menu.SelectOnly(cursorObject);
                }
                break;
            case 2:
                // A release orders the object under the mouse, else the ground point; kinds other
                // than 1 and 9 then clear the selection.
                if (context != 0) {
                    if (cursorObject) menu.OrderObject(context, cursorObject);
                    else if (hasPoint) menu.OrderPosition(context, cursorPoint);
                    if (context != 1 && context != 9) menu.SelectNone();
                }
                break;
            case 3: {
                // A band needs ground under the press; its start is projected again each frame
                // because the camera can scroll meanwhile. It counts once its area passes 100
                // square pixels (11 by 10 gives 110), and context 1 keeps the selection through
                // the release.
                if (!dragHasPoint) break;
                const RenderView* view = Camera_MainView();
                if (!view) break;
                const HudScreenPoint start = Hud_WorldToScreen(dragStart, view, nullptr);
                const int left = std::min(start.x, mx), right = std::max(start.x, mx);
                const int top = std::min(start.y, my), bottom = std::max(start.y, my);
                if (std::abs(double(right - left) * double(bottom - top)) > 100.0) {
                    band[0] = left, band[1] = top, band[2] = right, band[3] = bottom;
                    bandShown = true;
                    menu.SelectInRect(MenuRect{left, top, right, bottom});
                    context = 1;
                }
                break;
            }
            default: break;
        }
    }
    // This frame's hold is stored so the next frame can tell press from release.
    dragging = b;
}

// Runs while paused. With an object held, delete tears it down, left plus right puts back its
// placement from the pickup, left alone moves it to the ground point keeping its orientation, and
// right alone turns it; releasing both lets it go.
void CommandCursor::Placing(int, int) {
    GameObject* object = GameObject::FromHandle(held);
    if (object) {
        if (InputSink.cmd_delete) {
            held = 0;
            object->TearDown();
        } else if (InputSink.cmd_lhold) {
            if (InputSink.cmd_rhold) {
                SetPlacement(object, heldPlacement);
                held = 0;
            } else if (hasPoint) {
                Matrix m = Placement(object);
                m.posit = DVector{cursorPoint.x, cursorPoint.y, cursorPoint.z};
                SetPlacement(object, m);
            }
        } else if (InputSink.cmd_rhold) {
            Matrix m = Placement(object);
            const Vector to{float(cursorPoint.x - m.posit.x), float(cursorPoint.y - m.posit.y),
                            float(cursorPoint.z - m.posit.z)};
            // Needs a horizontal offset; the front keeps the offset's height share while right
            // stays level, and turning is set even without a point.
            if (hasPoint && (to.x != 0 || to.z != 0)) {
                m.front = Vec3_Normalize(to);
                m.right = Vec3_Normalize(Vec3_Cross(Vector{0, 1, 0}, m.front));
                m.up = Vec3_Cross(m.front, m.right);
                SetPlacement(object, m);
            }
            turning = true;
        } else {
            held = 0;
        }
    } else {
        held = 0;
        // The player's own craft is never taken: removing or moving it would leave the game
        // driving an object that is gone or elsewhere.
        GameObject* craft = GameObject_GetUser();
        // Either click takes the object under the mouse, and its placement is kept so left plus
        // right can restore it.
        if ((InputSink.cmd_lclick || InputSink.cmd_rclick) && cursorObject && cursorObject != craft) {
            held = GameObject::GetObjHandle(cursorObject);
            heldPlacement = Placement(cursorObject);
        }
    }
    // While paused the context is only select (1) over an object or none (0).
    context = cursorObject ? 1 : 0;
    if (cursorObject) CommandMenu_SetPrimary(context, cursorObject, nullptr);
    else CommandMenu_SetPrimary(context, nullptr, hasPoint ? &cursorPoint : nullptr);
}

// The cursor's work is done in the frame's step, not while the view is drawn: a click picks and
// orders the same whether or not anything is drawn (a program with no display draws nothing).
void CommandCursor::Update(float) {
    // While the editor owns the mouse the step leaves every flag as the last step set it; Draw
    // checks the editor too.
    if (EditorOn()) return;
    const int mx = Hud_Context().cursorX, my = Hud_Context().cursorY;
    bandShown = false;
    turning = false;
    pointing = false;
    // The map panel only takes the mouse while the radar is hidden; pointing then stays false, so
    // Draw shows nothing.
    if (!GameKey_RadarShown() && InMapPanel(mx, my)) {
        CommandMenu_SetPrimary(0, nullptr, nullptr);
        return;
    }
    pointing = true;
    // 640 by 480 stands for the screen when there is no buffer.
    int width = 640, height = 480;
    if (const GraphicBuffer* buffer = Hud_Context().buffer) {
        width = buffer->clipRight - buffer->clipLeft + 1;
        height = buffer->clipBottom - buffer->clipTop + 1;
    }
    ScrollAndZoom(Clock_GetFrameTime(), mx, my, width, height);
    Vector point{};
    hasPoint = GroundUnder(mx, my, &point);
    // Without ground under the mouse there is no point: the last one is not reused.
    if (hasPoint) cursorPoint = point;
    cursorObject = ObjectUnder(mx, my);
    if (Game_IsPaused()) Placing(mx, my);
    else Commanding(mx, my);
    // Centring on the user's craft wins over centring on the object in team slot 1.
    if (InputSink.center_player) {
        if (GameObject* craft = GameObject_GetUser()) CommandCursor_Follow(craft);
    } else if (InputSink.center_recycler) {
        if (GameObject* recycler = CombatHud_TeamSlot(1)) CommandCursor_Follow(recycler);
    }
}

// What the step found, drawn: the band being dragged, the line of the held object's turn and the
// cursor's sprite.
void CommandCursor::Draw() {
    // Nothing is drawn unless this frame's step pointed into the view.
    if (EditorOn() || !pointing) return;
    GraphicBuffer* buffer = Hud_Context().buffer;
    const int white = HudColors.white;
    auto line = [](GraphicBuffer* b, int x0, int y0, int x1, int y1, int colour) {
        Graphic_DrawLine(b, x0, y0, x1, y1, colour, 0);
    };
    if (bandShown) {
        const int left = band[0], top = band[1], right = band[2], bottom = band[3];
        line(buffer, left, top, right, top, white);
        line(buffer, right, top, right, bottom, white);
        line(buffer, right, bottom, left, bottom, white);
        line(buffer, left, bottom, left, top, white);
    }
    if (turning) {
        GameObject* object = GameObject::FromHandle(held);
        const RenderView* view = Camera_MainView();
        if (object && view) {
            const HudScreenPoint p = Hud_WorldToScreen(object->GetPosition(), view, nullptr);
            line(buffer, p.x, p.y, Hud_Context().cursorX, Hud_Context().cursorY, white);
        }
    }
    // An out-of-range context or a null-named row leaves the cursor sprite as it was.
    const int sprite = context >= 0 && context < kCursorSpriteRows ? sprites[context] : 0;
    if (sprite) Hud_Context().cursorSprite = sprite;
}

// ---- the instance and the camera ---------------------------------------------------------------

void CommandCursor_Create() {
    // Creating twice is harmless; the static instance lives until the program ends.
    if (g_cursor) return;
    static CommandCursor cursor;
    g_cursor = &cursor;
}

CommandCursor& CommandCursor_Instance() {
    CommandCursor_Create();
    return *g_cursor;
}

// Zoom plays no part here. For forward (0, 0, 1) the front is (0, -0.766, 0.643) and the eye sits
// at centre + (0, 383, -321).
Matrix CommandCursor_GetCameraMatrix() {
    const CommandCursor& c = CommandCursor_Instance();
    const float s = std::sin(kViewAngle), k = std::cos(kViewAngle);
    const Vector f = c.forward;
    Matrix m{};
    m.right = Vector{f.z, 0.0f, -f.x};
    m.up = Vector{f.x * s, k, f.z * s};
    m.front = Vector{f.x * k, -s, f.z * k};
    m.posit = DVector{double(c.centre.x) - kViewDistance * m.front.x, double(c.centre.y) - kViewDistance * m.front.y,
                      double(c.centre.z) - kViewDistance * m.front.z};
    return m;
}

float CommandCursor_GetZoom() { return CommandCursor_Instance().zoom; }
void CommandCursor_SetZoom(float zoom) { CommandCursor_Instance().zoom = zoom; }

// A null object stops following and leaves the centre; the heading is only taken from the followed
// object by ScrollAndZoom.
void CommandCursor_Follow(GameObject* object) {
    CommandCursor& c = CommandCursor_Instance();
    c.follow = object ? GameObject::GetObjHandle(object) : 0;
    if (object) c.centre = object->GetPosition();
}

// Jumping stops following; the height comes from the terrain at the new point.
void CommandCursor_JumpTo(float x, float z) {
    CommandCursor& c = CommandCursor_Instance();
    c.follow = 0;
    c.centre = Vector{x, Terrain_GetHeight(x, z), z};
}

// False when the last step found no ground under the mouse.
bool CommandCursor_GroundPoint(Vector* out) {
    const CommandCursor& c = CommandCursor_Instance();
    if (!c.hasPoint) return false;
    *out = c.cursorPoint;
    return true;
}

CommandCursorKept CommandCursor_Kept() {
    const CommandCursor& c = CommandCursor_Instance();
    return CommandCursorKept{c.centre, c.forward, c.zoom, c.follow};
}

// Stops at the first failed write; the field order and names must match CommandCursor_ReadKept.
bool CommandCursor_WriteKept(FILE* stream, const CommandCursorKept& kept) {
    return Field_WriteVector(stream, &kept.centre, sizeof kept.centre, "cursorCentre") &&
           Field_WriteVector(stream, &kept.forward, sizeof kept.forward, "cursorForward") &&
           Field_WriteFloat(stream, kept.zoom, "cursorZoom") &&
           Field_WriteInt(stream, &kept.follow, sizeof kept.follow, "cursorFollow");
}

// On any failed read out is left untouched; zoom is clamped, and a heading that is not level or
// not of unit length within 1e-3 is flattened again.
bool CommandCursor_ReadKept(CommandCursorKept* out) {
    CommandCursorKept kept;
    if (!Field_ReadVector("cursorCentre", &kept.centre, sizeof kept.centre) ||
        !Field_ReadVector("cursorForward", &kept.forward, sizeof kept.forward) ||
        !Field_ReadFloat("cursorZoom", &kept.zoom) || !Field_ReadInt("cursorFollow", &kept.follow, sizeof kept.follow))
        return false;
    kept.zoom = std::clamp(kept.zoom, kCommandZoomMin, kCommandZoomMax);
    // A level unit heading as the cursor keeps it stays as it is, bit for bit.
    const float length = std::sqrt(kept.forward.x * kept.forward.x + kept.forward.z * kept.forward.z);
    if (kept.forward.y != 0.0f || !(std::fabs(length - 1.0f) < 1e-3f)) kept.forward = Flatten(kept.forward);
    *out = kept;
    return true;
}

// The centre is clamped only when the bounds are ordered, min not above max; the kept follow
// handle is resolved through Field_ResolveHandle.
void CommandCursor_TakeKept(const CommandCursorKept& kept) {
    CommandCursor& c = CommandCursor_Instance();
    float b[4];
    PlayableBounds(b);
    c.centre = kept.centre;
    if (b[0] <= b[2] && b[1] <= b[3]) {
        c.centre.x = std::clamp(c.centre.x, b[0], b[2]);
        c.centre.z = std::clamp(c.centre.z, b[1], b[3]);
    }
    c.forward = kept.forward;
    c.zoom = kept.zoom;
    c.follow = Field_ResolveHandle(kept.follow);
}

// Does nothing before the instance exists; otherwise puts the camera back at the origin facing +z
// at the starting zoom.
void CommandCursor_Reset() {
    if (!g_cursor) return;
    CommandCursor& c = *g_cursor;
    c.dragging = 0, c.context = 0, c.hasPoint = false, c.cursorObject = nullptr, c.follow = 0;
    c.zoom = kCommandZoomStart, c.centre = Vector{}, c.forward = Vector{0, 0, 1}, c.held = 0;
    c.bandShown = false;
    c.PlaceLayers();
}
