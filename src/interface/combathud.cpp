#include "interface/combathud.h"
#include "interface/floatingnumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/bucketgrid.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/playerdef.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/phasehook.h"
#include "core/sysprobe.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/seams/shell.h"
#include "fun3d/craft.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/teamrecord.h"
#include "fun3d/visibility.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/hudcolors.h"
#include "platform/clock.h"
#include "render/blit.h"
#include "render/d3dbatch.h"
#include "render/d3ddevice.h"
#include "render/font.h"
#include "render/draw2d.h"
#include "render/drawpass.h"
#include "render/graphicdriver.h"
#include "render/renderqueue.h"
#include "render/sprite.h"
#include "render/terraindraw.h"
#include "weapons/dispenser.h"
#include "weapons/radarlauncher.h"
#include "weapons/effects.h"
#include "weapons/ordnance.h"
#include "weapons/specialitem.h"
#include "weapons/weapon.h"

int CombatHud_ShownTeam(GameObject* object) {
    // Classes with flag 0x200 show their team's second colour.
    const bool second = object->objClass && (object->objClass->classFlags & 0x200u);
    const uint32_t value = object->teamColours[second ? 1 : 0];
    if (value != 0) return static_cast<int>(value & 0xFF);
    // No colour pair was set for the team: the relation to the user's team decides.
    const int32_t userTeam = GameObject_GetUserTeam();
    if (object->team == 0 || object->team < 0) return HudColors.grey6;
    if (object->team == userTeam) return HudColors.green;
    TeamRecord* record = GameObject_GetUserTeamRecord();
    if (record && record->IsAlly(object->team)) return HudColors.blue;
    return HudColors.red;
}

// What is not drawn cannot be aimed at (a pilot inside a craft, a hidden part of a mission).
bool CombatHud_IsHidden(GameObject* object) { return object->entity && (object->entity->flags & kEntityNotDrawn); }

int CombatHud_ClassKind(GameObject* object) {
    return object->objClass ? static_cast<int>(object->objClass->category) : 0;
}

// A class without a sprite of its own is labelled by the sprite named after its definition.
int CombatHud_ClassSprite(const GameObjectClass* cls) {
    if (!cls) return 0;
    if (cls->spriteIndex) return int(cls->spriteIndex);
    char name[kClassNameSize + 1];
    cls->GetDefName(name);
    return name[0] ? Sprite_Find(name) : 0;
}

// Every craft the player targets or selects is named by it, friend or foe: a readout without a
// name leaves only the colour to tell them apart.
int CombatHud_IconSprite(GameObject* object) {
    return object->spriteIndex ? object->spriteIndex : CombatHud_ClassSprite(object->objClass);
}

uint32_t CombatHud_PlayerFlags() {
    const uint8_t* def = PlayerDef_Record();
    uint32_t flags = 0;
    if (def) std::memcpy(&flags, def + kPlayerDefFlags, sizeof flags);
    return flags;
}

void CombatHud_PlaySound(const char* name) { Seam_Audio().soundPlay(name, nullptr, 0, 0); }

Weapon* CombatHud_SightWeapon(GameObject* craft) {
    HardpointList* hp = craft ? craft->hardpoints : nullptr;
    if (!hp) return nullptr;
    for (int i = 0; i < kHardpointCount; ++i)
        if (((hp->selected >> i) & 1u) && hp->weapons[i]) return hp->weapons[i];
    for (int i = 0; i < kHardpointCount; ++i)
        if (hp->weapons[i]) return hp->weapons[i];
    return nullptr;
}

float CombatHud_TargetingRange(GameObject* craft) {
    auto* cls = dynamic_cast<CraftClass*>(craft ? craft->objClass : nullptr);
    return cls ? cls->targetRange : 0.0f;
}

float CombatHud_RadarRange(GameObject* craft) {
    auto* cls = dynamic_cast<CraftClass*>(craft ? craft->objClass : nullptr);
    return cls ? cls->radarRange : 0.0f;
}

