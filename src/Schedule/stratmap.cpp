/*
 * Builds each AI team's strategic map: a row-major grid of MapCells, one per strategic cell, each
 * of which is also a goal in the team's scheduler. StratMap_Gather snapshots units, buildings,
 * scrap and scavenger targets, and StratMap_Compute turns that snapshot into per-cell counts,
 * threat spread by relaxation, and base and exploration distances. The cells then pick a goal
 * kind, a force requirement and a priority or match score from the team's AIP weights.
 * AI_Team_Update_Squads groups unsquadded units into one new squad per cell, and the perimeter
 * functions let an attacked defended cell borrow its neighbours' squads until the attack expires;
 * the rest are log dumps and live plan changes.
 */
#include "Schedule/stratmap.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Schedule/aip.h"
#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/grassfire.h"
#include "Schedule/plannerlog.h"
#include "Schedule/schedglue.h"
#include "Schedule/sendpoints.h"
#include "ai/aoi.h"
#include "ai/scavprocess.h"
#include "core/clock.h"
#include "core/drdebug.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"

#define DR_SOURCE_NAME "Schedule/ai_team"

namespace {

constexpr uint32_t kDump = kPlannerLogMapDump;
// Written into scripted by the AOI "boring" grid; it makes the cell's scripted value negative, so
// the 's' map dump shows '-' and, when scriptedPriority is positive, the scripted term in
// CellTerms pulls the cell's priority far down.
constexpr int32_t kClearedScripted = -1000000000;

// Teams without an AIP read one static default-constructed plan, so callers can take a reference
// without null checks and the reference outlives the call.
const AIP& PlanOf(const AI_Team* team) {
    static const AIP kNoPlan{};
    return team && team->aip ? *team->aip : kNoPlan;
}

// True only when the object and its class exist and the class signature equals Signature(text);
// the texts are used as they stand.
bool Sig(const GameObject* object, const char* text) {
    return object && object->objClass && object->objClass->signature == Signature(text);
}
bool UnitSig(const UnitRecord* u, const char* text) { return u && Sig(u->object, text); }

// A region value of 100 or more carries a flag that AcceptsUnit reads for scripted cells; the
// force counts use only the remainder, so 103 counts as 3 and 7 stays 7.
int32_t RegionValue(int32_t v) { return v >= 100 ? v - 100 : v; }

// The eight neighbours: row and column steps and the direction bit from the centre.
struct Neighbour {
    // dr and dc step from the centre to the neighbour; bit names the neighbour as seen from the
    // centre and back names the centre as seen from the neighbour, so a perimeter claim can be
    // recorded on both sides.
    int32_t dr, dc, bit, back;
};
constexpr Neighbour kNeighbours[8] = {
    {-1, -1, kDirUpLeft, kDirDownRight}, {-1, 0, kDirUp, kDirDown},       {-1, 1, kDirUpRight, kDirDownLeft},
    {0, -1, kDirLeft, kDirRight},        {0, 1, kDirRight, kDirLeft},     {1, -1, kDirDownLeft, kDirUpRight},
    {1, 0, kDirDown, kDirUp},            {1, 1, kDirDownRight, kDirUpLeft},
};

// Row pointers into the flat row-major vector for the grassfire call; they stay valid only while m
// is not resized.
std::vector<int32_t*> Rows(std::vector<int32_t>& m, int32_t rows, int32_t columns) {
    std::vector<int32_t*> out(static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r) out[static_cast<size_t>(r)] = m.data() + static_cast<size_t>(r) * static_cast<size_t>(columns);
    return out;
}

// Grassfire distances from the seeds (cells that differ from 0); all at the start value without
// a seed.
int32_t Distances(TeamGrid& g, std::vector<int32_t>& seeds, std::vector<int32_t>& out) {
    // Without any seed every distance is the row count, the same value StratMap_CreateGrid starts
    // the arrays at, and Grassfire_Compute is not called.
    if (std::none_of(seeds.begin(), seeds.end(), [](int32_t v) { return v != 0; })) {
        std::fill(out.begin(), out.end(), g.rows);
        return g.rows;
    }
    const std::vector<int32_t*> in = Rows(seeds, g.rows, g.columns);
    const std::vector<int32_t*> dst = Rows(out, g.rows, g.columns);
    Grassfire_Compute(in.data(), dst.data(), 0, 1, 1, 8, g.rows, g.columns);
    // Returns the largest distance written; StratMap_Compute keeps it as largestBaseDistance for
    // the base grid.
    return *std::max_element(out.begin(), out.end());
}

// x and z are strategic coordinates and z picks the row; StratMap_Cell gives null outside the grid
// or without one.
MapCell* CellAt(const AI_Team* team, int32_t x, int32_t z) {
    return StratMap_Cell(team, z / kStrategicCell, x / kStrategicCell);
}

void Log(std::vector<std::string>& out, const char* format, ...) GV_PRINTF(2, 3);
// Each line is cut to 511 characters by vsnprintf, written to the map-dump log category and also
// kept in out so callers can show the same lines.
void Log(std::vector<std::string>& out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PlannerLog_Printf(kDump, "%s", text);
    out.emplace_back(text);
}

}  // namespace

// ---- the cells --------------------------------------------------------------------------------

MapCell::MapCell(AI_Team* t, int32_t r, int32_t c) : row(r), column(c), team(t) { keepCount = 2; }

// The cell hands itself to Goal_ReleaseSquad before its memory goes; StratMap_DeleteGrid takes it
// off the scheduler's goal list first.
MapCell::~MapCell() { Goal_ReleaseSquad(this); }

// Clears only the values each StratMap_Compute pass rebuilds; kind, priority and squad survive.
// scripted is cleared too, so values set by AI_RegionTweak last only until the next pass.
void MapCell::ResetValues() {
    threat = relaxedThreat = enemyUnits = groundStrength = ownUnits = resources = 0;
    enemyBuilding = ownBuilding = 0.0f;
    scripted = regionMin = regionMax = 0;
    lastEnemyType = nullptr;
    lastEnemy = 0;
}

