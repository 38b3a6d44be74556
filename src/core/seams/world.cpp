#include "core/seams/world.h"

#include "core/seams/registry.h"
#include "core/seams/render.h"

namespace {

WorldSeam MakeDefault() {
    WorldSeam s{};
    s.entitiesAddNotify = [](EntityNotifyFn) {};              // filled by Objkr_InstallWorldSeam
    s.entitiesAddRemoveNotify = [](EntityNotifyFn) {};        // filled by Objkr_InstallWorldSeam
    s.collisionProcessFrame = [] {};                          // filled by Collision_InstallSeam
    s.terrainLoadMap = [](const char*) { return true; };      // filled by Terrain_InstallSeam
    return s;
}

}  // namespace

WorldSeam& Seam_World() { return SeamTableInstance<WorldSeam, MakeDefault>(); }

namespace {
const SeamRegistration<WorldSeam, MakeDefault> kRegistration("WorldSeam");
}  // namespace
