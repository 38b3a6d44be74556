// Players and their data: ids, names, blobs, the keyed player data store, kicks and pings.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/clock.h"
#include "platform/netlib/internal.h"
#include "platform/netlib/sha256.h"
#include "platform/paths.h"
#include "platform/printable.h"

using namespace netwire;

// ---------------------------------------------------------------------------------------------
// Session helpers.

namespace netinternal {

Player* FindPlayer(DpHandle* h, uint16_t id) {
    for (Player& p : h->players)
        if (p.id == id) return &p;
    return nullptr;
}

void QueuePlayerCallback(DpHandle* h, DpPlayerIdCallback callback, void* context, uint16_t id) {
    if (!callback) return;
    Event e;
    e.kind = Event::PlayerId;
    e.playerCallback = callback;
    e.context = context;
    e.id = id;
    PushEvent(h, std::move(e));
}

void QueueNotice(DpHandle* h, const char* code, const Player& player) {
    uint8_t notice[kDpNoticeSize] = {};
    notice[0] = static_cast<uint8_t>(code[0]);
    notice[1] = static_cast<uint8_t>(code[1]);
    SetU16At(notice + 2, player.id);
    notice[4] = player.id == h->localPlayer ? 1 : 0;
    std::memcpy(notice + 16, player.name.data(), std::min<size_t>(player.name.size(), kDpMaxName));
    QueueMessage(h, 0, h->localPlayer, true, notice, sizeof notice);
}

Writer PlayerAddedMsg(const DpHandle* h, const Player& p) {
    Writer w;
    w.U8(kMsgPlayerAdded);
    w.U16(p.id);
    w.Bytes(p.blob, kDpBlobSize);
    w.Text(p.name);
    w.U8(p.id == h->localPlayer ? 1 : 0);  // the master's own player
    w.U32(p.addr.ip);                      // where its machine is, should it become the master
    w.U16(p.addr.port);
    w.Bytes(p.rejoinCheck.data(), p.rejoinCheck.size());
    return w;
}

// A member heard through this machine's own loopback runs on this machine: the others reach it
// by the address they reach the master by, which only they know. Such a member is recorded with
// address 0 and its port, and each member that hears of it puts in its master's address.
Addr ReachableAddressOf(const DpHandle* h, const Member* m) {
    Addr a = AddressOf(h, m);
    if (a.ip == htonl(INADDR_LOOPBACK)) a.ip = 0;
    return a;
}

// The public address of the handle behind a member's ENet peer (its relay link's far end).
Addr AddressOf(const DpHandle* h, const Member* m) {
    if (!m || !m->peer) return {};
    for (const Link& link : h->links)
        if (link.localPort == m->peer->address.port) return link.remote;
    return {};
}

DataEntry* FindData(DpHandle* h, uint16_t player, uint16_t key) {
    for (DataEntry& e : h->store)
        if (e.player == player && e.key == key) return &e;
    return nullptr;
}

// The entry of the player's key, made empty if there is none and the store has room; null when full.
DataEntry* FindOrAddData(DpHandle* h, uint16_t player, uint16_t key) {
    if (DataEntry* e = FindData(h, player, key)) return e;
    if (h->store.size() >= kMaxStore) return nullptr;
    h->store.push_back(DataEntry{player, key, 0, {}, 0});
    return &h->store.back();
}

void DropData(DpHandle* h, uint16_t player) {
    h->store.erase(std::remove_if(h->store.begin(), h->store.end(), [player](const DataEntry& e) { return e.player == player; }),
                   h->store.end());
}

// kind 0: a write by another member (a "d8"), 1: the receiver's own write coming back in the
// master's order, 2: the store as it stood when the receiver joined (also "d8"), 3: the store
// of a new master to a member that rejoined it ("d8" only for what changed).
Writer PlayerDataMsg(const DataEntry& e, uint8_t kind) {
    Writer w;
    w.U8(kMsgPlayerData);
    w.U16(e.player);
    w.U16(e.key);
    w.U32(e.version);
    w.U8(kind);
    w.Bytes(e.value.data(), e.value.size());
    return w;
}

void QueueDataNotice(DpHandle* h, const DataEntry& e) {
    std::vector<uint8_t> notice(kDpDataNoticeHeader + e.value.size(), 0);
    notice[0] = 'd';
    notice[1] = '8';
    const uint32_t size = static_cast<uint32_t>(e.value.size());
    for (int i = 0; i < 4; ++i) notice[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    SetU16At(notice.data() + 6, e.player);
    SetU16At(notice.data() + 8, e.key);
    if (!e.value.empty()) std::memcpy(notice.data() + kDpDataNoticeHeader, e.value.data(), e.value.size());
    QueueMessage(h, 0, h->localPlayer, true, notice.data(), notice.size());
}

void RemovePlayerRecord(DpHandle* h, uint16_t id) {
    for (auto it = h->players.begin(); it != h->players.end(); ++it)
        if (it->id == id) {
            h->players.erase(it);
            break;
        }
    DropData(h, id);
    h->awaiting.erase(std::remove(h->awaiting.begin(), h->awaiting.end(), id), h->awaiting.end());
    h->held.erase(std::remove_if(h->held.begin(), h->held.end(), [id](const auto& m) { return m.player == id; }),
                  h->held.end());
}

// Master: a player leaves the session: everyone hears "d2" (a kicked machine of itself too).
void RemovePlayer(DpHandle* h, uint16_t id) {
    Player* p = FindPlayer(h, id);
    if (!p) return;
    const Player copy = *p;
    RemovePlayerRecord(h, id);
    Writer w;
    w.U8(kMsgPlayerRemoved);
    w.U16(copy.id);
    SendToPlayers(h, w, nullptr);
    if (h->localPlayer != kDpNoPlayer) QueueNotice(h, "d2", copy);
}

// A name as the session shows it: control characters (a line break would start a forged line
// of chat or log) become blanks, and a name another player has, whatever its case and blanks
// (of any kind), becomes "NAME (2)", "NAME (3)" and so on, cut to fit, so that no player passes
// for another. Those numbers are the session's alone: a name asked with one ("B (2)") is asked
// without it, and numbered as any other. A name with nothing to read (empty, or blanks once its
// control characters are) is treated as taken: it gets its number too, so that the player shows
// and can be told from the others.
std::string SessionName(const DpHandle* h, const std::string& asked) {
    const std::string cut = asked.substr(0, kDpMaxName);
    const std::string base = Text_WithoutNumber(Text_Printable(cut.data(), cut.size()));
    auto taken = [h](const std::string& name) {
        for (const Player& p : h->players)
            if (Text_SameName(p.name, name)) return true;
        return false;
    };
    const bool blank = Text_FoldedName(base).empty();
    if (!blank && !taken(base)) return base;
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        const std::string name = base.substr(0, kDpMaxName - suffix.size()) + suffix;
        if (!taken(name)) return name;
    }
}

std::array<uint8_t, 32> RejoinCheck(const uint8_t* secret) {
    Sha256 hash;
    hash.Add(secret, kRejoinSecretSize);
    return hash.Finish();
}

uint16_t AssignPlayer(DpHandle* h, const std::string& name, std::array<uint8_t, kRejoinSecretSize>* secret) {
    if (static_cast<int>(h->players.size()) >= kMaxPlayers || h->nextId > kMaxPlayerId) return kDpNoPlayer;
    Player p;
    // Ids are handed out in order and the session's key is public, so the id alone proves nothing
    // when a machine asks a new master to take it back; only the player's machine gets the secret,
    // the others keep its hash for the succession.
    std::random_device device;
    for (uint8_t& b : *secret) b = static_cast<uint8_t>(device());
    p.rejoinCheck = RejoinCheck(secret->data());
    p.id = h->nextId;
    h->nextId = static_cast<uint16_t>(h->nextId + 4);
    p.name = SessionName(h, name);
    if (p.name != name.substr(0, kDpMaxName))
        Trace("net: player %u is called \"%s\": its name was taken, numbered or unprintable\n", static_cast<unsigned>(p.id), p.name.c_str());
    h->players.push_back(p);
    return p.id;
}

void DropPlayerData(DpHandle* h, uint16_t player, uint16_t key, size_t size) {
    ++h->counters.droppedData;
    Trace("net: player data %u/%u of %zu bytes dropped\n", static_cast<unsigned>(player), static_cast<unsigned>(key), size);
}

// Master: stores a value in the next version of its key and sends it to every member; the writer
// gets it back in order (no notice), the others as "d8".
void StoreAndPublish(DpHandle* h, uint16_t player, uint16_t key, const uint8_t* data, size_t size, const Member* writer) {
    DataEntry* e = FindOrAddData(h, player, key);
    if (!e) {
        DropPlayerData(h, player, key, size);
        return;
    }
    ++e->version;
    e->value.assign(data, data + size);
    for (const auto& m : h->members)
        if (m->joined && m->player != kDpNoPlayer) SendMsg(h, m.get(), PlayerDataMsg(*e, m.get() == writer ? 1 : 0));
    if (writer && h->localPlayer != kDpNoPlayer) QueueDataNotice(h, *e);
}

// Whether another copy here plays from the member's address: another member, or this machine
// itself (its own bound address, or any loopback address when it is bound to none in particular).
static bool SharedAddress(const DpHandle* h, const Member* member, uint32_t ip) {
    if (ip == h->bindIp || (h->bindIp == 0 && (ntohl(ip) >> 24) == 127)) return true;
    for (const auto& m : h->members)
        if (m.get() != member && m->peer && AddressOf(h, m.get()).ip == ip) return true;
    return false;
}

// Master: removes a player from the session; its machine hears "d2" for itself and goes.
void KickPlayer(DpHandle* h, uint16_t id) {
    Member* kicked = nullptr;
    for (const auto& m : h->members)
        if (m->joined && m->player == id) kicked = m.get();
    if (!kicked) return;
    // The machine stays out for the rest of the session, whoever masters it then: each member
    // keeps its address too. A machine of its own (an address no one else here plays from, and
    // not this one's) is kept out whole, port 0, so a copy it starts again from a new port stays
    // out; copies that share an address (one machine, or one router) are told apart by port.
    Addr at = AddressOf(h, kicked);
    if (at.port != 0) {
        if (!SharedAddress(h, kicked, at.ip)) at.port = 0;
        if (std::find(h->kickedOut.begin(), h->kickedOut.end(), at) == h->kickedOut.end()) h->kickedOut.push_back(at);
        Writer w;
        w.U8(kMsgKickedOut);
        w.U32(at.ip);
        w.U16(at.port);
        for (const auto& m : h->members)
            if (m.get() != kicked && m->joined && m->player != kDpNoPlayer) SendMsg(h, m.get(), w);
    }
    RemovePlayer(h, id);
    kicked->player = kDpNoPlayer;
    kicked->joined = false;
    if (kicked->peer) enet_peer_disconnect_later(kicked->peer, 0);
    BroadcastDesc(h);
}

// Master: a ping or its answer goes on to its player.
void RoutePing(DpHandle* h, uint16_t from, uint16_t to, uint32_t token, uint8_t answer) {
    if (to == h->localPlayer && to != kDpNoPlayer) {
        PingArrived(h, from, token, answer);
        return;
    }
    Writer w;
    w.U8(kMsgPing);
    w.U16(from);
    w.U16(to);
    w.U32(token);
    w.U8(answer);
    for (const auto& m : h->members)
        if (m->joined && m->player == to) SendMsg(h, m.get(), w, false);
}

void SendPing(DpHandle* h, uint16_t to, uint32_t token, uint8_t answer) {
    if (h->role == Role::Master) {
        RoutePing(h, h->localPlayer, to, token, answer);
        return;
    }
    Writer w;
    w.U8(kMsgPing);
    w.U16(h->localPlayer);
    w.U16(to);
    w.U32(token);
    w.U8(answer);
    SendMsg(h, h->master, w, false);
}

void RecordPing(DpHandle* h, const DpHandle::PingWait& wait, bool answered, uint32_t roundTrip) {
    DpHandle::PingHistory* history = nullptr;
    for (auto& entry : h->pingHistory)
        if (entry.id == wait.id) history = &entry;
    if (!history) {
        h->pingHistory.push_back({wait.id, 0, 0});
        history = &h->pingHistory.back();
    }
    history->bits = static_cast<uint16_t>(((history->bits << 1) | (answered ? 1 : 0)) & 0x3FF);
    history->count = std::min(history->count + 1, 10);
    int lost = 0;
    for (int i = 0; i < history->count; ++i)
        if (!(history->bits & (1 << i))) ++lost;
    Event e;
    e.kind = Event::Ping;
    e.pingCallback = wait.callback;
    e.id = wait.sequence;
    e.a = roundTrip;
    e.b = static_cast<uint32_t>(lost * 100 / history->count);
    if (wait.callback) PushEvent(h, std::move(e));
}

void PingArrived(DpHandle* h, uint16_t from, uint32_t token, uint8_t answer) {
    if (!answer) {
        SendPing(h, from, token, 1);
        return;
    }
    for (auto it = h->pings.begin(); it != h->pings.end(); ++it)
        if (it->token == token && it->id == from) {
            const DpHandle::PingWait wait = *it;
            h->pings.erase(it);
            RecordPing(h, wait, true, Plat_Milliseconds() - wait.sent);
            return;
        }
}

void RunPings(DpHandle* h, uint32_t now) {
    for (size_t i = 0; i < h->pings.size();) {
        if (now - h->pings[i].sent < kDpPingLostMs) {
            ++i;
            continue;
        }
        const DpHandle::PingWait wait = h->pings[i];
        h->pings.erase(h->pings.begin() + static_cast<std::ptrdiff_t>(i));
        RecordPing(h, wait, false, kDpPingLostMs);
    }
}

// ---------------------------------------------------------------------------------------------
// Players.

}  // namespace netinternal