// Each reader looks the cell up in the team grid's flat arrays and gives 0 when the team or its
// grid is missing.
int32_t MapCell::Scouted() const {
    const TeamGrid* g = team ? team->grid : nullptr;
    return g ? g->scouted[g->Index(row, column)] : 0;
}
int32_t MapCell::BaseDistance() const {
    const TeamGrid* g = team ? team->grid : nullptr;
    return g ? g->baseDistance[g->Index(row, column)] : 0;
}
int32_t MapCell::ExploreDistance() const {
    const TeamGrid* g = team ? team->grid : nullptr;
    return g ? g->exploreDistance[g->Index(row, column)] : 0;
}

namespace {
// The scouted value as goal priorities and match scores see it (the map's second flag makes
// every cell scouted).
int32_t SeenScouted(const MapCell* c) {
    // Only a raw 0 is raised to 1; a value of 2 passes through, so the recon and exploration terms
    // still see it.
    const int32_t s = c->Scouted();
    return s == 0 && AI_map && AI_map->flags[1] ? 1 : s;
}
}  // namespace

// A cell scouted once, whose base distance is not 1 and which holds nothing of interest;
// ComputePriority and MatchScore give such cells kGoalNoScore.
bool MapCell::Quiet() const {
    return SeenScouted(this) == 1 && BaseDistance() != 1 && enemyUnits == 0 && ownBuilding == 0.0f &&
           enemyBuilding == 0.0f && resources == 0 && scripted == 0;
}

bool MapCell::NeedsTroops() {
    // For every kind but siege the answer is simply allocated < minimum.
    const bool short_ = allocated < minimum;
    if (kind != kGoalSiege) return short_;
    if (!short_) {
        siegeTimer = -1.0f;
        return false;
    }
    // A siege shortage must last kSiegeShortageSeconds: the timer starts at the first short call
    // (say time 100) and the answer stays false until now - 100 reaches that span; a met
    // requirement resets the timer to -1. While the timer runs, Send holds the squad back.
    const float now = Clock_GetTime();
    if (siegeTimer < 0.0f) siegeTimer = now;
    return now - siegeTimer >= kSiegeShortageSeconds;
}

void MapCell::Update() {
    // Reads the raw scouted value, not SeenScouted, so the map's scouted flag does not change the
    // kind chosen here.
    const int32_t s = Scouted();
    const int32_t bd = BaseDistance();
    // An unscouted cell becomes an exploration goal only when ExploreDistance() is 1 or less;
    // otherwise it has no goal.
    if (s == 0) {
        kind = ExploreDistance() <= 1 ? kGoalExploration : kGoalNone;
        return;
    }
    // A scouted-once cell with nothing of note and a base distance other than 1 has no goal.
    if (!(threat != 0 || ownBuilding != 0.0f || enemyBuilding != 0.0f || resources != 0 || scripted != 0 || s != 1 ||
          bd == 1)) {
        kind = kGoalNone;
        return;
    }
    // The first match wins, so a cell with both enemy buildings and threat is a siege, and own
    // buildings make a base defence only while threat is 0; with threat present the cell becomes
    // attack-troops.
    if (enemyBuilding > 0.0f) kind = kGoalSiege;
    else if (threat == 0 && ownBuilding > 0.0f) kind = kGoalDefendBase;
    else if (threat > 0) kind = kGoalAttackTroops;
    else if (resources > 0) kind = kGoalResource;
    else if (scripted > 0) kind = kGoalScripted;
    else if (bd == 1) kind = kGoalPerimeter;
    else if (s == 2) kind = kGoalRecon;
    else kind = kGoalNone;
}

const char* MapCell::Name() const {
    static const char* const kNames[] = {"NO_GOAL",   "DEFEND_BASE", "ATTACK_TROOPS", "SEIGE",         "EXPLORATION",
                                         "SCRIPTED",  "PERIMETER",   "RECON_GOAL",    "RESOURCE_GOAL"};
    // The names follow the goal constants in order; any kind outside 0..kGoalResource shows "*".
    return kind >= 0 && kind <= kGoalResource ? kNames[kind] : "*";
}

bool MapCell::KeepSquad(int32_t* excess) {
    // excess is 0 when the squad is not kept; otherwise it is strength minus maximum and may be
    // negative, e.g. strength 6 with maximum 8 gives -2. A squad weaker than allocated is not
    // kept.
    if (excess) *excess = 0;
    if (!squad || squad->strength < allocated) return false;
    if (excess) *excess = squad->strength - maximum;
    return true;
}

double MapCell::DistanceTo(const Squad* s) {
    // A missing squad counts as 1e8 away, so distance-weighted scores treat it as very far.
    if (!s) return 1e8;
    // Measures from the squad's centre to the cell's centre in strategic coordinates, then scales
    // the length by kStrategicUnit.
    const double dx = s->centreX - (column * kStrategicCell + kStrategicCell / 2);
    const double dz = s->centreZ - (row * kStrategicCell + kStrategicCell / 2);
    return std::sqrt(dx * dx + dz * dz) * kStrategicUnit;
}

