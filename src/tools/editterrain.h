// The terrain editor: edits the loaded map's ground inside the running game. While it is on the
// world stands still (the pause bit) under an orbiting camera and the mouse paints on the ground.
// Tile mode edits the tile words (which texture, its orientation and variant); height mode edits
// the 12-bit cell heights with rectangular and bell brushes, smoothing, copy and paste. Every
// change goes into an undo ring first. One display element (layer 10, priority 0).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "interface/hudelement.h"
#include "render/graphicbuffer.h"

constexpr int kEditTileRingSize = 128;
constexpr int kEditHeightRingSize = 16384;
constexpr int kEditBrushMax = 63;        // brush width and depth, cells
constexpr int kEditKernelSide = 64;      // the bell kernel and the clipboard, cells
constexpr int kEditMapSide = 128;        // the world map, pixels
constexpr size_t kEditMapBlockBytes = 16392;  // 16-bit width, 16-bit 0, 32-bit height, the pixels
constexpr int kEditHeightMax = 4095;
constexpr int kEditNothingPicked = -1;

enum EditToolCode {
    kEditPick = 0, kEditRotate = 1, kEditMirrorV = 2, kEditMirrorH = 3, kEditPaint = 4, kEditZoom = 5,
    kEditType = 6, kEditCap = 7, kEditDiagonal = 8, kEditVariant = 9, kEditRaise = 10, kEditFlatten = 11,
    kEditPoint = 12, kEditWidth = 13, kEditHeight = 14, kEditIncr = 15, kEditBellRaise = 16,
    kEditBellHill = 17, kEditDrop = 18, kEditDepth = 19, kEditBellWidth = 20, kEditSmooth = 21,
};

struct EditButton {
    const char* sprite;
    int tool;
    int spriteIndex;  // found at start; 0 none
    int rect[4];      // left, top, right, bottom (inclusive), laid out at start
};

// A ring that keeps the newest Size entries; when full the oldest is overwritten.
template <typename Entry, int Size>
struct EditRing {
    Entry entries[Size];
    int count = 0, oldest = 0, next = 0;
    void Push(const Entry& e) {
        entries[next] = e;
        next = (next + 1) % Size;
        if (count < Size)
            ++count;
        else
            oldest = (oldest + 1) % Size;
    }
    // The newest entry out; false when the stored entries are used up.
    bool Pop(Entry* out) {
        if (count == 0) return false;
        next = (next + Size - 1) % Size;
        *out = entries[next];
        --count;
        if (count == 0) oldest = next;
        return true;
    }
    void Clear() { count = oldest = next = 0; }
};

struct EditTileUndo {
    int16_t x, z;  // a cell of the tile
    uint16_t word;
};
// x and z are cells less the block tables' first cell; bit 15 of x marks a stroke's first
// entry, bit 15 of z an entry of the tile layer (value a tile word, else a height word).
struct EditHeightUndo {
    uint16_t x, z, value;
};
constexpr uint16_t kEditStrokeMark = 0x8000;
constexpr uint16_t kEditTileLayerMark = 0x8000;

class EditTerrain : public HudElement {
public:
    EditTerrain();
    void Init() override;
    void Start() override;
    void Update(float dt) override;  // the editor's frame: keys, camera, mouse, tools
    void Draw() override;            // the panel, world map, popup, footprint and status line
    void End() override;

    // ---- tools (cell indices; d = +1 primary button, -1 secondary) ---------------------------
    // Applies the selected tool at the cursor cell: press is the frame the button went down.
    void ApplyTool(int cx, int cz, int d, bool press);
    // The brush rectangle around a cell: width + 1 by depth + 1 cells.
    void BrushRect(int cx, int cz, int* x0, int* z0, int* x1, int* z1) const;
    // One step of the parameter of a parameter button (13, 14, 15, 19, 20).
    void StepParameter(int tool, int d);
    // The auto-repeat of a held parameter button; true when it stepped this frame.
    bool RepeatParameter(int tool, int d, bool down, uint32_t nowMs);
    void Copy(int cx, int cz);
    void Paste(int cx, int cz);
    // Undoes one tile change (tile mode) or one stroke (height mode).
    void Undo();
    // The fitted tile word for the tile at cell (x, z) with the random number g.
    static uint16_t FitTile(int x, int z, int g);
    // The bell kernel value of brush cell (i along z, j along x), rebuilt when the brush changed.
    float Bell(int i, int j);
    float SmoothWeight(int dx, int dz) const { return smooth_[(dz + 3) * 17 + dx + 3]; }

    // ---- camera, map, modes ------------------------------------------------------------------
    void StepCamera(float dt);
    Matrix CameraMatrix() const;
    void BuildWorldMap();
    void SetHeightMode(bool on);
    // The world map's pixel for a world point (false off the map) and back.
    bool MapPixel(float x, float z, int* px, int* py) const;