int dpCreatePlayer(DpHandle* h, DpPlayerIdCallback callback, void* context, const char* name) {
    if (!h) return kDpFailed;
    dpPump(h);
    std::string n = name ? name : "";
    n = n.substr(0, kDpMaxName);
    if (h->localPlayer != kDpNoPlayer || h->creatingPlayer || (h->role != Role::Master && h->role != Role::Member)) {
        QueuePlayerCallback(h, callback, context, kDpNoPlayer);
        return kDpOk;
    }
    if (h->role == Role::Master) {
        const uint16_t id = AssignPlayer(h, n, &h->rejoinSecret);
        if (id != kDpNoPlayer) {
            h->localPlayer = id;
            SendToPlayers(h, PlayerAddedMsg(h, *FindPlayer(h, id)), nullptr);
        }
        QueuePlayerCallback(h, callback, context, id);
        return kDpOk;
    }
    h->creatingPlayer = true;
    h->pendingName = n;
    h->createCallback = callback;
    h->createContext = context;
    Writer w;
    w.U8(kMsgCreatePlayer);
    w.Text(n);
    SendMsg(h, h->master, w);
    return kDpOk;
}

namespace netinternal {

static int EnumPlayers(DpHandle* h, const uint8_t* desc, DpPlayerCallback callback, void* context, bool other) {
    if (!h || !callback) return kDpFailed;
    QueryPump(h);
    const bool inSession = h->role == Role::Master || h->role == Role::Member;
    if (desc && (!inSession || U16At(desc + kDpDescKey) != U16At(h->desc + kDpDescKey))) {
        // Another session: its master is asked; the answers come in a later call.
        h->quiet.valid = false;
        const uint16_t key = U16At(desc + kDpDescKey);
        const Addr* master = nullptr;
        for (const auto& known : h->knownSessions)
            if (key != 0 && known.first == key) master = &known.second;
        if (!other || !master) return kDpFailed;
        if (h->rosterAsking) EndRoster(h);
        h->rosterAsking = true;
        h->rosterKey = key;
        h->rosterAddr = *master;
        h->rosterRound = static_cast<uint32_t>(h->random()) | 1u;
        h->rosterCallback = callback;
        h->rosterContext = context;
        const uint32_t now = Plat_Milliseconds();
        h->rosterDeadline = now + h->quietMs;
        h->rosterNextQuery = now + kQueryResendMs;
        SendRosterQuery(h);
        return kDpOk;
    }
    if (!inSession) return kDpFailed;
    std::vector<Player> sorted = h->players;
    std::sort(sorted.begin(), sorted.end(), [](const Player& a, const Player& b) { return a.id < b.id; });
    for (const Player& p : sorted) {
        DpPlayerRecord record{};
        record.id = p.id;
        std::snprintf(record.name, sizeof record.name, "%s", p.name.c_str());
        record.flags = p.id == h->localPlayer ? 1u : 0u;
        std::memcpy(record.blob, p.blob, kDpBlobSize);
        callback(context, &record);
    }
    DpPlayerRecord end{};
    end.id = kDpNoPlayer;
    callback(context, &end);
    return kDpOk;
}

}  // namespace netinternal

