// Game keys: reading "gamekey.map", the dispatch rules and the typed words.
#include <string>
#include <utility>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrenv.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/seams/net.h"
#include "core/seams/shell.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/gamekeys.h"
#include "interface/hudbasic.h"
#include "interface/keymap_fixture.h"
#include "interface/objectivepanel.h"
#include "keymaps.h"
#include "platform/filedialog.h"
#include "render/graphicdriver.h"
#include "render/renderstats.h"
#include "interface/bare_world.h"
#include "support/world_reset.h"

namespace {

std::vector<std::string> g_calls;
bool g_network = false;
bool g_deathmatch = false;
int32_t g_firstSetting = 0;

// The keys drive the real camera, screen tint, mission timer and information panel; every
// dispatch and typed key notes what changed of them among the calls, next to the seams' own.
class GameKeyTest : public KeyMapFixture {
protected:
    void SetUp() override {
        ResetWorldForTest();
        KeyMapFixture::SetUp();
        StartBareWorld(cls_);
        g_calls.clear();
        g_network = g_deathmatch = false;
        g_firstSetting = 0;
        net_ = Seam_Net();
        shell_ = Seam_Shell();
        Seam_Net().isNetworkGame = [] { return g_network; };
        Seam_Net().isDeathmatch = [] { return g_deathmatch; };
        Seam_Shell().pauseToggle = [] { g_calls.push_back("pause"); };
        Seam_Shell().saveScreenshot = [] { g_calls.push_back("screenshot"); };
        GameKeyActions& a = GameKey_Actions();
        a.inGameMenu = [] { g_calls.push_back("menu"); };
        a.chatToggle = [] { g_calls.push_back("chat"); };
        a.allyToggle = [] { g_calls.push_back("ally"); };
        a.firstGameSetting = [] { return g_firstSetting; };
        // The 2-D view and the editor's toggle are there (the latter is the camera's one mode
        // above 9).
        Camera_SetTwoDViewSource([] { return true; });
        Camera_EditorSource().available = [] { return true; };
        // The camera starts on an object that is not the user's, in the chase view.
        Camera_SetMode(Object(false), kCameraChase);
        ScreenTint_Instance().Reset();
        MissionTimer_Instance().Hide();
        ObjectivePanel_Instance().infoMode = 0;
        Snap();
        Game_SetState(5);
    }
    void TearDown() override {
        Seam_Net() = net_;
        Seam_Shell() = shell_;
        App_Globals().driverKind = 1;
        App_Globals().fullScreen = true;
        CmdLine_Globals().editor = false;
        Camera_SetTwoDViewSource(nullptr);
        Camera_ResetEditorSource();
        MissionTimer_Instance().Hide();
        ScreenTint_Instance().Reset();
        ObjectivePanel_Instance().infoMode = 0;
        GameKey_Reset();
        TearDownWorldForTest(GameObject_List(), roots_, {});
        Graphic_FreeBuffer(&g_graphicDriver.screen);
        g_graphicDriver.screen = GraphicBuffer{};
        KeyMapFixture::TearDown();
    }
    std::vector<std::string> Calls() { return std::exchange(g_calls, {}); }
    uint32_t Flags() { return Bytes_U32(settings + kPlayerDefFlags); }
    void Dispatch(int id) {
        GameKey_Dispatch(id);
        Watch();
    }
    void Type(const char* word, uint16_t modifiers = 0x300) {
        for (const char* p = word; *p; ++p) {
            GameKey_Type(static_cast<uint16_t>(modifiers | *p));
            Watch();
        }
    }
    // A game object with an entity of its own; the user's when user is set (the game objects
    // take an object whose entity has the user flag as the user's).
    GameObject* Object(bool user) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, user ? "user" : "thing");
        e->flags |= (1u << kEntityTeamShift) | (user ? kEntityUser : 0u);
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* object = GameObject_New<GameObject>(e, &cls_);
        object->radius = 2.0f;
        return object;
    }
    // The user gets an object, or loses the one he has.
    void SetUser(bool has) {
        if (has && !GameObject_GetUser()) Object(true);
        if (!has) delete GameObject_GetUser();
        ASSERT_EQ(GameObject_GetUser() != nullptr, has);
    }
    // The user's class's flag word.
    void SetClassFlags(uint32_t flags) { cls_.classFlags = flags; }
    void PutCameraInMode(int32_t mode) {
        ASSERT_EQ(Camera_SetMode(nullptr, mode), 1);
        Snap();
    }

