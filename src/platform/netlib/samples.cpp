// One valid datagram and session message of each kind, for the fuzz target's seeds.
#include "platform/netlib/dp.h"

#include <enet/enet.h>

#include <cstring>

#include "platform/netlib/wire.h"

using namespace netwire;

// Builds the fuzz seeds in a fixed order: wire datagrams first, marked true, then session
// messages, marked false. Each sample is its raw bytes held in a std::string, with the sample's
// name beside it.
std::vector<DpSample> dpSamples() {
    std::vector<DpSample> out;
    // Puts the four header bytes (the two magic bytes, the wire version and the kind) in front of
    // the body. HandleDatagram checks exactly these before it picks a reader by the kind.
    auto datagram = [&](const char* name, uint8_t kind, const Writer& body) {
        Writer w;
        w.U8(kMagic0);
        w.U8(kMagic1);
        w.U8(kVersion);
        w.U8(kind);
        w.Bytes(body.Get().data(), body.Get().size());
        std::vector<uint8_t> bytes = w.Get();
        // HandleDatagram checks the checksum of every kind except kWireEnet and drops a datagram
        // that fails it. ENet datagrams are therefore left unsealed, and all other kinds are
        // sealed here.
        if (kind != kWireEnet) WireSeal(&bytes);
        out.push_back(DpSample{name, true, std::string(bytes.begin(), bytes.end())});
    };
    // Session messages get no header or seal: their bytes start directly with the message kind.
    auto message = [&](const char* name, const Writer& w) {
        out.push_back(DpSample{name, false, std::string(w.Get().begin(), w.Get().end())});
    };
    // The description starts all zero, and only the fields the readers check are filled.
    // StampedDesc and PlausibleDesc need a nonzero key and own-tail port and kVersion in the
    // stamp's third byte, or the answer, relayed and register samples are dropped.
    uint8_t desc[kDpDescSize] = {};
    desc[0] = '_';
    desc[kDpDescKey] = 0x34;
    desc[kDpDescKey + 1] = 0x12;
    desc[kDpDescLimit] = 8;
    desc[kDpDescFlags] = 0x41 | kDpJoinable;
    desc[23] = 'g';
    desc[24] = '1';
    desc[kDpDescOwnTail] = 0xF3;  // the master's stamp: its port and the wire version
    desc[kDpDescOwnTail + 1] = 0xB9;
    desc[kDpDescOwnTail + 2] = kVersion;

    // Round, cookie, then padding by PadQuery, because PaddedQuery accepts a query only if its
    // length plus the trailer equals kQueryDatagram.
    Writer round;
    round.U32(0x01020305);
    for (size_t i = 0; i < kCookieSize; ++i) round.U8(0);
    PadQuery(round);
    datagram("query", kWireQuery, round);
    Writer answer;
    answer.U32(0x01020305);
    answer.Bytes(desc, sizeof desc);
    datagram("answer", kWireAnswer, answer);
    Writer enet;  // a short ENet-looking datagram: peer id, sent time, one command
    for (uint8_t b : {0xFF, 0xFF, 0x00, 0x10, 0x82, 0xFF, 0x00, 0x01}) enet.U8(b);
    datagram("enet", kWireEnet, enet);
    // A whole ENet connect as ENet sends it (fields big-endian), with its checksum, so that ENet
    // takes it and answers: peer id 0xFFF with the sent-time flag, the time, the checksum, then
    // the acknowledged connect command.
    {
        // The connect is written byte by byte, since ENet reads these fields big-endian and
        // Writer's byte order is not relied on.
        std::vector<uint8_t> c;
        auto be16 = [&](uint16_t v) {
            c.push_back(static_cast<uint8_t>(v >> 8));
            c.push_back(static_cast<uint8_t>(v & 0xFF));
        };
        auto be32 = [&](uint32_t v) {
            be16(static_cast<uint16_t>(v >> 16));
            be16(static_cast<uint16_t>(v & 0xFFFF));
        };
        be16(static_cast<uint16_t>(unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME} | unsigned{ENET_PROTOCOL_MAXIMUM_PEER_ID}));
        be16(0x1234);
        const size_t checksumAt = c.size();
        be32(0);  // a connecting peer's checksum is taken over a zero in its place
        c.push_back(static_cast<uint8_t>(unsigned{ENET_PROTOCOL_COMMAND_CONNECT} | unsigned{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE}));
        c.push_back(0xFF);
        be16(1);
        be16(0);  // outgoing peer id
        c.push_back(0xFF);
        c.push_back(0xFF);
        // The connect command's remaining ten 32-bit fields, each written big-endian.
        for (uint32_t v : {1392u, 32768u, 2u, 0u, 0u, 5000u, 2u, 2u, 0x5EED1234u, 0u}) be32(v);
        ENetBuffer buffer;
        buffer.data = c.data();
        buffer.dataLength = c.size();
        // The checksum is taken over the whole datagram with zero in its slot. It is then copied
        // in with memcpy, in the byte order enet_crc32 returns, not through be32.
        const enet_uint32 checksum = enet_crc32(&buffer, 1);
        std::memcpy(c.data() + checksumAt, &checksum, sizeof checksum);
        Writer connect;
        connect.Bytes(c.data(), c.size());
        datagram("enet-connect", kWireEnet, connect);
    }
    // The second field is a sent time. TakeServerAnswer reports ping as the current time minus the
    // echoed value, so the answer sample echoes the same 123456.
    Writer serverQuery;
    serverQuery.U32(0x01020306);
    serverQuery.U32(123456);
    PadQuery(serverQuery);
    datagram("server-query", kWireServerQuery, serverQuery);
    // TakeServerAnswer drops an answer with an empty name, a zero key, more than kMaxPlayers
    // players, or bytes after the name. Here the count is 2, the key 0x4321, and the name is last.
    Writer serverAnswer;
    serverAnswer.U32(0x01020306);
    serverAnswer.U32(123456);
    serverAnswer.U16(2);
    serverAnswer.U16(0x4321);
    serverAnswer.Text("Gravenholt");
    datagram("server-answer", kWireServerAnswer, serverAnswer);
    // Description then cookie and nothing more, as TakeRegistration reads it. Any extra byte makes
    // AtEnd fail.
    Writer registerGame;
    registerGame.Bytes(desc, sizeof desc);
    for (size_t i = 0; i < kCookieSize; ++i) registerGame.U8(0);
    datagram("register", kWireRegister, registerGame);
    // TakeRelayed drops a zero ip or port, so both fields are nonzero here.
    Writer relayed;
    relayed.U32(0x01020305);
    relayed.U32(0x0100007F);
    relayed.U16(47603);
    relayed.Bytes(desc, sizeof desc);
    datagram("relayed", kWireRelayed, relayed);
    Writer roster;
    roster.U32(0x01020307);
    roster.U16(0x1234);
    for (size_t i = 0; i < kCookieSize; ++i) roster.U8(0);
    PadQuery(roster);
    // Padded like the query, because AnswerRoster also requires PaddedQuery.
    datagram("roster", kWireRoster, roster);
    Writer cookie;
    cookie.U32(0x01020305);
    for (size_t i = 0; i < kCookieSize; ++i) cookie.U8(static_cast<uint8_t>(0xA0 + i));
    datagram("cookie", kWireCookie, cookie);
    Writer left;
    left.U16(0x1234);
    left.U16(44);
    datagram("left", kWireLeft, left);
    // TakeRosterAnswer rejects repeated ids, zero, kDpNoPlayer and ids above kMaxPlayerId. The two
    // ids 40 and 44 are distinct, and the count byte 2 matches the entries that follow.
    Writer rosterAnswer;
    rosterAnswer.U32(0x01020307);
    rosterAnswer.U16(0x1234);
    rosterAnswer.U8(2);
    for (const uint16_t id : {uint16_t(40), uint16_t(44)}) {
        rosterAnswer.U16(id);
        for (int i = 0; i < kDpBlobSize; ++i) rosterAnswer.U8(static_cast<uint8_t>(id + i));
        rosterAnswer.Text(id == 40 ? "Ann" : "Bea");
    }
    datagram("roster-answer", kWireRosterAnswer, rosterAnswer);

    // Each session message begins with its kind byte, followed by that kind's fields.
    Writer join;
    join.U8(kMsgJoin);
    join.U16(0x1234);
    message("join", join);
    Writer joinOk;
    joinOk.U8(kMsgJoinOk);
    joinOk.Bytes(desc, sizeof desc);
    message("join-ok", joinOk);
    Writer refused;
    refused.U8(kMsgJoinRefused);
    refused.U8(2);
    message("join-refused", refused);
    Writer create;
    create.U8(kMsgCreatePlayer);
    create.Text("Bea");
    message("create-player", create);
    Writer created;
    created.U8(kMsgPlayerCreated);
    created.U16(44);
    created.Text("Bea");
    for (int i = 0; i < 16; ++i) created.U8(static_cast<uint8_t>(i * 5));
    message("player-created", created);
    Writer challenge;
    challenge.U8(kMsgChallenge);
    for (int i = 0; i < 16; ++i) challenge.U8(static_cast<uint8_t>(i * 11));
    message("challenge", challenge);
    Writer proof;
    proof.U8(kMsgProof);
    for (int i = 0; i < 32; ++i) proof.U8(static_cast<uint8_t>(i * 7));
    message("proof", proof);
    Writer added;
    added.U8(kMsgPlayerAdded);
    added.U16(48);
    for (int i = 0; i < kDpBlobSize; ++i) added.U8(static_cast<uint8_t>(i));
    added.Text("Cato");
    added.U8(0);
    added.U32(0x0100007F);  // 127.0.0.1
    added.U16(47602);
    for (int i = 0; i < 32; ++i) added.U8(static_cast<uint8_t>(i * 3));
    message("player-added", added);
    Writer removed;
    removed.U8(kMsgPlayerRemoved);
    removed.U16(48);
    message("player-removed", removed);
    Writer descMsg;
    descMsg.U8(kMsgDesc);
    descMsg.Bytes(desc, sizeof desc);
    message("desc", descMsg);
    Writer setDesc;
    setDesc.U8(kMsgSetDesc);
    setDesc.Bytes(desc, sizeof desc);
    message("set-desc", setDesc);
    Writer setBlob;
    setBlob.U8(kMsgSetBlob);
    for (int i = 0; i < kDpBlobSize; ++i) setBlob.U8(static_cast<uint8_t>(0xF0 + i));
    message("set-blob", setBlob);
    Writer blob;
    blob.U8(kMsgBlob);
    blob.U16(48);
    for (int i = 0; i < kDpBlobSize; ++i) blob.U8(static_cast<uint8_t>(i * 3));
    message("blob", blob);
    Writer data;
    data.U8(kMsgData);
    data.U16(44);
    data.U16(0);
    // Nine bytes: the eight characters of "PC hello" plus the string's terminating zero.
    data.Bytes("PC hello", 9);
    message("data", data);
    Writer dataSerial;
    dataSerial.U8(kMsgDataSerial);
    dataSerial.U16(44);
    dataSerial.U16(0);
    // TakeSerial takes a serial only if it is above the newest already taken from that sender.
    // Serial 7 from player 44 is taken the first time, and a second copy returns false.
    dataSerial.U32(7);
    dataSerial.Bytes("PC hello", 9);
    message("data-serial", dataSerial);
    Writer enable;
    enable.U8(kMsgEnable);
    enable.U8(0);
    message("enable", enable);
    Writer setData;
    setData.U8(kMsgSetData);
    setData.U16(44);
    setData.U16(13);
    // The data value is 32 bytes, each with the top bit set over its index: 0x80 through 0x9F.
    for (int i = 0; i < 32; ++i) setData.U8(static_cast<uint8_t>(0x80 | i));
    message("set-data", setData);
    Writer playerData;
    playerData.U8(kMsgPlayerData);
    playerData.U16(48);
    playerData.U16(19);
    playerData.U32(3);
    playerData.U8(0);
    playerData.U32(2);
    message("player-data", playerData);
    Writer destroy;
    destroy.U8(kMsgDestroy);
    destroy.U16(48);
    message("destroy", destroy);
    Writer ping;
    ping.U8(kMsgPing);
    ping.U16(44);
    ping.U16(40);
    ping.U32(7);
    ping.U8(0);
    message("ping", ping);
    Writer rejoin;
    rejoin.U8(kMsgRejoin);
    rejoin.U16(0x1234);
    rejoin.U16(48);
    for (int i = 0; i < 16; ++i) rejoin.U8(static_cast<uint8_t>(i * 13));
    message("rejoin", rejoin);
    Writer rejoinOk;
    rejoinOk.U8(kMsgRejoinOk);
    rejoinOk.Bytes(desc, sizeof desc);
    // The count byte 2 is followed by exactly two player ids, 44 and 48.
    rejoinOk.U8(2);
    rejoinOk.U16(44);
    rejoinOk.U16(48);
    message("rejoin-ok", rejoinOk);
    // Last: a leave ends the phantom sessions the samples above were read in.
    Writer leave;
    leave.U8(kMsgLeave);
    message("leave", leave);
    Writer keep;
    keep.U8(kMsgKeepAlive);
    message("keep-alive", keep);
    Writer loading;
    loading.U8(kMsgLoading);
    loading.U8(1);
    message("loading", loading);
    return out;
}

// Returns the list dpSamples builds; each call builds the whole list again.
std::vector<DpSample> NetLib_Samples() { return dpSamples(); }
