/*
 * Software 2-D and 3-D line, rectangle and point drawing into a GraphicBuffer, with the driver's
 * own screen handed to the D3DRender calls while hardware drawing is on. Public coordinates are
 * relative to the clip rectangle's top-left corner. Graphic_DrawLine clips against the clip
 * rectangle with outcodes, then Graphic_DrawLineRaw adds clipLeft/clipTop and steps a Bresenham
 * line. Graphic_FillRect clips the same way before Graphic_FillRectRaw clamps to the buffer and
 * writes rows. The 3-D helpers cut segments at the view's near and far z, project with scale and
 * centre, and feed the 2-D clipper; Graphic_BeginInset and Graphic_EndInset bracket an inset by
 * saving and restoring the device viewport.
 */
#include "render/draw2d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/raster.h"
#include "render/d3ddevice.h"
#include "render/d3ddraw2d.h"
#include "render/view.h"

int32_t PolygonCount = 0;
// Filled by Render_InitReciprocals: entry i holds 1/i, and entry 0 holds 1.0 rather than an
// infinity.
float RenderReciprocals[kReciprocalCount];

namespace {

// A buffer the software path may write: marked valid, has pixels, is not the hardware screen's
// marker and has a positive size.
bool Drawable(const GraphicBuffer* b) {
    return b && b->valid == 1 && b->pixels && b->pixels != Graphic_HardwareScreenMarker() && b->width > 0 &&
           b->height > 0;
}

// The clip rectangle's size, the frame every 2-D coordinate lives in.
int ClipWidth(const GraphicBuffer* b) { return b->clipRight - b->clipLeft + 1; }
int ClipHeight(const GraphicBuffer* b) { return b->clipBottom - b->clipTop + 1; }

// Mode 0 draws plain and modes 2 to 4 blend; any other mode makes the raw line draw nothing.
bool LineModeDraws(int mode) { return mode == 0 || (mode >= 2 && mode <= 4); }

// Mode 2 looks up the translucency table colour-first, mode 3 pixel-first, mode 4 the alpha table;
// other modes overwrite the pixel.
uint8_t Blend(int mode, uint8_t colour, uint8_t pixel) {
    switch (mode) {
    case 2: return TranslucencyTable[colour][pixel];
    case 3: return TranslucencyTable[pixel][colour];
    case 4: return AlphaTable[colour][pixel];
    default: return colour;
    }
}

// Writes one pixel at buffer coordinates (already known to be inside the buffer).
void PutPixel(GraphicBuffer* b, int x, int y, uint8_t colour, int mode) {
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(b->width) + static_cast<size_t>(x);
    // A 16-bit buffer gets the palette's 16-bit colour and ignores the mode, so it never blends;
    // at counts pixels, hence the doubling to bytes.
    if (b->format == kGraphicFormat16) {
        uint16_t value = PaletteColors16[colour];
        std::memcpy(b->pixels + at * 2, &value, 2);
        return;
    }
    b->pixels[at] = Blend(mode, colour, b->pixels[at]);
}

bool InBuffer(const GraphicBuffer* b, int x, int y) { return x >= 0 && y >= 0 && x < b->width && y < b->height; }

// Tested in the clip-relative frame: with w = 640, x = 700 is right and x = 639 is inside.
int Outcode(int x, int y, int w, int h) {
    int code = 0;
    if (x < 0) code |= kOutcodeLeft;
    else if (x > w - 1) code |= kOutcodeRight;
    if (y < 0) code |= kOutcodeAbove;
    else if (y > h - 1) code |= kOutcodeBelow;
    return code;
}

// a + (b - a) * (n / d) with the product in 128 bits, truncated towards zero.
int Interpolate(int a, int b, int64_t n, int64_t d) {
    // The difference of two ints times an int64 difference can exceed 64 bits. Example: a = 0, b =
    // 10, n = 3, d = 4 gives 30 / 4 = 7.
    __int128 product = static_cast<__int128>(static_cast<int64_t>(b) - a) * n;
    return static_cast<int>(a + static_cast<int64_t>(product / d));
}

// Nearest integer, kept within +-2^30 so later offsets cannot overflow; NaN gives 0.
int RoundToInt(float value) {
    // NaN is the only value that compares unequal to itself.
    if (!(value == value)) return 0;
    if (value > 1073741824.0f) return 1 << 30;
    if (value < -1073741824.0f) return -(1 << 30);
    return static_cast<int>(std::lround(value));
}

}  // namespace

// Only the driver's own screen counts while hardware drawing is on; any other buffer is drawn in
// software.
bool Graphic_IsHardwareTarget(const GraphicBuffer* buffer) {
    return buffer == &g_graphicDriver.screen && GraphicD3DFlags != 0;
}

