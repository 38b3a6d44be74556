// The input mapping: the sink table and its formula, key-map parsing and its limits and
// errors, the per-frame update, and rewriting a keyboard binding.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/inputsinks.h"
#include "core/playerdef.h"
#include "keymaps.h"
#include "platform/input.h"
#include "core/textentry.h"
#include "interface/camera.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "interface/keymap_fixture.h"
#include "platform/paths.h"
#include "render/graphicbuffer.h"
#include "shell/shellservices.h"

namespace {

class InputMapTest : public KeyMapFixture {
protected:
    void Frame() { Input_Update(); }
    int32_t Value(const char* sink) {
        int32_t value = 0;
        EXPECT_TRUE(InputMap_SinkState(sink, &value, nullptr)) << sink;
        return value;
    }
};

std::string Block(const std::string& sink, const std::string& lines) { return sink + " {\n" + lines + "}\n"; }

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(InputMapTest, SinkTableHasItsRowsAndTheOutputFormula) {
    int kinds[3] = {};
    for (const SinkRow& row : SinkTable) ++kinds[row.kind];
    EXPECT_EQ(kinds[kSinkAnalog], 11);
    EXPECT_EQ(kinds[kSinkHold], 43);
    EXPECT_EQ(kinds[kSinkPress], 52);
    EXPECT_EQ(Sink_Find("WEAPON_FIRE")->output, &InputSink.weapon_fire);
    EXPECT_EQ(Sink_Find("group_select_7")->output, &InputSink.group_select[7]);
    EXPECT_EQ(Sink_Find("no_such_sink"), nullptr);

    struct Case {
        const char* sink;
        int32_t value;
        int32_t output;
    } cases[] = {
        {"cmd_x", 0, 32768},           {"cmd_x", -65536, 0},          {"cmd_x", 65536, 65536},
        {"throttle", 12345, 12345},    {"throttle", -65536, -65536},  {"throttle", 99999, 65536},
        {"track_yaw_delta", 65536, 10}, {"track_yaw_delta", -65536, -10}, {"track_yaw_delta", 0, 0},
        {"menu_item", -200000, -65536},
    };
    for (const Case& c : cases) {
        const SinkRow& row = *Sink_Find(c.sink);
        EXPECT_EQ(Sink_Output(row, c.value), c.output) << c.sink << " " << c.value;
        EXPECT_EQ(Sink_DefaultValue(row), 0) << c.sink;  // every default sits mid-range
    }
    EXPECT_EQ(Sink_Inverse(*Sink_Find("cmd_x"), 32768), 0);
    EXPECT_EQ(Sink_Inverse(*Sink_Find("track_yaw_delta"), 5), 32768);
}

TEST_F(InputMapTest, HoldPressNegatedTermsAndEmptyBlocks) {
    ASSERT_TRUE(Parse(Block("weapon_fire", "\t+ keyboard Space\n") + Block("weapon_cycle", "+ keyboard Space\n") +
                      Block("menu_press", "+ keyboard Q\n- keyboard LeftShift\n") + Block("jump", "")));
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_EQ(InputSink.jump, 1) << "an empty chord always holds";
        EXPECT_EQ(InputSink.weapon_fire, 0);
    }
    Key("Space", true);
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 1);
    EXPECT_EQ(InputSink.weapon_cycle, 1);
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 1) << "hold: every frame";
    EXPECT_EQ(InputSink.weapon_cycle, 0) << "press: only the first frame";
    Key("Space", false);
    Frame();
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 0);

    Key("Q", true);
    Frame();
    EXPECT_EQ(InputSink.menu_press, 1);
    Key("Q", false);
    Frame();
    Key("LeftShift", true);
    Key("Q", true);
    Frame();
    EXPECT_EQ(InputSink.menu_press, 0) << "the '-' term needs LeftShift up";
}

TEST_F(InputMapTest, AbsoluteAxesOverrideOnlyWhenTheyMoveDeltaAxesEveryFrame) {
    ConnectStick(0, 0, 4);
    ASSERT_TRUE(Parse(Block("steer", "+ joystick1 HorizPos\n") + Block("steer", "+ joystick1 VertPos\n") +
                      Block("track_yaw_delta", "+ joystick1 Throttle\n") +
                      Block("track_yaw_delta", "- joystick1 Rudder\n")));
    EXPECT_EQ(InputMap_Counts().analogControls, 4);
    EXPECT_EQ(InputMap_Counts().analogSinks, 2);
    ASSERT_NE(StickValue(-90), 0);  // the curve is flat near the centre
    ASSERT_NE(StickValue(100), StickValue(-90));
    Plat_ScriptJoyAxis(0, kJoyAxisX, 100);
    Plat_ScriptJoyAxis(0, kJoyAxisZ, 80);
    Frame();
    // VertPos did not move from centre: steer keeps HorizPos's value. Rudder centred rewrites
    // the delta sink.
    EXPECT_EQ(InputSink.steer, StickValue(100));
    EXPECT_EQ(Value("track_yaw_delta"), 0);
    Plat_ScriptJoyAxis(0, kJoyAxisY, -90);
    Frame();
    EXPECT_EQ(InputSink.steer, StickValue(-90));
    Frame();
    EXPECT_EQ(InputSink.steer, StickValue(-90)) << "nothing moved";
    Plat_ScriptJoyAxis(0, kJoyAxisZ, 0);
    Plat_ScriptJoyAxis(0, kJoyAxisR, 127);
    ASSERT_EQ(StickValue(127), 65536);
    Frame();
    EXPECT_EQ(InputSink.track_yaw_delta, -10) << "the '-' sign reverses the axis";
}

