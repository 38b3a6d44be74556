// Session messages between the master and its members, read field by field.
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

using namespace netwire;

// ---------------------------------------------------------------------------------------------
// Session messages.

namespace netinternal {

std::array<uint8_t, 32> PasswordProof(const uint8_t* challenge, uint16_t key, const uint8_t* password) {
    Sha256 hash;
    hash.Add(challenge, 16);
    const uint8_t keyBytes[2] = {static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8)};
    hash.Add(keyBytes, sizeof keyBytes);
    hash.Add(password, kDpDescPasswordSize);
    return hash.Finish();
}

namespace {

// Why a joiner asking for the session of that key is refused now (0: it is not).
uint8_t JoinRefusal(DpHandle* h, uint16_t key) {
    const uint16_t limit = U16At(h->desc + kDpDescLimit);
    StampDesc(h);
    if (key == 0 || key != U16At(h->desc + kDpDescKey)) return 1;
    if (!(h->desc[kDpDescFlags] & kDpJoinable)) return 2;
    if ((limit && U16At(h->desc + kDpDescCurrent) >= limit) || static_cast<int>(h->members.size()) > kMaxPeers - 2) return 3;
    return 0;
}

void RefuseJoin(DpHandle* h, Member* m, uint8_t reason) {
    Writer w;
    w.U8(kMsgJoinRefused);
    w.U8(reason);
    SendMsg(h, m, w);
    if (m->peer) enet_peer_disconnect_later(m->peer, 0);
}

// A joiner from the address of a member still expected back after the election is that machine:
// it left on its way back, before a link could carry its goodbye, and comes in again as a
// newcomer. Its old player goes now rather than at the time-out, or it would stand in the room
// twice (its name taken by its own old player) until then.
void ForgetReturned(DpHandle* h, const Addr& from) {
    if (from.port == 0) return;
    for (const auto& [id, at] : h->awaitedAt) {
        if (!(at == from) || std::find(h->awaiting.begin(), h->awaiting.end(), id) == h->awaiting.end()) continue;
        Trace("net: player %u, expected back, joins again as a newcomer: its old player goes\n", static_cast<unsigned>(id));
        ForgetAwaited(h, id);
        return;
    }
}

void AdmitJoiner(DpHandle* h, Member* m) {
    m->joined = true;
    StampDesc(h);
    SendMsg(h, m, DescMsg(h, kMsgJoinOk));
    BroadcastDesc(h);
}

// Each takes one message type at the master from the member: false when it is not valid there,
// so that it is dropped and counted as such. A message the master refuses by its own rule is
// dropped with that reason and taken.
// A machine kicked out of this session asks in again (as a newcomer, or as its old player):
// refused for the rest of the session, with one line.
bool KickedOut(DpHandle* h, Member* m, const char* what) {
    const Addr from = AddressOf(h, m);
    const auto kept = [h](const Addr& a) { return std::find(h->kickedOut.begin(), h->kickedOut.end(), a) != h->kickedOut.end(); };
    // Port 0 keeps the whole machine out.
    if (from.port == 0 || !(kept(from) || kept(Addr{from.ip, 0}))) return false;
    char text[INET_ADDRSTRLEN] = {};
    in_addr ip{};
    ip.s_addr = from.ip;
    inet_ntop(AF_INET, &ip, text, sizeof text);
    Trace("net: a %s from %s:%u refused: that machine was kicked out of this game\n", what, text,
          static_cast<unsigned>(from.port));
    return true;
}

bool TakeJoin(DpHandle* h, Member* m, Reader& r) {
    const uint16_t key = r.U16();
    if (!r.AtEnd() || m->joined || m->challenged) return false;
    if (key == U16At(h->desc + kDpDescKey) && KickedOut(h, m, "join")) {
        RefuseJoin(h, m, 5);
        return true;
    }
    if (key == U16At(h->desc + kDpDescKey)) ForgetReturned(h, AddressOf(h, m));
    if (const uint8_t reason = JoinRefusal(h, key)) {
        RefuseJoin(h, m, reason);
        return true;
    }
    if (h->password[0]) {
        // The joiner proves it holds the password's check text; the text never travels.
        std::random_device device;
        for (uint8_t& b : m->challenge) b = static_cast<uint8_t>(device());
        m->challenged = true;
        Writer w;
        w.U8(kMsgChallenge);
        w.Bytes(m->challenge, sizeof m->challenge);
        SendMsg(h, m, w);
        return true;
    }
    AdmitJoiner(h, m);
    return true;
}

bool TakeProof(DpHandle* h, Member* m, Reader& r) {
    const uint8_t* proof = r.Bytes(32);
    if (!r.AtEnd() || m->joined || !m->challenged) return false;
    m->challenged = false;
    const auto expected = PasswordProof(m->challenge, U16At(h->desc + kDpDescKey), h->password);
    if (std::memcmp(proof, expected.data(), expected.size()) != 0) {
        Trace("net: a join from port %u refused: its password is wrong\n", static_cast<unsigned>(AddressOf(h, m).port));
        RefuseJoin(h, m, 4);
        return true;
    }
    if (const uint8_t reason = JoinRefusal(h, U16At(h->desc + kDpDescKey))) {
        RefuseJoin(h, m, reason);
        return true;
    }
    AdmitJoiner(h, m);
    return true;
}

bool CreatePlayer(DpHandle* h, Member* m, Reader& r) {
    const std::string name = r.Text(kDpMaxName);
    if (!r.AtEnd() || !m->joined) return false;
    Writer w;
    w.U8(kMsgPlayerCreated);
    if (m->player != kDpNoPlayer) {
        w.U16(kDpNoPlayer);
        w.Text("");
        SendMsg(h, m, w);
        return true;
    }
    std::array<uint8_t, kRejoinSecretSize> secret{};
    const uint16_t id = AssignPlayer(h, name, &secret);
    w.U16(id);
    w.Text(id == kDpNoPlayer ? std::string() : FindPlayer(h, id)->name);
    w.Bytes(secret.data(), secret.size());
    SendMsg(h, m, w);
    if (id == kDpNoPlayer) return true;
    m->player = id;
    FindPlayer(h, id)->addr = ReachableAddressOf(h, m);
    // The joiner first gets the whole player data store, then hears of everyone already
    // present; then everyone else hears of the joiner. Later writes reach it in order.
    for (const DataEntry& e : h->store) SendMsg(h, m, PlayerDataMsg(e, 2));
    for (const Player& p : h->players)
        if (p.id != id) SendMsg(h, m, PlayerAddedMsg(h, p));
    const Player joiner = *FindPlayer(h, id);
    SendToPlayers(h, PlayerAddedMsg(h, joiner), m);
    if (h->localPlayer != kDpNoPlayer) QueueNotice(h, "d1", joiner);
    return true;
}

bool RefuseSetDesc(DpHandle* h, Member* m, Reader& r) {
    r.Bytes(kDpDescSize);
    if (!r.AtEnd() || !m->joined) return false;
    // The description (and so the joinable bit and the password check in it) is the
    // master's alone: a member's request is refused.
    DropMessageFrom(h, m, kMsgSetDesc, r.Size(), "only the master changes the description");
    return true;
}

bool TakeSetBlob(DpHandle* h, Member* m, Reader& r) {
    const uint8_t* blob = r.Bytes(kDpBlobSize);
    if (!r.AtEnd() || m->player == kDpNoPlayer) return false;
    Player* p = FindPlayer(h, m->player);
    if (!p) return false;
    std::memcpy(p->blob, blob, kDpBlobSize);
    Writer w;
    w.U8(kMsgBlob);
    w.U16(p->id);
    w.Bytes(p->blob, kDpBlobSize);
    SendToPlayers(h, w, m);
    return true;
}

bool RefuseEnable(DpHandle* h, Member* m, Reader& r) {
    r.U8();
    if (!r.AtEnd() || !m->joined) return false;
    DropMessageFrom(h, m, kMsgEnable, r.Size(), "only the master opens or locks the session");
    return true;
}

// The game's judge passes a member's message on, or keeps it from everyone (itself included).
bool Judged(DpHandle* h, uint16_t from, const uint8_t* data, size_t size) {
    return !h->relayJudge || h->relayJudge(h->relayJudgeContext, from, data, static_cast<uint32_t>(size));
}

bool RouteData(DpHandle* h, Member* m, bool reliable, Reader& r) {
    const uint16_t from = r.U16();
    const uint16_t to = r.U16();
    const size_t size = r.Left();
    const uint8_t* data = r.Bytes(size);
    if (!r.Ok() || size == 0 || size > kDpMaxMessage || m->player == kDpNoPlayer || from != m->player) return false;
    if (!Judged(h, from, data, size)) return true;
    if (!Route(h, from, to, reliable, data, size, m)) DropMessageFrom(h, m, kMsgData, r.Size(), "no such player");
    return true;
}

bool RouteDataSerial(DpHandle* h, Member* m, bool reliable, Reader& r) {
    const uint16_t from = r.U16();
    const uint16_t to = r.U16();
    const uint32_t serial = r.U32();
    const size_t size = r.Left();
    const uint8_t* data = r.Bytes(size);
    if (!r.Ok() || size == 0 || size > kDpMaxMessage || serial == 0 || m->player == kDpNoPlayer || from != m->player)
        return false;
    if (!Judged(h, from, data, size)) return true;
    if (!Route(h, from, to, reliable, data, size, m, serial))
        DropMessageFrom(h, m, kMsgDataSerial, r.Size(), "no such player");
    return true;
}

bool TakeMemberLeave(DpHandle* h, Member* m, Reader& r) {
    // The leaver ends the link itself; ending it from both sides at once leaves one side
    // waiting for an answer that never comes.
    if (!r.AtEnd()) return false;
    NoteLeft(h, m->peer);
    RemoveMember(h, m);
    return true;
}

// A machine speaks only of its own load, and only once it is in the game: one still joining has
// no player the others would wait for.
bool TakeMemberLoading(Member* m, Reader& r) {
    const uint8_t flag = r.U8();
    if (!r.AtEnd() || flag > 1 || !m->joined) return false;
    m->loading = flag != 0;
    return true;
}

bool TakeSetData(DpHandle* h, Member* m, Reader& r) {
    const uint16_t player = r.U16();
    const uint16_t key = r.U16();
    const size_t size = r.Left();
    const uint8_t* data = r.Bytes(size);
    if (!r.Ok() || m->player == kDpNoPlayer) return false;
    // A member writes its own player's data only.
    if (player != m->player) {
        ++h->counters.droppedData;
        Trace("net: player data %u/%u of %zu bytes from player %u at port %u dropped: a player writes its own only\n",
              static_cast<unsigned>(player), static_cast<unsigned>(key), size, static_cast<unsigned>(m->player),
              static_cast<unsigned>(AddressOf(h, m).port));
        return true;
    }
    if (size > static_cast<size_t>(kDpMaxData) || !FindPlayer(h, player)) {
        DropPlayerData(h, player, key, size);
        return true;
    }
    StoreAndPublish(h, player, key, data, size, m);
    return true;
}

bool TakeDestroy(DpHandle* h, Member* m, Reader& r) {
    const uint16_t id = r.U16();
    if (!r.AtEnd() || m->player == kDpNoPlayer) return false;
    // In a lobby server's room no player is the host.
    if (id == m->player || (!h->serving && IsLowest(h, m->player))) KickPlayer(h, id);
    else DropMessageFrom(h, m, kMsgDestroy, r.Size(), "only the host removes another player");
    return true;
}

bool TakeMemberPing(DpHandle* h, Member* m, Reader& r) {
    const uint16_t from = r.U16();
    const uint16_t to = r.U16();
    const uint32_t token = r.U32();
    const uint8_t answer = r.U8();
    if (!r.AtEnd() || m->player == kDpNoPlayer || from != m->player) return false;
    RoutePing(h, from, to, token, answer);
    return true;
}

// The machine expected back as the player takes its place again: it gets the description with
// the players' ids, the data store and what was held for it, and everyone learns where it is.
void TakeBack(DpHandle* h, Member* m, uint16_t id) {
    m->joined = true;
    m->player = id;
    if (Player* p = FindPlayer(h, id)) p->addr = ReachableAddressOf(h, m);
    StampDesc(h);
    Writer w = DescMsg(h, kMsgRejoinOk);
    std::vector<uint16_t> ids;
    for (const Player& p : h->players) ids.push_back(p.id);
    w.U8(static_cast<uint8_t>(std::min<size_t>(ids.size(), 255)));
    for (size_t i = 0; i < ids.size() && i < 255; ++i) w.U16(ids[i]);
    SendMsg(h, m, w);
    for (const DataEntry& e : h->store) SendMsg(h, m, PlayerDataMsg(e, 3));
    SendHeld(h, m);
    // Everyone learns where the rejoined machine is, for the next succession.
    if (const Player* p = FindPlayer(h, id)) SendToPlayers(h, PlayerAddedMsg(h, *p), m);
    if (h->d7Pending) {
        h->d7Pending = false;
        h->lossWasSilence = false;
        QueueCode(h, "d7");
    }
    BroadcastDesc(h);
}

bool TakeRejoin(DpHandle* h, Member* m, Reader& r) {
    const uint16_t key = r.U16();
    const uint16_t id = r.U16();
    const uint8_t* secret = r.Bytes(kRejoinSecretSize);
    if (!r.AtEnd() || m->joined) return false;
    if (key == U16At(h->desc + kDpDescKey) && KickedOut(h, m, "rejoin")) {
        RefuseJoin(h, m, 5);
        return true;
    }
    const auto it = std::find(h->awaiting.begin(), h->awaiting.end(), id);
    const Player* awaited = FindPlayer(h, id);
    const bool proven = awaited && RejoinCheck(secret) == awaited->rejoinCheck;
    if (key == U16At(h->desc + kDpDescKey) && it != h->awaiting.end() && !proven)
        Trace("net: a rejoin as player %u from port %u refused: it does not hold that player's secret\n",
              static_cast<unsigned>(id), static_cast<unsigned>(AddressOf(h, m).port));
    if (key != U16At(h->desc + kDpDescKey) || it == h->awaiting.end() || !proven) {
        Writer w;
        w.U8(kMsgJoinRefused);
        w.U8(1);
        SendMsg(h, m, w);
        if (m->peer) enet_peer_disconnect_later(m->peer, 0);
        return true;
    }
    h->awaiting.erase(it);
    TakeBack(h, m, id);
    return true;
}

}  // namespace

