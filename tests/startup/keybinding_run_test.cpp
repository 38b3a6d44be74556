// The real game, headless: the key configuration screen shows for each action the key that does
// it in the game. The screen's rows are read as the player sees them, every shown key is then
// pressed in a mission, and what the craft does is held against the row's caption. A rebinding
// there changes that one key and nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keymaps.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"
#include "support/profile_files.h"

namespace {

class KeyBindingRunTest : public AppFixture {};

std::string ClickAt(int frame, int x, int y) {
    return std::to_string(frame) + " mouseto " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(frame + 1) + " mousedown left\n" + std::to_string(frame + 2) + " mouseup left\n";
}

// From the main menu: OPTIONS, then INPUT CONFIGURATION; the key screen shows from frame 17 on.
const std::string kToKeyScreen = ClickAt(3, 100, 462) + ClickAt(10, 320, 358);

const char* const kCaptions[] = {"Forward",   "Back",       "Turbo",      "Strafe Left", "Strafe Right", "Jump",
                                 "Pitch Up",  "Pitch Down", "Turn Left",  "Turn Right",  "Fire",         "Shift Weapon"};

// The key screen's rows as shown: each action button's caption and the key label inside it.
std::map<std::string, std::string> RowsShown(const GameRunFrame& frame) {
    std::map<std::string, std::string> rows;
    for (const GameRunWidget& button : frame.widgets) {
        if (button.label) continue;
        for (const GameRunWidget& key : frame.widgets)
            if (key.label && key.left >= button.left && key.right <= button.right && key.top >= button.top &&
                key.bottom <= button.bottom)
                rows[button.caption] = key.caption;
    }
    return rows;
}

// The keyboard channel a shown key name stands for: the label map's names read backwards, and
// a single letter or digit as itself.
std::string ChannelOf(const std::string& shown) {
    std::istringstream map(content::LabelMapText());
    std::string line;
    bool inKeyboard = false;
    while (std::getline(map, line)) {
        if (line.rfind("keyboard {", 0) == 0) inKeyboard = true;
        else if (line.rfind("}", 0) == 0) inKeyboard = false;
        else if (inKeyboard) {
            const size_t open = line.find('{'), close = line.rfind('}');
            if (line.substr(open + 1, close - open - 1) == shown) return line.substr(3, open - 4);
        }
    }
    return shown;
}

const GameRunFrame& AtTick(const GameRunResult& run, long tick) {
    for (const GameRunFrame& f : run.frames)
        if (f.tick >= tick && !f.shell) return f;
    return run.frames.back();
}

// Ground-plane right of a facing: for a front (x, y, z) under a world up, (z, 0, -x).
double TurnedRight(const Vector& before, const Vector& after) {
    return double(after.x - before.x) * double(before.z) - double(after.z - before.z) * double(before.x);
}

TEST_F(KeyBindingRunTest, EveryRowsKeyDoesWhatItsCaptionSaysAndARebindingChangesThatKeyAlone) {
    // The screen as a new player first sees it.
    GameRunOptions look;
    look.commandLine = "-nointro";
    look.frames = 24;
    look.events = kToKeyScreen;
    const GameRunResult shown = GameRun_Play(look);
    ASSERT_EQ(shown.scriptError, "");
    ASSERT_EQ(shown.frames.back().shellTemplate, kTemplateInputConfig);
    std::map<std::string, std::string> rows = RowsShown(shown.frames.back());
    const std::map<std::string, std::string> expected = {
        {"Forward", "Q"},      {"Back", "S"},         {"Turbo", "W"},          {"Strafe Left", "A"},
        {"Strafe Right", "D"}, {"Jump", "E"},         {"Pitch Up", "C"},       {"Pitch Down", "F"},
        {"Turn Left", "LEFT ARROW"}, {"Turn Right", "RIGHT ARROW"}, {"Fire", "INSERT"}, {"Shift Weapon", "PAD ENTER"}};
    EXPECT_EQ(rows, expected) << "the README's table of controls says the same";
    ASSERT_EQ(shown.lastFrame.rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, shown.lastFrame.rgb}, PicturePath("key_configuration.ppm"));
    EXPECT_EQ(Fnv1a64(shown.lastFrame.rgb), 0x4d42e70f0a492a3full) << "look at " << PicturePath("key_configuration.ppm");

