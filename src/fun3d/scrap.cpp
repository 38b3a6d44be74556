/*
 * Holds the scrap module's state in one global record: the live pieces, the bucket grid mirrored
 * from them, the three piece classes and the drop-off table. Building or destroying a piece edits
 * the list and marks the grid dirty, and Scrap_RefreshGrid refills the grid from the list only
 * when marked, so the grid lags the list between refills. Scrap_Spawn builds pieces from the
 * classes found at mission set-up, cut to a budget that shrinks as live objects grow. Drop-offs
 * take a table entry when built and carry a reference count that FindIndex raises and Release
 * lowers.
 */
#include "fun3d/scrap.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Objkr/bucketgrid.h"
#include "Terrain/terramap.h"
#include "collision/collision.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "core/factory.h"
#include "core/phasehook.h"
#include "core/seams/net.h"
#include "core/shake.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "platform/random.h"
#include "platform/statereset.h"

namespace {

// With no live objects Scrap_Budget allows 1536 / 4 = 384 pieces; at 512 live objects it reaches
// (1536 - 1536) / 4 = 0.
constexpr int64_t kScrapBudgetBase = 1536;
constexpr float kTwoPi = 6.2831855f;

// A table entry: its drop-off (null when free or when the drop-off has gone) and the references
// FindIndex handed out that Release has not yet returned.
struct DropoffEntry {
    GameObject* object = nullptr;
    int32_t count = 0;
};

// Everything the scrap module holds, as the program starts.
struct ScrapModule {
    std::vector<Scrap*> pieces;
    std::unique_ptr<BucketGrid> grid;
    // Set by every piece built or destroyed and by Scrap_MarkGridDirty; only FillGrid clears it.
    bool dirty = false;
    // Indexed by Scrap_Spawn's random pick; a null slot, for a class not found, makes that pick
    // skip its piece.
    GameObjectClass* classes[kScrapClassCount] = {};
    // Keeps the missing-class warning to one print per mission set-up; Scrap_FindClasses re-arms
    // it.
    bool warnedMissing = false;
    DropoffEntry dropoffs[kDropoffTableSize];
};
ScrapModule g_scrap;

bool InTable(int32_t index) { return index >= 0 && index < kDropoffTableSize; }

class ScrapClass : public BuildingClass {
public:
    using BuildingClass::BuildingClass;
    ScrapClass(ScrapClass* p, const char* name) : BuildingClass(p, name) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<Scrap>(entity, this); }
    GameObjectClass* Derive(const char* name) override { return new ScrapClass(this, name); }
};

class ScrapFieldClass : public BuildingClass {
public:
    using BuildingClass::BuildingClass;
    ScrapFieldClass(ScrapFieldClass* p, const char* name) : BuildingClass(p, name) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<ScrapField>(entity, this); }
    GameObjectClass* Derive(const char* name) override { return new ScrapFieldClass(this, name); }
};

class ScrapDropoffClass : public PowerUpClass {
public:
    using PowerUpClass::PowerUpClass;
    ScrapDropoffClass(ScrapDropoffClass* p, const char* name) : PowerUpClass(p, name) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<ScrapDropoff>(entity, this); }
    GameObjectClass* Derive(const char* name) override { return new ScrapDropoffClass(this, name); }
};

class DropoffTableHook : public PhaseHook {
public:
    void Startup() override { DropoffTable_Clear(); }
};

class ScrapFieldHook : public PhaseHook {
public:
    void MissionSetup() override { Scrap_FindClasses(); }
};

// Rebuilds the grid from the piece list: a piece whose handle is 0 is left out, each other piece
// goes in at its x and z, and the dirty mark drops only after EndFill.
void FillGrid() {
    g_scrap.grid->Clear();
    for (Scrap* piece : g_scrap.pieces) {
        const uint32_t handle = piece->GetObjHandle();
        if (handle == 0) continue;
        const Vector p = piece->GetPosition();
        g_scrap.grid->Insert(handle, p.x, p.z);
    }
    g_scrap.grid->EndFill();
    g_scrap.dirty = false;
}

}  // namespace

