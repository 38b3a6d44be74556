/*
 * Runs the deployable builder craft (producer, recycler, factory, armory): each moves as a hover
 * craft until told to deploy, settles and pins itself to the ground (over a claimed geyser when it
 * needs power), then builds classes from its build list, paying team scrap and pilots up front.
 * The class constructors read build lists and timings from the definition file, and each Producer
 * copies them at construction. Update drives the deploy state machine: mobile, deploying,
 * deployed, undeploying. While deployed it counts a job down until FinishBuild places the product
 * at a spawn spot. Load only registers the saved geyser pointer, so PostLoad must run after it to
 * claim that geyser. Recycler adds a drop-off reference, and Armory adds four menu pages and
 * throws its product with its first weapon.
 */
#include "fun3d/producer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/animobj.h"
#include "Objkr/bucketgrid.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "collision/collision.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/helpers.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/seams/weapons.h"
#include "core/shake.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/powerup.h"
#include "fun3d/scrap.h"
#include "fun3d/teamrecord.h"
#include "platform/statereset.h"

namespace {

// Downward acceleration in Settle, and the constant term of its ground spring.
constexpr float kGravity = 9.8f;
// A new producer repairs itself no sooner than 10 s after it is built.
constexpr float kFirstRepairDelay = 10.0f;
// In RunBuildEffect each effect spot emits one particle per 0.2 s of accumulated time.
constexpr float kEffectInterval = 0.2f;
// kPowerUpInFlight | kPowerUpRising (0x4 | 0x8): marks a launched power-up as off the ground and
// still rising.
constexpr uint32_t kPowerUpThrownFlags = 0xC;
// Tested on this producer's own entity and on geyser entities.
constexpr uint32_t kEntityDeadFlag = 0x200;
constexpr int32_t kAnimDeploy = 0, kAnimUndeploy = 1, kAnimDeployed = 4;

// Shared effect kind. Each Producer copies g_effectKind at construction, so a later change reaches
// only producers built after it. Producer_Reset restores this default.
const ParticleKind kDefaultEffectKind{0.0f, 1.5f, 1.0f, 0.5f, 1.0f};
ParticleKind g_effectKind = kDefaultEffectKind;

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Scale(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }
float Length(const Vector& v) { return std::sqrt(Vec3_Dot(v, v)); }
// The vector turned by the matrix's rotation.
Vector Rotate(const Matrix& m, const Vector& v) {
    // Weights the matrix axes by the vector's components. Translation is ignored.
    return Add(Add(Scale(m.right, v.x), Scale(m.up, v.y)), Scale(m.front, v.z));
}
// The vector in the matrix's frame.
Vector Unrotate(const Matrix& m, const Vector& v) {
    // Projects onto each axis. This is the inverse of Rotate when the axes are orthonormal.
    return Vector{Vec3_Dot(v, m.right), Vec3_Dot(v, m.up), Vec3_Dot(v, m.front)};
}
// Squared horizontal distance, with height ignored. It is compared against a squared range, so no
// square root is taken. Example: offsets x 3, z 4 give 25.
float GroundDistance2(const DVector& a, const DVector& b) {
    const double dx = a.x - b.x, dz = a.z - b.z;
    return static_cast<float>(dx * dx + dz * dz);
}

bool NetworkGame() { return Seam_Net().isNetworkGame(); }

// The 8-byte name as NUL-terminated text.
void NameText(const char name[kClassNameSize], char out[kClassNameSize + 1]) {
    std::memcpy(out, name, kClassNameSize);
    out[kClassNameSize] = '\0';
}

// A class named by an 8-character definition key; null for an empty or unknown name.
GameObjectClass* ReadListEntry(const OdfFile& odf, uint32_t key) {
    return Odf_FindClass<GameObjectClass>(odf, key);
}

// The first descendant (depth first) whose name begins with the three characters.
Entity* FindSpot(Entity* root, const char* prefix) {
    for (Entity* child = root ? root->child : nullptr; child; child = child->next) {
        if (Text_CompareNoCaseN(child->name, prefix, 3) == 0) return child;
        if (Entity* found = FindSpot(child, prefix)) return found;
    }
    return nullptr;
}

// Appends every build-effect-spot descendant in depth-first order. Once kBuildEffectSpotMax is
// reached, further spots are skipped but the walk still recurses.
void CollectEffectSpots(Entity* root, Entity** out, int32_t& count) {
    for (Entity* child = root ? root->child : nullptr; child; child = child->next) {
        if (child->type == kEntityTypeBuildEffectSpot && count < kBuildEffectSpotMax) out[count++] = child;
        CollectEffectSpots(child, out, count);
    }
}

// The new spot hangs under the root's first child, or under the root itself when it has none. It
// sits 5 units above that parent with the given yaw. Returns null when there is no root or
// Entity_New fails.
Entity* MakeSpot(Entity* root, const char* name, float yaw) {
    Entity* parent = root && root->child ? root->child : root;
    Entity* spot = parent ? Entity_New(parent) : nullptr;
    if (!spot) return nullptr;
    Entity_SetName(spot, name);
    spot->type = kEntityTypeSpawnSpot;
    spot->local = Matrix_FromTwoAngles(-1.0471976f, yaw);
    spot->local.posit = DVector{0.0, 5.0, 0.0};
    return spot;
}

// Composes the full chain of transforms up to the world (no target entity).
Matrix WorldOf(const Entity* entity) {
    Matrix m;
    Entity_GetTransformTo(m, entity, nullptr);
    return m;
}

// Converts a terrain cell to zone indices. Negative cells or cells past the zone map count as not
// loaded. Otherwise the zone entry must differ from kNoZone.
bool ZoneLoadedAt(int x, int z) {
    if (x < 0 || z < 0) return false;
    const int column = x / kZoneCells, row = z / kZoneCells;
    if (column >= kZoneMapSize || row >= kZoneMapSize) return false;
    return ZoneMap[row][column] != kNoZone;
}

}  // namespace

// Gives other code write access to the shared effect kind. The reset below is registered with the
// state-reset pass.
ParticleKind& ParticleKind_BuildEffect() { return g_effectKind; }
void Producer_Reset() { g_effectKind = kDefaultEffectKind; }
GV_STATE_RESET(State, Producer_Reset);

// ---- classes ----------------------------------------------------------------------------------

ProducerClass::ProducerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    // The base prototype hovers at 3. Settle subtracts this height while undeploying.
    handling.hoverHeight = 3.0f;
}