void MapCell::ComputeRequirement() {
    // allocated and maximum are zeroed on every call; the early return for an empty scouted-once
    // cell keeps minimum from the previous call.
    allocated = 0;
    maximum = 0;
    const int32_t s = Scouted();
    const int32_t bd = BaseDistance();
    if (s == 1 && bd != 1 && enemyUnits == 0 && resources == 0 && ownBuilding == 0.0f && enemyBuilding == 0.0f &&
        scripted == 0 && regionMin == 0)
        return;
    const AIP& p = PlanOf(team);
    // Exploration cells take the exploration force alone and skip every other term.
    if (kind == kGoalExploration) {
        minimum = p.minExplorationForce;
        maximum = p.maxExplorationForce;
        return;
    }
    // Each feature present adds its plan force, then matching force scales ground strength and the
    // region values add. E.g. scouted 2 with minExplorationForce 2, groundStrength 10,
    // minMatchingForceRatio 1.5 and regionMin 0 give mn = 17; mn of 16.2 would round up to 17,
    // while the maximum is truncated.
    double mx = 0.0, mn = 0.0;
    if (s == 2) {
        mx += p.maxExplorationForce;
        mn += p.minExplorationForce;
    }
    if (bd == 1) {
        mx += p.maxPerimeterForce;
        mn += p.minPerimeterForce;
    }
    if (resources > 0) {
        mx += p.maxResourceForce;
        mn += p.minResourceForce;
    }
    if (enemyBuilding > 0.0f) {
        mx += p.maxBuildingDefenseForce;
        mn += p.minBuildingDefenseForce;
    }
    if (ownBuilding > 0.0f) {
        mx += p.maxBuildingDefenseForce;
        mn += p.minBuildingDefenseForce;
    }
    mx += groundStrength * p.maxMatchingForceRatio + RegionValue(regionMax);
    mn += groundStrength * p.minMatchingForceRatio + RegionValue(regionMin);
    maximum = static_cast<int32_t>(mx);
    minimum = static_cast<int32_t>(std::ceil(mn));
}

namespace {
// The scouted priority sum without its distance and squad terms.
double CellTerms(const MapCell* c, const AIP& p) {
    // Shared by ComputePriority and MatchScore; buildings, scripted, resources and threat scale
    // their weights by the cell's amounts, while exploration and perimeter add a flat weight.
    double v = 0.0;
    if (SeenScouted(c) == 2) v += p.explorationPriority;
    v += static_cast<double>(p.defendBuildingsPriority) * c->ownBuilding;
    v += static_cast<double>(p.attackEnemyBasePriority) * c->enemyBuilding;
    if (c->BaseDistance() == 1) v += p.perimeterPriority;
    v += static_cast<double>(p.scriptedPriority) * c->scripted;
    v += static_cast<double>(p.resourcePriority) * c->resources;
    v += static_cast<double>(p.threatPriority) * c->threat;
    return v;
}
}  // namespace

void MapCell::ComputePriority() {
    // Quiet cells also lose their goal kind here, overriding what Update chose.
    if (Quiet()) {
        kind = kGoalNone;
        priority = kGoalNoScore;
        return;
    }
    const AIP& p = PlanOf(team);
    const double bd = BaseDistance();
    double v = 0.0;
    // Scouted cells add distancePriority times base distance and a persistence bonus when a squad
    // is assigned; unscouted ones get only distance and exploration. E.g. distancePriority -2,
    // base distance 3 and explorationPriority 10 give an unscouted cell 4.
    if (SeenScouted(this) != 0) {
        v = CellTerms(this, p) + static_cast<double>(p.distancePriority) * bd;
        if (squad) v += p.persistencePriority;
    } else {
        v = static_cast<double>(p.distancePriority) * bd + p.explorationPriority;
    }
    priority = static_cast<float>(v);
}

double MapCell::MatchScore(const Squad* s) {
    if (Quiet()) return kGoalNoScore;
    const AIP& p = PlanOf(team);
    // Distance here comes from the squad, not the base, and persistencePriority is subtracted when
    // the squad already serves another goal. bestMatch keeps the highest score seen; nothing in
    // this method lowers it.
    const double d = DistanceTo(s);
    const bool other = s && s->goal && s->goal != this;
    double v = 0.0;
    if (SeenScouted(this) != 0) v = CellTerms(this, p) + p.distancePriority * d - (other ? p.persistencePriority : 0);
    else v = d * p.distancePriority - (other ? p.persistencePriority : 0) + p.explorationPriority;
    bestMatch = std::max(bestMatch, static_cast<float>(v));
    return v;
}

bool MapCell::AcceptsUnit(UnitRecord* unit) {
    if (!unit) return false;
    // The first time a cell whose send points are not yet worked out is offered a unit, it queues
    // itself for SendPointProcess.
    if (SendPoints_Mask(row, column) == -1) SendPoints_Request(row, column);
    const bool turretTank = UnitSig(unit, "TTNK");
    // A TTNK unit standing in an attack-troops cell is accepted only by that cell, whatever this
    // cell's kind.
    if (turretTank) {
        const MapCell* standing = CellAt(team, unit->x, unit->z);
        if (standing && standing->kind == kGoalAttackTroops) return standing == this;
    }
    const bool turret = UnitSig(unit, "TURR"), howitzer = UnitSig(unit, "HWTZ");
    const bool layer = UnitSig(unit, "MLYR"), wing = UnitSig(unit, "WING");
    // Scripted cells refuse HWTZ units, take TTNK units only when regionMax is below 100 and every
    // other unit only from 100 up; kinds not listed take anything except TTNK, TURR and HWTZ
    // units.
    switch (kind) {
    case kGoalDefendBase: return layer || wing || turretTank;
    case kGoalScripted:
        if (howitzer) return false;
        return regionMax < 100 ? turretTank : !turretTank;
    case kGoalPerimeter: return layer || wing;
    default: return !(turretTank || turret || howitzer);
    }
}

void MapCell::Send() {
    // Nothing is sent for a kept squad or while a siege shortage timer runs.
    if (keptSquad || (kind == kGoalSiege && siegeTimer >= 0.0f)) return;
    SquadSend(squad, this);
}

// ---- the grid -----------------------------------------------------------------------------

void StratMap_CreateGrid(AI_Team* team) {
    // The grid is built once per team; negative sizes become 0, giving an empty grid.
    if (!team || team->grid) return;
    auto* g = new TeamGrid;
    g->rows = std::max(0, team->gridRows);
    g->columns = std::max(0, team->gridColumns);
    const size_t n = static_cast<size_t>(g->rows) * static_cast<size_t>(g->columns);
    // Cells are pushed row by row, the same row-major order Rows() and the relaxation loop assume
    // for the flat arrays.
    team->grid = g;
    g->cells.reserve(n);
    for (int32_t r = 0; r < g->rows; ++r)
        for (int32_t c = 0; c < g->columns; ++c) g->cells.push_back(new MapCell(team, r, c));
    g->inBase.assign(n, 0);
    // Distances start at the row count, the value Distances writes when nothing seeds it.
    g->baseDistance.assign(n, g->rows);
    g->scouted.assign(n, 0);
    g->exploreDistance.assign(n, g->rows);
    g->cellSquads.assign(n, nullptr);
}

