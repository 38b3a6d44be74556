#include "menu_screens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "archive_writer.h"
#include "media_writer.h"
#include "sound_writer.h"

namespace content {

// A panel with a one-pixel rim, light above and left, dark below and right.
void ScreenPanel(RgbPicture& p, int x, int y, int w, int h, uint32_t face) {
    PictureFill(p, x, y, x + w, y + h, face);
    PictureFill(p, x, y, x + w, y + 1, PictureRgb(150, 170, 150));
    PictureFill(p, x, y, x + 1, y + h, PictureRgb(150, 170, 150));
    PictureFill(p, x, y + h - 1, x + w, y + h, PictureRgb(20, 28, 22));
    PictureFill(p, x + w - 1, y, x + w, y + h, PictureRgb(20, 28, 22));
}

// Horizontal bands falling from one colour towards near black, distinct per screen, between a
// top and a bottom bar (the menu bars' buttons sit on them) of the given heights.
RgbPicture ScreenGradient(int r, int g, int b, int topBar, int bottomBar) {
    RgbPicture p = BlankPicture(640, 480, 0);
    for (int y = 0; y < 480; ++y) {
        const int step = y / 20;
        PictureFill(p, 0, y, 640, y + 1, PictureRgb(std::max(4, r - step * 2), std::max(4, g - step * 2), std::max(4, b - step * 2)));
    }
    PictureFill(p, 0, 0, 640, topBar, PictureRgb(26, 34, 28));
    PictureFill(p, 0, 480 - bottomBar, 640, 480, PictureRgb(26, 34, 28));
    return p;
}

RgbPicture MenuScreenPicture(const std::string& name) {
    if (name == "main") {
        RgbPicture p = ScreenGradient(40, 70, 50);
        for (int x : {73, 371})
            for (int y : {67, 328}) ScreenPanel(p, x, y, 198, 84, PictureRgb(50, 96, 64));
        ScreenPanel(p, 40, 201, 562, 79, PictureRgb(12, 20, 14));  // the strip the clip plays in
        return p;
    }
    if (name == "singlep") {
        RgbPicture p = ScreenGradient(36, 52, 78);
        ScreenPanel(p, 62, 57, 117, 198, PictureRgb(60, 70, 120));   // the first campaign
        ScreenPanel(p, 464, 57, 117, 198, PictureRgb(120, 50, 46));  // the second
        ScreenPanel(p, 250, 35, 143, 215, PictureRgb(16, 16, 20));   // the posters
        ScreenPanel(p, 40, 287, 144, 114, PictureRgb(30, 60, 40));
        ScreenPanel(p, 481, 287, 114, 114, PictureRgb(30, 60, 40));
        return p;
    }
    if (name == "goptions" || name == "aoptions" || name == "poptions") {
        // An arrow well at x 292 and a value well at x 351 for each of the screen's rows that
        // steps a choice; the sliders' rows need none (the slider covers its row), and a row the
        // screen does not fill gets no empty frame. The joystick screen shows the play options'
        // picture under its list, slider and the black band below them: every well of it lies
        // under one of those.
        // The graphics screen's top bar reaches below its restart notice (16 to 41), so the
        // notice's second line does not straddle the bar's edge.
        RgbPicture p = name == "goptions" ? ScreenGradient(30, 60, 70, 44) : name == "aoptions" ? ScreenGradient(60, 40, 70) : ScreenGradient(40, 64, 40);
        if (name == "poptions") {
            // Below the sliders' row the play options fade to plain black: the joystick screen
            // paints a black band over the last row, which then shows as nothing at all rather
            // than as an empty box on the gradient.
            for (int y = 240; y < 444; ++y) {
                const int step = y / 20;
                const double keep = y < 340 ? (340 - y) / 100.0 : 0.0;
                const auto fade = [&](int c) { return int(std::lround(std::max(4, c - step * 2) * keep)); };
                PictureFill(p, 0, y, 640, y + 1, PictureRgb(fade(40), fade(64), fade(40)));
            }
        }
        const std::vector<int> rows = name == "goptions"   ? std::vector<int>{71, 111, 191, 231, 270, 310, 351, 392}
                                      : name == "aoptions" ? std::vector<int>{191, 231}
                                                           : std::vector<int>{111, 150, 191, 231, 270, 351};
        for (int y : rows) {
            ScreenPanel(p, 290, y - 2, 61, 21, PictureRgb(40, 60, 46));
            ScreenPanel(p, 349, y - 2, 74, 23, PictureRgb(10, 16, 12));
            // The arrow the row's button steps its choice with, pointing on to the value.
            for (int i = 0; i < 6; ++i)
                PictureFill(p, 316 + i, y + 8 - (5 - i), 317 + i, y + 9 + (5 - i), PictureRgb(150, 200, 156));
        }
        return p;
    }
    if (name == "coptions") {
        // The craft seen from above, the action buttons' panels round it. The panels reach
        // nearly to the screen's edges: the bars are thin strips clear of them.
        RgbPicture p = ScreenGradient(34, 40, 60, 22, 4);
        PictureFill(p, 250, 150, 390, 330, PictureRgb(70, 80, 90));
        PictureFill(p, 300, 120, 340, 150, PictureRgb(90, 100, 110));
        const int panels[][4] = {{259, 24, 118, 90}, {106, 377, 111, 70}, {259, 384, 118, 90}, {27, 202, 149, 71},
                                 {464, 202, 149, 71}, {423, 377, 111, 70}, {106, 32, 111, 70}, {423, 32, 111, 70},
                                 {37, 104, 111, 70},  {492, 104, 111, 70}, {37, 305, 111, 70}, {492, 305, 111, 70}};
        for (const auto& r : panels) ScreenPanel(p, r[0], r[1], r[2], r[3], PictureRgb(36, 70, 48));
        return p;
    }
    RgbPicture p = ScreenGradient(70, 56, 36);
    for (int y : {92, 171, 250, 329}) ScreenPanel(p, 226, y, 188, 58, PictureRgb(96, 80, 50));
    return p;
}

const std::vector<MenuClipSpec>& MenuClipTable() {
    static const std::vector<MenuClipSpec> table = {
        {"anims/kolta.avi", 232},
        {"anims/training.avi", 30},
        {"anims/loadgme.avi", 30},
        {"anims/posters.avi", 60},
    };
    return table;
}

std::vector<uint8_t> MenuClipBytes(const MenuClipSpec& spec) {
    AviPicture clip;
    const bool strip = std::strcmp(spec.path, "anims/kolta.avi") == 0;
    const bool posters = std::strcmp(spec.path, "anims/posters.avi") == 0;
    clip.width = strip ? 186 : posters ? 70 : 56;
    clip.height = strip ? 25 : posters ? 106 : 44;
    clip.framesPerSecond = 15;
    // Palette: 0 black, 1..32 a green ramp, 33..64 a blue ramp, 65..96 a red ramp.
    for (int i = 1; i <= 32; ++i) {
        const uint8_t level = uint8_t(i * 7);
        const uint8_t g[3] = {uint8_t(level / 4), level, uint8_t(level / 3)};
        const uint8_t b[3] = {uint8_t(level / 4), uint8_t(level / 2), level};
        const uint8_t r[3] = {level, uint8_t(level / 4), uint8_t(level / 5)};
        std::memcpy(clip.palette + i * 3, g, 3);
        std::memcpy(clip.palette + (32 + i) * 3, b, 3);
        std::memcpy(clip.palette + (64 + i) * 3, r, 3);
    }
    for (int f = 0; f < spec.frames; ++f) {
        std::vector<uint8_t> frame(size_t(clip.width) * size_t(clip.height), 1);
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x) {
                uint8_t& px = frame[size_t(y) * size_t(clip.width) + size_t(x)];
                if (strip) {
                    // A bright wave running along the strip.
                    const double wave = std::sin((x - f * 3) * 0.12) * 8.0 + clip.height / 2.0;
                    px = std::abs(y - wave) < 2.5 ? 32 : uint8_t(2 + (x + f) % 6);
                } else if (posters) {
                    // Frames 0-29: a blue poster with a rising bar; 30-59: a red one.
                    const bool second = f >= 30;
                    const int step = f % 30;
                    const uint8_t base = second ? 64 : 32;
                    px = uint8_t(base + 6 + (y * 10) / clip.height);
                    if (y > clip.height - 10 - step * 3 && x > 24 && x < 46) px = uint8_t(base + 30);
                } else {
                    // A ring filling round its centre.
                    const double angle = std::atan2(y - clip.height / 2.0, x - clip.width / 2.0) + 3.14159265;
                    const double radius = std::hypot(y - clip.height / 2.0, x - clip.width / 2.0);
                    const bool lit = angle < (f + 1) * 6.2831853 / spec.frames;
                    px = radius > 10 && radius < 18 ? (lit ? 30 : 8) : 1;
                }
            }
        clip.frames.push_back(std::move(frame));
    }
    return AviBytes(clip);
}

