/*
 * Places a game frame inside a window and maps points between window and frame pixels through that
 * placement. Plat_PlaceFrame uses Plat_WholeScaleThatFits when the window is at least the frame's
 * size, and shrinks the frame in proportion otherwise. The rectangle it returns is the input to
 * Plat_WindowToFrame and Plat_FrameToWindow. One file-level value holds the preferred scale, which
 * Plat_OpeningScale caps at the fitting scale.
 */
#include "platform/viewfit.h"

#include <algorithm>
#include <cstdint>

namespace {

// 0 means no preference. It is written and read only through the two functions at the end of this
// file.
int g_preferredScale = 0;

// Floor division, so that points left of or above the picture stay outside it.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int Plat_WholeScaleThatFits(int areaW, int areaH, int frameW, int frameH) {
    if (areaW <= 0 || areaH <= 0 || frameW <= 0 || frameH <= 0) return 1;
    // Each ratio is rounded down by integer division. For example, an area of 1000x700 with a
    // frame of 320x200 gives min(3, 3) = 3, while 300x700 gives 0, which is raised to 1.
    return std::max(1, std::min(areaW / frameW, areaH / frameH));
}

int Plat_OpeningScale(int usableW, int usableH, int gameW, int gameH, int preferred) {
    const int fits = Plat_WholeScaleThatFits(usableW, usableH, gameW, gameH);
    // A preference of 0 takes the fitting scale; a larger preference is capped at it.
    return preferred > 0 ? std::min(preferred, fits) : fits;
}

PlatViewRect Plat_PlaceFrame(int windowW, int windowH, int frameW, int frameH) {
    PlatViewRect place;
    if (windowW <= 0 || windowH <= 0 || frameW <= 0 || frameH <= 0) return place;
    if (windowW >= frameW && windowH >= frameH) {
        const int scale = Plat_WholeScaleThatFits(windowW, windowH, frameW, frameH);
        place.width = frameW * scale;
        place.height = frameH * scale;
    } else if (int64_t(windowW) * frameH <= int64_t(windowH) * frameW) {
        // Narrower than the frame's shape: full width.
        place.width = windowW;
        // For example, a window of 200x300 with a frame of 320x200 passes the 64-bit test 200*200
        // <= 300*320, so the width is 200 and the height is 200*200/320 = 125. The max keeps a
        // very thin result from reaching 0.
        place.height = std::max<int>(1, int(int64_t(frameH) * windowW / frameW));
    } else {
        place.height = windowH;
        place.width = std::max<int>(1, int(int64_t(frameW) * windowH / frameH));
    }
    // Halves the leftover space, so an odd leftover puts the extra pixel on the right or bottom. A
    // window 1000 wide with a placement 960 wide gives x = 20.
    place.x = (windowW - place.width) / 2;
    place.y = (windowH - place.height) / 2;
    return place;
}

// Scales the offset from the placement's corner by frame size over placement size, with floor
// division. With x 20, width 960 and frameW 320, wx 19 gives floor(-320/960) = -1, which is left
// of the frame.
void Plat_WindowToFrame(const PlatViewRect& place, int frameW, int frameH, int wx, int wy, int* fx, int* fy) {
    if (place.width <= 0 || place.height <= 0) {
        *fx = wx;
        *fy = wy;
        return;
    }
    *fx = int(FloorDiv(int64_t(wx - place.x) * frameW, place.width));
    *fy = int(FloorDiv(int64_t(wy - place.y) * frameH, place.height));
}

// Maps to the centre of the frame pixel as (2*fx+1)/2 scaled by width/frameW. With x 0, width 960
// and frameW 320, fx 0 gives floor(960/640) = 1, the middle of window pixels 0..2. An empty
// placement or a non-positive frame size passes the point through unchanged.
void Plat_FrameToWindow(const PlatViewRect& place, int frameW, int frameH, int fx, int fy, int* wx, int* wy) {
    if (place.width <= 0 || place.height <= 0 || frameW <= 0 || frameH <= 0) {
        *wx = fx;
        *wy = fy;
        return;
    }
    *wx = place.x + int(FloorDiv((2 * int64_t(fx) + 1) * place.width, 2 * int64_t(frameW)));
    *wy = place.y + int(FloorDiv((2 * int64_t(fy) + 1) * place.height, 2 * int64_t(frameH)));
}

// Negative values are stored as 0, meaning no preference.
void Plat_SetWindowScalePreference(int scale) { g_preferredScale = std::max(0, scale); }

int Plat_WindowScalePreference() { return g_preferredScale; }
