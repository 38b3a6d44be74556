// What the core calls of the mission scripts.
#pragma once

struct MissionsSeam {
    // The game's difficulty setting (0 easiest, 2 the default).
    int (*difficulty)();
};

MissionsSeam& Seam_Missions();
