// One object-update sender frame in a network game of 256 moving sample craft: the frame picks
// the 20 most urgent, packs their records into packets of at most 249 bytes (compressing those
// that would pass it) and hands them to the session. Measured beside it in the same run: the
// 256 craft's own state packing alone into one flat buffer, the reference the sender is held to
// (within three times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "core/seams/net.h"
#include "craft_crowd.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"

namespace {

constexpr int kCraft = 256;
DpHandle* const kBenchSession = reinterpret_cast<DpHandle*>(0x10);
uint32_t g_bytes = 0;
int g_packets = 0;

struct NetWorld {
    NetWorld() : crowd({.pattern = "/tmp/gv-bench-netsend-XXXXXX", .count = kCraft, .seed = 7}) {
        // The network game: every craft is this machine's (player 40) and goes out to three peers.
        Seam_Net().isNetworkGame = [] { return true; };
        NetObjects_Install();
        NetClock_Install();
        Net_SetLocalPlayerId(40);
        NetObject_SetOwnerId(40);
        // The library: every packet taken, its bytes counted once per receiver.
        Net_SetSessionHandle(kBenchSession);
        NetLib().send = [](DpHandle*, uint16_t, uint16_t, int, const void*, uint32_t size) {
            g_bytes += size * 3;
            ++g_packets;
            return 0;
        };
        NetLib().numPlayers = [](DpHandle*) { return 4; };
        NetLib().getStats = [](DpHandle*, int, uint32_t* record, uint32_t size) {
            if (size < kDpStatsWords * sizeof(uint32_t)) return 1;
            std::fill(record, record + kDpStatsWords, 0u);
            record[4] = g_bytes;
            return 0;
        };
        NetObject_SetCompression(true);
        for (GameObject* object : crowd.craft) NetObject_Register(object);
        NetObject_SetSession(kBenchSession);
    }
    ~NetWorld() {
        NetObject_Reset();
        NetLib_Restore();
        Net_SetSessionHandle(nullptr);
    }
    CraftCrowd crowd;  // every craft driven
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
    state.counters["craft"] = static_cast<double>(world.crowd.craft.size());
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
        for (GameObject* object : world.crowd.craft) object->PackNetState(buffer, length);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_NetSendFrameReference)->Unit(benchmark::kMicrosecond);

}  // namespace
