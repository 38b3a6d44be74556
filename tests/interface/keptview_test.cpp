// The player's view a saved game keeps, read from a file that may hold anything: every value is
// held to what the camera and the command view can show, a value as the game writes it comes
// back bit for bit, and a block read changes nothing in play until the loaded game starts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/fieldarchive.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/gamekeys.h"
#include "interface/keptview.h"
#include "interface/objectivepanel.h"
#include "support/field_stream.h"
#include "support/world_reset.h"

namespace {

// Each test starts from a reset world, so the radar and objective panel state carry nothing over
// from earlier tests.
class KeptViewTest : public ::testing::Test {
protected:
    void SetUp() override { ResetWorldForTest(); }
};

// Writes the block with Camera_WriteKept into a captured string in text or binary form, then reads
// it back at the current save version. The reader's own success is passed out through ok.
CameraKept ReadCamera(const CameraKept& written, bool binary, bool* ok) {
    const std::string bytes = CaptureFields(binary, [&](FILE* f) { return Camera_WriteKept(f, written); });
    FieldReadScope scope(bytes, binary, kSaveVersionCurrent);
    CameraKept read;
    *ok = Camera_ReadKept(&read);
    return read;
}

// A track view comes back unchanged. An unknown mode or back value reads as 0. Zoom, distance,
// pitch and yaw are clamped to the camera's limits, and an eye radius of zero or below reads as
// 1.0. The cases are built from copies of the written view, so fields left unchanged, such as the
// eye position, are expected to survive as they were written.
TEST_F(KeptViewTest, ACameraBlockIsHeldToWhatTheCameraCanShowAndAGoodOneComesBackWhole) {
    struct Case {
        const char* what;
        CameraKept written;
        CameraKept expected;
    };
    CameraKept track;
    track.mode = kCameraTrack, track.back = kCameraChase, track.zoom = 3.3f, track.distance = 7.1f;
    track.pitch = 0.61f, track.yaw = -4.2f, track.eyeRadius = 2.5f;
    track.eye.posit = DVector{120.5, 33.25, -80.75};
    CameraKept wild;
    wild.mode = 77, wild.back = -3, wild.zoom = 50.0f, wild.distance = 0.1f, wild.pitch = 3.0f, wild.yaw = 1e5f;
    wild.eyeRadius = -1.0f;
    CameraKept held = wild;
    held.mode = 0, held.back = 0, held.zoom = kCameraMaxZoom, held.distance = kCameraMinDistance;
    held.pitch = kCameraMaxTrackPitch, held.yaw = kCameraYawFoldLimit, held.eyeRadius = 1.0f;
    CameraKept low = wild;
    low.mode = kCameraFreeEye, low.back = kCameraOverviewToggle, low.zoom = 0.2f, low.distance = 40.0f;
    low.pitch = -3.0f, low.yaw = -1e5f, low.eyeRadius = 0.0f;
    CameraKept lowHeld = low;
    lowHeld.zoom = 1.0f, lowHeld.distance = kCameraMaxDistance, lowHeld.pitch = -kCameraMaxTrackPitch;
    lowHeld.yaw = -kCameraYawFoldLimit, lowHeld.eyeRadius = 1.0f;
    const Case cases[] = {
        {"a track view as the game writes it", track, track},
        {"an unknown mode and values past every end", wild, held},
        {"the free eye with values below every end", low, lowHeld},
    };
    for (const Case& c : cases) {
        // Every case is checked in both the text encoding and the binary encoding.
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (binary ? ", binary" : ", text"));
            bool ok = false;
            const CameraKept read = ReadCamera(c.written, binary, &ok);
            // On failure the reader's value error is printed with the message.
            ASSERT_TRUE(ok) << Field_ValueError();
            EXPECT_EQ(read.mode, c.expected.mode);
            EXPECT_EQ(read.back, c.expected.back);
            EXPECT_EQ(read.zoom, c.expected.zoom);
            EXPECT_EQ(read.distance, c.expected.distance);
            EXPECT_EQ(read.pitch, c.expected.pitch);
            EXPECT_EQ(read.yaw, c.expected.yaw);
            EXPECT_EQ(read.eyeRadius, c.expected.eyeRadius);
            EXPECT_EQ(read.eye.posit.x, c.expected.eye.posit.x);
            EXPECT_EQ(read.eye.posit.z, c.expected.eye.posit.z);
        }
    }
}

