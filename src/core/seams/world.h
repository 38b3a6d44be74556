// What the floors below the world model call of it: the entity table's notices and pairs,
// collision's frame and the map load.
#pragma once
#include "core/mathlib.h"

struct RenderView;
struct EntityTableRecord;

using EntityNotifyFn = void (*)(EntityTableRecord* record);

struct WorldSeam {
    // Entity table and entity services.
    void (*entitiesAddNotify)(EntityNotifyFn fn);
    void (*entitiesAddRemoveNotify)(EntityNotifyFn fn);
    // Collision.
    void (*collisionProcessFrame)();
    // The map load of a mission: false (and nothing loaded) when the map's files cannot be read.
    bool (*terrainLoadMap)(const char* name);
};

WorldSeam& Seam_World();
