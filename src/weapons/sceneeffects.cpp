/*
 * Runs two scene effects, an earthquake and lightning, each as a single static instance handed out
 * as a PhaseHook. The quake keeps a looping rumble sound whose volume follows the magnitude, and
 * each step it adds time-driven noise to the spin and velocity of every game object, less the
 * higher the object is above the terrain. The lightning reads its settings from the terrain's
 * config file in PostLoad and keeps a fixed array of bolts. Each bolt counts down a random delay,
 * then strikes: it shapes a zigzag or branching line under the view, shows it for the flash time,
 * and re-arms. Render queues the shown bolts as lines.
 */
#include "weapons/sceneeffects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/configfile.h"
#include "core/game.h"
#include "core/helpers.h"
#include "core/seams/audio.h"
#include "core/seams/render.h"
#include "core/shake.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "platform/random.h"
#include "platform/statereset.h"

namespace {

constexpr const char* kRumble = "gquak01.wav";
constexpr float kVolumePerMagnitude = 10.0f;

constexpr const char* kLightningSection = "LightningBolt";
// Bolts are placed this far above the view.
constexpr float kBoltHeight = 100.0f;
constexpr float kWidthUnit = 0.005f;
constexpr uint8_t kBranchWidth = 50;
// The game state in which nothing of the lightning is drawn.
constexpr int32_t kNoLightningState = 3;

// Lightning_RandomMask relies on each draw filling 15 bits.
int RandomInt() { return Random_Next(); }

Vector EntityPosition(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}

// The height a bolt aimed at the entity ends at: three quarters up its box.
float TopOf(const Entity* e) {
    // boxMin and boxMax are offsets from the entity's position. For example, a position y of 10
    // and a box from -1 to 3 gives a base of 9 and a top of 9 + 0.75 × 4 = 12.
    const float base = static_cast<float>(e->local.posit.y) + e->boxMin.y;
    return base + 0.75f * (e->boxMax.y - e->boxMin.y);
}

}  // namespace

uint32_t Lightning_RandomMask() {
    // Three draws of 15 bits cover the 32.
    const uint32_t a = static_cast<uint32_t>(RandomInt());
    const uint32_t b = static_cast<uint32_t>(RandomInt());
    const uint32_t c = static_cast<uint32_t>(RandomInt());
    // Only the low two bits of c survive the shift by 30.
    return a | b << 15 | c << 30;
}

// ---- earthquake -----------------------------------------------------------------------------

void QuakeEffect::Start(float m) {
    magnitude = m;
    AudioSeam& audio = Seam_Audio();
    // A second Start on a running rumble only changes its volume, so no second loop is started.
    // For example, magnitude 0.5 gives volume 5.
    if (rumble) audio.soundLoopSet(rumble, m * kVolumePerMagnitude, 1.0f);
    else rumble = audio.soundLoopStart(kRumble, nullptr, m * kVolumePerMagnitude);
}

void QuakeEffect::SetMagnitude(float m) {
    magnitude = m;
    if (rumble) Seam_Audio().soundLoopSet(rumble, m * kVolumePerMagnitude, 1.0f);
}

void QuakeEffect::Stop() {
    magnitude = 0.0f;
    if (rumble) Seam_Audio().soundLoopStop(rumble);
    // The handle is dropped so that a later Start opens a new loop.
    rumble = nullptr;
}

void QuakeEffect::Simulate(float dt) {
    // Written as a negated comparison so that a NaN magnitude also returns early.
    if (!(magnitude > 0.0f)) return;
    // The noise depends on the time alone: every object at the same height gets the same kick.
    const float t = 2.0f * Clock_GetTime();
    const float spin[3] = {Noise_Gradient1D(t + 8.53f), Noise_Gradient1D(t + 17.67f), Noise_Gradient1D(t + 5.19f)};
    const float push[3] = {Noise_Gradient1D(t), Noise_Gradient1D(t + 2.27f), Noise_Gradient1D(t + 23.41f)};
    for (GameObject* object : GameObject_List()) {
        if (!object || !object->entity) continue;
        const Vector p = EntityPosition(object->entity);
        const float h = p.y - Terrain_GetHeight(p.x, p.z);
        // The kick falls off with height h above the ground. At h = 0, s = dt × magnitude; at h =
        // 4 it is divided by 9.
        const float s = dt * magnitude / (h * h * 0.5f + 1.0f);
        EntityDynamics& m = object->euler;
        m.angularVelocity.x += spin[0] * s;
        // Spin about the vertical axis gets less, and the horizontal push (×5) is stronger than
        // the vertical one (×2).
        m.angularVelocity.y += spin[1] * s * 0.3f;
        m.angularVelocity.z += spin[2] * s;
        const Vector v{m.velocity.x + push[0] * 5.0f * s, m.velocity.y + push[1] * 2.0f * s,
                       m.velocity.z + push[2] * 5.0f * s};
        object->SetVelocity(v);
    }
}

