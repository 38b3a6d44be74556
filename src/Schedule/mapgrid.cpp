/*
 * Files the planner's map objects in a coarse grid of square cells: per team unit part ids and
 * buildings, plus shared resources, mini buildings and a flag bit per team. Every item is filed in
 * the cell holding its (x, z) corner, so rectangle queries widen their search by the largest
 * footprint seen to catch entries whose corner lies outside the rectangle. Until Mapgrid_Create
 * sizes the grid, every operation fails or answers empty. Out-of-map points are logged as errors
 * and refused.
 */
#include "Schedule/mapgrid.h"

#include <algorithm>
#include <cstdio>
#include <list>

#include "Schedule/plannerlog.h"

namespace {

constexpr uint32_t kTrace = kPlannerLogTrace;

struct TeamCell {
    int32_t partCount = 0;
    std::list<uint32_t> parts;
    int32_t buildingCount = 0;
    std::list<MapgridEntry> buildings;
};

struct Cell {
    TeamCell team[kMapgridTeams];
    std::list<MapgridEntry> resources;
    std::list<MapgridEntry> miniBuildings;
    uint8_t flags = 0;  // bit per team
};

struct Grid {
    bool exists = false;
    int32_t width = 0, height = 0;  // strategic units
    int32_t columns = 0, rows = 0;
    std::vector<Cell> cells;
    // Grows with each building and resource put and is reset only when the grid is destroyed, so
    // Query never searches too narrow an area.
    int32_t largestFootprint = 0;
    // Index into cells where Mapgrid_FindFlag resumes for each team.
    size_t flagCursor[kMapgridTeams] = {};
};
Grid g;

bool ValidTeam(int team) { return team >= 0 && team < kMapgridTeams; }

// The cell of a point, or null (logged under the operation's name) outside the map.
Cell* At(const char* op, int32_t x, int32_t z) {
    if (!g.exists || x < 0 || z < 0 || x >= g.width || z >= g.height) {
        PlannerLog_Printf(kPlannerLogErrors, "%s: coordinate (%d,%d) out of range (0,0,%d,%d)", op, x, z, g.width, g.height);
        return nullptr;
    }
    // Integer division maps the point to its cell; the bounds checks above keep both indices in
    // range.
    return &g.cells[static_cast<size_t>(z / kMapgridCell) * static_cast<size_t>(g.columns) + static_cast<size_t>(x / kMapgridCell)];
}

template <typename Pred>
bool RemoveFirst(std::list<MapgridEntry>& list, Pred pred) {
    auto it = std::find_if(list.begin(), list.end(), pred);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

void ListBuildings(const TeamCell& cell) {
    for (const MapgridEntry& b : cell.buildings) PlannerLog_Printf(kTrace, " grid has %08x\n", b.id);
}

bool Meets(const MapgridEntry& e, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    // A width or depth under 1 counts as 1, so an entry still meets a rectangle holding its
    // corner. Extents are inclusive: an entry at x 10 with width 3 covers 10 to 12.
    const int32_t w = std::max(e.width, 1), d = std::max(e.depth, 1);
    return e.x <= x2 && e.x + w - 1 >= x1 && e.z <= z2 && e.z + d - 1 >= z1;
}

// Every entry of the lists chosen from the cells round the rectangle, widened by the largest
// footprint, that meets the rectangle.
template <typename Lists>
std::vector<MapgridEntry> Query(int32_t x1, int32_t z1, int32_t x2, int32_t z2, Lists lists) {
    std::vector<MapgridEntry> out;
    if (!g.exists) return out;
    if (x1 > x2) std::swap(x1, x2);
    if (z1 > z2) std::swap(z1, z2);
    // Only the low corner is widened: an entry whose corner lies past x2 or z2 cannot meet the
    // rectangle, but one whose corner lies up to largestFootprint to the left or above can. max
    // clamps the start to the first column or row.
    const int32_t c0 = std::max(0, (x1 - g.largestFootprint) / kMapgridCell);
    const int32_t r0 = std::max(0, (z1 - g.largestFootprint) / kMapgridCell);
    // A negative x2 or z2 is clamped to 0 so the scan stays in the grid; Meets then drops what
    // does not fit.
    const int32_t c1 = std::min(g.columns - 1, std::max(0, x2) / kMapgridCell);
    const int32_t r1 = std::min(g.rows - 1, std::max(0, z2) / kMapgridCell);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            lists(g.cells[static_cast<size_t>(r) * static_cast<size_t>(g.columns) + static_cast<size_t>(c)], [&](const MapgridEntry& e) {
                if (Meets(e, x1, z1, x2, z2)) out.push_back(e);
            });
    return out;
}

}  // namespace

void Mapgrid_Create(int32_t width, int32_t height) {
    Mapgrid_Destroy();
    g.exists = true;
    g.width = std::max(0, width);
    g.height = std::max(0, height);
    // Rounded up so a partial cell at the far edge still gets a column or row; negative sizes
    // become 0 and leave no cells.
    g.columns = (g.width + kMapgridCell - 1) / kMapgridCell;
    g.rows = (g.height + kMapgridCell - 1) / kMapgridCell;
    g.cells.assign(static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows), Cell{});
}

