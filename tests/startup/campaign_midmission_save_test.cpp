// Saving in the middle of a campaign mission and loading it again, as a player does: the mission
// is launched from its campaign screen, its win walkthrough plays on the running game, and the
// walk's own savepoint goes through the escape menu (SAVE GAME into slot 10, BACK, LOAD GAME, the
// slot on the load screen). What the script holds as the escape menu opens comes back with the
// load; the walk then plays on in the loaded game to the mission's won screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/app.h"
#include "core/clock.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/cockpit.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/objectivepanel.h"
#include "mission_writer.h"
#include "missions/campaignhelp.h"
#include "missions/campaign1/misn01mission.h"
#include "missions/campaign1/misn12mission.h"
#include "missions/campaign1/misn14mission.h"
#include "missions/campaign2/misns7mission.h"
#include "missions/scriptmission.h"
#include "missions/scriptstate.h"
#include "platform/window.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "support/app_fixture.h"
#include "support/game_run.h"
#include "automation/walkthrough.h"

namespace {

class CampaignMidMissionSave : public AppFixture {};

constexpr int kSlot = 10;

// What a script holds, in terms that survive a load: objects by class, label and team (a handle
// naming no object is "gone", with its value: a voice id or an object that died), paths by label.
struct ScriptView {
    std::vector<bool> flags;
    std::vector<float> floats;
    std::vector<std::string> handles;
    std::vector<std::string> paths;
    std::vector<int32_t> ints;
    std::vector<std::string> objectives;  // name and colour
    int32_t timer = 0;
    std::string plan;
    bool cameraReady = false, cameraAbandoned = false;
    float time = 0.0f;
};

std::string Describe(uint32_t handle) {
    // A handle saved as the object's: the object after the load is another with the same class,
    // label and team.
    if (handle == 0) return "0";
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return "gone " + std::to_string(handle);
    char cls[kClassNameSize + 1] = {};
    if (o->objClass) o->objClass->GetDefName(cls);
    return std::string(cls) + " " + (o->label ? o->label : "-") + " team " + std::to_string(o->GetTeam());
}

ScriptView Look() {
    ScriptView v;
    const auto* script = dynamic_cast<const ScriptMission*>(AiMission::GetCurrent());
    if (!script) return v;
    v.flags.assign(script->Flags().begin(), script->Flags().end());
    v.floats.assign(script->Floats().begin(), script->Floats().end());
    for (uint32_t h : script->Handles()) v.handles.push_back(Describe(h));
    for (const AiPath* p : script->Paths()) v.paths.push_back(p ? (p->HasLabel() ? p->label : "unnamed") : "null");
    v.ints.assign(script->Ints().begin(), script->Ints().end());
    for (const Objective& o : ObjectivePanel_Instance().objectives)
        v.objectives.push_back(std::string(o.name) + " " + std::to_string(o.colour));
    v.timer = Seam_Cockpit().missionTimerTime();
    const ScriptState& state = Script_State();
    if (state.chosen >= 0 && state.chosen < state.planCount) v.plan = state.plans[state.chosen].name;
    v.cameraReady = state.cameraReady != 0;
    v.cameraAbandoned = state.cameraAbandoned != 0;
    v.time = Clock_GetTime();
    return v;
}

// The script's state before the save and after the load are the same, but for objects that died
// before the save (their handles come back 0).
void ExpectSame(const ScriptView& before, const ScriptView& after) {
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.floats, before.floats) << "deadlines and distances";
    ASSERT_EQ(after.handles.size(), before.handles.size());
    for (size_t i = 0; i < before.handles.size(); ++i) {
        if (before.handles[i].rfind("gone ", 0) == 0 && after.handles[i] == "0") continue;
        EXPECT_EQ(after.handles[i], before.handles[i]) << "handle " << i;
    }
    EXPECT_EQ(after.paths, before.paths);
    EXPECT_EQ(after.ints, before.ints);
    EXPECT_EQ(after.objectives, before.objectives);
    EXPECT_EQ(after.timer, before.timer) << "the mission timer";
    EXPECT_EQ(after.plan, before.plan);
    EXPECT_NEAR(after.time, before.time, 0.001f) << "the game time";
}

