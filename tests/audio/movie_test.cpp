// The movies: where they are looked for, files that are refused, the end notice, Escape, and
// the disc intro's size check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/cddisc.h"
#include "audio/movie.h"
#include "audio_fixture.h"
#include "conductor/app.h"
#include "core/seams/audio.h"
#include "media_writer.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "support/exit_trap.h"

namespace {

// frames pictures of 4 x 2 pixels at 10 a second; frame f is all colour f + 1.
content::AviPicture Clip(int frames, bool sound = false) {
    // The palette maps entry i to (i·10, 255 − i, 7), truncated to bytes, so frame 0, which uses
    // colour 1, shows (10, 254, 7).
    content::AviPicture clip;
    clip.width = 4;
    clip.height = 2;
    clip.framesPerSecond = 10;
    for (int i = 0; i < 256; ++i) {
        clip.palette[i * 3] = uint8_t(i * 10);
        clip.palette[i * 3 + 1] = uint8_t(255 - i);
        clip.palette[i * 3 + 2] = 7;
    }
    for (int f = 0; f < frames; ++f) clip.frames.push_back(std::vector<uint8_t>(8, uint8_t(f + 1)));
    if (sound) {
        // The sound is 11025 unsigned 8-bit samples alternating ten at 200 and ten at 56, a square
        // wave of 20-sample period around 128.
        for (int i = 0; i < 11025; ++i) clip.sound.push_back(i % 20 < 10 ? 200 : 56);
    }
    return clip;
}

// Any missing parent folders are made, and the directory cache is dropped, so the next movie
// lookup sees the file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Plat_ForgetDirectoryCache();
}

// The value is written little-endian into a copy at byte offset at, so 0x00100001 becomes 01 00 10
// 00. The offset plus 4 must lie inside the bytes.
std::vector<uint8_t> With32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
}

// This returns the offset of the first four-byte match, or 0 when the tag is absent.
size_t Find(const std::vector<uint8_t>& bytes, const char* tag) {
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::equal(tag, tag + 4, bytes.begin() + long(i))) return i;
    return 0;
}

// The fixture installs the audio seam, makes an 8 × 4 window the main window, and points the disc
// at root/disc.
class MovieTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Audio_InstallSeam();
        Plat_RegisterClass("MovieTest", Plat_DefWindowProc);
        window = Plat_CreateWindow("MovieTest", "MovieTest", 8, 4);
        App_Globals().mainWindow = window;
        disc = root + "/disc";
        CdDisc_SetDirectory(disc);
        std::filesystem::create_directories(disc);
    }
    // The screen mode goes back to 1 because the Escape test changes it. Queued messages are
    // cleared so none reach the next test.
    void TearDown() override {
        movie_close();
        App_Globals().mainWindow = 0;
        App_Globals().screenMode = 1;
        if (Plat_IsWindow(window)) Plat_DestroyWindow(window);
        Plat_ClearMessages();
        AudioTest::TearDown();
    }
    // Pumps the queue ms by ms for ms; the end notices that came, in order.
    std::vector<PlatMsg> Run(int ms) {
        // Every millisecond the clock moves by 1 and the queue is fully drained. Only end notices
        // are kept and handed to movie_on_notify, which is what lets a movie close or replay;
        // other messages are dropped.
        std::vector<PlatMsg> notices;
        for (int i = 0; i < ms; ++i) {
            Plat_AdvanceVirtualClock(1);
            PlatMsg msg;
            while (Plat_PeekMessage(&msg, true))
                if (msg.message == MM_MCINOTIFY) {
                    notices.push_back(msg);
                    movie_on_notify(uint32_t(msg.wParam), uint32_t(msg.lParam));
                }
        }
        return notices;
    }
    std::string Opened() const { return Movie_OpenedPath(); }

    WindowHandle window = 0;
    std::string disc;
};

}  // namespace

