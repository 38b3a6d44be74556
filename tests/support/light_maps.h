// Light maps kept from one test to the next. A map's first load computes its
// shadows, which under the sanitizers is most of the cost of loading it, and leaves the result
// in the profile's "Addon" folder; every test starts with a fresh profile, so each load paid it
// again. Folders whose tests load the same maps many times and look at no light map or at the
// profile's Addon folder opt in once (LightMaps_KeepAcrossTests from a static initialiser):
// the shared fixture (AppFixture) then puts the light maps earlier tests left into each new
// profile and keeps those a test leaves. The game reads them as it reads any earlier load's,
// byte for byte what it would compute. The kept maps lie beside the sample world the build
// writes, shared by the build's test processes and removed when the world is written again; a
// binary run without that world keeps them for its own process only.
#pragma once
#include <string>

// Asks the shared fixture to keep light maps across the process's tests; returns true.
bool LightMaps_KeepAcrossTests();
bool LightMaps_Kept();

// The kept light maps into the profile's "Addon" folder (none it already has).
void LightMaps_Seed(const std::string& profileDir);
// The profile's light maps, for the tests after this one (a map kept already stays as it was).
void LightMaps_Keep(const std::string& profileDir);