// ---- lightning ------------------------------------------------------------------------------

void LightningEffect::Clear() {
    // Drops the reference each active bolt holds on its target.
    for (int i = 0; i < activeCount; ++i) {
        if (bolts[i].target) Entity_Unref(bolts[i].target);
        bolts[i].target = nullptr;
    }
    activeCount = 0;
    settings = LightningSettings{};
}

void LightningEffect::Forget() {
    // Clears every slot's target without releasing it, unlike Clear; only the state reset below
    // uses it.
    for (LightningBolt& bolt : bolts) bolt.target = nullptr;
    activeCount = 0;
    settings = LightningSettings{};
}

void LightningEffect::Shutdown() { Clear(); }

void LightningEffect::PostLoad() {
    // Releases the bolts of any earlier load before the new settings replace them.
    Clear();
    const char* file = Terrain_GetFileName();
    LightningSettings& s = settings;
    s.bolts = Cfg_GetProfileInt(kLightningSection, "Bolts", 0, file);
    if (s.bolts > kLightningBoltMax) s.bolts = kLightningBoltMax;
    // A colour takes all 32 bits, so it is parsed here rather than as a signed integer.
    char colour[16];
    Cfg_GetProfileString(kLightningSection, "Color", "", colour, sizeof colour, file);
    char* end = nullptr;
    // Base 0 lets the colour be written in hex with 0x. An empty or unparsable entry leaves end at
    // the start, and the default colour is used.
    const unsigned long parsed = std::strtoul(colour, &end, 0);
    s.colour = end != colour ? static_cast<uint32_t>(parsed) : kRenderDefaultLineColour;
    // Times are stored in milliseconds and kept in seconds, so the default of 5000 becomes 5.0.
    s.minDelay = 0.001f * static_cast<float>(Cfg_GetProfileInt(kLightningSection, "minDelay", 5000, file));
    s.maxDelay = 0.001f * static_cast<float>(Cfg_GetProfileInt(kLightningSection, "maxDelay", 10000, file));
    s.duration = 0.001f * static_cast<float>(Cfg_GetProfileInt(kLightningSection, "Duration", 200, file));
    s.distance = static_cast<float>(Cfg_GetProfileInt(kLightningSection, "Distance", 100, file));
    Cfg_GetProfileString(kLightningSection, "Sound", "", s.sound, sizeof s.sound, file);
    // Bolts from the file have no target and strike around the view.
    for (int i = 0; i < s.bolts; ++i) AddBolt(nullptr);
}

void LightningEffect::Arm(LightningBolt& bolt) {
    bolt.flashCount = 0;
    bolt.flashes = 1;
    bolt.bottom = bolt.target ? TopOf(bolt.target) : 0.0f;
    const float r = static_cast<float>(RandomInt());
    // Spreads the wait over minDelay to maxDelay. For example, with 5 s and 10 s and a draw of
    // half GV_RAND_MAX, the wait is 7.5 s.
    bolt.delay = settings.minDelay + r * (settings.maxDelay - settings.minDelay) / static_cast<float>(GV_RAND_MAX);
    bolt.flashTime = settings.duration;
}

void LightningEffect::AddBolt(Entity* target) {
    // A bolt asked for when every slot is in use is silently dropped.
    if (activeCount >= kLightningBoltMax) return;
    LightningBolt& bolt = bolts[activeCount++];
    bolt.branching = 0;
    bolt.segmentCount = 0;
    bolt.pointCount = 0;
    // The bolt keeps its target alive until it lets go of it.
    bolt.target = target;
    if (target) Entity_AddRefTree(target);
    Arm(bolt);
}

void LightningEffect::Remove(int index) {
    if (bolts[index].target) Entity_Unref(bolts[index].target);
    bolts[index].target = nullptr;
    // Swap-remove: the last bolt takes the freed slot, so the order of bolts is not kept.
    if (index != activeCount - 1) bolts[index] = bolts[activeCount - 1];
    // Clears the old last slot so its target pointer is not left in two slots.
    bolts[activeCount - 1].target = nullptr;
    --activeCount;
}

