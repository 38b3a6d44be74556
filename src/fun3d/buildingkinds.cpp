/*
 * Implements the building kinds that extend Building: barracks, power plants, comm towers, shield
 * towers, scrap silos, service depots, geysers, looping-animation buildings, artifacts and spawn
 * points, plus the factory that picks a prototype class by label. Each derived class constructor
 * reads its own ODF keys, using the prototype's values as defaults. Every Update shown here does
 * its kind's work and then calls Building::Update. Power plants and geysers enter file-level lists
 * when built and leave them when destroyed, and comm and shield towers look up a powering plant in
 * that list each frame. Team bonuses are added in SetTeam and taken back in LeaveTeam, so those
 * calls must come in pairs.
 */
#include "fun3d/buildingkinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/animobj.h"
#include "Objkr/bucketgrid.h"
#include "Objkr/entitysvc.h"
#include "collision/collision.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/odf.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/seams/weapons.h"
#include "core/shake.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/listedobject.h"
#include "fun3d/objectslot.h"
#include "fun3d/scrap.h"
#include "fun3d/spawnlist.h"
#include "fun3d/teamrecord.h"
#include "fun3d/visibility.h"
#include "platform/statereset.h"

namespace {

// Speed given to a pilot sent out of a barracks, along the barracks' up axis.
constexpr float kPilotLaunchSpeed = 20.0f;
// Fixed radius every geyser is given, replacing whatever the base sphere update set.
constexpr float kGeyserRadius = 10.0f;
constexpr float kGeyserInterval = 0.1f;
constexpr float kGeyserRise = 12.0f;
// Saves at or below this version hold a silo's drop-off as an int index; later ones hold a pointer
// field that is read and dropped.
constexpr int32_t kSaveDropoffIndexVersion = 1020;

// Every constructed power plant in construction order; PowerPlant_Find scans it front to back, and
// each plant removes itself in its destructor.
std::vector<PowerPlant*> g_plants;
std::vector<Geyser*> g_geysers;
// Count of the user team's comm towers that are powered; only CommTower::Count changes it.
int32_t g_poweredTowers = 0;
ParticleKind g_geyserKind{0.0f, 2.0f, 1.0f, 1.5f, 2.0f};

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Scale(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }

bool NetworkGame() { return Seam_Net().isNetworkGame(); }
// True only when a user object exists and t is non-negative and equals the user's team.
bool IsUserTeam(int32_t t) { return t >= 0 && GameObject_GetUser() && t == GameObject_GetUserTeam(); }

// Removes the entity's collision shape: the object is not solid.
void DropCollision(GameObject* object) {
    // An object without a collision record is left as it is.
    if (object->record) DeleteCollisionEntity(object->record);
}

template <typename Fn>
void ForEachPart(Entity* root, Fn&& fn) {
    // Depth-first over every descendant of root, children before their siblings; the root itself
    // is not visited.
    for (Entity* child = root ? root->child : nullptr; child; child = child->next) {
        fn(child);
        ForEachPart(child, fn);
    }
}

// The objects the object grid holds within the radius of the point (ground distance).
template <typename Fn>
void ForEachNear(const Vector& at, float radius, Fn&& fn) {
    // Without a grid nothing is visited. Callers that need an exact range check it again
    // themselves, as the barracks does.
    const BucketGrid* grid = GameObject_Grid();
    if (!grid) return;
    BucketGridQuery query;
    grid->Query(at.x, at.z, radius, &query);
    const BucketGridEntry* entry = nullptr;
    while (query.Next(&entry)) {
        // Entries whose handle no longer names an object are skipped.
        GameObject* object = GameObject::FromHandle(entry->value);
        if (object) fn(object);
    }
}

}  // namespace

int32_t& PoweredTowerCount() { return g_poweredTowers; }
const std::vector<PowerPlant*>& PowerPlantList() { return g_plants; }
const std::vector<Geyser*>& GeyserList() { return g_geysers; }
ParticleKind& ParticleKind_Geyser() { return g_geyserKind; }

// Runs at each state reset; the lists are only emptied, and the objects in them are not deleted.
void BuildingKinds_Reset() {
    g_plants.clear();
    g_geysers.clear();
    g_poweredTowers = 0;
    g_geyserKind = ParticleKind{0.0f, 2.0f, 1.0f, 1.5f, 2.0f};
}
GV_STATE_RESET(State, BuildingKinds_Reset);

