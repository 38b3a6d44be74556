#include "missions/multiplayer/multstmission.h"

#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/helpers.h"
#include "core/inputsinks.h"
#include "core/registration.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "missions/scriptcamera.h"
#include "missions/scriptevents.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/clock.h"

namespace {

// The recycler of the craft's side: the soviet one for a soviet craft, the american one for
// every other side (an unknown or alien craft too).
const char* RecyclerFor(const GameObjectClass* craft) { return craft->side == kSideSoviet ? "svrecy" : "avrecy"; }

}  // namespace

MultSTMission::MultSTMission() {
    // The session's flags for the lives game: no king of the hill, lives still left, and the
    // board asks the mission for the local player's team too.
    MissionServices& net = Mission_Services();
    net.netSetScoring(false, true);
    net.netSetOutOfLives(0);
}

MultSTMission::~MultSTMission() {
    // The paths may already be gone with the map: only a path still listed is deleted.
    AiPath_DeleteUnnamed(shotPath);
}

const FactoryReg* MultSTMission::GetFactory() const { return Factory_Find("MultSTMission"); }

GameObject* MultSTMission::BuildUsers(const char* className, GameObjectClass* cls, const Vector& at) {
    const int32_t team = Mission_Services().netLocalTeam();
    Matrix m = kIdentityMatrix;
    m.posit = DVector{at.x, at.y, at.z};
    // The user's from the start (its team the user's), driven by the player's process.
    GameObject* made = Mission_BuildUserCraft(cls, team, m);
    if (made) ScriptEvents_Build(className, team);
    return made;
}

void MultSTMission::StartNetworkPlayer() {
    if (!Seam_Net().isNetworkGame()) return;
    MissionServices& net = Mission_Services();
    net.netSetDeathmatch(0);
    net.netSetScoring(false, true);
    GameObjectClass* craftClass = GameObjectClass::Find(kCraftClass);
    if (!craftClass) return;
    // The host's point is claimed by its own record; a joiner was handed its point before the map.
    if (net.netIsHost()) net.netHostTakeSpawnPoint();
    const Vector spawn = net.netSpawnPosition();
    GameObject* craft = BuildUsers(kCraftClass, craftClass, spawn);
    if (craft && !craft->pilotClass) craft->pilotClass = craftClass->userPilotClass;
    net.netPlaceUserAtSpawn();

    const char* recyclerName = RecyclerFor(craftClass);
    GameObjectClass* recyclerClass = GameObjectClass::Find(recyclerName);
    if (!recyclerClass) return;
    const int32_t team = net.netLocalTeam();
    const float x = spawn.x + kRecyclerOffset, z = spawn.z + kRecyclerOffset;
    Matrix at = kIdentityMatrix;
    at.posit = DVector{x, Terrain_GetHeight(x, z) + 2.0, z};
    // Built as a script builds: known to the network, its brain from the mission.
    if (!Mission_BuildObject(recyclerClass, team, at)) return;
    ScriptEvents_Build(recyclerName, team);
    AddScrap(team, kStartScrap);  // no more than the team can hold
}

void MultSTMission::RespawnUser() {
    MissionServices& services = Mission_Services();
    if (services.netLivesLeft() <= 0) {
        services.netSetOutOfLives(1);
        services.netRunInGameShell();
        return;
    }
    GameObjectClass* craftClass = GameObjectClass::Find(kCraftClass);
    GameObjectClass* pilotClass = craftClass ? craftClass->pilotClass : nullptr;
    if (!pilotClass) return;
    const float r1 = Rand_Signed(), r2 = Rand_Signed(), r3 = Rand_Signed(), r4 = Rand_Signed();
    Vector at = services.netSpawnPosition();
    at.x += kDropSpread * (r1 - r2);
    at.y += kDropHeight;
    at.z += kDropSpread * (r3 - r4);
    char name[kClassNameSize + 1] = {};
    pilotClass->GetDefName(name);
    GameObject* pilot = BuildUsers(name, pilotClass, at);
    if (!pilot) return;
    // The view the death took goes back to the player, on the pilot, and the controls with it.
    if (services.cameraHasSaved()) services.cameraRestore();
    Input_EnableUserControl();
    services.cameraSetMode(pilot, 1);
}

void MultSTMission::RemotePlayerReset(uint32_t handle) {
    if (handle == noted) return;
    GameObject* object = GameObject::FromHandle(handle);
    if (!object || !object->entity || !object->objClass) return;
    if (object->objClass->signature != Signature("PERS")) return;
    const DVector& p = object->entity->local.posit;
    notedAt = Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    notedPending = true;
    noted = handle;
}

void MultSTMission::Execute() {
    AiMission::Execute();
    if (EndStateSet()) return;
    ShowElapsed();
    if (!shotRunning && notedPending) StartShot();
    if (shotRunning) RunShot();
}

void MultSTMission::ShowElapsed() {
    MissionServices& services = Mission_Services();
    if (!services.timerShown()) return;
    // Whole seconds of the game clock; a clock set back shows its new second at once.
    const int32_t second = static_cast<int32_t>(Clock_GetTimeMs() / 1000);
    if (second == lastShownSecond) return;
    lastShownSecond = second;
    services.timerShowElapsed(second);
}

void MultSTMission::StartShot() {
    notedPending = false;
    // From 10 m aside of the person (in x and z) to the person, slow and low.
    shotPath = new AiPath(nullptr, 2);
    shotPath->points = {Vector2D{notedAt.x + 10.0f, notedAt.z + 10.0f}, Vector2D{notedAt.x, notedAt.z}};
    shotHeight = 10;
    shotSpeed = 10;
    CameraReady();
    shotRunning = true;
    // The monotonic clock: a shot lasts its 2 s whatever the wall clock does.
    shotEndMs = Plat_Milliseconds() + kShotMs;
}

void MultSTMission::RunShot() {
    CameraPath_Run(shotPath, shotHeight, shotSpeed);
    const bool cancelled = CameraCancelled();
    if (!cancelled && static_cast<int32_t>(Plat_Milliseconds() - shotEndMs) < 0) return;
    CameraFinish();
    AiPath_DeleteUnnamed(shotPath);
    shotPath = nullptr;
    shotRunning = false;
}

void Missions_InstallMultST() {
    Registration_SetCreate("MultSTMission", []() -> sObject* { return new MultSTMission; });
}