// The three copies hold 3, 4 and 5 frames, so the frame count shows which one opened. The name is
// asked for in upper case.
TEST_F(MovieTest, TheDiscsKoltaMovieComesFirstThenTheDiscsMovieThenTheDataRoots) {
    WriteFile(disc + "/kolta/movie/clip.avi", content::AviBytes(Clip(3)));
    WriteFile(disc + "/movie/clip.avi", content::AviBytes(Clip(4)));
    WriteFile(root + "/movie/clip.avi", content::AviBytes(Clip(5)));
    const struct {
        const char* remove;
        int frames;
    } steps[] = {{nullptr, 3}, {"/kolta", 4}, {"/movie", 5}};
    for (const auto& s : steps) {
        if (s.remove) std::filesystem::remove_all(disc + s.remove);
        Plat_ForgetDirectoryCache();
        ASSERT_EQ(movie_open("CLIP.AVI"), 1);
        EXPECT_EQ(PlatMovie_FrameCount(Movie_Device()), s.frames) << Opened();
    }
    std::filesystem::remove_all(root + "/movie");
    Plat_ForgetDirectoryCache();
    // With the data root's copy gone too, no clip is found.
    EXPECT_EQ(movie_open("clip.avi"), 0);
    // Without a drive only the data root is looked at.
    CdDisc_SetDirectory("");
    WriteFile(disc + "/movie/clip.avi", content::AviBytes(Clip(4)));
    // With the disc directory cleared, the disc's copy is ignored even though it exists.
    EXPECT_EQ(movie_open("clip.avi"), 0);
}

TEST_F(MovieTest, TruncatedAndMalformedFilesAreAnsweredZeroAndNeverFatal) {
    const std::vector<uint8_t> good = content::AviBytes(Clip(3));
    content::AviPicture raw = Clip(3);
    raw.runLength = false;
    const std::vector<uint8_t> uncompressed = content::AviBytes(raw);
    // Adding 8 skips a chunk's tag and size. The strf data is a bitmap info header (width +4,
    // height +8, planes and bit count +12, compression +16, colours used +32); strh has scale at
    // +20 and rate at +24.
    const size_t strf = Find(good, "strf") + 8;
    const size_t strh = Find(good, "strh") + 8;
    const size_t frame = Find(good, "00dc") + 8;
    const size_t index = Find(good, "idx1") + 8;
    std::vector<uint8_t> badRun = good;
    // The first frame byte is a run count, and 9 exceeds the 4-pixel row.
    badRun[frame] = 9;  // a run of 9 in a row of 4
    std::vector<uint8_t> badLiteral = good;
    badLiteral[frame] = 0;
    // A count of 0 followed by 200 asks for a literal run longer than the frame's data.
    badLiteral[frame + 1] = 200;  // a literal run of 200 bytes
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"not RIFF", With32(good, 0, 0x58464952)},
        {"riff size past the end", With32(good, 4, uint32_t(good.size()))},
        {"unknown codec", With32(good, strf + 16, 2)},
        {"16-bit frames", With32(good, strf + 12, 0x00100001)},
        {"too wide", With32(good, strf + 4, 1025)},
        {"too tall", With32(good, strf + 8, 769)},
        {"zero width", With32(good, strf + 4, 0)},
        {"palette of 257", With32(good, strf + 32, 257)},
        {"palette past its chunk", With32(good, strf, 1000)},
        {"zero rate", With32(good, strh + 24, 0)},
        {"zero scale", With32(good, strh + 20, 0)},
        {"run past the row", badRun},
        {"literal past the data", badLiteral},
        {"index outside the file", With32(good, index + 8, 0x7FFFFFF0)},
        {"frame shorter than its picture", With32(uncompressed, Find(uncompressed, "00db") + 4, 4)},
        {"no frames", With32(good, Find(good, "movi"), 0x6B6E756A)},
    };
    // Each case overwrites the same file. RunForExit gives -1 when no exit was taken, so a bad
    // file must be refused with 0 and leave nothing playing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(root + "/movie/bad.avi", c.bytes);
        int answer = -1;
        EXPECT_EQ(RunForExit([&] { answer = movie_open("bad.avi"); }), -1) << "no exit";
        EXPECT_EQ(answer, 0);
        EXPECT_FALSE(movie_is_playing());
    }
    // The uncompressed build opens, so any refusals above come from the edits rather than the
    // fixture.
    WriteFile(root + "/movie/bad.avi", uncompressed);
    EXPECT_EQ(movie_open("bad.avi"), 1) << "the fixture itself is sound";
}

