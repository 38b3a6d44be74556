// A player's hands: drive, aim and click act on the keys and the mouse. Each frame they press,
// let go and move through the event script, which plays into the window as a device's messages
// do; the devices, the input map and the craft's own controls take it from there, a frame later.
#include "automation/walkrun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "automation/headlessplay.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/hudbasic.h"
#include "interface/hudelement.h"
#include "interface/inputmap.h"
#include "render/view.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"

namespace walk {
namespace {

// Mouse pixels a frame that turn the craft as far as it turns (the cursor's distance from the
// centre, per second, times the sensitivity factor 100, is a full axis of 65536).
int FullTurnPixels() { return std::max(1, static_cast<int>(std::lround(65536.0 * HeadlessPlay_FrameMs() / 1000.0 / 100.0))); }

void Hold(const std::string& key, bool down) {
    if (down == (g_walk.held.count(key) > 0)) return;
    if (down) g_walk.held.insert(key);
    else g_walk.held.erase(key);
    HeadlessPlay_Queue(std::string("1 ") + (down ? "keydown " : "keyup ") + key + "\n");
}

}  // namespace

void LetGo() {
    const std::set<std::string> held = g_walk.held;
    for (const std::string& key : held) Hold(key, false);
}

namespace {

// Mouse pixels a second a hand moves the mouse at most, whatever it does (steers, lays a sight,
// brings the cursor onto a point): a quick, steady push, not a flick.
constexpr double kHandPixelsPerSecond = 400.0;

// The mouse pixels a hand moves in one frame at most.
double HandPixels() { return kHandPixelsPerSecond * HeadlessPlay_FrameMs() / 1000.0; }

// A mouse move held to the hand's pace: the push up and down kept as far as it goes (a sight is
// raised by a steady push), the sideways part cut to what is left.
void HandPace(int* dx, int* dy) {
    const double most = HandPixels();
    const int up = static_cast<int>(std::floor(most));
    *dy = std::clamp(*dy, -up, up);
    const int side = static_cast<int>(std::floor(std::sqrt(std::max(0.0, most * most - double(*dy) * *dy))));
    *dx = std::clamp(*dx, -side, side);
}

// The mouse moved by a share (-1 to 1) of a full turn sideways and up: to the right turns right,
// and, as the default controls have it, pushed forward (up the screen) lifts the sight.
void MoveMouse(double turn, double lift) {
    const int full = FullTurnPixels();
    int dx = static_cast<int>(std::lround(std::clamp(turn, -1.0, 1.0) * full));
    int dy = static_cast<int>(std::lround(-std::clamp(lift, -1.0, 1.0) * full));
    HandPace(&dx, &dy);
    if (dx != 0 || dy != 0) HeadlessPlay_Queue("1 mousemove " + std::to_string(dx) + " " + std::to_string(dy) + "\n");
}

// The angle (radians) from the frame's front to the point sideways (positive: to the right) and
// up (positive: above), and the point's distance along the ground.
void Bearing(const Matrix& frame, const DVector& at, double* side, double* up, double* ground) {
    const double dx = at.x - frame.posit.x, dy = at.y - frame.posit.y, dz = at.z - frame.posit.z;
    const double x = dx * frame.right.x + dy * frame.right.y + dz * frame.right.z;
    const double y = dx * frame.up.x + dy * frame.up.y + dz * frame.up.z;
    const double z = dx * frame.front.x + dy * frame.front.y + dz * frame.front.z;
    *side = std::atan2(x, z);
    *up = std::atan2(y, std::hypot(x, z));
    *ground = std::hypot(dx, dz);
}

// The angles as they will be after `ahead` seconds at the rate they change now: a hand that eases
// off before the point is under it rather than swinging past.
void Lead(double* side, double* up, double ahead) {
    const uint64_t now = NowMs();
    const double s = *side, u = *up;
    if (g_walk.lastAngleMs != 0 && now > g_walk.lastAngleMs) {
        const double dt = static_cast<double>(now - g_walk.lastAngleMs) / 1000.0;
        // Across the back the angle jumps by a whole turn: no rate from that.
        if (std::fabs(s - g_walk.lastSide) < 1.0) *side = s + ahead * (s - g_walk.lastSide) / dt;
        *up = u + ahead * (u - g_walk.lastUp) / dt;
    }
    g_walk.lastSide = s;
    g_walk.lastUp = u;
    g_walk.lastAngleMs = now;
}

// The arrow keys tapped toward the angle (radians, positive: to the right) as a person taps them:
// a tap as long as the turn wanted (a quarter second at most), then the key let go for a moment
// before the next; no tap while the craft heads within about three degrees.
void TapArrows(double turn, uint64_t now) {
    if (!g_walk.tapKey.empty()) {
        // Let go in the last frame that keeps the key down no longer than the tap.
        if (now + static_cast<uint64_t>(HeadlessPlay_FrameMs()) <= g_walk.tapEndMs) return;
        Hold(g_walk.tapKey, false);
        g_walk.tapKey.clear();
        g_walk.nextTapMs = now + kTapGapMs;
    }
    if (now < g_walk.nextTapMs || std::fabs(turn) < 0.05) return;
    const double share = std::min(std::fabs(turn) / 0.6, 1.0);
    const uint64_t length = kTapShortestMs + static_cast<uint64_t>(std::lround(share * double(kTapLongestMs - kTapShortestMs)));
    g_walk.tapKey = turn > 0.0 ? "GreyRightArrow" : "GreyLeftArrow";
    g_walk.tapEndMs = now + length;
    Hold(g_walk.tapKey, true);
}

// Whether the player has nothing to steer or aim this frame: his craft was destroyed and its
// pilot is not out of it yet (the wreck is the user for the frame before the pilot bails out),
// or the pilot fell too. A person does not give up there: he watches the wreck and goes on with
// his pilot on foot, who drives to the point or lays his own weapon's sight as a craft does. A
// mission lost with the pilot ends the walk by itself; else the step waits out its seconds.
bool HandsWait(const GameObject* user) { return !Live(user); }

// Game milliseconds after pressing the weapon key before the hand looks at the selection again.
constexpr uint64_t kWeaponKeyMs = 500;

Weapon* ScopeWeapon(GameObject* user);
bool SelectRifle(GameObject* user, bool want);

}  // namespace

// One frame of a drive (or a steer): true once the user's craft is within the distance of the
// point.
bool DriveFrame(const Step& s, std::string* why) {
    GameObject* user = GameObject_GetUser();
    DVector at{};
    // No craft and no pilot out of it yet: the hand waits (see HandsWait).
    if (HandsWait(user)) return false;
    // As with aim: an object already gone leaves nothing to drive to, and the player goes on.
    if (IsObjectRef(s.b) && Objects(s.b).empty()) return true;
    if (!Point(s.b, &at)) return *why = "no point " + RefText(s.b), false;
    Matrix level{};
    AimSight_LevelFrame(user->entity->local, &level);
    double side = 0.0, up = 0.0, ground = 0.0;
    Bearing(level, at, &side, &up, &ground);
    if (ground <= s.distance) return true;
    const uint64_t now = NowMs();
    // A pilot holding the sniper rifle kneels and does not walk: the hand takes the pistol again
    // (keypad Enter) once the rifle has stayed in his hands for the weapon key's time, so that a
    // weapon key of the walk's own still going in is not undone.
    if (ScopeWeapon(user)) {
        if (g_walk.rifleHeldMs == 0) g_walk.rifleHeldMs = now;
        if (now - g_walk.rifleHeldMs >= kWeaponKeyMs) SelectRifle(user, false);
        LetGo();
        return false;
    }
    g_walk.rifleHeldMs = 0;
    if (g_walk.driveBestMs == 0 || ground < g_walk.driveBest - 4.0) {
        g_walk.driveBest = ground;
        g_walk.driveBestMs = now;
    }
    // Not 4 m nearer in three seconds: held by something. A second and a half of backing off
    // with a jump and a sidestep, the other side next time.
    if (now >= g_walk.unstickEndMs && now - g_walk.driveBestMs > 3000) {
        g_walk.unstickEndMs = now + 1500;
        g_walk.unstickSide = -g_walk.unstickSide;
        g_walk.driveBestMs = now;
    }
    const bool unsticking = now < g_walk.unstickEndMs;
    const double bend = std::fabs(side);
    // Full turn at 20 degrees off; forward while roughly facing it, the turbo on a long straight.
    double turn = side, lift = up;
    if (s.op == Op::Steer) {
        // The keys' turn builds while a key is held and the swing carries on after it: the finger
        // looks further ahead than the mouse hand.
        Lead(&turn, &lift, 0.8);
        TapArrows(turn, now);
    } else {
        Lead(&turn, &lift, 0.4);
        MoveMouse(turn / 0.35, 0.0);
    }
    Hold("Q", bend < 0.8 && !unsticking);
    Hold("S", unsticking);
    Hold("W", !unsticking && bend < 0.15 && ground > 150.0);
    Hold("E", unsticking);
    Hold("A", unsticking && g_walk.unstickSide < 0);
    Hold("D", unsticking && g_walk.unstickSide > 0);
    return false;
}

namespace {

// The selected sniper weapon of the user's pilot on foot, whose scope the player looks through,
// or none.
Weapon* ScopeWeapon(GameObject* user) {
    if (!user->objClass || user->objClass->category != kCategoryPerson || !user->hardpoints) return nullptr;
    const HardpointList& list = *user->hardpoints;
    for (int i = 0; i < kHardpointCount; ++i) {
        Weapon* weapon = list.weapons[i];
        if ((list.selected >> i & 1u) && weapon && weapon->weaponClass &&
            weapon->weaponClass->signature == Signature("SNIP"))
            return weapon;
    }
    return nullptr;
}

// One frame of an aim through the sniper scope: the view along the rifle's muzzle, its sight
// laid on the mark the cockpit shows where the rifle must point at the object (a craft's pilot),
// to within a fifth of a metre at the object's distance; there the hand squeezes the trigger.
// Sideways the mouse turns the pilot, at least a pixel while the sight is off. The mouse's
// forward push lifts the rifle only while the mouse moves, so the hand keeps it moving up at a
// steady few pixels a frame, one more or one less each 0.8 s while the sight stays
// below or above the mark, and squeezes while it moves: the shot leaves with the sight where it
// rests. A mark that no whole number of pixels reaches is missed: the player kneels elsewhere.
bool ScopeAimFrame(const Step& s, Weapon* rifle, GameObject* object) {
    if (g_walk.scopeStep != &s) {
        g_walk.scopeStep = &s;
        g_walk.scopeLift = g_walk.scopeSteady = 0;
    }
    Vector mark{};
    rifle->GetAimPoint(&mark, object);
    // The muzzle as the round leaves it: the gun's placement, turned by the aim, on its mount.
    Matrix muzzle;
    Matrix_Multiply(muzzle, rifle->entity->local, rifle->mountMatrix);
    double side = 0.0, up = 0.0, ground = 0.0;
    Bearing(muzzle, DVector{mark.x, mark.y, mark.z}, &side, &up, &ground);
    const double within = std::min(0.015, 0.2 / std::max(ground, 1.0));
    double turn = side, lift = up;
    Lead(&turn, &lift, 0.5);
    const int full = FullTurnPixels();
    double px = std::clamp(turn / 0.17, -1.0, 1.0) * full;
    if (std::fabs(side) <= within) px = 0.0;
    else if (std::fabs(px) < 1.0) px = side > 0.0 ? 1.0 : -1.0;
    ++g_walk.scopeSteady;
    const bool on = std::fabs(side) <= within && std::fabs(up) <= within;
    if (!on && std::fabs(up) > within && g_walk.scopeSteady >= 24) {
        g_walk.scopeLift += up > 0.0 ? 1 : -1;
        g_walk.scopeSteady = 0;
    }
    MoveMouse(px / full, static_cast<double>(g_walk.scopeLift) / full);
    if (!on || g_walk.scopeSteady < 24) return false;
    // The trigger squeezed while the hand goes on moving for a few frames: the rifle fires with
    // the sight where it rests.
    const std::string move = " mousemove 0 " + std::to_string(-g_walk.scopeLift) + "\n";
    HeadlessPlay_Queue("1 keydown Insert\n2 keyup Insert\n2" + move + "3" + move + "4" + move);
    return true;
}

// Metres within which the sight names what it rests on.
constexpr double kSightReach = 200.0;
// Seconds the hand goes on holding the sight where an aim laid it.
constexpr double kAimHoldSeconds = 0.1;

// The angles (radians) from the drawn reticle to where the point is drawn, sideways (positive: to
// the right) and up, as the view shows them; false when the point is not in front of the eye,
// where the hand turns toward the side it lies on (by `side` alone).
bool ScreenOffset(const RenderView& view, float sx, float sy, const DVector& at, double* side, double* up) {
    Vector c{};
    View_TransformPoint(&c, &view, at.x, at.y, at.z);
    if (!(c.z > 1.0f)) {
        *side = c.x >= 0.0f ? 1.0 : -1.0;
        *up = 0.0;
        return false;
    }
    const HudScreenPoint p = Hud_WorldToScreenD(at, &view, nullptr);
    *side = std::atan((p.x - sx) / std::fabs(view.scaleX));
    *up = -std::atan((p.y - sy) / std::fabs(view.scaleY));
    return true;
}

// The middle of an object's drawn body in the world (its position when it has no geometry).
DVector DrawnMiddle(GameObject* object, const DVector& position) {
    float c[4] = {};
    if (!object->entity) return position;
    EntityRec_GetCentreAndRadius(c, object->entity);
    if (!(c[3] > 0.0f)) return position;
    return DVector{c[0], c[1], c[2]};
}

// Moves `at` (the object's position) by the angle the object crosses, seen from the eye, in the
// time a round of the weapon takes to reach it.
void LeadBySight(const RenderView& view, Weapon* weapon, GameObject* object, DVector* at) {
    const DVector& eye = view.cameraPosition;
    const Vector d{float(at->x - eye.x), float(at->y - eye.y), float(at->z - eye.z)};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(distance > 1.0f)) return;
    const Vector dir{d.x / distance, d.y / distance, d.z / distance};
    const uint64_t now = NowMs();
    const uint32_t handle = object->GetObjHandle();
    const bool seen = g_walk.aimSeenHandle == handle && g_walk.aimSeenMs != 0 && now > g_walk.aimSeenMs;
    const Vector last = g_walk.aimSeenDir;
    const double dt = seen ? static_cast<double>(now - g_walk.aimSeenMs) / 1000.0 : 0.0;
    g_walk.aimSeenDir = dir;
    g_walk.aimSeenMs = now;
    g_walk.aimSeenHandle = handle;
    const float speed = weapon && weapon->ordnanceClass ? weapon->ordnanceClass->ordFloatParam : 0.0f;
    if (!seen || !(speed > 0.0f) || dt > 0.5) return;
    const double flight = distance / speed;
    const double k = flight / dt * distance;
    at->x += (dir.x - last.x) * k;
    at->y += (dir.y - last.y) * k;
    at->z += (dir.z - last.z) * k;
}

// Whether the ground leaves the line from the eye to the point open: an object behind a hill is
// not drawn where the sight would put it.
bool InView(const DVector& eye, const DVector& at) {
    float t = 1.0f;
    return Terrain_RayCast(eye.x, eye.y, eye.z, static_cast<float>(at.x - eye.x), static_cast<float>(at.y - eye.y),
                           static_cast<float>(at.z - eye.z), &t, nullptr) == 0;
}

}  // namespace