    // ---- state -------------------------------------------------------------------------------
    bool on = false;
    bool heightMode = false;
    bool changed = false;  // the ground changed since the editor was entered
    Vector focus{};
    float zoom = 8.0f;
    float pitchTarget = 0.5235988f, yawTarget = 0.0f, pitch = 0.5235988f, yaw = 0.0f;
    Vector camFront{0.0f, 0.0f, 1.0f};

    EditButton* panel = nullptr;
    int panelCount = 0;
    int panelSelected = 0;
    int toolCode = 0;
    uint8_t leftWasDown = 0, rightWasDown = 0;
    int32_t pickedTile = kEditNothingPicked;
    int pickedHeight = 999;

    int brushWidth = 0, brushDepth = 0;
    float brushHeight = 0.0f;
    float brushIncr = 0.1f;
    float bellWidth = 1.0f;

    int cursorCell[2] = {0, 0};
    Vector cursorPoint{};
    float cursorHeight = 0.0f;
    bool cursorValid = false;
    int overParameter = -1;  // the parameter button under the mouse, -1 none

    uint8_t* mapBlock = nullptr;  // null: no world map
    GraphicBuffer mapBuffer{};
    float mapRect[4] = {0, 0, 0, 0};  // world x min, z min, x max, z max
    uint8_t mapColour = 1;

    EditRing<EditTileUndo, kEditTileRingSize> tileRing;
    EditRing<EditHeightUndo, kEditHeightRingSize> heightRing;

    float clipHeights[kEditKernelSide * kEditKernelSide] = {};
    uint16_t clipTiles[kEditKernelSide * kEditKernelSide] = {};
    int clipWidth = -1, clipDepth = -1;

    int repeatState = 0;  // 0 idle, 1 pressed, 2 waiting, 3 repeating
    uint32_t repeatSince = 0;
    int repeatTool = -1;

    int colourDark = 0, colourMid = 0, colourWhite = 0, colourFill = 0, colourText = 0;
    int popupWidth = 640;
    int lineHeight = 8;
    int frameSprite = 0, arrowSprite = 0;

    bool wireByType = false;  // the height mode's wire frame coloured by type, not by height

private:
    // The frame's parts.
    bool CursorRay(int mx, int my);
    void Pan(float dt, int mx, int my, const GraphicBuffer* buffer);
    void DrawPanel(GraphicBuffer* buffer) const;
    void DrawWorldMap(GraphicBuffer* buffer) const;
    void DrawPopup(GraphicBuffer* buffer, int tool, int mx, int my);
    void DrawStatus(GraphicBuffer* buffer) const;
    void DrawGroundOutline(GraphicBuffer* buffer, int x0, int z0, int x1, int z1, int colour) const;

    void BeginStroke() { strokeOpen_ = true; }
public:
    // The buttons are up: the next tool use starts a new stroke.
    void EndStroke() { strokeHeld_ = false; }
private:
    // Writes a 12-bit height (clamped); records the old word; false when nothing changed.
    bool SetHeight(int x, int z, int value);
    bool SetTile(int x, int z, uint16_t word, bool inStroke);
    void PushHeight(int x, int z, uint16_t old, bool tileLayer);
    void Touch(int x, int z);
    void FinishEdit();
    void ApplyTile(int cx, int cz, int d, bool press);
    void ApplyHeight(int cx, int cz, int d, bool press);
    void BuildBell();
    void BuildSmoothing();

    bool strokeOpen_ = false;   // the next undo entry carries the stroke mark
    bool strokeHeld_ = false;   // a button is held on the ground
    bool touched_ = false;
    int touch_[4] = {0, 0, 0, 0};
    float smooth_[7 * 17] = {};
    float bell_[kEditKernelSide * kEditKernelSide] = {};
    int bellFor_[2] = {-1, -1};
    float bellWidthFor_ = -1.0f;
};

// The one editor, built with the display elements in the display-element table's place.
EditTerrain& EditTerrain_Instance();
void EditTerrain_Enter();
void EditTerrain_Leave();
bool EditTerrain_IsOn();
Matrix EditTerrain_GetCameraMatrix();
float EditTerrain_GetViewParam();
void EditTerrain_SetFocus(const Vector& point);

// The height panel's buttons.
EditButton* EditTerrain_HeightPanel(int* count);

// The increment values a parameter step walks, in order.
constexpr float kEditIncrements[6] = {0.1f, 0.5f, 1.0f, 5.0f, 10.0f, 20.0f};

// The camera's editor source, the tools seam and the display base's maker (start-up).
void EditTerrain_InstallSeam();
// The editor as at program start, off and out of the display's layers.
void EditTerrain_Reset();