void MasterMessage(DpHandle* h, Member* m, bool reliable, Reader& r, uint8_t type) {
    bool taken = false;
    switch (type) {
    case kMsgJoin: taken = TakeJoin(h, m, r); break;
    case kMsgProof: taken = TakeProof(h, m, r); break;
    case kMsgCreatePlayer: taken = CreatePlayer(h, m, r); break;
    case kMsgSetDesc: taken = RefuseSetDesc(h, m, r); break;
    case kMsgSetBlob: taken = TakeSetBlob(h, m, r); break;
    case kMsgEnable: taken = RefuseEnable(h, m, r); break;
    case kMsgData: taken = RouteData(h, m, reliable, r); break;
    case kMsgDataSerial: taken = RouteDataSerial(h, m, reliable, r); break;
    case kMsgLeave: taken = TakeMemberLeave(h, m, r); break;
    case kMsgKeepAlive: taken = r.AtEnd(); break;
    case kMsgLoading: taken = TakeMemberLoading(m, r); break;
    case kMsgSetData: taken = TakeSetData(h, m, r); break;
    case kMsgDestroy: taken = TakeDestroy(h, m, r); break;
    case kMsgPing: taken = TakeMemberPing(h, m, r); break;
    case kMsgRejoin: taken = TakeRejoin(h, m, r); break;
    default: break;
    }
    if (!taken) DropMessageFrom(h, m, type, r.Size(), "not valid at the master");
}

