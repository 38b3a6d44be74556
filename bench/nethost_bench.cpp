// One host frame of an eight-player network game on the deathmatch map "multDM01", in one
// process: the whole game hosts (the real loop, headless, the software driver at 640 x 480,
// 1/30 s of game time per frame on the virtual clock) and seven peers, each a handle of the
// session library on loopback in this process, join it as other machines would (search, open,
// player, spawn point, handshake). Once in, every peer sends each frame an object update with
// its craft's state record, moving on a circle near the host's craft; the host receives and
// unpacks them into copies, simulates everything, packs its own objects and sends them to the
// seven, who read their queues. All of that lies in the timed frames, but the peers' own steps
// (packing, sending and reading on their handles) are other machines' work: their time is taken
// out of the host frame and given apart as "peers_share". The peers have no world
// of their own (there is one per process), so their records are packed from the host's craft
// with their own id, team and place, and what they receive is read, not applied.
//
// The map runs its own script, the deathmatch: the host keeps the power-ups at their places and
// scores the king-of-the-hill zone each frame; a run where that script did not start is an
// error, not a figure.
//
// Beside it, in the same run, the single-player frame of the first fight (as BM_FirstFightFrame
// plays it). "frame_share" is a host frame's time over the 1/30 s frame, "firstfight_share" the
// fight frame's; "vs_firstfight" their ratio; "players" the session's players at the end,
// "copies" the peers' objects the host holds, "powerups" the deathmatch's power-ups standing,
// "received_kb" what the seven peers read per timed frame, "peers_share" the share of the timed
// frames' wall time the peers' own steps took (left out of the host frame). Run it on one core (taskset -c 7).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content.h"
#include "core/bytes.h"
#include "fun3d/gameobject.h"
#include "fun3d/netpack.h"
#include "ai/aimission.h"
#include "game_frames.h"
#include "missions/multiplayer/multdmmission.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"

