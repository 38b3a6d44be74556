// One object-update sender frame in a network game of 256 moving sample craft: the frame picks
// the 20 most urgent, packs their records into packets of at most 249 bytes (compressing those
// that would pass it) and hands them to the session. Measured beside it in the same run: the
// 256 craft's own state packing alone into one flat buffer, the reference the sender is held to
// (within three times).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "collision/collision.h"
#include "content.h"
#include "core/debug.h"
#include "mission_writer.h"
#include "core/seams/net.h"
#include "core/seams/world.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hovercraft.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "simulation.h"

namespace {

constexpr int kCraft = 256;
DpHandle* const kBenchSession = reinterpret_cast<DpHandle*>(0x10);
uint32_t g_bytes = 0;
int g_packets = 0;

struct NetWorld {
    NetWorld() {
        char pattern[] = "/tmp/gv-bench-netsend-XXXXXX";
        dir = mkdtemp(pattern);
        std::string error;
        content::WriteWorld(dir, &error);
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        Debug_SetOutputMode(kDebugOutNone);
        world = new content::HeadlessWorld(dir, dir);
        content::Simulation_Prepare();
        Seam_World().terrainLoadMap("sample");
        GameObjectClass* tank = GameObjectClass::Find("avtank");
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % 100000 / 100000.0f;
        };
        for (int i = 0; i < kCraft && tank; ++i) {
            Matrix m = kIdentityMatrix;
            const double x = 2000.0 + 1000.0 * next(), z = 2000.0 + 1000.0 * next();
            m.posit = DVector{x, Terrain_GetHeight(x, z), z};
            GameObject* object = GameObjectClass::Build(tank, m, 1 + i % 2, i == 0, 0, nullptr);
            if (!object) break;
            craft.push_back(object);
            content::Simulation_Drive(dynamic_cast<HoverCraft*>(object), 2.0f * next() - 1.0f, 2.0f * next() - 1.0f);
        }
        content::Simulation_Begin();
        for (int i = 0; i < 30; ++i) content::Simulation_Frame();
        // The network game: every craft is this machine's (player 40) and goes out to three peers.
        Seam_Net().isNetworkGame = [] { return true; };
        NetObjects_Install();
        NetClock_Install();
        Net_SetLocalPlayerId(40);
        NetObject_SetOwnerId(40);
        NetObject_Wire() = NetObjectWire{
            [](const uint8_t*, int size) {
                g_bytes += static_cast<uint32_t>(size) * 3;
                ++g_packets;
                return 0;
            },
            [] { return 4; },
            [] { return g_bytes; },
        };
        NetObject_SetCompression(true);
        for (GameObject* object : craft) NetObject_Register(object);
        NetObject_SetSession(kBenchSession);
    }
    ~NetWorld() {
        NetObject_Reset();
        content::Simulation_End();
        delete world;
        Collision_Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    content::HeadlessWorld* world = nullptr;
    std::vector<GameObject*> craft;
};

NetWorld& World() {
    static NetWorld world;
    return world;
}

void BM_NetSendFrame(benchmark::State& state) {
    NetWorld& world = World();
    NetBandwidth& b = Net_Bandwidth();
    g_packets = 0;
    const int objectsBefore = NetObject_Stats().objects;
    for (auto _ : state) {
        // Every frame is due, half a second into a window with room: the whole sender runs
        // each time (the headless clock stands still, so the window is set by hand).
        b.nextSendKnown = false;
        b.budget = 1 << 30;
        b.windowStart = Plat_Milliseconds() - 500;
        b.baseline = g_bytes;
        GameObject_SendNetUpdates();
    }
    state.counters["craft"] = static_cast<double>(world.craft.size());
    state.counters["packets/frame"] = static_cast<double>(g_packets) / static_cast<double>(state.iterations());
    state.counters["objects/frame"] =
        static_cast<double>(NetObject_Stats().objects - objectsBefore) / static_cast<double>(state.iterations());
    state.counters["registered"] = static_cast<double>(NetObject_All().size());
}
BENCHMARK(BM_NetSendFrame)->Unit(benchmark::kMicrosecond);

void BM_NetSendFrameReference(benchmark::State& state) {
    NetWorld& world = World();
    static uint8_t buffer[kCraft * 64];
    for (auto _ : state) {
        int32_t length = 0;
        for (GameObject* object : world.craft) object->PackNetState(buffer, length);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_NetSendFrameReference)->Unit(benchmark::kMicrosecond);

}  // namespace
