// Sessions: opening, joining, the description, closing and the end of a session.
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
#include "platform/paths.h"

using namespace netwire;

namespace netinternal {

void StampDesc(DpHandle* h) {
    if (h->role != Role::Master) return;
    int current = h->serving ? 0 : 1;  // a lobby server has no player of its own
    for (const auto& m : h->members)
        if (m->joined) ++current;
    SetU16At(h->desc + kDpDescCurrent, static_cast<uint16_t>(current));
    SetU16At(h->desc + kDpDescOwnTail, h->port);
    h->desc[kDpDescOwnTail + 2] = kVersion;
}

// The game's bytes of src over dst; the library's own bytes of dst stay.
void ApplyGameDesc(uint8_t* dst, const uint8_t* src) {
    uint8_t keep[kDpDescSize];
    std::memcpy(keep, dst, sizeof keep);
    std::memcpy(dst, src, kDpDescSize);
    std::memcpy(dst + kDpDescKey, keep + kDpDescKey, 2);
    std::memcpy(dst + kDpDescCurrent, keep + kDpDescCurrent, 2);
    const uint8_t own = kDpJoinable | kDpServerRoom;
    dst[kDpDescFlags] = static_cast<uint8_t>((src[kDpDescFlags] & ~own) | (keep[kDpDescFlags] & own));
    std::memcpy(dst + kDpDescOwnTail, keep + kDpDescOwnTail, 3);
}

// The description the handle hands out shows only whether the session has a password.
void HidePassword(DpHandle* h) {
    std::memset(h->desc + kDpDescPassword, 0, kDpDescPasswordSize);
    if (h->password[0]) h->desc[kDpDescPassword] = kDpHiddenPassword;
}

// The master's check text from a description its game gives: a hidden one (the game's copy of
// what it read back) keeps the text the session has.
void TakePassword(DpHandle* h, const uint8_t* given) {
    if (given[kDpDescPassword] != kDpHiddenPassword) std::memcpy(h->password, given + kDpDescPassword, kDpDescPasswordSize);
    HidePassword(h);
}

void QueueSessionCallback(DpHandle* h, DpSessionCallback callback, void* context, const uint8_t* desc) {
    if (!callback) return;
    Event e;
    e.kind = Event::Session;
    e.sessionCallback = callback;
    e.context = context;
    e.hasDesc = desc != nullptr;
    if (desc) e.data.assign(desc, desc + kDpDescSize);
    PushEvent(h, std::move(e));
}

void QueueCode(DpHandle* h, const char* code) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1])};
    QueueMessage(h, 0, h->localPlayer, true, bytes, sizeof bytes);
}

Writer DescMsg(DpHandle* h, uint8_t type) {
    Writer w;
    w.U8(type);
    w.Bytes(h->desc, kDpDescSize);
    return w;
}

// Master: every joined member hears the description again (the player count changed, the game
// set it, or joining was switched).
void BroadcastDesc(DpHandle* h) {
    StampDesc(h);
    const Writer w = DescMsg(h, kMsgDesc);
    for (const auto& m : h->members)
        if (m->joined) SendMsg(h, m.get(), w);
    // A game a lobby server lists is listed anew at once: a lock or a new player count reaches
    // the server's searchers now, not at the next renewal a second later.
    if (Registering(h)) {
        h->lastRegister = Plat_Milliseconds();
        SendRegistration(h);
    }
}

void ResetSession(DpHandle* h) {
    for (auto& m : h->members)
        if (m->peer) m->peer->data = nullptr;
    h->role = Role::None;
    std::memset(h->desc, 0, sizeof h->desc);
    h->members.clear();
    h->master = nullptr;
    h->players.clear();
    h->localPlayer = kDpNoPlayer;
    h->creatingPlayer = false;
    h->nextId = 40;
    h->highestId = 0;
    h->store.clear();
    ForgetSent(h);
    h->awaiting.clear();
    h->kickedOut.clear();
    h->listingRefused = false;
    h->awaitedAt.clear();
    h->leftBeforeElection.clear();
    h->held.clear();
    h->d7Pending = false;
    h->pingHistory.clear();
    h->masterAddr = {};
    std::memset(h->password, 0, sizeof h->password);
}

