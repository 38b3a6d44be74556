// What the floors below the conductor reach of it: the saved games' writer (which calls the
// subsystems that own the sections), the start of a mission's play, a network game's
// frame without drawing and the closing movies.
#pragma once
#include <cstdint>

struct CoreSeam {
    // Writes a saved game (the save dialog and the slots).
    bool (*saveGameWrite)(const char* path, int32_t runType);  // false when nothing was written
    // The mission's play begins (the network's play phase starts it).
    void (*startPlay)();
    // A network game's frame without drawing, while a lobby dialog runs over the mission.
    void (*netBackgroundFrame)();
    // The closing movies of a campaign's end (the shell's result screens).
    void (*playCredits)();
    void (*playOutro)();
};

CoreSeam& Seam_Core();