void Mapgrid_Destroy() { g = Grid{}; }
int32_t Mapgrid_Columns() { return g.columns; }
int32_t Mapgrid_Rows() { return g.rows; }

bool Mapgrid_PutPart(int team, uint32_t id, int32_t x, int32_t z) {
    Cell* c = At("Mapgrid_PutPart", x, z);
    // The count is kept beside the list; Mapgrid_Show reports when the two disagree.
    if (!c || !ValidTeam(team)) return false;
    c->team[team].parts.push_back(id);
    ++c->team[team].partCount;
    return true;
}

bool Mapgrid_RemovePart(int team, uint32_t id, int32_t x, int32_t z) {
    Cell* c = At("Mapgrid_RemovePart", x, z);
    if (!c || !ValidTeam(team)) return false;
    auto& parts = c->team[team].parts;
    auto it = std::find(parts.begin(), parts.end(), id);
    // Only the first matching id is removed, so a part put twice must be removed twice.
    if (it == parts.end()) return false;
    parts.erase(it);
    --c->team[team].partCount;
    return true;
}

bool Mapgrid_MovePart(int team, uint32_t id, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ) {
    Cell* from = At("Mapgrid_MovePart", fromX, fromZ);
    Cell* to = At("Mapgrid_MovePart", toX, toZ);
    if (!from || !to) return false;
    // Within one cell nothing moves, and true is answered without checking that the part or the
    // team exists.
    if (from == to) return true;
    // The put runs only after a successful remove, so a part missing from its old cell is not
    // added to the new one.
    return Mapgrid_RemovePart(team, id, fromX, fromZ) && Mapgrid_PutPart(team, id, toX, toZ);
}

bool Mapgrid_PutMiniBuilding(uint32_t id, int32_t x, int32_t z) {
    Cell* c = At("Mapgrid_PutMiniBuilding", x, z);
    if (!c) return false;
    MapgridEntry e;
    e.id = id;
    e.x = x;
    e.z = z;
    c->miniBuildings.push_back(e);
    return true;
}

bool Mapgrid_RemoveMiniBuilding(uint32_t id, int32_t x, int32_t z) {
    Cell* c = At("Mapgrid_RemoveMiniBuilding", x, z);
    return c && RemoveFirst(c->miniBuildings, [id](const MapgridEntry& e) { return e.id == id; });
}

bool Mapgrid_PutBuildingBegunConstruction(int team, const MapgridEntry& building) {
    PlannerLog_Printf(kTrace, "Mapgrid_PutBuildingBegunConstruction (%08x,%d) at (%d,%d)\n", building.id, building.type, building.x,
                      building.z);
    Cell* c = At("Mapgrid_PutBuildingBegunConstruction", building.x, building.z);
    if (!c || !ValidTeam(team)) return false;
    c->team[team].buildings.push_back(building);
    ++c->team[team].buildingCount;
    // Recorded so later queries still find this building from cells its corner is not in.
    g.largestFootprint = std::max({g.largestFootprint, building.width, building.depth});
    ListBuildings(c->team[team]);
    return true;
}

bool Mapgrid_RemoveBuilding(int team, uint32_t id, int32_t type, int32_t x, int32_t z) {
    PlannerLog_Printf(kTrace, "Mapgrid_RemoveBuilding (%08x,%d) at (%d,%d)\n", id, type, x, z);
    Cell* c = At("Mapgrid_RemoveBuilding", x, z);
    if (!c || !ValidTeam(team)) return false;
    ListBuildings(c->team[team]);
    // Both id and type must match; the count drops only when an entry was removed.
    if (!RemoveFirst(c->team[team].buildings, [&](const MapgridEntry& e) { return e.id == id && e.type == type; })) return false;
    --c->team[team].buildingCount;
    return true;
}