// ---- animation loops ------------------------------------------------------------------------

int Building_StartLoop(Entity* entity) {
    int slot = -1;
    // A failed start returns -1, which the loop checks treat as having no slot.
    if (AnimObj_Start(entity, kBuildingLoopAnimation, &slot) != 0) return -1;
    AnimObjSlot* active = nullptr;
    // The started slot gets loopsLeft -1; if the active slot cannot be fetched, the slot number is
    // still returned.
    if (AnimObj_GetActive(slot, &active) == 0 && active) active->loopsLeft = -1;
    return slot;
}

namespace {
// A slot counts as playing only when it is non-negative, can be fetched and is in the playing
// state.
bool LoopPlaying(int slot) {
    AnimObjSlot* active = nullptr;
    return slot >= 0 && AnimObj_GetActive(slot, &active) == 0 && active && active->state == kAnimPlaying;
}
}  // namespace

// Every listed power plant or looping-animation building whose slot is not playing gets a new loop
// and slot number.
void Building_RestartLoops() {
    for (GameObject* object : GameObject_List()) {
        if (auto* plant = dynamic_cast<PowerPlant*>(object)) {
            if (!LoopPlaying(plant->animSlot)) plant->animSlot = Building_StartLoop(plant->entity);
        } else if (auto* anim = dynamic_cast<AnimBuilding*>(object)) {
            if (!LoopPlaying(anim->animSlot)) anim->animSlot = Building_StartLoop(anim->entity);
        }
    }
}

// ---- barracks -------------------------------------------------------------------------------

BarracksClass::BarracksClass(BarracksClass* p, const char* name) : BuildingClass(p, name) {
    OdfFile odf(fileName);
    // A prototype's value is the default, so a derived class without the key keeps its parent's
    // bonus.
    odf.GetInt(kOdfBarracksPilotBonus, &pilotBonus, p->pilotBonus);
    // Only American and Soviet barracks get a pilot class here; SpawnPilot does nothing without
    // one.
    if (side == kSideAmerican)
        spawnPilotClass = GameObjectClass::Find("aspilo");
    else if (side == kSideSoviet)
        spawnPilotClass = GameObjectClass::Find("sspilo");
}
GameObject* BarracksClass::BuildObject(Entity* entity) { return GameObject_New<Barracks>(entity, this); }
GameObjectClass* BarracksClass::Derive(const char* name) { return new BarracksClass(this, name); }

void Barracks::SetTeam(int32_t t) {
    // The base SetTeam runs first so teamRecord is the new team's; the bonus raises both the
    // maximum and the current pilots.
    Building::SetTeam(t);
    const auto* cls = dynamic_cast<const BarracksClass*>(objClass);
    if (!teamRecord || !cls) return;
    teamRecord->AddMaxPilots(cls->pilotBonus);
    teamRecord->AddPilots(cls->pilotBonus);
}

void Barracks::LeaveTeam() {
    const auto* cls = dynamic_cast<const BarracksClass*>(objClass);
    // Only the maximum is lowered, and before the base leaves the team while teamRecord is still
    // set.
    if (teamRecord && cls) teamRecord->AddMaxPilots(-cls->pilotBonus);
    Building::LeaveTeam();
}

void Barracks::Update(float dt) {
    // Remote copies and dead or destroy-requested barracks skip the check but still run the base
    // update.
    if (!IsRemote() && !(entity->flags & (kEntityDead | kEntityDestroyRequested))) {
        const float now = Clock_GetTime();
        if (now >= nextCheck) {
            nextCheck = now + kBarracksCheckPeriod;
            int onFoot = 0, empty = 0;
            ForEachNear(pos, kBarracksRange, [&](GameObject* object) {
                const Vector d = Vec3_Sub(object->GetPosition(), pos);
                // The exact range test is on the ground plane; height is ignored.
                if (d.x * d.x + d.z * d.z > kBarracksRange * kBarracksRange) return;
                const int32_t category = object->objClass->category;
                // People on the barracks' perceived team count only when they have an AI process
                // or a pilot; craft and producers count as empty when they have neither and the
                // team may use them.
                if (category == kCategoryPerson) {
                    if (object->perceivedTeam == perceivedTeam && (object->aiProcess || object->HasPilot())) ++onFoot;
                } else if (category == kCategoryCraft || category == kCategoryProducer) {
                    if (!object->aiProcess && !object->HasPilot() && Seam_Ai().teamCanUseObject(team, object)) ++empty;
                }
            });
            // For example, one pilot on foot beside two usable empty craft, with the team holding
            // at least one pilot, sends out one pilot this check.
            if (onFoot < empty && teamRecord && teamRecord->GetPilots() >= 1) SpawnPilot();
        }
    }
    Building::Update(dt);
}