void StratMap_DeleteGrid(AI_Team* team) {
    if (!team || !team->grid) return;
    for (MapCell* c : team->grid->cells) {
        // Each cell leaves the scheduler's goal list before it is freed, so the scheduler keeps no
        // pointer to a deleted cell.
        if (team->scheduler) Linklist_RemoveAll(&team->scheduler->goals, c);
        delete c;
    }
    delete team->grid;
    team->grid = nullptr;
}

MapCell* StratMap_Cell(const AI_Team* team, int32_t row, int32_t column) {
    const TeamGrid* g = team ? team->grid : nullptr;
    // Null outside the grid, without a grid or without a team.
    if (!g || !g->Inside(row, column)) return nullptr;
    return g->cells[g->Index(row, column)];
}

void StratMap_ScoutAround(AI_Team* team, int32_t x, int32_t z, int32_t radius) {
    TeamGrid* g = team ? team->grid : nullptr;
    if (!g) return;
    // Covers the square of cells within radius of the point, clamped to the grid; every covered
    // cell is set to 1, even one that held another value. A radius of 0 marks just the point's
    // cell.
    const int32_t r0 = std::max(0, (z - radius) / kStrategicCell), r1 = std::min(g->rows - 1, (z + radius) / kStrategicCell);
    const int32_t c0 = std::max(0, (x - radius) / kStrategicCell), c1 = std::min(g->columns - 1, (x + radius) / kStrategicCell);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) g->scouted[g->Index(r, c)] = 1;
}

MapInputs StratMap_Gather(AI_Team* team) {
    // StratMap_Compute reads only this snapshot; a missing team gives empty lists.
    MapInputs in;
    if (!team) return in;
    const int id = team->teamId;
    for (UnitRecord* u : ScheduleGlue_Units(-1)) {
        MapUnitInput m;
        m.team = u->team;
        m.perceivedTeam = u->perceivedTeam;
        m.x = u->x;
        m.z = u->z;
        m.sight = u->type ? u->type->sight : 0;
        m.kind = u->kind;
        m.handle = u->handle;
        m.type = u->type;
        // Strength is asked for only for units neither on nor seen as the team; other units keep
        // the default.
        if (u->team != id && u->perceivedTeam != id) m.strength = AI_Match_Get_Unit_Strength(u, team);
        in.units.push_back(m);
    }
    for (PlannerBuildingRecord* b : ScheduleGlue_Buildings(-1)) {
        MapBuildingInput m;
        m.team = b->team;
        m.perceivedTeam = b->perceivedTeam;
        m.x = b->x;
        m.z = b->z;
        m.sight = ScheduleGlue_SightOf(b->object ? b->object->objClass : nullptr);
        m.buildingIndex = b->type ? b->type->buildingIndex : -1;
        in.buildings.push_back(m);
    }
    for (GameObject* object : GameObject_List()) {
        // Skips objects whose handle no longer maps back to them.
        if (!object || GameObject::FromHandle(object->GetObjHandle()) != object) continue;
        if (Sig(object, "SCRP")) {
            const Vector p = object->GetPosition();
            in.scrap.push_back({ScheduleGlue_ToStrategicX(p.x), ScheduleGlue_ToStrategicZ(p.z)});
        } else if (Sig(object, "SCAV") && object->team == id) {
            // The team's scavengers without a ScavengerProcess are skipped, and a target counts
            // only when its y is above 0.
            auto* scav = dynamic_cast<ScavengerProcess*>(object->aiProcess);
            if (!scav) continue;
            const Vector t = scav->ScrapTarget();
            if (t.y > 0.0f) in.scrapTargets.push_back({ScheduleGlue_ToStrategicX(t.x), ScheduleGlue_ToStrategicZ(t.z)});
        }
    }
    return in;
}

void AI_Team_Compute_Mapgrid(AI_Team* team) {
    // Gathers and computes only once the grid exists.
    if (team && team->grid) StratMap_Compute(team, StratMap_Gather(team));
}

