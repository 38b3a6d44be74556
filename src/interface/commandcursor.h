// The command view: the overhead camera looking down at 50 degrees onto a centre point on the
// ground, scrolled at the screen edges and zoomed, and the mouse cursor that points at objects
// and the ground, selects with clicks and bands and gives the command menu's orders on release.
// While a single-player game is paused the same cursor moves, turns and deletes objects.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/mathlib.h"
#include "interface/hudelement.h"

class GameObject;

constexpr int kCursorSpriteRows = 27;
constexpr float kCommandScrollSpeed = 1250.0f;  // units per second at zoom 1
constexpr float kCommandZoomMin = 2.0f, kCommandZoomMax = 8.0f, kCommandZoomStart = 4.0f;

class CommandCursor : public HudElement {
public:
    CommandCursor();
    // Layer 3 at priority 0 (again after the layers were emptied).
    void PlaceLayers();
    void Init() override;
    void Start() override;
    void OnEntityRemoved(EntityTableRecord* record) override;
    // The frame's step: scroll and zoom, what lies under the mouse, and the clicks' selections
    // and orders (or the placement tool's moves).
    void Update(float dt) override;
    // Draws what the step found: the band, the turn's line and the cursor's sprite.
    void Draw() override;

    // The step's pieces, in the order Update runs them.
    void ScrollAndZoom(float dt, int mx, int my, int width, int height);
    // The ground point under the pixel; false when the ray meets no terrain.
    bool GroundUnder(int mx, int my, Vector* out) const;
    GameObject* ObjectUnder(int mx, int my) const;
    void Commanding(int mx, int my);
    void Placing(int mx, int my);

    int32_t dragging = 0;
    int32_t context = 0;
    Vector dragStart{};
    Vector cursorPoint{};
    bool hasPoint = false;      // cursorPoint lies under the mouse this frame
    bool dragHasPoint = false;  // the press began over ground
    GameObject* cursorObject = nullptr;
    uint32_t follow = 0;  // handle of the followed object
    float zoom = kCommandZoomStart;
    Vector centre{};
    Vector forward{0, 0, 1};
    int sprites[kCursorSpriteRows] = {};
    // The placement tool's held object and where it stood when picked.
    uint32_t held = 0;
    Matrix heldPlacement{};
    // The band drawn this frame (left, top, right, bottom), valid while bandShown.
    bool bandShown = false;
    int band[4] = {};
    bool turning = false;   // the held object turns toward the cursor this frame
    bool pointing = false;  // the step pointed this frame (not over the map panel)
};

CommandCursor& CommandCursor_Instance();
void CommandCursor_Create();

Matrix CommandCursor_GetCameraMatrix();
float CommandCursor_GetZoom();
void CommandCursor_SetZoom(float zoom);
void CommandCursor_Follow(GameObject* object);
void CommandCursor_JumpTo(float x, float z);
// The command view's ground point: false while the mouse shows no ground.
bool CommandCursor_GroundPoint(Vector* out);

// The order a click gives on the object or point, by the selection and the menu's state.
int32_t CommandKind_ForObject(GameObject* object);
int32_t CommandKind_ForPoint(const Vector& point);
// The sprite name of a row of the cursor table; null for an empty row or one outside it.
const char* CommandCursor_SpriteName(int row);

// What a saved game keeps of the command view: where it looks, which way, its zoom and the object
// it follows (a handle as saved; 0 for none).
struct CommandCursorKept {
    Vector centre{};
    Vector forward{0, 0, 1};
    float zoom = kCommandZoomStart;
    uint32_t follow = 0;
};
CommandCursorKept CommandCursor_Kept();
// Its fields by name; false at the first refused write or failed read. A read holds the zoom to
// 2..8 and the heading to a level unit vector.
bool CommandCursor_WriteKept(FILE* stream, const CommandCursorKept& kept);
bool CommandCursor_ReadKept(CommandCursorKept* kept);
// The cursor takes the kept view back (the centre held inside the playable bounds; the followed
// handle to the live object's, or none).
void CommandCursor_TakeKept(const CommandCursorKept& kept);

// The services back to the game's, and the cursor (if made) to its start, placed again.
void CommandCursor_Reset();
