// The session library's byte layouts: explicit little-endian fields, every read checked against
// what arrived. Internal to src/platform/netlib/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <enet/enet.h>
#include <string>
#include <vector>

namespace netwire {

class Writer {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v & 0xFF));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
    // Out of line (wire.cpp): inlined after a run of U8s, GCC's object-size checks follow growth
    // paths the vector never takes and warn of overflows that cannot happen.
    void Bytes(const void* data, size_t size);
    // A short text: an 8-bit length, then the characters.
    void Text(const std::string& text) {
        U8(static_cast<uint8_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }
    std::vector<uint8_t>& Get() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads fields in order; a read past the end sets the failure and gives zeros, so a caller checks
// Ok() (and, for fixed layouts, AtEnd()) once after its reads.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8() {
        if (!Need(1)) return 0;
        return m_data[m_at++];
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(m_data[m_at] | (m_data[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(m_data[m_at + i]) << (8 * i);
        m_at += 4;
        return v;
    }
    // Null (and failure) when fewer than size bytes are left.
    const uint8_t* Bytes(size_t size) {
        if (!Need(size)) return nullptr;
        const uint8_t* p = m_data + m_at;
        m_at += size;
        return p;
    }
    // A short text of at most maxLength characters, without NULs.
    std::string Text(size_t maxLength) {
        const size_t length = U8();
        if (length > maxLength) {
            m_ok = false;
            return {};
        }
        const uint8_t* p = Bytes(length);
        if (!p) return {};
        std::string text(reinterpret_cast<const char*>(p), length);
        if (text.find('\0') != std::string::npos) m_ok = false;
        return text;
    }
    size_t Left() const { return m_size - m_at; }
    size_t Size() const { return m_size; }
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_at == m_size; }

private:
    bool Need(size_t size) {
        if (!m_ok || m_size - m_at < size) {
            m_ok = false;
            return false;
        }
        return true;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

inline uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void SetU16At(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Every datagram on a handle's port: "GV", the wire version, the kind, then the kind's body. A
// datagram of any kind but a carried ENet one (which ENet checksums itself) ends in the 32-bit
// CRC of everything before it: a search answer mutated on the wire would otherwise list a game
// with a wrong mission checksum, player count or address.
constexpr uint8_t kMagic0 = 'G';
constexpr uint8_t kMagic1 = 'V';
constexpr uint8_t kVersion = 3;
constexpr size_t kHeaderSize = 4;
constexpr size_t kTrailerSize = 4;
enum WireKind : uint8_t {
    kWireEnet = 1,    // body: one ENet datagram between two members
    kWireQuery = 2,   // body: 32-bit enumeration round
    kWireAnswer = 3,  // body: 32-bit round, the 95-byte session description
    kWireServerQuery = 4,   // body: 32-bit round, 32-bit sender's time stamp
    kWireServerAnswer = 5,  // body: round, stamp echoed, 16-bit players, 16-bit room key, name (text)
    kWireRegister = 6,      // client -> server: the description of a session the client masters, the
                            // cookie the server gave the client's address (zeros: none yet)
    kWireRelayed = 7,       // server -> client: round, IPv4 address, 16-bit port, a registered description
    kWireRoster = 8,        // body: 32-bit round, 16-bit session key
    kWireRosterAnswer = 9,  // body: round, key, 8-bit count, per player: 16-bit id, 16-byte blob, name (text)
    kWireCookie = 10,       // answer to a query that needs one: round, the asker's 8-byte cookie
    kWireVersion = 11,      // to a datagram of another wire version: nothing (this one's version is in the header)
    kWireLeft = 12,         // a leaver to machines it has no link to: 16-bit session key, 16-bit its player
    // server -> a registering client: 16-bit session key, 8-bit reason (1: a game of a name that
    // reads as its name is listed from another address); its game is not listed
    kWireRegisterRefused = 13,
};

// Queries (kinds 2, 4 and 8) are padded with zeros to this size, so that what a machine answers
// a stranger at once is no more than a few times what it was sent. An answer that may be larger
// (a lobby server's games, a session's players) goes only to an address that proved it is
// really there: it sent back the cookie a kWireCookie gave it. Kind 2 carries the cookie (zeros:
// none) after its round, kind 8 after its key.
constexpr size_t kQueryDatagram = 48;
constexpr size_t kCookieSize = 8;
inline void PadQuery(Writer& w) {
    while (w.Get().size() + kHeaderSize + kTrailerSize < kQueryDatagram) w.U8(0);
}

inline uint32_t WireCrc(const uint8_t* data, size_t size) {
    ENetBuffer piece;
    piece.data = const_cast<uint8_t*>(data);
    piece.dataLength = size;
    return enet_crc32(&piece, 1);
}
// Appends the checksum of what the datagram holds so far.
inline void WireSeal(std::vector<uint8_t>* bytes) {
    const uint32_t crc = WireCrc(bytes->data(), bytes->size());
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>((crc >> (8 * i)) & 0xFF));
}
// Whether the datagram ends in the checksum of what comes before it.
inline bool WireSealed(const uint8_t* data, size_t size) {
    if (size < kHeaderSize + kTrailerSize) return false;
    const uint8_t* t = data + size - kTrailerSize;
    const uint32_t sent = uint32_t{t[0]} | uint32_t{t[1]} << 8 | uint32_t{t[2]} << 16 | uint32_t{t[3]} << 24;
    return WireCrc(data, size - kTrailerSize) == sent;
}

// Session messages inside ENet packets: a type byte, then the type's fields.
enum MsgType : uint8_t {
    kMsgJoin = 1,           // joiner -> master: 16-bit session key
    kMsgJoinOk = 2,         // master -> joiner: the description
    kMsgJoinRefused = 3,    // master -> joiner: 8-bit reason (1 unknown, 2 locked, 3 full, 4 password,
                            // 5 the joiner's machine was kicked out of the game)
    kMsgCreatePlayer = 4,   // member -> master: name (text)
    kMsgPlayerCreated = 5,  // master -> member: 16-bit id (64001: refused), the name given (text),
                            // 16-byte rejoin secret
    kMsgPlayerAdded = 6,    // master -> members: 16-bit id, 16-byte blob, name (text), 8-bit master
                            // flag, 32-bit address, 16-bit port, 32-byte hash of the rejoin secret
    kMsgPlayerRemoved = 7,  // master -> members: 16-bit id
    kMsgDesc = 8,           // master -> members: the description
    kMsgSetDesc = 9,        // member -> master: a description; refused (the master alone sets it)
    kMsgSetBlob = 10,       // member -> master: 16-byte blob of the sender's player
    kMsgBlob = 11,          // master -> members: 16-bit id, 16-byte blob
    kMsgData = 12,          // either way: 16-bit from, 16-bit to, 1..1024 bytes of message
    // Either way, reliable: as kMsgData with the sender's 32-bit serial after to. The serial
    // counts up per sending player: a receiver takes each serial once (after a master's fall the
    // survivors send their last messages again through the new one).
    kMsgDataSerial = 30,
    kMsgEnable = 13,        // member -> master: 8-bit flag; refused (the master alone sets it)
    kMsgLeave = 14,         // either way: the sender leaves the session
    kMsgKeepAlive = 15,     // either way, unreliable: nothing else was sent for a second
    kMsgSetData = 16,       // member -> master: 16-bit player, 16-bit key, 0..1014 bytes
    kMsgPlayerData = 17,    // master -> members: player, key, 32-bit version, 8-bit kind, data
    kMsgDestroy = 18,       // member -> master: 16-bit player to remove
    kMsgPing = 19,          // either way: 16-bit from, 16-bit to, 32-bit token, 8-bit 1 = answer
    kMsgRejoin = 20,        // member -> new master: 16-bit session key, 16-bit player, its secret
    kMsgRejoinOk = 21,      // new master -> member: the description, 8-bit count, 16-bit ids
    kMsgLoading = 22,       // either way: 8-bit 1 = the sender is loading its mission, 0 = done
    kMsgChallenge = 23,     // master -> joiner of a session with a password: 16 random bytes
    kMsgProof = 24,         // joiner -> master: SHA-256 of the challenge, the key, the check text
    // master -> members: a kicked machine's 32-bit address and 16-bit port (0: every port of the
    // address), kept out of the game by whichever machine masters it from then on
    kMsgKickedOut = 25,
};

}  // namespace netwire