// Labels match without regard to case.
GameObjectClass* Scrap_MakePrototype(const char* label, uint32_t signature, int32_t category) {
    if (!label) return nullptr;
    if (Text_CompareNoCase(label, "scrap") == 0) return new ScrapClass(label, signature, category);
    if (Text_CompareNoCase(label, "scrapfield") == 0) return new ScrapFieldClass(label, signature, category);
    if (Text_CompareNoCase(label, "dropoff") == 0) return new ScrapDropoffClass(label, signature, category);
    return nullptr;
}

// ---- pieces ---------------------------------------------------------------------------------

Scrap::Scrap(Entity* e, GameObjectClass* cls) : Building(e, cls) {
    if (record) DeleteCollisionEntity(record);
    g_scrap.pieces.push_back(this);
    g_scrap.dirty = true;
}

Scrap::~Scrap() {
    // Erase-remove takes out every occurrence of this piece; its handle stays in the grid until
    // the next refill.
    g_scrap.pieces.erase(std::remove(g_scrap.pieces.begin(), g_scrap.pieces.end(), this), g_scrap.pieces.end());
    g_scrap.dirty = true;
}

const std::vector<Scrap*>& ScrapList() { return g_scrap.pieces; }

// Runs on the owning machine only, so the pieces are laid once there and not again by each remote
// copy; a dead field tears down without laying anything.
void ScrapField::Update(float) {
    if (IsRemote()) return;
    if (entity->flags & kEntityDead) {
        TearDown();
        return;
    }
    Scrap_Spawn(pos, objClass->scrapValue);
    TearDown();
}

// ---- the grid -------------------------------------------------------------------------------

void Scrap_CreateGrid() {
    float bounds[6];
    Terrain_GetBounds(bounds);
    g_scrap.grid = std::make_unique<BucketGrid>(kScrapGridCell, kScrapGridCell, bounds[2], bounds[5], bounds[0], bounds[3],
                                          kScrapGridCapacity);
    // Filled now: the first searches after a load come before the frame's own refill.
    FillGrid();
}

void Scrap_RefreshGrid() {
    // Nothing to do without a grid (before Scrap_CreateGrid or after Scrap_FreeGrid) or without a
    // change since the last fill.
    if (!g_scrap.grid || !g_scrap.dirty) return;
    FillGrid();
}

void Scrap_FreeGrid() {
    // The grid's own Free runs before the owner is dropped.
    if (g_scrap.grid) g_scrap.grid->Free();
    g_scrap.grid.reset();
}

BucketGrid* Scrap_Grid() { return g_scrap.grid.get(); }
bool Scrap_GridDirty() { return g_scrap.dirty; }
void Scrap_MarkGridDirty() { g_scrap.dirty = true; }

// ---- spawning -------------------------------------------------------------------------------

void Scrap_FindClasses() {
    // Looked up by name at each mission set-up, so a mission lacking one of them leaves its slot
    // null.
    static const char* const kNames[kScrapClassCount] = {"npscr1", "npscr2", "npscr3"};
    for (int i = 0; i < kScrapClassCount; ++i) g_scrap.classes[i] = GameObjectClass::Find(kNames[i]);
    g_scrap.warnedMissing = false;
}

// Null outside 0..2 and for a class that was not found.
GameObjectClass* Scrap_Class(int i) { return i >= 0 && i < kScrapClassCount ? g_scrap.classes[i] : nullptr; }

// Integer division truncates: with 100 live objects (1536 - 300) / 4 = 309; past 512 the budget
// turns zero or negative.
int32_t Scrap_Budget(int64_t liveObjects) {
    return static_cast<int32_t>((kScrapBudgetBase - 3 * liveObjects) / 4);
}

