/*
 * Draws the mission result screens' pictures in memory and writes them, with the typed codes' note
 * files, under a data directory. ResultScreenPicture paints either one of six tinted screens or a
 * hashed landscape for any other name. WriteResultScreens feeds it the six fixed names and the
 * stems of the campaign tables' won pictures, then writes the typed codes' small pictures and
 * notes. Every write stops at the first failure, leaving the message in error, and every picture
 * is stored as an 8-bit bitmap, so each must keep to 256 colours.
 */
#include "result_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "archive_writer.h"
#include "menu_screens.h"
#include "shell/resultscreens.h"
#include "shell/shellservices.h"

namespace content {

namespace {

// "bitmap\name.bmp" to "bitmap/name.bmp" under the data root.
std::string DataPath(const std::string& dir, const char* path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return dir + "/" + out;
}

// The won pictures the campaign series name.
std::vector<std::string> WonPicturePaths() {
    std::vector<std::string> out;
    // Series 1 to 3 are asked in turn. A null table adds nothing, and the literal "NULL" marks a
    // mission without a picture. A picture named by several missions is listed each time, so it is
    // written again over itself.
    for (int series = 1; series <= 3; ++series) {
        int count = 0;
        const MissionEntry* table = Shell_MissionTable(series, &count);
        for (int i = 0; table && i < count; ++i)
            if (std::strcmp(table[i].picture, "NULL") != 0) out.push_back(table[i].picture);
    }
    return out;
}

// Each row is a note file's name and its text, which ends in a carriage return and line feed;
// CodeNotes hands them out in this order.
const char* const kNotes[][2] = {
    {"plover.des", "A plover's kit: one spanner, two washers and a note that says \"back soon\".\r\n"},
    {"mudskate.des", "Treads were never meant for this. The mud disagrees, and wins.\r\n"},
    {"thistle.des", "Something green and spiky has wound itself round the left drive wheel.\r\n"},
    {"hedgehog.des", "It rolls up at the first shot and waits. The tanks wait too.\r\n"},
    {"hollyoak.des", "The only tree for a hundred kilometres, and someone parked a recycler under it.\r\n"},
    {"marsh.des", "Lights over the marsh at night. The sensors call them nothing at all.\r\n"},
    {"cinder.des", "Everything left from the last base fits in a box. A small one.\r\n"},
    {"tidepool.des", "When the tide goes out the scrap fields shine.\r\n"},
    {"quarry.des", "Rocks cut: 4,112. Rocks used: 3. The quarryman keeps counting.\r\n"},
    {"windmill.des", "A windmill on a world without wind. Nobody asks why.\r\n"},
    {"saltmarsh.des", "Salt gets into every seal. The mechanics have opinions.\r\n"},
    {"lamplight.des", "Written by lamplight after the power failed: we held.\r\n"},
    {"cobblers.des", "Boots mended while you wait. The wait is long.\r\n"},
};

}  // namespace

RgbPicture ResultScreenPicture(const std::string& name) {
    struct Tint {
        const char* name;
        int r, g, b;
    };
    static const Tint kTints[] = {{"failed", 70, 40, 34},  {"death", 60, 20, 20},   {"svtlose", 80, 30, 24},
                                  {"svtdeath", 72, 14, 18}, {"win", 36, 64, 40},     {"svtwin", 70, 40, 30}};
    // The six named screens share one layout and differ only by tint. The title panel takes half
    // the tint, so "failed" (70, 40, 34) gets a panel of (35, 20, 17).
    for (const Tint& t : kTints) {
        if (name != t.name) continue;
        RgbPicture p = ScreenGradient(t.r, t.g, t.b);
        // Won screens get a debriefing panel that starts higher and runs taller than the lost
        // screens' panel.
        const bool won = name == "win" || name == "svtwin";
        ScreenPanel(p, 189, 105, 262, 32, PictureRgb(t.r / 2, t.g / 2, t.b / 2));  // behind the title
        ScreenPanel(p, 61, won ? 143 : 163, 518, won ? 304 : 230, PictureRgb(8, 10, 10));  // behind the debriefing
        return p;
    }
    // A won picture: sky, a ridge, and a flag raised on it.
    uint32_t h = 2166136261u;  // the name's FNV-1a hash: the same picture from every compiler
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    // Three hash bytes pick the sky: red 40 to 99, green 60 to 119 and blue 90 to 169. Each of the
    // 300 sky rows then brightens, so row 299 adds 29, 24 and 37.
    const int skyR = 40 + int(h % 60), skyG = 60 + int((h >> 8) % 60), skyB = 90 + int((h >> 16) % 80);
    RgbPicture p = BlankPicture(640, 480, 0);
    for (int y = 0; y < 300; ++y)
        PictureFill(p, 0, y, 640, y + 1, PictureRgb(skyR + y / 10, skyG + y / 12, std::min(255, skyB + y / 8)));
    for (int x = 0; x < 640; ++x) {
        // The ridge is a triangle whose top is row 240 at the centre column and row 300 at both
        // edges; each column is filled down to the bottom.
        const int top = 300 - int(60.0 * (1.0 - std::abs(x - 320) / 320.0));
        PictureFill(p, x, top, x + 1, 480, PictureRgb(60, 52, 40));
    }
    PictureFill(p, 318, 120, 322, 242, PictureRgb(200, 200, 200));  // the pole
    PictureFill(p, 322, 120, 400, 170, PictureRgb(30, 160, 60));    // the flag
    PictureFill(p, 322, 140, 400, 150, PictureRgb(230, 230, 230));
    return p;
}

RgbPicture CodePicture(const std::string& path) {
    RgbPicture p = BlankPicture(48, 32, PictureRgb(20, 20, 20));
    // Any path containing "plover" gets the bird; every other path gets the spiny back.
    const bool plover = path.find("plover") != std::string::npos;
    // A bird or a round spiny back, in a frame.
    ScreenPanel(p, 0, 0, 48, 32, PictureRgb(20, 20, 20));
    if (plover) {
        PictureFill(p, 14, 12, 34, 20, PictureRgb(180, 150, 100));
        PictureFill(p, 30, 8, 38, 14, PictureRgb(180, 150, 100));
        PictureFill(p, 38, 10, 42, 12, PictureRgb(230, 180, 40));
        PictureFill(p, 20, 20, 22, 27, PictureRgb(230, 180, 40));
    } else {
        PictureFill(p, 12, 10, 36, 24, PictureRgb(110, 80, 50));
        for (int x = 12; x < 36; x += 4) PictureFill(p, x, 7, x + 2, 10, PictureRgb(70, 50, 30));
        PictureFill(p, 36, 18, 40, 22, PictureRgb(200, 170, 140));
    }
    return p;
}

std::vector<std::pair<std::string, std::string>> CodeNotes() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& note : kNotes) out.emplace_back(note[0], note[1]);
    return out;
}

