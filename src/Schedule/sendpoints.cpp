/*
 * Works out which of five send points in each strategic-grid cell can be reached, and orders
 * squads toward those points. Cells queued by SendPoints_Request are handled by a process attached
 * to the current mission. Each call to its Execute tests one point against blocked path-grid cells
 * and a path from the reference point, and clears that point's bit in the cell's mask on failure.
 * SquadSend drops lost units from a squad and sends wingmen after the cell's last enemy. Turret
 * tanks hold or walk to enabled points, and the rest go to one group point. A cell with no usable
 * point gets a "bad" path and area. The masks and the queue live in one module-wide state that the
 * process saves and loads.
 */
#include "Schedule/sendpoints.h"

#include <algorithm>
#include <cstdio>

#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/plannerlog.h"
#include "Schedule/schedglue.h"
#include "Schedule/scheduler.h"
#include "Schedule/stratmap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "platform/random.h"

namespace {

constexpr int32_t kCmdGoTo = 3;
constexpr int32_t kCmdAttack = 4;
constexpr int32_t kCmdPatrol = 22;
constexpr float kHoldRange2 = 625.0f;  // 25 m, squared
// Bit p stands for send point p, so 31 sets bits 0 to 4, one for each of the five points.
constexpr int32_t kAllPoints = 31;
// The largest map: 80 zones of 1280 m a side, in 256 m cells.
constexpr int32_t kMaxCells = 400 * 400;
// Fractions of a cell from its minimum corner: the centre, then the four quarter points.
constexpr float kPointOffsets[kSendPoints][2] = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};

// A cell queued for testing; spent once all five of its points are tested, and dropped from the
// queue's front later.
struct Waiting {
    int32_t row, column;
    bool spent;
};

// masks holds one entry per cell in row-major order, with -1 for a cell not yet worked out.
struct SendPointState {
    int32_t rows = 0, columns = 0;
    std::vector<int32_t> masks;
    std::vector<Waiting> waiting;
    SendPointProcess* process = nullptr;
};
SendPointState g;

bool Inside(int32_t row, int32_t column) { return row >= 0 && column >= 0 && row < g.rows && column < g.columns; }
// Row-major: with 10 columns, row 2 column 3 is entry 23.
size_t Index(int32_t row, int32_t column) { return static_cast<size_t>(row) * static_cast<size_t>(g.columns) + static_cast<size_t>(column); }

bool Sig(const UnitRecord* u, const char* text) {
    return u && u->object && u->object->objClass && u->object->objClass->signature == Signature(text);
}

// A position on a path-grid cell of class 11 or 12 counts as blocked, and its point is disabled
// without a path query.
bool Blocked(const Vector& p) {
    const int cls = PathGrid_CellClass(PathGrid_GetCellAt(p.x, p.z));
    return cls == 11 || cls == 12;
}

// The mask as the senders read it: -1 (not worked out yet) counts as every point; bits past the
// five points (a loaded file may hold any value) count for nothing.
int32_t UsableMask(int32_t row, int32_t column) {
    int32_t mask = SendPoints_Mask(row, column);
    if (mask == -1) {
        PlannerLog_Printf(kPlannerLogSquadErrors, "gridLayout == -1\n");
        mask = kAllPoints;
    }
    return mask & kAllPoints;
}

}  // namespace

// ---- the layouts --------------------------------------------------------------------------------

void SendPoints_Setup(int32_t rows, int32_t columns) {
    // Negative sizes become 0, so Inside then rejects every cell.
    g.rows = std::max(0, rows);
    g.columns = std::max(0, columns);
    // A loaded array of another size cannot belong to this map: it is worked out again.
    const size_t n = static_cast<size_t>(g.rows) * static_cast<size_t>(g.columns);
    // Masks of the same size are kept, so those just loaded survive the setup.
    if (g.masks.size() != n) g.masks.assign(n, -1);
    g.waiting.clear();
    // The process's cell is off the new grid, so its next Execute takes the next waiting cell.
    if (g.process && !Inside(g.process->row, g.process->col)) g.process->row = g.process->col = -1;
}