int32_t Scrap_Spawn(const Vector& centre, int32_t n) {
    // With 400 live objects the budget is (1536 - 1200) / 4 = 84, so a request for 100 lays at
    // most 84.
    n = std::min(n, Scrap_Budget(static_cast<int64_t>(GameObject_List().size())));
    // No room or nothing asked: nothing is made (and no root of a negative count is taken).
    if (n <= 0) return 0;
    // The scatter grows with the square root of the count: 4 pieces give r = 10 * 2 = 20 on each
    // axis.
    const float r = 10.0f * std::sqrt(static_cast<float>(n));
    int32_t made = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float x = centre.x + r * RandomTable_Next();
        const float z = centre.z + r * RandomTable_Next();
        // The centre's height and a straight-up normal go in as the floor query's starting values.
        float floor = centre.y;
        Vector normal{0.0f, 1.0f, 0.0f};
        Collision_GetFloorHeight(x, centre.y, z, &floor, &normal);
        // Random_Next divided by 32767 and scaled by 2 pi gives the piece's yaw.
        const float a = static_cast<float>(Random_Next()) / 32767.0f * kTwoPi;
        Matrix m = Matrix_FromFrontUp(normal, Vector{std::cos(a), 0.0f, std::sin(a)});
        m.posit = DVector{x, floor, z};
        // The shift drops the low bits of the draw before the modulo picks one of the three
        // classes.
        GameObjectClass* cls = g_scrap.classes[(Random_Next() >> 8) % kScrapClassCount];
        // A missing class skips only this piece and the loop goes on, so fewer than n may be made.
        if (!cls) {
            if (!g_scrap.warnedMissing) Debug_Printf("warning: a scrap class (npscr1..npscr3) is missing; pieces skipped\n");
            g_scrap.warnedMissing = true;
            continue;
        }
        GameObject* piece = GameObjectClass::Build(cls, m, 0, false, 0, nullptr);
        if (!piece) continue;
        // Every piece is laid on team 0, and in a network game each is registered with the net
        // layer.
        piece->SetTeam(0);
        if (Seam_Net().isNetworkGame()) Seam_Net().registerObject(piece);
        ++made;
    }
    return made;
}

// ---- drop-offs ------------------------------------------------------------------------------

ScrapDropoff::ScrapDropoff(Entity* e, GameObjectClass* cls) : PowerUp(e, cls) {
    // Takes the first entry with no object and no outstanding references; with all 20 taken,
    // FindIndex never finds this drop-off.
    for (DropoffEntry& entry : g_scrap.dropoffs) {
        if (entry.object || entry.count != 0) continue;
        entry.object = this;
        break;
    }
}

ScrapDropoff::~ScrapDropoff() {
    // The count is kept, so an entry whose drop-off has gone stays taken until each reference is
    // released.
    for (DropoffEntry& entry : g_scrap.dropoffs)
        if (entry.object == this) entry.object = nullptr;
}

bool ScrapDropoff::Load() {
    const bool ok = PowerUp::Load();
    // A loaded drop-off runs without an AI process: the one the base load set up is deleted.
    delete aiProcess;
    aiProcess = nullptr;
    return ok;
}

void DropoffTable_Clear() {
    for (DropoffEntry& entry : g_scrap.dropoffs) entry = DropoffEntry{};
}

GameObject* DropoffTable_Get(int32_t index) { return InTable(index) ? g_scrap.dropoffs[index].object : nullptr; }

// Finding counts as taking a reference: each index returned here must be matched by one
// DropoffTable_Release.
int32_t DropoffTable_FindIndex(const GameObject* object) {
    if (!object) return -1;
    for (int32_t i = 0; i < kDropoffTableSize; ++i) {
        if (g_scrap.dropoffs[i].object != object) continue;
        ++g_scrap.dropoffs[i].count;
        return i;
    }
    return -1;
}

void DropoffTable_Release(int32_t index) {
    if (!InTable(index)) return;
    DropoffEntry& entry = g_scrap.dropoffs[index];
    // Releasing an entry with no references leaves its count at 0 but still tears its object down.
    if (entry.count > 0) --entry.count;
    // A drop-off already torn down (destroyed before its silo let go of it) waits for its entity
    // to be freed: tearing it down again would release that entity twice.
    GameObject* object = entry.object;
    if (object && !(object->entity->flags & kEntityDead)) object->TearDown();
}

int32_t DropoffTable_Count(int32_t index) { return InTable(index) ? g_scrap.dropoffs[index].count : 0; }

// ---- registry members -----------------------------------------------------------------------

PhaseHook& DropoffTableHook_Member() {
    // Function-local statics: each hook is built on first use and the same one is returned every
    // time.
    static DropoffTableHook member;
    return member;
}

PhaseHook& ScrapFieldHook_Member() {
    static ScrapFieldHook member;
    return member;
}

// The grid is freed before the module is replaced; the piece list empties without touching the
// pieces themselves, and the classes and table return to null and zero.
void Scrap_Reset() {
    Scrap_FreeGrid();
    g_scrap = ScrapModule{};
}
GV_STATE_RESET(State, Scrap_Reset);
