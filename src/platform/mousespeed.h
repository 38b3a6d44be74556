// The pointer's speed-up as the game sets it: two thresholds and an acceleration level, applied
// to the game's own pointer motion. The desktop's settings are never changed.
#pragma once

struct PlatMouseSpeed {
    int threshold1 = 6;
    int threshold2 = 10;
    int acceleration = 1;
};

PlatMouseSpeed Plat_GetMouseSpeed();
void Plat_SetMouseSpeed(const PlatMouseSpeed& speed);
// One axis of a move: doubled beyond threshold 1 when the acceleration is 1 or more, and doubled
// again beyond threshold 2 when it is 2 or more.
int Plat_AccelerateMouse(int delta);
// Back to the values found at start.
void Plat_ResetMouseSpeed();
