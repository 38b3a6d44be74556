// "gvtool editterrain DATA MAP X Z TOOL [-width N] [-depth N] [-incr F] [-height F] [-times N]
// [-undo]": loads MAP, presses the primary button N times with a height tool of the terrain
// editor on the cell under the world point (X, Z), undoes the last press when asked, and prints
// "before H after H changed N" (the centre cell's height in metres before the first press and
// at the end, and how many cells of the map differ at the end). A maintainer's way to try a
// brush without a window.
#pragma once
#include <cstdio>
#include <string>

namespace content {

struct EditTerrainRequest {
    std::string dataDir, map;
    float x = 0, z = 0;
    int tool = 0;
    int width = 0, depth = 0, times = 1;
    float incr = 0.1f, height = 0.0f;
    bool heightGiven = false, undo = false;
};

// Parses the arguments after "editterrain"; false (error set) on a missing or malformed one or
// a tool code that is not one of the height panel's.
bool ParseEditTerrainRequest(int argc, char** argv, EditTerrainRequest* out, std::string* error);
// Loads the map, edits and prints; false (error set) when the map cannot be loaded.
bool RunEditTerrain(const EditTerrainRequest& request, FILE* out, std::string* error);

}  // namespace content
