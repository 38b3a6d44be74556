#include "fun3d/visibility.h"

#include <algorithm>

#include "Objkr/bucketgrid.h"
#include "core/clock.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"

namespace {

constexpr uint32_t kCheatRevealAll = 0x200;

std::vector<ObjectSensor*>& Sensors() {
    static std::vector<ObjectSensor*> list;
    return list;
}

}  // namespace

uint32_t Visibility_TeamBit(int32_t team) { return team >= 0 && team < 32 ? 1u << team : 0u; }

// ---- sensors ------------------------------------------------------------------------------

ObjectSensor::ObjectSensor(GameObject* owner) : owner(owner) { Sensors().push_back(this); }

ObjectSensor::~ObjectSensor() {
    auto& list = Sensors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ObjectSensor::SetListed(bool listed) {
    auto& list = Sensors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (listed) list.push_back(this);
}

const std::vector<ObjectSensor*>& ObjectSensor_List() { return Sensors(); }
void ObjectSensor_ResetList() { Sensors().clear(); }

bool ObjectSensor::IsActive(const ConcealRecord* record) {
    return record && record->owner && record->threshold > record->owner->euler.speed && record->owner->aiProcess;
}

void ObjectSensor::Sweep() { Sweep(Clock_GetFrameTime()); }

// The start of a sweep: the owner's target is marked, and a sensor with a period sweeps only
// when its timer comes round. True when the sensor goes on to look around it.
bool ObjectSensor::BeginSweep(float frameTime) {
    if (!owner) return false;
    if (GameObject* target = GameObject::FromHandle(owner->target)) target->MarkSeenBy(owner->perceivedTeam);

    if (period > 0.0f) {
        timer += frameTime;
        if (timer <= 0.0f) {
            active = 0;
            return false;
        }
        timer -= period;
    }
    active = 1;
    return true;
}

namespace {

// What a sweep needs of one grid entry: the object, or null when no sensor may see it (gone,
// dead, not drawn, or hidden by its concealment), and where it stands.
struct SeenCandidate {
    GameObject* object;
    Vector at;
};

SeenCandidate Candidate(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (!object || (object->entity->flags & kEntityNotDrawn)) return {nullptr, {}};
    if (object->conceal && ObjectSensor::IsActive(object->conceal)) return {nullptr, {}};
    return {object, object->GetPosition()};
}

// Marks every candidate of the grid cells near the sensor that lies within its range.
// `candidate(entry)` gives an entry's candidate.
template <typename CandidateOf>
void MarkInRange(const BucketGrid& grid, const Vector& centre, float range, int32_t team, CandidateOf&& candidate) {
    BucketGridQuery query;
    grid.Query(centre.x, centre.z, range, &query);
    const float rangeSq = range * range;
    const BucketGridEntry* entry = nullptr;
    while (query.Next(&entry)) {
        const SeenCandidate seen = candidate(entry);
        if (!seen.object) continue;
        const Vector& p = seen.at;
        const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
        if (dx * dx + dy * dy + dz * dz < rangeSq) seen.object->MarkSeenBy(team);
    }
}

}  // namespace

void ObjectSensor::Sweep(float frameTime) {
    if (!owner) return;
    const Vector centre = owner->GetPosition();
    const int32_t team = owner->perceivedTeam;
    if (!BeginSweep(frameTime)) return;
    const BucketGrid* grid = GameObject_Grid();
    if (!grid) return;
    MarkInRange(*grid, centre, range, team, [](const BucketGridEntry* entry) { return Candidate(entry->value); });
}

void ObjectSensor_SweepAll(const std::vector<ObjectSensor*>& sensors, float frameTime) {
    // A sweep changes nothing that decides whether or where an object is seen, so each grid
    // entry is resolved once for the whole pass instead of once for every sensor near it.
    static std::vector<SeenCandidate> candidates;
    const BucketGrid* grid = GameObject_Grid();
    candidates.clear();
    const BucketGridEntry* entries = grid ? grid->Entries() : nullptr;
    if (grid) {
        candidates.reserve(static_cast<size_t>(grid->EntryCount()));
        for (int i = 0; i < grid->EntryCount(); ++i) candidates.push_back(Candidate(entries[i].value));
    }
    for (ObjectSensor* sensor : sensors) {
        if (!sensor->owner) continue;
        const Vector centre = sensor->owner->GetPosition();
        const int32_t team = sensor->owner->perceivedTeam;
        if (!sensor->BeginSweep(frameTime) || !grid) continue;
        MarkInRange(*grid, centre, sensor->range, team,
                    [&](const BucketGridEntry* entry) { return candidates[static_cast<size_t>(entry - entries)]; });
    }
}

// ---- the masks ----------------------------------------------------------------------------

void GameObject::MarkSeenBy(int32_t t) {
    const uint32_t bit = Visibility_TeamBit(t);
    isVisible |= bit;
    seen |= bit;
}

void GameObject::ClearSeen() { isVisible = 0; }

bool Visibility_RevealAll() {
    if (Seam_Net().isNetworkGame()) return false;
    return (Seam_Cockpit().cheatFlags() & kCheatRevealAll) != 0;
}

void Visibility_Update() {
    const bool reveal = Visibility_RevealAll();
    const uint32_t userBit = Visibility_TeamBit(GameObject_GetUserTeam());
    for (GameObject* object : GameObject_List()) {
        const uint32_t ownBit = Visibility_TeamBit(object->perceivedTeam);
        const uint32_t flags = object->entity->flags;
        if (flags & kEntityNotDrawn) {
            object->ClearSeen();
            if (flags & kEntityUser) object->MarkSeenBy(object->perceivedTeam);
        } else if (object->objClass->category != kCategoryBuilding) {
            if (object->isCargo) {
                object->isVisible = 0xFFFFFFFFu;
            } else {
                object->isVisible = ownBit;
                object->seen |= ownBit;
            }
        }
        if (reveal) {
            object->isVisible |= userBit;
            object->seen |= userBit;
        }
    }
}
