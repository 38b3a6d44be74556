#include "net/netplayers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Terrain/terramap.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/datafile.h"
#include "core/debug.h"
#include "core/game.h"
#include "fun3d/teamrecord.h"
#include "net/nametags.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netobjects.h"
#include "net/netprotocol.h"
#include "net/netsession.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"

namespace {

std::map<uint16_t, std::unique_ptr<NetPlayer>> g_players;
uint32_t g_slotMask = 0;
uint16_t g_cursor = kNetNoPlayer;  // the iterator's last id
NetPlayerConfig g_config;
NetSpawnState g_spawn;
uint32_t g_nextHandshake = 0;
bool g_handshakeDone = true;

constexpr uint32_t kHandshakeStep = 500;
constexpr uint32_t kAutoKicked = 0xFFFFFFFFu;

uint32_t GameMs() { return Clock_GetTimeMs(); }

void Store(NetPlayer& p, uint16_t id, const char* name) {
    p.id = id;
    std::strncpy(p.name, name ? name : "", kPlayerNameMax);
    p.name[kPlayerNameMax] = 0;
    p.lastHeardTime = Plat_Milliseconds();
}

// The leaver's own objects die; the machine with the lowest remaining id claims the rest (only
// one, so that crossing take-overs never leave an object owned by nobody).
void ClaimObjectsOf(uint16_t id) {
    uint16_t lowest = kNetNoPlayer;
    for (const auto& entry : g_players)
        if (entry.first != id) {
            lowest = entry.first;
            break;
        }
    NetObject_PlayerLeft(id, lowest != kNetNoPlayer && lowest == Net_GetLocalPlayerId());
}

void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Bytes_SetU32(p, bits);
}

uint16_t Walk(std::map<uint16_t, std::unique_ptr<NetPlayer>>::iterator it, const char** name, int* deaths, int* kills,
              int* ping) {
    if (it == g_players.end()) {
        g_cursor = kNetNoPlayer;
        return kNetNoPlayer;
    }
    const NetPlayer& p = *it->second;
    g_cursor = p.id;
    if (name) *name = p.name;
    if (deaths) *deaths = p.deaths;
    if (kills) *kills = p.kills;
    if (ping) *ping = static_cast<int>(p.averagePing);
    return p.id;
}

int BlobSlot(uint16_t id, bool* ok) {
    uint8_t blob[kBlobSize] = {};
    uint32_t size = kBlobSize;
    *ok = NetLib().getPlayerBlob(Net_GetSessionHandle(), id, blob, &size) == 0;
    return blob[kBlobTeamAt] & 7;
}

}  // namespace

NetPlayerConfig& Net_PlayerConfig() { return g_config; }

NetPlayer* Net_AddPlayer(uint16_t id, const char* name) {
    if (NetPlayer* known = Net_FindPlayer(id)) return known;
    if (id == kNetNoPlayer) return nullptr;
    auto record = std::make_unique<NetPlayer>();
    Store(*record, id, name);
    for (int slot = 1; slot <= kNetTeamSlots; ++slot) {
        if (g_slotMask & (1u << (slot - 1))) continue;
        g_slotMask |= 1u << (slot - 1);
        record->teamSlot = static_cast<uint8_t>(slot);
        break;
    }
    NetPlayer* made = record.get();
    g_players[id] = std::move(record);
    // A player who comes into a game in play (a late joiner from the staging room, one who left
    // and joins again) waits for this machine's "SS" before it plays: the start-up handshake
    // goes on until the newcomer has answered, even after it was done for the others.
    if (id != Net_GetLocalPlayerId()) g_handshakeDone = false;
    NameTags_Invalidate();  // every tag is renumbered
    Debug_Trace("net: player %u %s\n", static_cast<unsigned>(id), made->name);
    NetStats_SetJoinTime(Net_GetSessionHandle(), id, Clock_GetTime());
    return made;
}

