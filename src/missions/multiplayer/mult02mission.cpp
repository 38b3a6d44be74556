/*
 * Starts each player of the base-building network maps with a tank and a recycler, and ends the
 * local game instead of respawning. RequestStart marks the start pending. Start runs at once only
 * when this is the current mission and the spawn place is known; otherwise Execute tries again
 * after each base step. Mult04Mission makes its power-up event in its constructor, and on a load
 * deletes it when the saved game held another Mult04Event.
 */
#include "missions/multiplayer/mult02mission.h"

#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

namespace {

constexpr const char* kCraftClass = "avtank";

}  // namespace

const FactoryReg* Mult04Event::GetFactory() const { return Factory_Find("Mult04Event"); }

void BaseBuildMission::RespawnUser() {
    // Only this machine's game ends; the session and the other players go on.
    Fail(Clock_GetTime(), nullptr);
    SetResult();
}

void BaseBuildMission::RequestStart() {
    // A request after the start does nothing; Start clears pending_.
    if (started_) return;
    pending_ = true;
    // Only the current mission builds: what it builds must reach its own AddObject.
    if (AiMission::GetCurrent() == this && Mission_Services().netPlayerPlaceKnown()) Start();
}

void BaseBuildMission::Execute() {
    AiMission::Execute();
    // Once an end state is set, a pending start never runs.
    if (EndStateSet()) return;
    if (pending_ && !started_ && Mission_Services().netPlayerPlaceKnown()) Start();
}

GameObject* BaseBuildMission::BuildRecycler(const char* craftClass, int32_t team) {
    // Only the first letter matters: "avtank" gives "avrecy", any class not starting with 'a'
    // gives "svrecy".
    GameObjectClass* cls = GameObjectClass::Find(craftClass[0] == 'a' ? "avrecy" : "svrecy");
    if (!cls) return nullptr;
    const Vector spawn = Mission_Services().netSpawnPosition();
    // A spawn at x 100, z 200 puts the recycler at x 150, z 250, 2 units over the terrain height
    // there.
    const float x = spawn.x + kRecyclerOffset, z = spawn.z + kRecyclerOffset;
    Matrix at = kIdentityMatrix;
    at.posit = DVector{x, Terrain_GetHeight(x, z) + 2.0f, z};
    // Built while this mission is current, so it reaches AddObject (and gets its process) once.
    GameObject* recycler = Mission_BuildObject(cls, team, at);
    // Scrap is added only when the recycler was built.
    if (recycler) AddScrap(team, kStartScrap);
    return recycler;
}

void BaseBuildMission::Start() {
    // Both flags change before the class check, so a missing "avtank" class still ends the pending
    // start while nothing is built.
    started_ = true;
    pending_ = false;
    MissionServices& net = Mission_Services();
    net.netSetDeathmatch(0);
    net.netSetScoring(false, false);
    GameObjectClass* cls = GameObjectClass::Find(kCraftClass);
    if (!cls) return;
    if (net.netIsHost()) net.netHostTakeSpawnPoint();
    const int32_t team = net.netLocalTeam();
    const Vector spawn = net.netSpawnPosition();
    Matrix at = kIdentityMatrix;
    at.posit = DVector{spawn.x, spawn.y, spawn.z};
    Mission_BuildUserCraft(cls, team, at);
    net.netPlaceUserAtSpawn();
    BuildRecycler(kCraftClass, team);
}

const FactoryReg* Mult02Mission::GetFactory() const { return Factory_Find("Mult02Mission"); }

Mult04Mission::Mult04Mission() {
    made_ = new Mult04Event(this);
    // While the mission is being made it is not yet current, so the start stays pending for
    // Execute.
    RequestStart();
}

bool Mult04Mission::Load() {
    if (!AiMission::Load()) return false;
    for (AiProcess* process : Processes())
        if (process && process != made_ && dynamic_cast<Mult04Event*>(process)) {
            delete made_;
            made_ = nullptr;
            break;
        }
    return true;
}

const FactoryReg* Mult04Mission::GetFactory() const { return Factory_Find("Mult04Mission"); }

void Missions_InstallMultiplayerBase() {
    Registration_SetCreate("Mult04Event", []() -> sObject* { return new Mult04Event; });
    Registration_SetCreate("Mult02Mission", []() -> sObject* { return new Mult02Mission; });
    Registration_SetCreate("Mult04Mission", []() -> sObject* { return new Mult04Mission; });
}
