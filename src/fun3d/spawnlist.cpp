/*
 * Keeps every spawn point in one lazily made global list and chooses which point a player takes.
 * Construction registers a point and SpawnList_Remove takes it out; SetClaimant and ClearClaimant
 * keep the point's claimant and the claimant's spawnPoint naming each other. The pickers score
 * free points by squared distance to enemies, to claimed points and, for the farthest pick, to any
 * craft or person, recomputed from GameObject_List and the list on every call.
 */
#include "fun3d/spawnlist.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "platform/random.h"
#include "platform/statereset.h"

namespace {

// Made on the first registration and kept to the end of the program.
std::unique_ptr<std::vector<SpawnListPoint*>> g_list;

// Full 3D distance, height included, left squared so no root is taken.
float DistSq(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void Register(SpawnListPoint* point) {
    if (!g_list) g_list = std::make_unique<std::vector<SpawnListPoint*>>();
    g_list->push_back(point);
}

// The smaller of the point's distances to the nearest enemy and to the nearest claimed point.
float Room(const SpawnListPoint* point, int team, float start) {
    return std::min(SpawnList_NearestEnemyDistSq(point->position, team, start),
                    SpawnList_NearestClaimedDistSq(point->position, start));
}

}  // namespace

SpawnListPoint::SpawnListPoint() { Register(this); }

SpawnListPoint::SpawnListPoint(float x, float y, float z) : position{x, y, z} { Register(this); }

// The same claimant again returns at once. Otherwise this point drops its old claimant, the new
// claimant drops its old point, and only then are both links set; passing null only clears.
void SpawnListPoint::SetClaimant(SpawnClaimant* player) {
    if (claimant == player) return;
    ClearClaimant();
    if (player && player->spawnPoint && player->spawnPoint != this) player->spawnPoint->ClearClaimant();
    claimant = player;
    if (player) player->spawnPoint = this;
}

void SpawnListPoint::ClearClaimant() {
    // The back link is cleared only while it still names this point, so a claimant that moved on
    // keeps its new link.
    if (claimant && claimant->spawnPoint == this) claimant->spawnPoint = nullptr;
    claimant = nullptr;
}

// The caller owns the record and frees it after SpawnList_Remove.
SpawnListPoint* SpawnPoint_Create(float x, float y, float z) { return new SpawnListPoint(x, y, z); }

void SpawnList_Remove(SpawnListPoint* point) {
    if (!point) return;
    point->ClearClaimant();
    // Without a list yet only the claim is cleared.
    if (g_list) g_list->erase(std::remove(g_list->begin(), g_list->end(), point), g_list->end());
}

void SpawnList_Release(SpawnClaimant* claimant) {
    if (claimant && claimant->spawnPoint) claimant->spawnPoint->ClearClaimant();
}

float SpawnList_NearestEnemyDistSq(const Vector& position, int team, float start) {
    // A null isDeathmatch hook counts as no deathmatch, so only hostile teams are considered.
    const bool deathmatch = Seam_Net().isDeathmatch && Seam_Net().isDeathmatch();
    // The answer never exceeds start, which serves as the cap.
    float best = start;
    for (GameObject* o : GameObject_List()) {
        if (!o || !o->entity) continue;
        if (!deathmatch && !o->IsEnemyTeam(team)) continue;
        if (!o->aiProcess) continue;
        // A person counts only with a flag bit of 0x30 set.
        if (o->entity->type == kTypePerson && (o->entity->flags & 0x30) == 0) continue;
        best = std::min(best, DistSq(position, o->GetPosition()));
    }
    return best;
}

float SpawnList_NearestClaimedDistSq(const Vector& position, float start) {
    float best = start;
    if (!g_list) return best;
    for (const SpawnListPoint* p : *g_list)
        if (p->claimant) best = std::min(best, DistSq(position, p->position));
    return best;
}

float SpawnList_NearestStandingDistSq(const Vector& position, float start) {
    float best = start;
    for (GameObject* o : GameObject_List()) {
        if (!o || !o->entity) continue;
        const int type = o->entity->type;
        if (type != kTypeCraft && type != kTypeCraft6 && type != kTypePerson) continue;
        best = std::min(best, DistSq(position, o->GetPosition()));
    }
    return best;
}

SpawnListPoint* SpawnList_PickRandom() {
    if (!g_list || g_list->empty()) return nullptr;
    const int n = static_cast<int>(g_list->size());
    // Scales the draw into 0..n-1: with 4 points a draw of 16000 gives 64000 / 32767 = 1; a draw
    // of 32767 gives n and is clamped to the last index.
    int index = static_cast<int>(static_cast<long long>(n) * Random_Next() / 32767);
    if (index >= n) index = n - 1;
    return (*g_list)[index];
}

SpawnListPoint* SpawnList_PickWeighted(int team) {
    if (!g_list) return nullptr;
    // Summed in double, where these sums are exact: r = 32767 leaves the threshold at the total,
    // which never goes negative, so none is chosen (every caller falls back to the farthest).
    std::vector<double> weights;
    weights.reserve(g_list->size());
    double total = 0.0;
    for (const SpawnListPoint* p : *g_list) {
        // Claimed points weigh 0; a free point weighs its room capped at 90000, so more distant
        // points are likelier picks.
        const double w = p->claimant ? 0.0 : Room(p, team, 90000.0f);
        weights.push_back(w);
        total += w;
    }
    // With weights 90000 and 10000 a draw of 16384 gives 50001.5, which the first weight takes
    // below zero, so the first point is chosen. With every point claimed the total is 0 and null
    // comes back.
    double threshold = Random_Next() * total / 32767.0;
    for (size_t i = 0; i < weights.size(); ++i) {
        threshold -= weights[i];
        if (threshold < 0.0f) return (*g_list)[i];
    }
    return nullptr;
}

SpawnListPoint* SpawnList_PickFarthest(int team) {
    if (!g_list) return nullptr;
    SpawnListPoint* chosen = nullptr;
    // Starting at -1 lets any free point win, even one with no room; ties keep the earlier point.
    float best = -1.0f;
    for (SpawnListPoint* p : *g_list) {
        if (p->claimant) continue;
        // The 1e30 start leaves the room unbounded, so when nothing stands anywhere every free
        // point scores 1e30 and the first one wins.
        const float room = std::min(Room(p, team, 1e30f), SpawnList_NearestStandingDistSq(p->position, 1e30f));
        if (room > best) {
            best = room;
            chosen = p;
        }
    }
    return chosen;
}

int SpawnList_Count() { return g_list ? static_cast<int>(g_list->size()) : 0; }

SpawnListPoint* SpawnList_At(int index) {
    return g_list && index >= 0 && index < SpawnList_Count() ? (*g_list)[index] : nullptr;
}

// The records are not freed; the next registration makes a new, empty list.
void SpawnList_Reset() { g_list.reset(); }
GV_STATE_RESET(State, SpawnList_Reset);
