/*
 * Each key-map test gets a fresh temporary directory holding data and profile subdirectories, and
 * the platform is pointed at those for its data root and profile. After the test the directory is
 * removed and the platform paths are emptied. The write helpers drop the platform's directory
 * cache so that the next lookup sees the new file. Boxes returns only the message boxes shown
 * since a mark that SetUp takes and each call then advances. Parse writes its text as a data file
 * and feeds the opened file to the key-map parser.
 */
#include "interface/keymap_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

void KeyMapFixture::SetUp() {
    InputFixture::SetUp();
    // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the path of the
    // directory it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "gv_keymap_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    dataDir = scratch_ + "/data";
    profileDir = scratch_ + "/profile";
    std::filesystem::create_directories(dataDir + "/tovak");
    std::filesystem::create_directories(profileDir);
    Plat_SetDataRoot(dataDir);
    Plat_SetProfileDir(profileDir);
    Plat_ForgetDirectoryCache();
    // Message boxes shown before this test are not reported by Boxes.
    boxesSeen_ = Plat_MessageBoxLog().size();
}

void KeyMapFixture::TearDown() {
    // Input is closed before the paths are emptied and the directory is removed.
    Input_Close();
    Plat_SetDataRoot("");
    Plat_SetProfileDir("");
    std::error_code ec;
    // Read-only files inside do not stop the removal of a directory the test owns.
    std::filesystem::remove_all(scratch_, ec);
    Plat_ForgetDirectoryCache();
    InputFixture::TearDown();
}

void KeyMapFixture::WriteData(const std::string& name, const std::string& text) {
    std::ofstream(dataDir + "/" + name, std::ios::binary) << text;
    Plat_ForgetDirectoryCache();
}

void KeyMapFixture::WriteProfile(const std::string& name, const std::string& text) {
    std::ofstream(profileDir + "/" + name, std::ios::binary) << text;
    Plat_ForgetDirectoryCache();
}

std::string KeyMapFixture::ReadProfile(const std::string& name) {
    std::ifstream in(profileDir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool KeyMapFixture::Parse(const std::string& text) {
    WriteData("parse.map", text);
    // Parse returns false when the file cannot be opened, after marking the failure, because it
    // must return a value.
    FILE* file = Plat_OpenFile(Plat_DataPath("parse.map"), "r");
    EXPECT_NE(file, nullptr);
    if (!file) return false;
    const bool ok = InputMap_ParseFile(file);
    std::fclose(file);
    return ok;
}

void KeyMapFixture::ConnectStick(int id, int buttons, int axes) {
    PlatJoyCaps caps;
    for (int a = 0; a < kJoyAxisCount; ++a) {
        caps.hasAxis[a] = a < axes;
        // A range of -127..127 makes a raw axis value the same number as the response curve's
        // position.
        caps.axisMin[a] = -127;
        caps.axisMax[a] = 127;
    }
    caps.buttons = buttons;
    Plat_ScriptJoyConnect(id, caps, false);
}

int32_t KeyMapFixture::StickValue(int position) { return Joystick_CurveValue(0, position); }

void KeyMapFixture::MoveCursor(int dx, int dy) {
    // The frame time is set to 20 ms before the cursor is placed.
    SetFrameTime(20);
    PlatRect client;
    ASSERT_TRUE(Plat_GetClientRect(window, &client));
    // The window's centre is taken from its client rectangle.
    Plat_SetCursorPos(window, client.right / 2 + dx, client.bottom / 2 + dy);
}

std::vector<std::string> KeyMapFixture::Boxes() {
    std::vector<std::string> texts;
    const auto& log = Plat_MessageBoxLog();
    for (size_t i = boxesSeen_; i < log.size(); ++i) texts.push_back(log[i].text);
    boxesSeen_ = log.size();
    return texts;
}