private:
    struct Seen {
        int32_t mode;
        const GameObject* followed;
        uint8_t timerShown, infoMode;
    };
    Seen Now() const {
        return {Camera_ModeId(), Camera_Current().followed, MissionTimer_Instance().show,
                ObjectivePanel_Instance().infoMode};
    }
    void Snap() { seen_ = Now(); }
    // Notes what changed since the last look: a flash of the tint (then washed off), the
    // camera's mode or followed object, the timer shown or hidden, the information mode.
    void Watch() {
        ScreenTint& tint = ScreenTint_Instance();
        if (tint.level > 0.0f) {
            g_calls.push_back("flash " + std::to_string(tint.colour[0]) + " " + std::to_string(tint.colour[1]) + " " +
                              std::to_string(tint.colour[2]));
            tint.Reset();
        }
        const Seen now = Now();
        if (now.mode != seen_.mode || now.followed != seen_.followed) {
            const GameObject* user = GameObject_GetUser();
            g_calls.push_back("camera " + std::to_string(now.mode) +
                              (now.followed == nullptr ? " none" : now.followed == user ? " user" : " other"));
        }
        if (now.timerShown != seen_.timerShown) g_calls.push_back("timer");
        if (now.infoMode != seen_.infoMode) g_calls.push_back("info");
        seen_ = now;
    }

    NetSeam net_{};
    ShellSeam shell_{};
    PlainClass cls_;
    std::vector<Entity*> roots_;
    Seen seen_{};
};

TEST_F(GameKeyTest, SequencesAddTheirKeyCodes) {
    struct Case {
        const char* sequence;
        int64_t code;
        int bad;
    } cases[] = {
        {"Control+s", 371, 0},        {"Pause", 511, 0},     {"Control+Pause", 767, 0}, {"Keypad5", 53, 0},
        {"shift+alt+F12", 1724, 0},   {"S", 115, 0},         {"F1", 177, 0},           {"Control+Banana", 256, 1},
        {"+", -1, 0},                 {"Esc", 27, 0},
    };
    for (const Case& c : cases) {
        int bad = 0;
        EXPECT_EQ(GameKey_SequenceCode(c.sequence, &bad), c.code) << c.sequence;
        EXPECT_EQ(bad, c.bad) << c.sequence;
    }
    // A long sequence is summed without wrapping.
    std::string many = "Alt";
    for (int i = 0; i < 60; ++i) many += "+Alt";
    EXPECT_EQ(GameKey_SequenceCode(many.c_str(), nullptr), 61 * 1024);
}

TEST_F(GameKeyTest, MapFileProblemsWarnAndReadingGoesOn) {
    WriteData("gamekey.map",
              "# views\n"
              "COCKPIT_VIEW F1\n"
              "TRACK_VIEW\n"                 // 3: read error
              "TRACK_VIEW +\n"               // 4: bad sequence
              "TRACK_VIEW Control+Banana\n"  // 5: not a key name, then Control alone is bound
              "WARP_VIEW F2\n"               // 6: no such game key
              "cockpit_view F1\n"            // 7: same id, silent
              "FREE_EYE_VIEW F1\n"           // 8: another id, warns and keeps the first
              "PAUSE_GAME Pause\n"
              "SAVE_SCREEN Alt+Alt+Alt+Alt+Alt\n"  // 5120: past the table, ignored
              "RADAR_TOGGLE Escape\n");      // 11: Escape is MAIN_MENU already
    GameKey_LoadMap();
    EXPECT_EQ(Boxes(), std::vector<std::string>({
                           "gamekey.map error: line 3, read error.",
                           "gamekey.map error: line 4, bad sequence.",
                           "gamekey.map error: line 5, not a valid key name.",
                           "gamekey.map error: line 6, no gamekey WARP_VIEW.",
                           "gamekey.map error: line 8, multiple defines \"FREE_EYE_VIEW\".",
                           "gamekey.map error: line 11, multiple defines \"RADAR_TOGGLE\".",
                       }));
    EXPECT_EQ(GameKey_Translate(177), kGameKeyCockpitView);
    EXPECT_EQ(GameKey_Translate(256), kGameKeyTrackView);
    EXPECT_EQ(GameKey_Translate(511), kGameKeyPauseGame);
    EXPECT_EQ(GameKey_Translate(27), kGameKeyMainMenu);
    EXPECT_EQ(GameKey_Translate(0), 0);
    EXPECT_EQ(GameKey_Translate(5120), 0);

    std::remove((dataDir + "/gamekey.map").c_str());
    GameKey_Reset();
    GameKey_LoadMap();
    EXPECT_EQ(Boxes(), std::vector<std::string>({"gamekey.map error: can't open file."}));
    EXPECT_EQ(GameKey_Translate(27), kGameKeyMainMenu) << "Escape stays bound";
}

