/*
 * Keeps power-ups alive on the respawn network maps and puts the local player's tank at the
 * session's spawn position, both at the start and after each loss. PowerUpEvent holds one record
 * per "path_N" label. On its first host step it builds them all; on later steps it marks a gone
 * one waiting and rebuilds it once Clock_GetElapsed passes its respawn time. Save, Load and
 * PostLoad carry the records across a save. RespawnMission makes the subclass's event through
 * MakeEvent, then builds the craft.
 */
#include "missions/multiplayer/mult01mission.h"

#include <cstdio>

#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

namespace {

constexpr const char* kCraftClass = "avtank";

}  // namespace

// A count of 16 gives records labelled "path_0" to "path_15", each with handle 0 and not waiting.
PowerUpEvent::PowerUpEvent(AiMission* mission, int paths) : AiProcess(mission, nullptr) {
    records.resize(static_cast<size_t>(paths));
    for (int i = 0; i < paths; ++i) {
        char label[24];
        std::snprintf(label, sizeof label, "path_%d", i);
        records[static_cast<size_t>(i)].path = label;
    }
}

void PowerUpEvent::Build(size_t index) {
    Record& r = records[index];
    r.handle = BuildObject(index % 2 ? "apammo" : "aprepa", 2, r.path.c_str());
}

void PowerUpEvent::Execute() {
    // The power-ups are the host's: a client sees them through the network.
    if (!Mission_Services().netIsHost()) return;
    // The first host step builds every record and returns, so the alive checks begin on the next
    // step.
    if (!started) {
        started = true;
        for (size_t i = 0; i < records.size(); ++i) {
            Build(i);
            records[i].waiting = false;
        }
        return;
    }
    const float now = Clock_GetElapsed();
    for (size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        if (r.waiting) {
            if (now >= r.respawnTime) {
                Build(i);
                r.waiting = false;
            }
        } else if (!IsAlive(r.handle)) {
            r.waiting = true;
            // A power-up found gone at elapsed 42.5 s waits until 52.5 s and is rebuilt on the
            // first step at or after that.
            r.respawnTime = now + kRebuildSeconds;
        }
    }
}

bool PowerUpEvent::Save(FILE* stream) {
    // The count goes before the records so that Load can size its vector and reject a bad count.
    const int32_t count = static_cast<int32_t>(records.size());
    if (!AiProcess::Save(stream) || !Field_WriteBool(stream, started, "started") ||
        !Field_WriteInt(stream, count, "count"))
        return false;
    for (Record& r : records) {
        // The label is cut to 15 characters plus its terminator; "path_29" fits.
        char label[kLabelField] = {};
        std::snprintf(label, sizeof label, "%s", r.path.c_str());
        if (!Field_WriteInt(stream, &r.handle, 4, "handle") || !Field_WriteFloat(stream, r.respawnTime, "respawnTime") ||
            !Field_WriteString(stream, label, kLabelField, "path") || !Field_WriteBool(stream, r.waiting, "waiting"))
            return false;
    }
    return true;
}

bool PowerUpEvent::Load() {
    int32_t count = 0;
    // The order of the reads must match Save: base fields, started, count, then each record's
    // handle, respawn time, path and waiting.
    if (!AiProcess::Load() || !Field_ReadBool("started", &started) || !Field_ReadInt("count", &count)) return false;
    if (count < 0 || count > kMaxRecords) return false;
    // The records are read into a temporary, so a load that fails part-way leaves records
    // unchanged.
    std::vector<Record> loaded(static_cast<size_t>(count));
    for (Record& r : loaded) {
        // One byte more than the field, terminated at 370, so a field with no terminator of its
        // own still ends.
        char label[kLabelField + 1] = {};
        if (!Field_ReadInt("handle", &r.handle, 4) || !Field_ReadFloat("respawnTime", &r.respawnTime) ||
            !Field_ReadString("path", label, kLabelField) || !Field_ReadBool("waiting", &r.waiting))
            return false;
        label[kLabelField] = 0;
        r.path = label;
    }
    records = std::move(loaded);
    return true;
}

bool PowerUpEvent::PostLoad() {
    // Each handle read by Load is replaced by what Field_ResolveHandle gives for it before the
    // alive checks run again.
    for (Record& r : records) r.handle = Field_ResolveHandle(r.handle);
    return AiProcess::PostLoad();
}

const FactoryReg* Mult01Event::GetFactory() const { return Factory_Find("Mult01Event"); }
const FactoryReg* Mult03Event::GetFactory() const { return Factory_Find("Mult03Event"); }

GameObject* RespawnMission::BuildUserCraft() {
    MissionServices& net = Mission_Services();
    GameObjectClass* cls = GameObjectClass::Find(kCraftClass);
    if (!cls) return nullptr;
    const Vector spawn = net.netSpawnPosition();
    Matrix at = kIdentityMatrix;
    at.posit = DVector{spawn.x, spawn.y, spawn.z};
    return Mission_BuildUserCraft(cls, net.netLocalTeam(), at);
}

void RespawnMission::StartNetworkPlayer() {
    // The event is made before the class check, so the power-ups run even when no "avtank" class
    // exists.
    MakeEvent();
    MissionServices& net = Mission_Services();
    net.netSetDeathmatch(1);
    net.netSetScoring(false, false);
    if (!GameObjectClass::Find(kCraftClass)) return;
    // Only the host takes a spawn point; a joiner's position comes from the session.
    if (net.netIsHost()) net.netHostTakeSpawnPoint();
    BuildUserCraft();
    // A joiner learns its point from the host: the craft goes there once it is known.
    net.netPlaceUserAtSpawn();
}

void RespawnMission::RespawnUser() {
    GameObject* craft = BuildUserCraft();
    // When no craft could be built, the camera is left as it is.
    if (!craft) return;
    MissionServices& services = Mission_Services();
    // The view the death took goes back to the player, in the new craft's first camera mode.
    if (services.cameraHasSaved()) services.cameraRestore();
    services.cameraSetMode(craft, 1);
}

const FactoryReg* Mult01Mission::GetFactory() const { return Factory_Find("Mult01Mission"); }
const FactoryReg* Mult03Mission::GetFactory() const { return Factory_Find("Mult03Mission"); }

void Missions_InstallMultiplayer() {
    Registration_SetCreate("Mult01Event", []() -> sObject* { return new Mult01Event; });
    Registration_SetCreate("Mult03Event", []() -> sObject* { return new Mult03Event; });
    Registration_SetCreate("Mult01Mission", []() -> sObject* { return new Mult01Mission; });
    Registration_SetCreate("Mult03Mission", []() -> sObject* { return new Mult03Mission; });
}
