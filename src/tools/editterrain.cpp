// The terrain editor's tools: heights, tiles, undo, kernels, parameters and the camera.
#include "tools/editterrain.h"

#include <algorithm>
#include <cmath>

#include "Terrain/terraintex.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "core/inputsinks.h"
#include "interface/camera.h"
#include "platform/random.h"

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kPitchMin = 0.5235988f, kPitchMax = 1.5707963f;
constexpr float kTwoPi = 6.2831855f;
// Once the yaw target grows past this, both yaw values are folded to within one turn, so they do
// not grow without bound as the camera keeps turning.
constexpr float kYawFoldLimit = 6283.1855f;
constexpr float kZoomMin = 1.7f, kZoomMax = 16.0f;
// Brush height in metres. The 12-bit range at 0.1 m per step gives 4095 * 0.1 = 409.5.
constexpr float kHeightParamMax = 409.5f;

// Clamps before the cast, so a negative result becomes 0 and 5000 becomes 4095.
int ClampHeight(double value) { return value < 0 ? 0 : value > kEditHeightMax ? kEditHeightMax : static_cast<int>(value); }

// Nearest 12-bit height of a height in metres (halves go up).
int HeightOfMetres(double metres) { return ClampHeight(std::floor(metres * 10.0 + 0.5)); }

// Only the height bits of the cell word. The rest of the file reads this value as tenths of a
// metre (value * 0.1 is metres).
int Height12(int x, int z) { return *Terrain_GetCell(x, z) & kHeightMask; }

}  // namespace

// The smoothing kernel never changes, so it is built once here. Bell builds its kernel when first
// needed.
EditTerrain::EditTerrain() { BuildSmoothing(); }

// Integer halving puts the cell at or left of the centre. A width of 5 gives x0 = cx - 2 and x1 =
// cx + 3, which is six cells.
void EditTerrain::BrushRect(int cx, int cz, int* x0, int* z0, int* x1, int* z1) const {
    *x0 = cx - brushWidth / 2;
    *z0 = cz - brushDepth / 2;
    *x1 = *x0 + brushWidth;
    *z1 = *z0 + brushDepth;
}

// ---- writing with undo ------------------------------------------------------------------------

void EditTerrain::PushHeight(int x, int z, uint16_t old, bool tileLayer) {
    EditHeightUndo e;
    // Coordinates are stored relative to kCellMin, and bit 15 is used for the marks.
    e.x = static_cast<uint16_t>(x - kCellMin);
    e.z = static_cast<uint16_t>(z - kCellMin);
    if (strokeOpen_) e.x |= kEditStrokeMark;
    if (tileLayer) e.z |= kEditTileLayerMark;
    e.value = old;
    // Only the first entry after BeginStroke carries the stroke mark. Undo stops at that mark, so
    // one Undo removes the whole stroke.
    strokeOpen_ = false;
    heightRing.Push(e);
}

// Grows the dirty rectangle (min x, min z, max x, max z) that FinishEdit rebuilds. The first touch
// after a finish sets it to that single cell.
void EditTerrain::Touch(int x, int z) {
    if (!touched_) {
        touch_[0] = touch_[2] = x;
        touch_[1] = touch_[3] = z;
        touched_ = true;
        return;
    }
    touch_[0] = std::min(touch_[0], x);
    touch_[1] = std::min(touch_[1], z);
    touch_[2] = std::max(touch_[2], x);
    touch_[3] = std::max(touch_[3], z);
}

bool EditTerrain::SetHeight(int x, int z, int value) {
    // A cell outside the editable zone is refused before any undo entry is pushed.
    if (!Terrain_IsZoneCell(x, z)) return false;
    uint16_t* cell = Terrain_GetCell(x, z);
    const int clamped = std::clamp(value, 0, kEditHeightMax);
    // An unchanged height pushes no undo entry, so a stroke that changes nothing leaves the ring
    // as it was.
    if ((*cell & kHeightMask) == clamped) return false;
    PushHeight(x, z, *cell, false);
    *cell = static_cast<uint16_t>(clamped);
    Touch(x, z);
    return true;
}

