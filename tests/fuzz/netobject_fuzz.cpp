// Object updates ('*', '_'), "PO" messages and object records in player data from another
// player, of any length and bytes, applied by a session that knows the sample world's classes.
// The first byte picks the road (0 an update, 1 "PO", 2 player data with the key in the next two
// bytes); the rest is the message, in a block of exactly its size. Copies made by one input are
// removed before the next, and what they fired (rounds, explosions) goes as at a mission's end.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Objkr/animobj.h"
#include "Objkr/classfnc.h"
#include "content.h"
#include "fuzz_scratch.h"
#include "core/debug.h"
#include "core/seams/net.h"
#include "core/seams/world.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "mission_writer.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "lobby/netinstall.h"
#include "net/netobjects.h"
#include "platform/msgbox.h"
#include "platform/netlib/netlib.h"
#include "platform/system.h"
#include "simulation.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weaponsinstall.h"

namespace {

DpHandle* const kFuzzSession = reinterpret_cast<DpHandle*>(0x10);

// The sample classes and terrain, made once before the first input: writing the world takes
// seconds, which must not count against any input's time.
bool Ready() {
    static const bool ready = [] {
        // Scratch under $TMPDIR, removed when the run ends.
        static std::string profile = FuzzScratchDir("netobject");
        std::string data = profile;
#ifdef GV_SAMPLE_WORLD
        // The build's world, read only (the game writes into its profile alone).
        if (std::filesystem::exists(GV_SAMPLE_WORLD "/written")) data = GV_SAMPLE_WORLD "/world";
#endif
        std::string error;
        if (data == profile && !content::WriteWorld(data, &error)) return false;
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        Debug_SetOutputMode(kDebugOutNone);
        static content::HeadlessWorld* world = new content::HeadlessWorld(data, profile);
        (void)world;
        content::Simulation_Prepare();
        // As the game installs it: the rounds a copy fires are the weapons' own kinds, and their
        // pooled entities delete them when they go.
        Weapons_InstallSeam();
        Seam_World().terrainLoadMap("sample");
        // Copies fire: the rounds' and explosions' classes live in lists that static destructors
        // empty. They are made now, and freed at exit before those lists go, as the mission
        // teardown frees them (with the spent rounds and explosions pooled under them).
        OrdnanceClass::Find("rocket");
        ExplosionClass::Find("xcarxpl");
        // A spent round's or explosion's object goes with its pooled entity, as the game makes it go:
        // without this, the rounds that network records launch outlive the run.
        Classfnc_Owners().ordnanceFree = Ordnance_DeleteObject;
        Classfnc_Owners().explosionFree = Explosion_DeleteObject;
        std::atexit([] {
            Ordnance_DeleteAll();
            Explosion_Manager().MissionEnd();
            Explosion_Manager().MissionCleanup();
            OrdnanceClass_FreeAll();
            ExplosionClass_FreeAll();
        });
        return true;
    }();
    return ready;
}

void FreshSession() {
    Net_Reset();
    Net_InstallSeam();
    Seam_Net().isNetworkGame = [] { return true; };
    Seam_Net().sendMessage = [](uint16_t, const uint8_t*, int) { return 0; };
    Net_SetLocalPlayerId(44);
    NetObject_SetOwnerId(44);
    // The library's end of the fake session: two players, every message taken.
    NetLib().send = [](DpHandle*, uint16_t, uint16_t, int, const void*, uint32_t) { return 0; };
    NetLib().numPlayers = [](DpHandle*) { return 2; };
    NetLib().setPlayerData = [](DpHandle*, uint16_t, uint16_t, const void*, uint32_t, int) { return 0; };
    NetObject_SetSession(kFuzzSession);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Ready();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096 || !Ready()) return 0;
    FreshSession();
    const uint8_t road = data[0] % 3;
    size_t at = 1;
    uint16_t key = 0;
    if (road == 2) {
        if (size < 3) return 0;
        key = static_cast<uint16_t>(data[1] | data[2] << 8);
        at = 3;
    }
    const size_t length = size - at;
    auto block = std::make_unique<uint8_t[]>(length ? length : 1);
    if (length) std::memcpy(block.get(), data + at, length);
    const int n = static_cast<int>(length);
    if (road == 0)
        NetObject_OnUpdate(40, block.get(), n);
    else if (road == 1)
        NetObject_OnPO(40, block.get(), n);
    else
        NetObject_OnPlayerData(40, key, block.get(), n);
    // Every copy is another player's or nobody's: nothing arriving makes an object this machine's.
    for (NetObject* object : NetObject_All())
        if (object->ownership == kNetOwnedHere) __builtin_trap();
    NetObject_Reset();
    // A copy's record may fire: its rounds and the explosions they made go as at a mission's end.
    Ordnance_DeleteAll();
    Explosion_Manager().MissionEnd();
    Explosion_Manager().MissionCleanup();
    GameObject_RemoveAll();
    // The copies' models' animation blocks go with them, as at a mission's end; kept, they would
    // fill the table within a few hundred inputs.
    AnimObj_Reset();
    return 0;
}
