// What ENet would drop without a word: a stranger's first datagram that is no whole connect, and
// any received datagram that fails ENet's own checks, each checked here first so that every drop
// is counted and traced.
#include <arpa/inet.h>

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

namespace {

// The standard reflected CRC-32 (polynomial 0xEDB88320) that ENet puts in its datagrams, eight
// bytes a step through eight tables: a flood of datagrams is summed on every receive and send,
// and one byte a step made the sum the largest cost of a host under a member's flood.
struct CrcTables {
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

uint32_t CrcRun(const CrcTables& tab, uint32_t crc, const uint8_t* p, size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        const uint32_t hi = uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
        crc = tab.t[7][lo & 0xFF] ^ tab.t[6][(lo >> 8) & 0xFF] ^ tab.t[5][(lo >> 16) & 0xFF] ^ tab.t[4][lo >> 24] ^
              tab.t[3][hi & 0xFF] ^ tab.t[2][(hi >> 8) & 0xFF] ^ tab.t[1][(hi >> 16) & 0xFF] ^ tab.t[0][hi >> 24];
    }
    while (n--) crc = (crc >> 8) ^ tab.t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

// The datagram the intercept has just found whole: ENet sums the same bytes again (with the same
// connect id in the checksum's place) before it reads them, and gets the sum already known.
struct Verified {
    const void* data = nullptr;
    size_t size = 0;
    size_t checksumAt = 0;
    enet_uint32 connectId = 0;
    enet_uint32 sum = 0;
};
thread_local Verified t_verified;

}  // namespace

enet_uint32 EnetCrc32(const ENetBuffer* buffers, size_t count) {
    Verified& v = t_verified;
    if (v.data && count == 1 && buffers[0].data == v.data && buffers[0].dataLength == v.size) {
        enet_uint32 inPlace;
        std::memcpy(&inPlace, static_cast<const uint8_t*>(v.data) + v.checksumAt, sizeof inPlace);
        v.data = nullptr;
        if (inPlace == v.connectId) return v.sum;
    }
    static const CrcTables tables;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        crc = CrcRun(tables, crc, static_cast<const uint8_t*>(buffers[i].data), buffers[i].dataLength);
    return htonl(~crc);
}

// ENet drops a datagram that fails its checksum, names no peer of the address it came from, or
// says it is compressed (we never compress) without a word. Each received datagram is checked
// here first, the way ENet checks it, so that every one it would drop gets a trace line and is
// counted; the rest go on to ENet unchanged.
int CheckEnetDatagram(ENetHost* host, ENetEvent*) {
    t_verified.data = nullptr;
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
    t_verified = Verified{data, size, checksumAt, connectId, sent};
    return 0;
}

}  // namespace netinternal
