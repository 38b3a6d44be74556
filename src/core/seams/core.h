// What the core reaches of the conductor: the saved games' reader and writer, which call the
// subsystems above the core that own the sections.
#pragma once
#include <cstdint>

struct CoreSeam {
    // Saved games and mission files.
    bool (*saveGameLoad)(const char* path);  // false when the load failed
    bool (*saveGameWrite)(const char* path, int32_t runType);  // false when nothing was written
    void (*netRegisterLoadedObjects)();
};

CoreSeam& Seam_Core();
