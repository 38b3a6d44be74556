/*
 * Holds the registered seam tables and resets each one through the state-reset hook.
 */
#include "core/seams/registry.h"
#include "platform/statereset.h"

namespace {

// The vector is constructed on first call, so a registration made during static initialization
// finds it already built.
std::vector<SeamTableInfo>& Tables() {
    static std::vector<SeamTableInfo> tables;
    return tables;
}

}  // namespace

const std::vector<SeamTableInfo>& Seams_All() { return Tables(); }

void Seams_ResetAll() {
    for (const SeamTableInfo& info : Tables()) info.reset();
}
GV_STATE_RESET(Tables, Seams_ResetAll);

void Seams_Register(const SeamTableInfo& info) { Tables().push_back(info); }
