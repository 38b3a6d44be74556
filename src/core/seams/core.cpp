#include "core/seams/core.h"

#include "core/seams/registry.h"

namespace {

CoreSeam MakeDefault() {
    CoreSeam s{};
    s.saveGameWrite = [](const char*, int32_t) { return false; };  // filled by SaveGame_InstallSeam
    s.startPlay = [] {};           // filled by Conductor_InstallSeam
    s.netBackgroundFrame = [] {};  // filled by Conductor_InstallSeam
    s.playCredits = [] {};         // filled by Conductor_InstallSeam
    s.playOutro = [] {};           // filled by Conductor_InstallSeam
    return s;
}

}  // namespace

CoreSeam& Seam_Core() { return SeamTableInstance<CoreSeam, MakeDefault>(); }

namespace {
const SeamRegistration<CoreSeam, MakeDefault> kRegistration("CoreSeam");
}  // namespace