namespace {

constexpr int kPeers = 7;
constexpr int kWarmFrames = 10 * 30;  // the peers join and settle
constexpr int kTimedFrames = 10 * 30;
constexpr const char* kGame = "benchdm";

// One other machine: its way in, then one update a frame.
struct Peer {
    enum Stage { kStart, kLooking, kOpening, kCreating, kWaitingForSpawn, kHandshake, kIn, kFailed };
    DpHandle* handle = nullptr;
    Stage stage = kStart;
    bool enumerated = false, opened = false, spawned = false, answered = false;
    std::vector<std::vector<uint8_t>> sessions;
    uint16_t id = kDpNoPlayer;
    int index = 0;
    int waited = 0;  // frames waiting for a spawn point
};

struct Run {
    Peer peers[kPeers];
    long receivedBytes = 0;  // by the peers during the timed frames
    int in = 0;              // peers in play
    // The peers' own steps in the timed frames: other machines' work, taken out of the host's.
    double peerSeconds = 0.0, peerCpuSeconds = 0.0;
};
Run g_run;

void OnSession(void* context, const uint8_t* desc) {
    Peer& p = *static_cast<Peer*>(context);
    if (desc) p.sessions.emplace_back(desc, desc + kDpDescSize);
    else p.enumerated = true;
}
void OnOpen(void* context, const uint8_t* desc) { static_cast<Peer*>(context)->opened = desc != nullptr; }
void OnPlayer(void* context, uint16_t id) { static_cast<Peer*>(context)->id = id; }

void Look(Peer& p) {
    p.sessions.clear();
    p.enumerated = false;
    uint8_t filter[kDpDescSize] = {};
    filter[0] = '_';
    NetLib().enumSessions(p.handle, filter, 0, 0, OnSession, &p);
}

// Reads the peer's queue; returns the bytes read.
long Drain(Peer& p) {
    long bytes = 0;
    uint8_t buffer[2048];
    for (;;) {
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        if (NetLib().receive(p.handle, &from, &to, 0, buffer, &size) != kDpOk) return bytes;
        bytes += size;
        if (from == 0 || size < 2) continue;
        if (buffer[0] == 'P' && buffer[1] == 'S') p.spawned = true;
        if (buffer[0] == 'K' && buffer[1] == 'A') p.answered = true;
        // The host's start-up handshake is answered, as every machine's game does: unanswered,
        // the host would go on sending it to the peer twice a second for the whole run.
        if (buffer[0] == 'S' && buffer[1] == 'S' && p.id != kDpNoPlayer) {
            const uint8_t ka[kMsgKASize] = {'K', 'A'};
            NetLib().send(p.handle, p.id, from, 0, ka, sizeof ka);
        }
    }
}

// The peer's craft record: the host craft's, with the peer's object id, team and place on a
// circle round the host's craft (each peer at its own angle, going round once in 20 s).
std::vector<uint8_t> CraftRecord(const Peer& p, GameObject* host, int frame) {
    std::vector<uint8_t> record = NetObject_UpdateRecord(host);
    if (record.size() < size_t(kNetRecordCoded)) return {};
    const int team = 2 + p.index % 6;
    record[1] = static_cast<uint8_t>((record[1] & ~0x1C) | (team << 2) | kRecOwnCraft);
    Bytes_SetU32(record.data() + 2, static_cast<uint32_t>(p.id) << 16 | 1u);
    Matrix m = host->entity->local;
    const double angle = p.index * (6.2831853 / kPeers) + frame * (6.2831853 / 600.0);
    m.posit.x += 40.0 * std::cos(angle);
    m.posit.z += 40.0 * std::sin(angle);
    NetPack_PackTransform(record.data() + 6, m);
    return record;
}

void StepPeer(Peer& p, uint16_t host, int frame, bool timed) {
    if (p.handle) {
        const long read = Drain(p);
        if (timed) g_run.receivedBytes += read;
    }
    switch (p.stage) {
    case Peer::kStart:
        if (NetLib().create(&p.handle, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) {
            p.stage = Peer::kFailed;
            break;
        }
        Look(p);
        p.stage = Peer::kLooking;
        break;
    case Peer::kLooking:
        if (!p.enumerated) break;
        for (const auto& s : p.sessions)
            if (std::strncmp(reinterpret_cast<const char*>(s.data() + 23), kGame, 32) == 0) {
                NetLib().open(p.handle, s.data(), OnOpen, &p);
                p.stage = Peer::kOpening;
                return;
            }
        Look(p);
        break;
    case Peer::kOpening:
        if (!p.opened) break;
    {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", p.index + 2);
        NetLib().createPlayer(p.handle, OnPlayer, &p, name);
    }
        p.stage = Peer::kCreating;
        break;
    case Peer::kCreating:
        if (p.id != kDpNoPlayer) p.stage = Peer::kWaitingForSpawn;
        break;
    case Peer::kWaitingForSpawn: {
        // The map has fewer spawn points than players: one not handed a point after 2 s comes
        // in all the same (its craft's place is in its own records).
        if (!p.spawned && ++p.waited < 60) break;
        const uint8_t ss[kMsgSSSize] = {'S', 'S', 0, 0};
        NetLib().send(p.handle, p.id, host, 0, ss, sizeof ss);
        uint8_t po[kMsgPOSize] = {'P', 'O'};
        NetLib().send(p.handle, p.id, host, 1, po, sizeof po);
        p.stage = Peer::kHandshake;
        break;
    }
    case Peer::kHandshake:
        if (p.answered) {
            p.stage = Peer::kIn;
            ++g_run.in;
        }
        break;
    case Peer::kIn: {
        GameObject* craft = GameObject_GetUser();
        if (!craft || !craft->entity) break;
        const std::vector<uint8_t> record = CraftRecord(p, craft, frame);
        if (record.empty()) break;
        std::vector<uint8_t> packet(kMsgUpdateHeader, 0);
        packet[0] = '_';
        const float time = float(frame) / 30.0f;
        std::memcpy(packet.data() + 2, &time, 4);
        packet.insert(packet.end(), record.begin(), record.end());
        NetLib().send(p.handle, p.id, host, 0, packet.data(), static_cast<uint32_t>(packet.size()));
        break;
    }
    case Peer::kFailed: break;
    }
}

void NetHostFrameEnd(const BenchFrames& f) {
    const uint16_t host = Net_GetLocalPlayerId();
    if (host == kDpNoPlayer || host == 0) return;
    const bool timed = f.frames > f.warm && f.frames <= f.warm + f.timed;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    for (Peer& p : g_run.peers) StepPeer(p, host, f.frames, timed);
    if (timed) {
        g_run.peerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_run.peerCpuSeconds += ThreadCpuSeconds() - cpuStart;
    }
}

void ReleasePeers() {
    for (Peer& p : g_run.peers)
        if (p.handle) {
            NetLib().destroy(p.handle, 0);
            p.handle = nullptr;
        }
}

struct Counted {
    int players = 0, copies = 0, in = 0;
    bool deathmatch = false;  // the map's script ran: the deathmatch's event had started
    int powerUps = 0;         // the event's power-ups standing
};
Counted g_counted;

void NetHostFrameEndCounting(const BenchFrames& f) {
    NetHostFrameEnd(f);
    if (f.frames != f.warm + f.timed) return;
    g_counted.players = Net_PlayerCount();
    g_counted.in = g_run.in;
    g_counted.copies = 0;
    for (NetObject* o : NetObject_All())
        if (o->playerId != Net_GetLocalPlayerId()) ++g_counted.copies;
    AiMission* mission = AiMission::GetCurrent();
    if (!mission || !dynamic_cast<MultDMMission*>(mission)) return;
    for (AiProcess* process : mission->Processes())
        if (const auto* event = dynamic_cast<const MultDMEvent*>(process); event && event->started) {
            g_counted.deathmatch = true;
            for (const MultDMEvent::Spawn& spawn : event->spawns)
                if (spawn.handle && GameObject::FromHandle(spawn.handle)) ++g_counted.powerUps;
        }
}

void BM_NetHostFrame(benchmark::State& state) {
    char pattern[] = "/tmp/gv-bench-nethost-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir + "/data", &error)) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    // Peers that answer no ping are not kicked for lag while the run lasts.
    {
        std::ifstream in(dir + "/data/net.ini");
        std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* key : {"AutoKickStart=", "AutoKickTime="})
            if (const size_t at = ini.find(key); at != std::string::npos)
                ini.replace(at, ini.find('\n', at) - at, std::string(key) + "3600000");
        std::ofstream(dir + "/data/net.ini", std::ios::trunc) << ini;
    }
    // This run's own ports on loopback.
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(30000 + (getpid() % 500) * 16).c_str(), 1);
    unsetenv("GRAVENHOLT_NET_FAULTS");
    unsetenv("GRAVENHOLT_NET_PEERS");
    double host = 0.0, fight = 0.0, peers = 0.0;
    BenchFrames hosted, fought;
    for (auto _ : state) {
        g_run = Run{};
        for (int i = 0; i < kPeers; ++i) g_run.peers[i].index = i;
        g_counted = Counted{};
        BenchFrameHooks hooks;
        hooks.frameEnd = NetHostFrameEndCounting;
        hooks.restore = ReleasePeers;
        const std::string commandLine = std::string("-nointro -SW -host ") + kGame + " -name A multDM01.qmn";
        const double withPeers =
            BenchFrames_Play(dir, commandLine.c_str(), "1", nullptr, kWarmFrames, kTimedFrames, hooks, &hosted);
        host = withPeers > 0.0 ? withPeers - g_run.peerSeconds / kTimedFrames : 0.0;
        peers = withPeers > 0.0 ? g_run.peerSeconds / kTimedFrames / withPeers : 0.0;
        hosted.cpuSeconds -= g_run.peerCpuSeconds;
        fight = FirstFight_PlayFrames(dir, &fought);
        state.SetIterationTime(host);
    }
    unsetenv("GRAVENHOLT_NET_PORT_BASE");
    if (host <= 0.0 || fight <= 0.0) {
        state.SkipWithError("a mission did not run its frames");
    } else if (g_counted.in < kPeers) {
        state.SkipWithError("not every peer came into the game");
    } else if (!g_counted.deathmatch) {
        state.SkipWithError("the map's deathmatch script did not run");
    } else {
        state.counters["frame_share"] = host * 30.0;
        state.counters["firstfight_share"] = fight * 30.0;
        state.counters["vs_firstfight"] = host / fight;
        if (hosted.cpuSeconds > 0.0 && fought.cpuSeconds > 0.0)
            state.counters["cpu_vs_firstfight"] = (hosted.cpuSeconds / hosted.timed) / (fought.cpuSeconds / fought.timed);
        state.counters["players"] = g_counted.players;
        state.counters["copies"] = g_counted.copies;
        state.counters["powerups"] = g_counted.powerUps;
        state.counters["received_kb"] = double(g_run.receivedBytes) / 1024.0 / hosted.timed;
        state.counters["peers_share"] = peers;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_NetHostFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
