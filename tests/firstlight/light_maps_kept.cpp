// These tests load the same maps again and again: each map's shadows are computed once per
// process (support/light_maps.h).
#include "support/light_maps.h"

namespace {
const bool kKept = LightMaps_KeepAcrossTests();
}  // namespace
