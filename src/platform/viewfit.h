// How the game's own pixels sit in a native window that may be larger than the game asked for:
// the window opens at a whole multiple of the game's size, the picture is scaled by whole pixels
// (nearest neighbour, never blurred) and centred between black bars, and pointer positions go
// back through the same placement into the game's pixels. Pure functions, shared by both drawing
// paths, the pointer and the dialogs.
#pragma once

// Where a frame shows inside a window, in window pixels.
struct PlatViewRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest whole scale (at least 1) at which a frame of frameW x frameH fits in areaW x areaH;
// 1 when it fits at none or a size is not positive.
int Plat_WholeScaleThatFits(int areaW, int areaH, int frameW, int frameH);

// The scale a window of gameW x gameH opens at on a usable desktop area: the player's preferred
// scale (0: none, take the largest that fits), never more than the largest that fits.
int Plat_OpeningScale(int usableW, int usableH, int gameW, int gameH, int preferred);

// The frame's place in a window of windowW x windowH: a whole multiple of its size, centred; a
// window smaller than the frame shows it shrunk to fit with its shape kept. An empty rectangle
// when a size is not positive.
PlatViewRect Plat_PlaceFrame(int windowW, int windowH, int frameW, int frameH);

// A window point to the frame pixel under it (a point in a bar lies outside the frame: below 0 or
// at or past the frame's size), and a frame pixel to the window point at its centre.
void Plat_WindowToFrame(const PlatViewRect& place, int frameW, int frameH, int wx, int wy, int* fx, int* fy);
void Plat_FrameToWindow(const PlatViewRect& place, int frameW, int frameH, int fx, int fy, int* wx, int* wy);

// The preferred whole scale of new game windows (0: the largest that fits the desktop). The game
// sets it from the player's settings before it opens its window; a player who resizes a window
// to another whole scale changes it (Plat_WindowScalePreference then answers the new one).
void Plat_SetWindowScalePreference(int scale);
int Plat_WindowScalePreference();
