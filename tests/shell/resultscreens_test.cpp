// The mission result screens on a headless main window: each picture is one colour, so the
// picture a screen chose shows at a point no widget covers. A script of steps clicks and types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "shell_pictures.h"
#include "ai/aimission.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectslot.h"
#include "Objkr/entity.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "shell/hubmenus.h"
#include "shell/resultscreens.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "screen_script.h"
#include "widget_fixture.h"
#include "conductor/app.h"
#include "support/trace_capture.h"

namespace {

using namespace screen_script;

// Button centres.
constexpr int kTopLeftX = 50, kTopY = 17;
// The button at kTopRightX and kTopY is REPLAY MISSION on the failed screen; the won-screen tests
// also click there to leave, and the game state ends at 2 in every case.
constexpr int kTopRightX = 560;
// To Main Menu sits at the top centre on both result screens.
constexpr int kMainMenuX = 320, kMainMenuY = 15;
constexpr int kBottomY = 462;
// With kBottomY this is where LOAD GAME lies on the failed screen and "Mission Result" on the won
// screen.
constexpr int kBottomRightX = 540;
// Look reads the picture colour here, so whatever picture a screen drew can be told apart by this
// one pixel.
constexpr int kPictureX = 20, kPictureY = 250;  // no widget covers it

// A picture file under the test root and the single colour that fills it.
struct Picture {
    const char* path;
    uint32_t rgb;
};
// The colours are all different, so one pixel names the picture; SetUp writes plover.bmp at 48 by
// 32 and the rest at 640 by 480.
const Picture kPictures[] = {
    {"bitmap/failed.bmp", 0x802020},  {"bitmap/death.bmp", 0x400000}, {"bitmap/svtlose.bmp", 0x804000},
    {"bitmap/svtdeath.bmp", 0x402000}, {"bitmap/win.bmp", 0x208020},   {"bitmap/svtwin.bmp", 0x206060},
    {"bitmap/won02b.bmp", 0x2020C0},  {"bitmap/wons8.bmp", 0x6060C0},  {"bitmap/won18.bmp", 0xA0A0A0},
    {"bitmap/plover.bmp", 0xC0C020},
};
// The first entry whose path contains the name wins, so order matters: "death" finds
// bitmap/death.bmp before bitmap/svtdeath.bmp, and "win" finds bitmap/win.bmp before
// bitmap/svtwin.bmp.
uint32_t PictureColour(const char* name) {
    for (const Picture& p : kPictures)
        if (std::strstr(p.path, name)) return p.rgb;
    // No match gives 0, which a test would then compare as black.
    return 0;
}

// The player's own craft as the world makes it: an object on the entity flagged as the user's.
class PlayerCraft {
public:
    // The entity is flagged as the user's and added to the world before the object is built on it
    // with the plain class below.
    PlayerCraft() {
        entity_ = Entity_New(nullptr);
        entity_->flags |= kEntityUser;
        Entities_Add(entity_, 0, nullptr, nullptr);
        object_ = GameObject_New<GameObject>(entity_, &class_);
    }
    // Each case's craft is gone by the end of its loop pass, whether or not the case lost it.
    ~PlayerCraft() { Lose(); }
    PlayerCraft(const PlayerCraft&) = delete;
    PlayerCraft& operator=(const PlayerCraft&) = delete;
    // The craft is destroyed: the player is dead.
    void Lose() {
        // A second Lose, such as the destructor after a killed case, does nothing once the object
        // is gone.
        if (!object_) return;
        entity_->classData = nullptr;
        delete object_;
        object_ = nullptr;
        // Entities_RemoveAll clears every entity, not only this craft's.
        Entities_RemoveAll();  // the entity's record goes, and the entity with it
    }

private:
    // A minimal object class: BuildObject makes a plain GameObject and Derive yields no subclass.
    class Plain : public GameObjectClass {
    public:
        GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
        GameObjectClass* Derive(const char*) override { return nullptr; }
    };
    Plain class_;
    Entity* entity_ = nullptr;
    GameObject* object_ = nullptr;
};

// The mission ends as a script ends it, naming its debriefing (null: none); the shell then reads
// the name the driver kept.
void EndMission(bool failed, const char* debrief) {
    // The mission named "empty" is made, told to fail or succeed with the debriefing name, run
    // once with the clock at 1.0, then shut down; the shell reads the name afterwards.
    AiMission* mission = AiMission_CreateByName("empty");
    // ASSERT_NE in this void helper returns from the helper only, so the calling test goes on
    // after a failure.
    ASSERT_NE(mission, nullptr);
    if (failed) FailMission(0.0f, debrief);
    else SucceedMission(0.0f, debrief);
    Clock_SetTime(1.0f);
    mission->Execute();
    Mission_Shutdown();
}

// The failed screen's title for whoever runs the tests: a few login names have titles of their own.
std::string FailedTitle() {
    // Shell_LoginTitle gives null for logins without a title of their own, as the login test
    // checks case by case.
    const char* own = Shell_LoginTitle(Plat_UserLoginName());
    return own ? own : "MISSION FAILED";
}

// Far taller than the failed screen's panel in any font.
std::string LongText() {
    std::string text;
    // 300 numbered lines, each ending in CR LF; the panel text is compared to this whole string,
    // line ends included.
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// Each test writes the pictures and descriptions into the test root, then drives the shell through
// g_script, one step per frame the shell runs.
class ResultScreenTest : public widgets_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        std::string error;
        for (const Picture& p : kPictures) {
            // Only the plover picture is small, so it can lie over part of a screen without hiding
            // the picture point.
            const content::RgbPicture picture = std::strstr(p.path, "plover") ? content::BlankPicture(48, 32, p.rgb)
                                                                               : content::BlankPicture(640, 480, p.rgb);
            ASSERT_TRUE(content::WriteBytesFile(root + "/" + p.path, content::BmpBytes(picture, 8), &error)) << error;
        }
        // The .des files are debriefings and code notes; the .txt files are names a player types
        // on the failed screen.
        Install({{"debrief.des", "The base held."},
                 {"long.des", LongText()},
                 {"short.des", "Short."},
                 {"plover.des", "A note on plovers."},
                 {"mudskate.des", "A note on mud."},
                 {"thistle.des", "A note on thistles."},
                 {"long.txt", "A file a player can name."},
                 {"short.txt", "Another."},
                 {"ping.wav", widgets_test::ToneFile(10.0f)}});
        App_Globals().mainWindow = main;
        Game_SetState(5);
        // The script and log are cleared so steps or log lines from an earlier test cannot run or
        // be counted here.
        g_script = Script{};
        g_log.clear();
        // Each frame the shell runs calls RunStep, which is how the queued clicks, keys and
        // records reach the open screens.
        ShellDriver_Services().frame = RunStep;
    }
    void TearDown() override {
        App_Globals().mainWindow = 0;
        WidgetTest::TearDown();
    }
    // The script is replaced outright, so any steps left from a previous run are dropped.
    void Play(std::vector<Step> steps) {
        g_script = Script{};
        g_script.steps = std::move(steps);
    }
    // The entry at index in the side's mission table; callers use its file as the map name.
    static const MissionEntry& Mission(int side, int index) {
        int count = 0;
        return Shell_MissionTable(side, &count)[index];
    }
    // Null when no dialog is current; Look then returns an empty Seen.
    static ShellScreen* Current() { return Shell_ScreenOf(Shell_GetCurrentDialog()); }
    // What the current screen shows: its visible buttons' captions and labels' texts, in order,
    // and its panel's text when it shows.
    struct Seen {
        std::vector<std::string> buttons;
        std::vector<std::string> labels;
        std::string panel;
        // The scroll buttons are told apart by their caption "NULL" and are kept out of the button
        // list.
        bool scrolls = false;  // the scroll buttons show
        uint32_t picture = 0;  // the colour at the picture point
        // The template of the last running screen: while the save and load screen runs over the
        // failed screen, this is kTemplateSaveLoad.
        int screen = 0;        // the innermost template
    };
    Seen Look() const {
        Seen seen;
        const ShellScreen* screen = Current();
        // With no screen, every field keeps its default: empty lists, no panel, picture 0 and
        // screen 0.
        if (!screen) return seen;
        for (const ShellScreen::Button& b : screen->buttons)
            if (b.widget->visible) {
                if (std::strcmp(b.widget->caption, "NULL") == 0) seen.scrolls = true;
                else seen.buttons.push_back(b.widget->caption);
            }
        for (const auto& label : screen->labels)
            if (label->visible) seen.labels.push_back(label->text);
        if (const ShellTextPanel* panel = screen->TextPanel(); panel && panel->visible) seen.panel = panel->text;
        seen.picture = At(kPictureX, kPictureY);
        // Shell_RunningCount minus one picks the innermost of the running screens.
        seen.screen = Shell_Running(Shell_RunningCount() - 1).templateId;
        return seen;
    }
    // The step captures the vector by pointer, so the vector must outlive the run of the script.
    Step Record(std::vector<Seen>* into) const {
        return [this, into] { into->push_back(Look()); };
    }
};

