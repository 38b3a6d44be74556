// What ENet would drop without a word: a stranger's first datagram that is no whole connect, and
// any received datagram that fails ENet's own checks, each checked here first so that every drop
// is counted and traced.
#include <cstring>

#include "platform/netlib/internal.h"

using namespace netwire;

namespace netinternal {

const char* EnetConnectFault(DpHandle* h, const uint8_t* data, size_t size) {
    if (size < 2) return "ENet datagram too short for its header";
    const unsigned word = unsigned{data[0]} << 8 | data[1];
    const unsigned flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const unsigned peerId = word & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return "ENet traffic from an address with no link";
    if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return "ENet datagram compressed";
    const size_t checksumAt = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    const size_t commandAt = checksumAt + (h->host->checksum ? sizeof(enet_uint32) : 0);
    if (size < commandAt + sizeof(ENetProtocolCommandHeader)) return "ENet datagram too short for its header";
    if (h->host->checksum) {
        // A connect's checksum is taken with zero in its own place.
        enet_uint32 sent;
        std::memcpy(&sent, data + checksumAt, sizeof sent);
        const enet_uint32 zero = 0;
        ENetBuffer pieces[3];
        pieces[0].data = const_cast<uint8_t*>(data);
        pieces[0].dataLength = checksumAt;
        pieces[1].data = const_cast<enet_uint32*>(&zero);
        pieces[1].dataLength = sizeof zero;
        pieces[2].data = const_cast<uint8_t*>(data + checksumAt + sizeof sent);
        pieces[2].dataLength = size - checksumAt - sizeof sent;
        if (h->host->checksum(pieces, 3) != sent) return "ENet checksum failed";
    }
    if (size < commandAt + sizeof(ENetProtocolConnect) ||
        (data[commandAt] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return "ENet traffic from an address with no link: not a connect";
    return nullptr;
}

// The handle whose ENet host is being serviced now, for the check below (ENet's host carries no
// pointer back to its handle).
thread_local DpHandle* t_servicing = nullptr;

// ENet drops a datagram that fails its checksum, names no peer of the address it came from, or
// says it is compressed (we never compress) without a word. Each received datagram is checked
// here first, the way ENet checks it, so that every one it would drop gets a trace line and is
// counted; the rest go on to ENet unchanged.
int CheckEnetDatagram(ENetHost* host, ENetEvent*) {
    DpHandle* h = t_servicing;
    if (!h || h->host != host || !host->receivedData) return 0;
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    Addr from{host->receivedAddress.host, host->receivedAddress.port};
    for (const Link& link : h->links)
        if (link.localPort == host->receivedAddress.port) from = link.remote;
    auto drop = [&](const char* why) {
        DropDatagram(h, from, size + kHeaderSize, why);
        return 1;
    };
    if (size < 2) return drop("ENet datagram too short for its header");
    const unsigned word = unsigned{data[0]} << 8 | data[1];
    const unsigned flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const unsigned session = (word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
    const unsigned peerId = word & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
    const size_t checksumAt = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (size < checksumAt + sizeof(enet_uint32)) return drop("ENet datagram too short for its header");
    const ENetPeer* peer = nullptr;
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        if (peerId >= host->peerCount) return drop("ENet datagram for no peer");
        peer = &host->peers[peerId];
        const bool sameAddress = (host->receivedAddress.host == peer->address.host &&
                                  host->receivedAddress.port == peer->address.port) ||
                                 peer->address.host == ENET_HOST_BROADCAST;
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE || !sameAddress ||
            (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer->incomingSessionID))
            return drop("ENet datagram for no peer");
    }
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) && !host->compressor.context)
        return drop("ENet datagram compressed");
    if (!host->checksum) return 0;
    // The checksum is taken with the peer's connect id (zero for a connect) in its own place:
    // the datagram is read in three pieces around it rather than copied.
    enet_uint32 sent;
    std::memcpy(&sent, data + checksumAt, sizeof sent);
    enet_uint32 connectId = peer ? peer->connectID : 0;
    ENetBuffer pieces[3];
    pieces[0].data = const_cast<uint8_t*>(data);
    pieces[0].dataLength = checksumAt;
    pieces[1].data = &connectId;
    pieces[1].dataLength = sizeof connectId;
    pieces[2].data = const_cast<uint8_t*>(data + checksumAt + sizeof sent);
    pieces[2].dataLength = size - checksumAt - sizeof sent;
    if (host->checksum(pieces, 3) != sent) return drop("ENet checksum failed");
    return 0;
}

}  // namespace netinternal