TEST_F(InputMapTest, RampKeysMoveOnlyTheirAnalogSink) {
    SetFrameTime(50);
    ASSERT_TRUE(Parse(Block("throttle_up", "+ keyboard Q\n") + Block("track_yaw_plus", "+ keyboard W\n") +
                      Block("track_yaw_minus", "+ keyboard E\n") + Block("zoom_factor_plus", "+ keyboard R\n")));
    // throttle_up is a plain hold sink; zoom_factor has no analog sink to move.
    EXPECT_FALSE(InputMap_SinkState("throttle", nullptr, nullptr));
    EXPECT_EQ(InputMap_Counts().analogSinks, 1);
    Key("Q", true);
    Frame();
    EXPECT_EQ(InputSink.throttle_up, 1);
    EXPECT_EQ(InputSink.throttle, 0);

    // t*182*(3 << 3) per frame; the delta sink's ramp is its value, so each frame doubles it.
    const int32_t step = static_cast<int32_t>(0.05 * 182 * (3 << 3));
    Key("W", true);
    Frame();
    EXPECT_EQ(Value("track_yaw_delta"), 2 * step);
    Frame();
    EXPECT_EQ(Value("track_yaw_delta"), 2 * (2 * step + step));
    // The step is capped at 21845 and is the value: a held key settles at twice the cap.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Value("track_yaw_delta"), 2 * kInputRampCap);
    EXPECT_EQ(InputSink.track_yaw_delta, 6);
    Key("W", false);
    Frame();
    Frame();
    EXPECT_EQ(Value("track_yaw_delta"), 0) << "released: the step, which is the value, is 0";

    Key("E", true);
    Frame();
    EXPECT_EQ(Value("track_yaw_delta"), -2 * step);
}

TEST_F(InputMapTest, ResetRequestsPutTheDefaultBackAndResetTheChannel) {
    ASSERT_TRUE(Parse(Block("menu_item", "+ mouse HorizPos\n") + Block("menu_item_reset", "+ keyboard Home\n")));
    MoveCursor(300, 0);
    Frame();
    EXPECT_EQ(InputSink.menu_item, 30000);
    Key("Home", true);
    Frame();
    EXPECT_EQ(InputSink.menu_item, 0);
    Key("Home", false);
    Frame();
    EXPECT_EQ(InputSink.menu_item, 0) << "an absolute axis that did not move leaves the value";
    MoveCursor(10, 0);
    Frame();
    EXPECT_EQ(InputSink.menu_item, 1000) << "the mouse's position was reset too, not only the sink";
}

TEST_F(InputMapTest, WithUserControlOffOnlyMenuBindingsAct) {
    ConnectStick(0, 0, 2);
    ASSERT_TRUE(Parse(Block("weapon_fire", "+ keyboard Space\n") + Block("menu_cycle", "+ keyboard Space\n") +
                      Block("steer", "+ joystick1 HorizPos\n") + Block("menu_pos", "+ joystick1 HorizPos\n")));
    ASSERT_NE(StickValue(60), 0);  // the curve is flat near the centre
    ASSERT_NE(StickValue(60), StickValue(110));
    Plat_ScriptJoyAxis(0, kJoyAxisX, 60);
    Frame();
    Input_DisableUserControl();
    Plat_ScriptJoyAxis(0, kJoyAxisX, 110);
    Key("Space", true);
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 0);
    EXPECT_EQ(InputSink.menu_cycle, 1);
    EXPECT_EQ(InputSink.steer, StickValue(60)) << "keeps its last value";
    EXPECT_EQ(InputSink.menu_pos, StickValue(110));
    Input_EnableUserControl();
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 1);
    EXPECT_EQ(InputSink.steer, StickValue(110));
}

TEST_F(InputMapTest, AFocusedTextFieldKeepsTheKeyboardAway) {
    ASSERT_TRUE(Parse(Block("weapon_fire", "+ keyboard Space\n")));
    Key("Space", true);
    TextFieldDesc descriptor{};
    TextField* field = TextField_Create(descriptor);
    ASSERT_NE(field, nullptr);
    TextField_SetFocus(field, true);
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 0);
    TextField_SetFocus(field, false);
    Frame();
    EXPECT_EQ(InputSink.weapon_fire, 0) << "the key state was cleared";
}