// A tile word: a paste keeps it in the height ring with its stroke, the tile tools in the tile ring.
bool EditTerrain::SetTile(int x, int z, uint16_t word, bool inStroke) {
    if (!Terrain_IsZoneCell(x, z)) return false;
    uint16_t* tile = Terrain_GetMaterialWord(x, z);
    if (*tile == word) return false;
    // Inside a stroke the old word goes to the height ring with the tile mark. One height-mode
    // Undo then restores heights and tiles together, and FinishEdit rebuilds the area.
    if (inStroke) {
        PushHeight(x, z, *tile, true);
        Touch(x, z);
    } else {
        // Outside a stroke no FinishEdit follows, so the ground is marked as changed here and no
        // rebuild is asked for.
        tileRing.Push(EditTileUndo{static_cast<int16_t>(x), static_cast<int16_t>(z), *tile});
        TerrainModified = 1;
        changed = true;
    }
    *tile = word;
    return true;
}

// The rectangle an edit touched, grown by 2, is rebuilt; the ground counts as changed.
void EditTerrain::FinishEdit() {
    if (!touched_) return;
    touched_ = false;
    // The 2-cell margin: touching cells 10..12 in x rebuilds cells 8..14.
    Terrain_RebuildRect(touch_[0] - 2, touch_[1] - 2, touch_[2] + 2, touch_[3] + 2);
    TerrainModified = 1;
    changed = true;
}

// ---- kernels --------------------------------------------------------------------------------

void EditTerrain::BuildSmoothing() {
    float sum = 0.0f;
    for (int z = -3; z <= 3; ++z)
        for (int x = -3; x <= 3; ++x) {
            // A 7 x 7 Gaussian with sigma 1, stored in rows of 17 floats. The constant factor
            // cancels in the normalisation below.
            const float w = static_cast<float>(std::exp(-(x * x + z * z) / 2.0) / std::sqrt(2.0 * 3.14159265358979));
            smooth_[(z + 3) * 17 + x + 3] = w;
            sum += w;
        }
    // After normalising, the weights sum to 1, so smoothing is a weighted mean and a flat area
    // keeps its height.
    for (int z = 0; z < 7; ++z)
        for (int x = 0; x < 7; ++x) smooth_[z * 17 + x] /= sum;
}

void EditTerrain::BuildBell() {
    // Records the brush size and bell width the kernel was built for, so that Bell can tell when
    // to rebuild it.
    bellFor_[0] = brushWidth;
    bellFor_[1] = brushDepth;
    bellWidthFor_ = bellWidth;
    const double twoSigma2 = 2.0 * double(bellWidth) * bellWidth;
    for (int i = 0; i <= brushDepth; ++i)
        for (int j = 0; j <= brushWidth; ++j) {
            // u and v run from -3 at one brush edge to +3 at the other. With a bell width of 1, an
            // edge cell on the centre row gets exp(-4.5) ≈ 0.011 and the centre gets 1. A zero
            // width keeps u at 0, so that axis gets the full value.
            const double u = brushWidth ? -3.0 + 6.0 * j / brushWidth : 0.0;
            const double v = brushDepth ? -3.0 + 6.0 * i / brushDepth : 0.0;
            bell_[i * kEditKernelSide + j] = static_cast<float>(std::exp(-(u * u + v * v) / twoSigma2));
        }
}

float EditTerrain::Bell(int i, int j) {
    // Rebuilds only when the width, depth or bell width changed. bellFor_ starts at -1, so the
    // first call always builds.
    if (bellFor_[0] != brushWidth || bellFor_[1] != brushDepth || bellWidthFor_ != bellWidth) BuildBell();
    // Outside the kernel the result is 0, so bell tools add nothing there.
    if (i < 0 || j < 0 || i > brushDepth || j > brushWidth) return 0.0f;
    return bell_[i * kEditKernelSide + j];
}