void StratMap_Compute(AI_Team* team, const MapInputs& in) {
    TeamGrid* g = team ? team->grid : nullptr;
    if (!g) return;
    const AIP& plan = PlanOf(team);
    const int id = team->teamId;
    // 1. Fresh values; perimeter and siege state go on.
    for (MapCell* c : g->cells) c->ResetValues();
    team->enemyUnitsSeen = 0;
    team->mostEnemiesInACell = 0;
    team->highestThreat = 0;
    // 2. Units: own ones scout, enemies count only where the team has looked.
    for (const MapUnitInput& u : in.units) {
        MapCell* cell = CellAt(team, u.x, u.z);
        // Own units scout as they are met, so an enemy counts only if its cell is already scouted,
        // by an earlier pass or by an own unit earlier in the list.
        if (u.team == id) {
            StratMap_ScoutAround(team, u.x, u.z, u.sight);
            if (cell) ++cell->ownUnits;
            continue;
        }
        // Units seen as the team are skipped; groundStrength grows only for units whose kind is
        // not 0.
        if (u.perceivedTeam == id || !cell || g->scouted[g->Index(cell->row, cell->column)] == 0) continue;
        ++cell->enemyUnits;
        cell->lastEnemyType = u.type;
        cell->lastEnemy = u.handle;
        if (u.kind != 0) cell->groundStrength += u.strength;
        ++team->enemyUnitsSeen;
        team->mostEnemiesInACell = std::max(team->mostEnemiesInACell, cell->enemyUnits);
    }
    // 3. Producing buildings.
    for (const MapBuildingInput& b : in.buildings) {
        MapCell* cell = CellAt(team, b.x, b.z);
        const int32_t index = b.buildingIndex;
        // The weight is the plan's multiplier for the building's slot, 1 without a plan and 0 for
        // an index outside the slots; enemy buildings count without any scouting.
        const float weight = index >= 0 && index < kAipBuildingSlots ? (team->aip ? plan.buildingMultipliers[index] : 1.0f) : 0.0f;
        if (b.team == id) {
            StratMap_ScoutAround(team, b.x, b.z, b.sight);
            if (cell) cell->ownBuilding += weight;
        } else if (b.perceivedTeam != id && cell) {
            cell->enemyBuilding += weight;
        }
    }
    // 4. Threat.
    for (MapCell* c : g->cells) {
        // Threat is groundUnitThreat per enemy unit, e.g. 3 units at 5 each give 15.
        c->threat = plan.groundUnitThreat * c->enemyUnits;
        team->highestThreat = std::max(team->highestThreat, c->threat);
    }
    // 5. Scrap, the scavengers' targets and the team's areas of interest.
    for (const auto& [x, z] : in.scrap)
        if (MapCell* c = CellAt(team, x, z)) {
            c->scripted += 1;
            c->regionMin = c->regionMax = 1;
        }
    for (const auto& [x, z] : in.scrapTargets)
        if (MapCell* c = CellAt(team, x, z)) {
            c->scripted += 3;
            c->regionMin = c->regionMax = 1;
        }
    const int32_t* interesting = AOI_GetValueGrid(id, true);
    const int32_t* force = AOI_GetForceGrid(id);
    const int32_t* boring = AOI_GetValueGrid(id, false);
    for (MapCell* c : g->cells) {
        const size_t i = g->Index(c->row, c->column);
        // AOI values add to scripted and, when a force grid exists, replace the region forces; a
        // boring cell is checked afterwards, so it wins and reads as empty with kClearedScripted.
        if (interesting && interesting[i] != 0) {
            c->scripted += interesting[i];
            if (force) c->regionMin = c->regionMax = force[i];
        }
        if (boring && boring[i] != 0) {
            c->threat = c->enemyUnits = c->groundStrength = 0;
            c->enemyBuilding = c->ownBuilding = 0.0f;
            c->regionMin = c->regionMax = 0;
            c->scripted = kClearedScripted;
        }
    }
    // 6. Relaxation: threat spreads to the neighbours (over flat copies of the cells' threat).
    if (plan.relaxationCycles > 0) {
        const int32_t rows = g->rows, cols = g->columns;
        const double coeff = plan.relaxationCoefficient;
        // Two work buffers kept in the grid are reused between passes; each cycle reads cur and
        // writes next, so every cell in a cycle sees the same starting values.
        std::vector<int32_t>& cur = g->threatWork[0];
        std::vector<int32_t>& next = g->threatWork[1];
        cur.resize(g->cells.size());
        for (size_t i = 0; i < g->cells.size(); ++i) cur[i] = g->cells[i]->threat;
        for (int32_t cycle = 0; cycle < plan.relaxationCycles; ++cycle) {
            // Each cell keeps its threat and adds every neighbour's threat times the coefficient,
            // divided by 1.41 for diagonals and truncated per neighbour. E.g. coefficient 0.5 and
            // a lone threat of 10: side neighbours get 5, diagonals int(5 / 1.41) = 3, and the
            // centre stays 10 in the first cycle.
            next = cur;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < cols; ++c) {
                    int32_t sum = 0;
                    for (int32_t dr = -1; dr <= 1; ++dr) {
                        const int32_t nr = r + dr;
                        if (nr < 0 || nr >= rows) continue;
                        const int32_t* row = cur.data() + static_cast<size_t>(nr) * static_cast<size_t>(cols);
                        for (int32_t dc = -1; dc <= 1; ++dc) {
                            const int32_t nc = c + dc;
                            if ((dr == 0 && dc == 0) || nc < 0 || nc >= cols) continue;
                            const double d = dr != 0 && dc != 0 ? 1.41 : 1.0;
                            sum += static_cast<int32_t>(row[nc] * coeff / d);
                        }
                    }
                    int32_t& v = next[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
                    v += sum;
                    // highestThreat follows the relaxed values, so the 't' map dump scales against
                    // them.
                    team->highestThreat = std::max(team->highestThreat, v);
                }
            cur.swap(next);
        }
        // relaxedThreat is written only here, so with no cycles it stays 0 from the reset.
        for (size_t i = 0; i < g->cells.size(); ++i) g->cells[i]->relaxedThreat = g->cells[i]->threat = cur[i];
    }
    // 7. The base and the distances from it.
    for (MapCell* c : g->cells) g->inBase[g->Index(c->row, c->column)] = c->ownBuilding > 0.0f ? 1 : 0;
    // Cells with own buildings seed the base distance.
    g->largestBaseDistance = Distances(*g, g->inBase, g->baseDistance);
    // 8. The distances from the scouted area.
    Distances(*g, g->scouted, g->exploreDistance);
    // 9. Every cell becomes a goal, once.
    if (!team->goalsRegistered && team->scheduler) {
        // The flag makes registration happen on the first pass that has a scheduler; later passes
        // only update the cells in place.
        for (MapCell* c : g->cells) team->scheduler->AddGoal(c);
        team->goalsRegistered = true;
    }
}

