// The world's movie clips and music disc, read back with the game's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "audio/wave.h"
#include "media_writer.h"
#include "movie_clips.h"
#include "platform/avi.h"

namespace {

// Each music track is a tune of its own and long enough to carry a mission from one slow
// re-check of the drive (a minute apart) to the next when the tracks play on in a row.
TEST(MediaContent, EveryTrackIsItsOwnTuneOfAtLeastHalfAMinute) {
    std::set<std::vector<uint8_t>> tunes;
    for (int track = 2; track <= 16; ++track) {
        SCOPED_TRACE(track);
        const std::vector<uint8_t> bytes = content::SampleTrack(track);
        WaveInfo wave{};
        ASSERT_TRUE(Wave_Parse(bytes.data(), bytes.size(), &wave));
        const PlatSoundFormat& f = wave.format;
        const double seconds = double(wave.bytes) / double(f.rate * f.channels * (f.bits / 8));
        EXPECT_GE(seconds, 30.0);
        // Not silence: the tune swings well away from the 8-bit middle.
        int low = 255, high = 0;
        for (uint32_t i = 0; i < wave.bytes; ++i) {
            low = std::min<int>(low, wave.samples[i]);
            high = std::max<int>(high, wave.samples[i]);
        }
        EXPECT_GT(high - low, 128);
        tunes.insert(std::vector<uint8_t>(wave.samples, wave.samples + wave.bytes));
    }
    EXPECT_EQ(tunes.size(), 15u);
}

// The intro, outro and credits are three clips of their own, each with sound as long as its
// pictures, and every frame decodes with the game's reader.
TEST(MediaContent, TheThreeClipsAreTheirOwnAndDecodeWithTheirSound) {
    std::set<std::vector<uint32_t>> firstFrames, lastFrames;
    for (const char* which : {"intro", "outro", "credits"}) {
        SCOPED_TRACE(which);
        AviClip clip;
        std::string reason;
        ASSERT_TRUE(Avi_Parse(content::AviBytes(content::SampleClip(which)), &clip, &reason)) << reason;
        ASSERT_TRUE(clip.hasAudio);
        const double pictureSeconds = double(clip.frames.size()) * clip.periodMs() / 1000.0;
        const double soundSeconds = double(clip.audio.size()) / double(clip.audioFormat.rate);
        EXPECT_NEAR(soundSeconds, pictureSeconds, 0.5);
        AviDecoder decoder(clip);
        for (size_t f = 0; f < clip.frames.size(); ++f) {
            ASSERT_TRUE(decoder.decode(int(f))) << f;
            if (f == 0) firstFrames.insert(decoder.pixels());
        }
        lastFrames.insert(decoder.pixels());
    }
    EXPECT_EQ(firstFrames.size(), 3u);
    EXPECT_EQ(lastFrames.size(), 3u);
}

// The credits scroll their lines up the screen: a frame a few seconds in shows text, each frame
// is the one before moved up by the scroll step, and the last line stays in the middle at the end.
TEST(MediaContent, TheCreditsScrollTheirLinesAndHoldTheLast) {
    const content::AviPicture clip = content::SampleClip("credits");
    ASSERT_GT(clip.frames.size(), size_t(10 * clip.framesPerSecond));
    const int w = clip.width, h = clip.height, step = content::kCreditsScrollStep;
    auto inked = [&](const std::vector<uint8_t>& frame, int fromRow, int toRow) {
        int n = 0;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* rgb = clip.palette + 3 * frame[size_t(y * w + x)];
                n += rgb[0] > 150 || rgb[1] > 150;  // the text's colours, brighter than the stars'
            }
        return n;
    };
    const size_t second = size_t(4 * clip.framesPerSecond);
    EXPECT_GT(inked(clip.frames[second], 0, h), 200);
    // Frame n + 1's row y is frame n's row y + step, but for the rows of the fixed stars behind
    // the text (24 in each frame).
    const std::vector<uint8_t>& a = clip.frames[second];
    const std::vector<uint8_t>& b = clip.frames[second + 1];
    int moved = 0, rows = 0;
    for (int y = 0; y + step < h; ++y, ++rows)
        moved += std::equal(b.begin() + y * w, b.begin() + (y + 1) * w, a.begin() + (y + step) * w);
    EXPECT_GE(moved, rows - 48);
    // The end holds: the last frames are one picture with text in the middle band.
    const std::vector<uint8_t>& last = clip.frames.back();
    EXPECT_EQ(clip.frames[clip.frames.size() - size_t(clip.framesPerSecond)], last);
    EXPECT_GT(inked(last, h / 2 - 30, h / 2 + 30), 100);
}

}  // namespace
