#include "core/seams/objects.h"

#include "core/seams/registry.h"

namespace {

ObjectsSeam MakeDefault() {
    ObjectsSeam s{};
    s.teamRecordCreateAll = [] {};           // filled by GameObjects_InstallSeam
    s.teamRecordDestroyAll = [] {};          // filled by GameObjects_InstallSeam
    s.animBuildingPostLoad = [] {};          // filled by GameObjects_InstallSeam
    s.gameObjectCreateGrid = [] {};          // filled by GameObjects_InstallSeam
    s.gameObjectFreeGrid = [] {};            // filled by GameObjects_InstallSeam
    s.gameObjectUpdateGrid = [] {};          // filled by GameObjects_InstallSeam
    s.gameObjectUpdateVisibility = [] {};    // filled by GameObjects_InstallSeam
    s.gameObjectRevealAll = [] {};           // filled by GameObjects_InstallSeam
    s.gameObjectRemoveAll = [] {};           // filled by GameObjects_InstallSeam
    s.sendNetUpdates = [] {};                // filled by GameObjects_InstallSeam
    s.stepUserObject = [](float) {};         // filled by GameObjects_InstallSeam
    s.scrapCreateGrid = [] {};               // filled by GameObjects_InstallSeam
    s.scrapFreeGrid = [] {};                 // filled by GameObjects_InstallSeam
    s.scrapRefreshGrid = [] {};              // filled by GameObjects_InstallSeam
    s.classesFreeAll = [] {};                // filled by GameObjects_InstallSeam
    return s;
}

}  // namespace

ObjectsSeam& Seam_Objects() { return SeamTableInstance<ObjectsSeam, MakeDefault>(); }

namespace {
const SeamRegistration<ObjectsSeam, MakeDefault> kRegistration("ObjectsSeam");
}  // namespace