NetPlayer* Net_AddPlayerWithSlot(uint16_t id, const char* name, int slot) {
    if (NetPlayer* known = Net_FindPlayer(id)) return known;
    if (id == kNetNoPlayer) return nullptr;
    auto record = std::make_unique<NetPlayer>();
    Store(*record, id, name);
    record->teamSlot = static_cast<uint8_t>(slot);
    NetPlayer* made = record.get();
    g_players[id] = std::move(record);
    // A player who comes into a game in play (a late joiner from the staging room, one who left
    // and joins again) waits for this machine's "SS" before it plays: the start-up handshake
    // goes on until the newcomer has answered, even after it was done for the others.
    if (id != Net_GetLocalPlayerId()) g_handshakeDone = false;
    NameTags_Invalidate();  // every tag is renumbered
    Debug_Trace("net: player %u %s\n", static_cast<unsigned>(id), made->name);
    NetStats_SetJoinTime(Net_GetSessionHandle(), id, Clock_GetTime());
    return made;
}

void Net_RemovePlayer(uint16_t id) {
    const auto it = g_players.find(id);
    if (it == g_players.end()) return;
    NetPlayer& p = *it->second;
    NameTags_Invalidate();
    const int slot = p.teamSlot;
    if (Game_GetState() == kStateRun && slot >= 1 && slot <= 7) {
        // The leaver's team stays allied with itself only.
        for (int i = 1; i <= 7; ++i) {
            TeamRecord* a = TeamRecord::Get(slot);
            TeamRecord* b = TeamRecord::Get(i);
            if (!a || !b) continue;
            if (i == slot) {
                a->AddAlly(i);
                b->AddAlly(slot);
            } else {
                a->RemoveAlly(i);
                b->RemoveAlly(slot);
            }
        }
    }
    if (slot >= 1 && slot <= kNetTeamSlots) g_slotMask &= ~(1u << (slot - 1));
    ClaimObjectsOf(id);
    SpawnList_Release(&p);
    g_players.erase(it);
}

void Net_RemoveAllPlayers() {
    std::vector<uint16_t> ids;
    for (const auto& entry : g_players) ids.push_back(entry.first);
    for (uint16_t id : ids) {
        const auto it = g_players.find(id);
        if (it == g_players.end()) continue;
        const int slot = it->second->teamSlot;
        if (slot >= 1 && slot <= kNetTeamSlots) g_slotMask &= ~(1u << (slot - 1));
        SpawnList_Release(it->second.get());
        g_players.erase(it);
    }
}

uint32_t Net_TeamSlotMask() { return g_slotMask; }
int Net_PlayerCount() { return static_cast<int>(g_players.size()); }

NetPlayer* Net_FindPlayer(uint16_t id) {
    if (id == kNetNoPlayer) return nullptr;
    const auto it = g_players.find(id);
    return it == g_players.end() ? nullptr : it->second.get();
}

const char* Net_GetPlayerName(uint16_t id) {
    const NetPlayer* p = Net_FindPlayer(id);
    return p ? p->name : nullptr;
}

int Net_GetPlayerTeamSlot(uint16_t id) {
    const NetPlayer* p = Net_FindPlayer(id);
    return p ? p->teamSlot : 0;
}

const uint8_t* Net_GetPlayerBitmap(uint16_t id) {
    NetPlayer* p = Net_FindPlayer(id);
    if (!p) return nullptr;
    if (!p->bitmapFetched) {
        uint8_t bitmap[kPlayerBitmapSize] = {};
        uint32_t size = kPlayerBitmapSize;
        if (NetLib().getPlayerData(Net_GetSessionHandle(), id, kKeyNameBitmap, bitmap, &size, 0) != 0 ||
            size != kPlayerBitmapSize)
            return nullptr;
        std::memcpy(p->bitmap, bitmap, kPlayerBitmapSize);
        p->bitmapFetched = 1;
    }
    return p->bitmap;
}

NetPlayer* Net_FindPlayerByName(const char* name) {
    if (!name) return nullptr;
    for (auto& entry : g_players)
        if (std::strcmp(entry.second->name, name) == 0) return entry.second.get();
    return nullptr;
}

uint16_t Net_GetPlayerIdByName(const char* name) {
    const NetPlayer* p = Net_FindPlayerByName(name);
    return p ? p->id : 0;
}

uint16_t Net_LowestPlayerId() { return g_players.empty() ? kNetNoPlayer : g_players.begin()->first; }

uint16_t Net_FirstPlayer(const char** name, int* deaths, int* kills, int* ping) {
    return Walk(g_players.begin(), name, deaths, kills, ping);
}

