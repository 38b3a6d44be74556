#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/gamesettings.h"
#include "effect_definitions.h"
#include "picture_fixture.h"
#include "weapons/spriteeffects.h"

namespace {

// The sample world's sparks (a dying craft throws them) and burning debris, with the effects'
// shipped definitions and the sample sprites.
class SparkPictureTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        if (HasFatalFailure()) return;
        UseSampleEffects();
        if (HasFatalFailure()) return;
        Particle_Effect().MissionSetup();
        Fireball_Effect().MissionSetup();
        palette_ = content::MakeWorldPalette();
    }
    void TearDown() override {
        Particle_Effect().Clear();
        Fireball_Effect().Clear();
        PictureFixture::TearDown();
    }

    int Red(uint8_t index) const { return palette_[index * 3]; }
    int Green(uint8_t index) const { return palette_[index * 3 + 1]; }
    int Blue(uint8_t index) const { return palette_[index * 3 + 2]; }
    uint8_t Nearest(int r, int g, int b) const {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < 255; ++i) {
            const long dr = Red(i) - r, dg = Green(i) - g, db = Blue(i) - b;
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
        }
        return static_cast<uint8_t>(best);
    }

    std::vector<uint8_t> palette_;
};

// Both effects animate by stepping from their first sprite by index, so each frame they draw
// must be the spark's picture of that age: no other record named like the first frame may stand
// in front of it (the frames after such a stand-in are whatever the table holds next). Each
// frame is warm, solid at its middle, inside its cell, and the spark cools and shrinks as it ages.
TEST_F(SparkPictureTest, SparksAndBurningDebrisStepThroughTheSparksOwnFrames) {
    const ParticleEffect& sparks = Particle_Effect();
    const FireballSettings& fire = Fireball_Effect().Settings();
    ASSERT_GT(sparks.firstSprite, 0);
    ASSERT_EQ(fire.firstSprite, sparks.firstSprite) << "the burning debris draws the spark too";
    ASSERT_EQ(sparks.frameCount, 16);
    ASSERT_EQ(fire.frameCount, 16);

    std::vector<int> inks, centreGreens;
    for (int i = 0; i < sparks.frameCount; ++i) {
        const std::string name = "particle." + std::to_string(i);
        SCOPED_TRACE(name);
        ASSERT_EQ(sparks.firstSprite + i, Sprite_Find(name.c_str())) << "frame " << i << " is another picture";
        const Sprite& s = Sprite_Get(sparks.firstSprite + i);
        ASSERT_NE(s.page, nullptr);
        const int rowLength = Sprite_PageWidth(s.page);
        int ink = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint8_t texel = s.page[8 + static_cast<size_t>(s.y + y) * rowLength + s.x + x];
                if (texel == 255) continue;
                ++ink;
                EXPECT_TRUE(x > 0 && y > 0 && x < s.width - 1 && y < s.height - 1) << "ink on the cell's edge";
                EXPECT_TRUE(Red(texel) >= 140 && Red(texel) >= Green(texel) && Green(texel) >= Blue(texel))
                    << "texel " << int(texel) << " at " << x << "," << y << " is not a spark's colour";
            }
        const int centre = Sprite_CentreTexel(sparks.firstSprite + i);
        ASSERT_GE(centre, 0);
        ASSERT_NE(centre, 255) << "hollow in the middle";
        inks.push_back(ink);
        centreGreens.push_back(Green(static_cast<uint8_t>(centre)));
    }
    for (size_t i = 1; i < inks.size(); ++i) EXPECT_LE(inks[i], inks[i - 1]) << "frame " << i << " grows";
    EXPECT_LT(2 * inks.back(), inks.front()) << "the spark never shrinks";
    EXPECT_GT(centreGreens.front(), centreGreens.back() + 60) << "the spark never cools from white-hot to red";
}

// A spark as the player sees it, drawn by the effect at the start, middle and end of its life:
// a white-hot to red dot, solid at its middle, over a grey ground.
TEST_F(SparkPictureTest, ASparkDrawnAtEveryAgeIsAHotSolidDot) {
    ParticleEffect& sparks = Particle_Effect();
    const uint8_t ground = Nearest(128, 128, 128);
    constexpr float kStep = 0.02f;
    for (int age : {0, 3, 8, 15}) {
        SCOPED_TRACE(age);
        // It falls from rest while it ages: started that much higher, it ends in the view.
        const float seconds = sparks.startDelay + static_cast<float>(age) * sparks.secondsPerFrame;
        sparks.Clear();
        sparks.Add(Vector{0.0f, 4.9f * seconds * seconds, 6.0f}, Vector{});
        for (int step = 0; step < 1000 && sparks.At(0).frameIndex < age; ++step) sparks.Simulate(kStep);
        ASSERT_EQ(sparks.Count(), 1);
        ASSERT_EQ(sparks.At(0).frameIndex, age);

        GraphicBuffer frame;
        RenderView view;
        OpenFrame(&frame, &view, 320, 240);
        Graphic_Clear(&frame, ground);
        sparks.Render(&view);
        RenderQueue_Flush(&view);
        SavePicture(frame, ("spark_" + std::to_string(age) + ".ppm").c_str());

        int left = frame.width, top = frame.height, right = -1, bottom = -1;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t p = frame.pixels[y * frame.width + x];
                if (p == ground) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                EXPECT_TRUE(Red(p) >= 140 && Red(p) >= Green(p) && Green(p) >= Blue(p))
                    << "pixel " << x << "," << y << " (" << Red(p) << "," << Green(p) << "," << Blue(p)
                    << ") is not a spark's colour: picture spark_" << age << ".ppm";
            }
        ASSERT_GE(right, 0) << "nothing drawn";
        EXPECT_NE(frame.pixels[(top + bottom) / 2 * frame.width + (left + right) / 2], ground)
            << "the dot is hollow: picture spark_" << age << ".ppm";
        Graphic_FreeBuffer(&frame);
    }
}

}  // namespace