// One frame of an aim: true once the point (or the object) is drawn under the drawn reticle. The
// hand sees both on the screen and moves the mouse toward the point at a pace a hand gives; what
// it leads by is only how the point moves on the screen.
bool AimFrame(const Step& s, std::string* why) {
    GameObject* user = GameObject_GetUser();
    DVector at{};
    if (HandsWait(user)) return false;
    // The object aimed at, looked up once a frame (a `nearest:` one scans the world).
    const bool isObject = IsObjectRef(s.b);
    GameObject* const object = isObject ? FirstObject(s.b) : nullptr;
    // An object already gone leaves nothing to aim at: the player goes on to the next thing.
    if (isObject && !object) return true;
    if (isObject) {
        at = object->entity->local.posit;
    } else if (!Point(s.b, &at)) {
        return *why = "no point " + RefText(s.b), false;
    }
    if (Weapon* rifle = ScopeWeapon(user); rifle && isObject) return ScopeAimFrame(s, rifle, object);
    const RenderView* view = Camera_MainView();
    float sx = 0.0f, sy = 0.0f;
    // No reticle drawn (a camera of the script's, a view without the sight): the hand waits.
    if (!view || !AimSight_ScreenPoint(&sx, &sy)) return false;
    DVector body{};
    if (isObject) {
        // An object is aimed at where its body shows, the middle of its geometry, not at its base.
        at = body = DrawnMiddle(object, at);
        // A moving object is led as a player leads it: by how fast it crosses the view against the
        // ground behind it, for as long as a round takes to get there.
        LeadBySight(*view, CombatHud_SightWeapon(user), object, &at);
    }
    double side = 0.0, up = 0.0;
    const bool ahead = ScreenOffset(*view, sx, sy, at, &side, &up);
    // An object: about a degree, or a quarter of its breadth. A point on the ground: a pixel or two, since
    // at the grazing angle the eye sees the ground at, a little off on the screen is far off on
    // the ground.
    double within = isObject ? 0.015 : 0.004;
    // An object is under the sight once it is drawn there and, within the sight's reach, the game
    // marks it aimed at too (the bracket the player sees): only then does an aimed order go to it.
    bool marked = true;
    if (isObject) {
        const double ground = std::hypot(at.x - view->cameraPosition.x, at.z - view->cameraPosition.z);
        within = std::max(within, std::atan2(0.25 * object->radius, std::max(ground, 1.0)));
        marked = AimSight_Instance().aimObject == object || (ground > kSightReach && InView(view->cameraPosition, body));
    }
    const double full = FullTurnPixels();
    // What an earlier aim's follow-through still pushes this frame.
    const double held = NowMs() < g_walk.aimHoldEndMs ? g_walk.aimHeld : 0.0;
    if (ahead && std::hypot(side, up) <= within && marked) {
        // The hand holds the sight where it laid it while the next keys go in: the push goes on
        // for a few frames.
        const int dy = static_cast<int>(std::lround(-g_walk.aimLift));
        if (dy != 0 && held == 0.0) {
            std::string follow;
            const int frames = std::max(1, static_cast<int>(std::lround(kAimHoldSeconds * 1000.0 / HeadlessPlay_FrameMs())));
            for (int i = 1; i <= frames; ++i) follow += std::to_string(i) + " mousemove 0 " + std::to_string(dy) + "\n";
            HeadlessPlay_Queue(follow);
            g_walk.aimHeld = -dy;
            g_walk.aimHoldEndMs = NowMs() + static_cast<uint64_t>(frames * HeadlessPlay_FrameMs());
        }
        return true;
    }
    // Sideways the mouse turns the craft: full at ten degrees off, by where the point will be drawn
    // half a second on, so that it settles rather than swings. Up and down the mouse's push
    // raises the guns only while it moves, as far as it moves: the hand keeps a steady push and
    // changes it a little each frame by how far the point is drawn above or below the reticle.
    double turn = side, lift = up;
    if (ahead) Lead(&turn, &lift, 0.5);
    if (ahead) g_walk.aimLift += 0.02 * up * std::fabs(view->scaleY);
    const double most = HandPixels();
    g_walk.aimLift = std::clamp(g_walk.aimLift, -most, most);
    double px = std::clamp(turn / 0.17, -1.0, 1.0) * full, py = g_walk.aimLift - held;
    // The push is held to a hand's pace.
    const double push = std::hypot(px, py);
    if (push > most) px *= most / push, py *= most / push;
    MoveMouse(px / full, py / full);
    return false;
}