std::string WalkText(const char* name) {
    std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
    const char* map;   // its file, as the series lists it
    int side;          // 1, 2 or 3 (training)
    const char* walk;  // the win walkthrough
    const char* won;   // its debriefing
    // Looked at as the escape menu opens, right after the load, and in the loaded game's first
    // frame.
    std::function<void(const ScriptView& before)> atSave;
    std::function<void(const ScriptView& before, const ScriptView& after)> atLoad;
    // n: the loaded game's mission frames, 1 for the first (its start, before its script ran).
    std::function<void(int n, const ScriptView& before)> loadedFrame;
};

struct Played {
    std::vector<std::string> log;
    std::vector<uint32_t> screens;  // the shell screens in turn (5000 for the mission)
    bool saved = false, loaded = false;
    int loadedFrames = 0;
    int exitCode = -1;
};

template <class Script>
Script* Current() {
    return dynamic_cast<Script*>(AiMission::GetCurrent());
}

Played Play(const Case& c) {
    Played p;
    ScriptView before;
    const char* const screenClick = c.side == 1 ? "120 150" : c.side == 2 ? "520 150" : "110 340";
    int count = 0;
    const MissionEntry* table = Shell_MissionTable(c.side, &count);
    int position = -1;
    for (int i = 0; i < count; ++i)
        if (std::string(table[i].file) == std::string(c.map) + ".qmn") position = i;
    EXPECT_GE(position, 0) << c.map << " is in no list of side " << c.side;
    const std::string walk = WalkText(c.walk);

    bool attached = false, closed = false;
    GameRunOptions run;
    run.commandLine = "-nointro";
    run.frames = 30000;  // the won screen closes the window long before
    run.events = std::string("3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n") +  // SINGLE PLAYER
                 "8 mouseto " + screenClick + "\n9 mousedown left\n10 mouseup left\n" +  // the campaign
                 "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n";              // LAUNCH
    run.everyFrame = [&](const GameRunFrame& f) {
        if (!attached) {
            attached = true;
            ShellState& s = Shell_State();
            (c.side == 1 ? s.usaIndex : c.side == 2 ? s.ussrIndex : s.trainingIndex) = position;
            std::string error;
            ASSERT_TRUE(Walk_Attach(walk, nullptr, &error)) << error;
            ASSERT_TRUE(Walk_SaveThroughShell(kSlot));
        }
        const uint32_t shown = !f.shell ? 5000 : f.shellScreen ? f.shellScreen : uint32_t(f.shellTemplate);
        if (p.screens.empty() || p.screens.back() != shown) p.screens.push_back(shown);
        if (f.shell && f.shellScreen == kScreenEscape && !p.saved) {
            p.saved = true;
            before = Look();
            if (c.atSave) c.atSave(before);
        }
        if (!f.shell && p.loaded && f.hasUser && ++p.loadedFrames <= 10 && c.loadedFrame)
            c.loadedFrame(p.loadedFrames, before);
        if (f.shell && (f.shellTemplate == kTemplateWon || f.shellTemplate == kTemplateFailed) && !closed) {
            closed = true;
            if (const WalkResult* r = Walk_Attached()) p.log = r->log;
            Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        }
    };
    run.afterLoad = [&](const char* path) {
        if (!p.saved || p.loaded) return;
        p.loaded = true;
        EXPECT_NE(std::string(path).find("game" + std::to_string(kSlot) + ".sav"), std::string::npos) << path;
        const ScriptView after = Look();
        ExpectSame(before, after);
        if (c.atLoad) c.atLoad(before, after);
    };
    const GameRunResult r = GameRun_Play(run);
    EXPECT_EQ(r.scriptError, "");
    p.exitCode = r.exitCode;
    if (p.log.empty())
        if (const WalkResult* w = Walk_Attached()) p.log = w->log;
    Walk_Detach();
    return p;
}

