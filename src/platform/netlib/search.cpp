// Search: sessions and lobby servers found with plain UDP queries and answered from the public
// socket, and the lobby server's own side.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
// Datagrams on the public port.

namespace netinternal {

// A lobby server's room serves every game type: only its class is matched.
bool FilterMatches(const DpHandle* h, const uint8_t* desc) {
    if (!h->enumFiltered) return true;
    if (desc[0] != h->enumFilter[0]) return false;
    return (desc[kDpDescFlags] & kDpServerRoom) || U16At(desc + 13) == U16At(h->enumFilter + 13);
}

void NoteSession(DpHandle* h, uint16_t key, const Addr& from) {
    for (auto& known : h->knownSessions)
        if (known.first == key) {
            known.second = from;
            return;
        }
    if (h->knownSessions.size() >= 256) h->knownSessions.erase(h->knownSessions.begin());
    h->knownSessions.emplace_back(key, from);
}

void ReportSession(DpHandle* h, const uint8_t* desc) {
    const uint16_t key = U16At(desc + kDpDescKey);
    if (!h->enumerating || !FilterMatches(h, desc)) return;
    if (std::find(h->enumSeen.begin(), h->enumSeen.end(), key) != h->enumSeen.end()) return;
    h->enumSeen.push_back(key);
    h->enumLastNews = Plat_Milliseconds();
    QueueSessionCallback(h, h->enumCallback, h->enumContext, desc);
}

void NoteServer(DpHandle* h, const std::string& name, const Addr& from, uint16_t key, uint16_t players) {
    for (auto& known : h->knownServers)
        if (known.name == name) {
            known.addr = from;
            known.key = key;
            known.players = players;
            return;
        }
    if (h->knownServers.size() >= 64) h->knownServers.erase(h->knownServers.begin());
    h->knownServers.push_back({name, from, key, players});
}

int RoomPlayers(const DpHandle* h) { return static_cast<int>(h->players.size()); }

// A description a master sent: it carries the master's stamp (the wire version at 94) and a key.
// Anything else in its place is another datagram's bytes, not a game to list or join.
bool StampedDesc(const uint8_t* desc) { return desc[kDpDescOwnTail + 2] == kVersion && U16At(desc + kDpDescKey) != 0; }

// Search answers carry no checksum of their own (ENet traffic does), so a stamped description is
// also held to what a master can send: no more players than its limit or the library's, and its
// own port. A copy mutated on the wire fails here rather than being listed until the next search.
bool PlausibleDesc(const uint8_t* desc) {
    const uint16_t limit = U16At(desc + kDpDescLimit), current = U16At(desc + kDpDescCurrent);
    // A game can hold more players than its limit (its host lowered the limit with players in it):
    // still listed, as full; only what no game can hold is dropped.
    return StampedDesc(desc) && limit <= kMaxPlayers && current <= kMaxPlayers && U16At(desc + kDpDescOwnTail) != 0;
}

// ---------------------------------------------------------------------------------------------
// Cookies: what a machine hands a stranger's address so that the address can show it is really
// there (it hears this machine's answers) before it gets more than a few times what it sent.

std::array<uint8_t, kCookieSize> MakeCookie(DpHandle* h, const Addr& a, uint32_t epoch) {
    if (!h->cookieSecretSet) {
        std::random_device device;
        for (uint8_t& b : h->cookieSecret) b = static_cast<uint8_t>(device());
        h->cookieSecretSet = true;
    }
    Sha256 hash;
    hash.Add(h->cookieSecret, sizeof h->cookieSecret);
    const uint8_t fields[10] = {static_cast<uint8_t>(a.ip), static_cast<uint8_t>(a.ip >> 8), static_cast<uint8_t>(a.ip >> 16),
                                static_cast<uint8_t>(a.ip >> 24), static_cast<uint8_t>(a.port), static_cast<uint8_t>(a.port >> 8),
                                static_cast<uint8_t>(epoch), static_cast<uint8_t>(epoch >> 8), static_cast<uint8_t>(epoch >> 16),
                                static_cast<uint8_t>(epoch >> 24)};
    hash.Add(fields, sizeof fields);
    const auto digest = hash.Finish();
    std::array<uint8_t, kCookieSize> cookie{};
    std::memcpy(cookie.data(), digest.data(), cookie.size());
    return cookie;
}

// A cookie holds for the epoch it was made in and the next.
bool CookieHolds(DpHandle* h, const Addr& from, const uint8_t* cookie) {
    const uint32_t epoch = Plat_Milliseconds() / kCookieEpochMs;
    for (uint32_t e : {epoch, epoch - 1})
        if (std::memcmp(MakeCookie(h, from, e).data(), cookie, kCookieSize) == 0) return true;
    return false;
}

void SendCookie(DpHandle* h, const Addr& to, uint32_t round) {
    Writer w;
    w.U32(round);
    const auto cookie = MakeCookie(h, to, Plat_Milliseconds() / kCookieEpochMs);
    w.Bytes(cookie.data(), cookie.size());
    WireSend(h, to, kWireCookie, w.Get().data(), w.Get().size());
}

void KeepCookie(DpHandle* h, const Addr& from, const uint8_t* cookie) {
    for (auto& c : h->cookies)
        if (c.first == from) return std::memcpy(c.second.data(), cookie, kCookieSize), void();
    if (h->cookies.size() >= kMaxCookies) h->cookies.erase(h->cookies.begin());
    h->cookies.emplace_back(from, std::array<uint8_t, kCookieSize>{});
    std::memcpy(h->cookies.back().second.data(), cookie, kCookieSize);
}

std::array<uint8_t, kCookieSize> CookieOf(const DpHandle* h, const Addr& to) {
    for (const auto& c : h->cookies)
        if (c.first == to) return c.second;
    return {};
}

// A query of the padded size, whatever its padding holds.
bool PaddedQuery(Reader& r) {
    r.Bytes(r.Left());
    return r.Ok() && r.Size() + kTrailerSize == kQueryDatagram;
}

// A datagram of another version of the wire: the two copies cannot talk. Its sender hears this
// copy's version (a notice no bigger than what it sent, and at most once a second per address)
// unless it was such a notice itself; a join waiting on that machine fails at once and says why,
// instead of waiting for an answer that cannot come.
void OtherVersion(DpHandle* h, const Addr& from, const uint8_t* data, size_t size) {
    char why[80];
    std::snprintf(why, sizeof why, "wire version %u, this copy speaks %u", static_cast<unsigned>(data[2]),
                  static_cast<unsigned>(kVersion));
    DropDatagram(h, from, size, why);
    const bool notice = data[3] == kWireVersion;
    if (notice && h->role == Role::Opening && from == h->masterAddr) {
        Trace("net: the join failed: the session's master speaks wire version %u, this copy %u\n",
              static_cast<unsigned>(data[2]), static_cast<unsigned>(kVersion));
        h->openFailure = kDpOtherVersion;
        FailPending(h);
        ResetPeers(h);
        ResetSession(h);
        return;
    }
    if (notice || size < kHeaderSize + kTrailerSize) return;
    const uint32_t now = Plat_Milliseconds();
    for (auto& told : h->toldVersion)
        if (told.first == from) {
            if (now - told.second < 1000) return;
            told.second = now;
            return WireSend(h, from, kWireVersion, nullptr, 0);
        }
    if (h->toldVersion.size() >= 16) h->toldVersion.erase(h->toldVersion.begin());
    h->toldVersion.emplace_back(from, now);
    WireSend(h, from, kWireVersion, nullptr, 0);
}

namespace {

// A description's game name, up to its zero.
std::string DescName(const uint8_t* desc) {
    const char* name = reinterpret_cast<const char*>(desc + kDpDescName);
    return std::string(name, strnlen(name, kDpDescNameSize));
}

// Each reads one datagram kind and acts on it: false when it fails its checks, so that it is
// dropped and counted as such.
bool PassToEnet(DpHandle* h, const Addr& from, const uint8_t* data, size_t size, Reader& r) {
    // ENet checks its own datagrams (with a checksum); too short to be one is ours to drop.
    if (r.Left() < 4) return false;
    Link* link = FindLinkByRemote(h, from);
    if (!link) {
        // Only a whole connect (ENet's peer id 0xFFF) whose checksum holds opens a link: ENet
        // takes nothing else from an address it has no peer at, and garbage from many ports
        // would fill the link table and shut out the machines that really join.
        if (const char* why = EnetConnectFault(h, data + kHeaderSize, size - kHeaderSize)) {
            DropDatagram(h, from, size, why);
            return true;
        }
        link = LinkFor(h, from, true);
    }
    if (!link) return false;
    const uint32_t now = Plat_Milliseconds();
    DatagramBudget::Window ended;
    const bool passes = link->budget.Take(now, kLinkDatagramsPerSecond, kLinkDatagramsPerSecondFlooding, &ended);
    if (ended.arrived) EndLinkWindow(h, *link, ended);
    if (!passes) {
        ++h->budgetDropped;
        return true;  // counted, and said once a second for the link (EndLinkWindow)
    }
    link->lastUsed = now;
    SendTo(link->fd, Addr{h->enetAddr.ip, h->enetAddr.port}, data + kHeaderSize, size - kHeaderSize);
    return true;
}

bool AnswerQuery(DpHandle* h, const Addr& from, Reader& r) {
    const uint32_t round = r.U32();
    const uint8_t* cookie = r.Bytes(kCookieSize);
    if (!PaddedQuery(r)) return false;
    if (h->role != Role::Master) return true;
    StampDesc(h);
    Writer w;
    w.U32(round);
    w.Bytes(h->desc, kDpDescSize);
    WireSend(h, from, kWireAnswer, w.Get().data(), w.Get().size());
    // A lobby server also tells of the games its clients host, once the asker showed it is
    // at its address: many answers to one forged query would flood that address.
    if (h->serving && !h->registered.empty() && !CookieHolds(h, from, cookie)) {
        SendCookie(h, from, round);
        return true;
    }
    if (h->serving)
        for (const auto& g : h->registered) {
            Writer relayed;
            relayed.U32(round);
            relayed.U32(g.addr.ip);
            relayed.U16(g.addr.port);
            relayed.Bytes(g.desc, kDpDescSize);
            WireSend(h, from, kWireRelayed, relayed.Get().data(), relayed.Get().size());
        }
    return true;
}

bool AnswerServerQuery(DpHandle* h, const Addr& from, Reader& r) {
    const uint32_t round = r.U32();
    const uint32_t stamp = r.U32();
    if (!PaddedQuery(r)) return false;
    if (!h->serving) return true;
    Writer w;
    w.U32(round);
    w.U32(stamp);
    w.U16(static_cast<uint16_t>(RoomPlayers(h)));
    w.U16(U16At(h->desc + kDpDescKey));
    w.Text(h->serverName);
    WireSend(h, from, kWireServerAnswer, w.Get().data(), w.Get().size());
    return true;
}

bool TakeServerAnswer(DpHandle* h, const Addr& from, Reader& r) {
    const uint32_t round = r.U32();
    const uint32_t stamp = r.U32();
    const uint16_t players = r.U16();
    const uint16_t key = r.U16();
    const std::string name = r.Text(kDpMaxServerName);
    if (!r.AtEnd() || name.empty() || key == 0 || players > kMaxPlayers) return false;
    NoteServer(h, name, from, key, players);
    if (h->serverEnum && round == h->serverRound &&
        std::find(h->serversSeen.begin(), h->serversSeen.end(), name) == h->serversSeen.end()) {
        h->serversSeen.push_back(name);
        h->serverLastNews = Plat_Milliseconds();
        Event e;
        e.kind = Event::Server;
        e.serverCallback = h->serverCallback;
        e.context = h->serverContext;
        e.hasDesc = true;
        std::snprintf(e.server.name, sizeof e.server.name, "%s", name.c_str());
        e.server.ping = static_cast<int32_t>(Plat_Milliseconds() - stamp);
        e.server.players = players;
        PushEvent(h, std::move(e));
    }
    return true;
}

bool TakeRegistration(DpHandle* h, const Addr& from, size_t size, Reader& r) {
    const uint8_t* desc = r.Bytes(kDpDescSize);
    const uint8_t* cookie = r.Bytes(kCookieSize);
    if (!r.AtEnd()) return false;
    if (!h->serving) return true;
    const uint16_t key = U16At(desc + kDpDescKey);
    if (!PlausibleDesc(desc) || (desc[kDpDescFlags] & kDpServerRoom)) return false;
    // A listing is made only by an address that is really there: one that sent back the
    // cookie it was given. Forged senders would otherwise fill the list from many addresses.
    if (!CookieHolds(h, from, cookie)) {
        SendCookie(h, from, 0);
        return true;
    }
    // A listing is its registrant's: only the address that made it changes it (a master
    // re-registers from its one port), and one machine holds a few listings at most.
    // One game of a name at a time: a newcomer could not tell two apart, nor "g4" from "G4",
    // "g 4" or "g4 (2)". The registrant is told, so that its host knows it is not listed.
    DpHandle::Registered* slot = nullptr;
    int fromMachine = 0;
    for (auto& g : h->registered) {
        if (g.addr == from) slot = &g;
        else if (U16At(g.desc + kDpDescKey) == key) {
            DropDatagram(h, from, size, "a game listed from another address has that key");
            return true;
        } else if ((g.desc[kDpDescFlags] & kDpLobbyRoom) == (desc[kDpDescFlags] & kDpLobbyRoom) &&
                   Text_SameGameName(DescName(g.desc), DescName(desc))) {
            DropDatagram(h, from, size, "a game of that name is listed from another address");
            Writer refusal;
            refusal.U16(key);
            refusal.U8(1);
            WireSend(h, from, kWireRegisterRefused, refusal.Get().data(), refusal.Get().size());
            return true;
        }
        if (g.addr.ip == from.ip) ++fromMachine;
    }
    if (!slot) {
        if (fromMachine >= static_cast<int>(kMaxRegisteredPerAddress)) {
            DropDatagram(h, from, size, "its address lists as many games as it may");
            return true;
        }
        // Half the list is kept for machines' first games: a machine that lists games already
        // adds another only while more than that half is free, so that one machine or a few
        // cannot fill the list and shut out a machine with a game of its own.
        if (fromMachine > 0 && kMaxRegistered - h->registered.size() <= kRegisteredKeptForFirst) {
            DropDatagram(h, from, size, "its address lists games and the rest of the list is kept for others");
            return true;
        }
        if (h->registered.size() >= kMaxRegistered) {
            DropDatagram(h, from, size, "the list of games is full");
            return true;
        }
        h->registered.push_back({});
        slot = &h->registered.back();
    }
    slot->addr = from;
    std::memcpy(slot->desc, desc, kDpDescSize);
    slot->seen = Plat_Milliseconds();
    return true;
}

// The lobby server refuses this machine's listing: said once a session, and the listing is
// asked for again as before (the other game may end).
bool TakeRegisterRefused(DpHandle* h, const Addr& from, Reader& r) {
    const uint16_t key = r.U16();
    const uint8_t reason = r.U8();
    if (!r.AtEnd() || reason != 1) return false;
    if (!Registering(h) || !(from == h->serverAddr) || key != U16At(h->desc + kDpDescKey)) return true;
    if (!h->listingRefused) {
        h->listingRefused = true;
        Trace("net: the lobby server does not list the game \"%s\": a game of that name is listed there already\n",
              Text_Printable(DescName(h->desc).data(), kDpDescNameSize).c_str());
    }
    return true;
}

bool TakeRelayed(DpHandle* h, Reader& r) {
    const uint32_t round = r.U32();
    const uint32_t ip = r.U32();
    const uint16_t port = r.U16();
    const uint8_t* desc = r.Bytes(kDpDescSize);
    if (!r.AtEnd() || ip == 0 || port == 0 || !PlausibleDesc(desc)) return false;
    const uint16_t key = U16At(desc + kDpDescKey);
    NoteSession(h, key, Addr{ip, port});
    if (h->enumerating && round == h->enumRound) ReportSession(h, desc);
    return true;
}

bool AnswerRoster(DpHandle* h, const Addr& from, Reader& r) {
    const uint32_t round = r.U32();
    const uint16_t key = r.U16();
    const uint8_t* cookie = r.Bytes(kCookieSize);
    if (!PaddedQuery(r)) return false;
    if (h->role != Role::Master || key != U16At(h->desc + kDpDescKey)) return true;
    if (!CookieHolds(h, from, cookie)) {
        SendCookie(h, from, round);
        return true;
    }
    Writer w;
    w.U32(round);
    w.U16(key);
    const size_t count = std::min<size_t>(h->players.size(), kMaxRosterListed);
    w.U8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        w.U16(h->players[i].id);
        w.Bytes(h->players[i].blob, kDpBlobSize);
        w.Text(h->players[i].name);
    }
    WireSend(h, from, kWireRosterAnswer, w.Get().data(), w.Get().size());
    return true;
}

bool TakeRosterAnswer(DpHandle* h, Reader& r) {
    const uint32_t round = r.U32();
    const uint16_t key = r.U16();
    const uint8_t count = r.U8();
    std::vector<DpPlayerRecord> records;
    // A master lists 40 players at most, each once, with an id it could have given (the
    // list's end mark among them would cut the list short).
    bool plausible = count <= kMaxRosterListed;
    for (int i = 0; i < count && r.Ok() && plausible; ++i) {
        DpPlayerRecord record{};
        record.id = r.U16();
        const uint8_t* blob = r.Bytes(kDpBlobSize);
        const std::string name = r.Text(kDpMaxName);
        if (!r.Ok()) break;
        plausible = record.id != 0 && record.id != kDpNoPlayer && record.id <= kMaxPlayerId &&
                    std::none_of(records.begin(), records.end(), [&](const auto& o) { return o.id == record.id; });
        std::memcpy(record.blob, blob, kDpBlobSize);
        std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
        records.push_back(record);
    }
    if (!r.AtEnd() || !plausible) return false;
    if (!h->rosterAsking || round != h->rosterRound || key != h->rosterKey) return true;
    h->rosterAsking = false;
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    records.push_back(DpPlayerRecord{});
    records.back().id = kDpNoPlayer;
    for (const auto& record : records) {
        Event e;
        e.kind = Event::PlayerEnum;
        e.enumCallback = h->rosterCallback;
        e.context = h->rosterContext;
        e.record = record;
        PushEvent(h, std::move(e));
    }
    return true;
}

bool TakeLeft(DpHandle* h, const Addr& from, Reader& r) {
    const uint16_t key = r.U16();
    const uint16_t id = r.U16();
    if (!r.AtEnd()) return false;
    HeardLeaving(h, from, key, id);
    return true;
}

bool TakeCookie(DpHandle* h, const Addr& from, Reader& r) {
    r.U32();
    const uint8_t* cookie = r.Bytes(kCookieSize);
    if (!r.AtEnd()) return false;
    // Asked at once again with it (only a machine this one asked is answered). A registration
    // goes again only with a new cookie: never a ping-pong with a server that keeps refusing.
    const bool fresh = std::memcmp(CookieOf(h, from).data(), cookie, kCookieSize) != 0;
    KeepCookie(h, from, cookie);
    if (h->enumerating) SendQueryTo(h, from);
    if (h->rosterAsking && from == h->rosterAddr) SendRosterQuery(h);
    if (fresh && Registering(h) && from == h->serverAddr) SendRegistration(h);
    return true;
}

bool TakeAnswer(DpHandle* h, const Addr& from, Reader& r) {
    const uint32_t round = r.U32();
    const uint8_t* desc = r.Bytes(kDpDescSize);
    if (!r.AtEnd() || !PlausibleDesc(desc)) return false;
    const uint16_t key = U16At(desc + kDpDescKey);
    NoteSession(h, key, from);
    if (h->enumerating && round == h->enumRound) ReportSession(h, desc);
    return true;
}

}  // namespace

