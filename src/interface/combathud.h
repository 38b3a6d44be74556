// The combat display: the status panel (weapon mounts, hull and ammunition gauges, volleys
// left, spoken warnings), the target picker, the target inset, the aiming sight with its
// reticle and the aimed object or ground point, the sniper scope inset, the unit and target
// markers, and the radar. They read the user, the clocks, the camera, the input sinks, the
// command menu, the objects' and weapons' classes, the object grid and the terrain, and draw
// their sprites, texts and the hardware driver's viewports and fills, by direct calls.
#pragma once
#include <cstdint>
#include <vector>

#include "core/mathlib.h"
#include "core/phasehook.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "render/view.h"

class GameObject;
class OrdnanceClass;
class Weapon;
class WeaponClass;
struct GraphicBuffer;

// ---- what the elements read --------------------------------------------------------------
// The weapon whose line the sight marks: the first selected mount's, else the first mounted one;
// null without weapons.
Weapon* CombatHud_SightWeapon(GameObject* craft);

// The palette index an object is coloured with: its team's colour pair (the class picks which
// field), else its relation to the user's team.
int CombatHud_ShownTeam(GameObject* object);
// The object is not drawn (nor aimed at).
bool CombatHud_IsHidden(GameObject* object);
// The object's class category (kCategory*), 0 without a class.
int CombatHud_ClassKind(GameObject* object);
// The sprite that names a class: its own, else the one named after its definition.
int CombatHud_ClassSprite(const GameObjectClass* cls);
// The object's own icon sprite, else its class's name.
int CombatHud_IconSprite(GameObject* object);
// The player settings' flag word.
uint32_t CombatHud_PlayerFlags();
// A sound of the display, not tied to any object.
void CombatHud_PlaySound(const char* name);
// The user's craft's ranges from its class (0 for a class that is no craft's).
float CombatHud_TargetingRange(GameObject* craft);
float CombatHud_RadarRange(GameObject* craft);
// The aim frame of the craft: the line its sight weapon's rounds leave along (the muzzle's world
// placement, which carries the aim pitch); and its aim pitch in radians.
void CombatHud_AimFrame(GameObject* craft, Matrix* out);
float CombatHud_AimPitch(GameObject* craft);
// The craft's radar record asks for a ping this frame; the request is taken by the answer.
bool CombatHud_TakePingRequest(GameObject* craft);
// The ammunition one shot of the weapon costs (0 without a weapon).
int32_t CombatHud_ShotCost(Weapon* weapon);
// The large objects (the buildings of the object list), aimed at from any distance.
const std::vector<GameObject*>& CombatHud_LargeObjects();
// The object (a navigation beacon or any other) in a team slot of the user's team, null when empty.
GameObject* CombatHud_TeamSlot(int32_t slot);
// The world through an inset view: terrain and the world's entities; then, for an ally's eye or
// the scope (allied), ordnance and every registered render hook, else only the smoke (a chase
// view); the render queue flushed.
void CombatHud_DrawInsetWorld(RenderView* view, bool allied);
// The objects of the frame's bucket grid in the square (none before the grid is made).
void CombatHud_GridQuery(double minX, double minZ, double maxX, double maxZ, std::vector<GameObject*>* out);
// The ground along the segment from the origin to origin + direction: true on a hit, t then the
// hit's fraction of the segment.
bool CombatHud_TerrainRay(const DVector& origin, const Vector& direction, float* t);
// The point lies inside the map's playable rectangle (its edges excluded).
bool CombatHud_InPlayableBounds(double x, double z);
// The height in metres of the relief's vertex at cell indices (i, k).
float CombatHud_CellHeight(int i, int k);
// The sprite (none for 0 or less) at (x, y) of the buffer's clip rectangle, placed and blended by
// the flags; a colour of 0 or more is the one its silhouette modes paint in.
void CombatHud_DrawSprite(GraphicBuffer* buffer, int sprite, int x, int y, uint32_t flags, int colour);
// The text in the main font and the palette colour at (x, y) of the buffer's clip rectangle,
// moved left by its width (kSpriteRight) or half of it (kSpriteCentreX) and up by its height
// (kSpriteBottom); nothing without a main font.
void CombatHud_DrawText(GraphicBuffer* buffer, int x, int y, const char* text, int colour, uint32_t flags);
// The camera's main view draws through the hardware driver.
bool CombatHud_Hardware();
// The hardware driver's blended fill of a rectangle (inclusive corners) at the current 2-D depth.
void CombatHud_FillBlended(uint32_t argb, int left, int top, int right, int bottom);