void SendPoints_Clear() {
    g.rows = g.columns = 0;
    g.masks.clear();
    g.waiting.clear();
}

int32_t SendPoints_Rows() { return g.rows; }
int32_t SendPoints_Columns() { return g.columns; }
// A cell outside the grid reads as 0, no usable point.
int32_t SendPoints_Mask(int32_t row, int32_t column) { return Inside(row, column) ? g.masks[Index(row, column)] : 0; }
void SendPoints_SetMask(int32_t row, int32_t column, int32_t mask) {
    if (Inside(row, column)) g.masks[Index(row, column)] = mask;
}

void SendPoints_Request(int32_t row, int32_t column) {
    // Only cells not worked out yet are queued, and each one at most once while its entry is
    // unspent.
    if (!Inside(row, column) || g.masks[Index(row, column)] != -1) return;
    for (const Waiting& w : g.waiting)
        if (w.row == row && w.column == column && !w.spent) return;
    g.waiting.push_back({row, column, false});
}

size_t SendPoints_Waiting() {
    return static_cast<size_t>(std::count_if(g.waiting.begin(), g.waiting.end(), [](const Waiting& w) { return !w.spent; }));
}

// With a cell of 256, minX 0 and column 2, point 1 lies at x = 512 + 0.25 * 256 = 576.
Vector SendPoints_Position(int32_t row, int32_t column, int point) {
    const int p = std::clamp(point, 0, kSendPoints - 1);
    const PlannerBounds& b = ScheduleGlue_Bounds();
    const float cell = static_cast<float>(kStrategicUnit * kStrategicCell);
    return Vector{static_cast<float>(b.minX) + column * cell + kPointOffsets[p][0] * cell, 0.0f,
                  static_cast<float>(b.minZ) + row * cell + kPointOffsets[p][1] * cell};
}

void SendPoints_MarkBad(int team, int32_t row, int32_t column) {
    char label[48];
    std::snprintf(label, sizeof label, "bad_%d_%d", column, row);
    // One path and one area per cell, however often the cell is asked for.
    if (AiPath_Find(label)) return;
    const PlannerBounds& b = ScheduleGlue_Bounds();
    const float cell = static_cast<float>(kStrategicUnit * kStrategicCell);
    const float x = static_cast<float>(b.minX) + column * cell, z = static_cast<float>(b.minZ) + row * cell;
    auto* path = new AiPath(label, 2);
    // Two points measured from the cell's minimum corner; the AOI ties the path to the team.
    path->points = {{x + 64.0f, z + 64.0f}, {x + 192.0f, z + 192.0f}};
    new AOI(path, team, false, true, 0, 0);
}

// ---- the send-point process ---------------------------------------------------------------------

SendPointProcess::SendPointProcess() { g.process = this; }

SendPointProcess::~SendPointProcess() {
    // Clears the module's pointer only if a later process has not replaced this one.
    if (g.process == this) g.process = nullptr;
}

const FactoryReg* SendPointProcess::GetFactory() const { return Factory_Find("FindSendPoints"); }

void SendPointProcess::Execute() {
    // With no cell in hand, spent entries are dropped from the front and the first waiting cell is
    // taken from point 0.
    if (!Inside(row, col)) {
        row = col = -1;
        while (!g.waiting.empty() && g.waiting.front().spent) g.waiting.erase(g.waiting.begin());
        if (g.waiting.empty()) return;
        row = g.waiting.front().row;
        col = g.waiting.front().column;
        next = 0;
    }
    int32_t& mask = g.masks[Index(row, col)];
    // At the first point, an untested cell's -1 becomes 31, so the tests can only clear bits;
    // stray high bits from a load go too.
    if (next == 0) mask &= kAllPoints;
    // Paths start at the reference point, so it is moved off a blocked cell first.
    if (Blocked(ScheduleGlue_ReferencePoint())) ScheduleGlue_RefreshReferencePoint();
    const Vector point = SendPoints_Position(row, col, next);
    bool enabled = !Blocked(point);
    // Until the path planner is ready, an unblocked point stays enabled without a path test.
    if (enabled && PathPlanner_IsReady()) {
        PathResult* result = PathPlanner_FindPath(ScheduleGlue_ReferencePoint(), point);
        enabled = (result->status & kPathFailed) == 0;
        PathResult_Release(result);
    }
    if (!enabled) mask &= ~(1 << next);
    // One point per call; row, col and next carry the work to the next call and are saved with it.
    if (++next < kSendPoints) return;
    // Every entry for this cell is spent, duplicates included.
    for (Waiting& w : g.waiting)
        if (w.row == row && w.column == col) w.spent = true;
    row = col = -1;
    next = 0;
}