void HandleDatagram(DpHandle* h, const Addr& from, const uint8_t* data, size_t size) {
    ++h->counters.datagramsIn;
    h->stats[6][0] += static_cast<uint32_t>(size);
    ++h->stats[6][1];
    if (size > kMaxDatagram) {
        DropDatagram(h, from, size, "too large");
        return;
    }
    if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1) {
        DropDatagram(h, from, size, "not ours");
        return;
    }
    if (data[2] != kVersion) return OtherVersion(h, from, data, size);
    // Our own kinds are read up to their checksum, once it holds.
    size_t length = size;
    if (data[3] != kWireEnet) {
        if (!WireSealed(data, size)) {
            DropDatagram(h, from, size, "checksum failed");
            return;
        }
        length = size - kTrailerSize;
    }
    const uint8_t kind = data[3];
    Reader r(data, length);
    r.Bytes(kHeaderSize);
    bool taken = false;
    switch (kind) {
    case kWireEnet: taken = PassToEnet(h, from, data, size, r); break;
    case kWireQuery: taken = AnswerQuery(h, from, r); break;
    case kWireServerQuery: taken = AnswerServerQuery(h, from, r); break;
    case kWireServerAnswer: taken = TakeServerAnswer(h, from, r); break;
    case kWireRegister: taken = TakeRegistration(h, from, size, r); break;
    case kWireRelayed: taken = TakeRelayed(h, r); break;
    case kWireRoster: taken = AnswerRoster(h, from, r); break;
    case kWireRosterAnswer: taken = TakeRosterAnswer(h, r); break;
    case kWireVersion: taken = r.AtEnd(); break;  // the sender speaks this version too: nothing is wrong
    case kWireLeft: taken = TakeLeft(h, from, r); break;
    case kWireCookie: taken = TakeCookie(h, from, r); break;
    case kWireRegisterRefused: taken = TakeRegisterRefused(h, from, r); break;
    case kWireAnswer: taken = TakeAnswer(h, from, r); break;
    default: break;
    }
    if (taken) return;
    char why[48];
    std::snprintf(why, sizeof why, "kind %u failed its checks", static_cast<unsigned>(kind));
    DropDatagram(h, from, size, why);
}