// The world's own "gamekey.map" reads without a warning and gives every game key that does
// something a key: a player who missed a radio message can hear it again, and the frame-rate
// counter and the other toggles are within reach.
TEST_F(GameKeyTest, TheSampleMapBindsEveryGameKeyThatActs) {
    WriteData("gamekey.map", content::GameKeyMapText());
    GameKey_LoadMap();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    std::vector<int> bound(size_t(kGameKeyLastId) + 1, 0);
    for (int code = 1; code <= kGameKeyMaxCode; ++code) {
        const int id = GameKey_Translate(code);
        ASSERT_TRUE(id >= 0 && id <= kGameKeyLastId) << "key " << code << " gives game key " << id;
        bound[size_t(id)] = code;
    }
    // 12, 13, 30 and 31 do nothing; 37 and 43 have no name.
    for (int id = 1; id <= kGameKeyLastId; ++id) {
        if (id == 12 || id == 13 || id == 30 || id == 31 || id == 37 || id == 43) continue;
        EXPECT_NE(bound[size_t(id)], 0) << "game key " << id << " has no key";
    }
    EXPECT_EQ(GameKey_Translate('r'), kGameKeyRepeatAudio);
}

TEST_F(GameKeyTest, ProcessDispatchesTheFramesKeyEventAndNeverNoKey) {
    WriteData("gamekey.map", "PAUSE_GAME Pause\nSAVE_SCREEN F11\n");
    GameKey_LoadMap();
    InputKeyEvent = 0;
    EXPECT_EQ(GameKey_Process(), 0);
    InputKeyEvent = 511;
    EXPECT_EQ(GameKey_Process(), kGameKeyPauseGame);
    EXPECT_EQ(GameKey_Last(), kGameKeyPauseGame);
    InputKeyEvent = 187;
    App_Globals().driverKind = 1;
    GameKey_Process();  // hardware rendering: no screenshot
    App_Globals().driverKind = 0;
    GameKey_Process();
    EXPECT_EQ(Calls(), std::vector<std::string>({"pause", "screenshot"}));
}

TEST_F(GameKeyTest, ViewsFollowTheUserObjectAndItsClass) {
    Dispatch(1);  // no object, camera at 9 or below: the view stays
    Dispatch(9);
    PutCameraInMode(kCameraEditorToggle);
    Dispatch(5);  // no object, camera above 9: back to the free view
    SetUser(true);
    Dispatch(3);
    Dispatch(kGameKeyTwoDView);  // only with the editor
    CmdLine_Globals().editor = true;
    Dispatch(kGameKeyTwoDView);
    SetClassFlags(0x20);
    Dispatch(4);
    Dispatch(38);
    // The menu and the radar are not among the ids the class flag blocks.
    Dispatch(kGameKeyMainMenu);
    Dispatch(kGameKeyRadarToggle);
    EXPECT_FALSE(GameKey_RadarShown());
    EXPECT_EQ(Calls(), std::vector<std::string>({"camera 9 none", "camera 9 none", "camera 3 user",
                                                 "camera 6 user", "menu"}));
    SetClassFlags(0);
    Dispatch(38);
    Dispatch(4);
    EXPECT_EQ(Calls(), std::vector<std::string>({"info", "camera 4 user"}));
    EXPECT_EQ(ObjectivePanel_Instance().infoMode, 1);
    EXPECT_EQ(Camera_ViewKind(), kViewKindChase);
}