// On hardware the current viewport is saved in the returned inset and replaced by the inclusive
// rectangle (width right - left + 1). The inset must be passed back to Graphic_EndInset. A
// software target returns with hardware false and nothing saved.
GraphicInset Graphic_BeginInset(const GraphicBuffer* buffer, int left, int top, int right, int bottom) {
    GraphicInset inset;
    inset.hardware = Graphic_IsHardwareTarget(buffer);
    if (!inset.hardware) return inset;
    D3D_GetViewport(&inset.saved[0], &inset.saved[1], &inset.saved[2], &inset.saved[3]);
    D3D_SetViewport(left, top, right - left + 1, bottom - top + 1);
    return inset;
}

void Graphic_EndInset(const GraphicInset& inset) {
    if (inset.hardware) D3D_SetViewport(inset.saved[0], inset.saved[1], inset.saved[2], inset.saved[3]);
}

void Graphic_DrawLineRaw(GraphicBuffer* buffer, int x0, int y0, int x1, int y1, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return;
    if (Graphic_IsHardwareTarget(buffer)) {
        D3DRender_DrawLine2D(x0, y0, x1, y1, colour, mode);
        return;
    }
    if (!Drawable(buffer) || !LineModeDraws(mode)) return;
    // To buffer coordinates; a raw line that leaves the buffer is drawn pixel by pixel with a
    // bounds test, one inside it (the clipped case) without.
    int64_t ax = int64_t(x0) + buffer->clipLeft, ay = int64_t(y0) + buffer->clipTop;
    int64_t bx = int64_t(x1) + buffer->clipLeft, by = int64_t(y1) + buffer->clipTop;
    // Ends beyond 2^24 are rejected, which keeps the differences and the doubled decision
    // increments inside int range.
    const int64_t lim = 1 << 24;
    if (ax < -lim || ax > lim || ay < -lim || ay > lim || bx < -lim || bx > lim || by < -lim || by > lim) return;
    int px = int(ax), py = int(ay), qx = int(bx), qy = int(by);
    // When both ends lie inside the buffer, every pixel between them does too, so the per-pixel
    // bounds test is skipped.
    bool checked = !(InBuffer(buffer, px, py) && InBuffer(buffer, qx, qy));
    int dx = qx - px, dy = qy - py;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int adx = std::abs(dx), ady = std::abs(dy);
    // A tie (45 degrees) steps along x.
    bool xMajor = adx >= ady;
    int major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    // The two steps and decision increments, chosen by the decision's sign.
    const int stepX[2] = {xMajor ? sx : 0, sx};
    const int stepY[2] = {xMajor ? 0 : sy, sy};
    const int inc[2] = {2 * minor, 2 * minor - 2 * major};
    // Trace (0,0) to (4,2): major 4, minor 2, d = 0. The pixels are (0,0), (1,1), (2,1), (3,2) and
    // (4,2), with d alternating 0 and -4. That is major + 1 pixels, both ends included.
    int d = 2 * minor - major;
    uint8_t c = static_cast<uint8_t>(colour);
    int x = px, y = py;
    for (int i = 0; i <= major; ++i) {
        if (!checked || InBuffer(buffer, x, y)) PutPixel(buffer, x, y, c, mode);
        int k = d >= 0 ? 1 : 0;
        x += stepX[k];
        y += stepY[k];
        d += inc[k];
    }
}

void Graphic_FillRectRaw(GraphicBuffer* buffer, int left, int top, int right, int bottom, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return;
    if (Graphic_IsHardwareTarget(buffer)) {
        D3DRender_FillRect2D(left, top, right, bottom, colour, mode);
        return;
    }
    if (!Drawable(buffer)) return;
    // To buffer coordinates, kept to the pixels that exist.
    int64_t l = int64_t(left) + buffer->clipLeft, t = int64_t(top) + buffer->clipTop;
    int64_t r = int64_t(right) + buffer->clipLeft, b = int64_t(bottom) + buffer->clipTop;
    if (l < 0) l = 0;
    if (t < 0) t = 0;
    if (r > buffer->width - 1) r = buffer->width - 1;
    if (b > buffer->height - 1) b = buffer->height - 1;
    if (l > r || t > b) return;
    uint8_t c = static_cast<uint8_t>(colour);
    // Plain covers modes outside 2 to 4 and every 16-bit buffer; plain 8-bit rows are one memset,
    // and the rest go pixel by pixel (mode 0 when plain).
    bool plain = !(mode >= 2 && mode <= 4) || buffer->format == kGraphicFormat16;
    for (int64_t y = t; y <= b; ++y) {
        if (plain && buffer->format == kGraphicFormat8) {
            std::memset(buffer->pixels + y * buffer->width + l, c, static_cast<size_t>(r - l + 1));
            continue;
        }
        for (int64_t x = l; x <= r; ++x) PutPixel(buffer, int(x), int(y), c, plain ? 0 : mode);
    }
}

