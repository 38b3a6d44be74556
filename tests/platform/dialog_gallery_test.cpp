// The gallery: one dialog with every control in every state and text in each format, drawn on
// the 640 x 480 canvas. The picture is written as dialog_gallery.ppm in the build directory for
// whoever looks at it; its checksum is pinned after it was looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/dialog_gallery.h"
#include "platform/surface.h"
#include "platform/system.h"

namespace {

LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

TEST(DialogGallery, EveryControlInEveryStateAndEveryTextFormat) {
    Plat_Init(BackendKind::Headless);
    gallery::RegisterFonts();
    ASSERT_TRUE(Plat_RegisterClass("GalleryMain", MainProc));
    const WindowHandle window = Plat_CreateWindow("GalleryMain", "gallery", 640, 480);
    Plat_ShowWindow(window, SW_SHOW);
    const WindowHandle dialog = gallery::Open(window);
    ASSERT_NE(dialog, 0u);
    Plat_DialogFlush();

    PlatFrame frame;
    ASSERT_TRUE(Plat_SurfaceLastFrame(window, &frame));
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    // The build directory: the parent of the test data directory.
    std::string build = std::getenv("GV_TEST_DATA") ? std::getenv("GV_TEST_DATA") : "./testdata";
    while (build.size() > 1 && build.back() == '/') build.pop_back();
    build = build.substr(0, build.find_last_of('/') == std::string::npos ? 0 : build.find_last_of('/'));
    const std::string path = (build.empty() ? std::string(".") : build) + "/dialog_gallery.ppm";
    EXPECT_TRUE(Plat_SurfaceSaveFrame(window, path.c_str())) << path;

    // Spot checks of what the picture must hold.
    auto at = [&](int x, int y) {
        const uint8_t* p = frame.rgb.data() + (size_t(y) * 640 + size_t(x)) * 3;
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(630, 5), 0x182820u) << "the dialog's own background";
    EXPECT_EQ(at(341, 17), 0xFFFFFFu) << "inside an empty edit";
    EXPECT_EQ(at(340, 16), 0x000000u) << "an edit's border";
    EXPECT_EQ(at(300, 2), 0x182820u);

    EXPECT_EQ(gallery::Checksum(Plat_CanvasPixels(window)), 1912838826u) << "pinned after looking at the picture";
    Plat_DestroyWindow(window);
    Plat_DialogReset();
    Plat_DrawReset();
    Plat_Shutdown();
}

}  // namespace