// ---- tools ----------------------------------------------------------------------------------

void EditTerrain::ApplyTool(int cx, int cz, int d, bool press) {
    // A held button that came onto the ground from a button or the map starts its stroke here.
    if (press || !strokeHeld_) BeginStroke();
    strokeHeld_ = true;
    if (toolCode == kEditZoom) {
        if (!press) return;
        // Zoom acts only on the press frame. The primary button doubles the zoom and the secondary
        // halves it, within kZoomMin..kZoomMax, and the focus moves to the cursor's ground point.
        zoom = std::clamp(d > 0 ? zoom * 2.0f : zoom * 0.5f, kZoomMin, kZoomMax);
        focus = Vector{cursorPoint.x, Terrain_GetHeight(cursorPoint.x, cursorPoint.z), cursorPoint.z};
        return;
    }
    if (heightMode)
        ApplyHeight(cx, cz, d, press);
    else
        ApplyTile(cx, cz, d, press);
}

void EditTerrain::ApplyTile(int cx, int cz, int d, bool press) {
    // Tile tools act once per press, except paint, which keeps painting while the button is held.
    if (!press && toolCode != kEditPaint) return;
    const uint16_t word = *Terrain_GetMaterialWord(cx, cz);
    uint16_t next = word;
    switch (toolCode) {
    // Picking stores the whole word and changes nothing.
    case kEditPick: pickedTile = word; return;
    case kEditRotate: next = Terrain_TransformTile(word, d > 0 ? kTileRotateLeft : kTileRotateRight); break;
    case kEditMirrorV: next = Terrain_TransformTile(word, kTileMirrorVertical); break;
    case kEditMirrorH: next = Terrain_TransformTile(word, kTileMirrorHorizontal); break;
    case kEditPaint:
        // With edit control held, the tile is fitted to its neighbours. The fitted word is used
        // only if it differs from the current word somewhere in bits 7-15.
        if (InputSink.edit_control) {
            const uint16_t fitted = FitTile(cx, cz, Random_Next());
            if ((fitted ^ word) & 0xFF80) next = fitted;
        } else if (pickedTile != kEditNothingPicked && ((unsigned(pickedTile) ^ word) & 0xFF80)) {
            uint16_t w = static_cast<uint16_t>(pickedTile);
            if ((w ^ (w >> 4)) & 0xF00)
                w = static_cast<uint16_t>(w & ~0x40u);  // a transition tile
            else
                w = static_cast<uint16_t>((w & ~0x70u) | (unsigned(Random_Next()) & 3u) << 4);
            next = w;
        }
        break;
    case kEditType: next = Terrain_CycleType(word, d); break;
    case kEditCap: Terrain_CycleCapTo(&next, d); break;
    case kEditDiagonal: Terrain_CycleDiagonalTo(&next, d); break;
    case kEditVariant: next = Terrain_CycleVariant(word, d); break;
    default: return;
    }
    // Tile changes go to the tile ring one word at a time, so each tile-mode Undo restores one
    // tile.
    SetTile(cx, cz, next, false);
}

