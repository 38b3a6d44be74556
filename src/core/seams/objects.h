// What the core calls of the game objects: team records and the animated buildings' step
// after a load.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

struct ObjectsSeam {
    void (*teamRecordCreateAll)();
    void (*teamRecordDestroyAll)();
    void (*animBuildingPostLoad)();  // the animated buildings' step after a load
};

ObjectsSeam& Seam_Objects();
