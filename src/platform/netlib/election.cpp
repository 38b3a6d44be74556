// The master's succession: a member that loses its master elects the lowest id and rejoins it.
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

// Member: the master left, its link ended or it fell silent. A lobby server's room ends with
// 16; a session goes on under the lowest remaining id.
// A member loses its master's link and record; the master's player is heard gone ("d2").
void DropMaster(DpHandle* h) {
    const uint16_t gone = h->master ? h->master->player : kDpNoPlayer;
    if (Member* m = h->master) {
        if (m->peer) {
            m->peer->data = nullptr;
            enet_peer_reset(m->peer);
        }
        h->members.erase(std::remove_if(h->members.begin(), h->members.end(), [m](const auto& p) { return p.get() == m; }),
                         h->members.end());
        h->master = nullptr;
    }
    if (const Player* p = FindPlayer(h, gone)) {
        const Player copy = *p;
        RemovePlayerRecord(h, gone);
        QueueNotice(h, "d2", copy);
    }
}

void LoseMaster(DpHandle* h, bool silent) {
    if (h->role != Role::Member && h->role != Role::Rejoining) return;
    if (h->desc[kDpDescFlags] & kDpServerRoom) {
        EndSession(h, kDpServerLost, false);
        return;
    }
    if (h->localPlayer == kDpNoPlayer) {  // not yet in the game: nothing to carry on
        EndSession(h, kDpSessionLost, true);
        return;
    }
    DropMaster(h);
    h->lossWasSilence = h->lossWasSilence || silent;
    // Own writes the old master never ordered are gone with it: they are written again once the
    // new master has taken this machine back.
    KeepOwnWrites(h);
    for (DataEntry& e : h->store) e.outstanding = 0;
    Elect(h);
}

// Every member elects the lowest remaining id. That machine becomes the master and waits for the
// others; the others rejoin it. One that can reach no one ends with "d9" and 12.
void Elect(DpHandle* h) {
    FailPending(h);
    // Those that already said they left are not waited for, nor elected.
    for (const uint16_t id : h->leftBeforeElection)
        if (const Player* p = FindPlayer(h, id); p && id != h->localPlayer) {
            const Player copy = *p;
            RemovePlayerRecord(h, id);
            QueueNotice(h, "d2", copy);
        }
    h->leftBeforeElection.clear();
    uint16_t lowest = kDpNoPlayer;
    for (const Player& p : h->players)
        if (p.id < lowest) lowest = p.id;
    const uint32_t now = Plat_Milliseconds();
    if (lowest == h->localPlayer) {
        h->role = Role::Master;
        h->master = nullptr;
        h->members.clear();
        h->nextId = static_cast<uint16_t>(std::max<uint32_t>(h->nextId, h->highestId + 4u));
        h->awaiting.clear();
        h->held.clear();
        for (const Player& p : h->players)
            if (p.id != h->localPlayer) h->awaiting.push_back(p.id);
        h->awaitDeadline = now + h->timeoutMs;
        h->awaitedAt.clear();
        for (Player& p : h->players) {
            if (p.id != h->localPlayer && p.addr.port != 0) h->awaitedAt.emplace_back(p.id, p.addr);
            p.addr = {};
        }
        SetU16At(h->desc + kDpDescOwnTail, h->port);
        if (h->awaiting.empty() && h->lossWasSilence) {
            EndSession(h, kDpSessionLost, true);
            return;
        }
        // What this machine sent lately goes again, held for each member until it is back.
        RepeatAfterElection(h);
        h->d7Pending = !h->awaiting.empty();
        if (!h->d7Pending) {
            QueueCode(h, "d7");
            h->lossWasSilence = false;
        }
        return;
    }
    const Player* elected = FindPlayer(h, lowest);
    if (!elected || elected->addr.port == 0) {
        EndSession(h, kDpSessionLost, true);
        return;
    }
    auto m = std::make_unique<Member>();
    m->player = lowest;
    m->lastHeard = now;
    h->master = m.get();
    h->members.push_back(std::move(m));
    h->masterAddr = elected->addr;
    char text[INET_ADDRSTRLEN] = {};
    in_addr ip{};
    ip.s_addr = elected->addr.ip;
    inet_ntop(AF_INET, &ip, text, sizeof text);
    Trace("net: rejoining player %u, the new master, at %s:%u\n", static_cast<unsigned>(lowest), text,
          static_cast<unsigned>(elected->addr.port));
    h->role = Role::Rejoining;
    h->repeatPending = true;
    h->rejoinDeadline = now + h->timeoutMs;
    ConnectElected(h);
}

// Rejoining: a link to the elected machine. It may not yet know that it was elected and refuse;
// the rejoiner tries again until its deadline.
void ConnectElected(DpHandle* h) {
    if (!h->master) return;
    if (h->master->peer) {
        h->master->peer->data = nullptr;
        enet_peer_reset(h->master->peer);
        h->master->peer = nullptr;
    }
    h->retryAt = Plat_Milliseconds() + kRejoinRetryMs;
    Link* link = LinkFor(h, h->masterAddr);
    if (!link) return;
    ENetAddress a = EnetAddressOf(link->localPort);
    ENetPeer* peer = enet_host_connect(h->host, &a, 2, 0);
    if (!peer) return;
    enet_peer_timeout(peer, kEnetTimeoutLimit, h->timeoutMs + kEnetTimeoutMinMs, h->timeoutMs + kEnetTimeoutMaxMs);
    peer->roundTripTime = kInitialRoundTripMs;
    peer->lastRoundTripTime = kInitialRoundTripMs;
    peer->data = h->master;
    h->master->peer = peer;
}