namespace {

// The cursor's pixels from the point at which the button goes down.
constexpr int kClickNear = 2;
// Cursor pixels a mouse pixel moves the command view's cursor by, at first: the mouse reads
// motion, not places, and its sensitivity scales it; each frame corrects by what is left.
constexpr double kCursorGain = 0.5;

}  // namespace

// One frame of a click where the point is drawn in the command view, as a hand on the mouse
// makes it: the mouse moves the cursor toward the point until it is on it, then the button goes
// down and up there. True once the click is over, or at once when the point is not on the screen
// (nothing is clicked).
bool ClickFrame(const Step& s) {
    if (g_walk.clickFrames >= 0) return g_walk.clickFrames-- == 0;
    DVector at{};
    if (!Point(s.b, &at)) return true;
    const RenderView* view = Camera_MainView();
    const GraphicBuffer* buffer = Hud_Context().buffer;
    if (!view || !buffer) return true;
    const int width = buffer->clipRight - buffer->clipLeft + 1, height = buffer->clipBottom - buffer->clipTop + 1;
    float scale = 0.0f;
    const HudScreenPoint p = Hud_WorldToScreenD(at, view, &scale);
    if (!(scale > 0.0f) || scale >= 1e29f || p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return true;
    const int dx = p.x - Hud_Context().cursorX, dy = p.y - Hud_Context().cursorY;
    if (std::abs(dx) <= kClickNear && std::abs(dy) <= kClickNear) {
        const char* button = s.op == Op::Click ? "left" : "right";
        HeadlessPlay_Queue(std::string("1 mousedown ") + button + "\n2 mouseup " + button + "\n");
        // The press, the release and the frame that reads it.
        g_walk.clickFrames = 3;
        return false;
    }
    // Half the way a frame, at a hand's pace: the cursor answers a frame later, so a full step
    // would overshoot.
    int mx = static_cast<int>(std::lround(0.5 * dx / kCursorGain));
    int my = static_cast<int>(std::lround(0.5 * dy / kCursorGain));
    if (mx == 0) mx = (dx > 0) - (dx < 0);
    if (my == 0) my = (dy > 0) - (dy < 0);
    const double most = HandPixels(), push = std::hypot(mx, my);
    if (push > most) {
        mx = static_cast<int>(std::trunc(mx * most / push));
        my = static_cast<int>(std::trunc(my * most / push));
        if (mx == 0 && my == 0) mx = (dx > 0) - (dx < 0), my = (dy > 0) - (dy < 0);
    }
    HeadlessPlay_Queue("1 mousemove " + std::to_string(mx) + " " + std::to_string(my) + "\n");
    return false;
}

void FreshDriveMeasures() {
    g_walk.driveBest = 0.0;
    g_walk.driveBestMs = 0;
    g_walk.unstickEndMs = 0;
    g_walk.lastAngleMs = 0;
}

namespace {

// Metres within which the pilot on foot takes a shot at an enemy craft's pilot, and within which
// he goes for an empty craft he sees that is not his side's (one whose pilot he shot).
constexpr double kSnipeReach = 250.0;
// Metres from his base's producer at which a pilot with no craft in reach waits for one.
constexpr double kBaseNear = 40.0;
// Metres from where he lost his craft to which the pilot drives the craft he got before he fights on.
constexpr double kBackNear = 30.0;
// Metres from a building fought to which the craft got again is driven.
constexpr double kBuildingNear = 80.0;
// Game milliseconds after a shot before the next (the rifle's reload, and a moment to see the
// pilot fall).
constexpr uint64_t kShotGapMs = 1800;
// Game milliseconds the scope stays on one enemy craft's pilot, and how long one so missed is let be.
constexpr uint64_t kSnipeTryMs = 15000;
constexpr uint64_t kLetBeMs = 45000;

double GroundDistance(GameObject* a, GameObject* b) {
    const Vector p = a->GetPosition(), q = b->GetPosition();
    return std::hypot(p.x - q.x, p.z - q.z);
}

// Whether the object has a gun of its own mounted.
bool Armed(GameObject* object) {
    if (!object->hardpoints) return false;
    for (int i = 0; i < kHardpointCount; ++i)
        if (object->hardpoints->weapons[i]) return true;
    return false;
}

// A craft a pilot can get into and fight in: a craft's body (no person) with a gun, no pilot
// aboard, one it takes.
bool EmptyCraft(GameObject* object) {
    if (!Live(object) || !object->objClass || object->objClass->category != kCategoryCraft) return false;
    if (object->entity->type != kTypeCraft || object->objClass->pilotCost <= 0) return false;
    return !object->HasPilot() && !object->aiProcess && Armed(object);
}

// The nearest object the user's team sees that the test picks, and its distance along the ground.
template <typename Pick>
GameObject* NearestSeen(GameObject* user, Pick pick, double* distance) {
    GameObject* best = nullptr;
    for (GameObject* object : GameObject_List()) {
        if (object == user || !Live(object) || !Sensed(object) || !pick(object)) continue;
        const double d = GroundDistance(user, object);
        if (!best || d < *distance) best = object, *distance = d;
    }
    return best;
}

// The hand on the weapon key until the sniper rifle is selected (want) or not: true while it is
// not yet as wanted.
bool SelectRifle(GameObject* user, bool want) {
    if ((ScopeWeapon(user) != nullptr) == want) return false;
    const uint64_t now = NowMs();
    if (now >= g_walk.regainKeyMs) {
        HeadlessPlay_Queue("1 keydown KeypadEnter\n2 keyup KeypadEnter\n");
        g_walk.regainKeyMs = now + kWeaponKeyMs;
    }
    return true;
}

// Whether the user's pilot carries a sniper rifle.
bool CarriesRifle(GameObject* user) {
    if (!user->hardpoints) return false;
    for (int i = 0; i < kHardpointCount; ++i) {
        Weapon* weapon = user->hardpoints->weapons[i];
        if (weapon && weapon->weaponClass && weapon->weaponClass->signature == Signature("SNIP")) return true;
    }
    return false;
}

// The hands on something new: the drive's and the aim's measures start afresh.
void RegainOn(GameObject* object) {
    const uint32_t handle = object->GetObjHandle();
    if (g_walk.regainObject == handle) return;
    g_walk.regainObject = handle;
    g_walk.regainSinceMs = NowMs();
    FreshDriveMeasures();
    g_walk.scopeStep = nullptr;
}

// Walks the pilot to the object (into it, for a craft: touching an empty craft boards it).
void WalkTo(const Step& s, GameObject* object, double distance, std::string* why) {
    RegainOn(object);
    g_walk.regainDrive.line = s.line;
    g_walk.regainDrive.op = Op::Drive;
    g_walk.regainDrive.distance = distance;
    g_walk.regainDrive.b.kind = Ref::Handle;
    g_walk.regainDrive.b.handle = object->GetObjHandle();
    g_walk.regainDrive.b.name = RefText(s.b);
    if (DriveFrame(g_walk.regainDrive, why)) LetGo();
}

// One frame of a pilot on foot getting a craft again, as a person whose craft was shot from under
// him does rather than take on armour with a pistol: into the nearest empty craft of his side (or
// one he emptied), else the pilot of an enemy craft in reach shot through the rifle's scope and
// its craft taken, else back to his base's recycler or factory to wait for a craft there (the
// last two only when fighting). False when none of that is to be had: the pilot goes on with
// what he holds.
bool RegainFrame(const Step& s, GameObject* user, std::string* why, bool fighting) {
    const int team = user->team;
    double distance = 0.0;
    GameObject* empty = NearestSeen(
        user,
        [&](GameObject* o) { return EmptyCraft(o) && (o->team == team || GroundDistance(user, o) <= kSnipeReach * 1.5); },
        &distance);
    if (empty) {
        // Up off the knee first: the pilot walks with the pistol in hand.
        if (!SelectRifle(user, false)) WalkTo(s, empty, 0.0, why);
        else LetGo();
        return true;
    }
    if (fighting && CarriesRifle(user)) {
        GameObject* foe = NearestSeen(
            user,
            [&](GameObject* o) {
                const auto letBe = g_walk.regainLetBe.find(o->GetObjHandle());
                if (letBe != g_walk.regainLetBe.end() && NowMs() < letBe->second) return false;
                return user->IsEnemy(o) && o->objClass && o->objClass->category == kCategoryCraft &&
                       o->entity->type == kTypeCraft && o->objClass->pilotCost > 0 && o->HasPilot();
            },
            &distance);
        if (foe && distance <= kSnipeReach) {
            LetGo();
            if (SelectRifle(user, true)) return true;
            RegainOn(foe);
            // A pilot the scope does not bring down in its time (a mark no steady push reaches, a
            // craft that will not hold still) is let be a while for another.
            if (NowMs() - g_walk.regainSinceMs > kSnipeTryMs) {
                g_walk.regainLetBe[foe->GetObjHandle()] = NowMs() + kLetBeMs;
                g_walk.regainObject = 0;
                return true;
            }
            if (NowMs() < g_walk.regainShotMs) return true;
            if (Weapon* rifle = ScopeWeapon(user)) {
                g_walk.regainAim.line = s.line;
                g_walk.regainAim.op = Op::Aim;
                g_walk.regainAim.b.kind = Ref::Handle;
                g_walk.regainAim.b.handle = foe->GetObjHandle();
                if (ScopeAimFrame(g_walk.regainAim, rifle, foe)) {
                    g_walk.regainShotMs = NowMs() + kShotGapMs;
                    g_walk.scopeStep = nullptr;
                }
            }
            return true;
        }
    }
    if (!fighting) return false;
    GameObject* base = NearestSeen(
        user, [&](GameObject* o) { return o->team == team && o->objClass && o->objClass->category == kCategoryProducer; },
        &distance);
    if (!base) return false;
    if (SelectRifle(user, false)) return LetGo(), true;
    if (distance > kBaseNear) WalkTo(s, base, kBaseNear, why);
    else LetGo();
    return true;
}

// Whether the fight wants a craft: its object is a building or a craft, which a pilot's pistol
// does not bring down (another pilot on foot he fights as he stands), or none is in sight.
bool FightWantsCraft(const Step& s, GameObject* target) {
    GameObject* foe = Live(target) && Sensed(target) ? target : FirstObject(s.b);
    return !foe || !foe->objClass || foe->objClass->category != kCategoryPerson;
}

// Sets the regain's drive on a point, its measures afresh.
void DriveBackTo(const Step& s, const DVector& at, double distance) {
    g_walk.regainDrive = Step{};
    g_walk.regainDrive.line = s.line;
    g_walk.regainDrive.op = Op::Drive;
    g_walk.regainDrive.distance = distance;
    g_walk.regainDrive.b.kind = Ref::At;
    g_walk.regainDrive.b.x = at.x;
    g_walk.regainDrive.b.z = at.z;
    g_walk.regainObject = 0;
    FreshDriveMeasures();
}

// A fight's frame given to getting a craft again: on foot, the pilot goes for one (RegainFrame);
// in one again, he drives it back to where he lost the last, and on up to a building the fight
// is with (it stands where it stood), before the fight's hands take over afresh. True while it
// holds the hands.
bool RegainInFight(const Step& s, GameObject* target, std::string* why) {
    GameObject* user = GameObject_GetUser();
    if (!Live(user) || !user->objClass) return false;
    if (user->objClass->category == kCategoryPerson) {
        if (!FightWantsCraft(s, target)) return false;
        if (g_walk.regainBack == RegainBack::None) {
            g_walk.regainBack = RegainBack::OnFoot;
            // The fight's ground is where the craft was lost, not where its pilot came down.
            g_walk.regainFrom = g_walk.fightCraftSeen ? g_walk.fightCraftAt : user->entity->local.posit;
        }
        FightFire(false);
        return RegainFrame(s, user, why, true);
    }
    if (g_walk.regainBack == RegainBack::None) {
        g_walk.fightCraftSeen = true;
        g_walk.fightCraftAt = user->entity->local.posit;
        return false;
    }
    if (g_walk.regainBack == RegainBack::OnFoot) {
        LetGo();
        g_walk.regainBack = RegainBack::ToLoss;
        DriveBackTo(s, g_walk.regainFrom, kBackNear);
    }
    FightFire(false);
    if (!DriveFrame(g_walk.regainDrive, why)) return true;
    if (g_walk.regainBack == RegainBack::ToLoss) {
        if (GameObject* building = KnownBuilding(s.b); building && GroundDistance(user, building) > kBuildingNear + 10.0) {
            g_walk.regainBack = RegainBack::ToBuilding;
            DriveBackTo(s, building->entity->local.posit, kBuildingNear);
            return true;
        }
    }
    g_walk.regainBack = RegainBack::None;
    g_walk.lastAngleMs = 0;
    LetGo();
    return false;
}

// Metres from the drive's point beyond which a pilot who lost his craft gets one again rather
// than walk there.
constexpr double kWalkFar = 150.0;

// Whether the craft the user was last in is gone: lost under him, not left by a hop out.
bool CraftLost() {
    return g_walk.userCraft != 0 && !Live(GameObject::FromHandle(g_walk.userCraft));
}

}  // namespace

void WatchUserCraft(bool loaded) {
    if (loaded) g_walk.userCraft = 0;
    GameObject* user = GameObject_GetUser();
    if (Live(user) && user->objClass && user->objClass->category != kCategoryPerson) g_walk.userCraft = user->GetObjHandle();
}

// A drive's frame given to getting a craft again: a pilot on foot whose craft was lost far from
// the drive's point walks into an empty one in reach as in a fight (RegainFrame) and drives on in
// it, as a person does rather than walk a long way; a short way, one he hopped out for, or a drive
// to the empty craft he means to take he walks. True while it holds the hands.
bool RegainOnTheWay(const Step& s, std::string* why) {
    GameObject* user = GameObject_GetUser();
    if (!Live(user) || !user->objClass) return false;
    if (user->objClass->category != kCategoryPerson) {
        if (g_walk.regainBack == RegainBack::None) return false;
        // In a craft again: the drive's hands start afresh from here.
        g_walk.regainBack = RegainBack::None;
        g_walk.regainObject = 0;
        FreshDriveMeasures();
        LetGo();
        return false;
    }
    if (g_walk.regainBack == RegainBack::None) {
        if (!CraftLost()) return false;
        if (IsObjectRef(s.b)) {
            GameObject* goal = FirstObject(s.b);
            if (goal && EmptyCraft(goal)) return false;
        }
        DVector at{};
        if (!Point(s.b, &at)) return false;
        const DVector from = user->entity->local.posit;
        if (std::hypot(at.x - from.x, at.z - from.z) <= kWalkFar) return false;
        g_walk.regainBack = RegainBack::OnFoot;
    }
    // Neither a kneel at every enemy pilot in reach nor a walk back to his base to wait there:
    // the one holds him where enemies are about until the drive's time is gone, and nothing at
    // the base builds him a craft by itself; the drive's point is where he is going.
    if (RegainFrame(s, user, why, false)) return true;
    // Nothing in reach: he walks on.
    g_walk.regainBack = RegainBack::None;
    return false;
}

// Holds the fire key down or lets it go for a fight, unless the walk's own keydown holds it.
void FightFire(bool on) {
    for (const std::string& key : g_walk.keysDown)
        if (Text_CompareNoCase(key.c_str(), "Insert") == 0) return;
    if (on == g_walk.fightFiring) return;
    g_walk.fightFiring = on;
    HeadlessPlay_Queue(std::string("1 ") + (on ? "keydown" : "keyup") + " Insert\n");
}

// One frame of a fight, as a player fights: the sight laid on the object picked (the nearest
// again once it is gone, for a nearest: reference) and the fire key held while it is under the
// sight. True once the condition holds.
bool FightFrame(const Step& s, std::string* why) {
    // Seen to hold, the fight goes on for the player's reaction time.
    if (Reacted(Holds(s.cond), &g_walk.condSeen, &g_walk.condSeenMs)) return true;
    GameObject* target = GameObject::FromHandle(g_walk.fightTarget);
    // A pilot on foot gets a craft again before he takes on armour or a building, and drives it
    // back to the fight before he fights on.
    if (RegainInFight(s, target, why)) return false;
    Ref held;
    held.kind = Ref::Handle;
    held.handle = g_walk.fightTarget;
    if (!Live(target) || Objects(held).empty()) {
        const std::vector<GameObject*> picked = Objects(s.b);
        g_walk.fightTarget = picked.empty() ? 0 : picked.front()->GetObjHandle();
        g_walk.lastAngleMs = 0;
    } else if (s.b.kind == Ref::Nearest) {
        // A player turns on the one that has come close rather than chase one far off (the
        // target once picked stays in sight at any range); at half the distance or less, so two
        // at much the same range do not pull the hand back and forth.
        const std::vector<GameObject*> picked = Objects(s.b);
        GameObject* user = GameObject_GetUser();
        if (!picked.empty() && picked.front() != target && Live(user)) {
            const Vector from = user->GetPosition(), held = target->GetPosition(), near = picked.front()->GetPosition();
            const double heldSq = (held.x - from.x) * (held.x - from.x) + (held.z - from.z) * (held.z - from.z);
            const double nearSq = (near.x - from.x) * (near.x - from.x) + (near.z - from.z) * (near.z - from.z);
            if (nearSq * 4.0 <= heldSq) {
                g_walk.fightTarget = picked.front()->GetObjHandle();
                g_walk.lastAngleMs = 0;
            }
        }
    }
    if (g_walk.fightTarget == 0) {
        // Nothing of it in sight: the player looks on until something comes.
        FightFire(false);
        return false;
    }
    g_walk.fightAim.line = s.line;
    g_walk.fightAim.op = Op::Aim;
    g_walk.fightAim.value = s.value;
    g_walk.fightAim.b.kind = Ref::Handle;
    g_walk.fightAim.b.handle = g_walk.fightTarget;
    g_walk.fightAim.b.name = RefText(s.b);
    const bool on = AimFrame(g_walk.fightAim, why);
    FightFire(on && why->empty());
    return false;
}

// An event of the walk's hands that fires either weapon: the fire keys (Insert, its grey twin)
// and the keys the input map binds to firing and to the special weapon, either mouse button (the
// right one fires the special weapon, in the command view too), the first joystick button.
bool FireEvent(const std::string& event) {
    std::istringstream in(event);
    std::string kind, what, more;
    in >> kind >> what;
    if (kind == "keydown" || kind == "keyup") {
        // The keyboard reads a key's name in any case: so does the drop.
        if (Text_CompareNoCase(what.c_str(), "Insert") == 0 || Text_CompareNoCase(what.c_str(), "GreyInsert") == 0) return true;
        for (const char* sink : {"weapon_fire", "weapon_special"}) {
            char bound[64] = {};
            if (InputMap_GetKeyboardBinding(sink, bound, sizeof bound) && bound[0] &&
                Text_CompareNoCase(what.c_str(), bound) == 0)
                return true;
        }
        return false;
    }
    if (kind == "mousedown" || kind == "mouseup") return what == "left" || what == "right";
    if (kind == "joystick") {
        in >> more;
        std::string button;
        in >> button;
        return more == "button" && button == "1";
    }
    return false;
}

}  // namespace walk
