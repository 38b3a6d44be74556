/*
 * Exercises the sound layer from end to end: wave parsing, the volume table, refusals, priority
 * order, copy and positional limits, owners, pause, sound endings, in-memory samples and the debug
 * page. Most tests open the layer through AudioTest with files from ToneWave and WithHeader, step
 * it with Update on the virtual clock, and inspect the instance list. The mixing tests measure the
 * recorded stereo output with Levels. Params and CallerHeader build per-call parameters and a
 * caller's header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "audio/wave.h"
#include "audio_fixture.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/seams/audio.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "sound_writer.h"

namespace {

SoundParams Params(uint32_t flags = 0) {
    SoundParams p;
    SoundParams_Init(&p);
    p.flags = flags;
    return p;
}

SoundHeader CallerHeader(int priority = -1, int mode = -1) {
    SoundHeader h;
    // Setting every byte to 0xFF makes each int field read -1 until it is set, the same value the
    // default priority and mode arguments give.
    std::memset(&h, 0xFF, sizeof h);
    h.priority = priority;
    h.mode = mode;
    return h;
}

}  // namespace

TEST(WaveParseTest, AcceptsPlainAndHeaderedFilesAndRefusesBrokenOnes) {
    const std::string plain = ToneWave(0.01f);
    // Priority 7, 2 copies, mode 1, volume 80, random pitch 1, rate 22050.
    const std::string headed = WithHeader(plain, 7, 2, 1, 80, 1, 22050);
    WaveInfo info;
    ASSERT_TRUE(Wave_Parse(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), &info));
    EXPECT_FALSE(info.hasHeader);
    EXPECT_EQ(info.format.channels, 1);
    EXPECT_EQ(info.format.bits, 16);
    EXPECT_EQ(info.format.rate, 11025);
    ASSERT_TRUE(Wave_Parse(reinterpret_cast<const uint8_t*>(headed.data()), headed.size(), &info));
    EXPECT_TRUE(info.hasHeader);
    EXPECT_EQ(info.header.priority, 7);
    EXPECT_EQ(info.header.mode, 1);
    EXPECT_EQ(info.header.sampleRate, 22050);

    // Copies the plain file and overwrites bytes at a fixed offset.
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string s = plain;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // The offsets follow the canonical 44-byte WAVE layout: 0 RIFF, 8 WAVE, 16 fmt size, 22
    // channels, 24 rate, 34 bits, 36 data, 40 data size.
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"truncated data", plain.substr(0, plain.size() - 10)},
        {"no RIFF", patched(0, "RIFX")},
        {"no WAVE", patched(8, "WAVX")},
        {"fmt under 14 bytes", patched(16, std::string("\x0c\0\0\0", 4))},
        {"three channels", patched(22, std::string("\x03\0", 2))},
        {"12 bits", patched(34, std::string("\x0c\0", 2))},
        {"rate 0", patched(24, std::string("\0\0\0\0", 4))},
        {"no data chunk", patched(36, "junk")},
        {"chunk past the end", patched(40, std::string("\xff\xff\xff\x7f", 4))},
        {"header alone", std::string("GAS0") + std::string(20, '\0')},
        {"empty", ""},
    };
    // Each broken input must be refused; the failure message names the one that was not.
    for (const auto& c : broken)
        EXPECT_FALSE(Wave_Parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &info)) << c.what;
}

TEST_F(AudioTest, VolumeTableEndsAndDefaults) {
    Open({});
    // 50 percent gives trunc(100 / ln 2 x ln 0.5) x 4 = -100 x 4 = -400.
    EXPECT_EQ(AudioSys_VolumeTable(0), -10000);
    EXPECT_EQ(AudioSys_VolumeTable(100), 0);
    EXPECT_EQ(AudioSys_VolumeTable(1), -2656);  // trunc(100 / ln 2 * ln 0.01) * 4
    EXPECT_EQ(AudioSys_VolumeTable(50), -400);
    SoundParams p;
    SoundParams_Init(&p);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.frequency, 11025.0f);
    EXPECT_EQ(p.volume, 100.0f);
}

TEST_F(AudioTest, PriorityOrderAndCallerPriority) {
    // The plain files have no header; low and high carry priorities 20 and 90.
    Open({{"a.wav", ToneWave(1.0f)}, {"b.wav", ToneWave(1.0f)}, {"c.wav", ToneWave(1.0f)},
          {"low.wav", WithHeader(ToneWave(1.0f), 20, 4, 0)}, {"high.wav", WithHeader(ToneWave(1.0f), 90, 4, 0)}});
    ASSERT_TRUE(Sound_Play("a.wav", nullptr, nullptr, nullptr));
    ASSERT_TRUE(Sound_Play("b.wav", nullptr, nullptr, nullptr));
    ASSERT_TRUE(Sound_Play("low.wav", nullptr, nullptr, nullptr));
    ASSERT_TRUE(Sound_Play("c.wav", nullptr, nullptr, nullptr));
    ASSERT_TRUE(Sound_Play("high.wav", nullptr, nullptr, nullptr));
    // Equal priorities go in right after the first of them.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"high.wav", "a.wav", "c.wav", "b.wav", "low.wav"}));
    // A headerless file sits at 50 (once.wav shows 50 on the debug page), so a caller priority of
    // 10 gives 60.
    const SoundHeader raise = CallerHeader(10);
    SoundInstance* raised = Sound_Play("a.wav", nullptr, nullptr, &raise);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->header.priority, 60);
    EXPECT_EQ(ListNames().front(), "high.wav");
    EXPECT_EQ(ListNames()[1], "a.wav");
    // The raised copy goes straight after high, ahead of the earlier a.wav.
    EXPECT_EQ(AudioSys_First()->next, raised);
}

TEST_F(AudioTest, RefusalsAtCreation) {
    Open({{"four.wav", WithHeader(ToneWave(1.0f), -1, 4, 0)}, {"loop.wav", WithHeader(ToneWave(1.0f), -1, 4, 1)},
          {"bad.wav", ToneWave(1.0f).substr(0, 30)}});
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Sound_Play("four.wav", nullptr, nullptr, nullptr)) << i;
    EXPECT_FALSE(Sound_Play("four.wav", nullptr, nullptr, nullptr)) << "a fifth copy";
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Sound_Play("loop.wav", nullptr, nullptr, nullptr)) << "loops are kept " << i;
    EXPECT_FALSE(Sound_Play("bad.wav", nullptr, nullptr, nullptr));
    EXPECT_FALSE(Sound_Play("missing.wav", nullptr, nullptr, nullptr));
    // A far positional one-shot is refused; the copy chains hold the rest.
    Entity* far = MakeEntity(0, 0, 200);
    const SoundHeader once = CallerHeader(-1, 0);
    // Mode 0 from the caller's header makes loop.wav a one-shot, 200 m away, and it is refused.
    EXPECT_FALSE(Sound_Play("loop.wav", far, nullptr, &once));
    // As the two refusals show, the third argument sets the voice level and the second the effects
    // level.
    AudioSys_SetVolumes(-2, -2, 0);
    const SoundParams voice = Params(kSoundVoice);
    EXPECT_FALSE(Sound_Play("loop.wav", nullptr, &voice, nullptr)) << "voice volume 0";
    AudioSys_SetVolumes(-2, 0, 10);
    EXPECT_FALSE(Sound_Play("loop.wav", nullptr, nullptr, nullptr)) << "effects volume 0";
}

TEST_F(AudioTest, CopySlotsRunOutAtThirty) {
    std::vector<SoundFile> files;
    for (int i = 0; i < 31; ++i) files.push_back({"s" + std::to_string(i) + ".wav", ToneWave(0.1f)});
    Open(files);
    // Thirty short sounds fill every copy slot, so a thirty-first is refused until one is stopped.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(Sound_Play(files[size_t(i)].name.c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(Sound_Play("s30.wav", nullptr, nullptr, nullptr));
    Sound_Stop(AudioSys_First());
    EXPECT_TRUE(Sound_Play("s30.wav", nullptr, nullptr, nullptr));
}

TEST_F(AudioTest, PositionalLimitCullsInPriorityOrderAndLoopsComeBack) {
    std::vector<SoundFile> files;
    for (int i = 0; i < 9; ++i)
        files.push_back({"p" + std::to_string(i) + ".wav", WithHeader(ToneWave(2.0f), 100 - i, 4, i == 8 ? 1 : 0)});
    Open(files);
    AudioSys_SetMax3DSounds(8);
    Entity* owner = MakeEntity(0, 0, 20);
    std::vector<SoundInstance*> sounds;
    for (const SoundFile& f : files) sounds.push_back(Sound_Play(f.name.c_str(), owner, nullptr, nullptr));
    for (SoundInstance* s : sounds) ASSERT_TRUE(s);
    Update();
    // The eight highest play, and p8, the lowest, waits.
    EXPECT_EQ(Playing(), 8);
    ASSERT_TRUE(Sound_IsLive(sounds[8])) << "the looping ninth is kept";
    EXPECT_FALSE(sounds[8]->state & kSoundStatePlaying);
    // Stopping p0 frees a place, which the waiting loop takes at the next update.
    Sound_Stop(sounds[0]);
    Update();
    EXPECT_TRUE(sounds[8]->state & kSoundStatePlaying) << "room freed";
    // A one-shot ninth is freed.
    const SoundHeader lowest = CallerHeader(-90);
    SoundInstance* extra = Sound_Play("p0.wav", owner, nullptr, &lowest);
    ASSERT_TRUE(extra);
    Update();
    EXPECT_FALSE(Sound_IsLive(extra));
}

TEST_F(AudioTest, ASoundPlayedAtAnObjectStaysWhereItStartedOneOnItFollowsIt) {
    Open({{"thunder.wav", ToneWave(2.0f)}, {"hum.wav", WithHeader(ToneWave(2.0f), -1, 4, 1)}});
    // Routes the seam's play calls into this layer.
    Audio_InstallSeam();
    Entity* owner = MakeEntity(0, 0, 20);
    auto* at = static_cast<SoundInstance*>(Seam_Audio().soundPlayAtObject("thunder.wav", owner));
    auto* on = static_cast<SoundInstance*>(Seam_Audio().soundPlayOnObject("hum.wav", owner));
    ASSERT_TRUE(at && on);
    Update();
    // After one update, the at-object sound is detached.
    EXPECT_TRUE(at->state & kSoundStateDetached);
    EXPECT_EQ(at->owner, nullptr) << "left where the owner stood";
    EXPECT_EQ(on->owner, owner);
    owner->id = 0;  // released
    Update();
    EXPECT_TRUE(Sound_IsLive(at));
    EXPECT_FALSE(Sound_IsLive(on)) << "an attached sound goes with its owner";
}

TEST_F(AudioTest, OwnersDeathFreesItsSoundsButNotPlaceOnce) {
    Open({{"hum.wav", WithHeader(ToneWave(2.0f), -1, 4, 1)}, {"bang.wav", ToneWave(2.0f)}});
    Entity* owner = MakeEntity(0, 0, 20);
    SoundInstance* hum = Sound_Play("hum.wav", owner, nullptr, nullptr);
    // PlaceOnce makes bang detach, as an at-object sound does.
    const SoundParams once = Params(kSoundPlaceOnce);
    SoundInstance* bang = Sound_Play("bang.wav", owner, &once, nullptr);
    ASSERT_TRUE(hum && bang);
    Update();
    ASSERT_TRUE(bang->state & kSoundStateDetached);
    EXPECT_EQ(bang->owner, nullptr);
    EXPECT_EQ(Sound_Find("hum.wav", owner), hum);
    // The owner moves 40 m off and is released; hum is freed, while bang plays on where it began.
    owner->local.posit = DVector{0, 0, 40};
    owner->id = 0;  // released
    Update();
    EXPECT_FALSE(Sound_IsLive(hum));
    ASSERT_TRUE(Sound_IsLive(bang));
    EXPECT_TRUE(bang->state & kSoundStatePlaying);
}

TEST_F(AudioTest, PauseKeepsOnlySoundsThatSurviveIt) {
    Open({{"a.wav", ToneWave(2.0f)}, {"b.wav", ToneWave(2.0f)}});
    // Both flags are set on the sound that must last through the pause.
    const SoundParams keep = Params(kSoundSurvivesPause | kSoundEffects);
    SoundInstance* kept = Sound_Play("a.wav", nullptr, &keep, nullptr);
    SoundInstance* lost = Sound_Play("b.wav", nullptr, nullptr, nullptr);
    Update();
    // Pausing frees lost and pauses kept.
    AudioSys_PauseAll();
    EXPECT_TRUE(Sound_IsLive(kept));
    EXPECT_FALSE(Sound_IsLive(lost));
    EXPECT_TRUE(kept->state & kSoundStatePaused);
    // A sound started during the pause starts paused.
    SoundInstance* later = Sound_Play("b.wav", nullptr, nullptr, nullptr);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->state & kSoundStatePaused);
    Update();
    EXPECT_EQ(Playing(), 0);
    AudioSys_ResumeAll();
    Update();
    // Resuming plays both kept and later.
    EXPECT_EQ(Playing(), 2);
}

TEST_F(AudioTest, ShortModeStopsAtSecondUpdateUnlessRestarted) {
    Open({{"burn.wav", WithHeader(ToneWave(2.0f), -1, 4, 2)}});
    SoundInstance* kept = Sound_Play("burn.wav", nullptr, nullptr, nullptr);
    SoundInstance* dropped = Sound_Play("burn.wav", nullptr, nullptr, nullptr);
    Update();  // starts both
    for (int i = 0; i < 4; ++i) {
        // Setting restart before each update keeps kept alive; dropped never gets one and stops at
        // its second update.
        kept->restart = 1;
        Update();
    }
    EXPECT_TRUE(Sound_IsLive(kept));
    EXPECT_FALSE(Sound_IsLive(dropped));
}

TEST_F(AudioTest, OneShotsEndWhenTheirSamplesRunOut) {
    Open({{"short.wav", ToneWave(0.1f)}});
    SoundInstance* s = Sound_Play("short.wav", nullptr, nullptr, nullptr);
    Update();
    EXPECT_TRUE(Sound_IsLive(s));
    // 150 ms is past the end of the 0.1 s file, and the following update frees the sound.
    Update(1, 150);  // mixed past its end
    Update();
    EXPECT_FALSE(Sound_IsLive(s));
    // With no sound left, no sample bytes are held.
    EXPECT_EQ(AudioSys_TotalBytes(), 0u);
}

TEST_F(AudioTest, InMemorySampleNamesCycle) {
    Open({});
    const std::string wave = ToneWave(0.01f);
    std::vector<std::string> names;
    // 103 plays, each stopped before the next.
    for (int i = 0; i < 103; ++i) {
        SoundInstance* s = Sound_PlayData(wave.data(), wave.size(), 11025.0f, 100.0f, 0.0f);
        ASSERT_TRUE(s);
        names.push_back(s->params.name);
        Sound_StopData(wave.data());
    }
    // Names run from 0.wav to 100.wav, then start over, so the 102nd play is 0.wav again.
    EXPECT_EQ(names[0], "0.wav");
    EXPECT_EQ(names[100], "100.wav");
    EXPECT_EQ(names[101], "0.wav");
    SoundInstance* s = Sound_PlayData(wave.data(), wave.size(), 11025.0f, 100.0f, 0.0f);
    ASSERT_TRUE(s);
    EXPECT_TRUE(Sound_IsPlayingData(wave.data()));
    Sound_StopData(wave.data());
    EXPECT_FALSE(Sound_IsPlayingData(wave.data()));
    // 20 bytes are too few for a wave file.
    EXPECT_FALSE(Sound_PlayData(wave.data(), 20, 11025.0f, 100.0f, 0.0f)) << "cut short";
}

TEST_F(AudioTest, EndCallbacksMayStartAndFreeSoundsInsideTheWalk) {
    Open({{"a.wav", ToneWave(0.05f)}, {"b.wav", ToneWave(0.05f)}, {"c.wav", ToneWave(1.0f)}});
    // Static so that the captureless lambda, used as a plain callback, can reach it.
    static SoundInstance* other;
    SoundParams chain = Params();
    // Runs when a.wav ends: it stops b.wav during the layer's own walk over its list, then starts
    // c.wav.
    chain.end = [](SoundInstance*, int) {
        Sound_Stop(other);
        Sound_Play("c.wav", nullptr, nullptr, nullptr);
        return 1;
    };
    Sound_Play("a.wav", nullptr, &chain, nullptr);
    other = Sound_Play("b.wav", nullptr, nullptr, nullptr);
    Update();
    // 100 ms outlasts both 50 ms files.
    Update(1, 100);
    Update();
    // Only the sound started by the callback is left.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"c.wav"}));
}

TEST_F(AudioTest, ClosedLayerRefusesEverything) {
    // Open was never called, so each call does nothing and the list stays empty.
    EXPECT_FALSE(Sound_Play("a.wav", nullptr, nullptr, nullptr));
    AudioSys_Update(1);
    AudioSys_PauseAll();
    AudioSys_StopAll();
    Sound_Stop(nullptr);
    EXPECT_EQ(AudioSys_First(), nullptr);
}

// ---- mixed sound --------------------------------------------------------------------------

TEST_F(AudioTest, TwoDLevelsFollowTheVolumeTable) {
    Open({{"dc.wav", ToneWave(2.0f, 0.5f)}});
    const struct {
        float percent;
        double gain;
    } cases[] = {{100.0f, 1.0}, {50.0f, std::pow(10.0, -400.0 / 2000.0)}};
    for (const auto& c : cases) {
        AudioSys_StopAll();
        SoundHeader h = CallerHeader();
        h.volume = int(c.percent);
        ASSERT_TRUE(Sound_Play("dc.wav", nullptr, nullptr, &h));
        // The first update starts the sound; then 100 ms is mixed, and Levels averages its last
        // 500 frames.
        Update();
        Update(1, 100);
        double l, r;
        Levels(500, &l, &r);
        EXPECT_NEAR(l, 0.5 * c.gain, 0.01) << c.percent;
        EXPECT_NEAR(r, 0.5 * c.gain, 0.01) << c.percent;
    }
}

TEST_F(AudioTest, PositionalLevelsFollowInverseDistanceWithRolloffFive) {
    Open({{"dc.wav", WithHeader(ToneWave(2.0f, 0.5f), -1, 4, 1)}});
    const struct {
        float distance;
        double gain;
    } cases[] = {{10.0f, 1.0}, {30.0f, 10.0 / 110.0}, {100.0f, 10.0 / 460.0}};
    for (const auto& c : cases) {
        AudioSys_StopAll();
        Entity* owner = MakeEntity(0, 0, c.distance);
        ASSERT_TRUE(Sound_Play("dc.wav", owner, nullptr, nullptr));
        Update();
        Update(1, 100);
        double l, r;
        Levels(500, &l, &r);
        const double expected = 0.5 * c.gain * std::sqrt(0.5);  // ahead: half the power each side
        EXPECT_NEAR(l, expected, expected * 0.05 + 0.0005) << c.distance;
        EXPECT_NEAR(r, expected, expected * 0.05 + 0.0005) << c.distance;
    }
}

TEST_F(AudioTest, ASoundOnTheRightIsLouderOnTheRight) {
    Open({{"tone.wav", WithHeader(ToneWave(2.0f, 0.5f, 440.0f), -1, 4, 1)}});
    // The entity is 20 m to the listener's right, on +x.
    ASSERT_TRUE(Sound_Play("tone.wav", MakeEntity(20, 0, 0), nullptr, nullptr));
    Update();
    Update(1, 100);
    double l, r;
    Levels(500, &l, &r);
    EXPECT_GT(r, 0.01);
    // Left must be under a tenth of right.
    EXPECT_LT(l, r * 0.1);
}

TEST_F(AudioTest, TheCommandLineSilencesOrFlattensTheSound) {
    // Set before any Open, so AudioSys_Init is called here directly.
    CmdLine_Globals().noDirectSound = true;
    EXPECT_EQ(AudioSys_Init(0), 0) << "\"nods\": no device, the game runs silent";
    EXPECT_EQ(Sound_Play("tone.wav", nullptr, nullptr, nullptr), nullptr);
    CmdLine_ResetGlobals();
    // With the device back, only 3-D sound is turned off.
    CmdLine_Globals().noDirectSound3D = true;
    Open({{"tone.wav", WithHeader(ToneWave(2.0f, 0.5f, 440.0f), -1, 4, 1)}});
    SoundInstance* sound = Sound_Play("tone.wav", MakeEntity(20, 0, 0), nullptr, nullptr);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->params.flags & kSoundNo3D) << "\"nods3d\": every sound is 2-D";
    Update();
    Update(1, 100);
    double l, r;
    Levels(500, &l, &r);
    EXPECT_GT(r, 0.01);
    EXPECT_NEAR(l, r, r * 0.01) << "heard in the middle, not on the right";
    // Reset so later tests run with the default flags.
    CmdLine_ResetGlobals();
}

TEST_F(AudioTest, TheDebugPageListsPlayingCopiedAndAllSounds) {
    DebugScreen_Reset();
    Open({{"tone.wav", WithHeader(ToneWave(2.0f, 0.5f, 440.0f), 70, 4, 1)}, {"once.wav", ToneWave(2.0f)}});
    ASSERT_EQ(DebugScreen_PageCount(), 1);
    DebugScreen_Show(DebugScreen_SelectedPage());
    ASSERT_TRUE(Sound_Play("tone.wav", nullptr, nullptr, nullptr));
    ASSERT_TRUE(Sound_Play("tone.wav", nullptr, nullptr, nullptr));
    Update();
    ASSERT_TRUE(Sound_Play("once.wav", nullptr, nullptr, nullptr));  // not started until the next update
    // A zero-length step starts once.wav without moving the clock.
    Update(1, 0);
    auto row = [](int r) {
        // Two bytes per cell; the first is the character, and 0 is shown as a space.
        const uint8_t* cells = DebugScreen_Cells() + r * kDebugScreenColumns * 2;
        std::string out;
        for (int c = 0; c < kDebugScreenColumns; ++c) out += cells[2 * c] ? char(cells[2 * c]) : ' ';
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    };
    char line[96];
    // Columns as the page prints them: name, owner, priority, copy limit, then two flag fields.
    std::snprintf(line, sizeof line, "%16s %16s  %3d    %2d  go_flg(%4x) gc_flg(%4x)", "tone.wav", "null", 70, 4, 4u, 0x2u);
    const std::string tone = line;
    // once.wav has no header, so its priority is the default 50.
    std::snprintf(line, sizeof line, "%16s %16s  %3d    %2d  go_flg(%4x) gc_flg(%4x)", "once.wav", "null", 50, 4, 4u, 0x2u);
    const std::string once = line;
    // The playing list, then the copies of tone.wav, then every sound.
    const std::vector<std::string> expected = {"Playing Sounds", tone, tone, once, "Copies", tone, tone,
                                               "All Sounds",     tone, tone, once};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(row(int(i)), expected[i]) << i;
    DebugScreen_Reset();
}

TEST(OpenALLoopbackTest, ASoundOnTheRightIsLouderOnTheRight) {
    // Skipped where OpenAL offers no loopback device.
    if (!PlatSound_OpenDevice(PlatSoundDevice::OpenALLoopback, true, 22050)) GTEST_SKIP() << "no loopback device";
    const std::string wave = ToneWave(1.0f, 0.5f, 440.0f, 22050);
    WaveInfo info;
    ASSERT_TRUE(Wave_Parse(reinterpret_cast<const uint8_t*>(wave.data()), wave.size(), &info));
    PlatSoundVoice* voice = PlatSound_CreateBuffer(info.format, info.samples, info.bytes, kPlatSound3D | kPlatSoundVolume);
    ASSERT_TRUE(voice);
    PlatSound_SetPosition(voice, PlatSoundVec{20, 0, 0});
    // Reference distance 10 and maximum 400, with a rolloff of 5 set on the listener.
    PlatSound_SetDistances(voice, 10, 400);
    PlatSoundListener listener;
    listener.rolloffFactor = 5.0f;
    PlatSound_SetListener(listener);
    PlatSound_Commit();
    PlatSound_Play(voice, true);
    // 4410 frames, which is 0.2 s at 22050 Hz.
    PlatSound_Render(4410);
    const std::vector<int16_t>& rec = PlatSound_Record();
    double l = 0, r = 0;
    // i counts frames, so this sums the later half of the rendered frames.
    for (size_t i = rec.size() / 4; i < rec.size() / 2; ++i) l += std::abs(rec[2 * i]), r += std::abs(rec[2 * i + 1]);
    EXPECT_GT(r, 0.0);
    // Right must be more than twice left.
    EXPECT_GT(r, 2.0 * l);
    PlatSound_Close();
}

TEST_F(AudioTest, ASoundGivenItsFrequencyAndVolumeKeepsThemThroughTheUpdates) {
    Open({{"charge.wav", WithHeader(ToneWave(2.0f), -1, 4, 1)}});
    // Saved so the seam can be restored for later tests.
    const AudioSeam saved = Seam_Audio();
    Audio_InstallSeam();
    AudioSeam& audio = Seam_Audio();
    // Looped with frequency control in 2-D as well (the charge gun's flags).
    void* sound = audio.soundPlay("charge.wav", nullptr, 8193, 65);
    ASSERT_NE(sound, nullptr);
    auto* instance = static_cast<SoundInstance*>(sound);
    // Set before the sound starts; the first update applies 8000 Hz and volume 60.
    audio.soundSetPitchVolume(sound, 8000, 60);  // before it starts
    Update();
    ASSERT_NE(instance->voice, nullptr);
    EXPECT_EQ(PlatSound_Frequency(instance->voice), 8000u);
    EXPECT_FLOAT_EQ(instance->params.volume, 60.0f);
    audio.soundSetPitchVolume(sound, 9000, 70);
    EXPECT_EQ(instance->params.flags & 0x60u, 0x60u) << "both marked changed";
    for (int i = 0; i < 3; ++i) Update();
    EXPECT_EQ(PlatSound_Frequency(instance->voice), 9000u) << "held, not reset to the file's rate";
    EXPECT_FLOAT_EQ(instance->params.volume, 70.0f);
    // A sound the layer has freed is left alone.
    Sound_Stop(instance);
    audio.soundSetPitchVolume(sound, 5000, 10);
    // A null handle is ignored as well.
    audio.soundSetPitchVolume(nullptr, 5000, 10);
    Update();
    // Restores the seam saved at the start.
    Seam_Audio() = saved;
}
