/*
 * Paints the front end's pictures into RGB arrays and stores them as uncompressed bitmaps, along
 * with a few short sounds and an animated button clip. Colours are packed as 0xRRGGBB. Fill,
 * Bevel, Arrow, Letters and Panel draw clipped shapes into a picture, and the public builders
 * compose them: buttons from ShellPictureTable, backdrops, previews and status badges. BmpBytes
 * turns a picture into file bytes, building a palette for 1 or 8 bits, and WriteBytesFile creates
 * the file's directories and writes it. WriteShellPictures drives all of this in a fixed order and
 * stops at the first failed write, leaving its message in error.
 */
#include "shell_pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>

#include "archive_writer.h"
#include "media_writer.h"
#include "sound_writer.h"
#include "shell/shelldriver.h"

namespace content {

namespace {

// The low byte is blue, which BmpBytes relies on when it writes blue, green, red order. A
// component above 255 would spill into its neighbour.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The shell's colours. Black is the widgets' transparent key, so no box uses it.
struct Shade {
    // face fills the box; light and dark colour its bevel's top-left and bottom-right edges.
    uint32_t face, light, dark;
};
constexpr Shade kNormal{Rgb(44, 92, 58), Rgb(120, 168, 128), Rgb(24, 44, 30)};
constexpr Shade kHighlighted{Rgb(70, 150, 92), Rgb(176, 232, 184), Rgb(36, 80, 48)};
// Here light is darker than face and dark is lighter, so the same Bevel call draws the box sunken.
constexpr Shade kPressed{Rgb(28, 60, 38), Rgb(16, 34, 22), Rgb(96, 128, 100)};  // the bevel turned in
constexpr uint32_t kGreyRim = Rgb(112, 120, 112);
constexpr uint32_t kGlyph = Rgb(200, 224, 200);
constexpr uint32_t kTrack = Rgb(30, 40, 34);

// Little-endian writers for the bitmap header's 16- and 32-bit fields.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Fills the half-open rectangle [x0, x1) by [y0, y1), clipped to the picture. Off-picture or
// inverted rectangles draw nothing rather than writing out of range.
void Fill(RgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = colour;
}

// A bevel `depth` pixels deep round the rectangle: light on top and left, dark below and right.
void Bevel(RgbPicture& p, int x0, int y0, int x1, int y1, int depth, uint32_t light, uint32_t dark) {
    // Ring d sits d pixels in. Dark is drawn after light, so the top-right and bottom-left corner
    // pixels of each ring end up dark.
    for (int d = 0; d < depth; ++d) {
        Fill(p, x0 + d, y0 + d, x1 - d, y0 + d + 1, light);
        Fill(p, x0 + d, y0 + d, x0 + d + 1, y1 - d, light);
        Fill(p, x0 + d, y1 - d - 1, x1 - d, y1 - d, dark);
        Fill(p, x1 - d - 1, y0 + d, x1 - d, y1 - d, dark);
    }
}

// A triangle pointing up, down, left or right, centred in the rectangle.
void Arrow(RgbPicture& p, int x0, int y0, int x1, int y1, char direction, uint32_t colour) {
    // The arrow is size rows long, half the shorter side but at least 2, and row i is 2 * half + 1
    // wide. For a 19 x 18 'u' arrow, size is 9 and the centre (9, 9), so rows 5 to 13 widen from 1
    // to 9 pixels and the tip points up. Any direction other than u, d or l draws a right arrow.
    const int w = x1 - x0, h = y1 - y0;
    const int size = std::max(2, std::min(w, h) / 2);
    const int cx = x0 + w / 2, cy = y0 + h / 2;
    for (int i = 0; i < size; ++i) {
        const int half = i / 2 + (i & 1);
        const int along = i - size / 2;
        switch (direction) {
            case 'u': Fill(p, cx - half, cy + along, cx + half + 1, cy + along + 1, colour); break;
            case 'd': Fill(p, cx - half, cy - along, cx + half + 1, cy - along + 1, colour); break;
            case 'l': Fill(p, cx + along, cy - half, cx + along + 1, cy + half + 1, colour); break;
            default: Fill(p, cx - along, cy - half, cx - along + 1, cy + half + 1, colour); break;
        }
    }
}

}  // namespace

// Public form of the clipped fill, which the result screens draw with.
void PictureFill(RgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = colour;
}

// Pixels are row-major, width per row; BmpBytes rejects a picture whose pixel count does not
// match.
RgbPicture BlankPicture(int w, int h, uint32_t colour) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(size_t(w) * size_t(h), colour);
    return p;
}