bool SendPointProcess::Save(FILE* stream) {
    const auto n = static_cast<int32_t>(g.masks.size());
    // The count goes before the raw mask block so that Load can size its buffer.
    return Field_WriteInt(stream, row, "row") && Field_WriteInt(stream, col, "col") && Field_WriteInt(stream, next, "i") &&
           Field_WriteInt(stream, n, "n") &&
           Field_WriteInt(stream, g.masks.data(), g.masks.size() * sizeof(int32_t), "sendPoints") && AiProcess::Save(stream);
}

bool SendPointProcess::Load() {
    int32_t n = 0;
    if (!Field_ReadInt("row", &row) || !Field_ReadInt("col", &col) || !Field_ReadInt("i", &next) || !Field_ReadInt("n", &n))
        return false;
    // Counts outside 0 to kMaxCells fail the load.
    if (n < 0 || n > kMaxCells) return false;
    // Reads into a fresh vector, so a failed load leaves the current masks unchanged.
    std::vector<int32_t> masks(static_cast<size_t>(n), -1);
    if (!Field_ReadInt("sendPoints", masks.data(), masks.size() * sizeof(int32_t))) return false;
    if (!AiProcess::Load()) return false;
    // An out-of-range point index restarts the cell at point 0; Execute checks row and col with
    // Inside.
    if (next < 0 || next >= kSendPoints) next = 0;
    g.masks = std::move(masks);
    g.process = this;
    return true;
}

bool SendPointProcess::PostLoad() { return AiProcess::PostLoad(); }

// The existing process is reused; otherwise its constructor registers the new one. Without a
// current mission there is none.
SendPointProcess* SendPoints_EnsureProcess() {
    if (g.process) return g.process;
    AiMission* mission = AiMission::GetCurrent();
    if (!mission) return nullptr;
    auto* p = new SendPointProcess;
    p->Attach(mission, nullptr);
    return p;
}

SendPointProcess* SendPoints_Process() { return g.process; }

void SendPoints_Register() {
    Registration_SetCreate("FindSendPoints", []() -> sObject* { return new SendPointProcess; });
}

void SendPoints_Reset() {
    SendPoints_Clear();
    // The process is forgotten here, not deleted.
    g.process = nullptr;
}

// ---- sending ------------------------------------------------------------------------------------