GameObject* Barracks::SpawnPilot() {
    const auto* cls = dynamic_cast<const BarracksClass*>(objClass);
    // A barracks of neither side has no pilots to send.
    if (!cls || !cls->spawnPilotClass) return nullptr;
    // The pilot is built at the barracks' placement on its team, registered for the network in
    // network games, added to the mission AI and launched upward.
    GameObject* pilot = GameObjectClass::Build(cls->spawnPilotClass, entity->local, team, false, 0, nullptr);
    if (!pilot) return nullptr;
    pilot->SetTeam(team);
    if (NetworkGame()) Seam_Net().registerObject(pilot);
    Seam_Ai().missionAddObject(pilot);
    pilot->SetVelocity(Scale(entity->local.up, kPilotLaunchSpeed));
    return pilot;
}

// ---- power plants ---------------------------------------------------------------------------

PowerPlantClass::PowerPlantClass(PowerPlantClass* p, const char* name) : BuildingClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfPowerPlantRange, &powerRange, p->powerRange);
}
GameObject* PowerPlantClass::BuildObject(Entity* entity) { return GameObject_New<PowerPlant>(entity, this); }
GameObjectClass* PowerPlantClass::Derive(const char* name) { return new PowerPlantClass(this, name); }

PowerPlant::PowerPlant(Entity* e, GameObjectClass* cls) : Building(e, cls) {
    g_plants.push_back(this);
    // The constructor adds the plant to g_plants and starts its animation loop.
    animSlot = Building_StartLoop(entity);
}

// The erase-remove pair takes out every entry for this plant.
PowerPlant::~PowerPlant() { g_plants.erase(std::remove(g_plants.begin(), g_plants.end(), this), g_plants.end()); }

void PowerPlant::Update(float dt) {
    // A finished loop clears the slot to -1 so that Building_RestartLoops starts it again.
    if (animSlot >= 0 && !LoopPlaying(animSlot)) animSlot = -1;
    Building::Update(dt);
}

namespace {
// Powers an object only if the plant is alive, the object is its ally and the 3D distance is
// strictly under powerRange: with range 100, an object exactly 100 away is not powered.
bool Powers(PowerPlant* plant, const GameObject* object) {
    if (!plant || (plant->entity->flags & kEntityDead) || !object->IsAlly(plant)) return false;
    const auto* cls = dynamic_cast<const PowerPlantClass*>(plant->objClass);
    if (!cls) return false;
    const Vector d = Vec3_Sub(plant->GetPosition(), const_cast<GameObject*>(object)->GetPosition());
    return cls->powerRange * cls->powerRange > Vec3_Dot(d, d);
}
}  // namespace

// Returns a plant handle: the current one if it still powers the object, otherwise the first
// listed plant that does, otherwise 0.
uint32_t PowerPlant_Find(const GameObject* object, uint32_t current) {
    if (!object) return 0;
    if (auto* plant = dynamic_cast<PowerPlant*>(GameObject::FromHandle(current)))
        if (Powers(plant, object)) return current;
    for (PowerPlant* plant : g_plants)
        if (Powers(plant, object)) return plant->GetObjHandle();
    return 0;
}

// ---- comm towers ----------------------------------------------------------------------------

CommTowerClass::CommTowerClass(CommTowerClass* p, const char* name) : BuildingClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfCommTowerRange, &sensorRange, p->sensorRange);
    odf.GetFloat(kOdfCommTowerPeriod, &sensorPeriod, p->sensorPeriod);
}
GameObject* CommTowerClass::BuildObject(Entity* entity) { return GameObject_New<CommTower>(entity, this); }
GameObjectClass* CommTowerClass::Derive(const char* name) { return new CommTowerClass(this, name); }

