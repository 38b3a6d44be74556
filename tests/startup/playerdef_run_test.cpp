// The player settings file as the running game reads and writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Terrain/terraintex.h"
#include "audio/audiosys.h"
#include "conductor/app.h"
#include "core/clock.h"
#include "core/playerdef.h"
#include "platform/gpu_recording.h"
#include "platform/msgbox.h"
#include "startup/startup.h"
#include "support/app_fixture.h"

namespace {

// Fixture for runs of the real game against the profile directory; the environment variable caps
// the headless run at 30 frames, so App_Main returns on its own, and TearDown removes it again
// after the base fixture is done so later tests do not inherit the cap.
class PlayerDefRunTest : public AppFixture {
protected:
    void SetUp() override {
        setenv("GRAVENHOLT_HEADLESS_FRAMES", "30", 1);
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
    }
    // Reads the whole settings file as raw bytes; a file that cannot be opened yields an empty
    // vector, so the size assertions below fail instead of indexing past the end.
    std::vector<uint8_t> File() const {
        std::ifstream file(profileDir + "/QMPLYR.DEF", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }
};

TEST_F(PlayerDefRunTest, AFreshProfileEndsWithANewPlayersFile) {
    Startup_InstallAll();
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    const std::vector<uint8_t> file = File();
    // The 116 bytes are checked as four blocks: 64 reserved bytes at 0, 16 option bytes at 64, 8
    // sound bytes at 80 and 28 trailing bytes at 88 (64 + 16 + 8 + 28 = 116); each byte is checked
    // on its own so a failure names its offset.
    ASSERT_EQ(file.size(), 116u);
    const uint8_t options[16] = {5, 3, 0, 2, 0, 1, 1, 3, 0, 3, 0, 0, 3, 0, 0, 0};
    for (int i = 0; i < 64; ++i) EXPECT_EQ(file[size_t(i)], 0) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(file[size_t(64 + i)], options[i]) << 64 + i;
    const uint8_t sound[8] = {2, 8, 10, 8, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(file[size_t(80 + i)], sound[i]) << 80 + i;
    const uint8_t tail[28] = {0x30, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 28; ++i) EXPECT_EQ(file[size_t(88 + i)], tail[i]) << 88 + i;
}

TEST_F(PlayerDefRunTest, AFileOfAllOnesPlaysWithANewPlayersSettingsAndSaysSo) {
    {
        // The inner scope closes the stream, flushing the 116 bytes of 0xFF to disk before the
        // game starts and reads them.
        std::ofstream file(profileDir + "/QMPLYR.DEF", std::ios::binary);
        const std::string ones(116, char(0xFF));
        file.write(ones.data(), 116);
    }
    Startup_InstallAll();
    testing::internal::CaptureStderr();
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // The game reports the rejected file on standard error, not in a message box, which is why any
    // box logged below counts as a failure.
    EXPECT_NE(said.find("QMPLYR.DEF held settings out of range"), std::string::npos) << said;
    for (const MessageBoxRecord& box : Plat_MessageBoxLog()) ADD_FAILURE() << "box: " << box.text;
    EXPECT_GE(Clock_GetFrameCount(), 20u) << "the mission ran frames until the window closed";
    EXPECT_EQ(Terrain_DrawMode().option, 3) << "a new player's HI RES terrain";
    EXPECT_EQ(AudioSys_EffectsVolume(), 8);
    EXPECT_EQ(AudioSys_VoiceVolume(), 10);
    const std::vector<uint8_t> file = File();
    ASSERT_EQ(file.size(), 116u);
    EXPECT_EQ(file[kPlayerDefOffCard], 0) << "software drawing, not a 3D card the garbage asked for";
    EXPECT_EQ(file[kPlayerDefOffResolution], 5);
    EXPECT_EQ(file[kPlayerDefOffMusicVolume], 2);
    EXPECT_EQ(file[kPlayerDefOffBrightness], 3);
    EXPECT_EQ(file[0], 0xFF) << "the reserved block is kept as read";
    EXPECT_EQ(file[88] & 0x0F, 0) << "no run-time switch is stored";
}

// The start-up reads the file a second time after the display has started: a hardware start
// that fell back to software must leave the software mode in the file, or the mission would
// start the software driver in a hardware mode and end with a fatal error.
TEST_F(PlayerDefRunTest, AHardwareStartThatFallsBackToSoftwareKeepsTheSoftwareModeThroughTheSecondRead) {
    // Makes the recorded GPU refuse to start, so the -D3D start must fall back to software
    // drawing; the one message box expected is that failure's notice.
    Gpu_RecordingScript().failSystem = true;
    Startup_InstallAll();
    EXPECT_EQ(App_Main("-nointro -D3D sample.qmn"), 0);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Failed to init 3D hardware acceleration");
    EXPECT_GE(Clock_GetFrameCount(), 20u);
    const std::vector<uint8_t> file = File();
    ASSERT_EQ(file.size(), 116u);
    // The same resolution byte the all-ones test expects after its reset, showing the second read
    // did not bring back a hardware mode.
    EXPECT_EQ(file[kPlayerDefOffResolution], 5);
}

}  // namespace
