#include "missions/multiplayer/multdmmission.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Objkr/entity.h"
#include "ai/aipath.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "fun3d/objectpool.h"
#include "fun3d/spawnlist.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/clock.h"
#include "missions/scriptevents.h"

namespace {

constexpr const char* kCraftClass = "avtank";
constexpr int32_t kCraftTeam = 1;
constexpr size_t kClassChars = 8;
constexpr int32_t kMaxZoneRadius = 46340;

bool BeginsNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool EqualsNoCase(const std::string& text, const char* other) {
    return text.size() == std::strlen(other) && BeginsNoCase(text, other);
}

// The whole number at the start of the text, 0 when there is none.
int32_t LeadingNumber(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > 1000000) return 1000000;
    return value < 0 ? 0 : static_cast<int32_t>(value);
}

// A power-up at its path. It floats a unit above the floor, where its spring holds it: it is made
// there, since a copy on another machine keeps the place the power-up was published at, and a
// power-up at rest publishes nothing more.
uint32_t BuildPowerUp(const MultDMEvent::Spawn& spawn) {
    const uint32_t handle = BuildObject(spawn.cls.c_str(), 0, spawn.path.c_str());
    GameObject* object = GameObject::FromHandle(handle);
    if (!object || !object->entity) return handle;
    Matrix placement = object->entity->local;
    placement.posit.y += 1.0;
    object->SetMatrix(placement);
    if (Seam_Net().isNetworkGame()) Seam_Net().publishState(object);
    return handle;
}

bool Live(const GameObject* object) {
    return object && object->entity && !(object->entity->flags & kEntityDead) && object->GetObjHandle() != 0;
}

}  // namespace

MultDMEvent::MultDMEvent(AiMission* mission) : AiProcess(mission, nullptr) {
    for (AiPath* path : AiPaths()) {
        if (!path || !path->HasLabel() || path->points.empty()) continue;
        const std::string& label = path->label;
        if (EqualsNoCase(label, "edge_path") || BeginsNoCase(label, "path_")) continue;
        if (label.rfind("king", 0) == 0) {
            kingZone = true;
            zoneX = path->points[0].x;
            zoneZ = path->points[0].z;
            int32_t radius = LeadingNumber(label.substr(4));
            if (radius <= 0) radius = 1;
            radius = std::min(radius, kMaxZoneRadius);  // its square fits the field
            zoneRadius2 = radius * radius;
            continue;
        }
        if (static_cast<int>(spawns.size()) >= kMaxSpawns) continue;
        Spawn spawn;
        spawn.path = label;
        const size_t first = label.find('_');
        spawn.cls = label.substr(0, std::min(first, kClassChars));
        if (first != std::string::npos) {
            const int32_t delay = LeadingNumber(label.substr(first + 1));
            if (delay > 0) spawn.delay = static_cast<float>(delay);
        }
        spawns.push_back(std::move(spawn));
    }
    // The board's fifth column is the time in the zone on a map that has one; nobody counts lives.
    Mission_Services().netSetScoring(kingZone, false);
}

const FactoryReg* MultDMEvent::GetFactory() const { return Factory_Find("MultDMEvent"); }

std::vector<uint8_t> MultDMEvent::TimeMessage(int32_t seconds) {
    std::vector<uint8_t> message(kTimeMessageSize, 0);
    message[0] = 'P';
    message[1] = 'T';
    const uint32_t bits = static_cast<uint32_t>(seconds);
    for (int i = 0; i < 4; ++i) message[static_cast<size_t>(2 + i)] = static_cast<uint8_t>(bits >> (8 * i));
    return message;
}

bool MultDMEvent::InZone(const DVector& at) const {
    const double dx = at.x - zoneX, dz = at.z - zoneZ;
    return dx * dx + dz * dz < static_cast<double>(zoneRadius2);
}

// Without a time limit a shown timer counts the game's whole seconds up. A clock set back by the
// network's synchronisation by more than 2 s starts the count again from there.
void MultDMEvent::ShowElapsed() {
    MissionServices& services = Mission_Services();
    if (services.netTimeLimit() > 0 || !services.timerShown()) return;
    const int32_t seconds = static_cast<int32_t>(Clock_GetTimeMs() / 1000);
    if (seconds < lastElapsed - 2) lastElapsed = -1;
    if (seconds <= lastElapsed) return;
    lastElapsed = seconds;
    services.timerShowElapsed(seconds);
}

void MultDMEvent::ScoreLocalZoneTime(float dt) {
    GameObject* user = GameObject_GetUser();
    if (!Live(user) || !InZone(user->entity->local.posit)) return;
    zoneTime += dt;
    const float gained = zoneTime - zoneReported;
    if (gained < 1.0f) return;
    Mission_Services().netAddLocalZoneTime(gained);
    zoneReported = zoneTime;
}

// The host's totals: each player whose own craft (or pilot) stands in the zone. A power-up or a
// building in the zone scores for no one.
void MultDMEvent::ScorePlayersInZone(float dt) {
    MissionServices& net = Mission_Services();
    const GameObject* user = GameObject_GetUser();
    for (GameObject* object : GameObject_List()) {
        if (!Live(object) || !InZone(object->entity->local.posit)) continue;
        uint16_t player = 0;
        if (object == user) player = net.netLocalPlayer();
        else if (object->IsRemote() && object->playerObject) player = object->GetPlayerId();
        else continue;
        if (player != 0 && player != kNoPlayer) net.netAddPlayerZoneTime(player, dt);
    }
}