// ---- mission failed -----------------------------------------------------------------------------

TEST_F(ResultScreenTest, TheFailedScreenShowsItsPictureAndTextByCampaignAndFate) {
    struct Case {
        const char* name;
        std::string map;
        bool alive;
        const char* debrief;
        const char* picture;
        std::string text;
        int index;
    };
    // Campaign 1 shows failed or death, campaign 2 svtlose or svtdeath, training always failed,
    // and a map outside the tables with a debriefing shows that debriefing's text; index is the
    // mission's place in its table.
    const Case cases[] = {
        {"campaign 1, failed", Mission(1, 3).file, true, "nofile", "failed", "The Mission was failed!", 3},
        {"campaign 1, killed", Mission(1, 3).file, false, "nofile", "death", "You were killed in action.", 3},
        {"campaign 2, failed", Mission(2, 2).file, true, "nofile", "svtlose", "The Mission was failed!", 2},
        {"campaign 2, killed", Mission(2, 2).file, false, "nofile", "svtdeath", "You were killed in action.", 2},
        {"training, killed", Mission(3, 1).file, false, "nofile", "failed", "You were killed in action.", 1},
        {"another map, with a debriefing", "sample.qmn", false, "debrief", "failed", "The base held.", 0},
    };
    for (const Case& c : cases) {
        // The map name must be set before the mission ends, since the screen chooses its picture
        // and index from it.
        CmdLine_Globals().mapName = c.map;
        PlayerCraft craft;
        // Losing the craft before the mission ends is what turns "failed" into "killed in action".
        if (!c.alive) craft.Lose();
        EndMission(true, c.debrief);
        // The screen is entered with status 2 and must leave it at 1.
        Shell_State().missionStatus = 2;
        std::vector<Seen> seen;
        // The click at the top left, END MISSION, closes the screen once the record has been
        // taken.
        Play({Wait(), Record(&seen), Click(kTopLeftX, kTopY)});
        Shell_RunFailedScreen();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].picture, widgets_test::Colour(PictureColour(c.picture))) << c.name;
        EXPECT_EQ(seen[0].panel, c.text) << c.name;
        EXPECT_EQ(seen[0].buttons, (std::vector<std::string>{"END MISSION", "REPLAY MISSION", "SAVE GAME", "LOAD GAME",
                                                             "To Main Menu"}))
            << c.name;
        EXPECT_EQ(seen[0].labels, std::vector<std::string>{FailedTitle()}) << c.name;
        EXPECT_FALSE(seen[0].scrolls) << c.name;
        EXPECT_EQ(Shell_State().missionStatus, 1) << c.name;
        EXPECT_EQ(Shell_State().missionIndex, c.index) << c.name;
    }
}