    // TURN LEFT bound to O: the row shows O, and the map holds one block with O beside the
    // keypad's 4, writable by the player, with no scratch file left.
    GameRunOptions rebind = look;
    rebind.frames = 40;
    rebind.events = kToKeyScreen + ClickAt(20, 92, 139) + "26 keydown O\n27 keyup O\n";
    const GameRunResult rebound = GameRun_Play(rebind);
    ASSERT_EQ(rebound.scriptError, "");
    rows = RowsShown(rebound.frames.back());
    EXPECT_EQ(rows["Turn Left"], "O");
    const std::string map = ProfileFile_Read(profileDir, "input.map");
    size_t blocks = 0;
    for (size_t at = map.find("steer_left {"); at != std::string::npos; at = map.find("steer_left {", at + 1)) ++blocks;
    EXPECT_EQ(blocks, 2u) << map;
    EXPECT_NE(map.find("steer_left {\n\t+ keyboard O\n}"), std::string::npos) << map;
    EXPECT_NE(map.find("steer_left {\n\t+ keyboard LeftArrow\n}"), std::string::npos) << map;
    EXPECT_EQ(map.find("GreyLeftArrow\n"), std::string::npos) << map;
    struct stat info{};
    ASSERT_EQ(stat((profileDir + "/input.map").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0200, 0200u);
    EXPECT_FALSE(std::filesystem::exists(profileDir + "/temp.map"));

    // In a mission, each shown key in turn: held 20 frames, then let go for 40 (the craft settles).
    struct Press {
        std::string caption, channel;
        long from = 0;
    };
    constexpr long kHeld = 20;
    std::vector<Press> presses;
    for (const char* caption : kCaptions) presses.push_back({caption, ChannelOf(rows[caption])});
    presses.push_back({"keypad 4", "LeftArrow"});
    presses.push_back({"arrow key", "GreyLeftArrow"});
    GameRunOptions play;
    play.keepObjects = true;
    long tick = 40;
    for (Press& p : presses) {
        p.from = tick;
        play.events += std::to_string(tick) + " keydown " + p.channel + "\n" + std::to_string(tick + kHeld) + " keyup " +
                       p.channel + "\n";
        tick += kHeld + 40;
    }
    play.frames = int(tick);
    const GameRunResult run = GameRun_Play(play);
    ASSERT_EQ(run.scriptError, "");
    ASSERT_TRUE(AtTick(run, 40).hasUser);

    for (const Press& p : presses) {
        SCOPED_TRACE(p.caption + " (" + p.channel + ")");
        const GameRunFrame& before = AtTick(run, p.from);
        const GameRunFrame& held = AtTick(run, p.from + kHeld);
        const GameRunFrame& turning = AtTick(run, p.from + 8);
        bool boosted = false, jumped = false, shot = false;
        double highest = before.position.y;
        for (long t = p.from + 1; t <= p.from + kHeld; ++t) {
            const GameRunFrame& f = AtTick(run, t);
            boosted = boosted || f.boost;
            jumped = jumped || f.jump;
            highest = std::max(highest, f.position.y);
        }
        uint32_t user = 0;
        for (const GameRunObject& o : held.objects)
            if (o.user) user = o.handle;
        for (const GameRunEvent& e : run.events)
            shot = shot || (e.kind == GameRunEventKind::Shot && e.object == user && user != 0 &&
                            e.frame > before.frame && e.frame <= held.frame);
        const double forward = (held.position.x - before.position.x) * double(before.front.x) +
                               (held.position.z - before.position.z) * double(before.front.z);
        const double aside = (held.position.x - before.position.x) * double(before.front.z) -
                             (held.position.z - before.position.z) * double(before.front.x);
        // The turn once the steering has built up, apart from what the craft still turned before.
        const double turned = TurnedRight(turning.front, held.front);
        if (p.caption == "Forward") {
            EXPECT_GT(held.throttle, 0.3f);
            EXPECT_GT(forward, 0.5);
        } else if (p.caption == "Back") {
            EXPECT_LT(held.throttle, -0.3f);
            EXPECT_LT(forward, -0.2);
        } else if (p.caption == "Turbo") {
            EXPECT_TRUE(boosted);
            EXPECT_GT(forward, 0.5) << "the turbo drives ahead at full power";
        } else if (p.caption == "Strafe Left") {
            EXPECT_LT(held.strafe, -0.3f);
            EXPECT_LT(aside, -0.2);
        } else if (p.caption == "Strafe Right") {
            EXPECT_GT(held.strafe, 0.3f);
            EXPECT_GT(aside, 0.2);
        } else if (p.caption == "Jump") {
            EXPECT_TRUE(jumped);
            EXPECT_GT(highest, before.position.y + 0.2);
        } else if (p.caption == "Pitch Up") {
            EXPECT_GT(held.pitch, 0.2f);
            EXPECT_GT(held.front.y, before.front.y);
        } else if (p.caption == "Pitch Down") {
            EXPECT_LT(held.pitch, -0.2f);
            EXPECT_LT(held.front.y, before.front.y);
        } else if (p.caption == "Turn Left" || p.caption == "keypad 4") {
            EXPECT_GT(held.steering, 0.2f);
            EXPECT_LT(turned, -0.01);
        } else if (p.caption == "Turn Right") {
            EXPECT_LT(held.steering, -0.2f);
            EXPECT_GT(turned, 0.01);
        } else if (p.caption == "arrow key") {
            EXPECT_NEAR(held.steering, 0.0f, 0.05f) << "no longer bound to turning";
        } else if (p.caption == "Fire") {
            EXPECT_TRUE(shot);
        } else if (p.caption == "Shift Weapon") {
            EXPECT_NE(held.weaponMask, before.weaponMask);
        }
    }
}

}  // namespace