void EditTerrain::ApplyHeight(int cx, int cz, int d, bool press) {
    // These tools keep acting on each frame while the button is held. The others act only on the
    // press.
    const bool held = toolCode == kEditRaise || toolCode == kEditFlatten || toolCode == kEditPoint ||
                      toolCode == kEditBellRaise || toolCode == kEditSmooth;
    if (!press && !held) return;
    int x0, z0, x1, z1;
    BrushRect(cx, cz, &x0, &z0, &x1, &z1);
    switch (toolCode) {
    case kEditPick:
        // Also sets the brush height in metres: a picked height of 1234 gives 123.4.
        pickedHeight = Height12(cx, cz);
        brushHeight = pickedHeight * 0.1f;
        return;
    case kEditPoint:
        // Adds brushIncr metres times d. With an increment of 0.5, the secondary button lowers a
        // 100.0 m cell (1000) to 99.5 m (995).
        SetHeight(cx, cz, HeightOfMetres(Height12(cx, cz) * 0.1 + double(brushIncr) * d));
        break;
    case kEditRaise:
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) SetHeight(x, z, HeightOfMetres(Height12(x, z) * 0.1 + double(brushIncr) * d));
        break;
    case kEditFlatten:
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) SetHeight(x, z, pickedHeight);
        break;
    case kEditBellRaise:
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                SetHeight(x, z, HeightOfMetres(Height12(x, z) * 0.1 + double(brushIncr) * Bell(z - z0, x - x0) * d));
        break;
    case kEditBellHill:
        // A zero-size brush sets the single cell to the picked height instead.
        if (brushWidth == 0 && brushDepth == 0) {
            SetHeight(cx, cz, pickedHeight);
            break;
        }
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                SetHeight(x, z, ClampHeight(std::trunc(Height12(x, z) + double(d) * brushHeight * Bell(z - z0, x - x0) * 10.0)));
        break;
    case kEditSmooth: {
        // Only the centre cell is replaced, by the weighted mean of its 7 x 7 neighbours, so
        // holding the button smooths a little more on each frame.
        double sum = 0.0;
        for (int dz = -3; dz <= 3; ++dz)
            for (int dx = -3; dx <= 3; ++dx) sum += double(SmoothWeight(dx, dz)) * Height12(cx + dx, cz + dz);
        // The sum is in tenths. Multiplying by 0.1 gives metres, which HeightOfMetres rounds back
        // to tenths.
        SetHeight(cx, cz, HeightOfMetres(sum * 0.1));
        break;
    }
    // Unlisted tools return without FinishEdit. A listed tool that changed nothing finds touched_
    // clear, so nothing is rebuilt.
    default: return;
    }
    FinishEdit();
}

uint16_t EditTerrain::FitTile(int x, int z, int g) {
    // The first material is the word's top four bits.
    auto first = [](int tx, int tz) { return (*Terrain_GetMaterialWord(tx, tz) >> 12) & 15; };
    const uint16_t word = *Terrain_GetMaterialWord(x, z);
    const int m = first(x, z);
    // The tiles two cells away, with k = 0..3 for -z, +x, +z and -x. Bit k of c is set for each
    // neighbour of another material.
    const int around[4] = {first(x, z - 2), first(x + 2, z), first(x, z + 2), first(x - 2, z)};
    int lo = m, hi = m, c = 0;
    for (int k = 0; k < 4; ++k) {
        lo = std::min(lo, around[k]);
        hi = std::max(hi, around[k]);
        if (around[k] != m) c |= 1 << k;
    }
    // More than two materials among the five tiles counts as a third-material case.
    bool thirdMaterial = m != lo && m != hi;
    for (int n : around) thirdMaterial = thirdMaterial || (n != lo && n != hi);
    const int other = m == lo ? hi : lo;
    int firstMaterial = m, secondMaterial = other;
    // These neighbour patterns, or a third material, fall back to a plain tile of the other
    // material, with c set to 0.
    if (c == 5 || c == 7 || c == 10 || c == 11 || c == 13 || c == 14 || c == 15 || thirdMaterial) {
        firstMaterial = secondMaterial = other;
        c = 0;
    }
    static constexpr int kR[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 3, 0, 0, 2, 0, 0, 0};
    static constexpr int kS[16] = {0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0, 0, 0};
    // When the materials are equal, the shape comes from random bits. When they differ, the tables
    // give the shape from c. Both cases add g / 4 & 4.
    const int shape = firstMaterial == secondMaterial ? ((g >> 13) | (g / 4 & 4)) & 15 : (kR[c] | kS[c] | (g / 4 & 4)) & 15;
    // Variant 0 when bit 3 of g is set. Otherwise g & 15 of 0-1 gives 3, 2-3 gives 2 and 4-7 gives
    // 1.
    const int variant = (g & 8) ? 0 : (g & 15) < 2 ? 3 : (g & 15) < 4 ? 2 : 1;
    // Bits 2-3 are not the editor's: they stay as they were.
    return static_cast<uint16_t>(firstMaterial << 12 | secondMaterial << 8 | shape << 4 | (word & 0xC) | variant);
}