CommTower::CommTower(Entity* e, GameObjectClass* cls) : Building(e, cls) {
    // The sensor starts in the idle slot, unlisted, with the antennas hidden until a plant powers
    // the tower.
    idleSensor = new ObjectSensor(this);
    if (const auto* tower = dynamic_cast<const CommTowerClass*>(cls)) {
        idleSensor->range = tower->sensorRange;
        idleSensor->period = tower->sensorPeriod;
    }
    idleSensor->SetListed(false);
    HideAntennas();
}

CommTower::~CommTower() {
    // Exactly one of the two holds the sensor; the object's own slot is deleted by the base.
    delete idleSensor;
    idleSensor = nullptr;
}

void CommTower::HideAntennas() {
    ForEachPart(entity, [](Entity* part) {
        // Antenna parts are hidden by setting the dead flag on them; ShowAntennas clears it.
        if (part->type == kAntennaPartType) part->flags |= kEntityDead;
    });
}

void CommTower::ShowAntennas() {
    ForEachPart(entity, [](Entity* part) {
        if (part->type == kAntennaPartType) part->flags &= ~kEntityDead;
    });
}

// Repeated calls with the same value do nothing; the voice report plays when the count goes from 0
// to 1 and from 1 to 0.
void CommTower::Count(bool on) {
    if (on == counted_) return;
    counted_ = on;
    if (on) {
        if (g_poweredTowers == 0) Seam_Cockpit().voiceReportTower();
        ++g_poweredTowers;
    } else {
        --g_poweredTowers;
        if (g_poweredTowers == 0) Seam_Cockpit().voiceReportTower();
    }
}

void CommTower::SetTeam(int32_t t) {
    Building::SetTeam(t);
    // Counted only if the tower is already powered and belongs to the user's team.
    if (Powered() && IsUserTeam(team)) Count(true);
}

void CommTower::LeaveTeam() {
    // Called regardless of team, since counted_ makes it a no-op for a tower that was never
    // counted.
    Count(false);
    Building::LeaveTeam();
}

void CommTower::Update(float dt) {
    if (!(entity->flags & kEntityDead)) {
        // The handle is kept across frames so that PowerPlant_Find keeps the same plant while it
        // still serves.
        plant = PowerPlant_Find(this, plant);
        const bool powered = plant != 0;
        // Losing power moves the sensor to the idle slot and unlists it; gaining power moves it
        // back and lists it. Only the user's team changes the tower count.
        if (!powered && Powered()) {
            idleSensor = sensor;
            sensor = nullptr;
            idleSensor->SetListed(false);
            HideAntennas();
            if (IsUserTeam(team)) Count(false);
        } else if (powered && !Powered()) {
            sensor = idleSensor;
            idleSensor = nullptr;
            sensor->SetListed(true);
            ShowAntennas();
            if (IsUserTeam(team)) Count(true);
        }
    }
    Building::Update(dt);
}

// ---- shield towers --------------------------------------------------------------------------

ShieldTowerClass::ShieldTowerClass(ShieldTowerClass* p, const char* name) : BuildingClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfShieldMinX, &boxLow.x, p->boxLow.x);
    odf.GetFloat(kOdfShieldMaxX, &boxHigh.x, p->boxHigh.x);
    odf.GetFloat(kOdfShieldMinY, &boxLow.y, p->boxLow.y);
    odf.GetFloat(kOdfShieldMaxY, &boxHigh.y, p->boxHigh.y);
    odf.GetFloat(kOdfShieldMinZ, &boxLow.z, p->boxLow.z);
    odf.GetFloat(kOdfShieldMaxZ, &boxHigh.z, p->boxHigh.z);
    odf.GetFloat(kOdfShieldObjectPush, &objectPush, p->objectPush);
    odf.GetFloat(kOdfShieldObjectDamping, &objectDamping, p->objectDamping);
    odf.GetFloat(kOdfShieldOrdnancePush, &ordnancePush, p->ordnancePush);
    odf.GetFloat(kOdfShieldOrdnanceDamping, &ordnanceDamping, p->ordnanceDamping);
}
GameObject* ShieldTowerClass::BuildObject(Entity* entity) { return GameObject_New<ShieldTower>(entity, this); }
GameObjectClass* ShieldTowerClass::Derive(const char* name) { return new ShieldTowerClass(this, name); }