// ---------------------------------------------------------------------------------------------
// Enumeration.

std::vector<Addr> QueryTargets(DpHandle* h) {
    std::vector<Addr> targets;
    // This machine: through its loopback, or at the one address the handle is bound to.
    const uint32_t self = h->bindIp ? h->bindIp : htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kPortRange; ++i) targets.push_back(Addr{self, static_cast<uint16_t>(h->base + i)});
    if (const char* peers = std::getenv("GRAVENHOLT_NET_PEERS")) {
        std::string list = peers;
        size_t at = 0;
        while (at <= list.size()) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            std::string item = list.substr(at, comma - at);
            at = comma + 1;
            if (item.empty()) continue;
            std::string hostName = item;
            int port = 0;
            const size_t colon = item.rfind(':');
            if (colon != std::string::npos) {
                hostName = item.substr(0, colon);
                port = std::atoi(item.c_str() + colon + 1);
                if (port <= 0 || port > 65535) continue;
            }
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_DGRAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found) continue;
            const uint32_t ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
            if (port) targets.push_back(Addr{ip, static_cast<uint16_t>(port)});
            else
                for (int i = 0; i < kPortRange; ++i) targets.push_back(Addr{ip, static_cast<uint16_t>(h->base + i)});
        }
    }
    if (h->hasServer) targets.push_back(h->serverAddr);
    const char* broadcast = std::getenv("GRAVENHOLT_NET_BROADCAST");
    if (broadcast && std::strcmp(broadcast, "1") == 0) {
        int yes = 1;
        setsockopt(h->fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* i = list; i; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                    !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr)
                    continue;
                const uint32_t ip = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
                for (int p = 0; p < kPortRange; ++p) targets.push_back(Addr{ip, static_cast<uint16_t>(h->base + p)});
            }
            freeifaddrs(list);
        }
    }
    return targets;
}