TEST_F(ResultScreenTest, EachFailedScreenButtonEndsTheHandOverAsItSays) {
    struct Case {
        const char* name;
        int x, y;
        int32_t state;
        bool toMainMenu;
        // 0 means the case skips the check of which screen the shell opens next.
        uint32_t shellOpens;  // after state 2: the first screen of the shell
    };
    const Case cases[] = {
        {"REPLAY MISSION", kTopRightX, kTopY, 7, false, 0},
        {"END MISSION", kTopLeftX, kTopY, 2, false, kScreenCampaign1},
        {"To Main Menu", kMainMenuX, kMainMenuY, 2, true, kScreenMain},
    };
    CmdLine_Globals().mapName = Mission(1, 3).file;
    for (const Case& c : cases) {
        // State, toMainMenu and usaIndex are reset for each case, so every button starts from the
        // same place.
        Game_SetState(0);
        Shell_State().toMainMenu = false;
        Shell_State().usaIndex = 3;
        Play({Wait(), Click(c.x, c.y)});
        Shell_ShowMissionFailed();
        EXPECT_EQ(Game_GetState(), c.state) << c.name;
        EXPECT_EQ(Shell_State().toMainMenu, c.toMainMenu) << c.name;
        EXPECT_EQ(Shell_State().nextScreen, kScreenNone) << c.name;
        // No case may end with a "timed out" line in the log.
        EXPECT_TRUE(std::find(g_log.begin(), g_log.end(), "timed out") == g_log.end()) << c.name;
        if (!c.shellOpens) continue;
        // The shell then opens the campaign at the same mission, or the main menu; either way
        // the campaign screen opens at that mission the next time.
        EXPECT_EQ(Shell_ChooseFirstScreen(), c.shellOpens) << c.name;
        // usaIndex stays 3 and missionIndex becomes 3: the campaign screen reopens at the failed
        // mission.
        EXPECT_EQ(Shell_State().usaIndex, 3) << c.name;
        EXPECT_EQ(Shell_State().missionIndex, 3) << c.name;
    }
}