// ---- projection ----------------------------------------------------------------------------
struct HudScreenPoint {
    int x, y;
};
// The world point through the view's camera: divided by depth when z > 1, else not; rounded.
// scale (when asked) is focal x / z, or 1e30 at z = 0.
HudScreenPoint Hud_WorldToScreen(const Vector& point, const RenderView* view, float* scale);
HudScreenPoint Hud_WorldToScreenD(const DVector& point, const RenderView* view, float* scale);

// ---- status panel, target picker, target view ---------------------------------------------
class StatusPanel : public HudElement {
public:
    StatusPanel();
    void Init() override;
    void Update(float dt) override;
    void Draw() override;
    void PlaceLayers();

    int statusLeft = 0, statusRight = 0, hullIcon = 0, hullBar = 0;
    float hullShown = 0;
    int ammoIcon = 0, ammoBar = 0;
    float ammoShown = 0;
    uint8_t hullWarned = 0, ammoWarned = 0;
    bool settled = false;  // the gauges have shown a craft since Init: until then they start full at its values
    int kindIcons[5] = {};
    // The last draw's results, for tests and diagnostics.
    int32_t volleyCost = 0;
    uint32_t shortMask = 0;
    int mountColour[5] = {};
};
// The ammunition one shot costs by the weapon class's signature: the dispenser and the radar
// launcher ('DISP', 'RDRL') the ordnance's launcher cost, the image refractor, radar damper and
// terrain expose ('IREF', 'RDMP', 'TRXP') the class's own cost, any other the ordnance's shot
// cost; an ordnance cost is 0 without an ordnance class.
int32_t StatusPanel_ShotCost(uint32_t signature, bool hasOrdnance, int32_t launcherCost, int32_t ownCost,
                             int32_t ordnanceCost);
// The shot cost of a weapon of the class firing the ordnance class (null for none).
int32_t CombatHud_ShotCostOf(const WeaponClass* weaponClass, const OrdnanceClass* ordnance);
// Hull colour of a ratio: green from 0.5, yellow from 0.25, red from 0, black below.
int StatusPanel_HullColour(float ratio);

class TargetPicker : public HudElement {
public:
    TargetPicker();
    void Update(float dt) override;
    void PlaceLayers();
};
// The best object ahead of the craft for the picker (null for none).
GameObject* TargetPicker_BestAhead(GameObject* craft);

class TargetView : public HudElement {
public:
    TargetView();
    void Init() override;
    void Update(float dt) override;
    void Draw() override;
    void PlaceLayers();

    GameObject* target = nullptr;
    uint32_t targetHandle = 0;
    Entity* eyePart = nullptr;  // the target's eye (its part of type 40), null when it has none
    RenderView view{};
    uint8_t pending = 0;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;  // the inset of the last draw
};
void TargetView_Render();

// ---- aiming sight and sniper scope ---------------------------------------------------------
class AimSight : public PhaseHook {
public:
    void Startup() override;
    void MissionSetup() override;
    void PostLoad() override { MissionSetup(); }
    void Simulate(float frameTime) override;
    void Render(RenderView* view) override;
    void DrawOverlay() override;
    void OnObjectRemoved(GameObject* object) override;

    Matrix aim{};
    Matrix aimLevel{};
    Vector* groundPoint = nullptr;
    GameObject* aimObject = nullptr;
    // How far along the aim the reticle is drawn: as far as what the aim line meets, else kFar.
    static constexpr double kFar = 200.0;
    double aimDistance = kFar;
    int32_t context = 0;
    int dotSprite = 0, groundSprite = 0, trailSprite = 0, levelSprite = 0;
    int reticle = 0, ladderBase = 0;
    Vector groundHit{};
};
AimSight& AimSight_Instance();
PhaseHook& AimSight_Member();
// The frame with the front laid flat; keeps level when the front stands (nearly) upright.
bool AimSight_LevelFrame(const Matrix& aim, Matrix* level);
// The best object under the aim frame (grid and large objects), null for none.
GameObject* AimSight_BestObject(const Matrix& aim, GameObject* craft, GameObject* filter);
// The pixel of the main view (its buffer's coordinates) where the reticle is drawn this frame, as
// the drawing computes it; false while no reticle is drawn there (no user, a camera state other
// than the cockpit's, the point behind the eye). Needs the view, not a drawn frame.
bool AimSight_ScreenPoint(float* x, float* y);
// Where the user aims: the position of the user's selected target, else of the object the sight
// rests on, else the ground point under it; false when there is none.
bool AimSight_UserAimPoint(Vector* out);