void SendQueryTo(DpHandle* h, const Addr& to) {
    Writer w;
    w.U32(h->enumRound);
    const auto cookie = CookieOf(h, to);
    w.Bytes(cookie.data(), cookie.size());
    PadQuery(w);
    WireSend(h, to, kWireQuery, w.Get().data(), w.Get().size());
}

void SendQueries(DpHandle* h) {
    for (const Addr& to : QueryTargets(h)) SendQueryTo(h, to);
}

void SendServerQueries(DpHandle* h) {
    Writer w;
    w.U32(h->serverRound);
    w.U32(Plat_Milliseconds());
    PadQuery(w);
    for (const Addr& to : QueryTargets(h)) WireSend(h, to, kWireServerQuery, w.Get().data(), w.Get().size());
}

void SendRosterQuery(DpHandle* h) {
    Writer w;
    w.U32(h->rosterRound);
    w.U16(h->rosterKey);
    const auto cookie = CookieOf(h, h->rosterAddr);
    w.Bytes(cookie.data(), cookie.size());
    PadQuery(w);
    WireSend(h, h->rosterAddr, kWireRoster, w.Get().data(), w.Get().size());
}

bool Registering(const DpHandle* h) {
    return h->hasServer && !h->serving && h->role == Role::Master && !(h->desc[kDpDescFlags] & kDpServerRoom);
}