void MultDMEvent::KeepPowerUps() {
    const float now = Clock_GetElapsed();
    for (Spawn& s : spawns) {
        if (s.waiting) {
            if (now >= s.respawnTime) {
                s.handle = BuildPowerUp(s);
                s.waiting = false;
            }
        } else if (!IsAlive(s.handle)) {
            s.waiting = true;
            s.respawnTime = now + s.delay;
        }
    }
}

void MultDMEvent::Execute() {
    MissionServices& net = Mission_Services();
    const float dt = Clock_GetFrameTime();
    ShowElapsed();
    if (kingZone) ScoreLocalZoneTime(dt);
    if (!net.netIsHost()) return;
    if (!started) {
        started = true;
        for (Spawn& s : spawns) {
            s.handle = BuildPowerUp(s);
            s.waiting = false;
        }
        return;
    }
    const int32_t killLimit = net.netKillLimit();
    if (killLimit >= 1 && net.netTopKills() >= killLimit) {
        net.netGameOver();
        return;
    }
    const int32_t minutes = net.netTimeLimit();
    if (minutes > 0) {
        const uint32_t now = Plat_Milliseconds();
        CockpitSeam& cockpit = Seam_Cockpit();
        if (timerFirstStart) {
            timerFirstStart = false;
            // A host elected after the first one fell already counts down the time the first
            // one's messages gave it: the game keeps that, not a fresh limit.
            if (cockpit.missionTimerTime() < 1) ScriptEvents_StartTimer(minutes * 60, 120, 60);
            // The others' timers start with the host's.
            lastBroadcast = now - kBroadcastMs;
        }
        if (cockpit.missionTimerTime() < 1) {
            net.netGameOver();
            return;
        }
        if (now - lastBroadcast >= kBroadcastMs) {
            lastBroadcast = now;
            const std::vector<uint8_t> message = TimeMessage(cockpit.missionTimerTime());
            net.netBroadcast(message.data(), static_cast<int>(message.size()));
        }
    }
    if (kingZone) ScorePlayersInZone(dt);
    KeepPowerUps();
}

GameObject* MultDMMission::BuildUserCraft(const Vector& at) {
    GameObjectClass* cls = GameObjectClass::Find(kCraftClass);
    if (!cls) return nullptr;
    Matrix placement = kIdentityMatrix;
    placement.posit = DVector{at.x, at.y, at.z};
    GameObject* craft = nullptr;
    {
        // The player's own craft: the network game keeps room in the pool for it.
        PlayersOwnBuild own;
        craft = Mission_BuildObject(cls, kCraftTeam, placement);
    }
    if (!craft) return nullptr;
    // The player drives it: the user's object with its user process.
    craft->MakeUser();
    if (craft->team != kCraftTeam) {
        craft->LeaveTeam();
        craft->SetTeam(kCraftTeam);
    }
    // The player's own pilot, as on the other maps: it carries the sniper rifle where the host's
    // settings allow it (a craft built from its class has the class's plain pilot).
    if (cls->userPilotClass) craft->pilotClass = cls->userPilotClass;
    else if (!craft->pilotClass) craft->pilotClass = cls->pilotClass;
    return craft;
}

void MultDMMission::StartNetworkPlayer() {
    MissionServices& net = Mission_Services();
    if (!net.netHasSession()) return;
    new MultDMEvent(this);
    net.netSetDeathmatch(1);
    if (!net.netIsNetworkGame() || !GameObjectClass::Find(kCraftClass)) return;
    if (net.netIsHost()) net.netHostTakeSpawnPoint();
    BuildUserCraft(net.netSpawnPosition());
    // A joiner whose point is not known yet gets its craft moved there once it is.
    net.netPlaceUserAtSpawn();
}

void MultDMMission::RespawnUser() {
    MissionServices& services = Mission_Services();
    if (!services.netHasSession()) return;
    // Away from the others where there is room; any point when every one is taken.
    Vector at = services.netSpawnPosition();
    SpawnListPoint* point = SpawnList_PickWeighted(kCraftTeam);
    if (!point) point = SpawnList_PickRandom();
    if (point) at = point->GetPosition();
    GameObject* craft = BuildUserCraft(at);
    if (!craft) return;
    // The view the death took goes back to the player, in the new craft's first camera mode.
    if (services.cameraHasSaved()) services.cameraRestore();
    services.cameraSetMode(craft, 1);
}

void MultDMMission::NoteObject(uint32_t handle) {
    if (handle == notedHandle) return;
    noted = true;
    if (GameObject* object = GameObject::FromHandle(handle); object && object->entity) {
        const DVector p = object->entity->local.posit;
        notedPosition = Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    notedHandle = handle;
}

const FactoryReg* MultDMMission::GetFactory() const { return Factory_Find("MultDMMission"); }

void Missions_InstallMultDM() {
    Registration_SetCreate("MultDMEvent", []() -> sObject* { return new MultDMEvent; });
    Registration_SetCreate("MultDMMission", []() -> sObject* { return new MultDMMission; });
}