// The point is projected onto the tower's right, up and front axes and must lie strictly inside
// the class box; a point on a face counts as outside.
bool ShieldTower::InsideBox(const Vector& point) const {
    const auto* cls = dynamic_cast<const ShieldTowerClass*>(objClass);
    if (!cls) return false;
    const Matrix& m = entity->local;
    const Vector d{static_cast<float>(point.x - m.posit.x), static_cast<float>(point.y - m.posit.y),
                   static_cast<float>(point.z - m.posit.z)};
    const Vector local{Vec3_Dot(d, m.right), Vec3_Dot(d, m.up), Vec3_Dot(d, m.front)};
    return local.x > cls->boxLow.x && local.x < cls->boxHigh.x && local.y > cls->boxLow.y &&
           local.y < cls->boxHigh.y && local.z > cls->boxLow.z && local.z < cls->boxHigh.z;
}

namespace {
struct ShieldPass {
    const ShieldTower* tower;
    const ShieldTowerClass* cls;
    float dt;
};
}  // namespace

void ShieldTower::Update(float dt) {
    const auto* cls = dynamic_cast<const ShieldTowerClass*>(objClass);
    // The plant is looked up only while the tower is alive, and the shield acts only when one is
    // found.
    if (cls && !(entity->flags & kEntityDead)) plant = PowerPlant_Find(this, plant);
    if (cls && plant != 0 && !(entity->flags & kEntityDead)) {
        const Matrix& m = entity->local;
        // World x/z bounds of the box's eight corners give the rectangle to query the grid with.
        float lowX = 1e30f, lowZ = 1e30f, highX = -1e30f, highZ = -1e30f;
        for (int i = 0; i < 8; ++i) {
            // Bit 0 picks x, bit 1 picks y and bit 2 picks z; i = 5 gives high x, low y and high
            // z.
            const Vector corner{(i & 1) ? cls->boxHigh.x : cls->boxLow.x, (i & 2) ? cls->boxHigh.y : cls->boxLow.y,
                                (i & 4) ? cls->boxHigh.z : cls->boxLow.z};
            const DVector w = Matrix_TransformPoint(corner, m);
            lowX = std::min(lowX, static_cast<float>(w.x));
            highX = std::max(highX, static_cast<float>(w.x));
            lowZ = std::min(lowZ, static_cast<float>(w.z));
            highZ = std::max(highZ, static_cast<float>(w.z));
        }
        if (const BucketGrid* grid = GameObject_Grid()) {
            // Handles are gathered first, so the query is finished before any object's velocity is
            // changed.
            std::vector<uint32_t> found;
            BucketGridQuery query;
            grid->BeginQuery(lowX, lowZ, highX, highZ, &query);
            const BucketGridEntry* entry = nullptr;
            while (query.Next(&entry)) found.push_back(entry->value);
            for (uint32_t handle : found) {
                GameObject* object = GameObject::FromHandle(handle);
                if (!object || object == this || !InsideBox(object->GetPosition())) continue;
                // The push is front times objectPush minus damping times velocity, applied over
                // dt. With push 10, damping 0.5, velocity 4 along front and dt 0.1, the push is 8
                // and the speed becomes 4.8.
                const Vector push = Vec3_Sub(Scale(m.front, cls->objectPush), Scale(object->euler.velocity, cls->objectDamping));
                object->SetVelocity(Add(object->euler.velocity, Scale(push, dt)));
            }
        }
        ShieldPass pass{this, cls, dt};
        // The callback captures nothing and reaches the tower, class and dt through the ShieldPass
        // context pointer.
        Seam_Weapons().ordnanceForEachLive(
            [](void* context, Entity* shot, EntityDynamics* motion) {
                const auto* p = static_cast<const ShieldPass*>(context);
                const Vector at{static_cast<float>(shot->local.posit.x), static_cast<float>(shot->local.posit.y),
                                static_cast<float>(shot->local.posit.z)};
                if (!p->tower->InsideBox(at)) return;
                const Vector front = p->tower->entity->local.front;
                const Vector push =
                    Vec3_Sub(Scale(front, p->cls->ordnancePush), Scale(motion->velocity, p->cls->ordnanceDamping));
                motion->velocity = Add(motion->velocity, Scale(push, p->dt));
                // Speed and its inverse are recomputed to match the new velocity; a zero speed
                // gets an inverse of 1e30.
                motion->speed = std::sqrt(Vec3_Dot(motion->velocity, motion->velocity));
                motion->invSpeed = motion->speed > 0.0f ? 1.0f / motion->speed : 1e30f;
            },
            &pass);
    }
    Building::Update(dt);
}