void SendRegistration(DpHandle* h) {
    StampDesc(h);
    Writer w;
    w.Bytes(h->desc, kDpDescSize);
    const auto cookie = CookieOf(h, h->serverAddr);
    w.Bytes(cookie.data(), cookie.size());
    WireSend(h, h->serverAddr, kWireRegister, w.Get().data(), w.Get().size());
}

void EndRoster(DpHandle* h) {
    h->rosterAsking = false;
    Event e;
    e.kind = Event::PlayerEnum;
    e.enumCallback = h->rosterCallback;
    e.context = h->rosterContext;
    e.record.id = kDpNoPlayer;
    PushEvent(h, std::move(e));
}

void RunServerTimers(DpHandle* h, uint32_t now) {
    if (h->serverEnum) {
        const bool timedOut = h->serverTimeout && now - h->serverStart >= h->serverTimeout;
        const bool quiet = !h->serverTimeout && now - h->serverLastNews >= h->quietMs;
        if (timedOut || quiet) {
            h->serverEnum = false;
            Event e;
            e.kind = Event::Server;
            e.serverCallback = h->serverCallback;
            e.context = h->serverContext;
            e.hasDesc = false;
            PushEvent(h, std::move(e));
        } else if (static_cast<int32_t>(now - h->serverNextQuery) >= 0) {
            h->serverNextQuery = now + kQueryResendMs;
            SendServerQueries(h);
        }
    }
    if (h->rosterAsking) {
        if (static_cast<int32_t>(now - h->rosterDeadline) >= 0) EndRoster(h);
        else if (static_cast<int32_t>(now - h->rosterNextQuery) >= 0) {
            h->rosterNextQuery = now + kQueryResendMs;
            SendRosterQuery(h);
        }
    }
    // A game hosted by a client of a lobby server is announced to the server.
    if (Registering(h) && now - h->lastRegister >= kServerRegisterMs) {
        h->lastRegister = now;
        SendRegistration(h);
    }
    if (h->serving)
        h->registered.erase(std::remove_if(h->registered.begin(), h->registered.end(),
                                           [now](const auto& g) { return now - g.seen > kRegisteredExpireMs; }),
                            h->registered.end());
}

