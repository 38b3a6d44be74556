// The campaign scripts' tests load the same maps over and over and draw nothing: each map's
// shadows are computed once per process (support/light_maps.h).
#include "support/light_maps.h"

namespace {
const bool kKept = LightMaps_KeepAcrossTests();
}  // namespace
