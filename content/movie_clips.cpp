#include "movie_clips.h"

#include <algorithm>
#include <cmath>

#include "music_tracks.h"
#include "shell_fonts.h"

namespace content {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFramesPerSecond = 12;
constexpr double kPi = 3.14159265358979323846;

// Palette slots shared by the three clips.
constexpr uint8_t kBlack = 0;
constexpr int kSky = 1;       // 64 shades, the top of the sky first
constexpr int kGround = 65;   // 32 shades, the near ground last
constexpr int kHull = 100;    // 8 shades of the craft
constexpr uint8_t kGlow = 110;
constexpr uint8_t kSun = 111;
constexpr uint8_t kBuilding = 112;
constexpr uint8_t kLamp = 113;
constexpr uint8_t kStar = 114;
constexpr uint8_t kShadow = 120;
constexpr uint8_t kBody = 121;
constexpr uint8_t kHeading = 122;
constexpr int kFade = 128;    // 16 steps from dark to the title's colour

struct Canvas {
    int width = kWidth;
    int height = kHeight;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h, uint8_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Put(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = v;
    }
    void Fill(int x0, int y0, int x1, int y1, uint8_t v) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = v;
    }
};

const FontSpec& Font(int height) {
    static const FontSpec small = ShellFont(12), large = ShellFont(16);
    return height >= 16 ? large : small;
}

// The glyphs' ink (the shell fonts draw in colour 15 on 255).
constexpr char kFontInk = 15;

int TextWidth(const FontSpec& font, const std::string& text, int zoom) {
    int w = 0;
    for (unsigned char c : text) w += font.glyphs[c].width * zoom;
    return w;
}

// Draws the text with its top left at (x, y), each font pixel zoom x zoom, with a shadow one
// zoomed pixel down and right when shadow is not 0.
void DrawText(Canvas& canvas, const FontSpec& font, int zoom, int x, int y, const std::string& text, uint8_t ink,
              uint8_t shadow) {
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const int offset = pass == 0 ? zoom : 0;
        int penX = x + offset;
        for (unsigned char c : text) {
            const GlyphSpec& g = font.glyphs[c];
            for (int gy = 0; gy < font.height; ++gy)
                for (int gx = 0; gx < g.width; ++gx)
                    if (g.rows[size_t(gy * g.width + gx)] == kFontInk)
                        canvas.Fill(penX + gx * zoom, y + offset + gy * zoom, penX + (gx + 1) * zoom,
                                    y + offset + (gy + 1) * zoom, pass == 0 ? shadow : ink);
            penX += g.width * zoom;
        }
    }
}

void DrawCentred(Canvas& canvas, int fontHeight, int zoom, int y, const std::string& text, uint8_t ink,
                 uint8_t shadow = 0) {
    const FontSpec& font = Font(fontHeight);
    DrawText(canvas, font, zoom, (canvas.width - TextWidth(font, text, zoom)) / 2, y, text, ink, shadow);
}

void SetColour(AviPicture& clip, int index, double r, double g, double b) {
    clip.palette[index * 3] = uint8_t(std::clamp(r, 0.0, 255.0));
    clip.palette[index * 3 + 1] = uint8_t(std::clamp(g, 0.0, 255.0));
    clip.palette[index * 3 + 2] = uint8_t(std::clamp(b, 0.0, 255.0));
}

// Ramps from one colour to another over count slots.
void Ramp(AviPicture& clip, int first, int count, const double from[3], const double to[3]) {
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? double(i) / double(count - 1) : 0.0;
        SetColour(clip, first + i, from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
                  from[2] + (to[2] - from[2]) * t);
    }
}