class SniperScope : public HudElement {
public:
    SniperScope();
    void Init() override;
    void Update(float dt) override;
    void Draw() override;
    void PlaceLayers();

    int sightSprite = 0, markSprite = 0;
    RenderView view{};
    uint8_t pending = 0, large = 0;
    int rectLeft = 0, rectTop = 0, rectRight = 0, rectBottom = 0;  // the last drawn rectangle
};
void SniperScope_Render();
// The scope rectangle for a main view; false when nothing of it is on the buffer.
bool SniperScope_Rect(const RenderView* mainView, bool large, int out[4]);

// ---- unit and target markers ---------------------------------------------------------------
class UnitMarkers : public HudElement {
public:
    UnitMarkers();
    void Init() override;
    void Start() override;
    void Draw() override;
    void PlaceLayers();

    int bases[7] = {};  // object, select, target, caret up, left, right, down
    int bars[3] = {};   // green, yellow, red
    uint8_t colourClass[256] = {};
};
enum MarkerBase : int { kMarkObject, kMarkSelect, kMarkTarget, kCaretUp, kCaretLeft, kCaretRight, kCaretDown };
// Placement of a flagged object off the clip rectangle: the caret (MarkerBase) and the edge
// point; -1 when it lies on the rectangle.
int Markers_PlaceOffScreen(int x, int y, int clipWidth, int clipHeight, bool behind, int* outX, int* outY);

// ---- radar -----------------------------------------------------------------------------
constexpr int kRadarReliefMax = 16384;
class Radar : public HudElement {
public:
    Radar();
    void Init() override;
    void Start() override;
    void Update(float dt) override;
    void Draw() override;
    void PlaceLayers();
    // Geometry from the screen height.
    void Layout(int screenHeight);
    // The screen point of a point in the radar frame.
    HudScreenPoint Project(const Vector& p) const;
    void BuildFrame(const Vector& front);
    Vector ToRadar(const DVector& world) const;

    GameObject* player = nullptr;
    float range = 0, rangeSq = 0;
    int32_t team = 0;
    DVector position{};
    Vector rows[3]{};  // the radar frame
    float ping = 0;
    struct Point {
        int16_t x, y;
    };
    // The relief dots of the last refresh, worked out when first asked for: a frame that is not
    // drawn never needs them.
    const std::vector<Point>& Relief();
    std::vector<Point> relief;
    bool reliefStale = false;  // refreshed since the dots were last worked out
    int reliefBottom = 0;      // the lowest screen row a dot takes, at the refresh
    uint8_t reliefPending = 0;
    uint32_t lastRefresh = 0, interval = 200;
    float lastGrowl = -1e30f;
    int radius = 110, centreX = 120, centreY = 400, frameDx = -112, frameDy = -46;
    int frameLeft = 0, frameRight = 0, frame5 = 0, frame6 = 0;
    int icons[8] = {};  // O D U B R F A C
    int numbers[10] = {};
    int pings[14] = {};
    int pingColour[14] = {};
    int compass[4] = {};  // E N W S
    int colours[6] = {};
    // The last draw: blips in drawing order and how many chevrons.
    std::vector<GameObject*> drawn;
    int chevrons = 0;
};
Radar& Radar_Instance();
void Radar_DrawFrame();
void Radar_DrawSweep();
// The refresh interval after a frame-time average.
uint32_t Radar_IntervalFor(float averageMs, uint32_t current);

// ---- the instances -------------------------------------------------------------------------
StatusPanel& StatusPanel_Instance();
TargetPicker& TargetPicker_Instance();
TargetView& TargetView_Instance();
SniperScope& SniperScope_Instance();
UnitMarkers& UnitMarkers_Instance();
// Builds the elements placed before the timer in the display table (radar, markers) or after
// the counters (gauges, scope): Hud_CreateElements calls both, once.
void CombatHud_CreateFirst();
void CombatHud_CreateLast();
// Fills the cockpit seam's radar and sight entries.
void CombatHud_InstallSeam();
// Records and elements back to program start (tests).
void CombatHud_Reset();