// ---- copy and paste -------------------------------------------------------------------------

void EditTerrain::Copy(int cx, int cz) {
    int x0, z0, x1, z1;
    BrushRect(cx, cz, &x0, &z0, &x1, &z1);
    // The clipboard is width + 1 by depth + 1 cells, like the brush.
    clipWidth = brushWidth;
    clipDepth = brushDepth;
    int lowest = kEditHeightMax;
    for (int i = 0; i <= clipDepth; ++i)
        for (int j = 0; j <= clipWidth; ++j) {
            const int h = Height12(x0 + j, z0 + i);
            clipHeights[i * kEditKernelSide + j] = static_cast<float>(h);
            clipTiles[i * kEditKernelSide + j] = *Terrain_GetMaterialWord(x0 + j, z0 + i);
            // The lowest border height becomes the base. With borders of 120..150 and a centre of
            // 200, the stored centre is 80, so a paste adds a bump on top of whatever ground is
            // below.
            if (i == 0 || j == 0 || i == clipDepth || j == clipWidth) lowest = std::min(lowest, h);
        }
    for (int i = 0; i <= clipDepth; ++i)
        for (int j = 0; j <= clipWidth; ++j) clipHeights[i * kEditKernelSide + j] -= static_cast<float>(lowest);
}

void EditTerrain::Paste(int cx, int cz) {
    // clipWidth stays at -1 until the first Copy.
    if (clipWidth < 0) return;
    // The clip is centred on the cursor the same way BrushRect centres the brush.
    const int x0 = cx - clipWidth / 2, z0 = cz - clipDepth / 2;
    // The whole paste is one stroke, so a single Undo removes both its heights and its tiles.
    BeginStroke();
    for (int i = 0; i <= clipDepth; ++i)
        for (int j = 0; j <= clipWidth; ++j) {
            const int x = x0 + j, z = z0 + i;
            // Clip values are added, not written, so pasting twice at the same place doubles the
            // bump.
            SetHeight(x, z, ClampHeight(Height12(x, z) + clipHeights[i * kEditKernelSide + j]));
            SetTile(x, z, clipTiles[i * kEditKernelSide + j], true);
        }
    FinishEdit();
}

// ---- undo -----------------------------------------------------------------------------------

void EditTerrain::Undo() {
    if (!heightMode) {
        EditTileUndo e;
        if (!tileRing.Pop(&e)) return;
        *Terrain_GetMaterialWord(e.x, e.z) = e.word;
        TerrainModified = 1;
        changed = true;
        return;
    }
    // Newest first down to the stroke's first entry; a stroke longer than the ring lost its
    // first entries, so the stored entries running out ends it too.
    EditHeightUndo e;
    while (heightRing.Pop(&e)) {
        // Bit 15 (the mark) is masked off before kCellMin is added back.
        const int x = (e.x & 0x7FFF) + kCellMin, z = (e.z & 0x7FFF) + kCellMin;
        if (e.z & kEditTileLayerMark)
            *Terrain_GetMaterialWord(x, z) = e.value;
        else
            *Terrain_GetCell(x, z) = e.value;
        Touch(x, z);
        if (e.x & kEditStrokeMark) break;
    }
    // Every restored cell was touched, so the whole restored area is rebuilt.
    FinishEdit();
}

// ---- parameters -----------------------------------------------------------------------------