// Zoom is clamped to the command view's range. The heading loses its height and is rescaled to
// length 1: {3, 1, 4} becomes {3, 0, 4} of length 5, giving {0.6, 0, 0.8}. A zero heading reads as
// {0, 0, 1}. The centre and the follow value come back as written.
TEST_F(KeptViewTest, ACommandViewBlockKeepsItsZoomInRangeAndItsHeadingLevel) {
    struct Case {
        const char* what;
        CommandCursorKept written;
        float zoom;
        Vector forward;
    };
    const Vector level{0.6f, 0.0f, 0.8f};
    const Case cases[] = {
        {"as the cursor keeps it", {{10, 2, 30}, level, 5.5f, 7}, 5.5f, level},
        {"zoomed past its end, heading tilted and long", {{10, 2, 30}, {3, 1, 4}, 20.0f, 0}, kCommandZoomMax, level},
        {"zoomed below its end, no heading at all", {{10, 2, 30}, {0, 0, 0}, 0.5f, 0}, kCommandZoomMin, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            CaptureFields(true, [&](FILE* f) { return CommandCursor_WriteKept(f, c.written); });
        FieldReadScope scope(bytes, true, kSaveVersionCurrent);
        CommandCursorKept read;
        ASSERT_TRUE(CommandCursor_ReadKept(&read));
        EXPECT_EQ(read.zoom, c.zoom);
        EXPECT_FLOAT_EQ(read.forward.x, c.forward.x);
        EXPECT_EQ(read.forward.y, 0.0f);
        EXPECT_FLOAT_EQ(read.forward.z, c.forward.z);
        EXPECT_EQ(read.centre.x, c.written.centre.x);
        EXPECT_EQ(read.follow, c.written.follow);
    }
}

// The block is read whole before anything changes: a cut-short one fails and is not held, and a
// good one changes the HUD only when the loaded game starts.
TEST_F(KeptViewTest, ABlockChangesNothingUntilTheLoadedGameStartsAndACutShortOneIsNotHeld) {
    // The block is saved with the radar hidden and infoMode 1. The live state is then flipped, so
    // any effect of the block can be seen.
    GameKey_SetRadarShown(false);
    ObjectivePanel_Instance().infoMode = 1;
    const std::string block = CaptureFields(false, KeptView_Save);
    ASSERT_NE(block.find("radarShown"), std::string::npos);
    GameKey_SetRadarShown(true);
    ObjectivePanel_Instance().infoMode = 0;
    {
        // The block is cut just before its radarShown field. The load fails, nothing is held, and
        // Take leaves the radar shown.
        FieldReadScope scope(block.substr(0, block.find("radarShown")), false, kSaveVersionCurrent);
        EXPECT_FALSE(KeptView_Load());
    }
    EXPECT_FALSE(KeptView_Held());
    KeptView_Take();
    EXPECT_TRUE(GameKey_RadarShown());
    {
        // A full block loads, but the live HUD keeps the flipped state until Take applies the held
        // view.
        FieldReadScope scope(block, false, kSaveVersionCurrent);
        ASSERT_TRUE(KeptView_Load());
    }
    EXPECT_TRUE(GameKey_RadarShown()) << "read, not yet taken";
    EXPECT_EQ(ObjectivePanel_Instance().infoMode, 0);
    // Saved again before the start: the loaded game's view, not the one in play.
    EXPECT_EQ(CaptureFields(false, KeptView_Save), block);
    // Take applies the held view once. After that nothing is held, so a second Take leaves the
    // radar as the test set it.
    KeptView_Take();
    EXPECT_FALSE(GameKey_RadarShown());
    EXPECT_EQ(ObjectivePanel_Instance().infoMode, 1);
    EXPECT_FALSE(KeptView_Held()) << "taken once";
    GameKey_SetRadarShown(true);
    KeptView_Take();
    EXPECT_TRUE(GameKey_RadarShown());
}

}  // namespace
