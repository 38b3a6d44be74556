/*
 * Tests the effect modules (smoke, dust, sparks, shock waves, engine flames and splashes,
 * construction blobs, fireballs) through a render seam whose hooks SetUp replaces, so each
 * billboard and quad an effect queues lands in the global capture lists below instead of a
 * renderer. FindSprite gives a few sprite names fixed indices spaced by 100, so a drawn index such
 * as 531 or 903 can be traced back to its first frame plus a frame offset. A test usually runs
 * MissionSetup, adds entries, steps Simulate, then calls Render and inspects g_queued, g_quads or
 * g_quadSprites. SetUp clears the capture lists, so each test starts empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fun3d/producer.h"
#include "fun3d/buildingkinds.h"
#include "core/app.h"
#include "core/debug.h"
#include "core/game.h"
#include "core/gamesettings.h"
#include "core/seams/render.h"
#include "fun3d/hovercraft.h"
#include "fun3d/particlebuffer.h"
#include "effect_definitions.h"
#include "weapons/chunkeffect.h"
#include "weapons/effects.h"
#include "weapons/spriteeffects.h"
#include "support/trace_capture.h"
#include "weapons_fixture.h"

namespace {

// Sprites by name (unknown names find 0); the view looks down +z from the origin, so a point's
// depth is its z and anything at z <= 0 is out of view. Every queued sprite is kept.
struct Queued {
    // Depth of the billboard's centre, its z, because the seam's view space is the world.
    float z;
    float size;
    // Sprite index the effect chose, after its frame arithmetic.
    int sprite;
};
// Every billboard either queue hook received, in the order the effect queued it; SetUp and some
// tests clear it between cases.
std::vector<Queued> g_queued;
// Number of queueQuad calls since SetUp; g_quadSprites keeps each call's sprite in the same order.
int g_quads = 0;
std::vector<int> g_quadSprites;

// Unknown names give 0, the value a failed lookup yields, so a module that falls back to sprite 0
// shows up as a start of 0.
int FindSprite(const char* name) {
    static const std::map<std::string, int> sprites = {
        {"lsmoke.0", 100}, {"msmoke.0", 200},    {"dsmoke.0", 300}, {"bsmoke.0", 400},
        {"dust.0", 500},   {"exhaust_b.0", 600}, {"splash.0", 700}, {"bpuff.0", 800},
        {"particle.0", 900}};
    auto it = sprites.find(name);
    return it == sprites.end() ? 0 : it->second;
}

class EffectsTest : public WeaponsFixture {
protected:
    // The hooks ignore the RenderView, which is why the tests can render with nullptr.
    void SetUp() override {
        WeaponsFixture::SetUp();
        // Cleared before the hooks are installed so billboards from an earlier test are not
        // counted.
        g_queued.clear();
        RenderSeam& r = Seam_Render();
        r.spriteFind = FindSprite;
        r.sphereViewDepth = [](const RenderView*, const float* c, float, float* depth) {
            // Written as a negation so a NaN depth is also treated as out of view, like z at or
            // behind the eye.
            if (!(c[2] > 0.0f)) return false;
            *depth = c[2];
            return true;
        };
        // Both billboard hooks push into the same list, so counts cover whichever path an effect
        // takes.
        r.queueBillboard = [](RenderView*, const float* c, float size, int sprite) {
            g_queued.push_back(Queued{c[2], size, sprite});
        };
        // The view is the world: the smoke and dust take each centre into view space once.
        r.viewPoint = [](const RenderView*, const float* p, float* out) {
            // Identity transform: the view-space point equals the world point.
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
            return true;
        };
        // Uses the same rule as the depth hook and ignores the radius; one test below replaces it
        // to cull by x.
        r.viewSphereSeen = [](const RenderView*, const float* c, float) { return c[2] > 0.0f; };
        r.queueBillboardSeen = [](RenderView*, const float* c, float size, int sprite) {
            g_queued.push_back(Queued{c[2], size, sprite});
        };
        g_quads = 0;
        g_quadSprites.clear();
        // The colour argument is ignored; only the count and the sprite are checked.
        r.queueQuad = [](RenderView*, const float (*)[3], int sprite, uint32_t) {
            ++g_quads;
            g_quadSprites.push_back(sprite);
        };
    }
    // Fields in aggregate order: first sprite, frame count, frames per second, size and growth per
    // second.
    static ParticleKind Kind(float first, float frames, float rate, float size = 1.0f, float growth = 0.0f) {
        return ParticleKind{first, frames, rate, size, growth};
    }
    // A puff on the view axis at depth z, age 0, drawn from sprite 10; the ASSERT inside this void
    // helper only returns from the helper.
    static void PuffAt(float z, float size = 1.0f) {
        ASSERT_TRUE(ParticleBuffer_Add(Kind(10.0f, 16.0f, 1.0f, size), Vector{0.0f, 0.0f, z}, Vector{}, 0.0f));
    }
};

// Among these cases an add is allowed only with effects on, a nonzero detail and a state other
// than 9 or 10; state 3 with detail 2 still passes.
TEST_F(EffectsTest, AddGuardNeedsEffectsOnDetailAndAPlayingState) {
    struct Case {
        const char* what;
        bool effectsOn;
        int32_t state;
        int32_t detail;
        bool allowed;
    };
    const Case cases[] = {
        {"defaults", true, 0, 1, true},      {"effects off", false, 0, 1, false}, {"loading a path", true, 9, 1, false},
        {"quitting", true, 10, 1, false},    {"detail 0", true, 0, 0, false},     {"high detail", true, 3, 2, true},
    };
    for (const Case& c : cases) {
        Game_Settings().effectsOn = c.effectsOn;
        Game_Settings().effectDetail = c.detail;
        Game_SetState(c.state);
        EXPECT_EQ(Effect_AddAllowed(), c.allowed) << c.what;
    }
    // Restores the playing state so later tests' adds are not refused by the guard.
    Game_SetState(0);
}

TEST_F(EffectsTest, SmokeBuildsItsSixKindsFromTheDefaultsWithoutItsFile) {
    SmokeEffect& smoke = Smoke_Effect();
    // Added before MissionSetup so the count check proves mission start clears the buffer.
    ParticleBuffer_Add(Kind(1.0f, 5.0f, 1.0f), Vector{}, Vector{}, 0.0f);
    smoke.MissionSetup();
    EXPECT_EQ(ParticleBuffer_Count(), 0) << "mission start empties the puffs";
    EXPECT_EQ(EffectList::UsedEnd(), kSmokeKindCount);
    const float sprites[4] = {100.0f, 200.0f, 300.0f, 400.0f};
    for (int i = 0; i < kSmokeKindCount; ++i) {
        const ParticleKind* k = smoke.kinds[i];
        ASSERT_NE(k, nullptr) << i;
        // The first four kinds use their group sprites; kinds 4 and 5 fall back to light smoke,
        // sprite 100, with size 2.
        EXPECT_EQ(k->start, i < 4 ? sprites[i] : 100.0f) << i;
        EXPECT_EQ(k->lifetime, 16.0f) << i;
        EXPECT_FLOAT_EQ(k->rate, 10.0f) << "16 frames over 1.6 s";
        EXPECT_EQ(k->size, i < 4 ? 1.5f : 2.0f) << i;
        EXPECT_EQ(k->growth, 0.0f) << "a growth factor of 1 keeps the size";
    }
    // The craft smoke darkens with the damage.
    EXPECT_EQ(ParticleKind_CraftSmoke(1).start, 100.0f);
    EXPECT_EQ(ParticleKind_CraftSmoke(4).start, 400.0f);
    // Geysers and building producers puff a group kind's sprites, not the empty sprite 0.
    EXPECT_EQ(ParticleKind_Geyser().start, 100.0f);
    EXPECT_EQ(ParticleKind_BuildEffect().start, 100.0f);
    EXPECT_EQ(ParticleKind_BuildEffect().size, 2.0f);
}

TEST_F(EffectsTest, SmokeKindTableGrowsToItsEndReusesFreedSlotsAndThenRefuses) {
    // Size 2 growing to 3 over 4 frames at 2 frames a second: 0.5 a second.
    ParticleKind* first = EffectList::Add(7, 4, 2.0f, 2.0f, 1.5f);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->growth, 0.5f);
    // Fills every remaining slot up to kSmokeKindSlots.
    for (int i = 1; i < kSmokeKindSlots; ++i) ASSERT_NE(EffectList::Add(7, 4, 2.0f, 1.0f, 1.0f), nullptr) << i;
    EXPECT_EQ(EffectList::Add(7, 4, 2.0f, 1.0f, 1.0f), nullptr) << "a full table refuses";
    // A start of 0 marks a slot free; Add reuses that slot instead of growing past the table's
    // end.
    first->start = 0.0f;  // freed
    EXPECT_EQ(EffectList::Add(9, 4, 2.0f, 1.0f, 1.0f), first);
    // Reusing a freed slot leaves the used end where it was.
    EXPECT_EQ(EffectList::UsedEnd(), kSmokeKindSlots);
}

TEST_F(EffectsTest, PuffsAgeOutAndTheMovedLastPuffIsProcessedInTheSameUpdate) {
    const ParticleKind kind = Kind(10.0f, 16.0f, 10.0f, 1.0f, 2.0f);
    // 1.7 s at 10 frames a second is 17 frames, past the 16-frame life, so the puff is refused at
    // birth.
    EXPECT_FALSE(ParticleBuffer_Add(kind, Vector{}, Vector{}, 1.7f)) << "past its last frame at birth";
    ASSERT_TRUE(ParticleBuffer_Add(kind, Vector{}, Vector{}, 1.55f));               // frame 25.5: spent next update
    ASSERT_TRUE(ParticleBuffer_Add(kind, Vector{0, 0, 1}, Vector{0, 1, 0}, 0.0f));  // fresh
    ASSERT_TRUE(ParticleBuffer_Add(kind, Vector{0, 0, 2}, Vector{0, 2, 0}, 0.0f));  // fresh, moves to slot 0
    // After 0.1 s the first puff is at 1.65 s, frame 16.5, and is removed; the last record is
    // swapped into slot 0 and still moves and ages in this same step.
    Smoke_Effect().Simulate(0.1f);
    ASSERT_EQ(ParticleBuffer_Count(), 2);
    const ParticleRecord* r = ParticleBuffer_Records();
    EXPECT_EQ(r[0].position.z, 2.0f) << "the last puff took the gap";
    EXPECT_FLOAT_EQ(r[0].position.y, 0.2f) << "and moved in the same update";
    // Start 10 plus 0.1 s times 10 frames a second gives 11; size 1 plus growth 2 times 0.1 s
    // gives 1.2; y is velocity 2 times 0.1.
    EXPECT_FLOAT_EQ(r[0].start, 11.0f);
    EXPECT_FLOAT_EQ(r[0].size, 1.2f);
    EXPECT_FLOAT_EQ(r[1].position.y, 0.1f);
}

// Buckets are 4 deep in z: z 4 is bucket 1, 8 bucket 2, 12 bucket 3, 16 bucket 4. One plus 98
// puffs makes 99, so bucket 3 holds the 100th; its whole bucket is drawn (101 in all) and bucket 4
// is skipped.
TEST_F(EffectsTest, SmokeDrawsNearestBucketsFirstAndStopsAfterTheBucketOfTheHundredthSprite) {
    for (int i = 0; i < 98; ++i) PuffAt(8.0f);  // bucket 2
    PuffAt(12.0f);                              // bucket 3: the 100th sprite
    PuffAt(12.0f);
    PuffAt(4.0f);    // bucket 1, drawn first
    PuffAt(16.0f);   // bucket 4: not drawn
    PuffAt(-5.0f);   // behind the eye
    Smoke_Effect().Render(nullptr);
    ASSERT_EQ(g_queued.size(), 101u);
    EXPECT_EQ(g_queued.front().z, 4.0f);
    EXPECT_EQ(g_queued.back().z, 12.0f);
    // At age 0 the puff draws its first sprite, 10.
    EXPECT_EQ(g_queued.front().sprite, 10);
}

TEST_F(EffectsTest, FarPuffsAreClampedIntoTheLastBucketAndFullBucketsDrop) {
    TraceCapture said;
    Debug_SetOutputMode(kDebugOutDebugger);
    // 280 divided by the bucket depth of 4 gives bucket 70, past the last one.
    PuffAt(280.0f);  // bucket 70
    Smoke_Effect().Render(nullptr);
    ASSERT_EQ(g_queued.size(), 1u) << "a puff beyond the last bucket is still drawn";
    // The clamp is reported once, through the debug output captured here.
    EXPECT_EQ(said.All(), "SmokeEffect clamped dist\n");
    said.Clear();
    HoverDust_Add(Vector{0.0f, 0.0f, 280.0f}, Vector{}, 0.0f);
    Dust_Effect().Render(nullptr);
    EXPECT_EQ(said.All(), "DustEffect clamped dist\n");
    HoverDust_Clear();
    ParticleBuffer_Clear();
    g_queued.clear();
    // 130 puffs whose bucket would be 64 and more, all clamped into bucket 63 of 128 entries.
    for (int i = 0; i < 130; ++i) PuffAt(260.0f + static_cast<float>(i));
    Smoke_Effect().Render(nullptr);
    EXPECT_EQ(g_queued.size(), static_cast<size_t>(kEffectBucketSize));
}

TEST_F(EffectsTest, EntriesOutsideTheViewTakeNoBucketRoomNorBudgetNorClampReport) {
    // Off to the side (x beyond 100) a puff has a depth but is culled.
    Seam_Render().viewSphereSeen = [](const RenderView*, const float* c, float) {
        return c[2] > 0.0f && !(c[0] > 100.0f);
    };
    TraceCapture said;
    Debug_SetOutputMode(kDebugOutDebugger);
    const ParticleKind kind = Kind(10.0f, 16.0f, 1.0f);
    auto add = [&](float x, float z) { ASSERT_TRUE(ParticleBuffer_Add(kind, Vector{x, 0.0f, z}, Vector{}, 0.0f)); };
    for (int i = 0; i < 200; ++i) add(200.0f, 4.0f);  // bucket 1, all hidden
    for (int i = 0; i < 5; ++i) add(0.0f, 4.0f);      // bucket 1, seen
    for (int i = 0; i < 120; ++i) add(0.0f, 8.0f);    // bucket 2
    add(0.0f, 20.0f);                                   // bucket 5: beyond the budget
    add(200.0f, 300.0f);                                // clamped, but hidden
    Smoke_Effect().Render(nullptr);
    // Five seen in bucket 1 plus 120 in bucket 2 is 125; had the 200 hidden puffs taken room,
    // bucket 1 would have overflowed and the budget would have ended sooner.
    ASSERT_EQ(g_queued.size(), 125u) << "the hidden puffs neither fill bucket 1 nor count";
    EXPECT_EQ(g_queued.front().z, 4.0f);
    EXPECT_EQ(g_queued.back().z, 8.0f);
    // The clamped puff at z 300 is hidden, so nothing is reported.
    EXPECT_EQ(said.All(), "") << "only a visible clamped puff is reported";
}

TEST_F(EffectsTest, DustTakesTheModuleSettingsAndLivesItsLifetime) {
    DustEffect& dust = Dust_Effect();
    HoverDust_Add(Vector{}, Vector{}, 0.0f);
    dust.MissionSetup();
    EXPECT_EQ(HoverDust_Count(), 0) << "mission start empties the dust";
    HoverDust_Add(Vector{0.0f, 0.0f, 5.0f}, Vector{1.0f, 0.0f, 0.0f}, 0.0f);
    ASSERT_EQ(HoverDust_Count(), 1);
    EXPECT_EQ(HoverDust_Puffs()[0].start, 500.0f) << "the dust sprite's first frame";
    EXPECT_EQ(HoverDust_Puffs()[0].constant, 1.5f) << "the size setting";
    // 1.25 s is beyond the 1.2 s dust life, so the add is dropped and the count stays 1.
    HoverDust_Add(Vector{}, Vector{}, 1.25f);
    EXPECT_EQ(HoverDust_Count(), 1) << "older than its life at birth";
    float t = 0.0f;
    while (t < 1.15f) {
        dust.Simulate(0.05f);
        t += 0.05f;
    }
    ASSERT_EQ(HoverDust_Count(), 1) << "alive at 1.15 s";
    // Velocity 1 along x over 1.15 s gives x 1.15.
    EXPECT_NEAR(HoverDust_Puffs()[0].position.x, 1.15f, 1e-3f);
    dust.Render(nullptr);
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].sprite, 531) << "the last of its 32 frames";
    // Another 0.1 s takes the puff to 1.25 s, past its 1.2 s life.
    dust.Simulate(0.1f);
    EXPECT_EQ(HoverDust_Count(), 0) << "gone after 1.2 s";
}

// A puff in the last half of its animation's last frame is drawn with that frame, never the
// sprite after it in the table (another animation's first frame): smoke and dust alike.
TEST_F(EffectsTest, APuffNearItsEndDrawsItsLastFrameNotTheNextAnimations) {
    struct Case {
        float age;  // frames into a 16-frame animation starting at sprite 10
        int drawn;
    };
    // Frames round to the nearest: 0.4 draws 10 and 0.6 draws 11, 14.6 draws 25; 15.4 and 15.9
    // would round to 25 or 26 but are held at the last frame, 25.
    for (const Case& c : {Case{0.4f, 10}, Case{0.6f, 11}, Case{14.6f, 25}, Case{15.4f, 25}, Case{15.9f, 25}}) {
        SCOPED_TRACE(c.age);
        ParticleBuffer_Clear();
        g_queued.clear();
        ASSERT_TRUE(ParticleBuffer_Add(Kind(10.0f, 16.0f, 1.0f), Vector{0.0f, 0.0f, 5.0f}, Vector{}, c.age));
        Smoke_Effect().Render(nullptr);
        ASSERT_EQ(g_queued.size(), 1u);
        EXPECT_EQ(g_queued[0].sprite, c.drawn);
    }
    ParticleBuffer_Clear();

    Dust_Effect().MissionSetup();  // "dust.0" is sprite 500, 32 frames over 1.2 s
    const HoverDustTiming& t = HoverDust_Timing();
    for (const Case& c : {Case{31.4f, 531}, Case{31.6f, 531}, Case{31.95f, 531}}) {
        SCOPED_TRACE(c.age);
        HoverDust_Clear();
        g_queued.clear();
        // Dust is added by age in seconds, so the frame age is divided by the frames-per-second
        // rate.
        HoverDust_Add(Vector{0.0f, 0.0f, 5.0f}, Vector{}, c.age / t.rate);
        ASSERT_EQ(HoverDust_Count(), 1);
        Dust_Effect().Render(nullptr);
        ASSERT_EQ(g_queued.size(), 1u);
        EXPECT_EQ(g_queued[0].sprite, c.drawn);
    }
    HoverDust_Clear();
}

TEST_F(EffectsTest, FullBuffersDropNewEntriesSilently) {
    Smoke_Effect().MissionSetup();
    const ParticleKind& kind = *Smoke_Effect().kinds[kSmokeLight];
    for (int i = 0; i < kParticleBufferSize; ++i) ASSERT_TRUE(ParticleBuffer_Add(kind, Vector{}, Vector{}, 0.0f));
    EXPECT_FALSE(ParticleBuffer_Add(kind, Vector{1, 1, 1}, Vector{}, 0.0f));
    // The refused puff at x 1 did not overwrite the last record.
    EXPECT_EQ(ParticleBuffer_Records()[kParticleBufferSize - 1].position.x, 0.0f);
    Dust_Effect().MissionSetup();
    for (int i = 0; i < kHoverDustMax + 1; ++i) HoverDust_Add(Vector{}, Vector{}, 0.0f);
    EXPECT_EQ(HoverDust_Count(), 2049);
}

// Checks the render loop reaches the buffer's final index and does not stop one short.
TEST_F(EffectsTest, TheLastPuffOfAFullDustBufferIsDrawn) {
    Dust_Effect().MissionSetup();
    // 2,048 puffs behind the eye, then one in front of it in the buffer's last place.
    for (int i = 0; i < 2048; ++i) HoverDust_Add(Vector{0.0f, 0.0f, -5.0f}, Vector{}, 0.0f);
    HoverDust_Add(Vector{0.0f, 0.0f, 8.0f}, Vector{}, 0.0f);
    ASSERT_EQ(HoverDust_Count(), 2049);
    Dust_Effect().Render(nullptr);
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].z, 8.0f);
}

// Five steps of 0.1 s reach 0.5 s, still inside the delay; the sixth gives frame 1; 15 more bring
// it to 2.1 s, past 0.5 s plus 16 frames of 0.1 s.
TEST_F(EffectsTest, AParticleWaitsItsDelayThenStepsAFramePerFrameTime) {
    ParticleEffect& sparks = Particle_Effect();
    sparks.MissionSetup();  // defaults: 0.5 s delay, 0.1 s a frame, 16 frames
    sparks.Add(Vector{0.0f, 100.0f, 5.0f}, Vector{});
    for (int i = 0; i < 5; ++i) sparks.Simulate(0.1f);
    EXPECT_EQ(sparks.At(0).frameIndex, 0) << "still waiting at 0.5 s";
    sparks.Simulate(0.1f);
    EXPECT_EQ(sparks.At(0).frameIndex, 1) << "its first frame change at 0.6 s";
    EXPECT_LT(sparks.At(0).position.y, 100.0f) << "it falls";
    for (int i = 0; i < 15; ++i) sparks.Simulate(0.1f);
    EXPECT_EQ(sparks.Count(), 0) << "gone after its 16 frames";
}

// The ring holds one entry fewer than its size: adding 257 leaves 255, the entries with x 0 and 1
// are gone and the newest has x 256.
TEST_F(EffectsTest, AFullParticleRingOverwritesItsOldest) {
    ParticleEffect& sparks = Particle_Effect();
    sparks.MissionSetup();
    for (int i = 0; i < kParticleRingSize + 1; ++i) sparks.Add(Vector{static_cast<float>(i), 50.0f, 5.0f}, Vector{});
    ASSERT_EQ(sparks.Count(), kParticleRingSize - 1);
    EXPECT_EQ(sparks.At(0).position.x, 2.0f) << "the two oldest made room";
    EXPECT_EQ(sparks.At(sparks.Count() - 1).position.x, 256.0f);
    sparks.Render(nullptr);
    EXPECT_EQ(g_queued.size(), static_cast<size_t>(kParticleRingSize - 1));
}

// Added with radii 10 and 30 over 2 s, the inner radius starts at 5; one render draws
// kShockwaveSegments quads, then after 1.999 s both radii are near 30 and 0.002 s more ends it.
TEST_F(EffectsTest, AShockWaveReachesItsEndRadiusAsItsFramesEnd) {
    ShockwaveEffect& waves = Shockwave_Effect();
    waves.MissionSetup();
    ASSERT_TRUE(waves.Add(Vector{0.0f, 0.0f, 50.0f}, 10.0f, 30.0f, 2.0f));
    EXPECT_EQ(waves.At(0).inner, 5.0f);
    waves.Render(nullptr);
    EXPECT_EQ(g_quads, kShockwaveSegments);
    waves.Simulate(1.999f);
    ASSERT_EQ(waves.Count(), 1);
    EXPECT_NEAR(waves.At(0).outer, 30.0f, 0.02f);
    EXPECT_NEAR(waves.At(0).inner, 30.0f, 0.02f);
    waves.Simulate(0.002f);
    EXPECT_EQ(waves.Count(), 0) << "its 16 frames are over";
}

// Zero, negative, infinite and NaN durations are refused; after that kShockwaveMax waves fill the
// table and one more is refused.
TEST_F(EffectsTest, AShockWaveNeedsAPositiveFiniteDurationAndRoom) {
    ShockwaveEffect& waves = Shockwave_Effect();
    waves.MissionSetup();
    for (float c : {0.0f, -1.0f, INFINITY, NAN}) EXPECT_FALSE(waves.Add(Vector{}, 1.0f, 2.0f, c)) << c;
    EXPECT_EQ(waves.Count(), 0);
    for (int i = 0; i < kShockwaveMax; ++i) ASSERT_TRUE(waves.Add(Vector{}, 1.0f, 2.0f, 1.0f));
    EXPECT_FALSE(waves.Add(Vector{}, 1.0f, 2.0f, 1.0f));
}

// ---- per-frame buffers, fireballs --------------------------------------------------------------

Matrix PlacedAt(float x, float y, float z) {
    Matrix m = kIdentityMatrix;
    m.posit = DVector{x, y, z};
    return m;
}

// MissionSetup overwrites whatever flags were set with frame start and render only.
TEST_F(EffectsTest, AnEngineFlameIsDrawnOnlyInTheRenderOfTheFrameThatAddedIt) {
    EngineFlameEffect& flames = EngineFlame_Effect();
    flames.flags = kPhaseFlagSimulate | kPhaseFlagOverlay;
    flames.MissionSetup();
    EXPECT_EQ(flames.flags, kPhaseFlagFrame | kPhaseFlagRender) << "frame start and render, nothing else";

    // Frame steps the counter before the add, so the first quads use sprite 600 plus 1.
    flames.Frame();
    flames.Add(PlacedAt(0.0f, 0.0f, 10.0f), 1.0f);
    flames.Render(nullptr);
    EXPECT_EQ(g_quads, 2) << "two crossed quads";
    EXPECT_EQ(g_quadSprites[0], 601) << "the counter stepped at the frame start";

    // Added after this frame's render: the next frame start drops it unseen.
    flames.Add(PlacedAt(0.0f, 0.0f, 10.0f), 1.0f);
    flames.Frame();
    flames.Render(nullptr);
    EXPECT_EQ(g_quads, 2);

    // The counter wraps at the frame count (4).
    flames.Frame();
    flames.Frame();
    // Four Frame calls have run; with a frame count of 4 the counter is back to 0.
    EXPECT_EQ(flames.counter, 0);

    // One more add than the buffer's room; the extra flame is dropped.
    for (int i = 0; i < kEngineFlameMax + 1; ++i) flames.Add(PlacedAt(0.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_EQ(flames.Count(), kEngineFlameMax) << "a full buffer drops the flame";
    // Frame empties the buffer, so the next count reflects only the guarded add.
    flames.Frame();
    Game_Settings().effectsOn = false;
    flames.Add(PlacedAt(0.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_EQ(flames.Count(), 0) << "the add guard";
    Game_Settings().effectsOn = true;
}

TEST_F(EffectsTest, TheHoverCraftFlameBuffersAreTheFlameAndSplashModules) {
    EngineFlame_Effect().MissionSetup();
    EngineSplash_Effect().MissionSetup();
    // Three adds through the weapons seam with kinds 0, 1 and 2 end as one flame and one splash.
    Seam_Weapons().engineFlameAdd(0, PlacedAt(0.0f, 0.0f, 10.0f), 0.2f);
    Seam_Weapons().engineFlameAdd(1, PlacedAt(0.0f, 0.0f, 10.0f), 0.4f);
    Seam_Weapons().engineFlameAdd(2, PlacedAt(0.0f, 0.0f, 10.0f), 0.4f);
    EXPECT_EQ(EngineFlame_Effect().Count(), 1);
    EXPECT_EQ(EngineSplash_Effect().Count(), 1);
}

TEST_F(EffectsTest, BlobRowsRoundDownSplashRowsToTheNearestAndBothDrawEachAddOnce) {
    CnstBlobEffect& blobs = CnstBlob_Effect();
    blobs.MissionSetup();  // "bpuff.0" 800, rows of 14, 3 frames
    struct Case {
        float value;
        int row;
    };
    // Blob rows round down: 0.99 is row 0, 2.7 row 2, and -0.5 row -1.
    const Case blobCases[] = {{0.0f, 0}, {0.99f, 0}, {1.0f, 1}, {2.7f, 2}, {-0.5f, -1}};
    for (const Case& c : blobCases) {
        const float place[4] = {0.0f, 0.0f, 10.0f, 2.0f};
        blobs.AddPuff(place, c.value);
    }
    blobs.Render(nullptr);
    ASSERT_EQ(g_queued.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // Sprite is 800 plus the counter, stepped to 1, plus 14 times the row; -0.5 gives 800 + 1
        // - 14 = 787.
        EXPECT_EQ(g_queued[i].sprite, 800 + 1 + 14 * blobCases[i].row) << blobCases[i].value;
        EXPECT_EQ(g_queued[i].size, 2.0f);
    }
    EXPECT_EQ(blobs.Count(), 0) << "emptied after the render";
    // Each render steps the counter; three renders with 3 frames bring it back to 0, and the empty
    // buffer queues nothing more.
    blobs.Render(nullptr);
    blobs.Render(nullptr);
    EXPECT_EQ(blobs.counter, 0) << "three frames wrap";
    EXPECT_EQ(g_queued.size(), 5u);

    EngineSplashEffect& splashes = EngineSplash_Effect();
    splashes.MissionSetup();  // "splash.0" 700, rows of 14, 3 frames
    // Splash rows round to the nearest: 0.4 is row 0, 0.6 row 1, 1.5 row 2.
    const Case splashCases[] = {{0.4f, 0}, {0.6f, 1}, {1.5f, 2}};
    for (const Case& c : splashCases) splashes.Add(PlacedAt(0.0f, 0.0f, 10.0f), c.value);
    splashes.Render(nullptr);
    ASSERT_EQ(g_quads, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_quadSprites[i], 700 + 1 + 14 * splashCases[i].row) << splashCases[i].value;
    splashes.Render(nullptr);
    EXPECT_EQ(g_quads, 3) << "emptied after the render";
}

TEST_F(EffectsTest, AFireballBurnsItsFramesFallsAndTrailsSmokeAtItsInterval) {
    Smoke_Effect().MissionSetup();
    FireballEffect& fire = Fireball_Effect();
    fire.MissionSetup();  // 16 frames at 5 a second; a puff every 0.05 s
    fire.PostLoad();
    ASSERT_NE(fire.TrailKind(), nullptr);
    EXPECT_EQ(fire.TrailKind()->start, 900.0f);
    EXPECT_FLOAT_EQ(fire.TrailKind()->rate, 32.0f) << "16 trail frames over 0.5 s";
    const int before = ParticleBuffer_Count();
    // A velocity of 4 along x, so 0.56 s later x is 2.24; y falls from 500.
    fire.Add(Vector{0.0f, 500.0f, 20.0f}, Vector{4.0f, 0.0f, 0.0f});
    ASSERT_EQ(fire.Count(), 1);
    EXPECT_EQ(fire.At(0).frame, 900.0f);
    EXPECT_EQ(fire.At(0).size, 1.0f);
    for (int i = 0; i < 8; ++i) fire.Simulate(0.07f);
    // Eight steps of 0.07 s are 0.56 s; one puff per 0.05 s gives 11 with 0.01 s carried over.
    EXPECT_EQ(ParticleBuffer_Count() - before, 11) << "one puff per 0.05 s passed in 0.56 s";
    EXPECT_NEAR(fire.At(0).position.x, 2.24f, 1e-4f);
    EXPECT_LT(fire.At(0).position.y, 500.0f);
    fire.Render(nullptr);
    ASSERT_EQ(g_queued.size(), 1u);
    // Frame 900 plus 0.56 s times 5 frames a second is 902.8, drawn as 903.
    EXPECT_EQ(g_queued[0].sprite, 903) << "frame 902.8 rounds to the nearest";
    // 45 steps of 0.07 s are 3.15 s, short of 16 frames at 5 a second, 3.2 s; the last 0.06 s
    // reaches 3.21 s.
    for (int i = 0; i < 37; ++i) fire.Simulate(0.07f);
    EXPECT_EQ(fire.Count(), 1) << "alive at 3.2 s less a step";
    fire.Simulate(0.06f);
    EXPECT_EQ(fire.Count(), 0) << "its 16 frames at 5 a second are over";
}

TEST_F(EffectsTest, AFullFireballRingOverwritesItsOldestAndATrailWithoutIntervalStaysBounded) {
    FireballEffect& fire = Fireball_Effect();
    // The file sets the trail interval to 0, the case the bound below checks.
    AddFile("fireball.odf", "[FireballClass]\ntrailinterval_givuzaketu = 0\n");
    Smoke_Effect().MissionSetup();
    fire.MissionSetup();
    fire.PostLoad();
    // Like the spark ring, the fireball ring keeps one slot empty, so the two oldest entries are
    // overwritten.
    for (int i = 0; i < kFireballRingSize + 1; ++i) fire.Add(Vector{static_cast<float>(i), 500.0f, 20.0f}, Vector{});
    ASSERT_EQ(fire.Count(), kFireballRingSize - 1);
    EXPECT_EQ(fire.At(0).position.x, 2.0f) << "the two oldest made room";
    const int before = ParticleBuffer_Count();
    fire.Simulate(0.05f);
    // With an interval of 0 each fireball still adds at most one puff per update.
    EXPECT_LE(ParticleBuffer_Count() - before, kFireballRingSize - 1) << "at most one puff each an update";
}

TEST_F(EffectsTest, TheSampleDefinitionsReachEveryModule) {
    std::vector<content::NamedDefinition> files;
    std::string error;
    // The eight sample files are registered as files, so each module's MissionSetup or PostLoad
    // reads its own instead of the defaults.
    ASSERT_TRUE(content::EffectDefinitions(&files, &error)) << error;
    ASSERT_EQ(files.size(), 8u);
    for (const content::NamedDefinition& f : files) AddFile(f.name, f.text);

    SmokeEffect& smoke = Smoke_Effect();
    smoke.MissionSetup();
    EXPECT_FLOAT_EQ(smoke.kinds[kSmokeLight]->growth, 0.9375f) << "growth 2 over 16 frames at 10 a second";
    EXPECT_EQ(smoke.kinds[kSmokeGroupTwo]->start, 200.0f);
    // Group two keeps sprite 200 but its file sets 16 frames over 2 s.
    EXPECT_FLOAT_EQ(smoke.kinds[kSmokeGroupTwo]->rate, 8.0f) << "16 frames over 2 s";
    Dust_Effect().MissionSetup();
    EXPECT_FLOAT_EQ(HoverDust_Timing().growth, 1.25f);
    FireballEffect& fire = Fireball_Effect();
    fire.MissionSetup();
    fire.PostLoad();
    EXPECT_FLOAT_EQ(fire.Settings().growth, 0.15625f);
    ASSERT_NE(fire.TrailKind(), nullptr);
    EXPECT_EQ(fire.TrailKind()->start, 100.0f) << "the trail is light smoke";
    EXPECT_FLOAT_EQ(fire.TrailKind()->growth, 0.8f);
    Particle_Effect().MissionSetup();
    EXPECT_EQ(Particle_Effect().size, 0.6f);
    EXPECT_EQ(Particle_Effect().startDelay, 0.4f);
    EXPECT_EQ(Particle_Effect().secondsPerFrame, 0.08f);
    CnstBlob_Effect().MissionSetup();
    EXPECT_EQ(CnstBlob_Effect().frameCount, 2);
    EngineFlame_Effect().MissionSetup();
    EXPECT_EQ(EngineFlame_Effect().lengthScale, 2.5f);
    EngineSplash_Effect().MissionSetup();
    EXPECT_EQ(EngineSplash_Effect().size, 2.0f);
    ChunkEffect& chunks = Chunk_Effect();
    chunks.MissionSetup();
    EXPECT_EQ(chunks.Settings().smokeSpread, 1.0f);
    EXPECT_EQ(chunks.Settings().geometryCount, 2);
    // Cleanup and Forget run after the checks so the chunk module's settings do not carry into
    // later tests.
    chunks.MissionCleanup();
    chunks.Forget();
}

}  // namespace
