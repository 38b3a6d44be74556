// Relay and flow: the wire between handles, each remote handle's relay socket towards the local
// ENet host, ENet's service, liveness, the pump, sending and receiving messages, and what waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

void WireSend(DpHandle* h, const Addr& to, uint8_t kind, const uint8_t* body, size_t size) {
    std::vector<uint8_t> bytes = {kMagic0, kMagic1, kVersion, kind};
    bytes.insert(bytes.end(), body, body + size);
    if (kind != kWireEnet) WireSeal(&bytes);
    h->wire.Send(to, std::move(bytes), Plat_Milliseconds(), h->counters);
}

Link* FindLinkByRemote(DpHandle* h, const Addr& remote) {
    for (Link& link : h->links)
        if (link.remote == remote) return &link;
    return nullptr;
}

// The ENet peer that talks through a link, if any.
ENetPeer* PeerOnLink(DpHandle* h, const Link& link) {
    for (size_t p = 0; p < h->host->peerCount; ++p) {
        ENetPeer& peer = h->host->peers[p];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED && peer.address.port == link.localPort) return &peer;
    }
    return nullptr;
}

// A stranger's link whose ENet peer has never connected (yet, or ever).
bool HalfOpen(DpHandle* h, Link& link) {
    if (!link.incoming || link.connected) return false;
    const ENetPeer* peer = PeerOnLink(h, link);
    link.connected = peer && peer->state >= ENET_PEER_STATE_CONNECTED;
    return !link.connected;
}

void EndLinkWindow(DpHandle* h, Link& link, const DatagramBudget::Window& window) {
    const bool peak = window.arrived > link.peak;
    if (peak) {
        link.peak = window.arrived;
        h->linkPeak = std::max(h->linkPeak, window.arrived);
    }
    if (window.dropped)
        Trace("net: datagrams from port %u dropped in a second: %u past the %u a second one link may bring\n",
              static_cast<unsigned>(link.remote.port), static_cast<unsigned>(window.dropped),
              static_cast<unsigned>(window.limit));
    if (peak || window.dropped) NoteLinkRate(h, link, window);
}

namespace {

// A link that closes ends its second early: its drops so far are said too.
void EndLinkWindowEarly(DpHandle* h, Link& link) {
    const DatagramBudget::Window window = link.budget.Current();
    if (window.dropped) EndLinkWindow(h, link, window);
}

}  // namespace

void CloseLink(DpHandle* h, size_t i) {
    EndLinkWindowEarly(h, h->links[i]);
    const Link link = h->links[i];
    if (ENetPeer* peer = PeerOnLink(h, link)) {
        if (peer->data) static_cast<Member*>(peer->data)->peer = nullptr;
        peer->data = nullptr;
        enet_peer_reset(peer);
    }
    close(link.fd);
    h->links.erase(h->links.begin() + static_cast<std::ptrdiff_t>(i));
}

// The oldest of the half-open links that match, or links.size() when none does.
template <typename Match>
size_t OldestHalfOpen(DpHandle* h, Match match) {
    size_t oldest = h->links.size();
    for (size_t i = 0; i < h->links.size(); ++i)
        if (match(h->links[i]) && HalfOpen(h, h->links[i]) &&
            (oldest == h->links.size() || h->links[i].opened < h->links[oldest].opened))
            oldest = i;
    return oldest;
}