void LightningEffect::RemoveBolts(Entity* target) {
    for (int i = 0; i < activeCount;) {
        // i is not advanced after a removal, because the slot now holds the bolt moved in from the
        // end.
        if (bolts[i].target == target) Remove(i);  // the last bolt fills the gap and is looked at next
        else ++i;
    }
}

void LightningEffect::Branch(LightningBolt& bolt, int from, int steps, int depth, float lean) {
    if (steps <= 0 || depth <= 0) return;
    // A branch that would pass the point limit is not added.
    if (bolt.pointCount + steps > kBoltPointMax) return;
    // Each step drops one step height. Sideways, each step moves ±1 plus lean along the
    // across-view direction; a lean of ±1 makes a step go 2 one way or 0.
    const float stepHeight = (bolt.top.y - bolt.bottom) / static_cast<float>(kZigzagPoints);
    const uint32_t mask = Lightning_RandomMask();
    const int first = bolt.pointCount;
    int previous = from;
    for (int i = 0; i < steps; ++i) {
        const float side = ((mask >> (i & 31)) & 1 ? 1.0f : -1.0f) + lean;
        const Vector& p = bolt.points[previous];
        const int index = bolt.pointCount++;
        bolt.points[index] = Vector{p.x + side * bolt.direction[0], p.y - stepHeight, p.z + side * bolt.direction[1]};
        bolt.segments[bolt.segmentCount++] = BoltSegment{static_cast<uint8_t>(previous), static_cast<uint8_t>(index),
                                                         kBranchWidth, static_cast<uint8_t>(settings.colour & 0xff)};
        previous = index;
    }
    // Adds one to four side branches. Each starts at a random point of this branch, is a quarter
    // of the rest of its length plus 0 to 3 steps, leans to a random side, and has one less depth.
    // Recursion ends on zero steps, zero depth or the point limit.
    const int sideBranches = 1 + (RandomInt() & 3);
    for (int b = 0; b < sideBranches; ++b) {
        // steps is positive here because of the early return, so the modulo is defined.
        const int at = RandomInt() % steps;
        const int remaining = steps - at;
        const int length = remaining / 4 + (RandomInt() & 3);
        const float sideLean = (RandomInt() & 1) ? 1.0f : -1.0f;
        Branch(bolt, first + at, length, depth - 1, sideLean);
    }
}

void LightningEffect::Shape(LightningBolt& bolt, bool branching) {
    bolt.branching = branching ? 1 : 0;
    bolt.pointCount = 1;
    bolt.segmentCount = 0;
    bolt.points[0] = bolt.top;
    if (branching) {
        const int depth = 2 + (RandomInt() & 3);
        Branch(bolt, 0, kZigzagPoints, depth, 0.0f);
        return;
    }
    const float stepHeight = (bolt.top.y - bolt.bottom) / static_cast<float>(kZigzagPoints);
    const uint32_t xs = Lightning_RandomMask();
    const uint32_t zs = Lightning_RandomMask();
    for (int k = 1; k < kZigzagPoints; ++k) {
        const Vector& p = bolt.points[k - 1];
        // Bits 1 and up of each mask choose the ±1 offset on x and on z for each point.
        const float dx = (xs >> k) & 1 ? 1.0f : -1.0f;
        const float dz = (zs >> k) & 1 ? 1.0f : -1.0f;
        bolt.points[k] = Vector{p.x + dx, p.y - stepHeight, p.z + dz};
        // Thick at the top, thinning towards the ground.
        const int width = 150 - 100 * k / kZigzagPoints;
        // Widths are in units of kWidthUnit. Halfway down, width is 100, which Render draws as
        // 0.5.
        bolt.segments[bolt.segmentCount++] = BoltSegment{static_cast<uint8_t>(k - 1), static_cast<uint8_t>(k),
                                                         static_cast<uint8_t>(width),
                                                         static_cast<uint8_t>(settings.colour & 0xff)};
    }
    bolt.pointCount = kZigzagPoints;
}