uint16_t Net_NextPlayer(const char** name, int* deaths, int* kills, int* ping) {
    if (g_cursor == kNetNoPlayer) return kNetNoPlayer;
    return Walk(g_players.upper_bound(g_cursor), name, deaths, kills, ping);
}

void Net_RecordKill(uint16_t victim, uint16_t killer) {
    NetPlayer* dead = Net_FindPlayer(victim);
    if (!dead) return;
    // Each player writes only its own counters: the local player's death counts here.
    if (victim == Net_GetLocalPlayerId()) Net_CountLocalDeath();
    NetStats_CountDeath(Net_GetSessionHandle(), victim);
    ++dead->deaths;
    if (killer != kNetNoPlayer) {
        // The kill counts here as every other copy counts it from the announcement: a loss by
        // the loser's own hand is no one's kill (its credit, sent to itself, counts nowhere).
        if (killer != victim) NetStats_CountKill(Net_GetSessionHandle(), killer);
        if (NetPlayer* winner = Net_FindPlayer(killer)) ++winner->kills;
    }
    // The credit goes from this machine's own player: the session takes no message sent in
    // another's name, and the victim need not be this machine's (a leaver's object, the map's).
    Net_SendPK(Net_GetLocalPlayerId(), killer);
}

void Net_OnPlayerPacket(uint16_t id) {
    NetPlayer* p = Net_FindPlayer(id);
    if (!p) {
        if (id == kNetNoPlayer) return;
        char name[kPlayerNameMax + 1] = {};
        if (NetLib().getPlayerName(Net_GetSessionHandle(), id, name, sizeof name) != 0) return;
        bool ok = false;
        const int slot = BlobSlot(id, &ok);
        if (!ok) return;
        p = Net_AddPlayerWithSlot(id, name, slot);
        if (!p) return;
    }
    // Its first packet: it plays from now on, and had dropped whatever updates came before.
    if (p->status != 0) NetObject_PlayerInPlay();
    p->status = 0;
    if (p->spawnPoint) {
        p->inPlayTime = GameMs();
        if (Net_IsDeathmatch()) SpawnList_Release(p);
    }
    const uint32_t now = Plat_Milliseconds();
    Net_NotePacket(now - p->lastPacketTime, p->lastPacketTime != 0);
    p->lastPacketTime = now;
}

bool Net_IsAllyPlayer(uint16_t id) { return id == Net_GetLocalPlayerId(); }
bool Net_IsEnemyPlayer(uint16_t id) { return id != Net_GetLocalPlayerId(); }

bool Net_IsLastPlayerStanding() {
    const uint16_t local = Net_GetLocalPlayerId();
    for (const auto& entry : g_players) {
        int32_t lives = Net_Globals().livesLeft;
        uint8_t value[4] = {};
        uint32_t size = 4;
        if (NetLib().getPlayerData(Net_GetSessionHandle(), entry.first, kKeyLives, value, &size, 0) == 0 && size == 4)
            lives = Bytes_I32(value);
        if (entry.first == local ? lives == 0 : lives > 0) return false;
    }
    return true;
}

// ---- spawn points and the start-up handshake -------------------------------------------------

NetSpawnState& Net_SpawnState() { return g_spawn; }

void Net_HandOutSpawnPoints() {
    const uint16_t local = Net_GetLocalPlayerId();
    for (auto& entry : g_players) {
        NetPlayer& p = *entry.second;
        if (p.id == local || p.status == 0) continue;
        if (!p.spawnPoint) {
            SpawnListPoint* point = SpawnList_PickFarthest(p.teamSlot);
            if (!point) continue;
            point->SetClaimant(&p);
        }
        uint8_t message[kMsgPSSize] = {'P', 'S'};
        const Vector at = p.spawnPoint->GetPosition();
        PutF32(message + 2, at.x);
        PutF32(message + 6, at.y);
        PutF32(message + 10, at.z);
        Bytes_SetU32(message + 14, static_cast<uint32_t>(static_cast<int32_t>(p.teamSlot)));
        Net_Send(Net_GetSessionHandle(), local, p.id, 1, message, kMsgPSSize);
        Net_Globals().bytesSent += kMsgPSSize;
        ++Net_Globals().messagesSent;
    }
}