// The colours every clip shares: the craft, the lamps, the text, and the title's fade.
void CommonColours(AviPicture& clip) {
    const double hullDark[3] = {40, 46, 52}, hullLight[3] = {170, 182, 190};
    Ramp(clip, kHull, 8, hullDark, hullLight);
    SetColour(clip, kGlow, 120, 220, 255);
    SetColour(clip, kBuilding, 24, 28, 34);
    SetColour(clip, kLamp, 255, 210, 90);
    SetColour(clip, kStar, 200, 210, 230);
    SetColour(clip, kShadow, 10, 12, 10);
    SetColour(clip, kBody, 190, 230, 195);
    SetColour(clip, kHeading, 240, 196, 90);
    const double dark[3] = {20, 18, 10}, title[3] = {255, 214, 110};
    Ramp(clip, kFade, 16, dark, title);
}

// A sky of 64 shades from the top down to the horizon, and hills: a ridge line made of a few
// slow waves, the ground darkening towards the viewer.
void Landscape(Canvas& c, int horizon, double ridgePhase) {
    // The sky goes on below the horizon, behind the valleys the ridge dips into.
    for (int y = 0; y < c.height; ++y)
        c.Fill(0, y, c.width, y + 1, uint8_t(kSky + std::min(63, y * 63 / std::max(1, horizon - 1))));
    for (int x = 0; x < c.width; ++x) {
        const double u = x * 0.02 + ridgePhase;
        const int ridge = horizon - 18 - int(14 * std::sin(u) + 8 * std::sin(u * 2.3 + 1.0) + 4 * std::sin(u * 5.1));
        // The ground's shade goes by the row alone: each row is a run or two of the
        // run-length frames, not a run a pixel.
        for (int y = std::max(0, ridge); y < c.height; ++y)
            c.Put(x, y, uint8_t(kGround + std::clamp((y - (horizon - 40)) * 31 / std::max(1, c.height - horizon + 40), 0, 31)));
    }
}

// A hover craft seen from the side, nose to the right, with the glow of its lift under it.
void Craft(Canvas& c, int cx, int cy, int size) {
    for (int y = -size / 2; y <= size / 3; ++y) {
        const int half = y < 0 ? size * 2 - (-y) * 3 : size * 2 - y * 2;  // a wedge, longest at the waist
        for (int x = -half; x <= half; ++x) c.Put(cx + x + (y < 0 ? size / 2 : 0), cy + y, uint8_t(kHull + 2 + (y < 0 ? 4 : 1)));
    }
    c.Fill(cx - size, cy - size, cx - size + size / 2, cy - size / 2, uint8_t(kHull + 3));  // the fin
    c.Fill(cx - size * 2 + 2, cy + size / 3 + 1, cx + size * 2 - 2, cy + size / 3 + 3, kGlow);
}

std::vector<uint8_t> Sound(int seed, size_t frames) {
    const float seconds = float(frames) / float(kFramesPerSecond);
    return ToUnsigned8(ComposeTune(seed, seconds, kMusicRate));
}

AviPicture NewClip() {
    AviPicture clip;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.framesPerSecond = kFramesPerSecond;
    clip.runLength = true;
    clip.soundRate = kMusicRate;
    CommonColours(clip);
    return clip;
}

// A landscape clip's colours: the sky from its top to the horizon, the ground from the ridge to
// the viewer, and the sun.
struct SceneColours {
    double skyTop[3], skyLow[3], far[3], near[3], sun[3];
};
AviPicture SceneClip(const SceneColours& colours) {
    AviPicture clip = NewClip();
    Ramp(clip, kSky, 64, colours.skyTop, colours.skyLow);
    Ramp(clip, kGround, 32, colours.far, colours.near);
    SetColour(clip, kSun, colours.sun[0], colours.sun[1], colours.sun[2]);
    return clip;
}

// The sun's disc behind the hills: only sky pixels take it.
void Sun(Canvas& c, int cx, int cy, int r) {
    for (int y = std::max(0, cy - r); y <= std::min(c.height - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(c.width - 1, cx + r); ++x) {
            uint8_t& px = c.pixels[size_t(y) * size_t(c.width) + size_t(x)];
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && px < kGround) px = kSun;
        }
}

