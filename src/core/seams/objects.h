// What the core calls of the game objects: team records, the object pool's frame passes,
// the scrap grid and the object classes.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

struct ObjectsSeam {
    void (*teamRecordCreateAll)();
    void (*teamRecordDestroyAll)();
    void (*animBuildingPostLoad)();  // the animated buildings' step after a load
    void (*gameObjectRemoveAll)();
};

ObjectsSeam& Seam_Objects();