// Ends pending completions with their failure answers.
void FailPending(DpHandle* h) {
    if (h->openCallback && h->role == Role::Opening && h->openFailure == 0) h->openFailure = kDpFailed;
    if (h->openCallback) QueueSessionCallback(h, h->openCallback, h->openContext, nullptr);
    h->openCallback = nullptr;
    if (h->createCallback) QueuePlayerCallback(h, h->createCallback, h->createContext, kDpNoPlayer);
    h->createCallback = nullptr;
    h->creatingPlayer = false;
}

// Cuts every member's link at once, without a goodbye: what is left of the session is forgotten.
void ResetPeers(DpHandle* h) {
    for (auto& m : h->members)
        if (m->peer) {
            m->peer->data = nullptr;
            enet_peer_reset(m->peer);
        }
}

// The session is over for this machine: "d9" (unless kicked), and dpReceive gives result once
// the queue is read.
void EndSession(DpHandle* h, int result, bool notice) {
    if (notice) QueueCode(h, "d9");
    FailPending(h);
    ResetPeers(h);
    ResetSession(h);
    h->lostResult = result;
}

}  // namespace netinternal

int dpOpen(DpHandle* h, const uint8_t* desc, DpSessionCallback callback, void* context) {
    if (!h) return kDpFailed;
    dpPump(h);
    uint8_t room[kDpDescSize] = {};
    if (!desc && h->hasServer && h->serverKey) {
        // The lobby server's room.
        room[0] = '_';
        SetU16At(room + kDpDescKey, h->serverKey);
        NoteSession(h, h->serverKey, h->serverAddr);
        desc = room;
    }
    if (h->role != Role::None || !desc) {
        Trace("net: no session opened: %s\n", desc ? "this handle is in a session still" : "no description");
        QueueSessionCallback(h, callback, context, nullptr);
        return kDpOk;
    }
    h->lostResult = 0;
    const uint16_t key = U16At(desc + kDpDescKey);
    const Addr* master = nullptr;
    for (const auto& known : h->knownSessions)
        if (key != 0 && known.first == key) master = &known.second;
    if (master) {
        Link* link = LinkFor(h, *master);
        if (!link) {
            Trace("net: no session joined: no link to its master (%zu open)\n", h->links.size());
            QueueSessionCallback(h, callback, context, nullptr);
            return kDpOk;
        }
        ENetAddress a = EnetAddressOf(link->localPort);
        ENetPeer* peer = enet_host_connect(h->host, &a, 2, 0);
        if (!peer) {
            Trace("net: no session joined: no ENet peer free\n");
            QueueSessionCallback(h, callback, context, nullptr);
            return kDpOk;
        }
        enet_peer_timeout(peer, kEnetTimeoutLimit, h->timeoutMs + kEnetTimeoutMinMs, h->timeoutMs + kEnetTimeoutMaxMs);
        peer->roundTripTime = kInitialRoundTripMs;
        peer->lastRoundTripTime = kInitialRoundTripMs;
        auto m = std::make_unique<Member>();
        m->peer = peer;
        m->lastHeard = Plat_Milliseconds();
        peer->data = m.get();
        h->master = m.get();
        h->masterAddr = *master;
        h->members.push_back(std::move(m));
        h->role = Role::Opening;
        h->openFailure = 0;
        std::memcpy(h->desc, desc, kDpDescSize);
        // The text the joiner proves it holds: the one its game made from the password typed (a
        // hidden one is no password at all).
        std::memset(h->password, 0, sizeof h->password);
        if (desc[kDpDescPassword] != kDpHiddenPassword)
            std::memcpy(h->password, desc + kDpDescPassword, kDpDescPasswordSize);
        HidePassword(h);
        h->openCallback = callback;
        h->openContext = context;
        h->openDeadline = Plat_Milliseconds() + kJoinTimeoutMs;
        dpPump(h);
        return kDpOk;
    }
    // A new session with this machine as its master.
    h->role = Role::Master;
    std::memcpy(h->desc, desc, kDpDescSize);
    TakePassword(h, desc);
    uint16_t newKey = 0;
    for (int tries = 0; tries < 1000 && newKey == 0; ++tries) {
        newKey = static_cast<uint16_t>(h->random());
        for (const auto& known : h->knownSessions)
            if (known.first == newKey) newKey = 0;
    }
    SetU16At(h->desc + kDpDescKey, newKey ? newKey : 1);
    h->desc[kDpDescFlags] = static_cast<uint8_t>((h->desc[kDpDescFlags] | kDpJoinable) & ~kDpServerRoom);
    StampDesc(h);
    QueueSessionCallback(h, callback, context, h->desc);
    return kDpOk;
}