// ---------------------------------------------------------------------------------------------
// Sessions.

}  // namespace netinternal

int dpEnumSessions(DpHandle* h, const uint8_t* filter, int /*flags*/, uint32_t timeoutMs, DpSessionCallback callback,
                   void* context) {
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    if (h->enumerating) QueueSessionCallback(h, h->enumCallback, h->enumContext, nullptr);
    const uint32_t now = Plat_Milliseconds();
    h->enumerating = true;
    h->enumCallback = callback;
    h->enumContext = context;
    h->enumStart = h->enumLastNews = now;
    h->enumTimeout = timeoutMs;
    h->enumNextQuery = now + kQueryResendMs;
    h->enumRound = static_cast<uint32_t>(h->random()) | 1u;
    h->enumFiltered = filter != nullptr;
    if (filter) std::memcpy(h->enumFilter, filter, kDpDescSize);
    h->enumSeen.clear();
    if (h->role == Role::Master) {
        StampDesc(h);
        ReportSession(h, h->desc);
    }
    SendQueries(h);
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// The lobby server.

bool dpValidServerName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > static_cast<size_t>(kDpMaxServerName)) return false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c >= 127) return false;
    }
    return true;
}

bool dpServe(DpHandle* h, const char* name, std::string* error) {
    if (!h) return false;
    h->quiet.valid = false;
    if (!dpValidServerName(name)) {
        if (error) *error = "a server name has 1 to 127 characters, no blanks";
        return false;
    }
    if (h->role != Role::None) {
        if (error) *error = "the handle is in a session already";
        return false;
    }
    uint8_t desc[kDpDescSize] = {};
    desc[0] = '_';
    // The name's field holds 31 characters and its terminator: a longer name is cut there.
    std::memcpy(desc + kDpDescName, name, strnlen(name, kDpDescNameSize - 1));
    h->role = Role::Master;
    std::memcpy(h->desc, desc, kDpDescSize);
    SetU16At(h->desc + kDpDescKey, static_cast<uint16_t>(h->random() | 1u));
    h->desc[kDpDescFlags] = kDpLobbyRoom | kDpServerRoom | kDpJoinable;
    // The room's limit is what the server holds (it has no player of its own), so the lobbies'
    // room list shows its real maximum and not 0.
    SetU16At(h->desc + kDpDescLimit, static_cast<uint16_t>(kMaxPeers - 2));
    StampDesc(h);
    h->serving = true;
    h->serverName = name;
    return true;
}

