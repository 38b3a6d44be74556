// Flow and freezing: what ENet still holds for the peers, whether the output is all acknowledged
// (a game about to freeze its state waits for that), and a mark of the output to wait for.
#include <iterator>

#include "platform/netlib/internal.h"

using namespace netwire;

namespace netinternal {

// What ENet still holds for the peers: sent and unacknowledged, or not yet sent.
Pending PendingOutput(DpHandle* h) {
    Pending pending;
    for (size_t i = 0; i < h->host->peerCount; ++i) {
        ENetPeer* peer = &h->host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || PeerLeft(h, peer)) continue;
        uint32_t bytes = 0;
        for (ENetList* list : {&peer->sentReliableCommands, &peer->outgoingCommands})
            for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
                const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
                if (!command->packet || !(command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
                    continue;
                bytes += command->fragmentLength;
                if (command->fragmentOffset == 0) ++pending.messages;
            }
        pending.worstPeerBytes = std::max(pending.worstPeerBytes, bytes);
    }
    return pending;
}

}  // namespace netinternal

int dpReadyToFreeze(DpHandle* h) {
    if (!h) return kDpFailed;
    dpPump(h);
    return PendingOutput(h).messages > 0 ? kDpNotReady : kDpOk;
}

int dpMarkOutput(DpHandle* h, DpOutputMark* mark) {
    if (!h || !mark) return kDpFailed;
    dpPump(h);
    mark->links.clear();
    for (size_t i = 0; i < h->host->peerCount; ++i) {
        const ENetPeer* peer = &h->host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        DpOutputMark::Link link;
        link.peer = static_cast<uint32_t>(i);
        link.connection = peer->connectID;
        for (size_t c = 0; c < peer->channelCount && c < std::size(link.sequence); ++c)
            link.sequence[c] = peer->channels[c].outgoingReliableSequenceNumber;
        mark->links.push_back(link);
    }
    return kDpOk;
}

int dpReadyToFreezeSince(DpHandle* h, const DpOutputMark& mark) {
    if (!h) return kDpFailed;
    dpPump(h);
    for (const DpOutputMark::Link& link : mark.links) {
        if (link.peer >= h->host->peerCount) continue;
        ENetPeer* peer = &h->host->peers[link.peer];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->connectID != link.connection || PeerLeft(h, peer))
            continue;
        for (ENetList* list : {&peer->sentReliableCommands, &peer->outgoingCommands})
            for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
                const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
                if (!command->packet || !(command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
                    continue;
                const size_t channel = command->command.header.channelID;
                if (channel >= std::size(link.sequence)) continue;
                // Sequence numbers wrap at 16 bits: at or before the mark's is queued before it.
                if (static_cast<int16_t>(command->reliableSequenceNumber - link.sequence[channel]) <= 0) return kDpNotReady;
            }
    }
    return kDpOk;
}