// Why a spawn handed out cannot be used: not finite, or beside the loaded map (before a map is
// loaded only finiteness is known).
static const char* SpawnProblem(const Vector& at) {
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return "its spawn is not finite";
    if (Terrain_ZoneCount() == 0) return nullptr;
    float b[6];
    Terrain_GetBounds(b);
    if (at.x < b[0] || at.x > b[3] || at.z < b[2] || at.z > b[5]) return "its spawn lies off the map";
    return nullptr;
}

void Net_SpawnMessage(uint16_t sender, const uint8_t* data, int size) {
    if (size < 2) return;
    switch (Bytes_U16(data)) {
    case NetCode('P', 'S'): {
        if (size < kMsgPSSize) return;
        if (const char* why = SpawnProblem(Bytes_Vec(data + 2))) {
            Debug_Trace("net: a PS of %d bytes from %u dropped: %s\n", size, static_cast<unsigned>(sender), why);
            return;
        }
        g_spawn.position = Bytes_Vec(data + 2);
        if (Net_GetSessionState() == 7) Net_SetSessionState(6);
        g_spawn.received = true;
        g_spawn.known = true;
        if (Net_GetTeamSlot() == -1) Net_SetTeamSlot(Bytes_I32(data + 14));
        if (NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId())) self->status = 0;
        break;
    }
    case NetCode('S', 'S'):
        Net_SendKeepAlive(sender);
        if (NetPlayer* p = Net_FindPlayer(sender)) p->started = 1;
        break;
    case NetCode('K', 'A'):
        if (NetPlayer* p = Net_FindPlayer(sender)) p->acknowledged = 1;
        break;
    default: break;
    }
}

void Net_RestartHandshake() {
    g_handshakeDone = false;
    g_nextHandshake = 0;
}

bool Net_StartupHandshake(uint32_t now) {
    if (g_handshakeDone) return false;
    if (g_nextHandshake - now > kHandshakeStep && static_cast<int32_t>(g_nextHandshake - now) > 0) g_nextHandshake = now;
    const uint16_t local = Net_GetLocalPlayerId();
    bool anyLeft = false;
    for (const auto& entry : g_players)
        if (entry.first != local && !entry.second->acknowledged) anyLeft = true;
    if (!anyLeft) {
        g_handshakeDone = true;
        return false;
    }
    if (static_cast<int32_t>(now - g_nextHandshake) < 0) return true;
    g_nextHandshake = now + kHandshakeStep;
    for (const auto& entry : g_players) {
        if (entry.first == local || entry.second->acknowledged) continue;
        const uint8_t message[kMsgSSSize] = {'S', 'S', 0, 0};
        Net_Send(Net_GetSessionHandle(), local, entry.first, 0, message, kMsgSSSize);
    }
    return true;
}

bool Net_AllPlayersStarted() {
    const uint16_t local = Net_GetLocalPlayerId();
    for (const auto& entry : g_players)
        if (entry.first != local && !entry.second->started) return false;
    return true;
}

bool Net_PlayerSilent(uint16_t id) {
    const NetPlayer* p = Net_FindPlayer(id);
    if (!p || id == Net_GetLocalPlayerId()) return false;
    return Plat_Milliseconds() - p->lastHeardTime > NetLib().livenessMs();
}

// ---- lag ---------------------------------------------------------------------------------------

