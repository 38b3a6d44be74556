/*
 * Supplies the missions seam's default table, whose one entry answers difficulty 2, the default
 * setting, and registers it under "MissionsSeam".
 */
#include "core/seams/missions.h"

#include "core/seams/registry.h"

namespace {

MissionsSeam MakeDefault() {
    MissionsSeam s{};
    // Filled by ScriptState_InstallSeam.
    s.difficulty = [] { return 2; };
    return s;
}

}  // namespace

MissionsSeam& Seam_Missions() { return SeamTableInstance<MissionsSeam, MakeDefault>(); }

namespace {
const SeamRegistration<MissionsSeam, MakeDefault> kRegistration("MissionsSeam");
}  // namespace