// Every value falls back to the prototype's when its key is absent. Build list keys are numbered
// 1..kBuildListSize and stored at 0..size-1. In a network game, barracks and comm towers are
// dropped whenever the session disallows them.
ProducerClass::ProducerClass(ProducerClass* p, const char* name) : HoverCraftClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfDeployTime, &deployTime, p->deployTime);
    odf.GetFloat(kOdfUndeployTime, &undeployTime, p->undeployTime);
    odf.GetFloat(kOdfRepairInterval, &repairInterval, p->repairInterval);
    odf.GetInt(kOdfSelfRepairAmount, &repairAmount, p->repairAmount);
    odf.GetInt(kOdfScrapCapacityBonus, &scrapCapacityBonus, p->scrapCapacityBonus);
    odf.GetInt(kOdfPilotBonus, &pilotBonus, p->pilotBonus);
    for (int n = 1; n <= kBuildListSize; ++n) {
        GameObjectClass* entry = ReadListEntry(odf, Text_HashNumbered(kOdfBuildListPrefix, n));
        if (entry && NetworkGame()) {
            if (entry->signature == Signature("BARR") && !Seam_Net().allowBarracks()) entry = nullptr;
            else if (entry->signature == Signature("COMM") && !Seam_Net().allowCommTowers()) entry = nullptr;
        }
        // An unknown, empty or filtered entry is stored as null, which FillClassEntries shows as
        // an empty disabled slot.
        buildList[n - 1] = entry;
    }
    odf.GetString(kOdfBuildEffectSound, buildEffectSound, sizeof buildEffectSound, p->buildEffectSound);
    odf.GetString(kOdfBuildCompleteSound, buildCompleteSound, sizeof buildCompleteSound, p->buildCompleteSound);
}

GameObject* ProducerClass::BuildObject(Entity* e) { return GameObject_New<Producer>(e, this); }
GameObjectClass* ProducerClass::Derive(const char* name) { return new ProducerClass(this, name); }
GameObject* RecyclerClass::BuildObject(Entity* e) { return GameObject_New<Recycler>(e, this); }
GameObjectClass* RecyclerClass::Derive(const char* name) { return new RecyclerClass(this, name); }
GameObject* FactoryClass::BuildObject(Entity* e) { return GameObject_New<Factory>(e, this); }
GameObjectClass* FactoryClass::Derive(const char* name) { return new FactoryClass(this, name); }

// Reads four pages of numbered entries, one key prefix per page. Only page index 2 is filtered: in
// a network game that disallows splinter power-ups, weapon power-ups named "apspln" or "spspln"
// are removed.
ArmoryClass::ArmoryClass(ArmoryClass* p, const char* name) : ProducerClass(p, name) {
    OdfFile odf(fileName);
    for (int list = 0; list < 4; ++list) {
        for (int n = 1; n <= kBuildListSize; ++n) {
            GameObjectClass* entry = ReadListEntry(odf, Text_HashNumbered(kOdfArmoryListPrefix[list], n));
            if (entry && list == 2 && NetworkGame() && entry->signature == Signature("WEPN") &&
                !Seam_Net().allowSplinterPowerups()) {
                char text[kClassNameSize + 1];
                NameText(entry->defName, text);
                if (Text_CompareNoCase(text, "apspln") == 0 || Text_CompareNoCase(text, "spspln") == 0) entry = nullptr;
            }
            pages[list][n - 1] = entry;
        }
    }
}

GameObject* ArmoryClass::BuildObject(Entity* e) { return GameObject_New<Armory>(e, this); }
GameObjectClass* ArmoryClass::Derive(const char* name) { return new ArmoryClass(this, name); }

// Matches the label case-insensitively. Recycler, factory and armory each reserve the single team
// slot 1, 2 or 3. A plain producer keeps the class's own slot range. An unknown or null label
// gives null.
GameObjectClass* Producer_MakePrototype(const char* label, uint32_t signature, int32_t category) {
    if (!label) return nullptr;
    ProducerClass* made = nullptr;
    if (Text_CompareNoCase(label, "producer") == 0) {
        made = new ProducerClass(label, signature, category);
    } else if (Text_CompareNoCase(label, "recycler") == 0) {
        made = new RecyclerClass(label, signature, category);
        made->teamSlotFirst = made->teamSlotLast = 1;
    } else if (Text_CompareNoCase(label, "factory") == 0) {
        made = new FactoryClass(label, signature, category);
        made->teamSlotFirst = made->teamSlotLast = 2;
    } else if (Text_CompareNoCase(label, "armory") == 0) {
        made = new ArmoryClass(label, signature, category);
        made->teamSlotFirst = made->teamSlotLast = 3;
    }
    return made;
}

// ---- construction -------------------------------------------------------------------------------