// The intro: a dawn flight over the hills while the sun rises; the title comes up out of the
// dark, then the line under it.
AviPicture Intro() {
    SceneColours colours{{0, 0, 0}, {236, 150, 84}, {70, 60, 70}, {0, 0, 0}, {255, 236, 170}};
    for (int i = 0; i < 3; ++i) {
        colours.skyTop[i] = kIntroSkyTop[i];
        colours.near[i] = kIntroNearGround[i];
    }
    AviPicture clip = SceneClip(colours);
    const int frames = kIntroSeconds * kFramesPerSecond, horizon = 170;
    for (int f = 0; f < frames; ++f) {
        const double t = double(f) / double(frames - 1);
        Canvas c(kWidth, kHeight, kBlack);
        Landscape(c, horizon, 0.0);
        Sun(c, 230, horizon - 8 - int(40 * t), 14);
        Craft(c, -40 + int(400 * t), 140 + int(6 * std::sin(t * 4 * kPi)), 8);
        const int fade = std::clamp(int((t - 0.25) * 40.0), 0, 15);
        if (t > 0.25) DrawCentred(c, 16, 2, 36, "GRAVENHOLT", uint8_t(kFade + fade), kShadow);
        if (t > 0.55) DrawCentred(c, 12, 1, 80, "SCRAP. BASES. HOVER CRAFT.", kBody, kShadow);
        clip.frames.push_back(std::move(c.pixels));
    }
    clip.sound = Sound(3, clip.frames.size());
    return clip;
}

// The outro: dusk over the home base after the campaign's last mission; the craft comes in and
// settles by the lit buildings while the sun goes down.
AviPicture Outro() {
    AviPicture clip = SceneClip({{30, 16, 52}, {250, 110, 60}, {54, 40, 50}, {14, 12, 16}, {255, 170, 90}});
    const int frames = 7 * kFramesPerSecond, horizon = 176;
    for (int f = 0; f < frames; ++f) {
        const double t = double(f) / double(frames - 1);
        Canvas c(kWidth, kHeight, kBlack);
        Landscape(c, horizon, 2.0);
        Sun(c, 80, horizon - 30 + int(36 * t), 12);
        // The base: low buildings and a tower, their lamps lit as the light goes.
        const int base[][3] = {{180, 34, 16}, {218, 26, 24}, {248, 40, 12}, {292, 12, 44}};
        for (const auto& b : base) {
            c.Fill(b[0], 200 - b[2], b[0] + b[1], 200, kBuilding);
            if (t > 0.4) c.Fill(b[0] + b[1] / 2 - 1, 203 - b[2], b[0] + b[1] / 2 + 2, 205 - b[2], kLamp);
        }
        c.Fill(170, 200, 320, 204, kBuilding);
        const double land = std::min(1.0, t / 0.6);
        Craft(c, 20 + int(170 * land), 120 + int(66 * land), 8);
        const int fade = std::clamp(int((t - 0.35) * 40.0), 0, 15);
        if (t > 0.35) DrawCentred(c, 16, 1, 40, "CAMPAIGN COMPLETE", uint8_t(kFade + fade), kShadow);
        if (t > 0.6) DrawCentred(c, 12, 1, 66, "THE SCRAP FIELDS FALL QUIET.", kBody, kShadow);
        clip.frames.push_back(std::move(c.pixels));
    }
    clip.sound = Sound(11, clip.frames.size());
    return clip;
}

int LineHeight(const CreditLine& line) {
    switch (line.kind) {
        case CreditLine::Title: return 40;
        case CreditLine::Heading: return 26;  // with a space above it
        case CreditLine::Line: return 14;
        case CreditLine::Gap: return 12;
    }
    return 0;
}