// Returns 0 when the line was handed to the raw drawer, else the outcode bits that rejected it.
int Graphic_DrawLine(GraphicBuffer* buffer, int x0, int y0, int x1, int y1, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return 0;
    int w = ClipWidth(buffer), h = ClipHeight(buffer);
    int c0 = Outcode(x0, y0, w, h), c1 = Outcode(x1, y1, w, h);
    // Each round puts one end on a boundary; a handful of rounds always settles a line, the
    // limit only guards against rounding that would keep moving an end back and forth.
    for (int round = 0; (c0 | c1) != 0; ++round) {
        // Both ends are outside on the same side, so no part of the line can be visible.
        if ((c0 & c1) != 0) return c0 & c1;
        // After eight rounds the line is dropped undrawn, and the combined codes are returned.
        if (round >= 8) return c0 | c1;
        bool first = c0 != 0;
        int code = first ? c0 : c1;
        int x, y;
        if (code & (kOutcodeLeft | kOutcodeRight)) {
            x = (code & kOutcodeLeft) ? 0 : w - 1;
            // The divisor cannot be zero: an end outside left or right has an x the other end does
            // not share, or the shared-side test would have rejected it. The same holds for y
            // below.
            y = Interpolate(y0, y1, int64_t(x) - x0, int64_t(x1) - x0);
        } else {
            y = (code & kOutcodeAbove) ? 0 : h - 1;
            x = Interpolate(x0, x1, int64_t(y) - y0, int64_t(y1) - y0);
        }
        if (first) {
            x0 = x;
            y0 = y;
            c0 = Outcode(x0, y0, w, h);
        } else {
            x1 = x;
            y1 = y;
            c1 = Outcode(x1, y1, w, h);
        }
    }
    Graphic_DrawLineRaw(buffer, x0, y0, x1, y1, colour, mode);
    return 0;
}

void Graphic_FillRect(GraphicBuffer* buffer, int left, int top, int right, int bottom, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return;
    // An inverted rectangle draws nothing.
    if (right < left || bottom < top) return;
    int w = ClipWidth(buffer), h = ClipHeight(buffer);
    // Inclusive on every side: a rectangle that shares only its last column or row with the
    // clip rectangle still draws it.
    if (left > w - 1 || right < 0 || top > h - 1 || bottom < 0) return;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > w - 1) right = w - 1;
    if (bottom > h - 1) bottom = h - 1;
    Graphic_FillRectRaw(buffer, left, top, right, bottom, colour, mode);
}

// Each edge is clipped on its own; every corner is written by two edges, so a blending mode blends
// it twice.
void Graphic_DrawRect(GraphicBuffer* buffer, int left, int top, int right, int bottom, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return;
    Graphic_DrawLine(buffer, left, top, right, top, colour, mode);
    Graphic_DrawLine(buffer, right, top, right, bottom, colour, mode);
    Graphic_DrawLine(buffer, right, bottom, left, bottom, colour, mode);
    Graphic_DrawLine(buffer, left, bottom, left, top, colour, mode);
}

void Graphic_DrawCircle(GraphicBuffer* buffer, int cx, int cy, int radius, int segments, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return;
    // Clamped to 12 to 24 segments: 12 gives a 30-degree step.
    if (segments < 12) segments = 12;
    if (segments > 24) segments = 24;
    float step = 6.2831855f / static_cast<float>(segments);
    float c = std::cos(step), s = std::sin(step);
    float ox = static_cast<float>(radius), oy = 0.0f;
    int px = cx + radius, py = cy;
    for (int i = 0; i < segments; ++i) {
        // Rotates the offset vector by one step each time instead of calling sin and cos per
        // point; truncating to int, and float drift, can leave the last point a pixel off the
        // start.
        float nx = ox * c - oy * s;
        float ny = ox * s + oy * c;
        ox = nx;
        oy = ny;
        int qx = cx + static_cast<int>(ox), qy = cy + static_cast<int>(oy);
        Graphic_DrawLine(buffer, px, py, qx, qy, colour, mode);
        px = qx;
        py = qy;
    }
}

void Graphic_DrawDiamond(GraphicBuffer* buffer, int cx, int cy, int radius, int colour, int mode) {
    if (!buffer || buffer->valid != 1) return;
    Graphic_DrawLine(buffer, cx + radius, cy, cx, cy + radius, colour, mode);
    Graphic_DrawLine(buffer, cx, cy + radius, cx - radius, cy, colour, mode);
    Graphic_DrawLine(buffer, cx - radius, cy, cx, cy - radius, colour, mode);
    Graphic_DrawLine(buffer, cx, cy - radius, cx + radius, cy, colour, mode);
}