TEST_F(InputMapTest, NumericChannelsAreIndexesWithinTheDeviceState) {
    // Four buttons and three axes: discrete 3 is Button4, analog 2 the throttle.
    ConnectStick(0, 4, 3);
    ASSERT_TRUE(Parse(Block("jump", "+ joystick1 3\n") + Block("turbo", "+ joystick1 200\n") +
                      Block("steer", "+ joystick1 16\n") + Block("pitch", "+ joystick1 2\n")));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("The input channel \"200\" on device \"joystick1\" does not exist.\n", 0), 0u)
        << boxes[0];
    EXPECT_EQ(boxes[1].rfind("The input channel \"16\" on device \"joystick1\" does not exist.\n", 0), 0u)
        << boxes[1];
    EXPECT_EQ(InputMap_Counts().discreteControls, 1) << "turbo's only line was refused: the block is dropped";
    Plat_ScriptJoyButton(0, 2, true);  // Button3: not channel 3
    Frame();
    EXPECT_EQ(InputSink.jump, 0);
    Plat_ScriptJoyButton(0, 3, true);
    Plat_ScriptJoyAxis(0, kJoyAxisZ, 44);
    Frame();
    EXPECT_EQ(InputSink.jump, 1);
    EXPECT_EQ(InputSink.pitch, StickValue(44));
    EXPECT_NE(StickValue(44), 0);
}

TEST_F(InputMapTest, DevicesAreOpenedOnceAndAFailedOneIsNotAskedAgain) {
    ConnectStick(0, 2, 2);
    ConnectStick(1, 2, 2);
    Plat_ScriptJoyPositionFails(1);  // it names itself but does not answer
    ASSERT_TRUE(Parse(Block("jump", "+ joystick1 Button1\n") + Block("turbo", "+ JOYSTICK1 Button2\n") +
                      Block("eject", "+ joystick2 Button1\n") + Block("deploy", "+ joystick2 Button2\n") +
                      Block("abandon", "+ nosuch Button1\n") + Block("weapon_link", "+ joystick1 NoButton\n")));
    // joystick1 is listed once under both spellings, joystick2 once though named twice.
    EXPECT_EQ(InputMap_Counts().devices, 3);
    EXPECT_EQ(InputMap_Counts().discreteControls, 2);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].rfind("The input device \"joystick2\" is not connected properly.\n", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[1].rfind("The input device \"nosuch\" does not exist or is not configured properly.\n", 0), 0u)
        << boxes[1];
    EXPECT_EQ(boxes[2].rfind("The input channel \"NoButton\" on device \"joystick1\" does not exist.\n", 0), 0u)
        << boxes[2];
    struct Listed {
        int index;
        bool enabled;
        const char* name;
    } listed[] = {{0, true, "joystick1"}, {1, false, "joystick2"}, {2, false, "nosuch"}};
    for (const Listed& l : listed) {
        bool enabled = !l.enabled;
        const char* name = nullptr;
        ASSERT_TRUE(InputMap_DeviceInfo(l.index, &enabled, &name)) << l.index;
        EXPECT_EQ(enabled, l.enabled) << l.index;
        EXPECT_STREQ(name, l.name);
    }
    Plat_ScriptJoyButton(0, 0, true);
    Plat_ScriptJoyButton(0, 1, true);
    Frame();
    EXPECT_EQ(InputSink.jump, 1) << "the open stick is read";
    EXPECT_EQ(InputSink.turbo, 1);
    Input_Close();
    EXPECT_EQ(InputMap_Counts().devices, 0);
    EXPECT_FALSE(InputMap_DeviceInfo(0, nullptr, nullptr));
}

