// The widgets' demonstration screen from the sample world: written as shell_widgets.ppm in
// the build directory for whoever looks at it; its checksum is pinned after it was looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/data_root_fixture.h"
#include "support/sample_world.h"
#include "widget_demo.h"

namespace {

// Copies the sample world into the scratch root, draws the widget demo into a 640 x 480 pixel
// buffer and writes it as a PPM in the parent of the test data directory. It then checks each
// widget by probing single pixels and counting pure green pixels in regions, and pins a hash of
// the whole screen. TestData and BuildDirectory work out the output directory from GV_TEST_DATA.
std::string TestData() {
    const char* data = std::getenv("GV_TEST_DATA");
    return data ? data : "./testdata";
}

std::string BuildDirectory() {
    std::string build = TestData();
    while (build.size() > 1 && build.back() == '/') build.pop_back();
    // Trailing slashes go first, so "/a/b/testdata/" gives "/a/b"; a name with no slash gives ".".
    const size_t slash = build.find_last_of('/');
    return slash == std::string::npos ? "." : build.substr(0, slash);
}

// FNV-1a over each pixel's four bytes, low byte first, so the top byte that the probes mask off
// still counts.
uint32_t Fnv(const std::vector<uint32_t>& pixels) {
    uint32_t hash = 0x811C9DC5u;
    for (uint32_t p : pixels)
        for (int b = 0; b < 4; ++b) {
            hash ^= (p >> (8 * b)) & 0xFF;
            hash *= 16777619u;
        }
    return hash;
}

class WidgetDemo : public DataRootTest {};

TEST_F(WidgetDemo, OneScreenOfEveryWidget) {
    std::vector<uint32_t> pixels;
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(root, &error)) << error;
    ASSERT_TRUE(content::DrawWidgetDemo(root, &pixels, &error)) << error;
    ASSERT_EQ(pixels.size(), size_t(640 * 480));
    const std::string path = BuildDirectory() + "/shell_widgets.ppm";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content::WidgetDemoPpm(pixels);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };
    // Counts pixels exactly 0x00FF00 in the half-open rectangle from x0,y0 to x1,y1.
    auto green = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == 0x00FF00;
        return n;
    };

    EXPECT_NE(at(600, 300), 0u) << "the backdrop picture";
    EXPECT_EQ(at(73, 67), at(74, 68)) << "the highlighted hot zone's frame";
    EXPECT_NE(at(73, 67), at(300, 90)) << "a frame over the backdrop";
    EXPECT_EQ(at(371, 67), at(371 + 100, 67)) << "the other hot zone is not drawn";
    EXPECT_GT(green(47, 4, 135, 27), 0) << "the pressed button's caption";
    EXPECT_GT(green(16, 200, 216, 224), 0) << "the right-aligned label";
    EXPECT_EQ(green(16, 200, 100, 224), 0) << "right-aligned: its left part is empty";
    EXPECT_GT(green(230, 200, 380, 224), 0) << "the option box's entry";
    // The slider: a track of 214 - 2 x 27 = 160 pixels, 16 a step, at 6 of 10.
    EXPECT_EQ(green(257, 243, 444, 281), 4 * 96) << "the slider's bar";
    // A 4-row strip holds all 96 green columns (6 steps of 16), so the bar is 4 rows tall.
    EXPECT_EQ(green(257, 260, 353, 264), 4 * 96);
    EXPECT_GT(green(462, 202, 614, 426), 0) << "the text panel";
    EXPECT_NE(at(278, 344), at(246, 344)) << "the clip's first frame: its first lamp lit, the others dim";

    // Any change to drawing moves this value; look at the written file before pinning a new one.
    EXPECT_EQ(Fnv(pixels), 3367915992u) << "pinned after looking at " << path;
}

}  // namespace
