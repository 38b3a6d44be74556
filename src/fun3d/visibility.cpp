#include "fun3d/visibility.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Objkr/bucketgrid.h"
#include "core/clock.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "platform/statereset.h"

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
GV_STATE_RESET(State, ObjectSensor_ResetList);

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

namespace {

// The whole pass's view of the object grid: each cell's candidates laid out together, flat (as
// cells are first asked for), and the teams that see each grid entry gathered in one mask.
struct SweepCells {
    std::vector<SeenCandidate> byEntry;  // grid entry index -> candidate
    std::vector<uint32_t> builtIn;       // cell -> the pass that laid it out
    std::vector<int32_t> first, count;   // cell -> its run in the flat arrays
    std::vector<float> x, y, z;          // flat, by run
    std::vector<int32_t> entry;          // flat, by run: the grid entry index
    std::vector<uint32_t> seenBy;        // flat, by run: the teams' bits marked this pass
    uint32_t pass = 0;

    void Begin(const BucketGrid& grid) {
        const size_t cells = static_cast<size_t>(grid.Width()) * static_cast<size_t>(grid.Height());
        if (builtIn.size() != cells) {
            builtIn.assign(cells, 0);
            first.assign(cells, 0);
            count.assign(cells, 0);
            pass = 0;
        }
        if (++pass == 0) {
            std::fill(builtIn.begin(), builtIn.end(), 0);
            pass = 1;
        }
        const BucketGridEntry* entries = grid.Entries();
        const size_t n = static_cast<size_t>(grid.EntryCount());
        byEntry.clear();
        for (size_t i = 0; i < n; ++i) byEntry.push_back(Candidate(entries[i].value));
        seenBy.clear();
        x.clear();
        y.clear();
        z.clear();
        entry.clear();
    }

    // Lays out the candidates of a cell (a walk of its list) the first time a sensor asks.
    void Cell(const BucketGridQuery& query, int32_t cell, int32_t* begin, int32_t* end) {
        if (builtIn[static_cast<size_t>(cell)] != pass) {
            builtIn[static_cast<size_t>(cell)] = pass;
            first[static_cast<size_t>(cell)] = static_cast<int32_t>(entry.size());
            for (int32_t i = query.cellHeads[cell]; i != -1; i = query.entries[i].next) {
                const SeenCandidate& seen = byEntry[static_cast<size_t>(i)];
                if (!seen.object) continue;
                x.push_back(seen.at.x);
                y.push_back(seen.at.y);
                z.push_back(seen.at.z);
                entry.push_back(i);
                seenBy.push_back(0);
            }
            count[static_cast<size_t>(cell)] = static_cast<int32_t>(entry.size()) - first[static_cast<size_t>(cell)];
        }
        *begin = first[static_cast<size_t>(cell)];
        *end = *begin + count[static_cast<size_t>(cell)];
    }
};

}  // namespace

void ObjectSensor_SweepAll(const std::vector<ObjectSensor*>& sensors, float frameTime) {
    // A sweep changes nothing that decides whether or where an object is seen, and marking is
    // an OR of team bits, so the pass resolves each grid entry once, reads each cell's
    // candidates from flat arrays, and ORs the masks into the objects at its end. It visits the
    // same cells and makes the same distance test as Sweep.
    static SweepCells cells;
    const BucketGrid* grid = GameObject_Grid();
    if (grid) cells.Begin(*grid);
    for (ObjectSensor* sensor : sensors) {
        if (!sensor->owner) continue;
        const Vector centre = sensor->owner->GetPosition();
        const uint32_t bit = Visibility_TeamBit(sensor->owner->perceivedTeam);
        if (!sensor->BeginSweep(frameTime) || !grid) continue;
        BucketGridQuery query;
        grid->Query(centre.x, centre.z, sensor->range, &query);
        if (query.empty) continue;
        const float rangeSq = sensor->range * sensor->range;
        for (int32_t row = query.firstRow; row <= query.lastRow; ++row) {
            for (int32_t column = query.firstColumn; column <= query.lastColumn; ++column) {
                int32_t begin = 0, end = 0;
                cells.Cell(query, column + row * query.width, &begin, &end);
                // Without branches, four candidates at a time where the machine has the lanes;
                // each lane makes the same single-precision steps in the same order as the
                // plain test below.
                const float* x = cells.x.data();
                const float* y = cells.y.data();
                const float* z = cells.z.data();
                uint32_t* seenBy = cells.seenBy.data();
                int32_t k = begin;
#if defined(__SSE2__)
                const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
                const __m128 limit = _mm_set1_ps(rangeSq);
                const __m128i bits = _mm_set1_epi32(static_cast<int>(bit));
                for (; k + 4 <= end; k += 4) {
                    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + k), cx);
                    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + k), cy);
                    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(z + k), cz);
                    const __m128 sum =
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                    const __m128i in = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(sum, limit)), bits);
                    __m128i* at = reinterpret_cast<__m128i*>(seenBy + k);
                    _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), in));
                }
#endif
                for (; k < end; ++k) {
                    const float dx = x[k] - centre.x, dy = y[k] - centre.y, dz = z[k] - centre.z;
                    seenBy[k] |= dx * dx + dy * dy + dz * dz < rangeSq ? bit : 0u;
                }
            }
        }
    }
    if (!grid) return;
    for (size_t i = 0; i < cells.seenBy.size(); ++i) {
        if (!cells.seenBy[i]) continue;
        GameObject* object = cells.byEntry[static_cast<size_t>(cells.entry[i])].object;
        object->isVisible |= cells.seenBy[i];
        object->seen |= cells.seenBy[i];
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
