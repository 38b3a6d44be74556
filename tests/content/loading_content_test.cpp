// The loading screen on the sample world: its nine pictures, the first campaign's briefing
// waves, and `gvtool loading` for a given shell state (written as loading_mload.ppm in the build
// directory; its checksum is pinned after it was looked at).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/filecache.h"
#include "core/filesys.h"
#include "loading_screen.h"
#include "platform/paths.h"
#include "shell/shellbitmap.h"
#include "support/sample_sim.h"
#include "widget_demo.h"

namespace {

// Returns the parent of GV_TEST_DATA after stripping trailing slashes. For example, "/b/testdata/"
// gives "/b", and the default "./testdata" gives ".".
std::string BuildDirectory() {
    const char* data = std::getenv("GV_TEST_DATA");
    std::string build = data ? data : "./testdata";
    while (build.size() > 1 && build.back() == '/') build.pop_back();
    const size_t slash = build.find_last_of('/');
    return slash == std::string::npos ? "." : build.substr(0, slash);
}

// FNV-1a over each pixel's four bytes, lowest byte first. Taking the bytes by shifting keeps the
// checksum independent of host byte order.
uint32_t Fnv(const std::vector<uint32_t>& pixels) {
    uint32_t hash = 0x811C9DC5u;
    for (uint32_t p : pixels)
        for (int b = 0; b < 4; ++b) {
            hash ^= (p >> (8 * b)) & 0xFF;
            hash *= 16777619u;
        }
    return hash;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr uint32_t kBarGreen = 0x009600;  // 0x00BBGGRR: green 150

// The bar's length on row y: green pixels from x 132 on.
int BarLength(const std::vector<uint32_t>& pixels, int y) {
    // Counting stops at x 640, so a bar reaching the right edge measures 508. Only the low 24 bits
    // are compared, so the top byte of a pixel is ignored.
    int n = 0;
    while (132 + n < 640 && (pixels[size_t(y) * 640 + size_t(132 + n)] & 0xFFFFFF) == kBarGreen) ++n;
    return n;
}

TEST(LoadingContentTest, NinePlainlyDifferentFullScreenPicturesAndTheBackground) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::string> names = content::LoadingPictureNames();
    // The background is added to the loading pictures, so it must also be 640 by 480 and unlike
    // each of them.
    names.push_back("backgrnd");
    for (const std::string& name : names) {
        const std::vector<uint8_t> file = ReadAll(sim.dir() + "/bitmap/" + name + ".bmp");
        uint8_t palette[1024];
        ShellBitmapHeader header;
        std::vector<uint8_t> bits;
        ASSERT_TRUE(Shell_ParseBitmap(file.data(), file.size(), palette, &header, &bits)) << name;
        EXPECT_EQ(header.Width(), 640) << name;
        EXPECT_EQ(header.Height(), 480) << name;
        pictures.push_back(bits);
    }
    // Any two differ in most of their pixels.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) {
            size_t differ = 0;
            // The bits are compared as 3-byte pixels, and a pixel counts as different if any of
            // its bytes differs.
            for (size_t i = 0; i + 2 < pictures[a].size(); i += 3)
                differ += pictures[a][i] != pictures[b][i] || pictures[a][i + 1] != pictures[b][i + 1] ||
                          pictures[a][i + 2] != pictures[b][i + 2];
            // More than half of the pixels must differ: the byte count divided by 3 gives the
            // pixel count, then by 2.
            EXPECT_GT(differ, pictures[a].size() / 3 / 2) << names[a] << " and " << names[b];
        }
}

TEST(LoadingContentTest, EveryFirstCampaignBriefingIsAboutASecondInTheArchive) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    // The file system and cache read the sample world's archive. Data_Close and resetting the root
    // to "." afterwards keep later tests off it.
    Plat_SetDataRoot(sim.dir());
    ASSERT_TRUE(FileSys_TryStart(0));
    for (int i = 1; i <= 17; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "brief%02d.wav", i);
        // Dividing the size by 44100 bytes a second means two bytes per sample at 22050 samples a
        // second, so 44100 bytes count as 1.0 second.
        const double seconds = double(Cache_GetItemSize(name)) / (2.0 * 22050.0);
        EXPECT_GT(seconds, 0.8) << name;
        EXPECT_LT(seconds, 1.3) << name;
    }
    Data_Close();
    Plat_SetDataRoot(".");
}

TEST(LoadingContentTest, TheToolDrawsTheChosenPictureWithItsBar) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    struct Case {
        const char* name;
        content::LoadingRequest request;
        const char* picture;
        const char* narration;
        int bar;
    };
    const Case cases[] = {
        {"campaign 1 index 2", {1, 2, false, false, 50}, "bitmap\\mload.bmp", "brief03.wav", 190},
        {"saved game", {1, 2, true, false, 150}, "bitmap\\amerload.bmp", "none", 380},
        {"archive replay of campaign 2", {2, 3, false, true, 0}, "bitmap\\svtload.bmp", "none", 0},
        {"campaign 2 index 0", {2, 0, false, false, -1}, "bitmap\\vload.bmp", "none", 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels;
        std::string picture, narration, error;
        ASSERT_TRUE(content::DrawLoadingScreen(sim.dir(), c.request, &pixels, &picture, &narration, &error))
            << c.name << ": " << error;
        // BarLength indexes rows as y * 640, so the buffer must be exactly one full screen.
        ASSERT_EQ(pixels.size(), size_t(640 * 480));
        EXPECT_EQ(picture, c.picture) << c.name;
        EXPECT_EQ(narration, c.narration) << c.name;
        // Row 456 and row 474 lie inside the bar, and row 475 just below it, so the bar ends on
        // row 474.
        EXPECT_EQ(BarLength(pixels, 456), c.bar) << c.name;
        EXPECT_EQ(BarLength(pixels, 474), c.bar) << c.name;
        EXPECT_EQ(BarLength(pixels, 475), 0) << c.name << ": the rectangle's bottom edge is outside it";
        // Only the progress-50 case is saved as a picture and checked against the pinned checksum.
        if (c.request.progress == 50) {
            // The file is written before the checksum is compared, so a changed picture can be
            // looked at before its new value is pinned.
            std::ofstream(BuildDirectory() + "/loading_mload.ppm", std::ios::binary | std::ios::trunc)
                << content::WidgetDemoPpm(pixels);
            EXPECT_EQ(Fnv(pixels), 3806465031u) << "the picture changed: look at loading_mload.ppm, then pin it";
        }
    }
}

}  // namespace