// ---- scrap silos ----------------------------------------------------------------------------

ScrapSiloClass::ScrapSiloClass(ScrapSiloClass* p, const char* name) : BuildingClass(p, name) {
    OdfFile odf(fileName);
    odf.GetInt(kOdfSiloCapacity, &capacityBonus, p->capacityBonus);
}
GameObject* ScrapSiloClass::BuildObject(Entity* entity) { return GameObject_New<ScrapSilo>(entity, this); }
GameObjectClass* ScrapSiloClass::Derive(const char* name) { return new ScrapSiloClass(this, name); }

void ScrapSilo::SetTeam(int32_t t) {
    Building::SetTeam(t);
    const auto* cls = dynamic_cast<const ScrapSiloClass*>(objClass);
    // The silo's capacity bonus raises the team's scrap maximum; LeaveTeam takes it back and
    // releases any drop-off index.
    if (teamRecord && cls) teamRecord->AddMaxScrap(cls->capacityBonus);
}

void ScrapSilo::LeaveTeam() {
    const auto* cls = dynamic_cast<const ScrapSiloClass*>(objClass);
    if (teamRecord && cls) teamRecord->AddMaxScrap(-cls->capacityBonus);
    if (dropoffIndex >= 0) {
        DropoffTable_Release(dropoffIndex);
        dropoffIndex = -1;
    }
    Building::LeaveTeam();
}

void ScrapSilo::Explode() {
    const auto* cls = dynamic_cast<const ScrapSiloClass*>(objClass);
    if (cls && teamRecord && !(entity->flags & kBuildingNoScrap)) {
        // The scrap the team can no longer hold without this silo.
        const int64_t lost = int64_t(cls->capacityBonus) + teamRecord->GetScrap() - teamRecord->GetMaxScrap();
        if (lost > 0) {
            if (!NetworkGame())
                Craft_Services().scrapSpawn(pos, static_cast<int32_t>(lost));
            else if (!IsRemote() && !Seam_Net().isDeathmatch())
                Craft_Services().scrapSpawn(pos, static_cast<int32_t>(lost / 2));
        }
    }
    // The base death then runs too, including its own class scrap when the silo is its own entity.
    Building::Explode();
}

bool ScrapSilo::Save(FILE* stream) {
    const void* held = DropoffTable_Get(dropoffIndex);
    // The drop-off field is written before the base fields; Load reads them in the same order.
    return Field_WritePointer(stream, held, "undefptr") && Building::Save(stream);
}

bool ScrapSilo::Load() {
    // Old saves keep the index for PostLoad to release; newer saves' pointer is read and
    // discarded.
    if (Field_Version() <= kSaveDropoffIndexVersion) {
        int32_t index = -1;
        if (!Field_ReadInt("undefptr", &index)) return false;
        dropoffIndex = index;
    } else {
        uint32_t saved = 0;
        if (!Field_ReadPointer("undefptr", &saved)) return false;
        dropoffIndex = -1;
    }
    return Building::Load();
}

bool ScrapSilo::PostLoad() {
    // A drop-off held by an old save is let go: silos no longer keep one.
    if (dropoffIndex != -1) DropoffTable_Release(dropoffIndex);
    dropoffIndex = -1;
    return Building::PostLoad();
}

// ---- depots ---------------------------------------------------------------------------------

ServiceDepotClass::ServiceDepotClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory,
                                     bool isSupply)
    : BuildingClass(kindLabel, kindSignature, kindCategory), supply(isSupply) {
    // The prototype's default sound, used unless a derived class's ODF names another.
    std::strncpy(sound, isSupply ? "weapon.wav" : "repair.wav", sizeof sound - 1);
}

