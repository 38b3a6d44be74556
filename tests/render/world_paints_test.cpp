// The sample world's colours as a player meets them: a craft 200 m off stands at the horizon,
// before the backdrop's ring, or on the grass. Its side must show there at a glance, by
// brightness as well as hue (a red craft on a red-brown ridge, a blue one on a dark blue range,
// read as a few dark pixels), and the launch pad a convoy is led to must show on the grass.
// Everything is measured on the textures as the writer packs them, loaded back by the game's
// own texture cache, in the world palette's colours.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "colortables.h"
#include "texture_fixture.h"

namespace {

struct Mean {
    double rgb[3] = {0, 0, 0};
    double luma = 0;  // Rec. 601 weights, 0..255
    int texels = 0;
};

// The mean colour of a texture's rows [first, first + rows), see-through texels left out.
Mean MeanColour(const std::vector<uint8_t>& palette, const std::string& name, int first = 0, int rows = -1) {
    Mean mean;
    TextureImage* image = TexCache_Load(name.c_str());
    EXPECT_NE(image, nullptr) << name;
    if (!image) return mean;
    const int width = TextureImage_Width(image), height = TextureImage_Height(image);
    const int end = rows < 0 ? height : std::min(height, first + rows);
    const uint8_t* texels = TextureImage_Texels(image);
    for (int y = first; y < end; ++y)
        for (int x = 0; x < width; ++x) {
            const int index = texels[size_t(y) * size_t(width) + size_t(x)];
            if (index == 255) continue;
            for (int c = 0; c < 3; ++c) mean.rgb[c] += palette[size_t(index) * 3 + size_t(c)];
            ++mean.texels;
        }
    if (mean.texels == 0) return mean;
    for (double& c : mean.rgb) c /= mean.texels;
    mean.luma = 0.299 * mean.rgb[0] + 0.587 * mean.rgb[1] + 0.114 * mean.rgb[2];
    return mean;
}

double Distance(const Mean& a, const Mean& b) {
    return std::sqrt(std::pow(a.rgb[0] - b.rgb[0], 2) + std::pow(a.rgb[1] - b.rgb[1], 2) + std::pow(a.rgb[2] - b.rgb[2], 2));
}

// A step of luma a glance takes in on a small shape, whatever its hue.
constexpr double kGlance = 30.0;

class WorldPaints : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        Install(content::SampleTextureRecords());
    }
    const std::vector<uint8_t> palette = content::MakeWorldPalette();
};

TEST_F(WorldPaints, EachSidesPaintStandsOffTheGrassAndTheHorizonInBrightness) {
    const Mean grass = MeanColour(palette, "grass0.map");
    ASSERT_GT(grass.texels, 0);
    struct Panel {
        const char* what;
        int row;
    };
    const Panel panels[] = {{"far hills", 0}, {"ridge", 16}, {"roofs", 32}, {"forest", 48}};
    struct Side {
        const char* side;
        const char* hull;
    };
    const Side sides[] = {{"american", "hovtank.map"}, {"soviet", "hovtans.map"}, {"alien", "hovtanh.map"}};
    std::vector<Mean> paints;
    for (const Side& side : sides) {
        SCOPED_TRACE(side.side);
        const Mean paint = MeanColour(palette, side.hull);
        ASSERT_GT(paint.texels, 0);
        EXPECT_GE(std::abs(paint.luma - grass.luma), kGlance) << "paint " << paint.luma << ", grass " << grass.luma;
        // The craft is lit (never brighter than the texture) before a backdrop drawn as it is:
        // it has to be the darker of the two.
        for (const Panel& panel : panels) {
            const Mean backdrop = MeanColour(palette, "backdrop.map", panel.row, 16);
            ASSERT_GT(backdrop.texels, 0) << panel.what;
            EXPECT_GE(backdrop.luma - paint.luma, kGlance) << panel.what << " " << backdrop.luma << ", paint " << paint.luma;
        }
        paints.push_back(paint);
    }
    // And the sides from one another: each its own colour.
    for (size_t a = 0; a < paints.size(); ++a)
        for (size_t b = a + 1; b < paints.size(); ++b)
            EXPECT_GE(Distance(paints[a], paints[b]), 100.0) << sides[a].side << " and " << sides[b].side;
}

TEST_F(WorldPaints, TheLaunchPadIsPaleConcreteOnTheGrass) {
    const Mean grass = MeanColour(palette, "grass0.map");
    const Mean pad = MeanColour(palette, "lpad.map");
    ASSERT_GT(pad.texels, 0);
    EXPECT_GE(pad.luma - grass.luma, 2 * kGlance) << "pad " << pad.luma << ", grass " << grass.luma;
    // Concrete, not another shade of the grass: its green no stronger than its red.
    EXPECT_LE(pad.rgb[1] - pad.rgb[0], 10.0);
    // Its markings: the hazard band's dark and light stripes along the edge.
    TextureImage* image = TexCache_Load("lpad.map");
    ASSERT_NE(image, nullptr);
    const uint8_t* texels = TextureImage_Texels(image);
    double darkest = 255, lightest = 0;
    for (int x = 0; x < TextureImage_Width(image); ++x) {
        const uint8_t* rgb = &palette[size_t(texels[x]) * 3];
        const double luma = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        darkest = std::min(darkest, luma), lightest = std::max(lightest, luma);
    }
    EXPECT_GE(lightest - darkest, 4 * kGlance);
}

}  // namespace
