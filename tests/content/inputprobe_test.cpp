// gvtool input-probe on the example script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inputprobe.h"
#include "interface/inputdevices.h"
#include "platform/input.h"
#include "platform/system.h"

namespace {

// Result of one probe run: the exit code (-1 until the probe returns), the output split into
// lines, and any error text the probe reports.
struct Probe {
    int code = -1;
    std::vector<std::string> lines;
    std::string error;
};

// Runs the probe with its output in a memory stream, then resets input devices and shuts the
// platform down, so a later call in the same test does not start from this run's state.
Probe RunProbe(const std::string& script, bool forceFeed) {
    Probe probe;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    probe.code = content::InputProbe(script, forceFeed, out, &probe.error);
    // The stream must be closed before buffer and size are read, since open_memstream only updates
    // them on flush or close.
    std::fclose(out);
    std::istringstream text(std::string(buffer, size));
    std::free(buffer);
    for (std::string line; std::getline(text, line);) probe.lines.push_back(line);
    InputDevices_Reset();
    Plat_Shutdown();
    return probe;
}

// Returns the first line starting with "frame N:", or an empty string when the probe printed
// nothing for that frame; the colon keeps frame 1 from matching frame 10.
std::string Frame(const Probe& probe, int frame) {
    const std::string prefix = "frame " + std::to_string(frame) + ":";
    for (const std::string& line : probe.lines)
        if (line.rfind(prefix, 0) == 0) return line;
    return std::string();
}

// Pads both sides with spaces so only whole words match: "key Control" is found in "frame 5: key
// Control" but not in "key ControlX".
bool Has(const std::string& line, const std::string& word) { return (line + " ").find(" " + word + " ") != std::string::npos; }

TEST(InputProbe, ExampleScriptShowsTypedKeysChannelsMouseAndStick) {
    const Probe probe = RunProbe((std::filesystem::path(GV_CONTENT_DIR) / "input-keys.txt").string(), false);
    ASSERT_EQ(probe.code, 0) << probe.error;
    EXPECT_TRUE(Has(Frame(probe, 2), "typed 0x0273")) << Frame(probe, 2);
    EXPECT_TRUE(Has(Frame(probe, 5), "key RightCtrl"));
    EXPECT_TRUE(Has(Frame(probe, 5), "key Control"));
    for (int frame = 6; frame <= 14; ++frame) {
        EXPECT_FALSE(Has(Frame(probe, frame), "key RightCtrl")) << frame;
        EXPECT_FALSE(Has(Frame(probe, frame), "key Control")) << frame;
    }
    EXPECT_EQ(Frame(probe, 4), "");  // nothing to report
    EXPECT_TRUE(Has(Frame(probe, 7), "mouse LeftBtn"));
    EXPECT_TRUE(Has(Frame(probe, 7), "mouse WheelUp"));
    EXPECT_FALSE(Has(Frame(probe, 8), "mouse WheelUp"));  // one read per wheel, whatever the notches
    EXPECT_TRUE(Has(Frame(probe, 10), "joystick1 HatRight"));
    EXPECT_TRUE(Has(Frame(probe, 10), "joystick1 HorizPos 65536"));
    EXPECT_EQ(Frame(probe, 11), "");  // unfocused: nothing
}

TEST(InputProbe, ForceFeedbackCallsInOrderAndBadScripts) {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
    // literal.
    char pattern[] = "/tmp/gvprobe-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    {
        std::ofstream script(dir + "/ff.txt");
        script << "0 joystick 1 connect 2 2 0 haptic Wheel\n3 focus lost\n4 focus gained\n";
    }
    Probe probe = RunProbe(dir + "/ff.txt", true);
    ASSERT_EQ(probe.code, 0) << probe.error;
    // The focus loss and gain at frames 3 and 4 show up as _DisableForces followed by
    // _EnableForces.
    const std::vector<std::string> expected = {
        "call LoadLibrary iforce.dll", "call _SetJoystickPort 1", "call _InitStick 0",  "call _CloseStick",
        "call _SetJoystickPort 2",     "call _InitStick 1",       "call _EnableForces", "call _DisableForces",
        "call _EnableForces",          "call _CloseStick",        "call FreeLibrary iforce.dll"};
    EXPECT_EQ(probe.lines, expected);

    {
        std::ofstream script(dir + "/bad.txt");
        script << "1 keydown A\n2 keydown NoSuchKey\n";
    }
    probe = RunProbe(dir + "/bad.txt", false);
    EXPECT_EQ(probe.code, 1);
    EXPECT_NE(probe.error.find("line 2"), std::string::npos) << probe.error;
    EXPECT_NE(probe.error.find("NoSuchKey"), std::string::npos) << probe.error;
    // The files go first because a directory must be empty to be removed.
    std::remove((dir + "/ff.txt").c_str());
    std::remove((dir + "/bad.txt").c_str());
    std::remove(dir.c_str());
}

}  // namespace
