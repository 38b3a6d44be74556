// The game as a new player meets it, headless, in one run on a fresh profile: the intro, the main
// menu with its music, a campaign mission launched, driven, saved, abandoned, loaded again, the
// options and a key changed from inside the mission, the mission failed and then won through the
// developer keys, and the way out; then a second run on the same profile finds what the first one
// kept, and not the campaign's progress, which only saved games keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/cdaudio.h"
#include "audio/wave.h"
#include "core/app.h"
#include "core/playerdef.h"
#include "core/savegame.h"
#include "core/seams/shell.h"
#include "frontend_tour.h"
#include "media_writer.h"
#include "platform/input.h"
#include "platform/media.h"
#include "platform/sound.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "support/app_fixture.h"
#include "support/profile_files.h"
#include "support/state_reset.h"

namespace {

// Hot zones without a caption, where the screens put them.
constexpr int kCampaign1X = 120, kCampaign1Y = 150;
constexpr int kLoadSavedGameX = 540, kLoadSavedGameY = 340;
constexpr int kSlot1X = 138, kSlot1Y = 93;
constexpr int kMusicUpX = 492, kMusicUpY = 79;
constexpr int kFireRowX = 92, kFireRowY = 340;

// What the run's frames do not carry: the music, the settings and who holds the keys and the
// mouse as each frame starts.
struct Aside {
    int track = -1;  // the disc's track while it plays, else -1
    bool musicPaused = false;
    uint32_t gain = 0;
    int musicVolume = -1;
    int campaignIndex = -1;
    bool inGame = false;          // the main window's in-game flag
    bool pointerHeld = false;     // the pointer hidden and held in the window (the movies')
    bool cursorClipped = false;   // the cursor clipped to the window (the mission's)
    bool focusMain = false;       // the main window has the keyboard focus
    bool focusInScreen = false;   // the innermost screen or one of its controls has it
    uint32_t palette = 0;         // a checksum of the main window's palette (0 without one)
};

class FrontEndTest : public AppFixture {
protected:
    // Records the asides of every frame beside the run.
    std::function<void(const GameRunFrame&)> Watch(std::vector<Aside>* asides) {
        return [asides](const GameRunFrame&) {
            const CdMusicState music = CDAudio_State();
            Aside a;
            a.track = music.playing ? music.track : -1;
            a.musicPaused = music.paused;
            a.gain = PlatMedia_Gain();
            if (const uint8_t* def = PlayerDef_Record()) a.musicVolume = def[kPlayerDefOffMusicVolume];
            a.campaignIndex = Shell_State().usaIndex;
            a.inGame = App_Globals().inGame;
            a.pointerHeld = Plat_IsMouseCaptured();
            a.cursorClipped = Plat_CursorClipWindow() != 0;
            const WindowHandle focus = Plat_GetFocus();
            a.focusMain = focus == App_Globals().mainWindow;
            if (const int count = Shell_RunningCount(); count > 0) {
                const WindowHandle screen = Shell_Running(count - 1).dialog;
                a.focusInScreen = focus == screen || Plat_GetParent(focus) == screen;
            }
            uint8_t rgb[768];
            if (Plat_SurfaceGetPalette(App_Globals().mainWindow, rgb))
                for (uint8_t c : rgb) a.palette = a.palette * 31u + c;
            asides->push_back(a);
        };
    }
};

// How closely a stretch of the mix (one channel) follows a disc track: the best normalised
// correlation of the stretch, taken at the track's rate, with the track's samples from any start
// in its first second (the music began a little before the stretch).
double Follows(const std::vector<double>& heard, int rate, int track) {
    const std::vector<uint8_t> wave = content::SampleTrack(track);
    WaveInfo info{};
    if (!Wave_Parse(wave.data(), wave.size(), &info)) return 0.0;
    const int trackRate = info.format.rate;
    std::vector<double> at;  // the stretch at the track's rate
    for (size_t k = 0;; ++k) {
        const size_t i = size_t(double(k) * rate / trackRate);
        if (i >= heard.size()) break;
        at.push_back(heard[i]);
    }
    double best = 0.0;
    for (size_t lag = 0; lag < size_t(trackRate) && lag + at.size() <= info.bytes; ++lag) {
        double dot = 0.0, a2 = 0.0, b2 = 0.0;
        for (size_t k = 0; k < at.size(); ++k) {
            const double t = double(info.samples[lag + k]) - 128.0;
            dot += at[k] * t;
            a2 += at[k] * at[k];
            b2 += t * t;
        }
        if (a2 > 0.0 && b2 > 0.0) best = std::max(best, dot / std::sqrt(a2 * b2));
    }
    return best;
}

int ShotsBy(const GameRunResult& run, uint32_t shooter, uint32_t fromFrame, uint32_t toFrame) {
    int shots = 0;
    for (const GameRunEvent& e : run.events)
        shots += e.kind == GameRunEventKind::Shot && e.object == shooter && e.frame > fromFrame && e.frame <= toFrame;
    return shots;
}

const GameRunFrame* FirstMissionFrameFrom(const GameRunResult& run, size_t index) {
    for (size_t i = index; i < run.frames.size(); ++i)
        if (!run.frames[i].shell && run.frames[i].hasUser) return &run.frames[i];
    return nullptr;
}

// A developer key that ends a mission: Control and Shift held around it.
TourEvents DeveloperKey(const char* key) {
    return TourEvents{{{1, "keydown LeftControl"},
                       {2, "keydown LeftShift"},
                       {3, std::string("keydown ") + key},
                       {4, std::string("keyup ") + key},
                       {5, "keyup LeftShift"},
                       {6, "keyup LeftControl"}}};
}

// What the frames show from `from` on, each change once: "mission", a screen's number (a
// template's where the screen has none), and for the campaign screen the mission it stands at.
std::vector<std::string> ShownFrom(const GameRunResult& run, const std::vector<Aside>& asides, size_t from) {
    std::vector<std::string> shown;
    for (size_t i = from; i < run.frames.size(); ++i) {
        const GameRunFrame& f = run.frames[i];
        std::string now = !f.shell ? "mission" : std::to_string(f.shellScreen ? f.shellScreen : uint32_t(f.shellTemplate));
        if (f.shell && f.shellScreen == kScreenCampaign1) now += " at " + std::to_string(asides[i].campaignIndex);
        if (shown.empty() || shown.back() != now) shown.push_back(now);
    }
    return shown;
}

const GameRunObject* UserOf(const GameRunFrame& f) {
    for (const GameRunObject& o : f.objects)
        if (o.user) return &o;
    return nullptr;
}

TEST_F(FrontEndTest, ANewPlayerPlaysSavesLoadsSetsOptionsAndQuitsAndTheNextRunFindsItKept) {
    const std::vector<TourStep> steps = {
        {"main menu", OnScreen(kScreenMain, 12), ClickOn("SINGLE PLAYER")},
        {"campaign 1", OnScreen(kScreenSinglePlayer), Send(Click(kCampaign1X, kCampaign1Y))},
        {"launch", OnScreen(kScreenCampaign1), ClickOn("LAUNCH")},
        // The first mission opens with two camera shots that hold the controls: each skipped
        // with the space bar once it may be (1.5 s into the shot).
        {"skip first shot", InMission(50), Send(Press("Space"))},
        {"skip second shot", InMission(55), Send(Press("Space"))},
        {"drive", InMission(5), Send(Hold("Q", 20))},
        {"escape", InMission(3), Send(Press("Esc"))},
        {"save game", OnScreen(kScreenEscape), ClickOn("SAVE GAME")},
        {"slot 1", OnTemplate(kTemplateSaveLoad), Send(Click(kSlot1X, kSlot1Y))},
        {"describe", OnTemplate(kTemplateSaveLoad), Send(Type("AB").Then(Press("Enter")))},
        {"saved", OnTemplate(kTemplateSaveLoad, 3), ClickOn("BACK")},
        {"return to game", OnScreen(kScreenEscape), ClickOn("RETURN TO GAME")},
        {"escape to abort", InMission(10), Send(Press("Esc"))},
        {"abort", OnScreen(kScreenEscape), ClickOn("ABORT MISSION")},
        {"to single player", OnScreen(kScreenCampaign1), ClickOn("BACK")},
        {"load saved game", OnScreen(kScreenSinglePlayer), Send(Click(kLoadSavedGameX, kLoadSavedGameY))},
        {"load slot 1", OnTemplate(kTemplateSaveLoad), Send(Click(kSlot1X, kSlot1Y))},
        {"escape to options", InMission(5), Send(Press("Esc"))},
        {"options", OnScreen(kScreenEscape), ClickOn("OPTIONS")},
        {"audio options", OnTemplate(kTemplateOptionsMenu), ClickOn("AUDIO OPTIONS")},
        {"music up", OnTemplate(kTemplateAudioOptions), Send(Click(kMusicUpX, kMusicUpY))},
        {"audio back", OnTemplate(kTemplateAudioOptions), ClickOn("BACK")},
        {"input configuration", OnTemplate(kTemplateOptionsMenu), ClickOn("INPUT CONFIGURATION")},
        {"fire row", OnTemplate(kTemplateInputConfig), Send(Click(kFireRowX, kFireRowY))},
        {"G", OnTemplate(kTemplateInputConfig), Send(Press("G"))},
        {"input back", OnTemplate(kTemplateInputConfig), ClickOn("BACK")},
        {"options back", OnTemplate(kTemplateOptionsMenu), ClickOn("BACK")},
        {"return after options", OnScreen(kScreenEscape), ClickOn("RETURN TO GAME")},
        {"fire with G", InMission(5), Send(Hold("G", 10))},
        {"fire with Insert", InMission(30), Send(Hold("GreyInsert", 10))},
        {"fail key", InMission(30), Send(DeveloperKey("F9"))},
        {"end mission", OnTemplate(kTemplateFailed), ClickOn("END MISSION")},
        {"launch again", OnScreen(kScreenCampaign1), ClickOn("LAUNCH")},
        {"win key", InMission(5), Send(DeveloperKey("F10"))},
        // The first mission's won picture comes first; its button shows the debriefing.
        {"mission result", OnTemplate(kTemplateWon), ClickOn("Mission Result")},
        {"next mission", OnTemplate(kTemplateWon), ClickOn("NEXT MISSION")},
        {"to main menu", OnScreen(kScreenCampaign1), ClickOn("To Main Menu")},
        {"exit", OnScreen(kScreenMain), ClickOn("EXIT GAME")},
    };
    std::vector<Aside> asides;
    GameRunOptions options;
    options.commandLine = "";
    options.events = "3 keydown Esc\n4 keyup Esc\n";  // skips the intro
    options.frames = 1500;
    options.keepObjects = true;
    options.keepSound = true;
    options.everyFrame = Watch(&asides);
    const TourResult tour = Tour_Play(options, steps);
    const GameRunResult& run = tour.run;
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(asides.size(), run.frames.size());

    // The intro played its first frames (each one a frame of the run) and Escape ended it long
    // before its 60 frames: the main menu is the first thing the run's frames show.
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].shell);
    EXPECT_EQ(run.frames[0].shellScreen, kScreenMain);
    EXPECT_GE(run.frames[0].tick, 4);
    EXPECT_LT(run.frames[0].tick, 20);

    // Every frame of the run counts once: shell frames and mission frames alike follow the
    // platform's frame count without a gap or a repeat.
    for (size_t i = 1; i < run.frames.size(); ++i)
        ASSERT_GT(run.frames[i].tick, run.frames[i - 1].tick) << "frame " << i;

    // At every join, frame by frame: a screen has the keys and a free pointer, the main window is
    // out of the game, and the music is the shell's or the paused mission's (none on the result
    // screens: the mission's music stops as the mission ends); a mission frame has the keys, the
    // held cursor, the in-game flag, its own music playing and its palette.
    const GameRunFrame* first = FirstMissionFrameFrom(run, tour.Fired("launch"));
    ASSERT_NE(first, nullptr);
    const size_t firstMission = size_t(first - run.frames.data());
    const Aside mission = asides[firstMission];
    EXPECT_GT(mission.track, 1) << "the mission's music plays";
    EXPECT_NE(mission.track, 12);
    EXPECT_NE(mission.palette, 0u);
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const GameRunFrame& f = run.frames[i];
        const Aside& a = asides[i];
        const std::string at = "frame " + std::to_string(i) + (f.shell ? " (screen " + std::to_string(f.shellTemplate) + ")" : "");
        EXPECT_EQ(a.inGame, !f.shell) << at;
        EXPECT_FALSE(a.pointerHeld) << at;
        EXPECT_EQ(a.cursorClipped, !f.shell) << at;
        if (f.shell) {
            EXPECT_TRUE(a.focusInScreen) << at;
            if (f.shellTemplate == kTemplateFailed || f.shellTemplate == kTemplateWon)
                EXPECT_EQ(a.track, -1) << at << ": the mission's music ends with the mission";
            else
                EXPECT_TRUE((a.track == 12 && !a.musicPaused) || (a.track == mission.track && a.musicPaused)) << at;
        } else {
            EXPECT_TRUE(a.focusMain) << at;
            EXPECT_EQ(a.track, mission.track) << at;
            EXPECT_FALSE(a.musicPaused) << at;
            EXPECT_EQ(a.palette, mission.palette) << at;
        }
    }

    // The main menu plays track 12, and its tune is what the mix holds.
    const size_t launch = tour.Fired("main menu");
    for (size_t i = 0; i <= launch; ++i) EXPECT_EQ(asides[i].track, 12) << "menu frame " << i;
    const size_t soundBegin = run.frames[2].soundEnd, soundEnd = run.frames[launch].soundEnd;
    ASSERT_GT(soundEnd, soundBegin + 4000);
    std::vector<double> heard;  // the mix's left channel
    for (size_t i = soundBegin; i + 1 < soundEnd; i += 2) heard.push_back(run.sound[i]);
    double like[17] = {};
    for (int track : {11, 12, 14}) like[track] = Follows(heard, run.soundRate, track);
    // Track 12 comes through sample for sample; a stretch this short of another tune's low notes
    // can still look much like it, but not as close.
    EXPECT_GT(like[12], 0.99);
    EXPECT_LT(like[11], like[12] - 0.05);
    EXPECT_LT(like[14], like[12] - 0.05);

    // LAUNCH: the loading screen, then the mission with the player's craft and its own music.
    EXPECT_FALSE(run.loaded.rgb.empty()) << "no loading screen";
    for (size_t i = tour.Fired("launch"); i < firstMission; ++i) EXPECT_TRUE(run.frames[i].shell) << i;

    // Driving keys move the craft.
    const GameRunFrame& driveStart = run.frames[tour.Fired("drive")];
    const GameRunFrame& driveEnd = run.frames[tour.Fired("escape")];
    const double dx = driveEnd.position.x - driveStart.position.x, dz = driveEnd.position.z - driveStart.position.z;
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 2.0);

    // The escape menu stops the mission clock; the save screen runs over it; RETURN TO GAME goes
    // on from the same game time.
    const size_t menuFrom = tour.Fired("escape"), menuTo = tour.Fired("return to game");
    const GameRunFrame* beforeMenu = nullptr;
    size_t menuFrames = 0;
    for (size_t i = menuFrom; i <= menuTo; ++i) {
        const GameRunFrame& f = run.frames[i];
        if (!f.shell) {
            beforeMenu = &f;
            continue;
        }
        ++menuFrames;
        ASSERT_NE(beforeMenu, nullptr);
        EXPECT_EQ(f.time, beforeMenu->time) << "frame " << i;
        EXPECT_TRUE(f.shellScreen == kScreenEscape || f.shellTemplate == kTemplateSaveLoad) << "frame " << i;
    }
    EXPECT_GT(menuFrames, 10u);
    const GameRunFrame* afterMenu = FirstMissionFrameFrom(run, menuTo);
    ASSERT_NE(afterMenu, nullptr);
    EXPECT_LT(afterMenu->time - beforeMenu->time, 0.1f);
    char description[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(1, description));
    EXPECT_STREQ(description, "ab");

    // ABORT MISSION leads to the campaign screen; LOAD SAVED GAME gives the saved objects back.
    EXPECT_EQ(run.frames[tour.Fired("to single player")].shellScreen, kScreenCampaign1);
    const GameRunFrame* loaded = FirstMissionFrameFrom(run, tour.Fired("load slot 1"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NEAR(loaded->time, beforeMenu->time, 0.05f);
    ASSERT_EQ(loaded->objects.size(), beforeMenu->objects.size());
    for (size_t i = 0; i < loaded->objects.size(); ++i) {
        const GameRunObject& was = beforeMenu->objects[i];
        const GameRunObject& is = loaded->objects[i];
        EXPECT_EQ(is.cls, was.cls) << i;
        EXPECT_EQ(is.team, was.team) << was.cls;
        EXPECT_EQ(is.health, was.health) << was.cls;
        EXPECT_EQ(is.user, was.user) << was.cls;
        // The save acts after the frame's collision pass, which may nudge what touches something.
        EXPECT_NEAR(is.position.x, was.position.x, 0.05) << was.cls;
        EXPECT_NEAR(is.position.y, was.position.y, 0.05) << was.cls;
        EXPECT_NEAR(is.position.z, was.position.z, 0.05) << was.cls;
    }

    // Music one step up, kept in the settings at once; G fires and the Insert key the fire row
    // showed no longer does (the keypad's 0 keeps its own binding).
    const int volumeBefore = asides[tour.Fired("music up")].musicVolume;
    EXPECT_EQ(asides[tour.Fired("audio back")].musicVolume, volumeBefore + 1);
    const GameRunFrame& gFrom = run.frames[tour.Fired("fire with G")];
    const GameRunFrame& insertFrom = run.frames[tour.Fired("fire with Insert")];
    const GameRunFrame& leaveFrom = run.frames[tour.Fired("fail key")];
    const GameRunObject* user = UserOf(gFrom);
    ASSERT_NE(user, nullptr);
    EXPECT_GT(ShotsBy(run, user->handle, gFrom.frame, insertFrom.frame), 0) << "G does not fire";
    EXPECT_EQ(ShotsBy(run, user->handle, insertFrom.frame, leaveFrom.frame), 0) << "Insert still fires";

    // The fail key ends the mission on the failed screen, and END MISSION leads to the campaign
    // screen at the same mission; launched again, the win key ends it on the won screen, and NEXT
    // MISSION leads to the campaign screen at the next one. Then out through the main menu.
    const int at = asides[tour.Fired("launch")].campaignIndex;
    const std::string same = std::to_string(kScreenCampaign1) + " at " + std::to_string(at);
    const std::string next = std::to_string(kScreenCampaign1) + " at " + std::to_string(at + 1);
    EXPECT_EQ(ShownFrom(run, asides, tour.Fired("fail key")),
              (std::vector<std::string>{"mission", std::to_string(kScreenFailed), same, "mission",
                                        std::to_string(kTemplateWon), next, std::to_string(kScreenMain)}));
    EXPECT_EQ(run.frames.back().shellScreen, kScreenMain);
    EXPECT_TRUE(std::filesystem::exists(profileDir + "/save/game1.sav"));

    // A second run on the same profile: the music as set, G on fire, slot 1 loading, and the
    // first campaign at its start, since only saved games keep progress.
    const std::vector<TourStep> again = {
        {"options", OnScreen(kScreenMain), ClickOn("OPTIONS")},
        {"audio options", OnTemplate(kTemplateOptionsMenu), ClickOn("AUDIO OPTIONS")},
        {"audio back", OnTemplate(kTemplateAudioOptions), ClickOn("BACK")},
        {"options back", OnTemplate(kTemplateOptionsMenu), ClickOn("BACK")},
        {"single player", OnScreen(kScreenMain), ClickOn("SINGLE PLAYER")},
        {"campaign 1", OnScreen(kScreenSinglePlayer), Send(Click(kCampaign1X, kCampaign1Y))},
        {"back", OnScreen(kScreenCampaign1), ClickOn("BACK")},
        {"load saved game", OnScreen(kScreenSinglePlayer), Send(Click(kLoadSavedGameX, kLoadSavedGameY))},
        {"load slot 1", OnTemplate(kTemplateSaveLoad), Send(Click(kSlot1X, kSlot1Y))},
        {"loaded", InMission(3), nullptr},
    };
    // The second run is a new process: nothing of the first is left but the profile's files.
    ResetProgramStateForTest();
    std::vector<Aside> later;
    GameRunOptions second;
    second.commandLine = "-nointro";
    second.frames = 400;
    second.everyFrame = Watch(&later);
    const TourResult restart = Tour_Play(second, again);
    ASSERT_EQ(restart.missed, "");
    const Aside& audio = later[restart.Fired("audio back")];
    EXPECT_EQ(audio.musicVolume, volumeBefore + 1);
    EXPECT_EQ(audio.gain, uint32_t((volumeBefore + 1) * 65535 / 10)) << "the music plays at the volume set";
    ASSERT_EQ(asides.back().campaignIndex, 1) << "the first run ended with the campaign moved on";
    EXPECT_EQ(later[restart.Fired("back")].campaignIndex, 0);
    const GameRunFrame* reloaded = FirstMissionFrameFrom(restart.run, restart.Fired("load slot 1"));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NEAR(reloaded->time, beforeMenu->time, 0.05f);
    const std::string fire = InputMapBlockOf(ProfileFile_Read(profileDir, "input.map"), "weapon_fire");
    EXPECT_NE(fire.find("+ keyboard G\n"), std::string::npos) << fire;
    EXPECT_EQ(fire.find("Insert"), std::string::npos) << fire;
}

}  // namespace