void AI_Team_Update_Squads(AI_Team* team) {
    TeamGrid* g = team ? team->grid : nullptr;
    if (!g) return;
    // Cell squads are rebuilt from nothing on every call, so unsquadded units in one cell join one
    // new squad per call.
    std::fill(g->cellSquads.begin(), g->cellSquads.end(), nullptr);
    // Gathering the units into squads leaves the unit list as it is.
    for (UnitRecord* u : LinklistItems<UnitRecord>(team->units)) {
        const int32_t r = u->z / kStrategicCell, c = u->x / kStrategicCell;
        // Every unit scouts and is refreshed, even one already in a squad or outside the grid.
        StratMap_ScoutAround(team, u->x, u->z, u->type ? u->type->sight : 0);
        ScheduleGlue_RefreshUnitRecord(u);
        if (u->squad) continue;
        if (!g->Inside(r, c)) continue;
        Squad*& cellSquad = g->cellSquads[g->Index(r, c)];
        if (!cellSquad) {
            cellSquad = Squad_Create(team);
            // The squad list is deduplicated both before and after the append.
            Squads_RemoveDuplicates(&team->squads);
            Linklist_AddTail(&team->squads, cellSquad);
            Squads_RemoveDuplicates(&team->squads);
        }
        Squad_AddUnit(cellSquad, u);
    }
}

void StratMap_ForgetSquad(AI_Team* team, const Squad* squad) {
    if (!team || !team->grid) return;
    // Clears every cell slot holding the squad, so a later unit in that cell makes a fresh squad.
    for (Squad*& s : team->grid->cellSquads)
        if (s == squad) s = nullptr;
}

void StratMap_RecordPriorities(AI_Team* team, double* lowest, double* highest) {
    if (!team || !team->grid) return;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (MapCell* c : team->grid->cells) {
        // Every cell's priority is copied for the 'p' map dump; only priorities above -5e8 set the
        // bounds (NaN fails the test), and both bounds stay 0 when none does.
        c->secondPriority = c->priority;
        if (!(c->priority > -5e8f)) continue;
        lo = any ? std::min(lo, static_cast<double>(c->priority)) : c->priority;
        hi = any ? std::max(hi, static_cast<double>(c->priority)) : c->priority;
        any = true;
    }
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
}

void StratMap_NoteOwnBuilding(AI_Team* team, int32_t x, int32_t z) {
    if (!team || !team->grid) return;
    const int32_t r = z / kStrategicCell, c = x / kStrategicCell;
    // Each bound is asserted; a failed assertion leaves highestOwnBuilding unchanged.
    if (!DR_ASSERT(r >= 0) || !DR_ASSERT(c >= 0) || !DR_ASSERT(r < team->grid->rows) || !DR_ASSERT(c < team->grid->columns))
        return;
    // highestOwnBuilding only grows here.
    team->highestOwnBuilding = std::max(team->highestOwnBuilding, StratMap_Cell(team, r, c)->ownBuilding);
}

// ---- perimeter claims -------------------------------------------------------------------------

namespace {

// Only perimeter and defend-base cells take part in claims.
bool Defended(const MapCell* c) { return c && (c->kind == kGoalPerimeter || c->kind == kGoalDefendBase); }

// Removes the claim on one neighbour from the centre's side; the neighbour is freed only if it is
// still lent (state 2), and its squad is sent back to its own cell.
void ReleaseNeighbour(MapCell* centre, const Neighbour& n) {
    MapCell* o = StratMap_Cell(centre->team, centre->row + n.dr, centre->column + n.dc);
    centre->perimeterBits &= ~n.bit;
    if (!o || o->perimeterState != 2) return;
    o->perimeterState = 0;
    o->perimeterBits = 0;
    if (o->squad) SquadSend(o->squad, o);
}

// Releases each neighbour whose direction bit the centre holds.
void ReleaseAll(MapCell* centre) {
    for (const Neighbour& n : kNeighbours)
        if (centre->perimeterBits & n.bit) ReleaseNeighbour(centre, n);
}

}  // namespace

void StratMap_PerimeterClaim(int team, float x, float z, bool strategic, float attackerX, float attackerZ,
                             GameObject* attacker) {
    // perimeterState 0 is free, 1 marks a centre under attack and 2 a neighbour lent to a centre;
    // a centre's perimeterBits name the neighbours it holds, a lent cell's bits name its centre.
    // Team 1 makes no claim.
    if (team == 1) return;
    AI_Team* t = AI_TeamOf(team);
    // Positions are strategic coordinates unless strategic is false, when they are converted
    // first.
    const int32_t sx = strategic ? static_cast<int32_t>(x) : ScheduleGlue_ToStrategicX(x);
    const int32_t sz = strategic ? static_cast<int32_t>(z) : ScheduleGlue_ToStrategicZ(z);
    MapCell* centre = CellAt(t, sx, sz);
    if (!Defended(centre)) return;
    // Every attack on a defended cell refreshes lastAttack, even when it is already a centre,
    // which delays its expiry.
    centre->lastAttack = Clock_GetTime();
    if (centre->perimeterState == 1) return;
    if (centre->perimeterState == 2) {
        // Claimed as a neighbour: the claim goes back to its centre first.
        for (const Neighbour& n : kNeighbours) {
            if (!(centre->perimeterBits & n.bit)) continue;
            if (MapCell* owner = StratMap_Cell(t, centre->row + n.dr, centre->column + n.dc))
                for (const Neighbour& back : kNeighbours)
                    if (back.dr == -n.dr && back.dc == -n.dc) ReleaseNeighbour(owner, back);
        }
        centre->perimeterState = 0;
        centre->perimeterBits = 0;
    }
    centre->perimeterState = 1;
    // Only free defended neighbours with a squad are claimed. E.g. centre (5,5) claiming (4,5)
    // through the up entry sets kDirUp in the centre and kDirDown in the neighbour, whose squad
    // then attacks.
    for (const Neighbour& n : kNeighbours) {
        MapCell* o = StratMap_Cell(t, centre->row + n.dr, centre->column + n.dc);
        if (!o || !o->squad || o->perimeterState != 0 || !Defended(o)) continue;
        o->perimeterState = 2;
        o->perimeterBits = n.back;
        OrderSquadToAttack(o->squad, attacker);
        centre->perimeterBits |= n.bit;
    }
    const int32_t ax = strategic ? static_cast<int32_t>(attackerX) : ScheduleGlue_ToStrategicX(attackerX);
    const int32_t az = strategic ? static_cast<int32_t>(attackerZ) : ScheduleGlue_ToStrategicZ(attackerZ);
    // The centre's own squad attacks only when the attacker stands in the centre cell.
    if (CellAt(t, ax, az) == centre && centre->squad) OrderSquadToAttack(centre->squad, attacker);
}