bool WriteResultScreens(const std::string& dir, std::string* error) {
    for (const char* name : {"failed", "death", "svtlose", "svtdeath", "win", "svtwin"})
        if (!WriteBytesFile(dir + "/bitmap/" + name + ".bmp", BmpBytes(ResultScreenPicture(name), 8), error)) return false;
    for (const std::string& path : WonPicturePaths()) {
        // The stem is the name after the last slash or backslash, cut at its first dot, so
        // "bitmap\x.bmp" gives "x". With no separator, npos plus one wraps to 0 and the whole path
        // is kept.
        std::string stem = path.substr(path.find_last_of("\\/") + 1);
        stem = stem.substr(0, stem.find('.'));
        if (!WriteBytesFile(DataPath(dir, path.c_str()), BmpBytes(ResultScreenPicture(stem), 8), error)) return false;
    }
    // Entries without a picture are skipped; each picture goes to its own path under the data
    // root.
    const TypedCode* codes = Shell_TypedCodes();
    for (int i = 0; i < kTypedCodeCount; ++i)
        if (codes[i].picture &&
            !WriteBytesFile(DataPath(dir, codes[i].picture), BmpBytes(CodePicture(codes[i].picture), 8), error))
            return false;
    // Notes are written as the text's raw bytes into the archive's pack directory, with no
    // terminator added.
    const std::string pack = dir + "/" + kPackDirectory + "/";
    for (const auto& [name, text] : CodeNotes())
        if (!WriteBytesFile(pack + name, std::vector<uint8_t>(text.begin(), text.end()), error)) return false;
    return true;
}

}  // namespace content