TEST_F(GameKeyTest, NetworkRules) {
    g_network = true;
    // Without a user object only the two exits act, and both go back to the shell.
    for (int id : {kGameKeyPauseGame, kGameKeyMainMenu, kGameKeyChatToggle, 1}) Dispatch(id);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Game_GetState(), 5);
    Dispatch(kGameKeyExitSimSucceed);
    EXPECT_EQ(Game_GetState(), 2);
    Game_SetState(5);
    Dispatch(kGameKeyExitSimFail);
    EXPECT_EQ(Game_GetState(), 2);

    Game_SetState(5);
    SetUser(true);
    Dispatch(kGameKeyExitSimSucceed);
    Dispatch(kGameKeyPauseGame);
    EXPECT_EQ(Game_GetState(), 5) << "no exit and no pause while the user has an object";
    Dispatch(kGameKeyChatToggle);
    Dispatch(kGameKeyAllieToggle);
    g_deathmatch = true;
    Dispatch(kGameKeyAllieToggle);
    EXPECT_EQ(Calls(), std::vector<std::string>({"chat", "ally"}));

    g_network = false;
    Dispatch(kGameKeyChatToggle);
    Dispatch(kGameKeyExitSimSucceed);
    EXPECT_EQ(Game_GetState(), 1);
    Dispatch(kGameKeyExitSimFail);
    EXPECT_EQ(Game_GetState(), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GameKeyTest, ArcadeModeAndSkipLinesNeedTheirSwitches) {
    Dispatch(kGameKeyToggleArcadeMode);
    EXPECT_EQ(Flags() & 1, 0u);
    CmdLine_Globals().editor = true;
    Dispatch(kGameKeyToggleArcadeMode);
    EXPECT_EQ(Flags() & 1, 1u);
    // The line skip is a switch of the software driver only: not on the hardware one.
    App_Globals().driverKind = 1;
    Dispatch(kGameKeySkipLines);
    EXPECT_EQ(settings[66], 0);
    App_Globals().driverKind = 0;
    Dispatch(kGameKeySkipLines);
    EXPECT_EQ(settings[66], 1);
    // The frame-rate key switches the statistics overlay; the plain counter is the settings' own.
    const bool counter = Game_Globals().fps.draw;
    for (const bool shown : {true, false}) {
        Dispatch(kGameKeyToggleFramerate);
        EXPECT_EQ(RenderStats_State().on, shown);
        EXPECT_EQ(Game_Globals().fps.draw, counter);
    }
}

TEST_F(GameKeyTest, TypedWordsNeedExactlyControlAndShift) {
    Type("kelvor", 0x200);
    Type("kelvor", 0x700);
    Type("kelvor", 0x100);
    EXPECT_EQ(Flags(), 0u);
    Type("xyzKELVOR");
    EXPECT_EQ(Flags(), kCheatFreeBuilding);
    EXPECT_EQ(GameKey_CheatFlags(), kCheatFreeBuilding);
    Type("kelvor");
    Type("fenquil");
    EXPECT_EQ(Flags(), kCheatRevealAll);
    EXPECT_EQ(Calls(), std::vector<std::string>({"flash 255 255 255", "flash 102 102 102", "flash 255 0 255"}));

    Type("ridmal");
    EXPECT_TRUE(GameKey_VerboseDiagnostics());
    const int waves = Terrain_Environment().waves;
    Type(kTypedWordWaves);
    EXPECT_NE(Terrain_Environment().waves, waves);

    // The timer word acts only in a network game without a time limit; cheats never do.
    Type(kTypedWordTimer);
    g_network = true;
    EXPECT_EQ(GameKey_CheatFlags(), 0u);
    Type("mupsa");
    g_firstSetting = 10;
    Type(kTypedWordTimer);
    g_firstSetting = 0;
    Type(kTypedWordTimer);
    EXPECT_EQ(Calls(), std::vector<std::string>({"timer"}));
    EXPECT_EQ(Flags(), kCheatRevealAll);
}

// The load and save keys open the saved-game dialogs, in a window outside a network game only.
TEST_F(GameKeyTest, TheLoadAndSaveKeysOpenTheSavedGameDialogs) {
    FileDialogRequest asked;
    struct Case {
        bool fullScreen, network;
    } closed[] = {{true, false}, {false, true}};
    for (const Case& c : closed) {
        App_Globals().fullScreen = c.fullScreen;
        g_network = c.network;
        SetUser(true);  // a network game's keys act only with an object
        Plat_ResetFileDialog();
        Dispatch(kGameKeyLoadGame);
        Dispatch(kGameKeySaveGame);
        EXPECT_FALSE(Plat_LastFileDialog(&asked)) << c.fullScreen << c.network;
    }
    App_Globals().fullScreen = false;
    g_network = false;
    SetUser(false);
    Plat_ResetFileDialog();
    Dispatch(kGameKeyLoadGame);  // cancelled headless: the state stays
    ASSERT_TRUE(Plat_LastFileDialog(&asked));
    EXPECT_EQ(asked.title, "Load Gravenholt Saved Game");
    EXPECT_EQ(Game_GetState(), 5);
    Plat_ResetFileDialog();
    Dispatch(kGameKeySaveGame);
    ASSERT_TRUE(Plat_LastFileDialog(&asked));
    EXPECT_EQ(asked.defaultExtension, "sav");
    EXPECT_NE(asked.title.find("Save"), std::string::npos) << asked.title;
}

}  // namespace