TEST_F(ResultScreenTest, LoadGameThenBackOnTheLoadScreenOpensTheFailedScreenAgain) {
    CmdLine_Globals().mapName = Mission(1, 3).file;
    Game_SetState(0);
    // Both flags are set so the test can see that the failed screen clears them.
    Shell_State().replayIntro = true;
    Shell_State().creditsMovie = true;
    std::vector<Seen> seen;
    // The failed screen, then LOAD GAME opens the save and load screen, whose top-left BACK
    // returns to the failed screen, where END MISSION finally closes it.
    Play({Wait(), Record(&seen), Click(kBottomRightX, kBottomY), Wait(), Record(&seen), Click(kTopLeftX, kTopY), Wait(),
          Record(&seen), Click(kTopLeftX, kTopY)});
    Shell_ShowMissionFailed();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].screen, kTemplateFailed);
    EXPECT_EQ(seen[1].screen, kTemplateSaveLoad);
    EXPECT_EQ(seen[2].screen, kTemplateFailed);
    EXPECT_EQ(Game_GetState(), 2);  // END MISSION on the screen opened again
    EXPECT_FALSE(Shell_State().replayIntro);
    EXPECT_FALSE(Shell_State().creditsMovie);
}

TEST_F(ResultScreenTest, AKnownLoginNameReplacesTheFailedTitle) {
    struct Case {
        const char* login;
        const char* title;  // null: the screen keeps "MISSION FAILED"
    };
    // Matching ignores case ("tester" and "Tester") but needs the whole name: "testers" and "test"
    // get no title, and neither does an empty name.
    const Case cases[] = {
        {"tester", "TEST FAILED, AS EXPECTED"},
        {"Tester", "TEST FAILED, AS EXPECTED"},
        {"GRAVENHOLT", "THE FORTRESS FELL TODAY"},
        {"testers", nullptr},
        {"test", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const char* title = Shell_LoginTitle(c.login);
        EXPECT_STREQ(title, c.title) << c.login;
    }
    // The screen asks the system for the login of whoever runs it.
    std::vector<Seen> seen;
    Play({Wait(), Record(&seen), Click(kTopLeftX, kTopY)});
    Shell_RunFailedScreen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].labels, std::vector<std::string>{FailedTitle()}) << "login " << Plat_UserLoginName();
}