// The line the selected weapon's rounds leave along: its muzzle, turned by the craft's aim pitch,
// on its mount as the mount stands now (the weapon's own copy of the mount is taken later in the
// frame, just before it fires, from this same placement). Without a weapon, the body turned by
// the aim pitch as a mounted weapon would be.
void CombatHud_AimFrame(GameObject* craft, Matrix* out) {
    *out = Matrix{};
    if (Weapon* weapon = CombatHud_SightWeapon(craft); weapon && weapon->entity && weapon->mount) {
        Matrix mount;
        Entity_GetTransformTo(mount, weapon->mount, nullptr);
        Matrix_Multiply(*out, weapon->entity->local, mount);
        return;
    }
    Matrix body{};
    if (craft->entity) Entity_GetTransformTo(body, craft->entity, nullptr);
    body.posit = DVector{craft->pos.x, craft->pos.y, craft->pos.z};
    Matrix_Multiply(*out, Matrix_FromTwoAngles(-CombatHud_AimPitch(craft), 0.0f), body);
}

float CombatHud_AimPitch(GameObject* craft) {
    if (auto* hover = dynamic_cast<HoverCraft*>(craft)) return hover->aimPitch;
    if (auto* person = dynamic_cast<Person*>(craft)) return person->aimPitch;
    return 0.0f;
}

bool CombatHud_TakePingRequest(GameObject* object) {
    auto* craft = dynamic_cast<Craft*>(object);
    if (!craft || !craft->radarPing) return false;
    craft->radarPing = 0;
    return craft->radarPingValue > 0.0f;
}

int32_t CombatHud_ShotCost(Weapon* weapon) {
    return weapon ? CombatHud_ShotCostOf(weapon->weaponClass, weapon->ordnanceClass) : 0;
}

const std::vector<GameObject*>& CombatHud_LargeObjects() {
    static std::vector<GameObject*> large;
    large.clear();
    for (GameObject* object : GameObject_List())
        if (object && object->objClass && object->objClass->category == kCategoryBuilding) large.push_back(object);
    return large;
}

GameObject* CombatHud_TeamSlot(int32_t slot) {
    TeamRecord* record = GameObject_GetUserTeamRecord();
    return record ? record->GetSlot(slot) : nullptr;
}

void CombatHud_DrawInsetWorld(RenderView* view, bool allied) {
    Terrain_Draw(view);
    Entities_DrawWorld(view, nullptr);
    if (allied) {
        Ordnance_RenderAll(view);
        PhaseHook_RenderAll(view);
    } else {
        Smoke_Effect().Render(view);
    }
    // What the inset queued (entities, grass tufts, smoke) lies in the inset camera's space, so
    // it is drawn through the inset's own view: inside the inset's window and nowhere else.
    RenderQueue_Flush(view);
}

void CombatHud_GridQuery(double minX, double minZ, double maxX, double maxZ, std::vector<GameObject*>* out) {
    out->clear();
    BucketGrid* grid = GameObject_Grid();
    if (!grid) return;
    BucketGridQuery query;
    grid->BeginQuery(minX, minZ, maxX, maxZ, &query);
    const BucketGridEntry* entry = nullptr;
    while (query.Next(&entry))
        if (GameObject* object = GameObject::FromHandle(entry->value)) out->push_back(object);
}

bool CombatHud_TerrainRay(const DVector& origin, const Vector& direction, float* t) {
    *t = 1.0f;
    return Terrain_RayCast(origin.x, origin.y, origin.z, direction.x, direction.y, direction.z, t, nullptr) != 0;
}

bool CombatHud_InPlayableBounds(double x, double z) {
    return x > TerrainBounds.minXm && x < TerrainBounds.maxXm && z > TerrainBounds.minZm && z < TerrainBounds.maxZm;
}