int dpGetCaps(DpHandle* h, DpCaps* caps, int /*flags*/) {
    if (!h || !caps) return kDpFailed;
    QueryPump(h);
    *caps = DpCaps{};
    caps->size = sizeof(DpCaps);
    caps->flags = h->role == Role::Master ? 1u : 0u;
    caps->maxMessage = kDpMaxMessage;
    caps->maxPlayers = kMaxPeers - 1;
    return kDpOk;
}

int dpGetSessionDesc(DpHandle* h, uint8_t* desc, uint32_t* size) {
    if (!h || !size) return kDpFailed;
    QueryPump(h);
    if (h->role != Role::Master && h->role != Role::Member) return kDpFailed;
    if (!desc || *size < kDpDescSize) {
        *size = kDpDescSize;
        return kDpFailed;
    }
    StampDesc(h);
    std::memcpy(desc, h->desc, kDpDescSize);
    *size = kDpDescSize;
    return kDpOk;
}

int dpSetSessionDesc(DpHandle* h, const uint8_t* desc, int /*flags*/) {
    if (!h || !desc) return kDpFailed;
    dpPump(h);
    if (h->role == Role::Master) {
        ApplyGameDesc(h->desc, desc);
        TakePassword(h, desc);
        BroadcastDesc(h);
        return kDpOk;
    }
    // Only the master changes the description; a member's change would be refused there.
    return kDpFailed;
}

int dpEnableNewPlayers(DpHandle* h, int enable) {
    if (!h) return kDpFailed;
    dpPump(h);
    // Only the master opens or locks its session to newcomers.
    if (h->role != Role::Master) return kDpFailed;
    if (enable) h->desc[kDpDescFlags] |= kDpJoinable;
    else h->desc[kDpDescFlags] &= static_cast<uint8_t>(~kDpJoinable);
    BroadcastDesc(h);
    return kDpOk;
}

int dpClose(DpHandle* h) {
    if (!h) return kDpFailed;
    dpPump(h);
    // The lobby server's listing of a game this machine hosted shows it closed to newcomers until
    // it lapses or a new host lists it: a searcher is not offered a host that has gone.
    if (Registering(h)) {
        h->desc[kDpDescFlags] &= static_cast<uint8_t>(~kDpJoinable);
        SendRegistration(h);
    }
    Writer leave;
    leave.U8(kMsgLeave);
    for (auto& m : h->members) {
        if (!m->peer) continue;
        // Every machine linked hears it, also one still rejoining after an election: a link that
        // merely ends could be an elected machine that does not yet know it and is tried again.
        if (m->joined || m.get() == h->master || m->peer->state == ENET_PEER_STATE_CONNECTED)
            SendMsg(h, m.get(), leave);
        m->peer->data = nullptr;
        enet_peer_disconnect_later(m->peer, 0);
    }
    NoticeLeaving(h);
    FailPending(h);
    ResetSession(h);
    h->lostResult = 0;
    h->pings.clear();
    // Queued messages of the session are of no use any more; pending answers stay.
    for (auto it = h->events.begin(); it != h->events.end();) {
        if (it->kind == Event::Message) it = h->events.erase(it);
        else ++it;
    }
    h->unreliableQueued = 0;
    enet_host_flush(h->host);
    DrainLinks(h);
    h->wire.Flush(Plat_Milliseconds(), h->counters);
    return kDpOk;
}
