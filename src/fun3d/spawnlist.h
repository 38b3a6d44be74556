// Where a player enters a network game or comes back after a death: every "spawnpnt" object of
// a network game keeps one record in a global list, in the order they were made. A record handed
// to a player is claimed by that player's session record until released; claimed records are left
// out of the choices and count as occupied places to keep away from.
#pragma once
#include "core/mathlib.h"

struct SpawnListPoint;

// What claims a spawn point: the session's player record derives from it, so the point can clear
// the claimant's back link when it goes away first.
struct SpawnClaimant {
    SpawnListPoint* spawnPoint = nullptr;
};

struct SpawnListPoint {
    Vector position{};  // first, so the record reads as its position
    SpawnClaimant* claimant = nullptr;

    // Appends the new point to the list (made on the first registration).
    SpawnListPoint();
    SpawnListPoint(float x, float y, float z);
    SpawnListPoint(const SpawnListPoint&) = delete;
    SpawnListPoint& operator=(const SpawnListPoint&) = delete;

    Vector GetPosition() const { return position; }
    // The claimant and its back link; a claimant's earlier point is let go.
    void SetClaimant(SpawnClaimant* player);
    void ClearClaimant();
};

SpawnListPoint* SpawnPoint_Create(float x, float y, float z);
// The point goes away: a claimant loses its back link, and every reference leaves the list (the
// rest keep their order). The record itself stays its owner's to free.
void SpawnList_Remove(SpawnListPoint* point);
// The claimant lets go of its point (if any).
void SpawnList_Release(SpawnClaimant* claimant);

// Squared distances from the position to the nearest enemy (in a deathmatch every object; else
// objects of a team hostile to `team`) that has an AI process and is not a plain person, and to
// the nearest claimed point; each starts at `start`.
float SpawnList_NearestEnemyDistSq(const Vector& position, int team, float start);
float SpawnList_NearestClaimedDistSq(const Vector& position, float start);
// Squared distance from the position to the nearest craft or person of any team, with or without
// a process (an empty craft its pilot hopped out of, the pilot beside it); starts at `start`.
float SpawnList_NearestStandingDistSq(const Vector& position, float start);

// The pickers answer null when there is no list or nothing can be chosen.
SpawnListPoint* SpawnList_PickRandom();                 // any point, claimed or not
SpawnListPoint* SpawnList_PickWeighted(int team);       // a free point, weighted by room (300 m cap)
// The free point with the most room, where nothing stands either: a player placed there enters
// away from the enemies, the claimed points and every craft or person, so a newcomer to a game
// in play is not put onto a tank that stands at its owner's point with nobody in it.
SpawnListPoint* SpawnList_PickFarthest(int team);

int SpawnList_Count();
SpawnListPoint* SpawnList_At(int index);
// Forgets the list without freeing the records (tests' state reset; owners free their own).
void SpawnList_Reset();