ServiceDepotClass::ServiceDepotClass(ServiceDepotClass* p, const char* name) : BuildingClass(p, name) {
    // supply is copied from the prototype first because it selects which set of ODF keys is read.
    supply = p->supply;
    OdfFile odf(fileName);
    odf.GetFloat(supply ? kOdfSupplyRange : kOdfRepairRange, &range, p->range);
    odf.GetFloat(supply ? kOdfSupplyPeriod : kOdfRepairPeriod, &period, p->period);
    odf.GetInt(supply ? kOdfSupplyAmount : kOdfRepairAmount, &amount, p->amount);
    odf.GetString(supply ? kOdfSupplySound : kOdfRepairSound, sound, sizeof sound, p->sound);
}
GameObject* ServiceDepotClass::BuildObject(Entity* entity) { return GameObject_New<ServiceDepot>(entity, this); }
GameObjectClass* ServiceDepotClass::Derive(const char* name) { return new ServiceDepotClass(this, name); }

// Serves at most one object per call: the nearest non-enemy other object in range that lacks ammo
// (supply) or health (repair). The <= branch lets a lone object exactly at range be taken: with
// range 10 and an object 10 away, 100 is not below best but is taken as the first match.
GameObject* ServiceDepot::Serve() {
    const auto* cls = dynamic_cast<const ServiceDepotClass*>(objClass);
    if (!cls) return nullptr;
    GameObject* nearest = nullptr;
    float best = cls->range * cls->range;
    ForEachNear(pos, cls->range, [&](GameObject* object) {
        if (object == this || IsEnemy(object)) return;
        const bool needs = cls->supply ? object->curAmmo < object->maxAmmo : object->curHealth < object->maxHealth;
        if (!needs) return;
        const Vector d = Vec3_Sub(object->GetPosition(), pos);
        const float dSq = Vec3_Dot(d, d);
        if (dSq < best || (!nearest && dSq <= best)) {
            best = dSq;
            nearest = object;
        }
    });
    if (!nearest) return nullptr;
    if (cls->supply)
        nearest->AddAmmo(cls->amount);
    else
        nearest->AddHealth(static_cast<float>(cls->amount));
    if (cls->sound[0]) Seam_Audio().soundPlayOnObject(cls->sound, nearest->entity);
    return nearest;
}

void ServiceDepot::Update(float dt) {
    const auto* cls = dynamic_cast<const ServiceDepotClass*>(objClass);
    if (cls && !(entity->flags & kEntityDead)) {
        timer += dt;
        // A strict test that keeps the remainder: with period 2 and steps of 0.5, the depot serves
        // when the timer reaches 2.5 and restarts from 0.5, and it serves at most once per frame.
        if (timer > cls->period) {
            timer -= cls->period;
            Serve();
        }
    }
    Building::Update(dt);
}

// ---- geysers --------------------------------------------------------------------------------

Geyser::Geyser(Entity* e, GameObjectClass* cls) : Building(e, cls) {
    // A new geyser is uncovered and listed, has no collision shape and gets the fixed radius.
    Entity_ClearFlagTree(entity, kGeyserCovered);
    g_geysers.push_back(this);
    DropCollision(this);
    radius = kGeyserRadius;
}

Geyser::~Geyser() {
    // A geyser destroyed while it still has an entity covers it again.
    if (entity) Entity_SetFlagTree(entity, kGeyserCovered);
    claimed = 0;
    g_geysers.erase(std::remove(g_geysers.begin(), g_geysers.end(), this), g_geysers.end());
}

void Geyser::Cover() {
    Entity_SetFlagTree(entity, kGeyserCovered);
    active = 0;
}

void Geyser::Uncover() {
    Entity_ClearFlagTree(entity, kGeyserCovered);
    active = 1;
}

void Geyser::Update(float dt) {
    // Particles are emitted only while the geyser is active and alive.
    if (active && !(entity->flags & kEntityDead)) {
        particleClock += dt;
        const Matrix& m = entity->local;
        while (particleClock > 0.0f) {
            const float t1 = RandomTable_Next(), t2 = RandomTable_Next();
            const Vector local{2.0f * t1, kGeyserRise, 2.0f * t2};
            const Vector velocity = Add(Add(Scale(m.right, local.x), Scale(m.up, local.y)), Scale(m.front, local.z));
            ParticleBuffer_Add(g_geyserKind, pos, velocity, particleClock);
            particleClock -= kGeyserInterval;
        }
    }
    Building::Update(dt);
}