Link* LinkFor(DpHandle* h, const Addr& remote, bool incoming) {
    if (Link* link = FindLinkByRemote(h, remote)) return link;
    if (incoming) {
        // One machine's connects hold a few links at most while they are half-open: its oldest
        // gives way to its newest, so that one sender cannot take the links other machines need.
        int count = 0;
        for (Link& link : h->links)
            if (link.remote.ip == remote.ip && HalfOpen(h, link)) ++count;
        if (count >= kMaxHalfOpenPerAddress) {
            const size_t oldest = OldestHalfOpen(h, [&](const Link& link) { return link.remote.ip == remote.ip; });
            Trace("net: a half-open link of port %u closed: its address holds %d\n",
                  static_cast<unsigned>(h->links[oldest].remote.port), count);
            CloseLink(h, oldest);
        }
    }
    if (static_cast<int>(h->links.size()) >= kMaxLinks) {
        // Full: the oldest stranger's link still without a connected peer gives way, so connects
        // that never complete cannot keep a real joiner out.
        const size_t oldest = OldestHalfOpen(h, [](const Link&) { return true; });
        if (oldest == h->links.size()) return nullptr;
        Trace("net: a half-open link of port %u closed to make room\n", static_cast<unsigned>(h->links[oldest].remote.port));
        CloseLink(h, oldest);
    }
    Link link;
    link.remote = remote;
    link.lastUsed = Plat_Milliseconds();
    link.opened = link.lastUsed;
    link.incoming = incoming;
    link.fd = OpenUdp(htonl(INADDR_LOOPBACK), 0, &link.localPort);
    if (link.fd < 0) return nullptr;
    h->links.push_back(link);
    return &h->links.back();
}

ENetAddress EnetAddressOf(uint16_t localPort) {
    ENetAddress a;
    a.host = htonl(INADDR_LOOPBACK);
    a.port = localPort;
    return a;
}

void PushEvent(DpHandle* h, Event event) {
    if (event.kind == Event::Message && !event.reliable) {
        if (h->unreliableQueued >= kMaxUnreliableQueued) {
            for (auto it = h->events.begin(); it != h->events.end(); ++it)
                if (it->kind == Event::Message && !it->reliable) {
                    h->events.erase(it);
                    --h->unreliableQueued;
                    ++h->counters.unreliableOverflow;
                    break;
                }
        }
        ++h->unreliableQueued;
    }
    ++h->eventsQueued;
    h->events.push_back(std::move(event));
}

void QueueMessage(DpHandle* h, uint16_t from, uint16_t to, bool reliable, const uint8_t* data, size_t size) {
    Event e;
    e.kind = Event::Message;
    e.from = from;
    e.to = to;
    e.reliable = reliable;
    e.data.assign(data, data + size);
    PushEvent(h, std::move(e));
}