int dpEnumPlayers(DpHandle* h, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t) {
    return EnumPlayers(h, desc, callback, context, false);
}

int dpEnumPlayersEx(DpHandle* h, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t) {
    return EnumPlayers(h, desc, callback, context, true);
}

int dpNumPlayers(DpHandle* h) {
    if (!h) return 0;
    QueryPump(h);
    return static_cast<int>(h->players.size());
}

int dpGetPlayerName(DpHandle* h, uint16_t id, char* buffer, size_t size) {
    if (!h || !buffer || !size) return kDpFailed;
    QueryPump(h);
    const Player* p = FindPlayer(h, id);
    if (!p) return kDpFailed;
    std::snprintf(buffer, size, "%s", p->name.c_str());
    return kDpOk;
}

int dpGetPlayerBlob(DpHandle* h, uint16_t id, uint8_t* blob, uint32_t* size) {
    if (!h || !blob || !size) return kDpFailed;
    QueryPump(h);
    const Player* p = FindPlayer(h, id);
    if (!p) return kDpFailed;
    const uint32_t n = std::min<uint32_t>(*size, kDpBlobSize);
    std::memcpy(blob, p->blob, n);
    *size = n;
    return kDpOk;
}

int dpSetPlayerBlob(DpHandle* h, uint16_t id, const uint8_t* blob, uint32_t size) {
    if (!h || !blob || size > kDpBlobSize) return kDpFailed;
    dpPump(h);
    if (id == kDpNoPlayer || id != h->localPlayer) return kDpFailed;
    Player* p = FindPlayer(h, id);
    if (!p) return kDpFailed;
    std::memset(p->blob, 0, kDpBlobSize);
    std::memcpy(p->blob, blob, size);
    if (h->role == Role::Master) {
        Writer w;
        w.U8(kMsgBlob);
        w.U16(id);
        w.Bytes(p->blob, kDpBlobSize);
        SendToPlayers(h, w, nullptr);
    } else {
        Writer w;
        w.U8(kMsgSetBlob);
        w.Bytes(p->blob, kDpBlobSize);
        SendMsg(h, h->master, w);
    }
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// Player data, kicks and pings.

int dpGetPlayerData(DpHandle* h, uint16_t id, uint16_t key, void* buffer, uint32_t* size, int /*flags*/) {
    if (!h || !size) return kDpFailed;
    QueryPump(h);
    const DataEntry* e = FindData(h, id, key);
    if (!e) return kDpFailed;
    const uint32_t stored = static_cast<uint32_t>(e->value.size());
    if (stored > *size || (!buffer && stored)) {
        *size = stored;
        return kDpFailed;
    }
    if (stored) std::memcpy(buffer, e->value.data(), stored);
    *size = stored;
    return kDpOk;
}

int dpSetPlayerData(DpHandle* h, uint16_t id, uint16_t key, const void* data, uint32_t size, int /*flags*/) {
    if (!h || (!data && size)) return kDpFailed;
    if (size > static_cast<uint32_t>(kDpMaxData)) return kDpMessageTooBig;
    dpPump(h);
    if ((h->role != Role::Master && h->role != Role::Member) || h->localPlayer == kDpNoPlayer) return kDpFailed;
    // Each machine writes its own player's data only (the master refuses a member's other writes).
    if (id != h->localPlayer || !FindPlayer(h, id)) return kDpFailed;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (h->role == Role::Master) {
        StoreAndPublish(h, id, key, bytes, size, nullptr);
        return kDpOk;
    }
    // Read back at once here; the master orders it among the others' writes.
    DataEntry* e = FindOrAddData(h, id, key);
    if (!e) return kDpFailed;
    e->value.assign(bytes, bytes + size);
    ++e->outstanding;
    Writer w;
    w.U8(kMsgSetData);
    w.U16(id);
    w.U16(key);
    w.Bytes(bytes, size);
    SendMsg(h, h->master, w);
    return kDpOk;
}

int dpDestroyPlayer(DpHandle* h, uint16_t id) {
    if (!h) return kDpFailed;
    dpPump(h);
    if (h->localPlayer == kDpNoPlayer || !FindPlayer(h, id)) return kDpFailed;
    if (id == h->localPlayer) return dpClose(h);
    if (!IsLowest(h, h->localPlayer)) return kDpFailed;  // the host only
    if (h->role == Role::Master) {
        KickPlayer(h, id);
        return kDpOk;
    }
    if (h->role != Role::Member) return kDpFailed;
    Writer w;
    w.U8(kMsgDestroy);
    w.U16(id);
    SendMsg(h, h->master, w);
    return kDpOk;
}

int dpPingUser(DpHandle* h, uint16_t id, uint16_t sequence, DpPingCallback callback) {
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    if ((h->role != Role::Master && h->role != Role::Member) || h->localPlayer == kDpNoPlayer || !FindPlayer(h, id))
        return kDpFailed;
    const DpHandle::PingWait wait{id, sequence, h->nextToken++, Plat_Milliseconds(), callback};
    if (id == h->localPlayer) {
        RecordPing(h, wait, true, 0);
        return kDpOk;
    }
    h->pings.push_back(wait);
    SendPing(h, id, wait.token, 0);
    return kDpOk;
}