TEST_F(ResultScreenTest, ATypedFileNameShowsItsDescriptionAndTheScrollButtonsFollowItsLength) {
    std::vector<Seen> seen;
    std::vector<Step> steps = {Wait()};
    // Each character becomes one key step: '.' is VK_OEM_PERIOD, ' ' is VK_SPACE, and other
    // characters are sent as their own codes; a Wait follows each name.
    const auto type = [&steps](const char* text) {
        for (const char* k = text; *k; ++k) steps.push_back(Key(*k == '.' ? VK_OEM_PERIOD : *k == ' ' ? VK_SPACE : *k));
        steps.push_back(Wait());
    };
    type("LONG.TXT ");
    steps.push_back(Record(&seen));
    // The scroll-down button of the panel.
    steps.push_back(Click(599, 401));  // scroll down
    steps.push_back(Wait());
    // The picture field of the last record is reused to hold the panel's scroll offset, which must
    // be above 0 after scrolling.
    steps.push_back([&seen] { seen.back().picture = uint32_t(Current()->TextPanel()->offset); });
    // No archive holds this name, so the long text must stay.
    type("MISSING.TXT ");
    steps.push_back(Record(&seen));
    type("SHORT.TXT ");
    steps.push_back(Record(&seen));
    steps.push_back(Click(kTopLeftX, kTopY));
    Play(steps);
    Shell_RunFailedScreen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].panel, LongText());
    EXPECT_TRUE(seen[0].scrolls);
    EXPECT_GT(seen[0].picture, 0u) << "scroll down moved the text on";
    EXPECT_EQ(seen[1].panel, LongText()) << "a name that is not in the archives changes nothing";
    EXPECT_EQ(seen[2].panel, "Short.");
    EXPECT_FALSE(seen[2].scrolls);
}

// ---- mission won --------------------------------------------------------------------------------

TEST_F(ResultScreenTest, TheWonScreenShowsWhatTheMissionsPlaceInItsCampaignCallsFor) {
    // The three button sets a won screen can show.
    const std::vector<std::string> usual = {"NEXT MISSION", "SAVE GAME", "To Main Menu"};
    const std::vector<std::string> last = {"END MISSION", "SAVE GAME", "To Main Menu"};
    const std::vector<std::string> resultOnly = {"Mission Result"};
    struct Case {
        const char* name;
        std::string map;
        bool archive;
        const char* firstPicture;
        std::vector<std::string> first;  // the buttons on opening
        std::vector<std::string> after;  // after "Mission Result" (empty: not pressed)
        bool titleFirst;
    };
    // A mission with its own won picture opens with only "Mission Result"; an archive replay never
    // shows that picture and gets the last-mission buttons.
    const Case cases[] = {
        {"a won picture", Mission(1, 0).file, false, "won02b", resultOnly, usual, false},
        {"no won picture", Mission(1, 3).file, false, "win", usual, {}, true},
        {"campaign 2, no won picture", Mission(2, 2).file, false, "svtwin", usual, {}, true},
        {"an archive replay", Mission(1, 0).file, true, "win", last, {}, true},
        {"campaign 2's last, with its won picture", Mission(2, 7).file, false, "wons8", resultOnly, last, false},
        {"campaign 2's last, replayed", Mission(2, 7).file, true, "svtwin", last, {}, true},
        {"training's last", Mission(3, 3).file, false, "win", last, {}, true},
        // The last won picture stays: there is no "Mission Result" to take it away.
        {"campaign 1 completed", Mission(1, 16).file, false, "won18", {"END MISSION", "SAVE GAME"}, {}, false},
    };
    for (const Case& c : cases) {
        CmdLine_Globals().mapName = c.map;
        EndMission(false, "debrief");
        // oldMissionMode marks a replay from the archive.
        Shell_State().oldMissionMode = c.archive;
        Shell_State().missionStatus = 1;
        Game_SetState(1);
        std::vector<Seen> seen;
        std::vector<Step> steps = {Wait(), Record(&seen)};
        // Only cases with buttons expected after "Mission Result" press it and take a second
        // record.
        if (!c.after.empty()) steps.insert(steps.end(), {Click(kBottomRightX, kBottomY), Wait(), Record(&seen)});
        steps.push_back(Click(kTopRightX, kTopY));
        Play(steps);
        Shell_RunWonScreen();
        ASSERT_EQ(seen.size(), c.after.empty() ? 1u : 2u) << c.name;
        EXPECT_EQ(seen[0].buttons, c.first) << c.name;
        EXPECT_EQ(seen[0].picture, widgets_test::Colour(PictureColour(c.firstPicture))) << c.name;
        EXPECT_EQ(seen[0].labels.empty(), !c.titleFirst) << c.name;
        EXPECT_EQ(seen[0].panel, c.titleFirst ? "The base held." : "") << c.name;
        if (!c.after.empty()) {
            EXPECT_EQ(seen[1].buttons, c.after) << c.name;
            EXPECT_EQ(seen[1].labels, std::vector<std::string>{"MISSION COMPLETED"}) << c.name;
            EXPECT_EQ(seen[1].panel, "The base held.") << c.name;
            // The map name's fifth character picks the picture behind the debriefing: 's' means
            // svtwin, any other win.
            EXPECT_EQ(seen[1].picture, widgets_test::Colour(PictureColour(c.map[4] == 's' ? "svtwin" : "win"))) << c.name;
        }
        // Every case leaves the game in state 2 with status 2 and no request for the main menu.
        EXPECT_EQ(Game_GetState(), 2) << c.name;
        EXPECT_EQ(Shell_State().missionStatus, 2) << c.name;
        EXPECT_FALSE(Shell_State().toMainMenu) << c.name;
    }
}

