#include <gtest/gtest.h>

#include <vector>

#include "core/checksum.h"
#include "core/shake.h"
#include "fun3d/particlebuffer.h"
#include "guided_definitions.h"
#include "picture_fixture.h"
#include "platform/random.h"
#include "weapons/effects.h"
#include "weapons/rocket.h"

namespace {

// The shots queue into the render queue and the software renderer flushes it into a small frame.
class RocketPictureTest : public PictureFixture {
protected:
    void TearDown() override {
        Ordnance_DeleteAll();
        ParticleBuffer_Clear();
        EffectList::Clear();
        PictureFixture::TearDown();
    }
    void AddShot(const std::string& name, const std::string& label, float speed, const content::RocketValues& rocket,
                 const content::TracerValues& tracer) {
        content::OrdnanceValues o;
        o.label = label;
        o.speed = speed;
        o.lifetime = 5.0f;
        std::string text, error;
        ASSERT_TRUE(content::GuidedOrdnanceText(o, rocket, tracer, {}, &text, &error)) << error;
        AddFile(name + ".odf", text);
    }
};

TEST_F(RocketPictureTest, ARocketWithItsGlowFlareAndTrailAndTracersNearAndFar) {
    content::RocketValues r;
    r.glowWidth = 0.4f;
    r.glowLength = 2.0f;
    r.glowSprite = "rglow.0";
    r.glowFrames = 4;
    r.flareSize = 0.8f;
    r.flareSprite = "rflare.0";
    r.flareFrames = 4;
    r.puffSpread = 0.3f;
    r.puffSize = 0.5f;
    r.puffInterval = 0.05f;
    r.puffSecondsPerFrame = 0.2f;
    r.puffSprite = "rpuff.0";
    r.puffFrames = 8;
    AddShot("rpic", "rocket", 20.0f, r, {});
    content::TracerValues t;
    t.streakSprite = "streak.0";
    t.lineDistance = 30.0f;
    t.streakLength = 6.0f;
    t.streakWidth = 0.15f;
    AddShot("tpic", "tracer", 60.0f, {}, t);

    GraphicBuffer frame;
    RenderView view;
    OpenFrame(&frame, &view, 160, 120);
    Random_Seed(5);
    Random_FillTable();
    RandomTable_SetIndex(0);
    Smoke_Effect().MissionSetup();

    // A rocket crossing from left to right above the middle, its trail behind it.
    Ordnance* rocket = OrdnanceClass::Find("rpic")->Build(
        Matrix_FromPositionDirection(DVector{-8.0, 3.0, 20.0}, Vector{1.0f, 0.0f, 0.0f}), nullptr);
    ASSERT_NE(dynamic_cast<Rocket*>(rocket), nullptr);
    // A near tracer below the middle and a far one above it, both climbing to the right.
    Ordnance* nearTracer = OrdnanceClass::Find("tpic")->Build(
        Matrix_FromPositionDirection(DVector{-14.0, -6.0, 18.0}, Vector{1.0f, 0.1f, 0.0f}), nullptr);
    Ordnance* farTracer = OrdnanceClass::Find("tpic")->Build(
        Matrix_FromPositionDirection(DVector{-40.0, 10.0, 90.0}, Vector{1.0f, 0.2f, 0.0f}), nullptr);
    for (int i = 0; i < 15; ++i) {
        Smoke_Effect().Simulate(1.0f / 30.0f);
        Ordnance_StepAll(1.0f / 30.0f);
    }
    RenderQueue_Reset();  // what the steps queued belongs to frames not drawn here
    ASSERT_GT(ParticleBuffer_Count(), 5);
    Smoke_Effect().Render(&view);
    rocket->Render(&view);
    nearTracer->Render(&view);
    farTracer->Render(&view);
    RenderQueue_Flush(&view);
    SavePicture(frame, "rocket_scene.ppm");

    EXPECT_GT(InkIn(frame, 0, 0, 160, 60), 40) << "the rocket, its trail and the far tracer above the middle";
    EXPECT_GE(InkIn(frame, 0, 60, 160, 120), 10) << "the near tracer below it";
    // The near tracer draws as one streak along its path, not a short band across it (the rows
    // below the trail's puffs).
    int streakColumns = 0;
    for (int x = 0; x < 160; ++x) streakColumns += InkIn(frame, x, 75, x + 1, 120) > 0;
    EXPECT_GE(streakColumns, 20);
    // Pinned again when the effects page became a 128-texel square (the sprites' pages must be
    // squares for the hardware driver): the wider page takes the rasteriser's power-of-two
    // drawer, which reads the glow's and the near tracer's edge texels a texel apart.
    // Pinned again when the rocket's smoke halo was queued at its place in the view (it was lost
    // before) and the light smoke's late frames became the faint, thinned-out puff it draws.
    // Pinned again when the glow and the streak sprites came to lie along their rows, as the
    // shots' quads lay them: the glow trails behind the rocket and the near tracer draws as one
    // streak along its path (it showed as a short cross-band). Pinned again when the late smoke
    // frames and the trail puff became solid within their rims (a small puff, no holes).
    EXPECT_EQ(CRC32_Memory(frame.pixels, 160 * 120), 2384878935u) << "picture: rocket_scene.ppm in the build directory";
    Graphic_FreeBuffer(&frame);
}


// The sample world's rockets and missiles: seen 60 m away in the game's 640 x 480 view, their
// trail puffs are larger than the renderer's level of detail that draws a sprite of 8 pixels or
// less as a plain square, so a trail shows as round puffs, not a row of squares.
TEST_F(RocketPictureTest, TheSampleTrailsPuffsAreRoundSpritesSixtyMetresAway) {
    std::vector<content::NamedDefinition> files;
    std::string error;
    ASSERT_TRUE(content::GuidedDefinitions(&files, &error)) << error;
    for (const content::NamedDefinition& f : files) AddFile(f.name, f.text);
    GraphicBuffer frame;
    RenderView view;
    OpenFrame(&frame, &view, 640, 480);
    int trails = 0;
    for (const content::NamedDefinition& f : files) {
        const std::string name = f.name.substr(0, f.name.find('.'));
        auto* cls = dynamic_cast<RocketClass*>(OrdnanceClass::Find(name.c_str()));
        if (!cls || cls->puffFrames <= 0) continue;
        ++trails;
        const float pixels = 2.0f * cls->puffSize * view.scaleX / 60.0f;
        EXPECT_GT(pixels, static_cast<float>(RenderQueue_LodInfo().spriteRadiusSolid)) << name;
    }
    EXPECT_GE(trails, 2);
    Graphic_FreeBuffer(&frame);
}

}  // namespace
