// Sun glare and lens flare: while the sun is in view and not hidden, the screen whitens in
// proportion to how much of the sun shows and how straight the view looks into it, and six flare
// rings are drawn along the line from the sun through the screen centre.
#pragma once
#include <cstdint>

#include "core/mathlib.h"
#include "interface/hudelement.h"


constexpr int kLensFlareRings = 6;

class LensFlare : public HudElement {
public:
    LensFlare();
    void Init() override;  // looks up the ring sprites
    void Draw() override;
    void PlaceLayers();  // layers 0..8, priority 0

    int sprites[kLensFlareRings] = {};
    // The last frame, for the diagnostics and tests: the sun's screen position (clip-relative),
    // its visible count and the glare added.
    int lastX = 0, lastY = 0;
    float lastVisible = 0, lastGlare = 0;
};

LensFlare& LensFlare_Instance();