bool WriteMenuScreens(const std::string& dir, std::string* error) {
    for (const char* name : {"main", "singlep", "esc", "goptions", "aoptions", "poptions", "coptions"})
        if (!WriteBytesFile(dir + "/bitmap/" + name + ".bmp", BmpBytes(MenuScreenPicture(name), 8), error)) return false;
    for (const MenuClipSpec& clip : MenuClipTable())
        if (!WriteBytesFile(dir + "/" + clip.path, MenuClipBytes(clip), error)) return false;
    constexpr int kRate = 22050;
    const std::string pack = dir + "/" + kPackDirectory + "/";
    struct Sound {
        const char* name;
        std::vector<float> samples;
    };
    const Sound sounds[] = {
        {"shmroll.wav", Chirp(440.0f, 880.0f, 0.08f, kRate, 0.3f)},
        {"shmclick.wav", Chirp(1400.0f, 300.0f, 0.07f, kRate, 0.5f)},
        {"shmcode.wav", Chirp(300.0f, 1800.0f, 0.4f, kRate, 0.4f)},
        {"cfigon.wav", Chirp(900.0f, 1200.0f, 0.05f, kRate, 0.25f)},
        {"cfigclk.wav", Chirp(1800.0f, 600.0f, 0.05f, kRate, 0.45f)},
    };
    for (const Sound& sound : sounds)
        if (!WriteBytesFile(pack + sound.name, WaveBytes(sound.samples, kRate, 16), error)) return false;
    return true;
}

}  // namespace content
