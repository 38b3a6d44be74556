#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/media.h"
#include "platform/sound.h"
#include "platform/sound_device.h"

namespace {

struct SoundDeviceTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(PlatSound_OpenDevice(PlatSoundDevice::Mixer, true, 22050)); }
    void TearDown() override { PlatSound_Close(); }
};

// What a buffer holds once made: every format as signed 16-bit samples, a positional (3-D)
// stereo sound mixed down to mono by the mean of its two sides, rounded toward zero.
TEST_F(SoundDeviceTest, BuffersHoldSigned16BitSamplesAndPositionalStereoIsMixedDown) {
    struct Case {
        const char* what;
        int channels, bits;
        bool positional;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> samples;
    };
    const std::vector<Case> cases = {
        {"8-bit mono: offset by 128, scaled by 256", 1, 8, false, {0, 128, 255, 1, 129},
         {-32768, 0, 32512, -32512, 256}},
        {"8-bit stereo kept", 2, 8, false, {0, 255, 127, 128}, {-32768, 32512, -256, 0}},
        {"8-bit stereo mixed down", 2, 8, true, {0, 255, 127, 128, 0, 0}, {-128, -128, -32768}},
        {"16-bit mono, little-endian", 1, 16, false, {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F},
         {0x1234, -1, -32768, 32767}},
        {"16-bit stereo kept", 2, 16, false, {0x01, 0x00, 0xFE, 0xFF}, {1, -2}},
        {"16-bit stereo mixed down, toward zero", 2, 16, true,
         {0xFD, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80},
         {-1, 1, 32767, -32768}},
        {"mono stays mono when positional", 1, 16, true, {0x05, 0x00, 0xFB, 0xFF}, {5, -5}},
        {"a partial last frame is dropped", 2, 16, false, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlatSoundFormat format{c.channels, c.bits, 22050};
        PlatSoundVoice* voice = PlatSound_CreateBuffer(format, c.bytes.data(), uint32_t(c.bytes.size()),
                                                       c.positional ? kPlatSound3D : 0u);
        ASSERT_TRUE(voice);
        EXPECT_EQ(voice->samples, c.samples);
        EXPECT_EQ(voice->format.channels, c.positional ? 1 : c.channels);
        EXPECT_EQ(voice->format.bits, 16);
        EXPECT_EQ(voice->frames, uint32_t(c.samples.size() / size_t(voice->format.channels)));
        PlatSound_Release(voice);
    }
}

// The mixer reads a sound played at half the output rate between its samples: each output
// frame lies halfway or on a sample, a looped sound's last half-step runs back to its first
// sample, and a one-shot sound holds its last sample and then ends.
TEST_F(SoundDeviceTest, TheMixerInterpolatesBetweenSamplesAcrossLoopsAndEnds) {
    auto bytes16 = [](std::vector<int16_t> samples) {
        std::vector<uint8_t> out;
        for (int16_t v : samples) out.push_back(uint8_t(uint16_t(v) & 0xFF)), out.push_back(uint8_t(uint16_t(v) >> 8));
        return out;
    };
    const std::vector<uint8_t> mono = bytes16({0, 16384, -16384, 32767});
    PlatSoundVoice* looped =
        PlatSound_CreateBuffer(PlatSoundFormat{1, 16, 11025}, mono.data(), uint32_t(mono.size()), 0);
    ASSERT_TRUE(looped);
    PlatSound_Play(looped, true);
    PlatSound_Render(10);
    // Interleaved stereo: a mono sound sends the same value to both sides.
    const std::vector<int16_t> loopWant = {0, 8192, 16384, 0, -16384, 8192, 32767, 16384, 0, 8192};
    std::vector<int16_t> want;
    for (int16_t v : loopWant) want.push_back(v), want.push_back(v);
    EXPECT_EQ(PlatSound_Record(), want);
    PlatSound_Release(looped);

    PlatSound_ClearRecord();
    const std::vector<uint8_t> stereo = bytes16({100, -100, 300, 100});
    PlatSoundVoice* once =
        PlatSound_CreateBuffer(PlatSoundFormat{2, 16, 11025}, stereo.data(), uint32_t(stereo.size()), 0);
    ASSERT_TRUE(once);
    PlatSound_Play(once, false);
    PlatSound_Render(6);
    const std::vector<int16_t> onceWant = {100, -100, 200, 0, 300, 100, 300, 100, 0, 0, 0, 0};
    EXPECT_EQ(PlatSound_Record(), onceWant);
    EXPECT_FALSE(PlatSound_IsPlaying(once));
    PlatSound_Release(once);

    // Three voices at once (two mixed side by side, the third alone): each frame is the sum of
    // what each gives alone, the one-shot ending while the loops go on.
    PlatSound_ClearRecord();
    PlatSoundVoice* first =
        PlatSound_CreateBuffer(PlatSoundFormat{1, 16, 11025}, mono.data(), uint32_t(mono.size()), 0);
    PlatSoundVoice* second =
        PlatSound_CreateBuffer(PlatSoundFormat{2, 16, 11025}, stereo.data(), uint32_t(stereo.size()), 0);
    const std::vector<uint8_t> small = bytes16({1000, -1000});
    PlatSoundVoice* third =
        PlatSound_CreateBuffer(PlatSoundFormat{1, 16, 11025}, small.data(), uint32_t(small.size()), 0);
    ASSERT_TRUE(first && second && third);
    PlatSound_Play(first, true);
    PlatSound_Play(second, false);
    PlatSound_Play(third, true);
    PlatSound_Render(6);
    std::vector<int16_t> sum;
    const std::vector<int16_t> thirdWant = {1000, 1000, 0, 0, -1000, -1000, 0, 0, 1000, 1000, 0, 0};
    for (size_t i = 0; i < onceWant.size(); ++i) sum.push_back(int16_t(want[i] + onceWant[i] + thirdWant[i]));
    EXPECT_EQ(PlatSound_Record(), sum);
    EXPECT_FALSE(PlatSound_IsPlaying(second));
    EXPECT_TRUE(PlatSound_IsPlaying(first));
    for (PlatSoundVoice* v : {first, second, third}) PlatSound_Release(v);
}

// Time nobody reads (the record not kept) is mixed by no one, yet every sound moves on as if
// it were: a one-shot voice, a positional one pitched by its motion, a loop and the media
// stream stop in the same step, kept or not, by the mixer's clock and by the media pump alike.
TEST_F(SoundDeviceTest, TimeNobodyReadsMovesTheSoundsOnWithoutMixingThem) {
    auto tone = [](int frames, int channels) {
        std::vector<uint8_t> out;
        for (int i = 0; i < frames * channels; ++i) {
            const auto v = int16_t(std::lround(12000.0 * std::sin(i * 0.05)));
            out.push_back(uint8_t(uint16_t(v) & 0xFF)), out.push_back(uint8_t(uint16_t(v) >> 8));
        }
        return out;
    };
    const std::vector<uint8_t> shot = tone(1000, 1), engine = tone(777, 2), loop = tone(300, 1);
    struct Seen {
        std::vector<std::string> steps;  // what plays after each step
        size_t recorded = 0;
        double loudest = 0.0;
    };
    // Steps of 7 ms; withDevice false plays the media stream alone, through its pump.
    auto play = [&](bool keep, bool withDevice) {
        Seen seen;
        PlatSound_Close();
        PlatMedia_Reset();
        PlatSound_PreferMixer(true);
        PlatSound_KeepRecord(keep);
        Plat_UseVirtualClock(5000);
        PlatMedia_Reset();
        std::vector<PlatSoundVoice*> voices;
        if (withDevice) {
            EXPECT_TRUE(PlatSound_OpenDevice(PlatSoundDevice::Mixer, true, 22050));
            voices.push_back(PlatSound_CreateBuffer(PlatSoundFormat{1, 16, 11025}, shot.data(), uint32_t(shot.size()), 0));
            voices.push_back(
                PlatSound_CreateBuffer(PlatSoundFormat{2, 16, 22050}, engine.data(), uint32_t(engine.size()), kPlatSound3D));
            voices.push_back(PlatSound_CreateBuffer(PlatSoundFormat{1, 16, 22050}, loop.data(), uint32_t(loop.size()), 0));
            for (PlatSoundVoice* v : voices) EXPECT_TRUE(v);
            PlatSound_SetPosition(voices[1], PlatSoundVec{0, 0, 200});
            PlatSound_SetVelocity(voices[1], PlatSoundVec{0, 0, -37.3f});  // moving: its pitch shifted
            PlatSound_Play(voices[0], false);
            PlatSound_Play(voices[1], false);
            PlatSound_Play(voices[2], true);
            PlatSound_Commit();
        }
        PlatMedia_Play({PlatMediaClip{PlatSoundFormat{1, 16, 11025}, tone(600, 1)},
                        PlatMediaClip{PlatSoundFormat{2, 16, 8000}, tone(333, 2)}},
                       0);
        for (int step = 0; step < 30; ++step) {
            Plat_AdvanceVirtualClock(7);
            std::string playing;
            if (withDevice) {
                PlatSound_Commit();
                for (PlatSoundVoice* v : voices) playing += PlatSound_IsPlaying(v) ? '1' : '0';
            }
            playing += PlatMedia_IsPlaying() ? 'm' : '-';  // pumps the stream without a device
            seen.steps.push_back(playing);
        }
        const std::vector<int16_t>& record = PlatSound_Record();
        seen.recorded = record.size();
        for (int16_t v : record) seen.loudest = std::max(seen.loudest, std::abs(double(v)));
        PlatSound_ClearRecord();
        PlatSound_Close();
        PlatMedia_Reset();
        return seen;
    };
    for (bool withDevice : {true, false}) {
        SCOPED_TRACE(withDevice ? "the mixer's commit" : "the media pump without a sound device");
        const Seen kept = play(true, withDevice), unread = play(false, withDevice);
        EXPECT_EQ(unread.steps, kept.steps);
        // Everything started playing and every one-shot sound ran out (the loop plays on).
        EXPECT_EQ(kept.steps.front(), withDevice ? "111m" : "m");
        EXPECT_EQ(kept.steps.back(), withDevice ? "001-" : "-");
        EXPECT_GT(kept.recorded, 0u);
        EXPECT_GT(kept.loudest, 1000.0);
        EXPECT_EQ(unread.recorded, 0u);
    }
    PlatSound_KeepRecord(true);
    PlatSound_PreferMixer(false);
    Plat_UseRealClock();
    ASSERT_TRUE(PlatSound_OpenDevice(PlatSoundDevice::Mixer, true, 22050));
}

}  // namespace