// The parent directories are made first; this overload of create_directories throws on failure
// rather than reporting through error. Only the stream state after flush decides success, so a
// failed open and a failed write both give "cannot write" and false.
bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Returns no bytes in four cases: an empty or mismatched picture, a bit count other than 1, 8 or
// 24, or more distinct colours than the palette holds (2 for 1 bit, 256 for 8).
std::vector<uint8_t> BmpBytes(const RgbPicture& picture, int bitCount) {
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || picture.pixels.size() != size_t(w) * size_t(h)) return {};
    if (bitCount != 1 && bitCount != 8 && bitCount != 24) return {};
    // Each pixel's palette index, worked out once: pictures are runs of few colours, so the
    // last colour seen answers most pixels without a search.
    std::map<uint32_t, int> index;
    std::vector<uint32_t> table;
    std::vector<uint8_t> indices;
    if (bitCount != 24) {
        indices.reserve(picture.pixels.size());
        uint32_t last = 0;
        // lastIndex starts at -1 so the first pixel is always looked up. Otherwise a black first
        // pixel would match last's starting 0 and take index -1.
        int lastIndex = -1;
        for (uint32_t c : picture.pixels) {
            if (lastIndex < 0 || c != last) {
                auto found = index.find(c);
                if (found == index.end()) {
                    if (table.size() >= (size_t(1) << bitCount)) return {};
                    found = index.emplace(c, int(table.size())).first;
                    table.push_back(c);
                }
                last = c;
                lastIndex = found->second;
            }
            indices.push_back(uint8_t(lastIndex));
        }
        if (table.size() > (size_t(1) << bitCount)) return {};
        // The palette is padded with black to its full size. An 8-bit file therefore always
        // carries 256 entries (1024 bytes), and its pixels start at byte 1078.
        table.resize(size_t(1) << bitCount, 0);
    }
    // Rows are padded to whole 4-byte words. A 19-pixel row takes 60 bytes at 24 bits, 20 at 8
    // bits and 4 at 1 bit.
    const size_t stride = (size_t(w) * size_t(bitCount) + 31) / 32 * 4;
    const size_t tableBytes = table.size() * 4;
    // 54 bytes of headers: the 14-byte file header and the 40-byte info header written below.
    const size_t dataOffset = 54 + tableBytes;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // File size, then one zero word covering the two reserved fields, then the pixel data's
    // offset.
    Put32(out, uint32_t(dataOffset + stride * size_t(h)));
    Put32(out, 0);
    Put32(out, uint32_t(dataOffset));
    // The info header holds its size, the width, a positive height (rows stored bottom-up), one
    // plane and the bit count. It then gives no compression, the image size, the two resolution
    // fields, the palette's colour count and zero important colours.
    Put32(out, 40);
    Put32(out, uint32_t(w));
    Put32(out, uint32_t(h));
    Put16(out, 1);
    Put16(out, uint32_t(bitCount));
    Put32(out, 0);
    Put32(out, uint32_t(stride * size_t(h)));
    Put32(out, 2834);
    Put32(out, 2834);
    Put32(out, uint32_t(table.size()));
    Put32(out, 0);
    // Palette entries go blue, green, red, then a zero byte.
    for (uint32_t c : table) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    // Rows are written bottom-up to match the positive height.
    for (int row = h - 1; row >= 0; --row) {
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = picture.pixels[size_t(row) * size_t(w) + size_t(x)];
            if (bitCount == 24) {
                line[size_t(x) * 3] = uint8_t(c);
                line[size_t(x) * 3 + 1] = uint8_t(c >> 8);
                line[size_t(x) * 3 + 2] = uint8_t(c >> 16);
            } else if (bitCount == 8) {
                line[size_t(x)] = indices[size_t(row) * size_t(w) + size_t(x)];
            } else if (indices[size_t(row) * size_t(w) + size_t(x)]) {
                line[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

const std::vector<ShellPictureSpec>& ShellPictureTable() {
    using K = ShellPictureKind;
    using G = ShellPictureGlyph;
    // Built once on the first call. Each entry becomes one pack file, res<id>.bmp; the kind picks
    // the shape and colours ShellPicture draws, and the glyph picks any arrow on it.
    static const std::vector<ShellPictureSpec> table = {
        // Menu-bar buttons: normal, highlighted, pressed.
        {259, 152, 34, K::Normal, G::None}, {258, 152, 34, K::Highlighted, G::None}, {260, 152, 34, K::Pressed, G::None},
        {199, 199, 34, K::Normal, G::None}, {198, 199, 34, K::Highlighted, G::None}, {200, 199, 34, K::Pressed, G::None},
        {202, 152, 34, K::Normal, G::None}, {201, 152, 34, K::Highlighted, G::None}, {203, 152, 34, K::Pressed, G::None},
        {196, 199, 34, K::Normal, G::None}, {195, 199, 34, K::Highlighted, G::None}, {197, 199, 34, K::Pressed, G::None},
        {281, 164, 30, K::Normal, G::None}, {280, 164, 30, K::Highlighted, G::None}, {282, 164, 30, K::Pressed, G::None},
        // Scroll arrows.
        {2092, 19, 18, K::Normal, G::Up}, {2073, 19, 18, K::Highlighted, G::Up}, {2047, 19, 18, K::Pressed, G::Up},
        {2093, 19, 18, K::Normal, G::Down}, {2072, 19, 18, K::Highlighted, G::Down}, {2048, 19, 18, K::Pressed, G::Down},
        // Save slots and the popup buttons (one picture serves highlighted and pressed).
        {2053, 156, 26, K::Normal, G::None}, {2054, 156, 26, K::Highlighted, G::None},
        {2067, 82, 26, K::Normal, G::None}, {2066, 82, 26, K::Highlighted, G::None},
        // The lobby's small player buttons (their letters are the buttons' captions).
        {2074, 19, 18, K::Normal, G::None}, {2042, 19, 18, K::Highlighted, G::None},
        // Hot zones over the screens' own pictures: highlighted and pressed frames.
        {268, 188, 58, K::HotHighlighted, G::None}, {269, 188, 58, K::HotPressed, G::None},
        {209, 198, 84, K::HotHighlighted, G::None}, {208, 198, 84, K::HotPressed, G::None},
        {204, 198, 84, K::HotHighlighted, G::None}, {210, 198, 84, K::HotPressed, G::None},
        {205, 198, 84, K::HotHighlighted, G::None}, {211, 198, 84, K::HotPressed, G::None},
        {212, 198, 84, K::HotHighlighted, G::None}, {206, 198, 84, K::HotPressed, G::None},
        {254, 117, 198, K::HotHighlighted, G::None}, {256, 117, 198, K::HotPressed, G::None},
        {253, 117, 198, K::HotHighlighted, G::None}, {255, 117, 198, K::HotPressed, G::None},
        {159, 57, 17, K::HotHighlighted, G::None}, {160, 57, 17, K::HotPressed, G::None},
        {261, 166, 15, K::HotHighlighted, G::None}, {262, 166, 15, K::HotPressed, G::None},
        // The key-binding screen's zones.
        {246, 118, 90, K::HotHighlighted, G::None}, {252, 118, 90, K::HotPressed, G::None},
        {237, 118, 90, K::HotHighlighted, G::None}, {236, 118, 90, K::HotPressed, G::None},
        {235, 111, 70, K::HotHighlighted, G::None}, {250, 111, 70, K::HotPressed, G::None},
        {239, 111, 70, K::HotHighlighted, G::None}, {238, 111, 70, K::HotPressed, G::None},
        {245, 111, 70, K::HotHighlighted, G::None}, {244, 111, 70, K::HotPressed, G::None},
        {248, 111, 70, K::HotHighlighted, G::None}, {247, 111, 70, K::HotPressed, G::None},
        {240, 111, 70, K::HotHighlighted, G::None}, {249, 111, 70, K::HotPressed, G::None},
        {242, 149, 71, K::HotHighlighted, G::None}, {241, 149, 71, K::HotPressed, G::None},
        {243, 149, 71, K::HotHighlighted, G::None}, {251, 149, 71, K::HotPressed, G::None},
        // The lobby popups' buttons and the map filter's.
        {2110, 117, 30, K::HotHighlighted, G::None}, {2111, 117, 30, K::HotPressed, G::None},
        {2112, 98, 24, K::HotHighlighted, G::None}, {2113, 98, 24, K::HotPressed, G::None},
        // The slider with its two end arrows (end zones 27 wide).
        {270, 214, 38, K::Slider, G::None},
        // The connection set-up's flag arrows and option buttons (one picture serves highlighted
        // and pressed).
        {2071, 18, 19, K::Normal, G::Left}, {2049, 18, 19, K::Highlighted, G::Left},
        {2070, 18, 19, K::Normal, G::Right}, {2050, 18, 19, K::Highlighted, G::Right},
        {2065, 137, 21, K::Normal, G::None}, {2069, 137, 21, K::Highlighted, G::None},
    };
    return table;
}

RgbPicture ShellPicture(const ShellPictureSpec& spec) {
    const int w = spec.width, h = spec.height;
    // The bevel depth is 3 pixels unless a quarter of the width or height is smaller, and a box
    // under 4 pixels on a side still gets 1. For a 19 x 18 arrow button both quarters are 4, so
    // depth is 3.
    const int depth = std::min({3, w / 4, h / 4}) > 0 ? std::min({3, w / 4, h / 4}) : 1;
    switch (spec.kind) {
        case ShellPictureKind::HotHighlighted:
        case ShellPictureKind::HotPressed: {
            // A frame round a transparent inside: the screen's picture shows through.
            RgbPicture p = BlankPicture(w, h, 0);
            const Shade& s = spec.kind == ShellPictureKind::HotHighlighted ? kHighlighted : kPressed;
            Bevel(p, 0, 0, w, h, depth, s.light, s.dark);
            Bevel(p, depth, depth, w - depth, h - depth, 1, s.face, s.face);
            return p;
        }
        case ShellPictureKind::Slider: {
            RgbPicture p = BlankPicture(w, h, kNormal.face);
            Bevel(p, 0, 0, w, h, 2, kGreyRim, kNormal.dark);
            // The 27-pixel end zones match the table's slider entry. For the 214 x 38 slider the
            // track runs from x 27 to 187 over rows 15 to 22, between two raised caps with arrows.
            const int end = 27;
            Fill(p, end, h / 2 - 4, w - end, h / 2 + 4, kTrack);
            Bevel(p, 2, 2, end, h - 2, 2, kNormal.light, kNormal.dark);
            Bevel(p, w - end, 2, w - 2, h - 2, 2, kNormal.light, kNormal.dark);
            Arrow(p, 2, 2, end, h - 2, 'l', kGlyph);
            Arrow(p, w - end, 2, w - 2, h - 2, 'r', kGlyph);
            return p;
        }
        default: break;
    }
    // Plain buttons get a one-pixel grey rim, then the shade's bevel one pixel thinner than depth
    // but at least 1, so depth 3 gives 2.
    const Shade& s = spec.kind == ShellPictureKind::Highlighted ? kHighlighted
                     : spec.kind == ShellPictureKind::Pressed   ? kPressed
                                                                : kNormal;
    RgbPicture p = BlankPicture(w, h, s.face);
    Bevel(p, 0, 0, w, h, 1, kGreyRim, kGreyRim);
    Bevel(p, 1, 1, w - 1, h - 1, std::max(1, depth - 1), s.light, s.dark);
    if (spec.glyph == ShellPictureGlyph::Up) Arrow(p, 0, 0, w, h, 'u', kGlyph);
    if (spec.glyph == ShellPictureGlyph::Down) Arrow(p, 0, 0, w, h, 'd', kGlyph);
    if (spec.glyph == ShellPictureGlyph::Left) Arrow(p, 0, 0, w, h, 'l', kGlyph);
    if (spec.glyph == ShellPictureGlyph::Right) Arrow(p, 0, 0, w, h, 'r', kGlyph);
    return p;
}

RgbPicture ShellBackdropPicture() {
    RgbPicture p = BlankPicture(640, 480, 0);
    // A dark green falling to near black, with a faint grid and two framed panels.
    for (int y = 0; y < 480; ++y) {
        // Each 16-row band changes the colour, falling from (8, 40, 20) at the top to (22, 11, 6)
        // in band 29 at the bottom.
        const int band = y / 16;
        Fill(p, 0, y, 640, y + 1, Rgb(8 + band / 2, 40 - band, 20 - band / 2));
    }
    // Grid lines every 32 pixels, then the top and bottom bars painted over them, each edged with
    // a grey rim line.
    for (int x = 0; x < 640; x += 32) Fill(p, x, 0, x + 1, 480, Rgb(20, 52, 30));
    for (int y = 0; y < 480; y += 32) Fill(p, 0, y, 640, y + 1, Rgb(20, 52, 30));
    Fill(p, 0, 0, 640, 36, Rgb(26, 34, 28));
    Fill(p, 0, 444, 640, 480, Rgb(26, 34, 28));
    Fill(p, 0, 36, 640, 37, kGreyRim);
    Fill(p, 0, 443, 640, 444, kGreyRim);
    // The panels the demonstration and the menus lay their hot zones over.
    Fill(p, 73, 67, 271, 151, Rgb(34, 70, 44));
    Bevel(p, 73, 67, 271, 151, 2, Rgb(60, 100, 70), Rgb(16, 30, 20));
    Fill(p, 371, 67, 569, 151, Rgb(34, 70, 44));
    Bevel(p, 371, 67, 569, 151, 2, Rgb(60, 100, 70), Rgb(16, 30, 20));
    // The lower right panel gets a flat one-pixel rim instead of the raised bevel.
    Fill(p, 456, 196, 620, 432, Rgb(14, 26, 18));
    Bevel(p, 456, 196, 620, 432, 1, kGreyRim, Rgb(10, 16, 12));
    return p;
}

std::vector<uint8_t> ShellButtonClipBytes() {
    AviPicture clip;
    clip.width = 64;
    clip.height = 48;
    clip.framesPerSecond = 10;
    clip.runLength = true;
    // Palette: 0 black, 1..16 a green ramp, 17 grey.
    for (int i = 1; i <= 16; ++i) {
        clip.palette[i * 3] = uint8_t(8 * i);
        clip.palette[i * 3 + 1] = uint8_t(40 + 13 * i);
        clip.palette[i * 3 + 2] = uint8_t(10 * i);
    }
    clip.palette[17 * 3] = clip.palette[17 * 3 + 1] = clip.palette[17 * 3 + 2] = 140;
    // A ring of eight lamps with one lit, going round.
    for (int f = 0; f < kShellButtonClipFrames; ++f) {
        // Every frame starts as index 1 with a two-pixel grey border in index 17.
        std::vector<uint8_t> frame(size_t(clip.width) * size_t(clip.height), 1);
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x)
                if (x < 2 || y < 2 || x >= clip.width - 2 || y >= clip.height - 2) frame[size_t(y) * 64 + size_t(x)] = 17;
        // Lamps sit every 45 degrees on an ellipse 16 wide and 14 high round (32, 24), each a disc
        // of radius 3. Frame f lights lamp f in colour 16, and the rest stay 5. Lamp 2, at 90
        // degrees, is centred at (32, 38) and reaches row 41, clear of the border at 46.
        for (int lamp = 0; lamp < 8; ++lamp) {
            const double angle = lamp * 3.14159265358979 / 4.0;
            const int cx = 32 + int(std::lround(16 * std::cos(angle))), cy = 24 + int(std::lround(14 * std::sin(angle)));
            const uint8_t colour = lamp == f ? 16 : 5;
            for (int y = cy - 3; y <= cy + 3; ++y)
                for (int x = cx - 3; x <= cx + 3; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9) frame[size_t(y) * 64 + size_t(x)] = colour;
        }
        clip.frames.push_back(std::move(frame));
    }
    return AviBytes(clip);
}

namespace {

// A 3 x 5 pixel capital alphabet for the captions of the network pictures: five rows of three
// bits each, the high bit on the left.
const uint8_t kLetters[26][5] = {
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
    {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},
    {5, 7, 7, 5, 5}, {5, 7, 7, 7, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},
    {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},
};

// The caption in capitals, each pixel `scale` wide, its top left at (x, y); other characters
// leave a gap.
void Letters(RgbPicture& p, int x, int y, const char* text, int scale, uint32_t colour) {
    // Each character advances 4 * scale pixels, three columns and a gap. Characters outside A to
    // Z, lowercase included, draw nothing but still take the space.
    for (const char* c = text; *c; ++c, x += 4 * scale) {
        if (*c < 'A' || *c > 'Z') continue;
        // A row's bit 4 is the left column, 2 the middle and 1 the right.
        const uint8_t* rows = kLetters[*c - 'A'];
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (rows[row] & (4 >> col))
                    Fill(p, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour);
    }
}

// A sunken panel where a control or a drawn picture goes.
void Panel(RgbPicture& p, int x0, int y0, int x1, int y1) {
    // Fills the panel's inside, then draws a one-pixel rim just outside it, dark on top and left
    // and grey on bottom and right, so the panel looks sunk.
    Fill(p, x0, y0, x1, y1, Rgb(10, 22, 14));
    Bevel(p, x0 - 1, y0 - 1, x1 + 1, y1 + 1, 1, Rgb(16, 30, 20), kGreyRim);
}

}  // namespace

RgbPicture NetDialogBackdrop(const std::string& stem) {
    RgbPicture p = ShellBackdropPicture();
    // Clear the front end's own panels and frame the dialog's.
    for (int y = 37; y < 443; ++y) Fill(p, 0, y, 640, y + 1, Rgb(8 + y / 32, 36 - y / 24, 18 - y / 48));
    // multipc and multipj are the staging rooms, with map and vehicle panels. Any other stem, an
    // unknown one included, gets the plain layout and the title "GAME" unless it is multipeh.
    const bool staging = stem == "multipc" || stem == "multipj";
    const char* title = stem == "multipc" ? "STAGING ROOM HOST" : stem == "multipj" ? "STAGING ROOM" : stem == "multipeh" ? "GAME HOST" : "GAME";
    // Titles are centred on column 320. A scale-3 letter pitch is 12, so half the text is strlen *
    // 6, and "GAME" starts at 297.
    Letters(p, 320 - int(std::strlen(title)) * 6 + 1, 11, title, 3, Rgb(150, 220, 160));
    if (staging) {
        Panel(p, 14, 63, 180, 195);    // maps
        Panel(p, 201, 63, 309, 152);   // map layout
        Panel(p, 336, 63, 486, 183);   // vehicle preview
        Panel(p, 496, 63, 626, 183);   // description
        Fill(p, 10, 202, 630, 244, Rgb(22, 44, 30));
        Bevel(p, 10, 202, 630, 244, 1, kGreyRim, Rgb(10, 16, 12));
    } else {
        Panel(p, 14, 63, 626, 233);    // statistics
    }
    Panel(p, 14, 268, 330, 380);       // players
    Panel(p, 340, 268, 626, 380);      // chat
    Panel(p, 340, 386, 626, 402);      // chat entry
    return p;
}

RgbPicture MultiplayerBackdrop(const std::string& stem) {
    RgbPicture p = ShellBackdropPicture();
    for (int y = 37; y < 443; ++y) Fill(p, 0, y, 640, y + 1, Rgb(8 + y / 32, 36 - y / 24, 18 - y / 48));
    // Only multi2 gets the lobby layout, whose left and chat columns come from the lobby's shared
    // constants.
    if (stem == "multi2") {
        // The screen writes its build and check lines in the middle of the top bar.
        Letters(p, 412, 13, "LOBBY", 2, Rgb(150, 220, 160));
        constexpr int left = kLobbyLeftX, right = kLobbyLeftX + kLobbyLeftWidth;
        Panel(p, left, 59, right, 181);                              // rooms
        Panel(p, left, 302, right, 402);                             // players in the room
        Panel(p, kLobbyChatX, 60, kLobbyChatRight, 404);             // chat
        Panel(p, kLobbyChatX, 420, kLobbyEntryRight, 436);           // chat entry
        Panel(p, 454, 59, 606, 214);   // games
        Panel(p, 454, 280, 606, 402);  // players in the game
        return p;
    }
    // Any stem other than the three named ones, multip1 included, is captioned LAN.
    const char* caption = stem == "multip1a" ? "NULL MODEM" : stem == "multip1b" ? "MODEM" : stem == "multip1c" ? "INTERNET" : "LAN";
    // CONNECTION's ten letters at scale 3 start at 261. The caption at scale 2 has a pitch of 8,
    // so it centres with strlen * 4.
    Letters(p, 320 - 10 * 6 + 1, 4, "CONNECTION", 3, Rgb(150, 220, 160));
    Letters(p, 320 - int(std::strlen(caption)) * 4 + 1, 23, caption, 2, Rgb(110, 180, 120));
    // The player's side: the characters, the flag, the description and the two addresses.
    Panel(p, 145, 65, 286, 221);
    Panel(p, 52, 71, 116, 103);
    Panel(p, 46, 299, 307, 392);
    Panel(p, 164, 397, 307, 412);
    Panel(p, 164, 418, 307, 433);
    // The transports, then the kind's settings.
    Panel(p, 334, 65, 592, 137);
    // Each connection kind then adds its own settings panels; LAN adds none.
    if (stem == "multip1b") {
        Panel(p, 334, 179, 571, 251);  // phone numbers
        Panel(p, 470, 309, 591, 326);  // modem port
        Panel(p, 470, 342, 591, 359);  // baud rate
        Panel(p, 470, 376, 591, 391);  // init string
    } else if (stem == "multip1a") {
        Panel(p, 470, 189, 591, 206);  // null-modem port
    } else if (stem == "multip1c") {
        Panel(p, 334, 201, 571, 427);  // servers
    }
    return p;
}

RgbPicture VehiclePreviewPicture(const char* caption) {
    // A 144 x 112 tank on its ground, with the caption centred under it at scale 2.
    RgbPicture p = BlankPicture(144, 112, Rgb(10, 22, 14));
    Fill(p, 0, 80, 144, 112, Rgb(40, 52, 30));       // the ground
    Fill(p, 30, 52, 114, 76, Rgb(90, 120, 80));      // the hull
    Fill(p, 54, 40, 90, 54, Rgb(110, 140, 96));      // the turret
    Fill(p, 88, 45, 128, 49, Rgb(150, 170, 130));    // the gun
    Fill(p, 26, 76, 118, 82, Rgb(24, 30, 20));       // the hover skirt's shadow
    Letters(p, 72 - int(std::strlen(caption)) * 4 + 1, 96, caption, 2, Rgb(150, 220, 160));
    return p;
}

RgbPicture NetStatusPicture(const std::string& stem) {
    struct Look {
        const char* stem;
        const char* caption;
        uint32_t colour;
    };
    static const Look kLooks[] = {
        {"host", "H", Rgb(200, 170, 40)},  {"mute", "M", Rgb(160, 60, 60)},    {"ready", "R", Rgb(60, 180, 80)},
        {"waiting", "W", Rgb(120, 120, 60)}, {"dmatch", "D", Rgb(170, 60, 40)}, {"chicken", "C", Rgb(200, 200, 80)},
        {"king", "K", Rgb(150, 90, 190)}, {"stratgy", "S", Rgb(60, 110, 190)}, {"yes", "Y", Rgb(40, 170, 60)},
        {"no", "N", Rgb(170, 40, 40)}, {"private", "P", Rgb(110, 110, 130)},
    };
    // An unknown stem keeps this grey, captionless look; a known one takes its colour and letter.
    Look look{"", "", Rgb(90, 90, 90)};
    for (const Look& l : kLooks)
        if (stem == l.stem) look = l;
    RgbPicture p = BlankPicture(12, 12, look.colour);
    Bevel(p, 0, 0, 12, 12, 1, Rgb(220, 230, 220), Rgb(30, 40, 30));
    // The scale-2 letter, 6 x 10, sits at (3, 1), inside the one-pixel bevel.
    Letters(p, 3, 1, look.caption, 2, Rgb(250, 250, 240));
    return p;
}

bool WriteShellPictures(const std::string& dir, std::string* error) {
    // Everything but the loose backdrops and the clip goes into the archive's pack directory.
    const std::string pack = dir + "/" + kPackDirectory + "/";
    // Buttons are written at 24 bits, where the palette limit does not apply.
    for (const ShellPictureSpec& spec : ShellPictureTable())
        if (!WriteBytesFile(pack + "res" + std::to_string(spec.id) + ".bmp", BmpBytes(ShellPicture(spec), 24), error))
            return false;
    // The backdrop and the connection screens are written at 8 bits, so each must stay within 256
    // colours.
    if (!WriteBytesFile(pack + "backgrnd.bmp", BmpBytes(ShellBackdropPicture(), 8), error)) return false;
    // The network dialogs: their backdrops loose beside the lobby's popups, the status pictures
    // and the in-game dialog's resource pictures (host, mute, ready, waiting) in the pack.
    for (const char* stem : {"multipc", "multipj", "multipe", "multipeh"})
        if (!WriteBytesFile(dir + "/bitmap/" + stem + ".bmp", BmpBytes(NetDialogBackdrop(stem), 24), error)) return false;
    for (const char* stem : {"multi2", "multip1", "multip1a", "multip1b", "multip1c"})
        if (!WriteBytesFile(dir + "/bitmap/" + stem + ".bmp", BmpBytes(MultiplayerBackdrop(stem), 8), error)) return false;
    for (const char* stem : {"host", "mute", "ready", "waiting", "dmatch", "chicken", "king", "stratgy", "yes", "no",
                             "private"})
        if (!WriteBytesFile(pack + stem + ".bmp", BmpBytes(NetStatusPicture(stem), 24), error)) return false;
    // The first four status pictures are written a second time as resources 2080 to 2083, in this
    // order.
    const char* const resources[] = {"host", "mute", "ready", "waiting"};
    for (int i = 0; i < 4; ++i)
        if (!WriteBytesFile(pack + "res" + std::to_string(2080 + i) + ".bmp", BmpBytes(NetStatusPicture(resources[i]), 24), error))
            return false;
    // Five short interface sounds at 22050 samples a second, each written as 16-bit wave data.
    constexpr int kRate = 22050;
    struct Sound {
        const char* name;
        std::vector<float> samples;
    };
    const Sound sounds[] = {
        {"cornron.wav", Chirp(660.0f, 990.0f, 0.06f, kRate, 0.35f)},
        {"cornrclk.wav", Chirp(1200.0f, 500.0f, 0.05f, kRate, 0.5f)},
        {"arrowclk.wav", Tone(1500.0f, 0.025f, kRate, 0.4f)},
        {"multion.wav", Chirp(520.0f, 780.0f, 0.05f, kRate, 0.3f)},
        {"multiclk.wav", Tone(900.0f, 0.04f, kRate, 0.45f)},
    };
    for (const Sound& sound : sounds)
        if (!WriteBytesFile(pack + sound.name, WaveBytes(sound.samples, kRate, 16), error)) return false;
    // The clip goes last, into the movie directory under the data root, and its write's result is
    // the function's result.
    return WriteBytesFile(dir + "/movie/shellbtn.avi", ShellButtonClipBytes(), error);
}

}  // namespace content
