#include "core/seams/core.h"

#include "core/seams/registry.h"

namespace {

CoreSeam MakeDefault() {
    CoreSeam s{};
    s.saveGameLoad = [](const char*) { return true; };             // filled by SaveGame_InstallSeam
    s.saveGameWrite = [](const char*, int32_t) { return false; };  // filled by SaveGame_InstallSeam
    s.netRegisterLoadedObjects = [] {};                            // filled by SaveGame_InstallSeam
    return s;
}

}  // namespace

CoreSeam& Seam_Core() { return SeamTableInstance<CoreSeam, MakeDefault>(); }

namespace {
const SeamRegistration<CoreSeam, MakeDefault> kRegistration("CoreSeam");
}  // namespace