bool SendMsg(DpHandle* /*h*/, Member* m, const Writer& w, bool reliable) {
    if (!m || !m->peer) return false;
    const auto& bytes = w.Get();
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(m->peer, reliable ? kChannelReliable : kChannelUnreliable, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    m->lastSend = Plat_Milliseconds();
    return true;
}

// Master: to every member that holds a player, except one.
void SendToPlayers(DpHandle* h, const Writer& w, const Member* except, bool reliable) {
    for (const auto& m : h->members)
        if (m->joined && m->player != kDpNoPlayer && m.get() != except) SendMsg(h, m.get(), w, reliable);
}

// Master: a message from `from` (sent by member `by`, or by this machine when null) goes where
// `to` says. False when `to` names no player.
bool Route(DpHandle* h, uint16_t from, uint16_t to, bool reliable, const uint8_t* data, size_t size,
           const Member* by, uint32_t serial) {
    Writer w;
    w.U8(serial ? kMsgDataSerial : kMsgData);
    w.U16(from);
    w.U16(to);
    if (serial) w.U32(serial);
    w.Bytes(data, size);
    // A message sent again after an election is passed on (a receiver may have missed it) but
    // read here only once.
    const bool mine = to == 0 || to == h->localPlayer;
    const bool fresh = serial == 0 || from == h->localPlayer || !mine || TakeSerial(h, from, serial);
    if (to == 0) {
        SendToPlayers(h, w, by, reliable);
        if (reliable)
            for (uint16_t id : h->awaiting)
                if (id != from) HoldFor(h, id, w);
        if (h->localPlayer != kDpNoPlayer && from != h->localPlayer && fresh) QueueMessage(h, from, to, reliable, data, size);
        return true;
    }
    if (to == h->localPlayer && to != kDpNoPlayer) {
        if (fresh) QueueMessage(h, from, to, reliable, data, size);
        return true;
    }
    for (const auto& m : h->members)
        if (m->joined && m->player == to) return SendMsg(h, m.get(), w, reliable);
    return reliable && HoldFor(h, to, w);
}

// Every drop is counted and makes one trace line.
void DropDatagram(DpHandle* h, const Addr& from, size_t size, const char* why) {
    ++h->counters.droppedDatagrams;
    Trace("net: a datagram of %zu bytes from port %u dropped: %s\n", size, static_cast<unsigned>(from.port), why);
}

void DropMessageFrom(DpHandle* h, const Member* m, uint8_t type, size_t size, const char* why) {
    ++h->counters.droppedMessages;
    Trace("net: a session message of type %u and %zu bytes from player %u at port %u dropped: %s\n",
          static_cast<unsigned>(type), size, static_cast<unsigned>(m->player), static_cast<unsigned>(AddressOf(h, m).port), why);
}

void DropMessage(DpHandle* h, uint8_t type, size_t size, const char* why) {
    ++h->counters.droppedMessages;
    Trace("net: a session message of type %u and %zu bytes dropped: %s\n", static_cast<unsigned>(type), size, why);
}

// ---------------------------------------------------------------------------------------------
// The pump.

// Up to kSize datagrams of one socket in one call, each with its sender and whole length. A read
// that comes back short found the socket empty, so a drain needs no further call to learn it.
struct ReadBatch {
    static constexpr int kSize = 8;
    uint8_t data[kSize][ENET_PROTOCOL_MAXIMUM_MTU + 64];
    sockaddr_in from[kSize];
    iovec io[kSize];
    mmsghdr messages[kSize];
    // Reads into each buffer from `offset` on; the count read, 0 when none (or on an error).
    int Read(int fd, size_t offset, int flags) {
        for (int i = 0; i < kSize; ++i) {
            from[i] = sockaddr_in{};
            io[i] = iovec{data[i] + offset, sizeof data[i] - offset};
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
            messages[i].msg_hdr.msg_iov = &io[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = recvmmsg(fd, messages, kSize, MSG_DONTWAIT | flags, nullptr);
        return n < 0 ? 0 : n;
    }
    size_t Length(int i) const { return messages[i].msg_len; }
};

// With several links, one poll finds the sockets that hold something instead of one empty
// read per link: a master pumps its every link on every call, and most are empty most of the
// time. A socket poll calls unready is one whose read would have found nothing.
//
// Only the handle's own ENet host writes to its links (anything else there is read and dropped),
// and loopback delivers as it sends: when ENet has sent nothing since the last drain, in the same
// millisecond, the links hold nothing that drain did not read, and the calls a frame makes do not
// each look again. A new millisecond looks all the same, for a datagram the kernel delivered late
// and for a stranger's, which is read and dropped as before.
void DrainLinks(DpHandle* h) {
    const uint32_t now = Plat_Milliseconds();
    const uint32_t sent = h->host->totalSentPackets;
    if (h->linksDrained && sent == h->linksDrainedSent && now == h->linksDrainedAt) return;
    h->linksDrained = true;
    h->linksDrainedSent = sent;
    h->linksDrainedAt = now;
    pollfd ready[64];
    const size_t count = h->links.size();
    bool polled = false;
    if (count > 1 && count <= std::size(ready)) {
        for (size_t i = 0; i < count; ++i) ready[i] = pollfd{h->links[i].fd, POLLIN, 0};
        polled = poll(ready, static_cast<nfds_t>(count), 0) >= 0;
    }
    ReadBatch batch;
    for (size_t i = 0; i < count; ++i) {
        Link& link = h->links[i];
        if (polled && ready[i].revents == 0) continue;
        for (;;) {
            const int n = batch.Read(link.fd, kHeaderSize, 0);
            for (int k = 0; k < n; ++k) {
                const sockaddr_in& sa = batch.from[k];
                if (sa.sin_addr.s_addr != h->enetAddr.ip || ntohs(sa.sin_port) != h->enetAddr.port) continue;
                link.lastUsed = Plat_Milliseconds();
                WireSend(h, link.remote, kWireEnet, batch.data[k] + kHeaderSize, batch.Length(k));
            }
            if (n < ReadBatch::kSize) break;
        }
    }
}

void DrainPublic(DpHandle* h) {
    static_assert(sizeof ReadBatch::data[0] >= kMaxDatagram, "a datagram larger than the buffer is one too large");
    ReadBatch batch;
    for (int guard = 0; guard < 4096;) {
        // MSG_TRUNC: the datagram's whole length, so that one larger than the buffer is dropped
        // rather than read cut short.
        const int n = batch.Read(h->fd, 0, MSG_TRUNC);
        h->publicRead += static_cast<uint64_t>(n);
        for (int k = 0; k < n && guard < 4096; ++k, ++guard) {
            if (h->lossIn && static_cast<int>(h->random() % 100) < h->lossIn) {
                ++h->counters.faultsLost;
                continue;
            }
            const sockaddr_in& sa = batch.from[k];
            HandleDatagram(h, Addr{sa.sin_addr.s_addr, ntohs(sa.sin_port)}, batch.data[k], batch.Length(k));
        }
        if (n < ReadBatch::kSize) break;
    }
}

Member* MemberOfPeer(ENetPeer* peer) { return static_cast<Member*>(peer->data); }

void CapResendWaits(DpHandle* h) {
    for (size_t i = 0; i < h->host->peerCount; ++i) {
        ENetPeer* peer = &h->host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
             it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            if (command->roundTripTimeout > kMaxResendWaitMs) command->roundTripTimeout = kMaxResendWaitMs;
        }
    }
}

void ServiceEnet(DpHandle* h) {
    CapResendWaits(h);
    ENetEvent event;
    DpHandle* const outer = t_servicing;
    t_servicing = h;
    struct Restore {
        DpHandle* outer;
        ~Restore() { t_servicing = outer; }
    } restore{outer};
    for (int guard = 0; guard < 100000 && enet_host_service(h->host, &event, 0) > 0; ++guard) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            for (Link& link : h->links)
                if (link.localPort == event.peer->address.port) link.connected = true;
            enet_peer_timeout(event.peer, kEnetTimeoutLimit, h->timeoutMs + kEnetTimeoutMinMs,
                              h->timeoutMs + kEnetTimeoutMaxMs);
            // No hidden dropping of unreliable messages: the transport's own throttle cuts them
            // for a second or more after one slow round trip (a peer loading its world), which
            // silences a moving craft's state while its owner keeps sending. The game paces
            // its sends to its own bandwidth budget.
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_SCALE, 0);
            if (h->role == Role::Opening && h->master && event.peer == h->master->peer) {
                Writer w;
                w.U8(kMsgJoin);
                w.U16(U16At(h->desc + kDpDescKey));
                SendMsg(h, h->master, w);
            } else if (h->role == Role::Rejoining && h->master && event.peer == h->master->peer) {
                Writer w;
                w.U8(kMsgRejoin);
                w.U16(U16At(h->desc + kDpDescKey));
                w.U16(h->localPlayer);
                w.Bytes(h->rejoinSecret.data(), h->rejoinSecret.size());
                SendMsg(h, h->master, w);
            } else if (h->role == Role::Master && static_cast<int>(h->members.size()) < kMaxPeers) {
                auto m = std::make_unique<Member>();
                m->lastHeard = Plat_Milliseconds();
                m->peer = event.peer;
                event.peer->data = m.get();
                h->members.push_back(std::move(m));
            } else {
                enet_peer_disconnect_later(event.peer, 0);
            }
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            Member* m = MemberOfPeer(event.peer);
            if (m) HandleMessage(h, m, event.channelID, event.packet->data, event.packet->dataLength);
            else DropMessage(h, event.packet->dataLength ? event.packet->data[0] : 0, event.packet->dataLength,
                             "from no member");
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            Member* m = MemberOfPeer(event.peer);
            event.peer->data = nullptr;
            if (!m) break;
            if (h->role == Role::Master) RemoveMember(h, m);
            else if (m == h->master) {
                if (h->role == Role::Opening) {
                    Trace("net: the join failed: the link to its master ended\n");
                    FailPending(h);
                    ResetSession(h);
                } else if (h->role == Role::Rejoining) {
                    m->peer = nullptr;  // tried again by the timers
                } else {
                    LoseMaster(h, false);
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Relay sockets of remote handles that have gone (a link per remote address would otherwise pile
// up over a long evening of joins).
void CloseIdleLinks(DpHandle* h, uint32_t now) {
    for (size_t i = 0; i < h->links.size();) {
        Link& link = h->links[i];
        // A flood that stopped still says its last second's drops.
        DatagramBudget::Window ended;
        if (link.budget.End(now, &ended)) EndLinkWindow(h, link, ended);
        if (now - link.opened >= kHalfOpenLinkMs && HalfOpen(h, link)) {
            Trace("net: a half-open link of port %u closed: its connect never completed\n",
                  static_cast<unsigned>(link.remote.port));
            CloseLink(h, i);
            continue;
        }
        bool busy = now - link.lastUsed < kLinkIdleMs;
        for (size_t p = 0; !busy && p < h->host->peerCount; ++p) {
            const ENetPeer& peer = h->host->peers[p];
            busy = peer.state != ENET_PEER_STATE_DISCONNECTED && peer.address.port == link.localPort;
        }
        if (busy) {
            ++i;
            continue;
        }
        EndLinkWindowEarly(h, link);
        close(link.fd);
        h->links.erase(h->links.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// How long a peer may be silent before it counts as gone: longer while either side loads its
// mission.
uint32_t SilenceAllowed(const DpHandle* h, const Member& m) {
    return h->loading || m.loading ? std::max(h->timeoutMs, kDpLoadingTimeoutMs) : h->timeoutMs;
}

// Members silent for longer than the liveness time-out are gone; so is a silent master.
void RunLiveness(DpHandle* h, uint32_t now) {
    if (h->role == Role::Master) {
        for (;;) {
            Member* silent = nullptr;
            for (const auto& m : h->members)
                if (m->peer && now - m->lastHeard > SilenceAllowed(h, *m)) silent = m.get();
            if (!silent) break;
            ENetPeer* peer = silent->peer;
            RemoveMember(h, silent);
            enet_peer_reset(peer);
        }
        if (!h->awaiting.empty() && static_cast<int32_t>(now - h->awaitDeadline) >= 0) {
            const std::vector<uint16_t> missing = h->awaiting;
            for (uint16_t id : missing) RemovePlayer(h, id);
            h->awaiting.clear();
            h->held.clear();
            if (h->d7Pending && h->lossWasSilence) {
                EndSession(h, kDpSessionLost, true);  // no one came back: this machine is cut off
            } else {
                if (h->d7Pending) QueueCode(h, "d7");  // the others went too: it plays on alone
                h->d7Pending = false;
                h->lossWasSilence = false;
                BroadcastDesc(h);
            }
        }
    } else if (h->role == Role::Member && h->master && now - h->master->lastHeard > SilenceAllowed(h, *h->master)) {
        LoseMaster(h, true);
    } else if (h->role == Role::Rejoining) {
        if (static_cast<int32_t>(now - h->rejoinDeadline) >= 0) RejoinFailed(h);
        else if (h->master && !h->master->peer && static_cast<int32_t>(now - h->retryAt) >= 0) ConnectElected(h);
    }
}

void RunTimers(DpHandle* h) {
    const uint32_t now = Plat_Milliseconds();
    CloseIdleLinks(h, now);
    if (h->enumerating) {
        const bool timedOut = h->enumTimeout && now - h->enumStart >= h->enumTimeout;
        const bool quiet = now - h->enumLastNews >= h->quietMs;
        if (timedOut || quiet) {
            h->enumerating = false;
            QueueSessionCallback(h, h->enumCallback, h->enumContext, nullptr);
        } else if (static_cast<int32_t>(now - h->enumNextQuery) >= 0) {
            h->enumNextQuery = now + kQueryResendMs;
            SendQueries(h);
        }
    }
    if (h->role == Role::Opening && static_cast<int32_t>(now - h->openDeadline) >= 0) {
        Trace("net: the join had no answer within %u ms\n", static_cast<unsigned>(kJoinTimeoutMs));
        if (h->master && h->master->peer) {
            h->master->peer->data = nullptr;
            enet_peer_reset(h->master->peer);
        }
        FailPending(h);
        ResetSession(h);
    }
    for (const auto& m : h->members) {
        if (m->peer && m->peer->state == ENET_PEER_STATE_CONNECTED && now - m->lastSend >= kKeepAliveMs) {
            Writer w;
            w.U8(kMsgKeepAlive);
            SendMsg(h, m.get(), w, false);
        }
    }
    RunLiveness(h, now);
    RunPings(h, now);
    RunServerTimers(h, now);
}

}  // namespace netinternal

void dpPump(DpHandle* h) {
    if (!h || h->pumping) return;
    h->pumping = true;
    h->quiet.valid = false;
    enet_time_set(Plat_Milliseconds());
    DrainPublic(h);
    h->wire.Flush(Plat_Milliseconds(), h->counters);
    ServiceEnet(h);
    RunTimers(h);
    if (h->repeatPending) RepeatAfterElection(h);
    enet_host_flush(h->host);
    DrainLinks(h);
    h->wire.Flush(Plat_Milliseconds(), h->counters);
    h->pumping = false;
}

namespace netinternal {

namespace {

// Only the game's thread sends; the lobby's worker makes a handle and sends nothing.
std::atomic<uint64_t> g_publicSent{0};

// What a pump may change that a second pump in the same millisecond would act on.
struct PumpSign {
    uint64_t read, sent, queued;
    uint32_t enetSent, enetReceived;
    size_t links, members, players, awaiting, held, pings;
    Role role;
    uint16_t localPlayer;
    bool enumerating, rosterAsking;
    int lostResult;
    bool operator==(const PumpSign&) const = default;
};

PumpSign SignOf(const DpHandle* h) {
    return PumpSign{h->publicRead, h->publicSent, h->eventsQueued, h->host->totalSentPackets,
                    h->host->totalReceivedPackets, h->links.size(), h->members.size(), h->players.size(),
                    h->awaiting.size(), h->held.size(), h->pings.size(), h->role, h->localPlayer,
                    h->enumerating, h->rosterAsking, h->lostResult};
}

}  // namespace

uint64_t PublicSentByAll() { return g_publicSent.load(std::memory_order_relaxed); }

void CountPublicSend(DpHandle* h) {
    ++h->publicSent;
    g_publicSent.fetch_add(1, std::memory_order_relaxed);
}

// Only a datagram sent to a handle's sockets gives its pump something new to read, and within
// this process only the handles send: the others' sends are what the mark is kept against, this
// handle's own were made by a call whose own pump cleared the mark. A stranger's datagram (from
// another process) is read by the next pump in a new millisecond or of any other call, as one
// that came a moment later would be.
void QueryPump(DpHandle* h) {
    if (!h || h->pumping) return;
    const uint32_t now = Plat_Milliseconds();
    const uint64_t others = PublicSentByAll() - h->publicSent;
    if (h->quiet.valid && h->quiet.at == now && h->quiet.othersSent == others) return;
    const PumpSign before = SignOf(h);
    dpPump(h);
    if (SignOf(h) == before && Plat_Milliseconds() == now && PublicSentByAll() - h->publicSent == others)
        h->quiet = DpHandle::QuietPump{true, now, others};
}

void RawSend(DpHandle* h, const Addr& to, const uint8_t* data, size_t size) {
    ++h->counters.datagramsOut;
    h->stats[7][0] += static_cast<uint32_t>(size);
    ++h->stats[7][1];
    SendTo(h->fd, to, data, size);
}

}  // namespace netinternal

uint32_t dpLivenessMs() { return TimeoutFromEnvironment(); }

int dpPlayerLoading(DpHandle* h, uint16_t id) {
    if (!h || id == kDpNoPlayer) return 0;
    if (id == h->localPlayer) return h->loading ? 1 : 0;
    for (const auto& m : h->members)
        if (m->player == id) return m->loading ? 1 : 0;
    return 0;
}

int dpSetLoading(DpHandle* h, int loading) {
    if (!h) return kDpFailed;
    dpPump(h);
    const bool now = loading != 0;
    const bool was = h->loading;
    h->loading = now;
    const uint32_t at = Plat_Milliseconds();
    for (const auto& m : h->members) {
        // The launch sends every member to its load; a member says itself when it is done.
        if (now && !was && h->role == Role::Master) m->loading = true;
        // Whatever this machine did not read while it loaded is no sign of the others' silence.
        if (was && !now && static_cast<int32_t>(at - m->lastHeard) > 0) m->lastHeard = at;
    }
    // Said even when nothing changed here: the master's launch took this copy to be loading
    // whether or not this copy's own notice got out.
    Writer w;
    w.U8(kMsgLoading);
    w.U8(now ? 1 : 0);
    if (h->role == Role::Master) {
        for (const auto& m : h->members)
            if (m->joined) SendMsg(h, m.get(), w);
    } else if (h->role == Role::Member) {
        SendMsg(h, h->master, w);
    }
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// Messages.

int dpSend(DpHandle* h, uint16_t from, uint16_t to, int flags, const void* data, uint32_t size) {
    if (!h) return kDpFailed;
    if (size > kDpMaxMessage) return kDpMessageTooBig;
    dpPump(h);
    if (!data || size == 0 || h->localPlayer == kDpNoPlayer || from != h->localPlayer) return kDpFailed;
    if (to != 0 && !FindPlayer(h, to)) return kDpFailed;
    const bool reliable = (flags & 1) != 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (h->role != Role::Master && h->role != Role::Member) return kDpFailed;
    const Pending pending = PendingOutput(h);
    if (pending.worstPeerBytes > kDpQueueLimit) {
        ++h->stats[reliable ? 3 : 2][2];
        return kDpQueueFull;
    }
    const uint32_t receivers = to == 0 ? static_cast<uint32_t>(h->players.size() > 0 ? h->players.size() - 1 : 0) : 1;
    for (const int kind : {reliable ? 3 : 2, 5}) {
        h->stats[kind][0] += size * receivers;
        h->stats[kind][1] += receivers;
    }
    h->sentBytesTotal += size * receivers;
    h->sentMessagesTotal += receivers;
    if (h->role == Role::Master)
        return Route(h, from, to, reliable, bytes, size, nullptr, reliable ? ++h->nextSerial : 0) ? kDpOk : kDpFailed;
    if (to == h->localPlayer) {
        QueueMessage(h, from, to, reliable, bytes, size);
        return kDpOk;
    }
    Writer w;
    w.U8(reliable ? kMsgDataSerial : kMsgData);
    w.U16(from);
    w.U16(to);
    if (reliable) w.U32(KeepSent(h, to, bytes, size));
    w.Bytes(bytes, size);
    // A member's every message goes through its master: with no link to it (gone, or its link
    // already ending) nothing is sent, and the caller hears so.
    const bool sent = SendMsg(h, h->master, w, reliable);
    enet_host_flush(h->host);
    DrainLinks(h);
    return sent ? kDpOk : kDpFailed;
}

namespace {

// Runs the queued callbacks up to the first message and gives that; false when the queue ran
// out first.
bool TakeQueued(DpHandle* h, uint16_t* from, uint16_t* to, void* buffer, uint32_t* size) {
    while (!h->events.empty()) {
        Event e = std::move(h->events.front());
        h->events.pop_front();
        if (e.kind == Event::Message && !e.reliable) --h->unreliableQueued;
        switch (e.kind) {
        case Event::Session:
            e.sessionCallback(e.context, e.hasDesc ? e.data.data() : nullptr);
            continue;
        case Event::PlayerId:
            e.playerCallback(e.context, e.id);
            continue;
        case Event::Ping:
            e.pingCallback(e.id, e.a, e.b);
            continue;
        case Event::Server:
            if (e.serverCallback) e.serverCallback(e.context, e.hasDesc ? &e.server : nullptr);
            continue;
        case Event::PlayerEnum:
            if (e.enumCallback) e.enumCallback(e.context, &e.record);
            continue;
        case Event::Message: {
            if (e.from != 0) {
                const int kind = e.reliable ? 1 : 0;
                h->stats[kind][0] += static_cast<uint32_t>(e.data.size());
                ++h->stats[kind][1];
                h->stats[4][0] += static_cast<uint32_t>(e.data.size());
                ++h->stats[4][1];
            }
            if (from) *from = e.from;
            if (to) *to = e.to;
            const uint32_t capacity = size ? *size : 0;
            const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(e.data.size()));
            if (buffer && n) std::memcpy(buffer, e.data.data(), n);
            if (size) *size = buffer ? n : 0;
            return true;
        }
        }
    }
    return false;
}

}  // namespace

int dpReceive(DpHandle* h, uint16_t* from, uint16_t* to, int /*flags*/, void* buffer, uint32_t* size) {
    if (!h) return kDpFailed;
    // While messages wait, the first goes without a pump (what a pump would read goes behind it):
    // a frame reads its queue in one pump, not one a message. The library is pumped once the
    // queue is found empty, before "no message" is said, and also while the queue is long, so
    // that arrivals push the oldest unreliable messages out as they always did.
    if (h->events.empty() || h->unreliableQueued >= kMaxUnreliableQueued / 2) {
        QueryPump(h);
    } else {
        if (TakeQueued(h, from, to, buffer, size)) return kDpOk;
        QueryPump(h);
    }
    if (TakeQueued(h, from, to, buffer, size)) return kDpOk;
    return h->lostResult ? h->lostResult : kDpNoMessage;
}

int dpGetStats(DpHandle* h, int kind, uint32_t* record, uint32_t size) {
    if (!h || !record || kind < 0 || kind > 7 || size < kDpStatsWords * 4) return kDpFailed;
    QueryPump(h);
    uint32_t words[kDpStatsWords];
    std::memcpy(words, h->stats[kind], sizeof words);
    if (kind == 0 || kind == 4) words[2] = h->counters.unreliableOverflow;
    if (kind == 1) words[2] = h->counters.droppedMessages;
    if (kind == 5) words[2] = h->stats[2][2] + h->stats[3][2];
    if (kind == 6) words[2] = h->counters.droppedDatagrams;
    words[3] = PendingOutput(h).messages;
    words[4] = h->sentBytesTotal;
    words[5] = h->sentMessagesTotal;
    std::memcpy(record, words, sizeof words);
    return kDpOk;
}