std::string Joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    return text;
}

void ExpectWonAfterTheRound(const Case& c, const Played& p, const std::string& profileDir) {
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_TRUE(p.saved && p.loaded && p.loadedFrames > 0) << "saved " << p.saved << " loaded " << p.loaded;
    EXPECT_TRUE(std::filesystem::exists(profileDir + "/save/game10.sav"));
    // The campaign screen, the mission, the escape menu, the save screen, the escape menu, the
    // load screen, the loaded mission, the won screen.
    const uint32_t campaign = c.side == 1 ? kScreenCampaign1 : c.side == 2 ? kScreenCampaign2 : kScreenTraining;
    const std::vector<uint32_t> round{campaign, 5000, kScreenEscape, uint32_t(kTemplateSaveLoad), kScreenEscape,
                                      kScreenLoadGame, 5000, uint32_t(kTemplateWon)};
    ASSERT_GE(p.screens.size(), round.size());
    EXPECT_EQ(std::vector<uint32_t>(p.screens.end() - long(round.size()), p.screens.end()), round);
    ASSERT_FALSE(p.log.empty());
    EXPECT_EQ(p.log.back().rfind(std::string("won ") + c.won + " ", 0), 0u) << Joined(p.log);
}

// Misn12 saved during the download at the comm tower: the countdown on the mission timer and the
// download's end come back, the three sites stay scanned.
TEST_F(CampaignMidMissionSave, CampaignMidMissionSaveKeepsMisn12sCountdownAndScans) {
    using M = Misn12Mission;
    Case c{"misn12", 1, "misn12-win.walk", "misn12w1.des", {}, {}, {}};
    c.atSave = [](const ScriptView& v) {
        const M* s = Current<M>();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->b[M::kDownloading]);
        EXPECT_TRUE(s->b[M::kScannedA] && s->b[M::kScannedB] && s->b[M::kScannedC]);
        EXPECT_GT(s->f[M::kDownloadEnd], v.time) << "the download is under way";
        EXPECT_GT(v.timer, 0) << "the countdown runs";
    };
    c.loadedFrame = [](int n, const ScriptView& before) {
        if (n != 1) return;
        EXPECT_NEAR(Seam_Cockpit().missionTimerTime(), before.timer, 1) << "the countdown goes on from the save";
        EXPECT_EQ(Current<M>()->f[M::kDownloadEnd], before.floats[M::kDownloadEnd]);
    };
    ExpectWonAfterTheRound(c, Play(c), profileDir);
}

// Misn14 saved in its opening camera scene while "misn1401.wav" plays: the kept voice id still
// names that voice, which plays on after the load; the scene comes back abandoned, and in the
// loaded game's first step the script ends it, and the voice with it; the plan chosen at the
// start comes back.
TEST_F(CampaignMidMissionSave, CampaignMidMissionSaveInMisn14sOpeningSceneKeepsTheVoiceAndEndsTheScene) {
    using M = Misn14Mission;
    Case c{"misn14", 1, "misn14-win.walk", "misn14w1.des", {}, {}, {}};
    c.atSave = [](const ScriptView& v) {
        const M* s = Current<M>();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(v.cameraReady) << "in the opening's camera scene";
        EXPECT_TRUE(s->b[M::kIntro1]);
        EXPECT_FALSE(campaign::VoiceDone(int32_t(s->h[M::kVoice])));
        EXPECT_EQ(v.plan, "misn14.aip");
    };
    c.atLoad = [](const ScriptView& before, const ScriptView& after) {
        EXPECT_EQ(Current<M>()->h[M::kVoice], std::stoul(before.handles[M::kVoice].substr(5))) << "the kept voice id";
        EXPECT_TRUE(after.cameraAbandoned) << "the scene comes back abandoned";
    };
    c.loadedFrame = [](int n, const ScriptView& before) {
        const M* s = Current<M>();
        const int32_t voice = int32_t(std::stoul(before.handles[M::kVoice].substr(5)));
        if (n == 1) {
            EXPECT_FALSE(campaign::VoiceDone(voice)) << "the voice plays on after the load";
            EXPECT_TRUE(s->b[M::kIntro1]);
        }
        if (n == 2) {
            EXPECT_FALSE(s->b[M::kIntro1] || s->b[M::kIntro2]) << "the script ended the abandoned scene";
            EXPECT_FALSE(Script_State().cameraReady || Script_State().cameraAbandoned);
            EXPECT_TRUE(campaign::VoiceDone(voice)) << "the scene's end stopped its voice";
        }
    };
    const Played p = Play(c);
    ExpectWonAfterTheRound(c, p, profileDir);
    // The scene's end is heard in the loaded game, after the save's time.
    double off = -1.0;
    for (const std::string& line : p.log)
        if (line.find(" camera off") != std::string::npos && off < 0.0) off = std::stod(line.substr(line.find(' ') + 1));
    EXPECT_GT(off, 2.0) << Joined(p.log);
}

