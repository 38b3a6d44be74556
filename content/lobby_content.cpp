#include "lobby_content.h"

#include <cstdint>
#include <vector>

#include "textfiles.h"

namespace content {

namespace {

// Two profiles (name, e-mail, web page, flag, description with '_' for its line breaks) and
// two phone entries.
const char kNames[] =
    "Ashwin\n"
    "ashwin@example.org\n"
    "www.example.org/ashwin\n"
    "flag0001.bmp\n"
    "Tank driver_Likes the hills\n"
    "Brenna\n"
    " \n"
    " \n"
    "flag0003.bmp\n"
    " \n";

const char kPhones[] =
    "Ashwin\n"
    "555 0101\n"
    "Brenna\n"
    "555 0199\n";

struct Look {
    const char* stem;
    uint32_t face;  // the popup's own colour
    int fields;     // 0 a notice, 1 or 2 fields
    int buttons;    // 1 or 2
};
const Look kLooks[] = {
    {"popup", PictureRgb(40, 64, 96), 2, 2},    // create game, create room, phone number
    {"popup2", PictureRgb(24, 88, 80), 1, 2},   // password, player name
    {"popup3", PictureRgb(104, 80, 24), 0, 1},  // the modem's wait
    {"popup4", PictureRgb(112, 32, 32), 0, 1},  // errors
    {"popup5", PictureRgb(56, 88, 40), 0, 2},   // yes or no
};

// A frame one pixel wide in the colour round x0..x1-1, y0..y1-1.
void Frame(RgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
    PictureFill(p, x0, y0, x1, y0 + 1, colour);
    PictureFill(p, x0, y1 - 1, x1, y1, colour);
    PictureFill(p, x0, y0, x0 + 1, y1, colour);
    PictureFill(p, x1 - 1, y0, x1, y1, colour);
}

uint32_t Lighter(uint32_t c) {
    const auto up = [](uint32_t v) { return v + (255 - v) / 2; };
    return PictureRgb(int(up(c >> 16 & 0xFF)), int(up(c >> 8 & 0xFF)), int(up(c & 0xFF)));
}

// A button's box: black inside a frame of the light colour (the game writes the caption).
void ButtonBox(RgbPicture& p, int x, int y, int width, int height, uint32_t face) {
    PictureFill(p, x + 2, y + 2, x + width - 2, y + height - 2, 0);
    Frame(p, x + 1, y + 1, x + width - 1, y + height - 1, Lighter(face));
}

}  // namespace

RgbPicture LobbyPopupPicture(const std::string& stem) {
    if (stem == "filterdn") {
        const uint32_t face = PictureRgb(48, 48, 72);
        RgbPicture p = BlankPicture(100, 180, face);
        Frame(p, 0, 0, 100, 180, Lighter(face));
        for (int i = 0; i < 7; ++i) ButtonBox(p, 1, 2 + 25 * i, 98, 24, face);
        return p;
    }
    Look look = kLooks[0];
    for (const Look& l : kLooks)
        if (stem == l.stem) look = l;
    RgbPicture p = BlankPicture(237, 94, look.face);
    Frame(p, 0, 0, 237, 94, Lighter(look.face));
    // The fields: the labels' places stay in the face colour, the edits' are black.
    if (look.fields == 2) {
        PictureFill(p, 119, 8, 235, 26, 0);
        PictureFill(p, 119, 36, 235, 54, 0);
    } else if (look.fields == 1) {
        PictureFill(p, 119, 21, 226, 39, 0);
    } else {
        PictureFill(p, 8, 10, 229, 52, 0);
    }
    if (look.buttons == 2) {
        ButtonBox(p, 1, 64, 117, 30, look.face);
        ButtonBox(p, 118, 64, 117, 30, look.face);
    } else {
        ButtonBox(p, 59, 64, 117, 30, look.face);
    }
    return p;
}

bool WriteLobbyWorld(const std::string& dir, std::string* error) {
    if (!WriteTextFile(dir + "/netnam2.txt", kNames, error)) return false;
    if (!WriteTextFile(dir + "/netpho.txt", kPhones, error)) return false;
    for (const char* stem : {"popup", "popup2", "popup3", "popup4", "popup5", "filterdn"})
        if (!WriteBytesFile(dir + "/bitmap/" + stem + ".bmp", BmpBytes(LobbyPopupPicture(stem), 24), error)) return false;
    return true;
}

}  // namespace content