Producer::Producer(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {
    // All-null list, so buildList is never null even when the class is not a ProducerClass.
    static GameObjectClass* const kNoList[kBuildListSize] = {};
    buildList = kNoList;
    if (const auto* kind = dynamic_cast<const ProducerClass*>(cls)) {
        deployTime = kind->deployTime;
        undeployTime = kind->undeployTime;
        repairInterval = kind->repairInterval;
        repairAmount = kind->repairAmount;
        buildList = kind->buildList;
    }
    deployState = kProducerMobile;
    // Elapsed time plus kFirstRepairDelay, e.g. built at 120 s means the first repair comes after
    // 130 s.
    nextRepair = Clock_GetElapsed() + kFirstRepairDelay;
    effectKind = g_effectKind;
    CollectEffectSpots(entity, effectSpots, effectSpotCount);
    spawnSpots[0] = FindSpot(entity, "GS1");
    spawnSpots[1] = FindSpot(entity, "GS2");
    // Missing spawn spots are created so GetBuildMatrix always has both. GS1 and GS2 get opposite
    // yaws.
    if (!spawnSpots[0]) spawnSpots[0] = MakeSpot(entity, "GS1", -1.5707963f);
    if (!spawnSpots[1]) spawnSpots[1] = MakeSpot(entity, "GS2", 1.5707963f);
}

Producer::~Producer() {
    // The geyser is looked up by handle, so one that has already gone is not touched.
    if (Geyser* geyser = HeldGeyser()) geyser->Release();
    StopAnimation();
}

// Null when the object's class is not a ProducerClass. Callers check this before reading bonuses
// or sounds.
const ProducerClass* Producer::ProducerKind() const { return dynamic_cast<const ProducerClass*>(objClass); }

// Resolves powerHandle on every call rather than caching the pointer. Gives null when the handle
// names no Geyser.
Geyser* Producer::HeldGeyser() const { return dynamic_cast<Geyser*>(GameObject::FromHandleRaw(powerHandle)); }

// ---- teams --------------------------------------------------------------------------------------

void Producer::SetTeam(int32_t t) {
    // The pilot bonus both raises the team's pilot maximum and grants that many pilots. LeaveTeam
    // takes back only the two maxima.
    HoverCraft::SetTeam(t);
    const ProducerClass* kind = ProducerKind();
    if (teamRecord && kind) {
        teamRecord->AddMaxScrap(kind->scrapCapacityBonus);
        teamRecord->AddMaxPilots(kind->pilotBonus);
        teamRecord->AddPilots(kind->pilotBonus);
    }
}

void Producer::LeaveTeam() {
    // Cancelling before the base call refunds the job to this team's record.
    if (job) CancelBuild();
    const ProducerClass* kind = ProducerKind();
    if (teamRecord && kind) {
        teamRecord->AddMaxScrap(-kind->scrapCapacityBonus);
        teamRecord->AddMaxPilots(-kind->pilotBonus);
    }
    HoverCraft::LeaveTeam();
}

// ---- builds -------------------------------------------------------------------------------------

bool Producer::StartBuild(GameObjectClass* cls) {
    // One job at a time. Both costs are checked before either is deducted. Example: scrap cost 20
    // with 15 held returns false and charges nothing.
    if (job || !cls || !teamRecord) return false;
    const int32_t scrap = GameObjectClass_GetScrapCost(team, cls);
    const int32_t pilots = GameObjectClass_GetPilotCost(team, cls);
    if (teamRecord->GetScrap() < scrap || teamRecord->GetPilots() < pilots) return false;
    teamRecord->AddScrap(-scrap);
    teamRecord->AddPilots(-pilots);
    job = cls;
    buildRemaining = cls->buildTime;
    return true;
}

// The refund is computed by the same cost functions used in StartBuild. It also clears the
// highlighted menu entry.
bool Producer::CancelBuild() {
    if (!job) return false;
    commands.selected = -1;
    if (teamRecord) {
        teamRecord->AddScrap(GameObjectClass_GetScrapCost(team, job));
        teamRecord->AddPilots(GameObjectClass_GetPilotCost(team, job));
    }
    job = nullptr;
    return true;
}

// A producer that does not need to deploy to work is always ready.
bool Producer::IsReady() { return !(deploysToWork && deployState != kProducerDeployed); }

bool Producer::IsBuilding() {
    if (deploysToWork && deployState != kProducerDeployed) return false;
    return job != nullptr;
}

// 0 when there is no job or its build time is not positive (NaN included). Example: buildTime 10
// and 2.5 remaining give 0.75.
float Producer::GetBuildProgress() {
    if (!job || !(job->buildTime > 0.0f)) return 0.0f;
    return 1.0f - buildRemaining / job->buildTime;
}

// Once the countdown passes below zero, FinishBuild runs. If FinishBuild leaves the job waiting
// with 0 remaining, the next frame goes negative again and retries.
void Producer::UpdateBuild(float dt) {
    buildRemaining -= dt;
    if (buildRemaining < 0.0f) {
        FinishBuild();
        return;
    }
    // Highlights the last command entry whose code equals the job's class id, or none.
    int32_t entry = -1;
    for (int i = 0; i < kCommandListSize; ++i)
        if (job && commands.codes[i] == job->classId) entry = i;
    commands.selected = entry;
    Matrix m;
    GetBuildMatrix(m);
    // The floating number shows the fraction still remaining, counting down from 1 to 0.
    const float fraction = job && job->buildTime > 0.0f ? buildRemaining / job->buildTime : 0.0f;
    Seam_Cockpit().floatingNumberAdd(Vector{static_cast<float>(m.posit.x), static_cast<float>(m.posit.y),
                                            static_cast<float>(m.posit.z)},
                                     fraction);
}

// Power-ups come out at GS2 and everything else at GS1. With no spot, the producer's own local
// matrix is used.
void Producer::GetBuildMatrix(Matrix& out) {
    const bool powerUp = job && job->category == kCategoryPowerUp;
    const Entity* spot = spawnSpots[powerUp ? 1 : 0];
    out = spot ? WorldOf(spot) : entity->local;
    if (!job) return;
    Vector centre{};
    float radius = 0.0f;
    GameObjectClass::GetBoundingSphere(job, &centre, &radius);
    // Shifts the matrix back by the rotated bounding-sphere centre, so the product's sphere centre
    // lands on the spot. Example: centre (0, 2, 0) under an unrotated spot lowers the position by
    // 2.
    const Vector back = Rotate(out, centre);
    out.posit = DVector{out.posit.x - back.x, out.posit.y - back.y, out.posit.z - back.z};
}

// Levels the terrain under a new building. The four corners of the class's box footprint are
// transformed and floored into 10-unit cells. Cells from the minimum up to one past the maximum on
// each axis are rewritten.
void Producer::Flatten(const GameObjectClass* cls, const Matrix& m) {
    const float xs[2] = {cls->boxMin.x, cls->boxMax.x}, zs[2] = {cls->boxMin.z, cls->boxMax.z};
    int minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool first = true;
    for (float x : xs) {
        for (float z : zs) {
            const DVector p = Matrix_TransformPoint(Vector{x, 0.0f, z}, m);
            const int cx = static_cast<int>(std::floor(p.x / 10.0)), cz = static_cast<int>(std::floor(p.z / 10.0));
            if (first || cx < minX) minX = cx;
            if (first || cx > maxX) maxX = cx;
            if (first || cz < minZ) minZ = cz;
            if (first || cz > maxZ) maxZ = cz;
            first = false;
        }
    }
    // Height is coded in 0.1 units, truncated and clamped to 0..4095, with non-finite values
    // becoming 0. Example: y 25.37 gives code 253.
    const double height = m.posit.y / 0.1;
    const uint16_t code = static_cast<uint16_t>(std::clamp(std::isfinite(height) ? height : 0.0, 0.0, 4095.0));
    for (int z = minZ; z <= maxZ + 1; ++z) {
        for (int x = minX; x <= maxX + 1; ++x) {
            // Cells outside the loaded zones read the map's shared default block: writing one
            // would raise every default cell of the map.
            if (!ZoneLoadedAt(x, z)) continue;
            uint16_t* cell = Terrain_GetCell(x, z);
            *cell = static_cast<uint16_t>((*cell & 0xF000u) | code);
        }
    }
}

// Buildings and turrets are placed exactly on the build matrix and then flatten the ground.
// Everything else is launched.
GameObject* Producer::FinishBuild() {
    GameObjectClass* cls = job;
    if (cls && GameObject_PoolFreeCount() == 0) {
        // No slot for the product: the finished job waits (paid for, still selected, its gauge
        // full) and is made on a later frame once an object has gone.
        char text[kClassNameSize + 1];
        NameText(cls->defName, text);
        GameObject_TraceNotMade(text);
        // The zeroed countdown makes the next UpdateBuild call FinishBuild again.
        buildRemaining = 0.0f;
        return nullptr;
    }
    commands.selected = -1;
    // With no job there is nothing to make. The highlight has already been cleared.
    if (!cls) return nullptr;
    Matrix m;
    GetBuildMatrix(m);
    GameObject* product = nullptr;
    if (cls->category == kCategoryBuilding || cls->signature == Signature("TURR")) {
        product = GameObjectClass::Build(cls, m, team, false, 0, nullptr);
        if (product) Flatten(cls, m);
    } else {
        // The launch direction gets a random yaw and a pitch of at most 0.25 times a table value.
        const float r1 = RandomTable_Next(), r2 = RandomTable_Next();
        const Matrix turn = Matrix_FromTwoAngles(0.25f * r2, r1);
        Matrix turned;
        Matrix_Multiply(turned, turn, m);
        Matrix placement = entity->local;
        // The product keeps the producer's orientation. Only its position comes from the turned
        // matrix, and its front sets the launch velocity.
        placement.posit = turned.posit;
        product = GameObjectClass::Build(cls, placement, team, false, 0, nullptr);
        if (product) {
            product->SetVelocity(Scale(turned.front, kProductLaunchSpeed));
            // A power-up is marked in flight and rising, so its own update treats it as launched
            // rather than resting.
            if (cls->category == kCategoryPowerUp)
                if (auto* pickUp = dynamic_cast<PowerUp*>(product); pickUp && pickUp->vehicle)
                    pickUp->vehicle->flags |= kPowerUpThrownFlags;
        }
    }
    if (!product) {
        // A full pool or a class that cannot be built: the job is given back like a cancel.
        char text[kClassNameSize + 1];
        NameText(cls->defName, text);
        Debug_Printf("producer: '%s' could not be built; the job is refunded\n", text);
        CancelBuild();
        return nullptr;
    }
    // The team is set after Build, and the product is registered with the network and the mission.
    // The job is cleared only on success.
    product->SetTeam(team);
    if (NetworkGame()) Seam_Net().registerObject(product);
    Seam_Ai().missionAddObject(product);
    const ProducerClass* kind = ProducerKind();
    if (kind && kind->buildCompleteSound[0]) Seam_Audio().soundPlayOnObject(kind->buildCompleteSound, entity);
    job = nullptr;
    return product;
}

// ---- geysers ------------------------------------------------------------------------------------

bool Producer::FindPowerSource() {
    if (!needsPower) return false;
    const DVector& here = entity->local.posit;
    GameObject* held = GameObject::FromHandleRaw(powerHandle);
    auto* geyser = dynamic_cast<Geyser*>(held);
    if (geyser && !(geyser->entity->flags & kEntityDeadFlag) &&
        GroundDistance2(geyser->entity->local.posit, here) <= kPowerSourceRange * kPowerSourceRange) {
        powerSource = geyser;
        return true;
    }
    if (held) {
        Debug_Printf("powerSource is too far\n");
        // Releases the held geyser only when it has moved out of range, died, or the handle names
        // no geyser.
        if (geyser) geyser->Release();
    }
    powerHandle = 0;
    // Takes the first unclaimed, live geyser strictly within range. It becomes powerSource but is
    // not claimed here; claiming happens when deploying starts or in PostLoad.
    for (Geyser* candidate : GeyserList()) {
        if (candidate->claimed || (candidate->entity->flags & kEntityDeadFlag)) continue;
        if (GroundDistance2(candidate->entity->local.posit, here) < kPowerSourceRange * kPowerSourceRange) {
            powerSource = candidate;
            return true;
        }
    }
    powerSource = nullptr;
    return false;
}

void Producer::RefreshFootprint() { Seam_Ai().pathGridUpdateFootprint(this, true); }

// Pushes foreign craft, producers and persons out of the deployed footprint. It queries the grid
// over the record's box and skips allies, remote objects and anything rising faster than 10. Each
// remaining object inside the class box, measured in the producer's frame, gets its velocity
// replaced.
void Producer::EjectIntruders() {
    const BucketGrid* grid = GameObject_Grid();
    const ProducerClass* kind = ProducerKind();
    if (!grid || !record || !kind) return;
    BucketGridQuery query;
    grid->BeginQuery(record->boxMin.x, record->boxMin.z, record->boxMax.x, record->boxMax.z, &query);
    const Matrix& m = entity->local;
    const Vector lo = kind->boxMin, hi = kind->boxMax;
    const BucketGridEntry* found = nullptr;
    while (query.Next(&found)) {
        GameObject* other = GameObject::FromHandle(found->value);
        if (!other || other == this || IsAlly(other) || other->IsRemote()) continue;
        const int32_t category = other->objClass->category;
        if (category != kCategoryCraft && category != kCategoryProducer && category != kCategoryPerson) continue;
        if (other->euler.velocity.y > 10.0f) continue;
        const DVector& p = other->entity->local.posit;
        const Vector offset{static_cast<float>(p.x - m.posit.x), static_cast<float>(p.y - m.posit.y),
                            static_cast<float>(p.z - m.posit.z)};
        const Vector local = Unrotate(m, offset);
        if (local.x < lo.x || local.x > hi.x || local.y < lo.y || local.y > hi.y || local.z < lo.z || local.z > hi.z)
            continue;
        const float r1 = RandomTable_Next(), r2 = RandomTable_Next();
        const float wx = hi.x - lo.x, wz = hi.z - lo.z;
        // Each horizontal push scales from 0 at the box centre to ±15 at its edges, plus 5 times a
        // table value, with a fixed 15 upward. Example: x from -10 to 10 and local.x 5 give 7.5.
        const Vector push{(wx > 0.0f ? (2.0f * local.x - hi.x - lo.x) * 15.0f / wx : 0.0f) + 5.0f * r1, 15.0f,
                          (wz > 0.0f ? (2.0f * local.z - hi.z - lo.z) * 15.0f / wz : 0.0f) + 5.0f * r2};
        other->SetVelocity(Rotate(m, push));
    }
}

// ---- the update ---------------------------------------------------------------------------------

void Producer::StartAnimation(int32_t key) {
    // The slot is recorded only when AnimObj_Start returns 0. On failure deployAnimSlot is left as
    // it was.
    int slot = -1;
    if (AnimObj_Start(entity, key, &slot) == 0) deployAnimSlot = slot;
}

void Producer::StopAnimation() {
    if (deployAnimSlot >= 0) AnimObj_Stop(deployAnimSlot);
    deployAnimSlot = -1;
}

// Half of the step's acceleration is applied before Integrate. The other half, and the refreshed
// speed and inverse speed, are applied only when Integrate returns false. Force and torque are
// stored even when dt is not positive.
void Producer::MotionStep(float dt, const Vector& accel, const Vector& spin) {
    force = accel;
    torque = spin;
    if (!(dt > 0.0f)) return;
    euler.velocity = Add(euler.velocity, Scale(accel, dt / 2.0f));
    euler.angularVelocity = Add(euler.angularVelocity, Scale(spin, dt / 2.0f));
    if (!Integrate(dt)) {
        euler.velocity = Add(euler.velocity, Scale(accel, dt / 2.0f));
        euler.angularVelocity = Add(euler.angularVelocity, Scale(spin, dt / 2.0f));
        euler.speed = Length(euler.velocity);
        // A zero speed gives an inverse of 1e30 rather than dividing by zero.
        euler.invSpeed = euler.speed > 0.0f ? 1.0f / euler.speed : 1e30f;
    }
}

void Producer::Settle(float dt, bool undeploying) {
    const Matrix& m = entity->local;
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    float h = static_cast<float>(m.posit.y - floor);
    if (undeploying) h -= handling.hoverHeight;
    const Vector& v = euler.velocity;
    Vector a{0.0f, -kGravity, 0.0f};
    const float f = kGravity - 19.6f * n.y * h - 6.86f * Vec3_Dot(v, n);
    if (f > 0.0f) a = Add(a, Scale(n, f));
    if (dt > 0.0f) {
        Vector w = Add(v, Scale(a, dt));
        // Vertical motion is mostly spared from braking.
        w.y *= 0.1f;
        const float wl = Length(w);
        // The braking factor is capped at 1/dt, so one step removes at most the whole predicted
        // velocity and never reverses it.
        if (wl > 0.0f) a = Vec3_Sub(a, Scale(w, std::min(wl * handling.braking, 1.0f / dt)));
    }
    Vector spin{};
    const float damping = handling.angularDamping;
    // Damps pitch and roll spin and turns the craft level with the floor normal. Yaw is left free.
    spin.x = -damping * euler.angularVelocity.x - handling.levelStiffness * Vec3_Dot(m.front, n);
    spin.z = -damping * euler.angularVelocity.z + handling.levelStiffness * Vec3_Dot(m.right, n);
    MotionStep(dt, a, spin);
}

// Snaps the craft to the floor height with its up axis rebuilt from the floor normal, keeping its
// front. It then zeroes all motion and refreshes the bounding sphere.
void Producer::PinToGround() {
    Matrix& m = entity->local;
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    const DVector at = m.posit;
    m = Matrix_FromFrontUp(n, m.front);
    m.posit = DVector{at.x, floor, at.z};
    euler.velocity = Vector{0.0f, 0.0f, 0.0f};
    euler.angularVelocity = Vector{0.0f, 0.0f, 0.0f};
    euler.speed = 0.0f;
    euler.invSpeed = 1e30f;
    UpdateSphere();
}

void Producer::Update(float dt) {
    // 1. A deploy or undeploy animation that has ended lets go of its slot.
    if (deployAnimSlot >= 0) {
        AnimObjSlot* active = nullptr;
        // The slot is given up when the query fails, gives no slot, or the animation is no longer
        // playing.
        if (AnimObj_GetActive(deployAnimSlot, &active) != 0 || !active || active->state != kAnimPlaying) StopAnimation();
    }
    const bool dead = (entity->flags & kEntityDeadFlag) != 0;
    // 2. A producer that dies while building gives the job back.
    if (dead && IsBuilding()) CancelBuild();
    // 3, 4.
    FindPowerSource();
    // Only a fully deployed producer pushes intruders out.
    if (deployState == kProducerDeployed) EjectIntruders();

    // 5. By state.
    switch (deployState) {
        case kProducerMobile:
            // A deploy order zeroes the steering controls and starts the deploy timer. The nearby
            // geyser found this frame is claimed and its handle kept.
            if (controls.deploy) {
                deployState = kProducerDeploying;
                controls.deploy = 0;
                if (const char* sound = static_cast<HoverCraftClass*>(objClass)->sounds[kHoverSoundDeploy]; sound[0])
                    Seam_Audio().soundPlayOnObject(sound, entity);
                StopAnimation();
                StartAnimation(kAnimDeploy);
                delayTimer = deployTime;
                controls.steering = controls.pitch = controls.strafe = controls.throttle = 0.0f;
                if (powerSource) {
                    powerSource->Claim();
                    powerHandle = powerSource->GetObjHandle();
                }
            }
            // While mobile, the full hover-craft update runs. The other states call Craft::Update
            // directly, bypassing hover control.
            HoverCraft::Update(dt);
            break;
        case kProducerDeploying:
            delayTimer -= dt;
            if (delayTimer <= 0.0f) {
                deployState = kProducerDeployed;
                StopAnimation();
                StartAnimation(kAnimDeployed);
                // A producer that must deploy to work but holds no geyser sets the deploy control,
                // so the deployed branch starts undeploying on the very next frame.
                if (!powerHandle && deploysToWork) controls.deploy = 1;
                // Covering the geyser changes the ground under the producer, so the path grid
                // footprint is refreshed.
                if (Geyser* geyser = HeldGeyser()) {
                    geyser->Cover();
                    RefreshFootprint();
                }
            }
            Settle(dt, false);
            engineEffort = -0.5f;
            Craft::Update(dt);
            break;
        case kProducerUndeploying:
            delayTimer -= dt;
            if (delayTimer <= 0.0f) {
                deployState = kProducerMobile;
                // The geyser is released only once the undeploy finishes.
                if (Geyser* geyser = HeldGeyser()) geyser->Release();
                powerHandle = 0;
            }
            Settle(dt, true);
            engineEffort = 0.0f;
            Craft::Update(dt);
            break;
        case kProducerDeployed:
        default:
            if (controls.deploy) {
                deployState = kProducerUndeploying;
                controls.deploy = 0;
                if (const char* sound = static_cast<HoverCraftClass*>(objClass)->sounds[kHoverSoundUndeploy]; sound[0])
                    Seam_Audio().soundPlayOnObject(sound, entity);
                StopAnimation();
                StartAnimation(kAnimUndeploy);
                delayTimer = undeployTime;
                // The geyser is uncovered at the start of the undeploy, while the claim lasts
                // until the undeploy ends.
                if (powerHandle && powerSource) powerSource->Uncover();
                RefreshFootprint();
            }
            PinToGround();
            // Self-repair runs only on the owning machine, only with a power source, and once per
            // repairInterval.
            if (!IsRemote() && powerSource && Clock_GetElapsed() > nextRepair) {
                AddHealth(static_cast<float>(repairAmount));
                nextRepair = Clock_GetElapsed() + repairInterval;
            }
            // Build progress advances only in the deployed state.
            if (IsBuilding()) UpdateBuild(dt);
            Craft::Update(dt);
            break;
    }

    // 6. Weapons work only while deployed.
    if (hardpoints) hardpoints->SetEnabled(deployState == kProducerDeployed ? hardpoints->present : 0u);

    // 7. The build effect.
    if (!dead) RunBuildEffect(dt);
}

// Four steps: 0 waits for a deployed producer with a job; 1 resets the clock and starts the
// looping sound; 2 emits particles until the job is gone; 3 stops sounds attached to the entity
// and returns to 0.
void Producer::RunBuildEffect(float dt) {
    switch (effectState) {
        case 0:
            if (deployState == kProducerDeployed && job) effectState = 1;
            break;
        case 1: {
            effectClock = 0.0f;
            const ProducerClass* kind = ProducerKind();
            if (kind && kind->buildEffectSound[0]) Seam_Audio().soundPlay(kind->buildEffectSound, entity, 1u, 1);
            effectState = 2;
            break;
        }
        case 2: {
            Matrix spots[kBuildEffectSpotMax];
            for (int i = 0; i < effectSpotCount; ++i) spots[i] = WorldOf(effectSpots[i]);
            effectClock += dt;
            // Emits while the clock is above zero, stepping it down 0.2 each burst. Example at dt
            // 0.05: the first frame bursts and leaves -0.15, and the next burst comes four frames
            // later.
            while (effectClock > 0.0f) {
                for (int i = 0; i < effectSpotCount; ++i) {
                    const float r1 = RandomTable_Next(), r2 = RandomTable_Next();
                    // Each particle leaves along the spot's front at 8, plus up to 2.5 times a
                    // table value sideways and upward.
                    const Vector velocity = Rotate(spots[i], Vector{2.5f * r1, 2.5f * r2, 8.0f});
                    const DVector& p = spots[i].posit;
                    ParticleBuffer_Add(effectKind,
                                       Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
                                       velocity, effectClock);
                }
                effectClock -= kEffectInterval;
            }
            if (!job) effectState = 3;
            break;
        }
        case 3:
        default:
            Seam_Audio().soundStopAttached(entity);
            effectState = 0;
            break;
    }
}

// ---- menus and commands -------------------------------------------------------------------------

bool Producer::HandleCommand(int32_t code) {
    // Codes of 25 and above are class ids, kept as a pending build only when some loaded class has
    // that id. Lower codes become pending stop, deploy or undeploy, or go to the hover craft.
    if (code >= 25) {
        // A class travels as its id; an id no loaded class carries is no order.
        if (!GameObjectClass_FindById(code)) return false;
        SetCommandParameter(kProducerPendingBuild, code);
        return true;
    }
    switch (code) {
        case kProducerCodeStop:
            SetCommand(kProducerPendingStop);
            return true;
        case kProducerCodeDeploy:
            SetCommand(kProducerPendingDeploy);
            return true;
        case kProducerCodeCancel:
            SetCommand(kProducerPendingUndeploy);
            return true;
        default:
            return HoverCraft::HandleRequest(code);
    }
}

int32_t Producer::GetTargetAction(GameObject* object) {
    // Only the follow order gives target actions. 3 is returned for unclaimed geysers, power-ups,
    // and friendly non-craft objects other than spawn points. 5 is returned for friendly craft and
    // producers. Scrap, claimed geysers, neutral non-cargo objects and enemies give 0.
    if (!object || object == this || commands.Selected() != kProducerCodeFollow) return 0;
    const GameObjectClass* cls = object->objClass;
    if (cls->signature == Signature("SCRP")) return 0;
    if (auto* geyser = dynamic_cast<Geyser*>(object)) return geyser->claimed ? 0 : 3;
    if (cls->signature == Signature("GEIZ")) return 3;
    if (cls->category == kCategoryPowerUp) return 3;
    if (object->team == 0 && !object->isCargo) return 0;
    if (!IsEnemy(object)) {
        if (cls->category == kCategoryCraft || cls->category == kCategoryProducer) return 5;
        if (cls->category == kCategorySpawnPoint) return 0;
        return 3;
    }
    return 0;
}

bool Producer::CanBuildNow(const GameObjectClass* cls) {
    if (!cls || !teamRecord || IsBuilding()) return false;
    if (teamRecord->GetScrap() < GameObjectClass_GetScrapCost(team, cls)) return false;
    if (teamRecord->GetPilots() < GameObjectClass_GetPilotCost(team, cls)) return false;
    // A class with a team slot range also needs a free slot in it. A negative first slot means no
    // limit.
    if (cls->teamSlotFirst >= 0 && teamRecord->FindFreeSlot(cls->teamSlotFirst, cls->teamSlotLast) < 0) return false;
    return true;
}

// A null list or null entry shows as code 0, disabled. With live false, the entries are shown but
// never enabled.
void Producer::FillClassEntries(int first, GameObjectClass* const* list, int count, bool live) {
    for (int i = 0; i < count; ++i) {
        const GameObjectClass* cls = list ? list[i] : nullptr;
        commands.Set(first + i, cls ? cls->classId : 0, cls && live && CanBuildNow(cls));
    }
}

void Producer::FillCommandList() {
    switch (deployState) {
        case kProducerMobile: {
            commands.Set(0, kProducerCodeFollow, true);
            commands.Set(1, 2, true);
            commands.Set(2, 10, true);
            commands.Set(3, kProducerCodeStop, true);
            for (int i = 4; i <= 9; ++i) commands.Set(i, 0, false);
            TeamRecord* t = teamRecord;
            // The team's slot-1 object gets no scrap entry. Any other producer enables it when
            // that slot holds a deployed craft or any of team slots 70..74 is in use.
            if (t && t->GetSlot(1) == this) {
                commands.Set(10, 0, false);
            } else {
                auto* recycler = t ? dynamic_cast<Craft*>(t->GetSlot(1)) : nullptr;
                const bool on = (recycler && recycler->IsDeployed()) || (t && t->FindUsedSlot(70, 74) >= 0);
                commands.Set(10, kProducerCodeScrap, on);
            }
            break;
        }
        case kProducerDeploying:
        case kProducerUndeploying:
            commands.Set(0, 0, false);
            // During a deploy or undeploy the build list is shown greyed out.
            FillClassEntries(1, buildList, kBuildListSize, false);
            commands.Set(10, kProducerCodeDeploy, false);
            break;
        case kProducerDeployed:
        default:
            commands.Set(0, 0, false);
            FillClassEntries(1, buildList, kBuildListSize, true);
            if (IsBuilding())
                commands.Set(10, kProducerCodeCancel, true);
            else
                commands.Set(10, kProducerCodeDeploy, true);
            break;
    }
}

// ---- network ------------------------------------------------------------------------------------

void Producer::TearDown() {
    // On tear-down the geyser is both released and uncovered, so it is left free and bare.
    if (Geyser* geyser = HeldGeyser()) {
        geyser->Release();
        geyser->Uncover();
    }
    powerHandle = 0;
    powerSource = nullptr;
    HoverCraft::TearDown();
}

// Priority grows as distance falls below 250 and as time since the last send grows. Example:
// distance 150 and 2 s give 2 + 2 = 4. A health change within 250 adds 1. A dead producer returns
// 10 more before the deployed discount, which subtracts 5 and floors the result at 0.
float Producer::GetNetPriority(float time, float distance) {
    float p = (250.0f - distance) * 0.02f + (time - lastSendTime);
    const float ratio = GetHealthRatio();
    if (ratio != lastSentHealthRatio && distance < 250.0f) p += 1.0f;
    if (ratio <= 0.0f) return p + 10.0f;
    if (deployState == kProducerDeployed) p = std::max(0.0f, p - 5.0f);
    return p;
}

void Producer::PackNetState(uint8_t* buffer, int32_t& length) {
    // The state byte goes first, and UnpackNetState reads it from data[0] before handing the rest
    // to the hover craft.
    buffer[length] = static_cast<uint8_t>(deployState);
    length += 1;
    HoverCraft::PackNetState(buffer, length);
}

void Producer::UnpackNetState(const uint8_t* data, int32_t length) {
    // The state byte, the hover craft's bytes and the craft's three: a shorter record or a state
    // outside 0..3 changes nothing.
    if (!data || length < 1 + kHoverNetStateSize + 3 || data[0] > kProducerUndeploying) return;
    const uint8_t state = data[0];
    // The geyser is located before the request, so a deploy request can claim it.
    FindPowerSource();
    if (state == kProducerDeploying || state == kProducerDeployed)
        RequestDeploy();
    else
        RequestUndeploy();
    HoverCraft::UnpackNetState(data + 1, length - 1);
}

// ---- saving -------------------------------------------------------------------------------------

bool Producer::Save(FILE* stream) {
    // The pointer is refreshed from the handle: a geyser that has gone is saved as none.
    GameObject* geyser = HeldGeyser();
    // Without a job, the class name is written as all zero bytes.
    char name[kClassNameSize] = {};
    if (job) std::memcpy(name, job->defName, kClassNameSize);
    // Field order is fixed, and Load reads the same fields in the same order.
    return Field_WriteFloat(stream, deployTime, "timeDeploy") && Field_WriteFloat(stream, undeployTime, "timeUndeploy") &&
           Field_WritePointer(stream, geyser, kFieldUndefPtr) &&
           Field_WriteBytes(stream, &deployState, sizeof deployState, "state") &&
           Field_WriteFloat(stream, delayTimer, "delayTimer") && Field_WriteFloat(stream, nextRepair, "nextRepair") &&
           Field_WriteId(stream, name, kClassNameSize, "buildClass") &&
           Field_WriteFloat(stream, buildRemaining, "buildDoneTime") && HoverCraft::Save(stream);
}

bool Producer::Load() {
    const int32_t version = Field_Version();
    // Versions up to 1010 begin with an unnamed hover height and end with the plain craft's fields
    // instead of the hover craft's.
    if (version <= 1010 && !Field_ReadFloat("", &base.hoverHeight)) return false;
    if (version <= 1010) handling.hoverHeight = base.hoverHeight;
    loadedPower_ = nullptr;
    int32_t state = 0;
    if (!(Field_ReadFloat("timeDeploy", &deployTime) && Field_ReadFloat("timeUndeploy", &undeployTime) &&
          Field_ReadPointerFixup(kFieldUndefPtr, &loadedPower_, FixupKind::Object, "Producer power") &&
          Field_ReadBytes("state", &state, sizeof state) && Field_ReadFloat("delayTimer", &delayTimer) &&
          Field_ReadFloat("nextRepair", &nextRepair)))
        return false;
    // A state outside the four known values, or any non-finite timer, rejects the whole record.
    if (state < kProducerMobile || state > kProducerUndeploying || !std::isfinite(delayTimer) ||
        !std::isfinite(nextRepair) || !std::isfinite(deployTime) || !std::isfinite(undeployTime))
        return false;
    // A mission file restarts the repair timer from the current clock rather than the saved time.
    if (SaveGame_IsMissionFile()) nextRepair = Clock_GetElapsed() + repairInterval;
    job = nullptr;
    buildRemaining = 0.0f;
    if (version >= 1006) {
        char name[kClassNameSize] = {};
        float remaining = 0.0f;
        if (!(Field_ReadId("buildClass", name, kClassNameSize) && Field_ReadFloat("buildDoneTime", &remaining)))
            return false;
        if (!std::isfinite(remaining)) return false;
        char text[kClassNameSize + 1];
        NameText(name, text);
        // A name no class answers leaves the producer idle.
        job = text[0] ? GameObjectClass::Find(text) : nullptr;
        buildRemaining = job ? remaining : 0.0f;
        // Versions 1006 to 1026 carry four more values after the build time. They are read and
        // discarded.
        if (version <= 1026) {
            int32_t i0 = 0, i1 = 0;
            float f0 = 0.0f, f1 = 0.0f;
            if (!(Field_ReadInt("", &i0) && Field_ReadFloat("", &f0) && Field_ReadFloat("", &f1) && Field_ReadInt("", &i1)))
                return false;
        }
    }
    if (!(version <= 1010 ? Craft::Load() : HoverCraft::Load())) return false;
    deployState = state;
    // A deployed producer is loaded as deploying with an expired timer.
    if (deployState == kProducerDeployed) {
        // The deploy completes again on the next frame (covering the geyser).
        deployState = kProducerDeploying;
        delayTimer = std::min(delayTimer, 0.0f);
    }
    // The animation is restarted to match the loaded state, since no slot survives a load.
    StopAnimation();
    if (deployState == kProducerMobile || deployState == kProducerUndeploying)
        StartAnimation(kAnimUndeploy);
    else
        StartAnimation(kAnimDeploy);
    return true;
}

// Runs after Load, once the pointer registered for fix-up has been resolved. The saved geyser is
// claimed again. A producer that is not mobile also looks for a power source and claims it.
bool Producer::PostLoad() {
    GameObject* saved = loadedPower_;
    loadedPower_ = nullptr;
    // A saved pointer that is not a geyser is no geyser.
    if (auto* geyser = dynamic_cast<Geyser*>(saved)) {
        geyser->Claim();
        powerHandle = geyser->GetObjHandle();
    }
    if (deployState != kProducerMobile) {
        FindPowerSource();
        if (deployState == kProducerDeployed && powerSource) {
            powerSource->Cover();
            RefreshFootprint();
        }
        if (powerSource) {
            powerSource->Claim();
            powerHandle = powerSource->GetObjHandle();
        }
    }
    return HoverCraft::PostLoad();
}

// ---- recycler -----------------------------------------------------------------------------------

void Recycler::ReleaseDropoff() {
    // The index is cleared before the release, so a second call does nothing. -1 means no drop-off
    // is held.
    if (dropoffIndex < 0) return;
    const int32_t index = dropoffIndex;
    dropoffIndex = -1;
    DropoffTable_Release(index);
}

void Recycler::LeaveTeam() {
    ReleaseDropoff();
    Producer::LeaveTeam();
}

void Recycler::Update(float dt) {
    // A mobile recycler holds no drop-off, and each mobile frame gives it up.
    if (deployState == kProducerMobile) ReleaseDropoff();
    Producer::Update(dt);
}

// The drop-off pointer is written before the producer's fields, the same order Load reads them in.
bool Recycler::Save(FILE* stream) {
    return Field_WritePointer(stream, DropoffTable_Get(dropoffIndex), kFieldUndefPtr) && Producer::Save(stream);
}

bool Recycler::Load() {
    loadedDropoff_ = nullptr;
    return Field_ReadPointerFixup(kFieldUndefPtr, &loadedDropoff_, FixupKind::Object, "Recycler drop-off") && Producer::Load();
}

bool Recycler::PostLoad() {
    GameObject* saved = loadedDropoff_;
    loadedDropoff_ = nullptr;
    // The saved drop-off's table entry gets one reference released, and the recycler holds no
    // drop-off after a load.
    if (saved) {
        // The look-up counts one more reference, which the release gives back at once.
        const int32_t index = DropoffTable_FindIndex(saved);
        if (index >= 0) DropoffTable_Release(index);
        dropoffIndex = -1;
    }
    return Producer::PostLoad();
}

// ---- armory -------------------------------------------------------------------------------------

Armory::Armory(Entity* e, GameObjectClass* cls) : Producer(e, cls) {
    // Copies the four page lists. AMMO and RKIT entries of the main build list are remembered,
    // with a later match replacing an earlier one.
    if (const auto* kind = dynamic_cast<const ArmoryClass*>(cls))
        for (int i = 0; i < 4; ++i) pages[i] = kind->pages[i];
    for (int i = 0; i < kBuildListSize; ++i) {
        GameObjectClass* entry = buildList[i];
        if (!entry) continue;
        if (entry->signature == Signature("AMMO")) ammoClass = entry;
        if (entry->signature == Signature("RKIT")) repairClass = entry;
    }
}

void Armory::ResetMenu() {
    commands.selected = 0;
    page = kArmoryPageMain;
}

// Codes 18..21 open pages 1..4 and 22 returns to the main page. A class id is kept as a pending
// build and its entry highlighted. Each of these returns false, and only codes under 25 reach
// Producer.
bool Armory::HandleCommand(int32_t code) {
    switch (code) {
        case 22:
            page = kArmoryPageMain;
            return false;
        case 18:
            page = kArmoryPage1;
            return false;
        case 19:
            page = kArmoryPage2;
            return false;
        case 20:
            page = kArmoryPage3;
            return false;
        case 21:
            page = kArmoryPage4;
            return false;
        default:
            break;
    }
    if (code < 25) return Producer::HandleCommand(code);
    if (!GameObjectClass_FindById(code)) return false;
    SetCommandParameter(kProducerPendingBuild, code);
    int32_t entry = -1;
    for (int i = 0; i < kCommandListSize; ++i)
        if (commands.codes[i] == code) entry = i;
    commands.selected = entry;
    return false;
}

void Armory::FillCommandList() {
    switch (deployState) {
        case kProducerMobile:
            Producer::FillCommandList();
            return;
        case kProducerDeploying:
        case kProducerUndeploying:
            commands.Set(0, 0, false);
            // The main menu uses just the first five build entries (slots 1..5), with the four
            // page buttons 18..21 in slots 6..9.
            FillClassEntries(1, buildList, 5, false);
            for (int i = 0; i < 4; ++i) commands.Set(6 + i, 18 + i, false);
            commands.Set(10, kProducerCodeDeploy, false);
            return;
        default:
            break;
    }
    commands.Set(0, 0, false);
    if (page == kArmoryPageMain) {
        FillClassEntries(1, buildList, 5, true);
        for (int i = 0; i < 4; ++i) commands.Set(6 + i, 18 + i, true);
        if (IsBuilding())
            commands.Set(10, kProducerCodeCancel, true);
        else
            commands.Set(10, kProducerCodeDeploy, true);
    } else {
        // A sub-page fills slots 1 onward from pages[page - 1] and puts the back button 22 in slot
        // 10.
        FillClassEntries(1, pages[page - 1], kBuildListSize, true);
        commands.Set(10, 22, true);
    }
}

int32_t Armory::GetClassAction() {
    const int32_t code = commands.Selected();
    // For follow, 3 is returned. For an order that is a class, the action is chosen by the class's
    // signature, and other codes give 0.
    if (code == kProducerCodeFollow) return 3;
    if (code < 25) return 0;
    const GameObjectClass* cls = GameObjectClass_FindById(code);
    if (!cls) return 0;
    if (cls->signature == Signature("AMMO")) return 11;
    if (cls->signature == Signature("CPOD")) return 13;
    if (cls->signature == Signature("RKIT")) return 10;
    if (cls->signature == Signature("WEPN")) return 12;
    if (cls->signature == Signature("WRCK")) return 14;
    return 0;
}

int32_t Armory::GetTargetAction(GameObject* object) {
    const int32_t code = commands.Selected();
    // Code 9 gives no action on any target.
    if (!object || code == 9) return 0;
    if (code == kProducerCodeFollow) return Producer::GetTargetAction(object);
    const GameObjectClass* cls = code >= 25 ? GameObjectClass_FindById(code) : nullptr;
    if (!cls) return 0;
    const uint32_t sig = cls->signature;
    const int32_t category = object->objClass->category;
    const bool targetIsPod = object->objClass->signature == Signature("CPOD");
    if (category == kCategoryCraft || category == kCategoryProducer || category == kCategoryBuilding) {
        // Ammo needs hardpoints and less than full ammo, a repair kit needs lost health, and a
        // camera pod is never sent onto a building.
        if (sig == Signature("AMMO")) return object->curAmmo < object->maxAmmo && object->hardpoints ? 11 : 0;
        if (sig == Signature("CPOD")) return category == kCategoryBuilding ? 0 : 13;
        if (sig == Signature("RKIT")) return object->curHealth < object->maxHealth ? 10 : 0;
        if (sig == Signature("WEPN")) {
            const auto* powerUp = dynamic_cast<const WeaponPowerupClass*>(cls);
            if (!powerUp || !object->hardpoints) return 0;
            const int32_t kind = Seam_Weapons().weaponClassHardpointKind(powerUp->weaponClass);
            // A weapon fits only when some hardpoint entity's type equals the weapon's hardpoint
            // kind. Kind 0 never fits.
            for (Entity* part : object->hardpoints->hardpoints)
                if (part && kind != 0 && part->type == kind) return 12;
            return 0;
        }
        if (sig == Signature("WRCK")) return 14;
        return 0;
    }
    // Among other targets only a camera pod takes ammo, weapons or repairs. Wrecks are accepted on
    // any target.
    if (sig == Signature("AMMO")) return targetIsPod ? 11 : 0;
    if (sig == Signature("WEPN")) return targetIsPod ? 12 : 0;
    if (sig == Signature("RKIT")) return targetIsPod ? 10 : 0;
    if (sig == Signature("WRCK")) return 14;
    return 0;
}

bool Armory::SendTo(GameObjectClass* cls, const Vector* position) {
    // Weapons are enabled only while deployed (Update's step 6), so this fails unless deployed.
    // Cost is paid at once, but the countdown is kArmorySendDelay rather than the class build
    // time.
    if (!position || !hardpoints || hardpoints->enabled == 0) return false;
    StopAnimation();
    StartAnimation(kAnimDeployed);
    targetPosition = *position;
    const bool started = StartBuild(cls);
    if (started) buildRemaining = kArmorySendDelay;
    return started;
}

// Instead of placing the product, aims the first hardpoint's weapon at the stored target with the
// job class and fires. Always returns null, and the job ends without a product object.
GameObject* Armory::FinishBuild() {
    Weapon* weapon = hardpoints ? hardpoints->weapons[0] : nullptr;
    if (!weapon) {
        // Nothing to throw with: the job is given back like a product that cannot be built.
        Debug_Printf("armory: no weapon on its first hardpoint; the job is refunded\n");
        CancelBuild();
        commands.selected = 0;
        return nullptr;
    }
    Seam_Weapons().lobberAim(weapon, &targetPosition, job);
    Seam_Weapons().weaponFire(weapon);
    commands.selected = 0;
    job = nullptr;
    return nullptr;
}