// The credits: the lines drawn once onto a strip as tall as the text plus a screen above it,
// then shown a window of it at a time, moving up; the last line stops in the middle and holds.
AviPicture Credits() {
    AviPicture clip = NewClip();
    const double top[3] = {0, 0, 0}, low[3] = {0, 0, 0};
    Ramp(clip, kSky, 64, top, low);
    const std::vector<CreditLine>& lines = CreditLines();
    int textHeight = 0;
    for (const CreditLine& line : lines) textHeight += LineHeight(line);
    Canvas strip(kWidth, kHeight + textHeight + kHeight, kBlack);
    int y = kHeight, lastCentre = kHeight;
    for (const CreditLine& line : lines) {
        switch (line.kind) {
            case CreditLine::Title: DrawCentred(strip, 16, 2, y + 4, line.text, kFade + 15); break;
            case CreditLine::Heading: DrawCentred(strip, 12, 1, y + 12, line.text, kHeading); break;
            case CreditLine::Line: DrawCentred(strip, 12, 1, y + 1, line.text, kBody); break;
            case CreditLine::Gap: break;
        }
        if (line.kind != CreditLine::Gap) lastCentre = y + LineHeight(line) / 2;
        y += LineHeight(line);
    }
    const int end = lastCentre - kHeight / 2;
    for (int offset = 0;; offset = std::min(end, offset + kCreditsScrollStep)) {
        std::vector<uint8_t> frame(strip.pixels.begin() + long(offset) * kWidth,
                                   strip.pixels.begin() + long(offset + kHeight) * kWidth);
        // A few fixed stars behind the moving text.
        for (int s = 0; s < 24; ++s) {
            uint8_t& px = frame[size_t((s * 97) % kHeight) * kWidth + size_t((s * 181 + 23) % kWidth)];
            if (px == kBlack) px = kStar;
        }
        clip.frames.push_back(std::move(frame));
        if (offset == end) break;
    }
    for (int hold = 0; hold < 2 * kFramesPerSecond; ++hold) clip.frames.push_back(clip.frames.back());
    clip.sound = Sound(7, clip.frames.size());
    return clip;
}

}  // namespace

const std::vector<CreditLine>& CreditLines() {
    using L = CreditLine;
    static const std::vector<CreditLine> lines = {
        {L::Title, "GRAVENHOLT"},
        {L::Line, "HOVER CRAFT, SCRAP, BASES"},
        {L::Gap, ""},
        {L::Heading, "THE WORLD"},
        {L::Line, "TERRAIN, SKY AND WATER"},
        {L::Heading, "CRAFT AND WEAPONS"},
        {L::Line, "RECYCLERS, CANNONS, MINES"},
        {L::Heading, "UNIT MINDS"},
        {L::Line, "PATHS, ORDERS, PLANNERS"},
        {L::Heading, "MISSIONS"},
        {L::Line, "TWO CAMPAIGNS, TRAINING"},
        {L::Heading, "DRAWING AND COCKPIT"},
        {L::Line, "SOFTWARE, OPENGL, RADAR"},
        {L::Heading, "SOUND AND MUSIC"},
        {L::Line, "RADIO VOICES, MUSIC DISC"},
        {L::Heading, "FRONT END AND LOBBY"},
        {L::Line, "MENUS, SAVES, NETWORK PLAY"},
        {L::Heading, "TOOLS"},
        {L::Line, "GVTOOL AND THE EDITORS"},
        {L::Gap, ""},
        {L::Heading, "MADE WITH OUR OWN TOOLS"},
        {L::Line, "EVERY MAP, SOUND, PICTURE"},
        {L::Line, "WRITTEN BY GVTOOL"},
        {L::Gap, ""},
        {L::Line, "THANK YOU FOR PLAYING"},
        {L::Title, "GRAVENHOLT"},
    };
    return lines;
}

AviPicture SampleClip(const std::string& which) {
    if (which == "intro") return Intro();
    if (which == "outro") return Outro();
    return Credits();
}

}  // namespace content