// A player without the joystick his map names pushes OK once; the next missions of the run do
// not ask again, until he chooses a joystick map again.
TEST_F(InputMapTest, ADeviceDisabledWithOkStaysOffForTheRestOfTheRun) {
    ConnectStick(0, 2, 2);  // joystick1 only
    const std::string map = Block("jump", "+ nosuch Button1\n") + Block("eject", "+ joystick2 Button1\n");
    ASSERT_TRUE(Parse(map));
    EXPECT_EQ(Boxes().size(), 2u);
    for (int mission = 0; mission < 3; ++mission) {
        Input_Close();
        ASSERT_TRUE(Parse(map));
        EXPECT_TRUE(Boxes().empty()) << "mission " << mission;
        EXPECT_EQ(InputMap_Counts().discreteControls, 0);
    }
    InputMap_ForgetDisabledDevices();
    Input_Close();
    ASSERT_TRUE(Parse(map));
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(InputMapTest, LimitsAreRefusedWithTheirTexts) {
    struct Case {
        std::string map;
        std::string box;
    } cases[] = {
        {Repeat(Block("jump", "+ keyboard Space\n"), 201), "input.map error: too many discrete controls: line 601."},
        {Repeat(Block("steer", "+ joystick1 HorizPos\n"), 21), "Too many analog controls: line 62"},
        {Block("jump", Repeat("+ keyboard Space\n", 9)) + Block("turbo", ""),
         "input.map error: line 10, chord too big - \"jump\""},
        {Block("jump", "+ keyboard\n"), "input.map error: line 2, read error - \"jump\""},
        {Block("steer", "+ joystick1\n"), "input.map error: line 2, read error - \"steer\"."},
        {"steer {\n", "input.map error: line 1, unexpected EOF."},
        {Block("warp_drive", ""), "input.map error: line 1, bad field \"warp_drive\"."},
        {Block("jump", "+ joystick1 Button1\n") + Block("jump", "+ joystick2 Button1\n") +
             Block("jump", "+ mouse LeftBtn\n") + Block("jump", "+ d4 Btn0\n") + Block("jump", "+ d5 Btn0\n") +
             Block("jump", "+ d6 Btn0\n"),
         "Too many input devices specified"},
    };
    for (const Case& c : cases) {
        Input_Close();
        KeyMapFixture::TearDown();
        KeyMapFixture::SetUp();
        ConnectStick(0, 2, 2);
        Parse(c.map);
        const auto boxes = Boxes();
        EXPECT_NE(std::find_if(boxes.begin(), boxes.end(), [&](const std::string& box) { return box.rfind(c.box, 0) == 0; }),
                  boxes.end())
            << c.box;
    }
    EXPECT_EQ(InputMap_Counts().devices, 5);
}

// A bad block or line in the player's map costs itself only: the bindings before and after it
// and the world's defaults stay, and the one box names the file, the line, the lines skipped and
// what stays. Each bad piece is tried at the head of the map, between its blocks and at its end.
TEST_F(InputMapTest, ABadBlockInThePlayersMapCostsThatBlockOnly) {
    const std::string before = Block("jump", "+ keyboard Space\n");  // 3 lines
    const std::string after = Block("turbo", "+ keyboard W\n");
    struct Case {
        const char* name;
        std::string piece;
        int at, first, last;  // the error's line and the lines skipped, counted within the piece
        const char* error;    // the message after "line N, "
        bool endOnly;         // the piece fits only at the end of the file
    } cases[] = {
        {"unknown sink", Block("warp_drive", "+ keyboard Q\n"), 1, 1, 3, "bad field \"warp_drive\".", false},
        {"stray closing brace", "}\n", 1, 1, 1, "bad field \"}\".", false},
        {"key block line without a channel", Block("deploy", "+ keyboard\n"), 2, 1, 3, "read error - \"deploy\"", false},
        {"nine keys in a chord", Block("deploy", Repeat("+ keyboard D\n", 9)), 10, 1, 11,
         "chord too big - \"deploy\"", false},
        {"axis line without a channel", Block("steer", "+ mouse\n+ keyboard A\n"), 2, 1, 4,
         "read error - \"steer\".", false},
        {"bad line in an axis's chord", Block("steer", "+ mouse HorizPos\ngarbage\n"), 3, 1, 4,
         "read error - \"steer\"", false},
        {"unknown sink without its closing brace", "warp_drive {\n+ keyboard Q\n", 1, 1, 2,
         "bad field \"warp_drive\".", false},
        {"axis block cut by the end of the file", "steer {\n", 1, 1, 1, "unexpected EOF.", true},
    };
    for (const Case& c : cases) {
        for (int place = 0; place < 3; ++place) {
            if (c.endOnly && place != 2) continue;
            const int offset = place * 3;  // the good blocks before the piece
            SCOPED_TRACE(std::string(c.name) + (place == 0 ? ", at the head" : place == 1 ? ", between" : ", at the end"));
            Input_Close();
            KeyMapFixture::TearDown();
            KeyMapFixture::SetUp();
            WriteData("tovak/keyboard.std", Block("eject", "+ keyboard E\n"));
            const std::string map = place == 0   ? c.piece + before + after
                                    : place == 1 ? before + c.piece + after
                                                 : before + after + c.piece;
            WriteProfile("input.map", map);
            InputMap_Load();

            const std::vector<std::string> boxes = Boxes();
            ASSERT_EQ(boxes.size(), 1u);
            const std::string head = "input.map error: line " + std::to_string(c.at + offset) + ", " + c.error + "\n";
            EXPECT_EQ(boxes[0].rfind(head, 0), 0u) << boxes[0];
            const int first = c.first + offset, last = c.last + offset;
            const std::string skipped = last > first ? "lines " + std::to_string(first) + " to " + std::to_string(last) +
                                                           " are skipped"
                                                     : "line " + std::to_string(first) + " is skipped";
            EXPECT_NE(boxes[0].find(profileDir + "/input.map: " + skipped +
                                    "; every other binding in it and the world's default keys stay in force."),
                      std::string::npos)
                << boxes[0];

            // Nothing of the bad block binds; everything else does.
            EXPECT_EQ(InputMap_Counts().discreteControls, 3) << "jump, turbo and the default eject";
            EXPECT_FALSE(InputMap_SinkState("steer", nullptr, nullptr)) << "no axis left from a broken block";
            Key("Space", true);
            Key("W", true);
            Key("E", true);
            Frame();
            EXPECT_EQ(InputSink.jump, 1);
            EXPECT_EQ(InputSink.turbo, 1);
            EXPECT_EQ(InputSink.eject, 1);
            Key("Space", false);
            Key("W", false);
            Key("E", false);
        }
    }
}

// A world's defaults file with a bad block is named as itself, and what stays is input.map's.
TEST_F(InputMapTest, ABadBlockInADefaultsFileIsToldWithThatFilesName) {
    for (const char* file : {"keyboard.std", "mouse.std"}) {
        SCOPED_TRACE(file);
        Input_Close();
        KeyMapFixture::TearDown();
        KeyMapFixture::SetUp();
        WriteProfile("input.map", Block("jump", "+ keyboard Space\n") + Block("weapon_fire", "+ mouse LeftBtn\n"));
        WriteData(std::string("tovak/") + file, Block("warp_drive", "+ keyboard Q\n") + Block("eject", "+ keyboard E\n"));
        InputMap_Load();
        const std::vector<std::string> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(std::string(file) + " error: line 1, bad field \"warp_drive\".\n", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find(dataDir + "/tovak/" + file +
                                ": lines 1 to 3 are skipped; every other binding in it and those of input.map stay "
                                "in force."),
                  std::string::npos)
            << boxes[0];
        Key("Space", true);
        Key("E", true);
        Frame();
        EXPECT_EQ(InputSink.jump, 1);
        EXPECT_EQ(InputSink.eject, 1) << "the defaults file's next block";
        Key("Space", false);
        Key("E", false);
    }
}

TEST_F(InputMapTest, LoadReadsTheProfileCopyThenEachOpenDevicesDefaults) {
    WriteData("input.map", Block("jump", "+ keyboard Space\n"));
    WriteData("tovak/keyboard.std", Block("turbo", "+ keyboard W\n"));
    WriteData("tovak/joystick.std", Block("eject", "+ joystick1 Button3\n"));
    ConnectStick(0, 3, 2);  // there, but no map names it: its defaults are not read
    InputMap_Load();
    EXPECT_EQ(InputMap_Counts().discreteControls, 2);
    Input_Close();
    KeyMapFixture::TearDown();
    KeyMapFixture::SetUp();
    ConnectStick(0, 3, 2);
    WriteData("tovak/keyboard.std", Block("turbo", "+ keyboard W\n"));
    WriteData("tovak/joystick.std", Block("eject", "+ joystick1 Button3\n"));
    WriteData("input.map", Block("jump", "+ keyboard Space\n"));
    WriteProfile("input.map", Block("jump", "+ keyboard Space\n") + Block("deploy", "+ joystick1 Button2\n"));
    InputMap_Load();
    EXPECT_EQ(InputMap_Counts().discreteControls, 4) << "profile map 2, keyboard.std 1, joystick.std 1";
    Plat_ScriptJoyButton(0, 2, true);
    Frame();
    EXPECT_EQ(InputSink.eject, 1);
    EXPECT_TRUE(Boxes().empty());

    Input_Close();
    std::remove((profileDir + "/input.map").c_str());
    std::remove((dataDir + "/input.map").c_str());
    Plat_ForgetDirectoryCache();
    InputMap_Load();
    EXPECT_EQ(Boxes(), std::vector<std::string>({"input.map error: can't open file."}));
}

TEST_F(InputMapTest, TheDebugPageShowsTheThrottleAndSteering) {
    DebugScreen_Reset();
    WriteData("input.map", Block("throttle", "+ mouse HorizPos\n") + Block("steer_left", "+ keyboard Z\n"));
    WriteData("gamekey.map", "");
    Input_Init();
    ASSERT_EQ(DebugScreen_PageCount(), 1);
    DebugScreen_Show(DebugScreen_SelectedPage());
    MoveCursor(12, 0);
    Key("Z", true);
    Frame();
    auto row = [](int r, int column, int count) {
        std::string text;
        const uint8_t* cells = DebugScreen_Cells() + (r * kDebugScreenColumns + column) * 2;
        for (int i = 0; i < count; ++i) text += static_cast<char>(cells[i * 2]);
        return text;
    };
    EXPECT_EQ(row(5, 0, 26), "      throttle = 000001200");
    EXPECT_EQ(row(9, 0, 21), "   steering lt = 0001");
    EXPECT_EQ(row(1, 40, 26), "     track yaw = 000000000");
    DebugScreen_Reset();
}

TEST_F(InputMapTest, UpdateTakesOneTypedKeyPerFrame) {
    WriteData("input.map", "");
    WriteData("gamekey.map", "");
    Input_Init();
    Tap("A");
    Tap("B");
    Frame();
    EXPECT_EQ(InputKeyEvent, 'a');
    Frame();
    EXPECT_EQ(InputKeyEvent, 'b');
    Frame();
    EXPECT_EQ(InputKeyEvent, 0);
}

const char kSaveFixture[] =
    "# controls\n"
    "weapon_fire {\n"
    "\t+ keyboard Insert\n"
    "\t+ mouse LeftBtn\n"
    "\t- keyboard LeftShift\n"
    "}\n"
    "\n\n"
    "jump {\n"
    "   + keyboard E   \n"
    "}\n";

TEST_F(InputMapTest, SaveBindingRewritesOneBlocksKeyboardLines) {
    WriteData("input.map", kSaveFixture);
    ASSERT_TRUE(InputMap_SaveBinding("weapon_fire", "Space"));
    const std::string expected =
        "# controls\n"
        "weapon_fire {\n"
        "\t+ keyboard Space\n"
        "\t+ mouse LeftBtn\n"
        "\t- keyboard LeftShift\n"
        "}\n"
        "\n"
        "jump {\n"
        "   + keyboard E   \n"
        "}\n"
        "\n";
    EXPECT_EQ(ReadProfile("input.map"), expected);
    EXPECT_FALSE(std::filesystem::exists(profileDir + "/temp.map")) << "no scratch file left";
    struct stat info{};
    ASSERT_EQ(stat((profileDir + "/input.map").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0600, 0600u) << "the player's file stays his to edit";

    // The profile copy is read from now on, and saved again over itself.
    char key[64] = "unchanged";
    ASSERT_TRUE(InputMap_GetKeyboardBinding("weapon_fire", key, sizeof key));
    EXPECT_STREQ(key, "Space");
    ASSERT_TRUE(InputMap_SaveBinding("jump", "J"));
    ASSERT_TRUE(InputMap_GetKeyboardBinding("jump", key, sizeof key));
    EXPECT_STREQ(key, "J");
}

// Lines the load would skip do not stop a rewrite: they stay in the file as the player wrote them,
// and every other key can still be read and rebound.
TEST_F(InputMapTest, RebindingKeepsTheLinesTheLoadWouldSkip) {
    const std::string bad = "}\nwarp_drive {\n\t+ keyboard Q\n}\n\nturbo {\n\tgarbage\n\t+ keyboard W\n}\n\n";
    WriteProfile("input.map", bad + kSaveFixture);
    char key[64] = {};
    ASSERT_TRUE(InputMap_GetKeyboardBinding("turbo", key, sizeof key));
    EXPECT_STREQ(key, "W");
    ASSERT_TRUE(InputMap_SaveBinding("jump", "J"));
    EXPECT_TRUE(Boxes().empty());
    const std::string saved = ReadProfile("input.map");
    EXPECT_EQ(saved.rfind("}\nwarp_drive {\n\t+ keyboard Q\n}\n\nturbo {\n\tgarbage\n\t+ keyboard W\n}\n", 0), 0u)
        << saved;
    EXPECT_NE(saved.find("jump {\n\t+ keyboard J\n}\n"), std::string::npos) << saved;
}

// A binding that cannot be written says why and leaves the old map whole, with nothing beside it.
TEST_F(InputMapTest, AFailedSaveSaysWhyAndLeavesTheOldMapWhole) {
    struct Case {
        const char* name;
        std::function<void()> block;  // what stands in the scratch file's way
        const char* reason;
    } cases[] = {
        {"full disk", [&] { std::filesystem::create_symlink("/dev/full", profileDir + "/temp.map"); },
         "No space left on device"},
        {"a directory in the scratch file's place",
         [&] { std::filesystem::create_directory(profileDir + "/temp.map"); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input_Close();
        KeyMapFixture::TearDown();
        KeyMapFixture::SetUp();
        WriteProfile("input.map", kSaveFixture);
        c.block();
        Plat_ForgetDirectoryCache();
        EXPECT_FALSE(InputMap_SaveBinding("weapon_fire", "Space"));
        const std::vector<std::string> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "The key for \"weapon_fire\" could not be saved: " + profileDir + "/input.map: " +
                                c.reason + ".\ninput.map keeps the keys it had.");
        EXPECT_EQ(ReadProfile("input.map"), kSaveFixture);
    }
    EXPECT_FALSE(std::filesystem::is_symlink(profileDir + "/temp.map")) << "the scratch file goes";
}

// Two blocks of one sink are two ways to the same action: the arrow key and the keypad's 4.
const char kTwoWaysFixture[] =
    "steer_left {\n"
    "\t+ keyboard GreyLeftArrow\n"
    "}\n"
    "\n"
    "steer_left {\n"
    "\t+ keyboard LeftArrow\n"
    "}\n"
    "\n"
    "steer_right {\n"
    "\t+ keyboard GreyRightArrow\n"
    "}\n"
    "\n";

TEST_F(InputMapTest, RebindingReplacesTheShownKeyOnlyAndTheOtherWaysStillWork) {
    WriteData("input.map", kTwoWaysFixture);
    WriteData("gamekey.map", "");
    char key[64] = {};
    ASSERT_TRUE(InputMap_GetKeyboardBinding("steer_left", key, sizeof key));
    EXPECT_STREQ(key, "GreyLeftArrow") << "the row shows the first way";

    ASSERT_TRUE(InputMap_SaveBinding("steer_left", "O"));
    const std::string map = ReadProfile("input.map");
    EXPECT_EQ(map,
              "steer_left {\n\t+ keyboard O\n}\n\n"
              "steer_left {\n\t+ keyboard LeftArrow\n}\n\n"
              "steer_right {\n\t+ keyboard GreyRightArrow\n}\n\n");
    ASSERT_TRUE(InputMap_GetKeyboardBinding("steer_left", key, sizeof key));
    EXPECT_STREQ(key, "O");
    EXPECT_FALSE(std::filesystem::exists(profileDir + "/temp.map"));

    // In the game: O and the keypad's 4 turn left, the arrow key no longer does.
    Input_Init();
    struct Case {
        const char* key;
        int turns;
    } cases[] = {{"O", 1}, {"LeftArrow", 1}, {"GreyLeftArrow", 0}, {"GreyRightArrow", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(c.key, true);
        Frame();
        EXPECT_EQ(InputSink.steer_left, c.turns);
        Key(c.key, false);
        Frame();
        Frame();  // a key let go is seen up from the frame after
        EXPECT_EQ(InputSink.steer_left, 0);
    }
    Input_Close();

    // Binding the row to the key another way already has leaves that way once, not twice.
    ASSERT_TRUE(InputMap_SaveBinding("steer_left", "LeftArrow"));
    EXPECT_EQ(ReadProfile("input.map"),
              "steer_left {\n\t+ keyboard LeftArrow\n}\n\n"
              "steer_right {\n\t+ keyboard GreyRightArrow\n}\n\n");

    // An action the file gives no key gets a block of its own.
    ASSERT_TRUE(InputMap_SaveBinding("jump", "E"));
    EXPECT_NE(ReadProfile("input.map").find("jump {\n\t+ keyboard E\n}\n"), std::string::npos);
    ASSERT_TRUE(InputMap_GetKeyboardBinding("jump", key, sizeof key));
    EXPECT_STREQ(key, "E");
}

TEST_F(InputMapTest, KeyboardBindingIsGivenForHoldSinksAndWeaponCycleOnly) {
    WriteData("input.map", std::string(kSaveFixture) + Block("weapon_cycle", "+ keyboard Tab\n+ keyboard R\n") +
                               Block("eject", "+ keyboard B\n"));
    struct Case {
        const char* sink;
        const char* key;
    } cases[] = {{"weapon_fire", "Insert"}, {"jump", "E"}, {"weapon_cycle", "R"}, {"eject", "kept"}, {"turbo", "kept"}};
    for (const Case& c : cases) {
        char key[64] = "kept";
        InputMap_GetKeyboardBinding(c.sink, key, sizeof key);
        EXPECT_STREQ(key, c.key) << c.sink;
    }
}

// A player whose joystick map names a stick that is not there pushes OK: "Disable Joystick" is
// the JOYSTICK page's choice from then on, kept in his settings, and the next program start does
// not warn again. A stick his own key map names leaves the page's choice alone.
TEST_F(InputMapTest, OkOnAStickTheJoystickMapNamesChoosesNoJoystickInTheSettings) {
    std::string error;
    ASSERT_TRUE(content::WriteKeyMaps(dataDir, &error)) << error;
    ShellServices_Reset();  // the joystick page's list, as the shell has it
    auto chosenMap = [] { return Bytes_I32(PlayerDef_Record() + kPlayerDefOffJoystickMap); };
    // The stick map the page's choice names, as the shell hands it on at start-up.
    auto choose = [&](int32_t index) {
        Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffJoystickMap, uint32_t(index));
        Input_SetControllerProfileName(Shell_JoystickMaps()[index].file);
    };
    choose(1);  // "Default Joystick Map"
    Input_Init();
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The input device \"joystick1\" does not exist", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("on the JOYSTICK page of the options (OPTIONS, INPUT CONFIGURATION, JOYSTICK)"),
              std::string::npos) << boxes[0];
    for (const char* foreign : {"Windows", "Control Panel", "in the shell"})
        EXPECT_EQ(boxes[0].find(foreign), std::string::npos) << foreign;
    EXPECT_EQ(chosenMap(), 0);
    EXPECT_STREQ(Input_ControllerProfileName(), "NULL");
    const std::string stored = ReadProfile(kPlayerDefFile);
    ASSERT_EQ(stored.size(), kPlayerDefSize);
    EXPECT_EQ(Bytes_I32(reinterpret_cast<const uint8_t*>(stored.data()) + kPlayerDefOffJoystickMap), 0);

    // The next program start: the settings read from the file, nothing of the run kept.
    Input_Close();
    InputMap_ForgetDisabledDevices();
    choose(1);
    PlayerDef_Read();
    ASSERT_EQ(chosenMap(), 0);
    choose(chosenMap());
    Input_Init();
    EXPECT_TRUE(Boxes().empty());

    // With a stick and its map chosen, a second stick only the player's key map names warns and
    // is off for the run; the page's choice stays.
    Input_Close();
    PlatJoyCaps caps;
    caps.buttons = 2;
    Plat_ScriptJoyConnect(0, caps, false);
    choose(1);
    WriteProfile("input.map", Block("jump", "+ joystick2 Button1\n"));
    Input_Init();
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The input device \"joystick2\" does not exist", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("OPTIONS, INPUT CONFIGURATION"), std::string::npos) << boxes[0];
    EXPECT_EQ(chosenMap(), 1);
    EXPECT_STREQ(Input_ControllerProfileName(), "joystick");
}

TEST_F(InputMapTest, TheSampleWorldsMapsBindKeysMouseAndStickWithoutComplaint) {
    std::string error;
    ASSERT_TRUE(content::WriteKeyMaps(dataDir, &error)) << error;
    PlatJoyCaps caps;
    caps.buttons = 2;
    Plat_ScriptJoyConnect(0, caps, false);
    Input_SetControllerProfileName("joystick");  // the player chose the default stick map
    Input_Init();
    EXPECT_TRUE(Boxes().empty());
    bool enabled = false;
    const char* name = nullptr;
    ASSERT_TRUE(InputMap_DeviceInfo(2, &enabled, &name));
    EXPECT_STREQ(name, "joystick1");
    EXPECT_TRUE(enabled);

    Key("Q", true);
    Key("LeftArrow", true);
    Post(WM_LBUTTONDOWN, 1);
    Plat_ScriptJoyAxis(0, 0, 65535);
    Frame();
    EXPECT_EQ(InputSink.throttle_up, 1);
    EXPECT_EQ(InputSink.steer_left, 1);
    EXPECT_EQ(InputSink.weapon_fire, 1);
    EXPECT_GT(InputSink.steer, 60000) << "the stick steers";
    Key("One", true);
    Frame();
    EXPECT_EQ(InputSink.mode_select[1], 1);
    EXPECT_EQ(InputSink.group_select[1], 0);
    Key("One", false);
    Key("LeftControl", true);
    Key("One", true);
    Frame();
    EXPECT_EQ(InputSink.group_select[1], 1);
    EXPECT_EQ(InputSink.mode_select[1], 0);
}

// In the command view the mouse's buttons are the cursor's: with the sample world's maps the left
// button selects there (cmd_lhold) and fires nowhere, the right one clears the selection and
// fires no special weapon; Insert and the stick's button still fire, and out of that view the
// left button fires again, unless the cursor rests on a row of the command menu, which the
// click presses.
TEST_F(InputMapTest, InTheCommandViewTheMouseButtonsCommandAndOnlyKeysAndSticksFire) {
    std::string error;
    ASSERT_TRUE(content::WriteKeyMaps(dataDir, &error)) << error;
    PlatJoyCaps caps;
    caps.buttons = 2;
    Plat_ScriptJoyConnect(0, caps, false);
    Input_SetControllerProfileName("joystick");
    Input_Init();
    ASSERT_TRUE(Boxes().empty());
    const int32_t viewKind = Camera_Current().viewKind;
    // The display's last step: a screen, the cursor on the menu's first row or off every row.
    GraphicBuffer screen{};
    MenuRect& firstRow = CommandMenu_Instance().rows[0];
    const MenuRect keptRow = firstRow;
    firstRow = MenuRect{10, 100, 156, 108};
    enum Cursor { kNoDisplay, kOnRow, kOffRows };
    struct Case {
        const char* what;
        int32_t viewKind;
        std::function<void()> press, release;
        uint8_t fire, special, select;
        Cursor cursor;
    };
    const Case cases[] = {
        {"left button, command view", kViewKindOverview, [this] { Post(WM_LBUTTONDOWN, 1); }, [this] { Post(WM_LBUTTONUP); },
         0, 0, 1, kNoDisplay},
        {"right button, command view", kViewKindOverview, [this] { Post(WM_RBUTTONDOWN, 2); }, [this] { Post(WM_RBUTTONUP); },
         0, 0, 0, kNoDisplay},
        {"Insert, command view", kViewKindOverview, [this] { Key("Insert", true); }, [this] { Key("Insert", false); }, 1, 0, 0,
         kNoDisplay},
        {"stick button, command view", kViewKindOverview, [] { Plat_ScriptJoyButton(0, 0, true); },
         [] { Plat_ScriptJoyButton(0, 0, false); }, 1, 0, 0, kNoDisplay},
        {"left button, cockpit", kViewKindCockpit, [this] { Post(WM_LBUTTONDOWN, 1); }, [this] { Post(WM_LBUTTONUP); }, 1, 0,
         1, kNoDisplay},
        {"right button, cockpit", kViewKindCockpit, [this] { Post(WM_RBUTTONDOWN, 2); }, [this] { Post(WM_RBUTTONUP); }, 0, 1,
         0, kNoDisplay},
        {"left button on a menu row, cockpit", kViewKindCockpit, [this] { Post(WM_LBUTTONDOWN, 1); },
         [this] { Post(WM_LBUTTONUP); }, 0, 0, 1, kOnRow},
        {"left button beside the menu, cockpit", kViewKindCockpit, [this] { Post(WM_LBUTTONDOWN, 1); },
         [this] { Post(WM_LBUTTONUP); }, 1, 0, 1, kOffRows},
        {"right button on a menu row, cockpit", kViewKindCockpit, [this] { Post(WM_RBUTTONDOWN, 2); },
         [this] { Post(WM_RBUTTONUP); }, 0, 1, 0, kOnRow},
        {"Insert on a menu row, cockpit", kViewKindCockpit, [this] { Key("Insert", true); },
         [this] { Key("Insert", false); }, 1, 0, 0, kOnRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera_Current().viewKind = c.viewKind;
        HudContext& display = Hud_Context();
        display.buffer = c.cursor == kNoDisplay ? nullptr : &screen;
        display.cursorX = c.cursor == kOnRow ? 40 : 300;
        display.cursorY = 104;
        c.press();
        Frame();
        EXPECT_EQ(InputSink.weapon_fire, c.fire);
        EXPECT_EQ(InputSink.weapon_special, c.special);
        EXPECT_EQ(InputSink.cmd_lhold, c.select);
        c.release();
        Frame();
        Frame();
        EXPECT_EQ(InputSink.weapon_fire, 0);
    }
    Camera_Current().viewKind = viewKind;
    Hud_Context().buffer = nullptr;
    firstRow = keptRow;
}

}  // namespace
