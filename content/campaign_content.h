// The campaign screens' data: the briefing pictures of the two campaigns and the save screen's
// picture, the seven world clips (a different world turning in each), the arrival sounds, a short
// description (".des") for every mission of the series and for each world.
#pragma once
#include <string>
#include <vector>

#include "shell_pictures.h"

namespace content {

// "missbrf", "missbrf2" or "saveload": the 640 x 480 picture "bitmap\<name>.bmp".
RgbPicture CampaignScreenPicture(const std::string& name);

struct WorldClipSpec {
    const char* path;  // under the data root
    int frames;
    uint32_t land, sea;  // the world's two colours
};
const std::vector<WorldClipSpec>& WorldClipTable();
std::vector<uint8_t> WorldClipBytes(const WorldClipSpec& clip);

// The description texts by file name ("misn02b.des", "moon.des", ...).
std::vector<std::pair<std::string, std::string>> CampaignDescriptions();

// Pictures under "bitmap", clips under "anims", sounds and descriptions into the pack.
bool WriteCampaignScreens(const std::string& dir, std::string* error);

}  // namespace content