void SquadSend(Squad* squad, MapCell* cell) {
    if (!squad || !cell || squad->units.count == 0) return;
    // The team comes from the squad's owner, else from the cell's team, else it is 0.
    const int team = squad->owner ? squad->owner->teamId : cell->team ? cell->team->teamId : 0;
    // 1. Units that died, lost their brain or changed sides leave the squad.
    //    One that leaves the squad leaves index i to the one after it.
    for (int i = 0; i < squad->units.count;) {
        UnitRecord* u = Linklist_At<UnitRecord>(squad->units, i);
        GameObject* o = GameObject::FromHandle(u->handle);
        // A handle that no longer resolves to the recorded object, a lost AI process or another
        // team removes the unit.
        if (!o || o != u->object || !o->aiProcess || o->team != team) Squad_RemoveUnit(squad, u);
        else ++i;
    }
    if (squad->units.count > kSquadSendLimit)
        PlannerLog_Printf(kPlannerLogSquadErrors, "Squad Send: unitCount(%d)\n", squad->units.count);
    // Only the first kSquadSendLimit units get orders; the rest keep whatever they had.
    const size_t count = static_cast<size_t>(std::min(squad->units.count, kSquadSendLimit));
    std::vector<UnitRecord*> units(count);
    for (size_t i = 0; i < count; ++i) units[i] = Linklist_At<UnitRecord>(squad->units, static_cast<int>(i));
    // marked means the unit still needs an order. In the cell, only turret tanks that are not
    // deployed stay marked; the others keep their current orders.
    std::vector<bool> marked(count, true);
    for (size_t i = 0; i < count; ++i) {
        const UnitRecord* u = units[i];
        // Unit positions are in strategic units, so dividing by kStrategicCell gives the cell.
        const bool inCell = u->x / kStrategicCell == cell->column && u->z / kStrategicCell == cell->row;
        if (!inCell) continue;
        auto* craft = dynamic_cast<Craft*>(u->object);
        const bool turretTank = Sig(u, "TTNK");
        if (!turretTank || (craft && craft->IsDeployed())) marked[i] = false;
    }
    // 2. Wingmen go for the last enemy seen in a contested cell.
    if (cell->kind == kGoalAttackTroops || cell->kind == kGoalSiege) {
        GameObject* enemy = GameObject::FromHandle(cell->lastEnemy);
        bool anyWing = false;
        for (size_t i = 0; i < count; ++i) anyWing = anyWing || (marked[i] && Sig(units[i], "WING"));
        // Wingmen attack only while the enemy handle resolves to an object with an AI process.
        if (anyWing && enemy && enemy->aiProcess)
            for (size_t i = 0; i < count; ++i)
                if (marked[i] && Sig(units[i], "WING")) {
                    units[i]->object->SetCommandObject(kCmdAttack, enemy);
                    marked[i] = false;
                }
    }
    // 3. The cell's layout.
    const int32_t mask = UsableMask(cell->row, cell->column);
    // With no usable point the cell is marked bad, and no move orders are given; wingmen already
    // sent keep their attack.
    if (mask == 0) {
        SendPoints_MarkBad(team, cell->row, cell->column);
        return;
    }
    // 4. Turret tanks near an enabled point hold it.
    bool taken[kSendPoints] = {};
    // group ends as the highest enabled point, where units other than turret tanks go: mask
    // 0b00110 gives 2.
    int group = 0;
    for (int p = 0; p < kSendPoints; ++p) {
        if (!(mask & (1 << p))) continue;
        group = p;
        const Vector at = SendPoints_Position(cell->row, cell->column, p);
        for (size_t i = 0; i < count; ++i) {
            if (!Sig(units[i], "TTNK")) continue;
            const Vector q = units[i]->object->GetPosition();
            const float dx = q.x - at.x, dz = q.z - at.z;
            if (dx * dx + dz * dz > kHoldRange2) continue;
            // Each enabled point is held by the first turret tank within 25 m of it, and that tank
            // gets no new order.
            taken[p] = true;
            marked[i] = false;
            break;
        }
    }
    // 5. Orders.
    int walk = 0;
    // walk starts at the lowest enabled point not held; if all are held it stays 0.
    for (int p = 0; p < kSendPoints; ++p)
        if ((mask & (1 << p)) && !taken[p]) {
            walk = p;
            break;
        }
    bool wrapped = false;
    const Vector groupPoint = SendPoints_Position(cell->row, cell->column, group);
    for (size_t i = 0; i < count; ++i) {
        if (!marked[i]) continue;
        GameObject* o = units[i]->object;
        const Vector here = o->GetPosition();
        if (Sig(units[i], "TTNK")) {
            // The search stops at the next enabled free point. After it passes point 4 once, taken
            // points also count, so extra tanks double up. With mask 0b00011 and point 0 held, the
            // first tank gets 1 and the second wraps to 0. The search always ends because the mask
            // is non-zero.
            for (;;) {
                if (walk >= kSendPoints) {
                    walk = 0;
                    wrapped = true;
                }
                if ((mask & (1 << walk)) && (wrapped || !taken[walk])) break;
                ++walk;
            }
            taken[walk] = true;
            const Vector p = SendPoints_Position(cell->row, cell->column, walk);
            // The unit keeps its own height; only x and z change.
            o->SetCommandPosition(kCmdGoTo, Vector{p.x, here.y, p.z}, 0);
            ++walk;
            continue;
        }
        // Perimeter cells, and wingmen or MLYR units in defend-base cells, patrol with the cell's
        // kind as the argument; the rest go to the group point with 0.
        const bool patrol = cell->kind == kGoalPerimeter ||
                            (cell->kind == kGoalDefendBase && (Sig(units[i], "WING") || Sig(units[i], "MLYR")));
        o->SetCommandPosition(patrol ? kCmdPatrol : kCmdGoTo, Vector{groupPoint.x, here.y, groupPoint.z},
                              patrol ? cell->kind : 0);
    }
}