void EditTerrain::StepParameter(int tool, int d) {
    switch (tool) {
    // Width and depth step by one within 0..kEditBrushMax.
    case kEditWidth: brushWidth = std::clamp(brushWidth + d, 0, kEditBrushMax); break;
    case kEditDepth: brushDepth = std::clamp(brushDepth + d, 0, kEditBrushMax); break;
    case kEditHeight:
        // With shift held the step is 10 m instead of 1 m.
        brushHeight = std::clamp(brushHeight + (InputSink.edit_shift ? 10.0f : 1.0f) * d, 0.0f, kHeightParamMax);
        break;
    case kEditIncr: {
        int i = 0;
        while (i < 5 && kEditIncrements[i] < brushIncr - 1e-4f) ++i;
        brushIncr = kEditIncrements[(i + (d > 0 ? 1 : 5)) % 6];
        break;
    }
    case kEditBellWidth:
        // Whole twentieths, so that repeated steps land on the same values.
        bellWidth = std::clamp(std::round((bellWidth + 0.05f * d) * 20.0f) / 20.0f, 0.05f, 1.0f);
        break;
    default: break;
    }
}

bool EditTerrain::RepeatParameter(int tool, int d, bool down, uint32_t nowMs) {
    // Releasing the button or moving to another tool returns to state 0, so a new press steps at
    // once.
    if (!down || tool != repeatTool) {
        repeatState = 0;
        repeatTool = tool;
        if (!down) return false;
    }
    switch (repeatState) {
    case 0:
        // The first frame steps and starts the 1000 ms wait.
        repeatState = 2;
        repeatSince = nowMs;
        StepParameter(tool, d);
        return true;
    case 2:
        // After the button has been held for more than 1000 ms, repeating starts, and each later
        // frame steps.
        if (nowMs - repeatSince <= 1000) return false;
        repeatState = 3;
        [[fallthrough]];
    default:
        StepParameter(tool, d);
        return true;
    }
}

// ---- camera ---------------------------------------------------------------------------------

void EditTerrain::StepCamera(float dt) {
    const CameraControls in = Camera_ReadControls();
    // The pitch target is clamped to kPitchMin..kPitchMax. The yaw target has no limit apart from
    // the fold below.
    pitchTarget = std::clamp(pitchTarget + static_cast<float>(in.trackPitchDelta) * kDegree, kPitchMin, kPitchMax);
    yawTarget += static_cast<float>(in.trackYawDelta) * kDegree;
    if (std::fabs(yawTarget) > kYawFoldLimit) {
        yawTarget = std::fmod(yawTarget, kTwoPi);
        yaw = std::fmod(yaw, kTwoPi);
    }
    // Pitch and yaw ease toward their targets with t = 2 * dt, so the camera follows the controls
    // smoothly instead of jumping.
    const float t = 2.0f * dt;
    pitch = Math_LerpClamped(pitch, pitchTarget, t);
    yaw = Math_LerpClamped(yaw, yawTarget, t);

    // Held zoom keys change the zoom by a factor of 1 + 0.5 * dt per frame, within
    // kZoomMin..kZoomMax. Reset sets the zoom to 8.
    if (in.zoomReset)
        zoom = 8.0f;
    else if (in.zoomPlus)
        zoom = std::min(zoom * (1.0f + 0.5f * dt), kZoomMax);
    else if (in.zoomMinus)
        zoom = std::max(zoom / (1.0f + 0.5f * dt), kZoomMin);
}

Matrix EditTerrain::CameraMatrix() const {
    const float sp = std::sin(pitch), cp = std::cos(pitch), sy = std::sin(yaw), cy = std::cos(yaw);
    Matrix m{};
    // front, up and right are orthonormal for any pitch and yaw. A positive pitch tilts front down
    // (-sin pitch in y).
    m.front = Vector{sy * cp, -sp, cy * cp};
    m.up = Vector{sy * sp, cp, cy * sp};
    m.right = Vector{cy, 0.0f, -sy};
    // The eye sits 250 units back along front from the focus, so the camera orbits the focus at a
    // fixed distance.
    m.posit = DVector{double(focus.x) - 250.0 * m.front.x, double(focus.y) - 250.0 * m.front.y,
                      double(focus.z) - 250.0 * m.front.z};
    return m;
}