TEST_F(ResultScreenTest, ToMainMenuOnTheWonScreenAsksForTheMainMenu) {
    CmdLine_Globals().mapName = Mission(1, 3).file;
    Game_SetState(1);
    Play({Wait(), Click(kMainMenuX, kMainMenuY)});
    Shell_RunWonScreen();
    EXPECT_EQ(Game_GetState(), 2);
    EXPECT_TRUE(Shell_State().toMainMenu);
    // The continuation then opens the main menu and keeps the campaign's place.
    EXPECT_EQ(Shell_ChooseFirstScreen(), kScreenMain);
    // Won at index 3, so the campaign's place has moved on to 4.
    EXPECT_EQ(Shell_State().usaIndex, 4);
}

TEST_F(ResultScreenTest, WinningTheFirstCampaignsLastMissionEndsTheCampaign) {
    // The statics let the capture-free lambda below reach the list, trace and read position from
    // inside a script step.
    static std::vector<std::string> seen;
    seen.clear();
    Conductor_InstallSeam();  // the closing movies are the conductor's
    // The data's closing movies are clips the movie reader refuses: the player says which one
    // it was asked for each time.
    std::filesystem::create_directories(root + "/movie");
    for (const char* name : {"outro.avi", "credits.avi"})
        std::ofstream(root + "/movie/" + name, std::ios::binary) << "not a movie";
    // The directory cache is dropped so the new movie files are found.
    Plat_ForgetDirectoryCache();
    static TraceCapture* trace;
    TraceCapture capture;
    trace = &capture;
    static size_t read;
    read = 0;
    const auto refused = [] {
        // read keeps its place between calls, so each trace line is looked at once; outro.avi is
        // therefore taken in the step, before "won screen" is added.
        for (; read < trace->Lines().size(); ++read) {
            const std::string& line = trace->Lines()[read];
            const size_t at = line.find("movie_open ( "), end = line.find(" ) Error!");
            // 13 is the length of "movie_open ( ": for "movie_open ( outro.avi ) Error!" the slice
            // from at plus 13 to end gives "outro.avi".
            if (at != std::string::npos && end != std::string::npos) seen.push_back(line.substr(at + 13, end - at - 13));
        }
    };
    CmdLine_Globals().mapName = Mission(1, 16).file;
    // The first campaign's last mission: winning it moves usaIndex to 17, and the campaign screen
    // then sends the player to the archive.
    Shell_State().usaIndex = 16;
    Shell_State().missionStatus = 1;
    Shell_State().playerSide = 1;
    Game_SetState(1);
    Play({Wait(), [refused] {
              refused();
              seen.push_back("won screen");
          },
          Click(kTopRightX, kTopY)});
    Shell_ShowMissionWon();
    refused();
    // The outro plays before the won screen and the credits after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"outro.avi", "won screen", "credits.avi"}));
    EXPECT_EQ(Game_GetState(), 2);
    // The shell opens the main menu, the campaign completed; its screen now opens the archive.
    EXPECT_EQ(Shell_ChooseFirstScreen(), kScreenMain);
    EXPECT_EQ(Shell_State().usaIndex, 17);
    Shell_State().nextScreen = kScreenCampaign1;
    Shell_RunCampaign1();
    EXPECT_EQ(Shell_State().nextScreen, kScreenArchive);
}