// The product is formed in 64 bits: a = b = 100000 and c = 1000 give 10000000 where a 32-bit
// product would overflow. A zero divisor gives 0.
int32_t Math_MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}

void Render_DrawPoint3D(const RenderView* view, const RenderVertex& p, int colour) {
    if (!view || !view->buffer) return;
    GraphicBuffer* buffer = view->buffer;
    if (buffer->valid != 1) return;
    // The near and far depths are the z of the first near and far corners.
    if (p.z < view->nearCorners[0].z || p.z > view->farCorners[0].z) return;
    int sx = RoundToInt(p.x * view->scaleX / p.z + view->centreX);
    int sy = RoundToInt(p.y * view->scaleY / p.z + view->centreY);
    // Buffers 480 pixels wide or narrower get no points. Otherwise a 2x2 block is drawn from the
    // projected pixel, each pixel kept inside the clip rectangle and the buffer, always in mode 0.
    if (buffer->width <= 480 || !Drawable(buffer)) return;
    uint8_t c = static_cast<uint8_t>(colour);
    for (int y = sy; y <= sy + 1; ++y)
        for (int x = sx; x <= sx + 1; ++x)
            if (x >= buffer->clipLeft && x <= buffer->clipRight && y >= buffer->clipTop && y <= buffer->clipBottom &&
                InBuffer(buffer, x, y))
                PutPixel(buffer, x, y, c, 0);
}

void Render_DrawLine3D(const RenderView* view, const RenderVertex& p0, const RenderVertex& p1, int colour, int mode) {
    if (!view || !view->buffer || view->buffer->valid != 1) return;
    float nearZ = view->nearCorners[0].z, farZ = view->farCorners[0].z;
    // A segment wholly in front of the near plane or beyond the far plane is dropped before any
    // division by z.
    if (p0.z < nearZ && p1.z < nearZ) return;
    if (p0.z > farZ && p1.z > farZ) return;
    RenderVertex a = p0, b = p1;
    auto moveTo = [](RenderVertex& end, const RenderVertex& other, float z) {
        // The fraction of the way from end to other where the plane's z is met. Example: end.z =
        // 0.5, other.z = 10 and near 1 give t = 0.5 / 9.5. other.z differs from end.z because the
        // other end lies on the far side of that plane.
        float t = (z - end.z) / (other.z - end.z);
        end.x += t * (other.x - end.x);
        end.y += t * (other.y - end.y);
        end.z = z;
    };
    if (a.z < nearZ) moveTo(a, b, nearZ);
    if (b.z < nearZ) moveTo(b, a, nearZ);
    if (a.z > farZ) moveTo(a, b, farZ);
    if (b.z > farZ) moveTo(b, a, farZ);
    GraphicBuffer* buffer = view->buffer;
    // Projected points are buffer coordinates; the 2-D line takes clip-relative ones.
    int ax = RoundToInt(a.x * view->scaleX / a.z + view->centreX) - buffer->clipLeft;
    int ay = RoundToInt(a.y * view->scaleY / a.z + view->centreY) - buffer->clipTop;
    int bx = RoundToInt(b.x * view->scaleX / b.z + view->centreX) - buffer->clipLeft;
    int by = RoundToInt(b.y * view->scaleY / b.z + view->centreY) - buffer->clipTop;
    Graphic_DrawLine(buffer, ax, ay, bx, by, colour, mode);
}

void Render_DrawOutline(GraphicBuffer* buffer, RenderVertex* vertices, int count, const TextureImage*,
                        uint32_t colour) {
    if (!buffer || buffer->valid != 1 || !vertices || count <= 0) return;
    // Coordinates this far out are garbage (the rasteriser's limit): such an edge is skipped.
    constexpr float kLimit = 65536.0f;
    auto usable = [&](const RenderVertex& v) { return std::fabs(v.x) < kLimit && std::fabs(v.y) < kLimit; };
    // Each edge runs from the previous vertex, so vertex 0 closes the loop from the last one.
    // Colour is the low byte, drawn in mode 0 with rounded-up coordinates.
    for (int i = 0; i < count; ++i) {
        const RenderVertex& from = vertices[i == 0 ? count - 1 : i - 1];
        const RenderVertex& to = vertices[i];
        if (!usable(from) || !usable(to)) continue;
        Graphic_DrawLine(buffer, Raster_Ceil(from.x), Raster_Ceil(from.y), Raster_Ceil(to.x), Raster_Ceil(to.y),
                         static_cast<int>(colour & 0xFF), 0);
    }
}

// Must run before anything reads RenderReciprocals, for the table starts zeroed.
void Render_InitReciprocals() {
    RenderReciprocals[0] = 1.0f;
    for (int i = 1; i < kReciprocalCount; ++i) RenderReciprocals[i] = 1.0f / static_cast<float>(i);
}

