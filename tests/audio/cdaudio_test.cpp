// Music from a disc directory of tiny track files, on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/cdaudio.h"
#include "audio/cddisc.h"
#include "audio_fixture.h"
#include "core/playerdef.h"
#include "core/app.h"
#include "core/game.h"
#include "platform/paths.h"
#include "core/cmdline.h"
#include "core/seams/shell.h"
#include "platform/clock.h"
#include "platform/media.h"
#include "platform/sound.h"
#include "sound_writer.h"

namespace {

// A disc of tracks 2..last, each lengthMs long, with a tone of its own.
void WriteDisc(const std::string& dir, int last, float seconds = 0.1f) {
    // The disc folder is created along with any missing parents, and a folder that already exists
    // is not an error, so a case can rewrite a disc in place.
    std::filesystem::create_directories(dir);
    for (int t = 2; t <= last; ++t) {
        // Each track's tone is 200 + 20·t Hz, so track 2 is 240 Hz and track 8 is 360 Hz. A
        // recorded level can therefore tell tracks apart. The samples are 8-bit at 11025 Hz.
        const std::vector<uint8_t> wave =
            content::WaveBytes(content::Tone(200.0f + 20.0f * float(t), seconds, 11025), 11025, 8);
        char name[32];
        // The name begins with a slash so it appends straight to dir, and %02d gives track02
        // through track20.
        std::snprintf(name, sizeof name, "/track%02d.wav", t);
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                         std::streamsize(wave.size()));
    }
    // Directory listings are cached, so the cache is dropped here and the freshly written files
    // are seen by the next lookup.
    Plat_ForgetDirectoryCache();
}

// The tracks in the order they start, stepping the clock until the disc stops.
std::vector<int> Heard() {
    std::vector<int> tracks;
    // The step cap bounds the loop at 500 s of virtual time should the disc never stop.
    for (int step = 0; step < 100000; ++step) {
        const int now = CdDisc_CurrentTrack();
        // A current track of 0 means nothing is playing, which ends the walk.
        if (now == 0) break;
        // Only a change of track is recorded, so a track seen over many 5 ms samples appears once.
        if (tracks.empty() || tracks.back() != now) tracks.push_back(now);
        Plat_AdvanceVirtualClock(5);
    }
    return tracks;
}

// Both ends are included, so Range(3, 14) is the twelve tracks 3 to 14, and from > to gives an
// empty list.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int t = from; t <= to; ++t) out.push_back(t);
    return out;
}

class CdAudioTest : public AudioTest {
protected:
    // Byte 80 of the player record is what SetMusic overwrites, so its value is saved here and put
    // back in TearDown.
    void SetUp() override {
        AudioTest::SetUp();
        disc = root + "/disc";
        savedSetting = PlayerDef_Record()[80];
    }
    // The game state and the noDirectSound flag are changed by some cases and are reset before the
    // base fixture tears down.
    void TearDown() override {
        PlayerDef_Record()[80] = savedSetting;
        Game_SetState(0);
        CmdLine_Globals().noDirectSound = false;
        AudioTest::TearDown();
    }
    // The tracks are written, and the directory cache forgotten, before the disc is pointed at the
    // folder.
    void UseDisc(int last, float seconds = 0.1f) {
        WriteDisc(disc, last, seconds);
        CdDisc_SetDirectory(disc);
    }
    void SetMusic(int level) { PlayerDef_Record()[80] = uint8_t(level); }

    std::string disc;
    uint8_t savedSetting = 2;
};

}  // namespace

