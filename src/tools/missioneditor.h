// The mission editor: a developer display that replaces the 3-D view by a top-down map of the
// whole world while the mission runs. It shows the AI's map layers, plans test paths, draws and
// names paths and areas, gives units orders, moves, deletes and creates objects and changes the
// teams' resources. It lives in draw layer 9 (the two-dimensional view) and draws into the
// display base's view buffer with its debug font; while it draws it is the debug projection.
//
// Objects are held across frames by handle only, so an object freed meanwhile reads as none.
#pragma once
#include <cstdint>
#include <string>

#include "interface/hudelement.h"
#include "tools/debugvalues.h"

class AiPath;
class GameObject;
class GameObjectClass;
struct GraphicBuffer;

// What steers the editor in one frame.
struct EditInput {
    int cursorX = 0, cursorY = 0;  // screen pixels
    bool click = false;            // primary click (this frame)
    bool secondClick = false;      // secondary click
    bool held = false;             // primary button held
    bool del = false;              // delete
    bool fast = false;             // fast modifier (steps of 10)
    bool digit[10] = {};
    bool tab = false;
    bool zoomIn = false, zoomOut = false, zoomReset = false;
    float steer = 0.0f, pitch = 0.0f;  // -1..1
};
// The input from the sinks of this frame and the display's command cursor.
EditInput MissionEditor_ReadSinks();

// Menu pages, edit modes and layer bits.
enum MissionEditorPage { kPageNone = 0, kPageEditMode, kPageDrawMode, kPageResources, kPagePause, kPageNewObject,
                         kPageBuildTeam };
enum MissionEditorMode { kModeFindPath = 0, kModeEditPath, kModeEditTask, kModeEditObjects };
constexpr int32_t kLayerSlabs = 0x01, kLayerGoals = 0x02, kLayerPriorities = 0x04, kLayerPaths = 0x08,
                  kLayerSurface = 0x10, kLayerHeight = 0x20, kLayerCellType = 0x40;
constexpr float kPointUnset = 1e30f;
constexpr float kMaxScale = 2.0f;
constexpr int kReservedPathPoints = 200;
constexpr int kSlabColours = 13;

class MissionEditor : public HudElement, public DebugProjection {
public:
    MissionEditor();
    ~MissionEditor() override;

    void Init() override { LoadCursor(); }
    void LoadCursor();
    void Start() override;
    void Draw() override;
    void WorldToScreen(float x, float z, int* sx, int* sy) const;
    void ScreenToWorld(int sx, int sy, float* x, float* z) const;
    bool GroundToScreen(float x, float z, int* sx, int* sy) const override;

    // The steps of a frame, each on the frame's input and buffer.
    void UpdateView(float frameTime);
    void DrawLayers();
    void RunEditMode();
    void DrawObject(GameObject* object, int colour, bool label);
    GameObject* PickObject(int sx, int sy) const;
    void FindPath();
    void EditPath();
    void EditTask();
    void EditObjects();
    void DrawMenus();

    void PlaceLayers();  // draw list of layer 9
    void ClearTask();    // no command, no targets
    // The editor's hold on a path ends (it is about to go).
    void ForgetPath(const AiPath* path);

    // ---- state ----
    float centreX = 0, centreZ = 0;
    float worldWidth = 1, worldDepth = 1;
    float scale = 1;
    int32_t screenCentreX = 0, screenCentreY = 0;
    int32_t page = kPageNone;
    int32_t layers = kLayerSlabs;
    int32_t mode = kModeFindPath;
    int32_t requestedMode = -1;
    int32_t category = -1;
    int32_t buildTeam = -1;
    float pointA[2] = {kPointUnset, kPointUnset};
    float pointB[2] = {kPointUnset, kPointUnset};
    int32_t planMilliseconds = 0;
    AiPath* planned = nullptr;  // owned
    AiPath* edited = nullptr;   // a world path
    int32_t pathCounter = 0;
    int32_t selectedPoint = -1;
    int32_t panel[4] = {};
    uint32_t subject = 0;
    int32_t command = 0;
    uint32_t targetObject = 0;
    AiPath* targetPath = nullptr;
    float targetPos[3] = {0.0f, -1.0f, 0.0f};
    float doubleClickDeadline = 0.0f;
    uint32_t selected = 0;  // Edit Objects
    int colours[kSlabColours] = {};
    int cursorSprite = 0;

    // The frame's surroundings (set by Draw; tests may set them and call a step alone).
    GraphicBuffer* buffer = nullptr;
    EditInput in{};
    float worldMin[2] = {0, 0}, worldMax[2] = {1, 1};

private:
    void DrawCellLayer(int which);
    int GoalColour(int kind) const;
    void DrawPlannerMap(bool goals);
    void DrawPath(const AiPath* path, int colour);
    void DrawNamedPaths(int colour);
    void DeleteEditedPoint();
    AiPath* NamedPathNear(int sx, int sy, int* point) const;
    void OpenSettingsOnDoubleClick(GameObject* object);
    int Text(int x, int y, const char* text, int colour);
    void DrawCommandRow(int* y);
    void ResourcesPage(int* y);
    void NewObjectPage(int* y);
    void CreateObject(GameObjectClass* cls, int32_t team);
};

// The one editor (built with the display elements, in the display-element table's place);
// null until it is built.
MissionEditor* MissionEditor_Instance();
// Builds the one editor (once) and returns it.
MissionEditor* MissionEditor_Make();
// The editor is built and the game runs with "edit": the two-dimensional view is offered.
bool MissionEditor_IsOn();
// The end of a mission: the editor lets go of everything it holds.
void MissionEditor_Leave();
// "label(NULL) odf(%s)" or the object's label; "NULL" without an object.
std::string MissionEditor_ObjectLabel(GameObject* object);
// The object's state as debug text lines at the debug text cursor.
void MissionEditor_ObjectDebugText(GameObject* object);
// Fills the display base, the camera and the tools seam with the editor (start-up).
void MissionEditor_InstallSeam();
// Back to a fresh program's state (tests).
void MissionEditor_Reset();