namespace {

// Each takes one message type at a member: false when it is not valid there, so that it is
// dropped and counted as such.
bool TakeJoinOk(DpHandle* h, Reader& r) {
    const uint8_t* desc = r.Bytes(kDpDescSize);
    if (!r.AtEnd() || h->role != Role::Opening) return false;
    h->role = Role::Member;
    std::memcpy(h->desc, desc, kDpDescSize);
    QueueSessionCallback(h, h->openCallback, h->openContext, h->desc);
    h->openCallback = nullptr;
    return true;
}

bool AnswerChallenge(DpHandle* h, Reader& r) {
    const uint8_t* challenge = r.Bytes(16);
    if (!r.AtEnd() || h->role != Role::Opening) return false;
    const auto proof = PasswordProof(challenge, U16At(h->desc + kDpDescKey), h->password);
    Writer w;
    w.U8(kMsgProof);
    w.Bytes(proof.data(), proof.size());
    SendMsg(h, h->master, w);
    return true;
}

bool TakeJoinRefused(DpHandle* h, Reader& r) {
    const uint8_t reason = r.U8();
    if (!r.AtEnd()) return false;
    if (h->role == Role::Rejoining) {
        if (h->master && h->master->peer) {
            h->master->peer->data = nullptr;
            enet_peer_disconnect_later(h->master->peer, 0);
            h->master->peer = nullptr;
        }
        return true;
    }
    if (h->role != Role::Opening) return false;
    Trace("net: the join was refused: %s\n", reason == 1   ? "no such session there"
                                             : reason == 2 ? "it takes no new players"
                                             : reason == 3 ? "it is full"
                                             : reason == 4 ? "a bad password"
                                             : reason == 5 ? "this machine was kicked out of that game"
                                                           : "no reason given");
    h->openFailure = reason == 5   ? kDpKickedOut
                     : reason == 4 ? kDpBadPassword
                     : reason == 3 ? kDpGameFull
                     : reason == 2 ? kDpGameClosed
                                   : kDpFailed;
    FailPending(h);
    if (h->master && h->master->peer) {
        h->master->peer->data = nullptr;
        enet_peer_disconnect_later(h->master->peer, 0);
    }
    ResetSession(h);
    return true;
}

bool TakeOwnPlayer(DpHandle* h, Reader& r) {
    const uint16_t id = r.U16();
    const std::string name = r.Text(kDpMaxName);
    const uint8_t* secret = r.Bytes(kRejoinSecretSize);
    if (!r.AtEnd() || h->role != Role::Member || !h->creatingPlayer) return false;
    h->creatingPlayer = false;
    if (id != kDpNoPlayer && id != 0 && !FindPlayer(h, id)) {
        Player p;
        p.id = id;
        p.name = name;  // the master's: another player may have had the name asked for
        p.rejoinCheck = RejoinCheck(secret);
        h->players.push_back(p);
        h->localPlayer = id;
        std::memcpy(h->rejoinSecret.data(), secret, kRejoinSecretSize);
        h->highestId = std::max(h->highestId, id);
    }
    QueuePlayerCallback(h, h->createCallback, h->createContext, h->localPlayer == id ? id : kDpNoPlayer);
    h->createCallback = nullptr;
    return true;
}

bool TakePlayerAdded(DpHandle* h, Reader& r) {
    Player p;
    p.id = r.U16();
    const uint8_t* blob = r.Bytes(kDpBlobSize);
    p.name = r.Text(kDpMaxName);
    const bool isMaster = r.U8() != 0;
    p.addr.ip = r.U32();
    p.addr.port = r.U16();
    const uint8_t* check = r.Bytes(p.rejoinCheck.size());
    if (!r.AtEnd() || h->role != Role::Member || p.id == 0 || p.id == kDpNoPlayer) return false;
    std::memcpy(p.rejoinCheck.data(), check, p.rejoinCheck.size());
    // On the master's own machine: reached where the master is.
    if (p.addr.ip == 0 && p.addr.port != 0) p.addr.ip = h->masterAddr.ip;
    if (Player* known = FindPlayer(h, p.id)) {  // a rejoined machine's new address
        known->addr = p.addr;
        known->rejoinCheck = p.rejoinCheck;
        return true;
    }
    if (static_cast<int>(h->players.size()) >= kMaxPlayers) return false;
    std::memcpy(p.blob, blob, kDpBlobSize);
    h->players.push_back(p);
    h->highestId = std::max(h->highestId, p.id);
    if (isMaster && h->master) h->master->player = p.id;
    QueueNotice(h, "d1", p);
    return true;
}

bool TakeKickedOut(DpHandle* h, Reader& r) {
    const Addr at{r.U32(), r.U16()};
    if (!r.AtEnd() || h->role != Role::Member || at.ip == 0) return false;
    if (std::find(h->kickedOut.begin(), h->kickedOut.end(), at) != h->kickedOut.end()) return true;
    h->kickedOut.push_back(at);
    // Its joins reach the master alone: this machine refuses them should it master the game.
    char text[INET_ADDRSTRLEN] = {};
    in_addr ip{};
    ip.s_addr = at.ip;
    inet_ntop(AF_INET, &ip, text, sizeof text);
    if (at.port == 0)
        Trace("net: %s (every port) was kicked out of this game: its joins are refused here too, should this machine "
              "master it\n",
              text);
    else
        Trace("net: %s:%u was kicked out of this game: its joins are refused here too, should this machine master it\n",
              text, static_cast<unsigned>(at.port));
    return true;
}

bool TakePlayerRemoved(DpHandle* h, Reader& r) {
    const uint16_t id = r.U16();
    if (!r.AtEnd() || h->role != Role::Member) return false;
    Player* p = FindPlayer(h, id);
    if (!p) return false;
    const Player copy = *p;
    RemovePlayerRecord(h, id);
    QueueNotice(h, "d2", copy);
    if (id == h->localPlayer) {
        // Kicked: the session ends here. The link ends in order, so that the master hears it.
        if (Member* m = h->master) {
            if (m->peer) {
                m->peer->data = nullptr;
                enet_peer_disconnect_later(m->peer, 0);
            }
            h->members.erase(std::remove_if(h->members.begin(), h->members.end(),
                                            [m](const auto& p) { return p.get() == m; }),
                             h->members.end());
            h->master = nullptr;
        }
        EndSession(h, kDpSessionLost, false);
    }
    return true;
}

bool TakePlayerData(DpHandle* h, Reader& r) {
    const uint16_t player = r.U16();
    const uint16_t key = r.U16();
    const uint32_t version = r.U32();
    const uint8_t kind = r.U8();
    const size_t size = r.Left();
    const uint8_t* data = r.Bytes(size);
    if (!r.Ok() || h->role != Role::Member || kind > 3) return false;
    DataEntry* e = size > static_cast<size_t>(kDpMaxData) ? nullptr : FindOrAddData(h, player, key);
    if (!e) {
        DropPlayerData(h, player, key, size);
        return true;
    }
    if (kind == 3) {
        if (e->outstanding > 0) return true;
        const bool same = e->value.size() == size && (size == 0 || std::memcmp(e->value.data(), data, size) == 0);
        e->version = version;
        if (same && !e->value.empty()) return true;
        e->value.assign(data, data + size);
        QueueDataNotice(h, *e);
        return true;
    }
    if (kind == 1 && e->outstanding > 0) --e->outstanding;
    if (e->outstanding > 0) {
        // An own write is still on its way: the master ordered this one before it, and the
        // writer keeps reading its newest write.
        e->version = std::max(e->version, version);
        return true;
    }
    if (version < e->version && kind != 1) return true;
    e->version = version;
    e->value.assign(data, data + size);
    if (kind != 1) QueueDataNotice(h, *e);
    return true;
}

bool TakePing(DpHandle* h, Reader& r) {
    const uint16_t from = r.U16();
    const uint16_t to = r.U16();
    const uint32_t token = r.U32();
    const uint8_t answer = r.U8();
    if (!r.AtEnd() || h->role != Role::Member || to != h->localPlayer) return false;
    PingArrived(h, from, token, answer);
    return true;
}

bool TakeRejoinOk(DpHandle* h, Reader& r) {
    const uint8_t* desc = r.Bytes(kDpDescSize);
    const uint8_t count = r.U8();
    std::vector<uint16_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(r.U16());
    if (!r.AtEnd() || h->role != Role::Rejoining) return false;
    h->role = Role::Member;
    std::memcpy(h->desc, desc, kDpDescSize);
    h->lossWasSilence = false;
    // Players the new master no longer has left while this machine was away.
    std::vector<Player> gone;
    for (const Player& p : h->players)
        if (std::find(ids.begin(), ids.end(), p.id) == ids.end()) gone.push_back(p);
    for (const Player& p : gone) {
        RemovePlayerRecord(h, p.id);
        QueueNotice(h, "d2", p);
    }
    return true;
}

bool TakeDesc(DpHandle* h, Reader& r) {
    const uint8_t* desc = r.Bytes(kDpDescSize);
    if (!r.AtEnd() || h->role != Role::Member) return false;
    std::memcpy(h->desc, desc, kDpDescSize);
    return true;
}

bool TakeBlob(DpHandle* h, Reader& r) {
    const uint16_t id = r.U16();
    const uint8_t* blob = r.Bytes(kDpBlobSize);
    if (!r.AtEnd() || h->role != Role::Member) return false;
    Player* p = FindPlayer(h, id);
    if (!p || id == h->localPlayer) return false;
    std::memcpy(p->blob, blob, kDpBlobSize);
    return true;
}

bool TakeData(DpHandle* h, bool reliable, Reader& r) {
    const uint16_t from = r.U16();
    const uint16_t to = r.U16();
    const size_t size = r.Left();
    const uint8_t* data = r.Bytes(size);
    if (!r.Ok() || size == 0 || size > kDpMaxMessage || h->role != Role::Member || from == 0) return false;
    QueueMessage(h, from, to, reliable, data, size);
    return true;
}

bool TakeDataSerial(DpHandle* h, bool reliable, Reader& r) {
    const uint16_t from = r.U16();
    const uint16_t to = r.U16();
    const uint32_t serial = r.U32();
    const size_t size = r.Left();
    const uint8_t* data = r.Bytes(size);
    if (!r.Ok() || size == 0 || size > kDpMaxMessage || h->role != Role::Member || from == 0 || serial == 0) return false;
    if (TakeSerial(h, from, serial)) QueueMessage(h, from, to, reliable, data, size);
    return true;
}

bool TakeMasterLeave(DpHandle* h, Reader& r) {
    if (!r.AtEnd()) return false;
    NoteLeft(h, h->master->peer);
    if (h->role == Role::Opening) {
        Trace("net: the join failed: its master left the session\n");
        FailPending(h);
        ResetSession(h);
        return true;
    }
    if (h->role == Role::Rejoining) {
        // The elected machine leaves by its own word before taking this one back: it is
        // gone, not silent, so the next lowest is elected (this one alone carries on).
        DropMaster(h);
        Elect(h);
        return true;
    }
    LoseMaster(h, false);
    return true;
}

bool TakeLoading(DpHandle* h, Reader& r) {
    const uint8_t flag = r.U8();
    if (!r.AtEnd() || flag > 1) return false;
    h->master->loading = flag != 0;
    return true;
}

}  // namespace