// A track below 15 plays on through the following tracks up to 14, or to the disc's last track if
// that comes first, while a track of 15 or above plays alone.
TEST_F(CdAudioTest, TracksBelowFifteenRunOnToFifteenOrToTheEndOfAShortDisc) {
    const struct {
        int last, track;
        std::vector<int> heard;
    } cases[] = {
        {20, 3, Range(3, 14)},
        {20, 17, {17}},
        {20, 15, {15}},
        {20, 20, {20}},
        {8, 3, Range(3, 8)},
        {8, 8, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("disc of " + std::to_string(c.last) + ", track " + std::to_string(c.track));
        // The old disc is wiped first, or a disc of 8 written after a disc of 20 would still hold
        // tracks 9 to 20.
        std::filesystem::remove_all(disc);
        UseDisc(c.last);
        // Stopping first keeps the previous case's play from carrying over.
        CDAudio_Stop();
        CDAudio_PlayTrack(c.track, true);
        ASSERT_TRUE(CDAudio_State().playing);
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_EQ(CdDisc_Mode(), kCdStopped);
        // The stop position is the start of the track after the last one heard. Track 3 on a disc
        // of 20 gives min(15, 21) = 15, track 3 on a disc of 8 gives min(15, 9) = 9 (one past the
        // last), and track 17 gives 18.
        const int end = c.track < 15 ? std::min(15, c.last + 1) : c.track + 1;
        EXPECT_EQ(CdDisc_Position(), CdDisc_TrackStart(end));
    }
}

TEST_F(CdAudioTest, MusicSettingZeroPlaysOnlyWhenForced) {
    UseDisc(8);
    SetMusic(0);
    // With the setting at 0, an unforced play answers 0 and starts nothing, while a forced one
    // plays regardless.
    EXPECT_EQ(CDAudio_PlayTrack(3, false), 0);
    EXPECT_FALSE(CDAudio_State().playing);
    EXPECT_EQ(CdDisc_CurrentTrack(), 0);
    CDAudio_PlayTrack(3, true);
    EXPECT_TRUE(CDAudio_State().playing);
    EXPECT_EQ(CdDisc_CurrentTrack(), 3);
}

TEST_F(CdAudioTest, ADiscTakenAwayClearsPlayingAtTheFirstRecheckThatFallsDue) {
    const struct {
        int state;
        uint32_t period;
        int answer;
    } cases[] = {{kStateModalShell, 5000, 1}, {kStateRun, 60000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        UseDisc(8, 0.2f);
        CDAudio_Stop();
        Game_SetState(c.state);
        EXPECT_EQ(CDAudio_PlayTrack(4, false), c.answer);
        ASSERT_TRUE(CDAudio_State().playing);
        // Removing the folder and dropping the cache is what lets the recheck see the disc gone.
        std::filesystem::remove_all(disc);
        Plat_ForgetDirectoryCache();
        // At one millisecond short of the period the recheck must leave playing set, and the
        // further 1 ms makes it due.
        Plat_AdvanceVirtualClock(c.period - 1);
        CDAudio_Recheck();
        EXPECT_TRUE(CDAudio_State().playing) << "checked before it fell due";
        Plat_AdvanceVirtualClock(1);
        CDAudio_Recheck();
        EXPECT_FALSE(CDAudio_State().playing);
        EXPECT_FALSE(CDAudio_State().paused);
    }
}

TEST_F(CdAudioTest, AnEndedTrackStartsAgainOnlyAtTheSlowRecheck) {
    UseDisc(8);
    Game_SetState(kStateRun);
    CDAudio_SetTrack(6);
    // A track of -1 plays the one chosen by SetTrack, so the disc runs 6, 7, 8.
    CDAudio_PlayTrack(-1, false);
    EXPECT_EQ(Heard(), Range(6, 8));
    // Ended, but the next check is a minute after the start: silence until then, then track 2.
    CDAudio_Recheck();
    EXPECT_EQ(CdDisc_CurrentTrack(), 0);
    // Heard has already moved the clock by roughly three 100 ms tracks, so 60000 − 400 ms more
    // still lands before the minute, and the next 400 ms crosses it.
    Plat_AdvanceVirtualClock(60000 - 400);
    CDAudio_Recheck();
    EXPECT_EQ(CdDisc_CurrentTrack(), 0);
    Plat_AdvanceVirtualClock(400);
    CDAudio_Recheck();
    // The restart begins at track 2, the disc's first, not at track 6.
    EXPECT_EQ(CdDisc_CurrentTrack(), 2);
    EXPECT_TRUE(CDAudio_State().playing);
}

TEST_F(CdAudioTest, PauseThenResumeGoesOnFromTheRememberedPositionAndStopClearsBothFlags) {
    UseDisc(8, 1.0f);
    CDAudio_PlayTrack(2, true);
    Plat_AdvanceVirtualClock(1500);
    CDAudio_Pause();
    EXPECT_TRUE(CDAudio_State().paused);
    // Position counts milliseconds from the disc's start, so with 1 s tracks 1500 is halfway into
    // track 3.
    EXPECT_EQ(CdDisc_Position(), 1500u);
    Plat_AdvanceVirtualClock(4000);
    EXPECT_EQ(CdDisc_Position(), 1500u);
    EXPECT_EQ(CdDisc_Mode(), kCdPaused);
    CDAudio_Resume();
    EXPECT_FALSE(CDAudio_State().paused);
    Plat_AdvanceVirtualClock(100);
    // Resuming continues from 1500, so 100 ms later the position is 1600, still inside track 3.
    EXPECT_EQ(CdDisc_Position(), 1600u);
    EXPECT_EQ(CdDisc_CurrentTrack(), 3);
    // Pausing before stopping checks that Stop clears the paused flag as well as playing.
    CDAudio_Pause();
    CDAudio_Stop();
    EXPECT_FALSE(CDAudio_State().playing);
    EXPECT_FALSE(CDAudio_State().paused);
    EXPECT_EQ(CdDisc_Mode(), kCdStopped);
}

TEST_F(CdAudioTest, SetVolumeSetsTheMusicGain) {
    UseDisc(4);
    PlatMedia_SetGain(40000);  // the output's own gain before the game touches it
    ASSERT_EQ(CDAudio_Open(), 1);
    // Open applies the player's setting of 2, which is 2·65535/10 = 13107.
    EXPECT_EQ(PlatMedia_Gain(), 2u * 65535 / 10) << "the player's setting at the open";
    const struct {
        uint32_t level;
        uint32_t gain;
    } cases[] = {
        {0, 0}, {5, 32767}, {10, 65535}, {12, 65535}, {3, 19660}, {kCdVolumeUnchanged, 19660}, {kCdVolumeRestore, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(CDAudio_SetVolume(c.level), 1);
        EXPECT_EQ(PlatMedia_Gain(), c.gain);
    }
    CmdLine_Globals().noDirectSound = true;
    // With direct sound turned off, SetVolume answers 0 and leaves the restored 40000 alone.
    EXPECT_EQ(CDAudio_SetVolume(7), 0);
    EXPECT_EQ(PlatMedia_Gain(), 40000u);
}

TEST_F(CdAudioTest, WithoutADriveEveryCallDoesNothing) {
    // An empty disc directory means there is no drive: Open fails, the drive letter stays 0 and
    // the track stays -1.
    ASSERT_EQ(CdDisc_Directory(), "");
    EXPECT_EQ(CDAudio_Open(), 0);
    EXPECT_EQ(CDDriveLetter, 0);
    CDAudio_SetTrack(3);
    EXPECT_EQ(CDAudio_PlayTrack(3, true), 0);
    EXPECT_EQ(CDAudio_State().track, -1);
    CDAudio_Pause();
    CDAudio_Resume();
    CDAudio_Recheck();
    CDAudio_Stop();
    EXPECT_FALSE(CDAudio_State().playing);
    EXPECT_FALSE(CDAudio_State().paused);
    EXPECT_FALSE(PlatMedia_IsPlaying());
}

TEST_F(CdAudioTest, TheShellTrackIsHeardAtTheDefaultVolumeAndSilentAtZero) {
    UseDisc(14, 1.0f);
    Open({});
    AudioSys_SetVolumes(-1, -2, -2);  // the player's music level, 2
    double left = 0, right = 0;
    Update(20, 10);
    Levels(2000, &left, &right);
    EXPECT_EQ(left + right, 0.0) << "silent before the track starts";
    CDAudio_PlayTrack(12, true);
    Update(20, 10);
    Levels(2000, &left, &right);
    EXPECT_GT(left, 0.01);
    EXPECT_GT(right, 0.01);
    // A music volume of 0 mutes the mix but does not stop the disc.
    AudioSys_SetVolumes(0, -2, -2);
    Update(20, 10);
    Levels(2000, &left, &right);
    EXPECT_EQ(left + right, 0.0);
    EXPECT_TRUE(CDAudio_State().playing) << "the music plays on, unheard";
}

TEST_F(CdAudioTest, ClosingTheSoundLayerStopsTheMusicButNotTheOutput) {
    UseDisc(14, 1.0f);
    Open({});
    CDAudio_PlayTrack(12, true);
    Update(5, 10);
    EXPECT_TRUE(PlatMedia_IsPlaying());
    // Shutting down stops the music output and clears playing, while the gain stays at the 13107
    // set at open.
    AudioSys_Shutdown();
    EXPECT_FALSE(PlatMedia_IsPlaying());
    EXPECT_FALSE(CDAudio_State().playing);
    EXPECT_EQ(PlatMedia_Gain(), 2u * 65535 / 10) << "the output keeps its gain";
}

// The disc's last track is its highest-numbered track file, whatever the case of its name; a
// folder named like a track is none. Its mode stays ready while a track file is there.
TEST_F(CdAudioTest, TheLastTrackIsTheHighestTrackFileInAnyCase) {
    WriteDisc(disc, 6);
    // The last track is kept in upper case, and a folder named like track 7 is added, so the last
    // track must still come out as 6.
    std::filesystem::rename(disc + "/track06.wav", disc + "/TRACK06.WAV");
    std::filesystem::create_directories(disc + "/track07.wav");
    Plat_ForgetDirectoryCache();
    CdDisc_SetDirectory(disc);
    ASSERT_TRUE(CdDisc_Open());
    EXPECT_EQ(CdDisc_LastTrack(), 6);
    EXPECT_EQ(CdDisc_Mode(), kCdStopped);
    // Removing every track file makes the mode read not ready without a reopen.
    for (int t = 2; t <= 6; ++t) std::filesystem::remove(disc + (t == 6 ? "/TRACK06.WAV" : "/track0" + std::to_string(t) + ".wav"));
    EXPECT_EQ(CdDisc_Mode(), kCdNotReady);
    CdDisc_Close();
}