bool Mapgrid_PutResource(const MapgridEntry& resource) {
    Cell* c = At("Mapgrid_PutResource", resource.x, resource.z);
    if (!c) return false;
    c->resources.push_back(resource);
    g.largestFootprint = std::max({g.largestFootprint, resource.width, resource.depth});
    return true;
}

std::vector<uint32_t> Mapgrid_PartsAt(int team, int32_t x, int32_t z) {
    Cell* c = At("Mapgrid_PartsAt", x, z);
    if (!c || !ValidTeam(team)) return {};
    return {c->team[team].parts.begin(), c->team[team].parts.end()};
}

std::vector<MapgridEntry> Mapgrid_Buildings(int team, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    // A negative team takes the buildings of every team.
    return Query(x1, z1, x2, z2, [team](const Cell& c, auto take) {
        for (int t = 0; t < kMapgridTeams; ++t)
            if (team < 0 || t == team)
                for (const MapgridEntry& e : c.team[t].buildings) take(e);
    });
}

std::vector<MapgridEntry> Mapgrid_Resources(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    return Query(x1, z1, x2, z2, [](const Cell& c, auto take) {
        for (const MapgridEntry& e : c.resources) take(e);
    });
}

void Mapgrid_SetFlag(int team, int32_t x, int32_t z, bool on) {
    Cell* c = At("Mapgrid_SetFlag", x, z);
    if (!c || !ValidTeam(team)) return;
    const auto bit = static_cast<uint8_t>(1u << team);
    c->flags = static_cast<uint8_t>(on ? c->flags | bit : c->flags & ~bit);
}

bool Mapgrid_FindFlag(int team, int32_t* x, int32_t* z) {
    if (!g.exists || !ValidTeam(team) || g.cells.empty()) return false;
    const size_t n = g.cells.size();
    // Scans each cell once from the team's cursor, wrapping, so repeated calls cycle through the
    // flagged cells in turn; the point answered is the cell's low corner, not the point that set
    // the flag.
    for (size_t step = 0; step < n; ++step) {
        const size_t i = (g.flagCursor[team] + step) % n;
        if (!(g.cells[i].flags & (1u << team))) continue;
        g.flagCursor[team] = (i + 1) % n;
        if (x) *x = static_cast<int32_t>(i % static_cast<size_t>(g.columns)) * kMapgridCell;
        if (z) *z = static_cast<int32_t>(i / static_cast<size_t>(g.columns)) * kMapgridCell;
        return true;
    }
    return false;
}

std::vector<std::string> Mapgrid_Show() {
    std::vector<std::string> out;
    char text[160];
    // Every line is both traced to the planner log and returned.
    auto emit = [&](const std::string& s) {
        PlannerLog_Printf(kTrace, "%s", s.c_str());
        out.push_back(s);
    };
    emit("Mapgrid_Show:\n");
    for (int32_t r = 0; r < g.rows; ++r)
        for (int32_t c = 0; c < g.columns; ++c) {
            const Cell& cell = g.cells[static_cast<size_t>(r) * static_cast<size_t>(g.columns) + static_cast<size_t>(c)];
            for (int t = 0; t < kMapgridTeams; ++t) {
                const TeamCell& tc = cell.team[t];
                // The list check also catches a count of 0 beside a nonempty list.
                if (tc.partCount == 0 && tc.parts.empty()) continue;
                std::snprintf(text, sizeof text, " grid[%d][%d], team=%d, nrunits=%d, units=\n", r, c, t, tc.partCount);
                emit(text);
                int found = 0;
                for (uint32_t id : tc.parts) {
                    // Listing stops after kMapgridShowLimit ids, which then also shows as a count
                    // mismatch when the cell holds more.
                    if (found == kMapgridShowLimit) {
                        emit("  ERROR!! too many units!!!\n");
                        break;
                    }
                    std::snprintf(text, sizeof text, "  id=%d, u=%08x\n", static_cast<int>(id), id);
                    emit(text);
                    ++found;
                }
                if (found != tc.partCount) {
                    std::snprintf(text, sizeof text, "  ERROR!! found %d units but expecting %d!!!\n", found, tc.partCount);
                    emit(text);
                }
            }
        }
    return out;
}
