/*
 * Keeps the list of AI paths, the play bounds and the path grid's footprints of blocking objects.
 * Each AiPath joins a global list when built and leaves it when destroyed, and the list is saved
 * and loaded as one section, each loaded path registering its saved pointer for fixup. The bounds
 * come from the points of the path labelled "edge_path", or from the terrain inset by 30 when that
 * path encloses nothing; setting them rebuilds the footprints of the live objects. Footprints are
 * kept per object, as boxes for category 5 and as four corners for the others, so that the grid
 * can mark again those still standing after an unmark clears shared cells. A phase hook ties all
 * this to load, mission cleanup and objects joining or leaving the world.
 */
#include "ai/aipath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "ai/avoidance.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "core/fieldarchive.h"
#include "core/savegame.h"
#include "core/fixup.h"
#include "core/phasehook.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "platform/statereset.h"

namespace {

// Every live AiPath in construction order: the constructor appends and the destructor erases, so
// the list never holds a deleted path.
std::vector<AiPath*>& PathList() {
    static std::vector<AiPath*> list;
    return list;
}

// The play bounds; AiPaths_Reset sets them back to a default MapBounds.
MapBounds g_bounds;

// The footprints stored per object: one map for kind 5, one for the others.
std::map<const GameObject*, GroundRect>& RectMap() {
    static std::map<const GameObject*, GroundRect> m;
    return m;
}
std::map<const GameObject*, GroundRect>& AreaMap() {
    static std::map<const GameObject*, GroundRect> m;
    return m;
}
// The corners an area footprint was marked with, so that it can be marked again the same way.
std::map<const GameObject*, std::array<Vector2D, 4>>& AreaCorners() {
    static std::map<const GameObject*, std::array<Vector2D, 4>> m;
    return m;
}

// Closed intervals, with the query's corners in either order, so touching edges count: a box with
// x0 0 and x1 10 overlaps a query from x 20 to 10.
bool Overlaps(const GroundRect& r, float x1, float z1, float x2, float z2) {
    return r.x0 <= std::max(x1, x2) && r.x1 >= std::min(x1, x2) && r.z0 <= std::max(z1, z2) &&
           r.z1 >= std::min(z1, z2);
}

// Declared ahead because ReapplyFootprints, which the grid calls back, marks areas too.
void MarkAreaOnGrid(const Vector2D corners[4], const GroundRect& r, bool add);

// Footprint marks are one bit per cell: after an unmark the grid asks for the footprints still
// standing over the rectangle to be marked again.
void ReapplyFootprints(float x1, float z1, float x2, float z2) {
    for (const auto& [object, rect] : RectMap())
        if (Overlaps(rect, x1, z1, x2, z2)) PathGrid_MarkRect(rect.x0, rect.z0, rect.x1, rect.z1, true);
    for (const auto& [object, rect] : AreaMap()) {
        if (!Overlaps(rect, x1, z1, x2, z2)) continue;
        const auto it = AreaCorners().find(object);
        // An area footprint with no stored corners cannot be marked the same way again and is
        // skipped.
        if (it == AreaCorners().end()) continue;
        MarkAreaOnGrid(it->second.data(), rect, true);
    }
}

// The grid is told where to find the stored footprints whenever it is marked (a reset of the
// grid forgets it).
void MarkRectOnGrid(const GroundRect& r, bool add) {
    // Registered again before every mark, so that a grid rebuilt since the last mark still gets
    // the callback.
    PathGrid_SetFootprintReapply(ReapplyFootprints);
    PathGrid_MarkRect(r.x0, r.z0, r.x1, r.z1, add);
}

void MarkAreaOnGrid(const Vector2D corners[4], const GroundRect& r, bool add) {
    PathGrid_SetFootprintReapply(ReapplyFootprints);
    Vector polygon[4];
    for (int i = 0; i < 4; ++i) polygon[i] = Vector{corners[i].x, 0.0f, corners[i].z};
    // The polygon, at height 0, is handed to the grid before the area mark of its bounding box.
    PathGrid_SetAreaPolygon(polygon, 4);
    PathGrid_MarkArea(r.x0, r.z0, r.x1, r.z1, add);
}

// The entity's double-precision placement is narrowed to float; an object without an entity gives
// its own pos.
Vector PositionOf(const GameObject* object) {
    if (object->entity) {
        const DVector& p = object->entity->local.posit;
        return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    return object->pos;
}

bool WriteInt32Block(FILE* stream, int32_t value, const char* name) {
    // Written little-endian whatever the host order: 0x01020304 goes out as the bytes 04 03 02 01.
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    return Field_WriteBytes(stream, bytes, sizeof bytes, name);
}

bool ReadInt32Block(const char* name, int32_t* value) {
    uint8_t bytes[4] = {};
    if (!Field_ReadBytes(name, bytes, sizeof bytes)) return false;
    *value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

}  // namespace

// ---- AiPath ----------------------------------------------------------------------------------

AiPath::AiPath(const char* text, int32_t count) {
    // A null text leaves the path unnamed, and a negative count gives no points.
    if (text) label = text;
    points.assign(static_cast<size_t>(std::max(count, 0)), Vector2D{0.0f, 0.0f});
    PathList().push_back(this);
}

AiPath::~AiPath() {
    std::vector<AiPath*>& list = PathList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Drops the label, so the segment is unnamed, and keeps only x and z of each end.
void AiPath::InitSegment(const Vector& a, const Vector& b) {
    label.clear();
    points = {Vector2D{a.x, a.z}, Vector2D{b.x, b.z}};
}

void AiPath::SetName(const char* text) { label = text ? text : ""; }

// Points already there are kept; new ones start at zero.
void AiPath::SetPointCount(int32_t n) { points.resize(static_cast<size_t>(std::max(n, 0)), Vector2D{0.0f, 0.0f}); }

// The sum of the segment lengths: (0,0), (3,4), (3,10) gives 5 + 6 = 11; fewer than two points
// give 0.
float AiPath::Length() const {
    float total = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        const float dx = points[i].x - points[i - 1].x, dz = points[i].z - points[i - 1].z;
        total += std::sqrt(dx * dx + dz * dz);
    }
    return total;
}

bool AiPath::Save(FILE* stream) {
    const int32_t size = static_cast<int32_t>(label.size());
    const int32_t count = PointCount();
    // The field order here must match Load: label, saved pointer, label size, the label only when
    // not empty, point count, points, then pathType as a four-byte block.
    if (!Field_WriteLabel(stream, "[AiPath]") || !Field_WritePointer(stream, this, "old_ptr") ||
        !Field_WriteInt(stream, size, "size"))
        return false;
    if (size >= 1 && !Field_WriteString(stream, label.data(), label.size(), "label")) return false;
    if (!Field_WriteInt(stream, count, "pointCount")) return false;
    if (!Field_WriteVector2D(stream, points.data(), points.size() * sizeof(Vector2D), "points")) return false;
    return WriteInt32Block(stream, pathType, "pathType");
}

bool AiPath::Load() {
    uint32_t saved = 0;
    int32_t size = 0;
    if (!Field_ReadLabel("[AiPath]") || !Field_ReadPointer("old_ptr", &saved) || !Field_ReadInt("size", &size))
        return false;
    // A size past kPathMaxLabel would overrun the local buffer below, so the record is refused.
    if (size < 0 || size > kPathMaxLabel) return false;
    label.clear();
    if (size > 0) {
        char text[kPathMaxLabel + 1] = {};
        if (!Field_ReadString("label", text, static_cast<size_t>(size))) return false;
        text[size] = '\0';
        label = text;
    }
    int32_t count = 0;
    if (!Field_ReadInt("pointCount", &count) || count < 0 || count > kPathMaxPoints) return false;
    // The archive fills what the file holds: a list shorter than the count leaves the last
    // point as it was, a pattern no stored point has.
    std::vector<Vector2D> read(static_cast<size_t>(count));
    if (count > 0) std::memset(read.data(), 0xFF, read.size() * sizeof(Vector2D));
    if (!Field_ReadVector2D("points", read.data(), read.size() * sizeof(Vector2D))) return false;
    if (count > 0) {
        uint8_t unread[sizeof(Vector2D)];
        std::memset(unread, 0xFF, sizeof unread);
        if (std::memcmp(&read.back(), unread, sizeof unread) == 0) return false;
    }
    // Points are replaced only once every check has passed; a failure earlier leaves the old
    // points.
    points = std::move(read);
    pathType = 0;
    // Files older than version 1014 hold no pathType, which then stays 0.
    if (Field_Version() >= 1014 && !ReadInt32Block("pathType", &pathType)) return false;
    // A named path belongs to the map: any number of holders may name it.
    if (saved) Field_RegisterPointer(saved, this, FixupKind::Path, HasLabel());
    return true;
}

const std::vector<AiPath*>& AiPaths() { return PathList(); }

// Unnamed paths never match; among equal labels the first in list order wins.
AiPath* AiPath_Find(const char* text) {
    if (!text) return nullptr;
    for (AiPath* path : PathList())
        if (path->HasLabel() && path->label == text) return path;
    return nullptr;
}

AiPath* AiPath_NewStraight(const Vector2D& from, const Vector2D& to) {
    auto* path = new AiPath(nullptr, 2);
    path->points = {from, to};
    return path;
}

// Named paths belong to the map and are left alone here.
void AiPath_DeleteUnnamed(AiPath* path) {
    // A holder may outlive the list (the mission deletes every path before the world's objects
    // let go of their command routes): only a listed path is touched.
    const std::vector<AiPath*>& list = PathList();
    if (path && std::find(list.begin(), list.end(), path) != list.end() && !path->HasLabel()) delete path;
}

void AiPaths_DeleteAll() {
    while (!PathList().empty()) delete PathList().back();
}

bool AiPaths_Save(FILE* stream) {
    const int32_t count = static_cast<int32_t>(PathList().size());
    if (!Field_WriteLabel(stream, "[AiPaths]") || !Field_WriteInt(stream, count, "count")) return false;
    for (AiPath* path : PathList())
        if (!path->Save(stream)) return false;
    return true;
}

bool AiPaths_Load() {
    int32_t count = 0;
    if (!Field_ReadLabel("[AiPaths]") || !Field_ReadInt("count", &count)) return false;
    // A count outside 0 to 1000000 marks the section as unreadable before any path is made.
    if (count < 0 || count > 1000000) return false;
    // A mission file's paths are the last of its load; a saved game's tasks come after them.
    const bool mission = SaveGame_IsMissionFile();
    for (int32_t i = 0; i < count; ++i) {
        // Progress runs from 85 toward 100 across the paths: with 3 paths it shows 85, 90 and 95,
        // then 100 after the loop.
        if (mission) SaveGame_ShowProgress(85 + static_cast<int>(15LL * i / count));
        // The path is listed as soon as it is built; one that fails to load is deleted, but the
        // paths loaded before it stay in the list.
        auto* path = new AiPath(nullptr, 0);
        if (!path->Load()) {
            delete path;
            return false;
        }
    }
    if (mission) SaveGame_ShowProgress(100);
    return true;
}

// ---- bounds ------------------------------------------------------------------------------

void Mission_SetupBounds() {
    // Inverted extremes, so the first edge point sets all four sides.
    MapBounds b{1e30f, -1e30f, 1e30f, -1e30f};
    if (const AiPath* edge = AiPath_Find("edge_path")) {
        for (const Vector2D& p : edge->points) {
            b.xMin = std::min(b.xMin, p.x);
            b.xMax = std::max(b.xMax, p.x);
            b.zMin = std::min(b.zMin, p.z);
            b.zMax = std::max(b.zMax, p.z);
        }
    }
    // A path without points, or one along a line, encloses nothing: the terrain decides.
    if (!(b.xMax > b.xMin && b.zMax > b.zMin)) {
        // The terrain's extent pulled in by 30 on each side.
        b.xMin = TerrainBounds.minXm + 30.0f;
        b.xMax = TerrainBounds.maxXm - 30.0f;
        b.zMin = TerrainBounds.minZm + 30.0f;
        b.zMax = TerrainBounds.maxZm - 30.0f;
    }
    g_bounds = b;
    // Footprints are rebuilt and stuck pairs dropped once the new bounds are in place.
    PathGrid_RebuildFootprints();
    Avoidance_ClearStuckPairs();
}

const MapBounds& Mission_GetPlayBounds() { return g_bounds; }
void Mission_SetPlayBounds(const MapBounds& bounds) { g_bounds = bounds; }

Vector2D Mission_InsideBounds(float x, float z) {
    const MapBounds& b = g_bounds;
    // Inverted bounds hold no point, so the input comes back unchanged.
    if (!(b.xMax >= b.xMin && b.zMax >= b.zMin)) return Vector2D{x, z};  // a rectangle holding nothing
    // The margin is 20, or half the extent when that is smaller: bounds from 0 to 30 give a margin
    // of 15, so every x clamps to 15.
    const float marginX = std::min((b.xMax - b.xMin) * 0.5f, 20.0f);
    const float marginZ = std::min((b.zMax - b.zMin) * 0.5f, 20.0f);
    return Vector2D{std::clamp(x, b.xMin + marginX, b.xMax - marginX), std::clamp(z, b.zMin + marginZ, b.zMax - marginZ)};
}

void Mission_KeepInBounds(GameObject* object, float dt) {
    if (!object) return;
    const Vector p = PositionOf(object);
    // Inside the bounds, edges included, nothing changes.
    if (p.x >= g_bounds.xMin && p.x <= g_bounds.xMax && p.z >= g_bounds.zMin && p.z <= g_bounds.zMax) return;
    const float cx = std::clamp(p.x, g_bounds.xMin, g_bounds.xMax);
    const float cz = std::clamp(p.z, g_bounds.zMin, g_bounds.zMax);
    Vector v = object->euler.velocity;
    // The pull grows with the distance outside: at x 110 with xMax 100 and dt 0.1, velocity x
    // drops by 10.
    v.x += (cx - p.x) * dt * 10.0f;
    v.z += (cz - p.z) * dt * 10.0f;
    object->SetVelocity(v);
}

// ---- footprints ------------------------------------------------------------------------

bool PathGrid_TakesPart(const GameObject* object) {
    if (!object || !object->objClass) return false;
    const uint32_t sig = object->objClass->signature;
    // These three signatures never block, whatever their category.
    if (sig == Signature("GEIZ") || sig == Signature("PROX") || sig == Signature("SPWN")) return false;
    const int32_t kind = object->objClass->category;
    // Only categories 2, 5 and 10, or a TURR signature, block the grid.
    return kind == 2 || kind == 5 || kind == 10 || sig == Signature("TURR");
}

namespace {

// The object's box on the ground: its geometry's extents (or, without geometry, its radius)
// at height 0 through its placement. corners receives the four transformed corners.
GroundRect FootprintOf(const GameObject* object, Vector2D corners[4]) {
    Vector lo{}, hi{};
    if (object->entity) Entity_ComputeExtents(object->entity, lo, hi);
    // Without an entity, or with extents that hold nothing, a square of the object's radius stands
    // in.
    if (!object->entity || lo.x > hi.x || lo.z > hi.z) {
        const float r = object->radius;
        lo = Vector{-r, 0.0f, -r};
        hi = Vector{r, 0.0f, r};
    }
    const Vector local[4] = {{lo.x, 0.0f, lo.z}, {hi.x, 0.0f, lo.z}, {hi.x, 0.0f, hi.z}, {lo.x, 0.0f, hi.z}};
    // Inverted, so the first corner sets all four sides.
    GroundRect rect{1e30f, 1e30f, -1e30f, -1e30f};
    const Vector at = PositionOf(object);
    for (int i = 0; i < 4; ++i) {
        Vector2D c{local[i].x + at.x, local[i].z + at.z};
        // With an entity the corner goes through its full placement, rotation included; otherwise
        // the object's position only shifts it.
        if (object->entity) {
            const DVector w = Matrix_TransformPoint(local[i], object->entity->local);
            c = Vector2D{static_cast<float>(w.x), static_cast<float>(w.z)};
        }
        corners[i] = c;
        rect.x0 = std::min(rect.x0, c.x);
        rect.z0 = std::min(rect.z0, c.z);
        rect.x1 = std::max(rect.x1, c.x);
        rect.z1 = std::max(rect.z1, c.z);
    }
    return rect;
}

}  // namespace

void PathGrid_UpdateFootprint(GameObject* object, bool add) {
    if (!PathGrid_Exists() || !PathGrid_TakesPart(object)) return;
    // Category 5 is marked as a box; the others as a four-cornered area.
    const bool byRect = object->objClass->category == 5;
    std::map<const GameObject*, GroundRect>& stored = byRect ? RectMap() : AreaMap();
    Vector2D corners[4];
    GroundRect rect = FootprintOf(object, corners);
    if (add) {
        // Adding an object already stored replaces its footprint.
        stored[object] = rect;
        if (!byRect) AreaCorners()[object] = {corners[0], corners[1], corners[2], corners[3]};
    } else if (auto it = stored.find(object); it != stored.end()) {
        rect = it->second;
        stored.erase(it);
        AreaCorners().erase(object);
        // What was marked is unmarked: the stored box's corners.
        corners[0] = {rect.x0, rect.z0};
        corners[1] = {rect.x1, rect.z0};
        corners[2] = {rect.x1, rect.z1};
        corners[3] = {rect.x0, rect.z1};
    }
    if (byRect) MarkRectOnGrid(rect, add);
    else MarkAreaOnGrid(corners, rect, add);
}

void PathGrid_RebuildFootprints() {
    const std::vector<GameObject*> list = GameObject_List();
    for (GameObject* object : list) {
        // Objects whose entity carries the dead flag get no footprint.
        if (object->entity && (object->entity->flags & kEntityDead)) continue;
        PathGrid_UpdateFootprint(object, true);
    }
}

void PathGrid_ClearFootprints() {
    RectMap().clear();
    AreaMap().clear();
    AreaCorners().clear();
}

bool PathGrid_StoredFootprint(const GameObject* object, GroundRect* out) {
    // The box map is searched before the area map.
    for (auto* m : {&RectMap(), &AreaMap()}) {
        if (auto it = m->find(object); it != m->end()) {
            if (out) *out = it->second;
            return true;
        }
    }
    return false;
}

// ---- the registry member ---------------------------------------------------------------

namespace {

class PathWorldListener : public PhaseHook {
public:
    // Takes part in no per-frame broadcast.
    void Startup() override { flags &= static_cast<uint8_t>(~0x0Fu); }
    void PostLoad() override { Mission_SetupBounds(); }
    // The planner's path system and the grid go with the mission, and the footprints with them.
    void MissionCleanup() override {
        PathSystem_Shutdown();
        PathGrid_ClearFootprints();
    }
    void OnObjectAdded(GameObject* object) override { PathGrid_UpdateFootprint(object, true); }
    void OnObjectRemoved(GameObject* object) override { PathGrid_UpdateFootprint(object, false); }
};

}  // namespace

// One listener for the program's lifetime, built on first use.
PhaseHook& PathWorldListener_Member() {
    static PathWorldListener member;
    return member;
}

// Deletes every path, clears the bounds and forgets every footprint.
void AiPaths_Reset() {
    AiPaths_DeleteAll();
    g_bounds = MapBounds{};
    PathGrid_ClearFootprints();
}
// AiPaths_Reset runs at each state reset.
GV_STATE_RESET(State, AiPaths_Reset);