void StratMap_PerimeterExpiry(AI_Team* team) {
    if (!team || !team->grid) return;
    const float now = Clock_GetTime();
    for (MapCell* c : team->grid->cells) {
        // A centre is released once more than kPerimeterExpirySeconds pass without an attack and
        // no enemy unit or building remains; each lent neighbour goes back to its own goal.
        if (c->perimeterState != 1 || !(now - c->lastAttack > kPerimeterExpirySeconds)) continue;
        if (c->enemyUnits != 0 || c->enemyBuilding > 0.00001f) continue;
        ReleaseAll(c);
        c->perimeterState = 0;
        c->perimeterBits = 0;
    }
}

// ---- scripted regions -------------------------------------------------------------------------

void AI_RegionTweak(int team, int32_t value, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    PlannerLog_Printf(kPlannerLogTrace, "AI_RegionTweak team %d, value %d (%d, %d) -> (%d, %d)\n", team, value, x1, z1, x2, z2);
    AI_Team* t = AI_TeamOf(team);
    TeamGrid* g = t ? t->grid : nullptr;
    if (!g || g->rows == 0 || g->columns == 0) return;
    // The rectangle is in strategic coordinates, clamped to the grid; x1 and z1 must be the low
    // corner, since a reversed rectangle covers no cells. scripted is overwritten, not added to.
    const int32_t r0 = std::max(0, z1 / kStrategicCell), r1 = std::min(g->rows - 1, z2 / kStrategicCell);
    const int32_t c0 = std::max(0, x1 / kStrategicCell), c1 = std::min(g->columns - 1, x2 / kStrategicCell);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) g->cells[g->Index(r, c)]->scripted = value;
    PlannerLog_Printf(kPlannerLogTrace, "\n");
    PlannerLog_Printf(kPlannerLogTrace, "\n");
    // Logs the whole grid's scripted values, one row per line.
    for (int32_t r = 0; r < g->rows; ++r) {
        std::string line;
        for (int32_t c = 0; c < g->columns; ++c) {
            char v[16];
            std::snprintf(v, sizeof v, " %4d", g->cells[g->Index(r, c)]->scripted);
            line += v;
        }
        PlannerLog_Printf(kPlannerLogTrace, "  %s\n", line.c_str());
    }
    PlannerLog_Printf(kPlannerLogTrace, "AI_RegionTweak Ends");
}

// ---- debug displays ---------------------------------------------------------------------------

std::vector<std::string> StratMap_CellDump(const MapCell* c) {
    // A null cell gives one line; otherwise the team, column then row, kind and the cell's values.
    std::vector<std::string> out;
    if (!c) {
        Log(out, "Invalid Cell: NULL Pointer");
        return out;
    }
    // Only the first seven kinds have names here; recon and resource cells show UNDEFINED.
    static const char* const kTypes[] = {"Goal Type: NO_GOAL",     "Goal Type: DEFEND_BASE",       "Goal Type: ATTACK_TROOPS",
                                         "Goal Type: SEIGE",       "Goal Type: EXPLORATION",       "Goal Type: MANUALLY SCRIPTED",
                                         "Goal Type: PERIMETER"};
    Log(out, "TEAM %d.  GRIDCELL ( %d, %d):", c->team ? c->team->teamId : 0, c->column, c->row);
    Log(out, "%s", c->kind >= 0 && c->kind <= kGoalPerimeter ? kTypes[c->kind] : "Goal Type: UNDEFINED");
    Log(out, "Priority: %f", static_cast<double>(c->priority));
    Log(out, "Threat: %d              Enemy Units:  %d", c->threat, c->enemyUnits);
    Log(out, "Our Units:  %d", c->ownUnits);
    Log(out, "Ground Strength: %d", c->groundStrength);
    Log(out, "Enemy Buildings: %f     Ours: %f", static_cast<double>(c->enemyBuilding), static_cast<double>(c->ownBuilding));
    Log(out, "Scripted Value:  %d", c->scripted);
    Log(out, "Distance from Base: %d", c->BaseDistance());
    Log(out, "%s", c->Scouted() ? "SCOUTED" : "UNEXPLORED");
    if (c->ownBuilding > 0.0f) Log(out, "IN BASE");
    if (c->squad) Log(out, "SQUAD: %d", c->squad->number);
    else Log(out, "SQUAD: None");
    return out;
}

std::vector<std::string> StratMap_CellDump(int team, int32_t row, int32_t column) {
    const AI_Team* t = AI_TeamOf(team);
    // "Invalid Cell Number" needs a grid; a missing team or grid falls through to the null-pointer
    // line.
    if (t && t->grid && !t->grid->Inside(row, column)) {
        std::vector<std::string> out;
        Log(out, "Invalid Cell Number");
        return out;
    }
    return StratMap_CellDump(StratMap_Cell(t, row, column));
}