void LightningEffect::Strike(LightningBolt& bolt, const RenderView* view) {
    float eye[3] = {0.0f, 0.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, 1.0f};
    Seam_Render().viewEye(view, eye, forward);
    // Across the view: the horizontal perpendicular of its forward direction.
    float ax = forward[2], az = -forward[0];
    const float length = std::sqrt(ax * ax + az * az);
    if (length > 0.0f) {
        ax /= length;
        az /= length;
    } else {
        ax = 1.0f;
        az = 0.0f;
    }
    bolt.direction[0] = ax;
    bolt.direction[1] = az;
    if (bolt.target) {
        const Vector p = EntityPosition(bolt.target);
        // A targeted bolt falls from above the target at the eye's height plus kBoltHeight, down
        // to three quarters up the target's box.
        bolt.top = Vector{p.x, eye[1] + kBoltHeight, p.z};
        bolt.bottom = TopOf(bolt.target);
    } else {
        const float r1 = Rand_Signed(), r2 = Rand_Signed();
        // An untargeted bolt keeps the bottom set by Arm and gets a random top around the eye,
        // scaled by distance.
        bolt.top = Vector{eye[0] + r1 * settings.distance, eye[1] + kBoltHeight, eye[2] + r2 * settings.distance};
    }
    // Only untargeted bolts may branch, and only when the draw reaches 0x4000.
    Shape(bolt, !bolt.target && RandomInt() >= 0x4000);
    if (settings.sound[0]) Seam_Audio().soundPlayAtObject(settings.sound, bolt.target);
}

void LightningEffect::Simulate(float dt) {
    const RenderView* view = Seam_Render().mainView();
    for (int i = 0; i < activeCount;) {
        LightningBolt& bolt = bolts[i];
        bolt.delay -= dt;
        if (bolt.delay > 0.0f) {
            ++i;
            continue;
        }
        // flashCount is 0 only while waiting for a strike, so the check and the Strike happen once
        // per cycle.
        if (bolt.flashCount == 0) {
            // A target its owner let go of is gone: so is the bolt aimed at it.
            if (bolt.target && !Entity_UnrefIfShared(bolt.target)) {
                // The target is cleared first so that Remove makes no Entity_Unref call for it.
                bolt.target = nullptr;
                Remove(i);
                continue;
            }
            Strike(bolt, view);
        }
        // With flashes at 1: the strike sets flashCount to 1 and keeps the bolt shown for
        // flashTime (0.2 s by default). When that runs out, Arm resets the count to 0, which hides
        // the bolt until its next delay ends.
        if (bolt.flashCount < bolt.flashes) {
            ++bolt.flashCount;
            bolt.delay += bolt.flashTime;
        } else {
            Arm(bolt);
        }
        ++i;
    }
}

void LightningEffect::Render(RenderView* view) {
    // Nothing is drawn in this game state, but the bolts still count down in Simulate.
    if (Game_GetState() == kNoLightningState) return;
    const RenderSeam& render = Seam_Render();
    for (int i = 0; i < activeCount; ++i) {
        const LightningBolt& bolt = bolts[i];
        if (bolt.flashCount == 0) continue;  // waiting for its strike
        for (int k = 0; k < bolt.segmentCount; ++k) {
            const BoltSegment& s = bolt.segments[k];
            const Vector& a = bolt.points[s.from];
            const Vector& b = bolt.points[s.to];
            const float from[3] = {a.x, a.y, a.z};
            const float to[3] = {b.x, b.y, b.z};
            // Width 150 draws as 0.75 and branch width 50 as 0.25.
            render.queueLine(view, from, to, static_cast<float>(s.width) * kWidthUnit, settings.colour);
        }
    }
}

// ---- members --------------------------------------------------------------------------------

QuakeEffect& Quake_Effect() {
    // Built on first use and shared by every caller for the life of the program.
    static QuakeEffect effect;
    return effect;
}

LightningEffect& Lightning_Effect() {
    static LightningEffect effect;
    return effect;
}

PhaseHook& QuakeEffect_Member() { return Quake_Effect(); }
PhaseHook& LightningEffect_Member() { return Lightning_Effect(); }

namespace {
// No quake or lightning left running.
void SceneEffectsStart() {
    // Resets the fields directly: the rumble handle is dropped without a stop call, and the bolts'
    // targets are forgotten without being released.
    Quake_Effect().magnitude = 0.0f;
    Quake_Effect().rumble = nullptr;
    Lightning_Effect().Forget();
}
}  // namespace
// Registers SceneEffectsStart through GV_STATE_RESET under State.
GV_STATE_RESET(State, SceneEffectsStart);