void MemberMessage(DpHandle* h, bool reliable, Reader& r, uint8_t type) {
    bool taken = false;
    switch (type) {
    case kMsgJoinOk: taken = TakeJoinOk(h, r); break;
    case kMsgChallenge: taken = AnswerChallenge(h, r); break;
    case kMsgJoinRefused: taken = TakeJoinRefused(h, r); break;
    case kMsgPlayerCreated: taken = TakeOwnPlayer(h, r); break;
    case kMsgPlayerAdded: taken = TakePlayerAdded(h, r); break;
    case kMsgPlayerRemoved: taken = TakePlayerRemoved(h, r); break;
    case kMsgKickedOut: taken = TakeKickedOut(h, r); break;
    case kMsgPlayerData: taken = TakePlayerData(h, r); break;
    case kMsgPing: taken = TakePing(h, r); break;
    case kMsgRejoinOk: taken = TakeRejoinOk(h, r); break;
    case kMsgDesc: taken = TakeDesc(h, r); break;
    case kMsgBlob: taken = TakeBlob(h, r); break;
    case kMsgData: taken = TakeData(h, reliable, r); break;
    case kMsgDataSerial: taken = TakeDataSerial(h, reliable, r); break;
    case kMsgLeave: taken = TakeMasterLeave(h, r); break;
    case kMsgKeepAlive: taken = r.AtEnd(); break;
    case kMsgLoading: taken = TakeLoading(h, r); break;
    default: break;
    }
    if (!taken) DropMessage(h, type, r.Size(), "not valid at a member");
}

void HandleMessage(DpHandle* h, Member* m, int channel, const uint8_t* data, size_t size) {
    Reader r(data, size);
    const uint8_t type = r.U8();
    if (!r.Ok()) {
        DropMessage(h, 0, size, "empty");
        return;
    }
    const bool reliable = channel == kChannelReliable;
    m->lastHeard = Plat_Milliseconds();
    if (h->role == Role::Master) MasterMessage(h, m, reliable, r, type);
    else if ((h->role == Role::Member || h->role == Role::Opening || h->role == Role::Rejoining) && m == h->master)
        MemberMessage(h, reliable, r, type);
    else DropMessage(h, type, size, "not from the master");
}

}  // namespace netinternal