TEST_F(ResultScreenTest, TypedCodesFireAsTheBufferCountsThem) {
    struct Case {
        const char* keys;
        // Records are taken after each key, so a caption first seen after the ninth key gives 9.
        int firesAt;  // keys typed when the caption shows; 0 never
        const char* caption;
        const char* note;
        bool ping, picture;
    };
    const Case cases[] = {
        {"PLOVERKIT", 9, "THE PLOVER'S KIT", "A note on plovers.", true, true},
        {"MUDSKATEX", 9, "SKATING ON MUD", "A note on mud.", true, false},
        {"MUDSKATE", 0, nullptr, nullptr, false, false},
        {"THISTLEAB", 9, "A THISTLE IN THE TREADS", "A note on thistles.", false, false},
        {"THISTLEA", 0, nullptr, nullptr, false, false},
        {"XTHISTLEABC", 10, "A THISTLE IN THE TREADS", "A note on thistles.", false, false},
    };
    CmdLine_Globals().mapName = Mission(1, 3).file;
    widgets_test::OpenAudio();
    for (const Case& c : cases) {
        g_log.clear();
        AudioSys_StopAll();  // the last case's ping
        bool pinged = false;
        std::vector<Seen> seen;
        // Each step looks at what the key before did and types the next.
        std::vector<Step> steps = {Wait()};
        for (const char* k = c.keys; *k; ++k) {
            const Step key = Key(*k);
            const Step record = Record(&seen);
            // The first key has no record before it; each later step first records what the
            // previous key did and then types its own, and the step after the loop records the
            // last key.
            steps.push_back(k == c.keys ? key : [key, record] {
                record();
                key();
            });
        }
        steps.push_back(Record(&seen));
        steps.push_back([&pinged] {
            // Whether the ping still plays is checked once, after all the keys.
            const std::vector<std::string> playing = widgets_test::PlayingFiles();
            pinged = std::find(playing.begin(), playing.end(), "ping.wav") != playing.end();
        });
        steps.push_back(Click(kTopRightX, kTopY));
        Play(steps);
        Shell_RunWonScreen();
        ASSERT_EQ(seen.size(), std::strlen(c.keys)) << c.keys;
        int fired = 0;
        for (size_t i = 0; i < seen.size() && !fired; ++i)
            if (seen[i].labels != std::vector<std::string>{"MISSION COMPLETED"}) fired = int(i) + 1;
        EXPECT_EQ(fired, c.firesAt) << c.keys;
        EXPECT_EQ(pinged, c.ping) << c.keys;
        if (!fired) continue;
        const Seen& shown = seen[size_t(fired) - 1];
        EXPECT_EQ(shown.labels, std::vector<std::string>{c.caption}) << c.keys;
        EXPECT_EQ(shown.panel, c.note) << c.keys;
    }
}

TEST_F(ResultScreenTest, ACodesSmallPictureLiesOverTheScreen) {
    CmdLine_Globals().mapName = Mission(1, 3).file;
    std::vector<uint32_t> at;
    // (30, 20) shows the won picture before the code and the plover picture after it.
    std::vector<Step> steps = {Wait(), [&at, this] { at.push_back(At(30, 20)); }};
    for (const char* k = "PLOVERKIT"; *k; ++k) steps.push_back(Key(*k));
    steps.insert(steps.end(), {Wait(), [&at, this] { at.push_back(At(30, 20)); }, Click(kTopRightX, kTopY)});
    Play(steps);
    Shell_RunWonScreen();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], widgets_test::Colour(PictureColour("win")));
    EXPECT_EQ(at[1], widgets_test::Colour(PictureColour("plover")));
}

}  // namespace