// A negative priority means a geyser is never picked for a network send.
float Geyser::GetNetPriority(float, float) { return -1.0f; }

// ---- the rest -------------------------------------------------------------------------------

AnimBuilding::AnimBuilding(Entity* e, GameObjectClass* cls) : Building(e, cls) { animSlot = Building_StartLoop(entity); }

// An artifact stands for its own entity, so its entity reference names it.
Artifact::Artifact(Entity* e, GameObjectClass* cls) : Building(e, cls) { StandForOwnEntity(); }

SpawnPoint::SpawnPoint(Entity* e, GameObjectClass* cls) : Building(e, cls) {
    DropCollision(this);
    // Every spawn point loses its collision shape; only in network games does it get a spawn
    // record, become hidden and leave the object list.
    if (!NetworkGame()) return;
    const DVector& at = entity->local.posit;  // a root's placement is its world position
    spawnRecord = SpawnPoint_Create(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
    Entity_SetFlagTree(entity, kEntityNotDrawn);
    std::vector<GameObject*>& list = GameObject_List();
    // Taken out of GameObject_List, so passes over that list, such as Building_RestartLoops, skip
    // it; the list-changed call follows.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    GameObject_ListChanged();
}

SpawnPoint::~SpawnPoint() {
    // Spawn points built outside network games have no record to remove.
    if (!spawnRecord) return;
    SpawnList_Remove(spawnRecord);
    delete spawnRecord;
}

// ---- prototypes -----------------------------------------------------------------------------

namespace {
// A class for kinds with no ODF keys of their own: it only builds and derives its Kind.
template <class Kind>
class KindClass : public BuildingClass {
public:
    using BuildingClass::BuildingClass;
    KindClass(KindClass* p, const char* name) : BuildingClass(p, name) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<Kind>(entity, this); }
    GameObjectClass* Derive(const char* name) override { return new KindClass(this, name); }
};
}  // namespace

// Labels match without regard to case; an unknown label goes to Scrap_MakePrototype.
GameObjectClass* Building_MakePrototype(const char* label, uint32_t signature, int32_t category) {
    if (!label) return nullptr;
    auto is = [label](const char* text) { return Text_CompareNoCase(label, text) == 0; };
    GameObjectClass* made = nullptr;
    if (is("m4qbuilding") || is("m4qbuilding2") || is("m4qsign"))
        made = new BuildingClass(label, signature, category);
    else if (is("barracks"))
        made = new BarracksClass(label, signature, category);
    else if (is("commtower"))
        made = new CommTowerClass(label, signature, category);
    else if (is("powerplant"))
        made = new PowerPlantClass(label, signature, category);
    else if (is("shieldtower"))
        made = new ShieldTowerClass(label, signature, category);
    else if (is("scrapsilo"))
        made = new ScrapSiloClass(label, signature, category);
    else if (is("repairdepot"))
        made = new ServiceDepotClass(label, signature, category, false);
    else if (is("supplydepot"))
        made = new ServiceDepotClass(label, signature, category, true);
    else if (is("geyser"))
        made = new KindClass<Geyser>(label, signature, category);
    else if (is("animbuilding"))
        made = new KindClass<AnimBuilding>(label, signature, category);
    else if (is("artifact"))
        made = new KindClass<Artifact>(label, signature, category);
    else if (is("spawnpnt"))
        made = new KindClass<SpawnPoint>(label, signature, category);
    if (!made) return Scrap_MakePrototype(label, signature, category);
    // Team slot ranges by label, such as 75 to 79 for barracks; other labels keep the class
    // defaults.
    const struct {
        const char* label;
        int32_t first, last;
    } kSlots[] = {{"barracks", 75, 79},    {"commtower", 55, 59},   {"powerplant", 45, 54}, {"scrapsilo", 70, 74},
                  {"repairdepot", 60, 64}, {"supplydepot", 65, 69}};
    for (const auto& row : kSlots) {
        if (!is(row.label)) continue;
        made->teamSlotFirst = row.first;
        made->teamSlotLast = row.last;
    }
    return made;
}
