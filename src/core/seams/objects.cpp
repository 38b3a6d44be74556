#include "core/seams/objects.h"

#include "core/seams/registry.h"

namespace {

ObjectsSeam MakeDefault() {
    ObjectsSeam s{};
    s.teamRecordCreateAll = [] {};           // filled by GameObjects_InstallSeam
    s.teamRecordDestroyAll = [] {};          // filled by GameObjects_InstallSeam
    s.animBuildingPostLoad = [] {};          // filled by GameObjects_InstallSeam
    return s;
}

}  // namespace

ObjectsSeam& Seam_Objects() { return SeamTableInstance<ObjectsSeam, MakeDefault>(); }

namespace {
const SeamRegistration<ObjectsSeam, MakeDefault> kRegistration("ObjectsSeam");
}  // namespace