// Misns7 saved with the three prisoners aboard the APC, before the first delivery: they are still
// aboard after the load, and the APC and the deliveries go on from there.
TEST_F(CampaignMidMissionSave, CampaignMidMissionSaveKeepsMisns7sPrisonersAboard) {
    using M = Misns7Mission;
    Case c{"misns7", 2, "misns7-win.walk", "misns7w1.des", {}, {}, {}};
    c.atSave = [](const ScriptView&) {
        const M* s = Current<M>();
        ASSERT_NE(s, nullptr);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(s->b[M::kAboard + k]) << "prisoner " << k;
        EXPECT_TRUE(s->b[M::kPrisonersAboard]);
        EXPECT_NE(GameObject::FromHandle(s->h[M::kApc]), nullptr);
    };
    c.atLoad = [](const ScriptView&, const ScriptView&) {
        const M* s = Current<M>();
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(s->b[M::kAboard + k]) << "prisoner " << k;
        EXPECT_NE(GameObject::FromHandle(s->h[M::kApc]), nullptr) << "the APC names the loaded one";
    };
    ExpectWonAfterTheRound(c, Play(c), profileDir);
}

// Misn01 saved halfway through its course: the path pointers name the loaded map's own paths, and
// the course goes on along them. The slot already holds a game described "walka" (another map):
// the save screen asks before overwriting it, and the game loaded is the new one.
TEST_F(CampaignMidMissionSave, CampaignMidMissionSaveKeepsMisn01sPathPointers) {
    using M = Misn01Mission;
    {
        content::HeadlessWorld world(profileDir + "/data", profileDir);
        ASSERT_TRUE(SaveGame_Load("tran02.qmn"));
        ASSERT_TRUE(SaveSlot_Save(0, kSlot, "walka"));
    }
    Case c{"misn01", 3, "misn01-win.walk", "misn01w1.des", {}, {}, {}};
    c.atSave = [](const ScriptView& v) {
        const M* s = Current<M>();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->flags[M::kPath1Done] && s->flags[M::kPath2Done]);
        EXPECT_FALSE(s->flags[M::kCourseDone]);
        EXPECT_EQ(v.paths, (std::vector<std::string>{"path_1", "path_2", "path_3", "path_5"}));
    };
    c.atLoad = [](const ScriptView&, const ScriptView&) {
        const M* s = Current<M>();
        ASSERT_NE(s, nullptr) << "the slot's old game was loaded";
        for (const AiPath* path : s->paths) {
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(AiPath_Find(path->label.c_str()), path) << path->label << " is the loaded map's";
        }
    };
    ExpectWonAfterTheRound(c, Play(c), profileDir);
    char description[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(kSlot, description));
    EXPECT_STREQ(description, "walkb");
}

}  // namespace
