// The loading screen's content and its drawing tool: nine 640 x 480 loading pictures under
// "bitmap/" in the data root (one per world of the campaigns, each a different sky, ground and
// body), the shell backdrop as "bitmap/backgrnd.bmp", and the first campaign's briefing waves
// ("brief01.wav" .. "brief17.wav", about a second of chimes each) in the archive's pack.
// `gvtool loading DATA OUT.ppm [-side S] [-index I] [-saved] [-archive] [-progress P]` draws
// the loading screen the game would show for that shell state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell_pictures.h"

namespace content {

// The nine pictures' names, "amerload" first.
const std::vector<std::string>& LoadingPictureNames();
RgbPicture LoadingPicture(int which);
// The briefing wave of the first campaign's mission index (0..16), as samples at 22050 Hz.
std::vector<float> BriefingWave(int index);

bool WriteLoadingScreens(const std::string& dir, std::string* error);

struct LoadingRequest {
    int side = 0;
    int index = 0;
    bool saved = false;
    bool archive = false;
    int progress = -1;  // no bar when negative
};
// Draws the screen on the headless backend from the data in dataDir; pixels are 0x00BBGGRR
// words, 640 by 480. The picture and narration the game chose come back by name.
bool DrawLoadingScreen(const std::string& dataDir, const LoadingRequest& request, std::vector<uint32_t>* pixels,
                       std::string* picture, std::string* narration, std::string* error);
// The command: parses the options after DATA OUT.ppm, writes the picture, prints its choice.
int RunLoadingTool(int argc, char** argv);

}  // namespace content
