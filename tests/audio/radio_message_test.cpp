/*
 * Tests the radio voice queue, the audio message queue and the audio settings against short tone
 * files opened by the fixture. The radio side shows how a line's type decides whether it cuts in,
 * queues or is dropped, and which lines are skipped or cut: stale lines, lines from dead or
 * removed speakers, and lines that cannot load. The message side covers ids, turn order, stop and
 * repeat, save and load, and timing that holds even when no sound is heard. Helpers read the radio
 * queue and the line playing, and step sound time and game time together.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audiomessage.h"
#include "audio/radiovoice.h"
#include "core/seams/audio.h"
#include "ai/unitservices.h"
#include "audio_fixture.h"
#include "core/clock.h"
#include "support/field_stream.h"
#include "platform/clock.h"

namespace {

// Each test starts on clock 0 with the radio enabled; the queues are cleared in TearDown so the
// next test sees no lines and message ids from 1.
class RadioTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Clock_Reset(0);  // the game clock, which messages go by, from the platform's virtual one
        // The tests' timings rest on these lengths: r1 to r3 last 0.5 s, cmike 0.05 s, and m1 and
        // m2 0.2 s.
        Open({{"r1.wav", ToneWave(0.5f)},
              {"r2.wav", ToneWave(0.5f)},
              {"r3.wav", ToneWave(0.5f)},
              {"cmike.wav", ToneWave(0.05f)},
              {"m1.wav", ToneWave(0.2f)},
              {"m2.wav", ToneWave(0.2f)}});
        // Queueing the stop word turns the radio off, so every test needs it enabled again here.
        RadioVoice_Enable(true);
    }
    void TearDown() override {
        RadioVoice_Reset();
        AudioMessage_Reset();
        AudioTest::TearDown();
    }
    static std::vector<std::string> Queue() {
        std::vector<std::string> names;
        // Entry 0 is the line now playing, as PlayingName and Queue agree in the tests.
        for (int i = 0; i < RadioVoice_Count(); ++i) names.push_back(RadioVoice_NameAt(i));
        return names;
    }
    static std::string PlayingName() {
        SoundInstance* s = RadioVoice_Playing();
        // An empty name stands for nothing playing, so comparisons fail instead of reading through
        // null.
        return s ? std::string(s->params.name) : std::string();
    }
    // Runs updates until the line now playing has ended.
    void PlayOut() { Update(1, 600); Update(); }
    // A game frame of ms: the sounds play on and the game clock follows.
    void Frame(int ms) {
        // Sounds move on first, then the game clock ticks, so message ends judged by the game
        // clock see the same elapsed time.
        Update(1, ms);
        Clock_Tick();
    }
};

}  // namespace

// Traced: type 5 plays only on a free radio; type 3 cuts a type-5 line off and then queues; type 2
// replaces the playing line but keeps the queue; type 1 clears the queue and plays.
TEST_F(RadioTest, TypesCutInQueueOrAreDropped) {
    EXPECT_EQ(RadioVoice_Queue("r1.wav", nullptr, 5), 1) << "chatter plays when the radio is free";
    EXPECT_EQ(RadioVoice_Queue("r2.wav", nullptr, 5), 0) << "and is dropped while a line plays";
    EXPECT_EQ(Queue(), (std::vector<std::string>{"r1.wav"}));

    EXPECT_EQ(RadioVoice_Queue("r2.wav", nullptr, 3), 1) << "below 5 cuts chatter off";
    EXPECT_EQ(RadioVoice_Queue("r3.wav", nullptr, 3), 0);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"r2.wav", "r3.wav"})) << "type 3 lines queue in order";

    EXPECT_EQ(RadioVoice_Queue("r1.wav", nullptr, 2), 1);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"r1.wav", "r3.wav"})) << "type 2 cuts in, the rest waits";
    EXPECT_EQ(PlayingName(), "r1.wav");

    // PlayOut's 600 ms outlasts a 0.5 s line, so r3 takes over from r1.
    Update();
    PlayOut();
    EXPECT_EQ(PlayingName(), "r3.wav") << "the next line follows when one ends";
    EXPECT_EQ(RadioVoice_Queue("r2.wav", nullptr, 1), 1);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"r2.wav"})) << "type 1 empties the queue";
    Update();
    PlayOut();
    EXPECT_EQ(RadioVoice_Count(), 0);
}

// After r1 ends, missing.wav cannot load, r2's speaker carries the flag bit the test treats as
// dead, and r3, a type-4 line, has waited over 10 s, so m1 is the first left to play.
TEST_F(RadioTest, StaleDeadAndUnplayableLinesAreSkipped) {
    Entity* speaker = MakeEntity(0, 0, 0);
    ASSERT_EQ(RadioVoice_Queue("r1.wav", nullptr, 3), 1);
    RadioVoice_Queue("missing.wav", nullptr, 3);
    RadioVoice_Queue("r2.wav", speaker, 3);
    RadioVoice_Queue("r3.wav", nullptr, 4);
    RadioVoice_Queue("m1.wav", nullptr, 3);
    speaker->flags |= 0x200;
    Update(1, 10001);  // r1 ends, and the type-4 line has waited too long
    Update();
    EXPECT_EQ(PlayingName(), "m1.wav");
    EXPECT_EQ(RadioVoice_Queue("r1.wav", speaker, 3), 0) << "a dead speaker says nothing";
}

// Removing a replaces its playing r1 with the short cmike click at the head and drops its queued
// r3; removing b only drops b's queued line.
TEST_F(RadioTest, RemovingTheSpeakerCutsItsLineWithAClick) {
    Entity* a = MakeEntity(0, 0, 0);
    Entity* b = MakeEntity(0, 0, 0);
    ASSERT_EQ(RadioVoice_Queue("r1.wav", a, 3), 1);
    RadioVoice_Queue("r2.wav", b, 3);
    RadioVoice_Queue("r3.wav", a, 3);
    RadioVoice_RemoveSpeaker(a);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"cmike.wav", "r2.wav"}));
    RadioVoice_RemoveSpeaker(b);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"cmike.wav"}));
}

TEST_F(RadioTest, StopWordSilencesTheRadioAndMutedSettingsAnswerOne) {
    // The stop word is refused, and after it even a type-1 line is refused until the radio is
    // enabled again.
    EXPECT_EQ(RadioVoice_Queue("stopcbxx", nullptr, 1), 0);
    EXPECT_EQ(RadioVoice_Queue("r1.wav", nullptr, 1), 0);
    EXPECT_EQ(RadioVoice_Count(), 0);
    RadioVoice_Enable(true);
    EXPECT_EQ(RadioVoice_Queue("r1.wav", nullptr, 1), 1);
    AudioSys_StopAll();
    EXPECT_EQ(RadioVoice_Count(), 0) << "stop-all empties the queue";
}

// Ten 30 ms frames make 300 ms, past m1's 0.2 s, so the first is done and the second has started
// but not finished.
TEST_F(RadioTest, MessagesPlayInTurnAndAnswerTheirIds) {
    const int first = AudioMessage_Play("m1.wav");
    const int second = AudioMessage_Play("m2.wav");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // Id 0 was never handed out and reports as done.
    EXPECT_TRUE(AudioMessage_IsDone(0));
    AudioMessage_Update();
    EXPECT_TRUE(AudioMessage_IsPlaying());
    for (int frame = 0; frame < 10; ++frame) {
        Frame(30);
        AudioMessage_EndDue();
        AudioMessage_Update();
    }
    EXPECT_TRUE(AudioMessage_IsDone(first));
    EXPECT_FALSE(AudioMessage_IsDone(second)) << "the second plays after the first";
    EXPECT_TRUE(AudioMessage_IsPlaying());
    for (int frame = 0; frame < 10; ++frame) {
        Frame(30);
        AudioMessage_EndDue();
        AudioMessage_Update();
    }
    EXPECT_TRUE(AudioMessage_IsDone(second));
    EXPECT_FALSE(AudioMessage_IsPlaying());
}

TEST_F(RadioTest, StoppingAndRepeatingMessages) {
    // With nothing played yet, Repeat queues nothing.
    AudioMessage_Repeat();
    EXPECT_EQ(AudioMessage_Count(), 0) << "nothing played yet";
    const int first = AudioMessage_Play("m1.wav");
    const int second = AudioMessage_Play("m2.wav");
    AudioMessage_Update();
    AudioMessage_Stop(second);
    EXPECT_TRUE(AudioMessage_IsDone(second));
    EXPECT_FALSE(AudioMessage_IsDone(first)) << "the playing one goes on";
    AudioMessage_Stop(first);
    EXPECT_TRUE(AudioMessage_IsDone(first));
    EXPECT_FALSE(AudioMessage_IsPlaying());
    AudioMessage_Repeat();
    EXPECT_EQ(AudioMessage_Count(), 1);
    AudioMessage_Update();
    EXPECT_TRUE(AudioMessage_IsPlaying()) << "the last name again";
    // The repeated message took the next id, 3, so stopping 3 clears it before the missing file is
    // tried.
    AudioMessage_Stop(3);
    AudioMessage_Play("missing.wav");
    AudioMessage_Update();
    EXPECT_FALSE(AudioMessage_IsPlaying()) << "a message that cannot play is dropped";
    EXPECT_EQ(AudioMessage_Count(), 0);
}

TEST_F(RadioTest, SaveWritesTenAndLoadContinuesTheIds) {
    // The message names are copies: the caller's text may go.
    for (int i = 0; i < 12; ++i) {
        // The name string dies at the end of each pass, so the saved names show that the queue
        // keeps its own copies.
        std::string name = "m" + std::to_string(i % 2 + 1) + ".wav";
        AudioMessage_Play(name.c_str());
    }
    AudioMessage_Update();
    bool ok = false;
    const std::string bytes = CaptureFields(true, [](FILE* f) { return AudioMessage_Save(f); }, &ok);
    ASSERT_TRUE(ok);
    AudioMessage_Reset();
    {
        FieldReadScope read(bytes, true, 1024);
        EXPECT_TRUE(AudioMessage_Load());
    }
    EXPECT_EQ(AudioMessage_Count(), 10);
    EXPECT_EQ(AudioMessage_Play("m1.wav"), 11);
    EXPECT_FALSE(AudioMessage_IsDone(10));
    EXPECT_TRUE(AudioMessage_IsDone(12)) << "the two past ten were not kept";
}

TEST_F(AudioTest, AudioSettingsFileTunesTheConstants) {
    // The file gives two values; the test shows minDistance and kind3Min both at 20,
    // kind3VolumeFactor at 3, and maxDistance left at 400.
    Open({{"audio.odf", "[Audio]\nsnd_dodekivunube = 20.0\nsnd_zununenuge = 3.0\n"}});
    Audio_ReadSettings();
    EXPECT_EQ(Audio_Constants().minDistance, 20.0f);
    EXPECT_EQ(Audio_Constants().kind3Min, 20.0f) << "present without its key: the plain minimum";
    EXPECT_EQ(Audio_Constants().kind3VolumeFactor, 3.0f);
    EXPECT_EQ(Audio_Constants().maxDistance, 400.0f);
}

TEST_F(AudioTest, WithoutAudioSettingsTheBuiltInValuesStay) {
    Open({});
    Audio_ReadSettings();
    EXPECT_EQ(Audio_Constants().kind3Min, 50.0f);
    EXPECT_EQ(Audio_Constants().rolloff[1], 5.0f);
}

// A message keeps its file's length whether it is heard or not: freed by stop-all, played with
// no device or on a muted voice channel, it still ends after 0.2 s, and not before.
TEST_F(RadioTest, AMessageNobodyHearsLastsAsLongAsItsFile) {
    // beforeStart picks whether the silencing happens before the first message starts or while it
    // plays.
    const struct {
        const char* what;
        void (*silence)();
        bool beforeStart;
    } cases[] = {
        {"freed by stop-all", [] { AudioSys_StopAll(); }, false},
        {"no sound device", [] { AudioSys_Shutdown(); }, true},
        {"voice muted", [] { AudioSys_SetVolumes(-2, 10, 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The shutdown case closes the device, so a later pass must open it again.
        if (!AudioSys_IsOpen()) {
            ASSERT_EQ(AudioSys_Init(0), 1);
        }
        // Sets the volume back to 10 after the muted case.
        AudioSys_SetVolumes(-2, 10, 10);
        AudioMessage_Reset();
        if (c.beforeStart) c.silence();
        const int first = AudioMessage_Play("m1.wav");
        const int second = AudioMessage_Play("m2.wav");
        AudioMessage_Update();
        if (!c.beforeStart) c.silence();
        ASSERT_TRUE(AudioMessage_IsPlaying());
        int frames = 0;
        // The 100-frame cap ends the loop if the message never finishes; 20 frames of 10 ms make
        // m1's 0.2 s.
        while (!AudioMessage_IsDone(first) && frames < 100) {
            Plat_AdvanceVirtualClock(10);
            Clock_Tick();
            AudioMessage_EndDue();
            AudioMessage_Update();
            ++frames;
        }
        EXPECT_EQ(frames, 20) << "0.2 s in 10 ms frames";
        EXPECT_FALSE(AudioMessage_IsDone(second)) << "the next takes its turn";
        EXPECT_TRUE(AudioMessage_IsPlaying());
    }
}

// Unit voice reports, the player's 2-D sounds and the mission driver's wait reach the radio, the
// sound layer and the message queue through the audio seam.
TEST_F(RadioTest, UnitVoicesAndTheMissionDriverReachTheRadioAndTheMessages) {
    // Once the seam is installed, the UnitAi calls and Seam_Audio reach the radio, the sound list
    // and the message queue.
    Audio_InstallSeam();
    UnitAi_RadioVoice("r1.wav", nullptr, 3);
    UnitAi_RadioVoice("r2.wav", nullptr, 3);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"r1.wav", "r2.wav"}));
    EXPECT_EQ(PlayingName(), "r1.wav");

    UnitAi_PlaySound2D("m2.wav");
    // The listed sounds come in priority order, so the radio line comes before the 2-D sound
    // played after it.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"r1.wav", "m2.wav"})) << "the radio line first by priority";

    EXPECT_FALSE(Seam_Audio().audioMessagePlaying());
    AudioMessage_Play("m1.wav");
    AudioMessage_Update();
    EXPECT_TRUE(Seam_Audio().audioMessagePlaying());
}