int dpEnumServersEx(DpHandle* h, uint32_t timeoutMs, uint16_t /*species*/, DpServerCallback callback, void* context) {
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    const uint32_t now = Plat_Milliseconds();
    h->serverEnum = true;
    h->serverCallback = callback;
    h->serverContext = context;
    h->serverStart = h->serverLastNews = now;
    h->serverTimeout = timeoutMs;
    h->serverNextQuery = now + kQueryResendMs;
    h->serverRound = static_cast<uint32_t>(h->random()) | 1u;
    h->serversSeen.clear();
    SendServerQueries(h);
    return kDpOk;
}

int dpEnumServers(DpHandle* h, uint32_t timeoutMs, DpServerCallback callback, void* context) {
    if (!h) return kDpFailed;
    if (callback) return dpEnumServersEx(h, timeoutMs, 0, callback, context);
    // Stops a search: no more answers, not even its end.
    h->serverEnum = false;
    for (auto it = h->events.begin(); it != h->events.end();) {
        if (it->kind == Event::Server) it = h->events.erase(it);
        else ++it;
    }
    return kDpOk;
}

namespace netinternal {

// Waits (pumping) for a server to answer: by name, or any at the given address.
bool LookUpServer(DpHandle* h, const std::string& name, const Addr* at) {
    const uint32_t round = static_cast<uint32_t>(h->random()) | 1u;
    const uint32_t start = Plat_Milliseconds();
    uint32_t nextQuery = start;
    h->knownServers.erase(std::remove_if(h->knownServers.begin(), h->knownServers.end(),
                                         [&](const auto& k) { return (!name.empty() && k.name == name) || (at && k.addr == *at); }),
                          h->knownServers.end());
    while (Plat_Milliseconds() - start < kServerLookUpMs) {
        if (static_cast<int32_t>(Plat_Milliseconds() - nextQuery) >= 0) {
            nextQuery = Plat_Milliseconds() + kQueryResendMs;
            Writer w;
            w.U32(round);
            w.U32(Plat_Milliseconds());
            PadQuery(w);
            if (at) {
                if (at->port) WireSend(h, *at, kWireServerQuery, w.Get().data(), w.Get().size());
                else
                    for (int i = 0; i < kPortRange; ++i)
                        WireSend(h, Addr{at->ip, static_cast<uint16_t>(h->base + i)}, kWireServerQuery, w.Get().data(),
                                 w.Get().size());
            } else {
                for (const Addr& to : QueryTargets(h)) WireSend(h, to, kWireServerQuery, w.Get().data(), w.Get().size());
            }
        }
        // Every handle of the process goes on meanwhile: the server may be one of them.
        for (DpHandle* other : g_handles)
            if (other != h) dpPump(other);
        dpPump(h);
        for (const auto& k : h->knownServers)
            if ((!name.empty() && k.name == name) || (name.empty() && at && (k.addr == *at || (!at->port && k.addr.ip == at->ip)))) {
                h->hasServer = true;
                h->serverAddr = k.addr;
                h->serverKey = k.key;
                return true;
            }
        Plat_Sleep(5);
    }
    return false;
}

}  // namespace netinternal

int dpSetGameServerEx(DpHandle* h, const char* name, uint16_t /*species*/) {
    if (!h || !dpValidServerName(name)) return kDpFailed;
    dpPump(h);
    // A server the last search heard is taken at its word; another is looked for now.
    for (const auto& k : h->knownServers)
        if (k.name == name) {
            h->hasServer = true;
            h->serverAddr = k.addr;
            h->serverKey = k.key;
            return kDpOk;
        }
    return LookUpServer(h, name, nullptr) ? kDpOk : kDpFailed;
}

int dpSetGameServer(DpHandle* h, const char* address) {
    if (!h || !address || !*address) return kDpFailed;
    h->quiet.valid = false;
    std::string host = address;
    int port = 0;
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
        if (port <= 0 || port > 65535) return kDpFailed;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return kDpFailed;
    const Addr at{reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr, static_cast<uint16_t>(port)};
    freeaddrinfo(found);
    return LookUpServer(h, "", &at) ? kDpOk : kDpFailed;
}