std::vector<std::string> StratMap_MapDump(int team, char mode) {
    std::vector<std::string> out;
    const AI_Team* t = AI_TeamOf(team);
    const TeamGrid* g = t ? t->grid : nullptr;
    // No lines at all without a team grid.
    if (!g) return out;
    Log(out, "MAP for team %d", team);
    double lo = 0.0, hi = 0.0;
    if (t->scheduler) {
        lo = t->scheduler->lowestPriority;
        hi = t->scheduler->highestPriority;
    }
    for (int32_t r = 0; r < g->rows; ++r) {
        std::string line;
        for (int32_t col = 0; col < g->columns; ++col) {
            const MapCell* c = g->cells[g->Index(r, col)];
            char ch = '*';
            // One character per cell: 'b' base distance 0-9, 'g' the goal letter, 'p' the copied
            // priority scaled between the scheduler's bounds, 's' the sign of scripted, 't' threat
            // scaled to highestThreat; any other mode gives '*'.
            switch (mode) {
            case 'b': {
                const int32_t d = c->BaseDistance();
                ch = d >= 0 && d < 10 ? static_cast<char>('0' + d) : '*';
                break;
            }
            case 'g': ch = c->kind >= 0 && c->kind <= kGoalPerimeter ? kGoalLetters[c->kind] : '*'; break;
            case 'p': {
                // Equal bounds leave nothing to scale.
                int v = 0;
                // E.g. bounds 0 and 90 with a priority of 45 give 4.5, truncated to '4'; values
                // outside the bounds clamp to '0' or '9'.
                if (hi > lo) v = static_cast<int>((c->secondPriority - lo) * 9.0 / (hi - lo));
                ch = static_cast<char>('0' + std::clamp(v, 0, 9));
                break;
            }
            case 's': ch = c->scripted < 0 ? '-' : c->scripted == 0 ? '=' : '+'; break;
            case 't': {
                int v = 0;
                // E.g. threat 5 with a highest of 10 gives 45 / 10 = 4.
                if (t->highestThreat > 0) v = c->threat * 9 / t->highestThreat;
                ch = static_cast<char>('0' + std::clamp(v, 0, 9));
                break;
            }
            default: break;
            }
            line += ch;
        }
        Log(out, "%s", line.c_str());
    }
    return out;
}

std::vector<std::string> StratMap_PlanParameters(int team) {
    std::vector<std::string> out;
    const AI_Team* t = AI_TeamOf(team);
    // No lines without a plan.
    if (!t || !t->aip) return out;
    const AIP& p = *t->aip;
    Log(out, "AIP Parameters:");
    Log(out, "---------------");
    Log(out, "Threat:              %d", p.threatPriority);
    Log(out, "Distance:            %d", p.distancePriority);
    Log(out, "Defend Base:         %d", p.defendBuildingsPriority);
    Log(out, "Defend Perimeter:    %d", p.perimeterPriority);
    Log(out, "Attack Enemy Base:   %d", p.attackEnemyBasePriority);
    Log(out, "Persistence:         %d", p.persistencePriority);
    Log(out, "Exploration:         %d", p.explorationPriority);
    Log(out, "Scripted:            %d", p.scriptedPriority);
    Log(out, "Match:    %lf-> %lf", p.minMatchingForceRatio, p.maxMatchingForceRatio);
    Log(out, "Defend Forces: %d->%d", p.minBuildingDefenseForce, p.maxBuildingDefenseForce);
    Log(out, "Perimeter Frc: %d->%d", p.minPerimeterForce, p.maxPerimeterForce);
    Log(out, "Explore Force: %d->%d", p.minExplorationForce, p.maxExplorationForce);
    Log(out, "Cycles, Coeff: %d, %f", p.relaxationCycles, static_cast<double>(p.relaxationCoefficient));
    Log(out, "Recompute:           %d cycles", p.recomputeStrategyPeriod);
    return out;
}

std::vector<std::string> StratMap_Change(int team, const char* name, int32_t value) {
    std::vector<std::string> out;
    AI_Team* t = AI_TeamOf(team);
    if (!t || !t->aip || !name) return out;
    AIP& p = *t->aip;
    // The integer table is searched first; a known name logs old and new values and returns, and
    // an unknown name logs only this line.
    Log(out, "CHANGING %s %d", name, value);
    struct IntSetting {
        const char* name;
        int32_t AIP::*field;
        const char* label;
    };
    static const IntSetting kInts[] = {
        {"threat", &AIP::threatPriority, "Threat:              %d"},
        {"distance", &AIP::distancePriority, "Distance:            %d"},
        {"defend", &AIP::defendBuildingsPriority, "Defend Base:         %d"},
        {"attack", &AIP::attackEnemyBasePriority, "Attack Enemy Base:   %d"},
        {"persist", &AIP::persistencePriority, "Persistence:         %d"},
        {"explore", &AIP::explorationPriority, "Exploration:         %d"},
        {"scripted", &AIP::scriptedPriority, "Scripted:            %d"},
        {"min_defend", &AIP::minBuildingDefenseForce, "Min Defend:          %d"},
        {"cycles", &AIP::relaxationCycles, "Relax Cycles:        %d"},
        {"period", &AIP::recomputeStrategyPeriod, "Recompute Period:   %d cycles"},
    };
    for (const IntSetting& s : kInts) {
        if (std::strcmp(name, s.name) != 0) continue;
        char text[96];
        // The label is the format for both the old and new lines.
        std::snprintf(text, sizeof text, s.label, p.*s.field);
        Log(out, "Old %s", text);
        p.*s.field = value;
        std::snprintf(text, sizeof text, s.label, p.*s.field);
        Log(out, "New %s", text);
        return out;
    }
    // max_defend logs both values with the same label, old first.
    if (std::strcmp(name, "max_defend") == 0) {
        Log(out, "Max Defend:          %d", p.maxBuildingDefenseForce);
        p.maxBuildingDefenseForce = value;
        Log(out, "Max Defend:          %d", p.maxBuildingDefenseForce);
    } else if (std::strcmp(name, "min_match") == 0 || std::strcmp(name, "max_match") == 0) {
        // The second letter tells min_match from max_match.
        const bool min = name[1] == 'i';
        double& field = min ? p.minMatchingForceRatio : p.maxMatchingForceRatio;
        const char* label = min ? "Min Match" : "Max Match";
        Log(out, "Old %s:           %lf", label, field);
        // Ratios and the coefficient arrive in tenths: a value of 15 sets 1.5.
        field = value * 0.1;
        Log(out, "New %s:           %lf", label, field);
    } else if (std::strcmp(name, "coeff") == 0) {
        Log(out, "Old Relax Coefficient:   %f", static_cast<double>(p.relaxationCoefficient));
        p.relaxationCoefficient = static_cast<float>(value * 0.1);
        Log(out, "New Relax Coefficient:   %f", static_cast<double>(p.relaxationCoefficient));
    }
    return out;
}