float CombatHud_CellHeight(int i, int k) { return float(Terrain_GetCellValue(i, k) & kHeightMask) * 0.1f; }

void CombatHud_DrawSprite(GraphicBuffer* buffer, int sprite, int x, int y, uint32_t flags, int colour) {
    if (!buffer || sprite <= 0) return;
    if (colour >= 0) TextColour = colour;
    Sprite_Draw(buffer, sprite, x, y, flags);
}

void CombatHud_DrawText(GraphicBuffer* buffer, int x, int y, const char* text, int colour, uint32_t flags) {
    BitmapFont* font = Font_Main();
    if (!font || !buffer) return;
    int w = 0, h = 0;
    Font_MeasureText(font, text, &w, &h);
    if (flags & kSpriteRight) x -= w;
    if (flags & kSpriteCentreX) x -= w / 2;
    if (flags & kSpriteBottom) y -= h;
    Font_SetColor(font, colour);
    Font_DrawText(font, buffer, x, y, text);
}

bool CombatHud_Hardware() { return Graphic_IsHardwareTarget(Camera_MainView() ? Camera_MainView()->buffer : nullptr); }

void CombatHud_FillBlended(uint32_t argb, int left, int top, int right, int bottom) {
    D3D_FillRect(argb, float(left), float(top), float(right + 1), float(bottom + 1), true);
}


int32_t CombatHud_ShotCostOf(const WeaponClass* weaponClass, const OrdnanceClass* ordnance) {
    if (!weaponClass) return 0;
    // What a dispenser builds takes the place of its ordnance, at the class's cost.
    if (const auto* dispenser = dynamic_cast<const DispenserClass*>(weaponClass)) {
        const GameObjectClass* made = dispenser->dispenseClass;
        return StatusPanel_ShotCost(weaponClass->signature, made != nullptr, Dispenser_CostOf(made), 0, 0);
    }
    // A radar launcher sends out a pod at the pod class's cost.
    if (const auto* radar = dynamic_cast<const RadarLauncherClass*>(weaponClass))
        return StatusPanel_ShotCost(weaponClass->signature, radar->podClass != nullptr, radar->shotCost, 0, 0);
    // A special item costs what it drains a second.
    const auto* item = dynamic_cast<const SpecialItemClass*>(weaponClass);
    const int32_t ownCost = item ? item->ammoPerSecond : 0;
    return StatusPanel_ShotCost(weaponClass->signature, ordnance != nullptr, 0, ownCost, ordnance ? ordnance->ordIntParam : 0);
}

HudScreenPoint Hud_WorldToScreenD(const DVector& point, const RenderView* view, float* scale) {
    Vector c{};
    View_TransformPoint(&c, view, point.x, point.y, point.z);
    const float focalX = view->scaleX, focalY = view->scaleY;
    float sx, sy;
    if (c.z > 1.0f) {
        sx = view->centreX + c.x * (focalX / c.z);
        sy = view->centreY + c.y * (focalY / c.z);
    } else {
        sx = view->centreX + c.x * focalX;
        sy = view->centreY + c.y * focalY;
    }
    if (scale) *scale = c.z == 0.0f ? 1e30f : focalX / c.z;
    return HudScreenPoint{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))};
}

HudScreenPoint Hud_WorldToScreen(const Vector& point, const RenderView* view, float* scale) {
    return Hud_WorldToScreenD(DVector{point.x, point.y, point.z}, view, scale);
}

// ---- the instances -------------------------------------------------------------------------

namespace {
Radar* g_radar = nullptr;
UnitMarkers* g_markers = nullptr;
StatusPanel* g_panel = nullptr;
TargetPicker* g_picker = nullptr;
TargetView* g_targetView = nullptr;
SniperScope* g_scope = nullptr;
}  // namespace

void CombatHud_CreateFirst() {
    if (g_radar) return;
    static Radar radar;
    static UnitMarkers markers;
    g_radar = &radar;
    g_markers = &markers;
}

