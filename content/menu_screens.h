// The hub menus' data: the pictures of the main, single-player and escape menus (their buttons'
// hot zones lie over panels drawn into them), the clips of the main menu's strip, the training
// and load buttons and the campaign posters, and the menus' sounds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell_pictures.h"

namespace content {

// A panel with a one-pixel rim, light above and left, dark below and right.
void ScreenPanel(RgbPicture& picture, int x, int y, int width, int height, uint32_t face);
// A 640 x 480 screen of horizontal bands falling from the colour towards near black, with dark
// strips at the top and bottom where the buttons lie.
RgbPicture ScreenGradient(int r, int g, int b, int topBar = 36, int bottomBar = 36);

// "main", "singlep", "esc", or the options screens' "goptions", "aoptions", "poptions" and
// "coptions": the 640 x 480 picture "bitmap\<name>.bmp".
RgbPicture MenuScreenPicture(const std::string& name);

struct MenuClipSpec {
    const char* path;  // under the data root
    int frames;
};
// The clips, one a line: "anims\kolta.avi" (232 frames), "anims\training.avi" (30),
// "anims\loadgme.avi" (30), "anims\posters.avi" (60: frames 0-29 the first campaign's poster,
// 30-59 the second's).
const std::vector<MenuClipSpec>& MenuClipTable();
std::vector<uint8_t> MenuClipBytes(const MenuClipSpec& clip);

// The pictures under "bitmap", the clips under "anims", and "shmroll.wav", "shmclick.wav" and
// the main menu's typed-code sound "shmcode.wav", and the options screens' "cfigon.wav" and
// "cfigclk.wav" into the archive's pack.
bool WriteMenuScreens(const std::string& dir, std::string* error);

}  // namespace content
