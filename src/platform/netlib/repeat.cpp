// What a master's fall must not lose: a member's reliable messages go through its master, and
// those it sent while the master was silent (or on their way when it fell) reach no one. Each
// sender keeps what it sent lately and sends it again through the new master; every receiver
// takes each sender's serial once, so what did arrive is not counted twice. Own player data the
// old master never ordered is written again the same way. The new master, in turn, holds what it
// routes for a member not back yet and sends it once that member has rejoined.
#include <algorithm>

#include "platform/clock.h"
#include "platform/netlib/internal.h"

using namespace netwire;

namespace netinternal {

namespace {

// A silent master is given up after the time-out and the election takes about as long again:
// what was sent before that cannot have been lost with it.
uint32_t KeepMs(const DpHandle* h) { return 2 * h->timeoutMs + 5000; }
constexpr size_t kKeepMax = 1024;

void ForgetOld(DpHandle* h, uint32_t now) {
    const uint32_t keep = KeepMs(h);
    std::erase_if(h->sentLately, [&](const DpHandle::Sent& s) { return now - s.at > keep; });
    if (h->sentLately.size() > kKeepMax)
        h->sentLately.erase(h->sentLately.begin(),
                            h->sentLately.begin() + static_cast<std::ptrdiff_t>(h->sentLately.size() - kKeepMax));
}

void KeepWrite(DpHandle* h, uint16_t key, std::vector<uint8_t> value) {
    for (auto& [k, v] : h->ownWritesAgain)
        if (k == key) {
            v = std::move(value);
            return;
        }
    h->ownWritesAgain.emplace_back(key, std::move(value));
}

}  // namespace

uint32_t KeepSent(DpHandle* h, uint16_t to, const uint8_t* data, size_t size) {
    const uint32_t now = Plat_Milliseconds();
    ForgetOld(h, now);
    DpHandle::Sent sent;
    sent.serial = ++h->nextSerial;
    sent.to = to;
    sent.bytes.assign(data, data + size);
    sent.at = now;
    h->sentLately.push_back(std::move(sent));
    return h->nextSerial;
}

bool TakeSerial(DpHandle* h, uint16_t from, uint32_t serial) {
    for (auto& [sender, newest] : h->takenSerial)
        if (sender == from) {
            if (serial <= newest) return false;
            newest = serial;
            return true;
        }
    h->takenSerial.emplace_back(from, serial);
    return true;
}

void KeepOwnWrites(DpHandle* h) {
    for (const DataEntry& e : h->store)
        if (e.player == h->localPlayer && e.outstanding > 0) KeepWrite(h, e.key, e.value);
}

void RepeatAfterElection(DpHandle* h) {
    const bool master = h->role == Role::Master;
    if (!master && !(h->role == Role::Member && h->master && h->master->peer)) return;
    h->repeatPending = false;
    ForgetOld(h, Plat_Milliseconds());
    const uint16_t self = h->localPlayer;
    for (auto& [key, value] : h->ownWritesAgain) {
        if (master) {
            StoreAndPublish(h, self, key, value.data(), value.size(), nullptr);
            continue;
        }
        DataEntry* e = FindOrAddData(h, self, key);
        if (!e) continue;
        e->value = value;
        ++e->outstanding;
        Writer w;
        w.U8(kMsgSetData);
        w.U16(self);
        w.U16(key);
        w.Bytes(value.data(), value.size());
        SendMsg(h, h->master, w);
    }
    size_t again = 0;
    for (const DpHandle::Sent& s : h->sentLately) {
        // The fallen master's own messages have no one to go to.
        if (s.to != 0 && !FindPlayer(h, s.to)) continue;
        ++again;
        if (master) {
            Route(h, self, s.to, true, s.bytes.data(), s.bytes.size(), nullptr, s.serial);
            continue;
        }
        Writer w;
        w.U8(kMsgDataSerial);
        w.U16(self);
        w.U16(s.to);
        w.U32(s.serial);
        w.Bytes(s.bytes.data(), s.bytes.size());
        SendMsg(h, h->master, w);
    }
    if (again || !h->ownWritesAgain.empty())
        Trace("net: %zu messages and %zu own data writes sent again after the election\n", again,
              h->ownWritesAgain.size());
    h->ownWritesAgain.clear();
}

void ForgetSent(DpHandle* h) {
    h->nextSerial = 0;
    h->sentLately.clear();
    h->takenSerial.clear();
    h->ownWritesAgain.clear();
    h->repeatPending = false;
}


// New master: a reliable message for a member that has not rejoined yet waits for it (in order,
// up to the queue limit per member), so that what the new master says at once is not lost to the
// machines still finding it. Unreliable traffic is not held: it would be stale by then.
bool HoldFor(DpHandle* h, uint16_t player, const Writer& w) {
    if (std::find(h->awaiting.begin(), h->awaiting.end(), player) == h->awaiting.end()) return false;
    size_t bytes = 0;
    for (const auto& m : h->held)
        if (m.player == player) bytes += m.bytes.size();
    if (bytes + w.Get().size() > kDpQueueLimit) {
        Trace("net: a message of %zu bytes for player %u dropped: too much is held while it rejoins\n", w.Get().size(),
              static_cast<unsigned>(player));
        return true;
    }
    h->held.push_back({player, w.Get()});
    return true;
}

// New master: what was held for a member that is back goes to it now.
void SendHeld(DpHandle* h, Member* m) {
    for (auto it = h->held.begin(); it != h->held.end();) {
        if (it->player != m->player) {
            ++it;
            continue;
        }
        Writer w;
        w.Bytes(it->bytes.data(), it->bytes.size());
        SendMsg(h, m, w);
        it = h->held.erase(it);
    }
}

}  // namespace netinternal