void CombatHud_CreateLast() {
    if (g_panel) return;
    // The cockpit gauges in their creation order, then the scope.
    static StatusPanel panel;
    static TargetView view;
    static TargetPicker picker;
    static SniperScope scope;
    g_panel = &panel;
    g_targetView = &view;
    g_picker = &picker;
    g_scope = &scope;
}

namespace {
void CreateAll() {
    CombatHud_CreateFirst();
    CombatHud_CreateLast();
}
}  // namespace

Radar& Radar_Instance() {
    CreateAll();
    return *g_radar;
}
UnitMarkers& UnitMarkers_Instance() {
    CreateAll();
    return *g_markers;
}
StatusPanel& StatusPanel_Instance() {
    CreateAll();
    return *g_panel;
}
TargetPicker& TargetPicker_Instance() {
    CreateAll();
    return *g_picker;
}
TargetView& TargetView_Instance() {
    CreateAll();
    return *g_targetView;
}
SniperScope& SniperScope_Instance() {
    CreateAll();
    return *g_scope;
}

void CombatHud_InstallSeam() {
    CreateAll();
    CockpitSeam& seam = Seam_Cockpit();
    seam.userAimPoint = AimSight_UserAimPoint;
    seam.floatingNumberAdd = FloatingNumbers_Add;
}

void CombatHud_Reset() {
    FloatingNumbers_Clear();
    AimSight& sight = AimSight_Instance();
    sight.aim = sight.aimLevel = Matrix{};
    sight.groundPoint = nullptr;
    sight.aimObject = nullptr;
    sight.context = 0;
    sight.aimDistance = AimSight::kFar;
    sight.dotSprite = sight.groundSprite = sight.trailSprite = sight.levelSprite = 0;
    sight.reticle = sight.ladderBase = 0;
    if (!g_radar) return;
    g_radar->PlaceLayers();
    g_markers->PlaceLayers();
    g_panel->PlaceLayers();
    g_targetView->PlaceLayers();
    g_picker->PlaceLayers();
    g_scope->PlaceLayers();
    // What the elements keep between frames goes back to program start too.
    g_radar->relief.clear();
    g_radar->reliefStale = false;
    g_radar->reliefPending = 0;
    g_radar->ping = 0;
    g_radar->range = g_radar->rangeSq = 0;
    g_radar->lastRefresh = 0;
    g_radar->interval = 200;
    g_radar->lastGrowl = -1e30f;
    g_radar->player = nullptr;
    // Sprite indices are looked up again by each mission's init.
    g_radar->frameLeft = g_radar->frameRight = g_radar->frame5 = g_radar->frame6 = 0;
    std::fill(std::begin(g_radar->icons), std::end(g_radar->icons), 0);
    std::fill(std::begin(g_radar->numbers), std::end(g_radar->numbers), 0);
    std::fill(std::begin(g_radar->pings), std::end(g_radar->pings), 0);
    std::fill(std::begin(g_radar->compass), std::end(g_radar->compass), 0);
    std::fill(std::begin(g_markers->bases), std::end(g_markers->bases), 0);
    std::fill(std::begin(g_markers->bars), std::end(g_markers->bars), 0);
    g_panel->statusLeft = g_panel->statusRight = g_panel->hullIcon = g_panel->hullBar = 0;
    g_panel->ammoIcon = g_panel->ammoBar = 0;
    std::fill(std::begin(g_panel->kindIcons), std::end(g_panel->kindIcons), 0);
    g_scope->sightSprite = g_scope->markSprite = 0;
    g_panel->hullShown = g_panel->ammoShown = 0;
    g_panel->hullWarned = g_panel->ammoWarned = 0;
    g_targetView->pending = 0;
    g_targetView->target = nullptr;
    g_targetView->view = RenderView{};
    g_scope->pending = 0;
    g_scope->view = RenderView{};
}