TEST_F(MovieTest, TheEndNoticeComesAfterExactlyNFramePeriodsAndClosesTheMovie) {
    WriteFile(root + "/movie/clip.avi", content::AviBytes(Clip(5)));
    for (bool replay : {false, true}) {
        SCOPED_TRACE(replay);
        ASSERT_EQ(movie_open("clip.avi"), 1);
        // The device number is kept because the notice carries it in lParam, after which the
        // device is closed.
        const uint32_t device = Movie_Device();
        const PlatRect rect{0, 0, 8, 4};
        ASSERT_EQ(movie_play(0, &rect), 1);
        movie_set_replay(replay);
        EXPECT_TRUE(movie_is_playing());
        // Five frames at 10 a second last 500 ms, so 499 ms brings no notice and the 500th
        // millisecond brings it.
        EXPECT_TRUE(Run(499).empty());
        EXPECT_TRUE(movie_is_playing());
        std::vector<PlatMsg> notices = Run(1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].wParam, 1u);
        EXPECT_EQ(notices[0].lParam, LParam(device));
        EXPECT_EQ(notices[0].window, window);
        if (replay) {
            EXPECT_TRUE(movie_is_playing()) << "played once more";
            EXPECT_TRUE(Run(499).empty());
            EXPECT_EQ(Run(1).size(), 1u);
        }
        EXPECT_FALSE(movie_is_playing());
        EXPECT_FALSE(PlatMovie_IsOpen(device));
    }
}

TEST_F(MovieTest, FramesAreShownScaledIntoTheWindowAsTheClockMoves) {
    WriteFile(root + "/movie/clip.avi", content::AviBytes(Clip(3)));
    ASSERT_EQ(movie_open("clip.avi"), 1);
    const PlatRect rect{0, 0, 8, 4};
    ASSERT_EQ(movie_play(0, &rect), 1);
    PlatFrame frame;
    // The 4 × 2 frame is scaled to the 8 × 4 rectangle, 32 pixels, each coloured from palette
    // entry f + 1. Running 100 ms moves on one frame period.
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(Plat_SurfaceLastFrame(window, &frame));
        ASSERT_EQ(frame.width, 8);
        ASSERT_EQ(frame.height, 4);
        for (size_t p = 0; p < 32; ++p) {
            EXPECT_EQ(frame.rgb[p * 3], uint8_t((f + 1) * 10));
            EXPECT_EQ(frame.rgb[p * 3 + 1], uint8_t(255 - (f + 1)));
        }
        Run(100);
    }
    EXPECT_FALSE(Plat_SurfaceIsOpen(window)) << "the movie opened no surface";
}

TEST_F(MovieTest, EscapeInMovieModeClosesTheMovie) {
    WriteFile(root + "/movie/clip.avi", content::AviBytes(Clip(50)));
    ASSERT_EQ(movie_open("clip.avi"), 1);
    const PlatRect rect{0, 0, 8, 4};
    movie_play(0, &rect);
    // Screen mode 32, out of a mission, in state 5, is the setting in which Escape closes the
    // movie and sets the screen mode back to 1.
    App_Globals().screenMode = 32;
    App_Globals().inGame = false;  // the movies play outside a mission
    Game_SetState(5);
    App_WindowProc(window, WM_KEYDOWN, WParam(VK_ESCAPE), 0);
    EXPECT_FALSE(movie_is_playing());
    EXPECT_EQ(App_Globals().screenMode, 1);
}

TEST_F(MovieTest, ADiscIntroOfUpTo16999999BytesIsNotPlayed) {
    const std::string path = disc + "/movie/intro.avi";
    WriteFile(path, content::AviBytes(Clip(3)));
    // resize_file pads the clip with zero bytes, so only the size differs between the two passes.
    for (uint64_t size : {uint64_t(16999999), uint64_t(17000000)}) {
        SCOPED_TRACE(size);
        std::filesystem::resize_file(path, size);
        EXPECT_EQ(movie_open("intro.avi"), size > kMovieDiscIntroMinBytes ? 1 : 0);
    }
    // The data root's intro plays whatever its size.
    std::filesystem::resize_file(path, 100);
    // Cut to 100 bytes, the disc intro falls below the limit, so the data root's copy is opened
    // instead.
    WriteFile(root + "/movie/intro.avi", content::AviBytes(Clip(3)));
    EXPECT_EQ(movie_open("intro.avi"), 1);
    EXPECT_NE(Opened().find(root + "/movie"), std::string::npos) << Opened();
}

TEST_F(MovieTest, TheIntrosTuneIsHeardWhileTheSoundLayerIsShutDown) {
    WriteFile(root + "/movie/intro.avi", content::AviBytes(Clip(10, true)));
    Open({});
    AudioSys_Shutdown();
    // Clearing the record makes Levels measure only what was output after the shutdown.
    PlatSound_ClearRecord();
    ASSERT_EQ(movie_open("intro.avi"), 1);
    const PlatRect rect{0, 0, 8, 4};
    movie_play(0, &rect);
    Run(300);
    double left = 0, right = 0;
    Levels(3000, &left, &right);
    // Both channels carry the intro's square wave, though the sound layer is closed.
    EXPECT_GT(left, 0.1);
    EXPECT_GT(right, 0.1);
}