// Rejoining: the elected master did not answer in time; it counts as gone too, and the loss keeps
// its kind (a silent master's loss stays silence).
void RejoinFailed(DpHandle* h) {
    DropMaster(h);
    // Alone now means cut off only when the old master went silent too. One that said goodbye
    // was heard: the elected machine may have left as well before the link to it was up (and its
    // notice of it was lost), and this one is the last, not cut off.
    Elect(h);
}

// Master: a machine expected back after the election is known to be gone (it said so, or it
// joins again as a newcomer). Its player goes now rather than at the time-out; with no one else
// expected back, this machine keeps the session, and was reached.
void ForgetAwaited(DpHandle* h, uint16_t id) {
    RemovePlayer(h, id);
    if (h->awaiting.empty() && h->d7Pending) {
        h->d7Pending = false;
        h->lossWasSilence = false;
        QueueCode(h, "d7");
    }
    BroadcastDesc(h);
}

// Leaving: the machines this one's goodbye has no link to (the members a new master waits for,
// the new master a member is on its way back to) would otherwise wait out the liveness time-out
// for it. They hear it on their public socket instead, once; a lost notice leaves them the
// time-out. A member tells the other members too: its master may be leaving at the same moment,
// its goodbye not read here yet, and then the others elect among themselves. A server's room
// does not elect.
void NoticeLeaving(DpHandle* h) {
    if (h->localPlayer == kDpNoPlayer || (h->desc[kDpDescFlags] & kDpServerRoom)) return;
    Writer w;
    w.U16(U16At(h->desc + kDpDescKey));
    w.U16(h->localPlayer);
    auto tell = [&](const Addr& to) {
        if (to.port != 0) WireSend(h, to, kWireLeft, w.Get().data(), w.Get().size());
    };
    if (h->role == Role::Master) {
        for (const auto& [id, at] : h->awaitedAt)
            if (std::find(h->awaiting.begin(), h->awaiting.end(), id) != h->awaiting.end()) tell(at);
    } else if (h->role == Role::Rejoining && h->master) {
        tell(h->masterAddr);
    } else if (h->role == Role::Member) {
        for (const Player& p : h->players)
            if (p.id != h->localPlayer && !(h->master && p.id == h->master->player)) tell(p.addr);
    }
}

// A machine of this session says on the public socket that it left. Only its own address is
// believed: the one this machine rejoins, one it waits for, or a player of its list where it was
// last known.
void HeardLeaving(DpHandle* h, const Addr& from, uint16_t key, uint16_t id) {
    if (key == 0 || key != U16At(h->desc + kDpDescKey) || id == h->localPlayer) return;
    if (h->role == Role::Rejoining && h->master && h->master->player == id && from == h->masterAddr) {
        // As its goodbye on a link would: the next lowest is elected (this one alone carries on).
        Trace("net: player %u, the new master, left before this machine was back\n", static_cast<unsigned>(id));
        DropMaster(h);
        Elect(h);
        return;
    }
    if (h->role == Role::Master) {
        for (const auto& [awaited, at] : h->awaitedAt)
            if (awaited == id && at == from &&
                std::find(h->awaiting.begin(), h->awaiting.end(), id) != h->awaiting.end()) {
                Trace("net: player %u, expected back, left on its way\n", static_cast<unsigned>(id));
                ForgetAwaited(h, id);
                return;
            }
        return;
    }
    if (h->role != Role::Member && h->role != Role::Rejoining) return;
    // A member: its master may have left as well, its goodbye not read here yet. If so, the
    // election here leaves it out; if not, the master removes it anyway.
    const Player* p = FindPlayer(h, id);
    if (!p || !(p->addr == from) || (h->master && h->master->player == id)) return;
    // Those the master has removed since are of no more use.
    std::erase_if(h->leftBeforeElection, [h](uint16_t noted) { return !FindPlayer(h, noted); });
    if (std::find(h->leftBeforeElection.begin(), h->leftBeforeElection.end(), id) != h->leftBeforeElection.end()) return;
    Trace("net: player %u says it left: the next election here leaves it out\n",
          static_cast<unsigned>(id));
    h->leftBeforeElection.push_back(id);
}

bool PeerLeft(const DpHandle* h, const ENetPeer* peer) {
    return std::any_of(h->leftPeers.begin(), h->leftPeers.end(), [peer](const auto& left) {
        return left.first == peer && left.second == peer->connectID;
    });
}

// The far machine of the link said it leaves; links gone since (or reused by another machine)
// are forgotten.
void NoteLeft(DpHandle* h, ENetPeer* peer) {
    std::erase_if(h->leftPeers, [](const auto& left) {
        return left.first->state == ENET_PEER_STATE_DISCONNECTED || left.first->connectID != left.second;
    });
    if (peer && !PeerLeft(h, peer)) h->leftPeers.emplace_back(peer, peer->connectID);
}

// Master: a member left (or its link ended).
void RemoveMember(DpHandle* h, Member* m) {
    auto it = std::find_if(h->members.begin(), h->members.end(), [m](const auto& p) { return p.get() == m; });
    if (it == h->members.end()) return;
    std::unique_ptr<Member> gone = std::move(*it);
    h->members.erase(it);
    if (gone->peer) gone->peer->data = nullptr;
    if (gone->player != kDpNoPlayer) RemovePlayer(h, gone->player);
    if (gone->joined) BroadcastDesc(h);
}

bool IsLowest(const DpHandle* h, uint16_t id) {
    for (const Player& p : h->players)
        if (p.id < id) return false;
    return true;
}

}  // namespace netinternal