void OrderSquadToAttack(Squad* squad, GameObject* attacker) {
    if (!squad || !attacker) return;
    // Only wingmen whose handle still resolves to their recorded object are ordered.
    for (UnitRecord* u : LinklistItems<UnitRecord>(squad->units))
        if (Sig(u, "WING") && GameObject::FromHandle(u->handle) == u->object) u->object->SetCommandObject(kCmdAttack, attacker);
}

bool SendPointForUnit(const Vector& from, int stepX, int stepZ, int team, int goalKind, Vector* point) {
    const int32_t column = ScheduleGlue_ToStrategicX(from.x) / kStrategicCell + stepX;
    const int32_t row = ScheduleGlue_ToStrategicZ(from.z) / kStrategicCell + stepZ;
    const MapCell* cell = StratMap_Cell(AI_TeamOf(team), row, column);
    // The cell is the one reached by stepping from the unit's cell. It fails outside the grid,
    // without a cell, or for a cell of another goal kind.
    if (!Inside(row, column) || !cell || cell->kind != goalKind) return false;
    const int32_t mask = UsableMask(row, column);
    if (mask == 0) {
        SendPoints_MarkBad(team, row, column);
        return false;
    }
    // A random start, then the next enabled point in cyclic order: mask 0b10010 from 2 gives 4. It
    // ends because the mask is non-zero.
    int p = Random_Next() % kSendPoints;
    while (!(mask & (1 << p))) p = (p + 1) % kSendPoints;
    if (point) *point = SendPoints_Position(row, column, p);
    return true;
}

std::vector<std::string> GoalDump(AI_Team* team) {
    std::vector<std::string> out;
    // Empty unless the goal-dump log is on; each line goes to the log and to the result.
    if (!team || !team->grid || !PlannerLog_IsOn(kPlannerLogGoalDump)) return out;
    char line[160];
    for (const MapCell* c : team->grid->cells) {
        if (c->kind == kGoalNone) continue;
        // The letters cover kinds 0 to 6; higher kinds print as '*'.
        const char letter = c->kind >= 0 && c->kind <= kGoalPerimeter ? kGoalLetters[c->kind] : '*';
        std::snprintf(line, sizeof line, "%d %d %c %f min %d max %d", c->column, c->row, letter,
                      static_cast<double>(c->bestMatch), c->minimum, c->maximum);
        PlannerLog_Printf(kPlannerLogGoalDump, "%s", line);
        out.emplace_back(line);
    }
    if (const UnitRecord* user = ScheduleGlue_UnitRecordOf(GameObject_GetUser())) {
        // The user's unit's position, converted to cell column and row.
        std::snprintf(line, sizeof line, "user at: %d %d", user->x / kStrategicCell, user->z / kStrategicCell);
        PlannerLog_Printf(kPlannerLogGoalDump, "%s", line);
        out.emplace_back(line);
    }
    return out;
}
