// The polygon clip stage both drivers run: Sutherland-Hodgman passes against the near and far
// distances in view space and against the view's window on the screen. One rule for both, so
// that a polygon clipped by either driver keeps the same shape:
// - The boundaries are half-open: inside is z >= near, z < far, x >= left, y >= top, x < right,
//   y < bottom; a vertex exactly on the far, right or bottom value is outside (the outcodes of
//   View_DepthOutcodes and View_ScreenOutcodes say the same).
// - A pass whose output would not fit the scratch room drops the whole polygon: cutting vertices
//   off the end would draw another shape.
#pragma once
#include <cstdint>

#include "render/clip.h"

enum class ClipAxis : uint8_t { kX, kY, kZ };
struct ClipBoundary {
    ClipAxis axis;
    float value;
    bool insideAbove;  // inside is coordinate >= value, else coordinate < value
};

// What a crossing interpolates besides x, y and z: u and v when textured, and the sixth word as
// the software light (`shade`) or as the hardware colour word's bytes.
enum class ClipWord : uint8_t { kShade, kColourBytes };
struct ClipCarry {
    bool textured;
    ClipWord word;
};

bool Clip_Inside(const RenderVertex& v, const ClipBoundary& b);
// The crossing of edge P -> C with the boundary: the cut coordinate exactly the boundary value.
RenderVertex Clip_Crossing(const RenderVertex& p, const RenderVertex& c, const ClipBoundary& b, ClipCarry carry);
// One pass into `out` (room for `room` vertices): the output count, -1 when it would not fit.
int Clip_Pass(const RenderVertex* in, int count, RenderVertex* out, int room, const ClipBoundary& b, ClipCarry carry);

// Scratch for a run of passes: two arrays of `room` vertices each, owned by the caller.
struct ClipScratch {
    RenderVertex* a;
    RenderVertex* b;
    int room;
};
// The depth passes (near, then far) for the bits of `crossed` (kOutNear, kOutFar), and the screen
// passes (left, top, right, bottom) for its kOutLeft .. kOutBottom bits. Each returns the
// surviving count, 0 when a pass leaves nothing or overflows, and points *result at the vertices
// (`in` itself when no pass ran).
int Clip_DepthPasses(const RenderView* view, const RenderVertex* in, int count, int crossed, ClipCarry carry,
                     ClipScratch scratch, const RenderVertex** result);
int Clip_ScreenPasses(const RenderView* view, const RenderVertex* in, int count, int crossed, ClipCarry carry,
                      ClipScratch scratch, const RenderVertex** result);