void Net_CheckLag(uint32_t now) {
    const uint16_t local = Net_GetLocalPlayerId();
    std::vector<uint16_t> ids;
    for (const auto& entry : g_players)
        if (entry.first != local) ids.push_back(entry.first);
    for (uint16_t id : ids) {
        NetPlayer* p = Net_FindPlayer(id);
        if (!p) continue;
        // A joiner's lag is judged only once it has loaded and settled, "AutoKickStart" after its
        // first packet in play and after the end of its load (as far as the session tells): a
        // copy that builds its world and then works through what came meanwhile answers pings
        // seconds late, and the ping rounds of that time would hold it lagging for ten rounds
        // more. Its statistics start afresh there.
        const bool loading = NetLib().playerLoading(Net_GetSessionHandle(), id) == 1;
        if (loading) {
            p->seenLoading = 1;
            p->loadedTime = 0;
        } else if (p->seenLoading && p->loadedTime == 0) {
            p->loadedTime = now;
        }
        const uint32_t from = std::max(p->inPlayTime, p->seenLoading ? p->loadedTime : 0u);
        const bool settled = !loading && p->inPlayTime != 0 && from + g_config.autoKickStart < now;
        if (settled && !p->lagSettled) {
            p->lagSettled = 1;
            Net_ForgetPings(id);
        }
        const bool lagging = settled && (p->averagePing > g_config.autoKickPing || p->lossPercent > g_config.autoKickLoss);
        if (lagging) {
            if (p->lagStart == 0) {
                Net_Printf("%s %s", p->name, Net_Text("start_lagging", "is lagging").c_str());
                p->lagStart = now;
            }
            // Unsigned on purpose: after an auto-kick the marker wraps, so the kick repeats at
            // every later check while the player still lags.
            if (Net_IsHost() && p->lagStart + g_config.autoKickTime < now) {
                Net_Printf("%s %s", Net_Text("autokick", "Auto-kicking").c_str(), p->name);
                Net_AutoKick(id);
                p->lagStart = kAutoKicked;
            }
        } else if (p->lagStart != 0) {
            Net_Printf("%s %s", p->name, Net_Text("stop_lagging", "stopped lagging").c_str());
            p->lagStart = 0;
        }
    }
}

// ---- player bitmaps ----------------------------------------------------------------------------

bool Net_ReadPlayerBitmap(const uint8_t* file, size_t size, uint8_t out[kPlayerBitmapSize]) {
    constexpr size_t kPixelsAt = 62;
    if (!file || size <= 53 || size <= kPixelsAt) return false;
    if (Bytes_U16(file + 28) != 1) return false;
    const int64_t width = Bytes_I32(file + 18);
    const int64_t height = Bytes_I32(file + 22);
    if (width <= 0 || height == 0) return false;
    const int64_t wanted = width * (height < 0 ? -height : height) / 8;
    const size_t n = static_cast<size_t>(std::min<int64_t>({wanted, kPlayerBitmapSize, static_cast<int64_t>(size - kPixelsAt)}));
    if (n == 0) return false;
    std::memset(out, 0, kPlayerBitmapSize);
    std::memcpy(out, file + kPixelsAt, n);
    return true;
}

void Net_PlayerBitmaps() {
    DpHandle* handle = Net_GetSessionHandle();
    const uint16_t local = Net_GetLocalPlayerId();
    NetLibCalls& lib = NetLib();
    uint8_t have[kPlayerBitmapSize];
    uint32_t haveSize = kPlayerBitmapSize;
    const bool published = lib.getPlayerData(handle, local, kKeyNameBitmap, have, &haveSize, 0) == 0 &&
                           haveSize == kPlayerBitmapSize;
    const std::string& file = CmdLine_Globals().flagFile;
    if (!published && !file.empty()) {
        std::vector<char> bytes;
        if (DataFile_Load(file.c_str(), &bytes) || DataFile_ReadHostFile(file.c_str(), &bytes)) {
            uint8_t bitmap[kPlayerBitmapSize];
            if (Net_ReadPlayerBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bitmap)) {
                if (NetPlayer* self = Net_FindPlayer(local)) std::memcpy(self->bitmap, bitmap, kPlayerBitmapSize);
                lib.setPlayerData(handle, local, kKeyNameBitmap, bitmap, kPlayerBitmapSize, 0);
            }
        }
    }
    for (const auto& entry : g_players) {
        if (entry.second->skipBitmap) continue;
        uint8_t value[kPlayerBitmapSize];
        uint32_t size = kPlayerBitmapSize;
        if (lib.getPlayerData(handle, entry.first, kKeyNameBitmap, value, &size, 0) == 0 && size == kPlayerBitmapSize) {
            NameTags_Invalidate();
            break;
        }
    }
}

void Net_ResetPlayers() {
    Net_RemoveAllPlayers();  // claims released, so no spawn point keeps a freed claimant
    g_slotMask = 0;
    g_cursor = kNetNoPlayer;
    g_config = NetPlayerConfig{};
    g_spawn = NetSpawnState{};
    g_nextHandshake = 0;
    g_handshakeDone = true;
}
