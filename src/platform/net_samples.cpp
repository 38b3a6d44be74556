// One valid datagram and session message of each kind, for the fuzz target's seeds.
#include "platform/net.h"
#include "platform/net_wire.h"

using namespace netwire;

// Builds the seeds afresh on each call: the three wire datagrams come first, then the session
// messages. Each name is a distinct label, and the bool tells the fuzz target which door to use.
std::vector<DpSample> dpSamples() {
    std::vector<DpSample> out;
    // Prepends the wire header to the body: two magic bytes, the version, then the kind. The
    // "query" sample is therefore four header bytes plus a four-byte body, eight in all.
    auto datagram = [&](const char* name, uint8_t kind, const Writer& body) {
        Writer w;
        w.U8(kMagic0);
        w.U8(kMagic1);
        w.U8(kVersion);
        w.U8(kind);
        w.Bytes(body.Get().data(), body.Get().size());
        out.push_back(DpSample{name, true, std::string(w.Get().begin(), w.Get().end())});
    };
    // Session messages get no wire header; their first byte is the message kind written by each
    // caller.
    auto message = [&](const char* name, const Writer& w) {
        out.push_back(DpSample{name, false, std::string(w.Get().begin(), w.Get().end())});
    };
    // One description is shared by the answer, join-ok, desc and set-desc samples. Its key bytes
    // are non-zero and its limit is 8. Flags 0x41 | 0x04 give 0x45: joinable is set and the
    // server-room bit 0x08 is clear.
    uint8_t desc[kDpDescSize] = {};
    desc[0] = '_';
    desc[kDpDescKey] = 0x34;
    desc[kDpDescKey + 1] = 0x12;
    desc[kDpDescLimit] = 8;
    desc[kDpDescFlags] = 0x41 | kDpJoinable;
    desc[23] = 'g';
    desc[24] = '1';

    Writer round;
    // The answer below carries the same value as the query.
    round.U32(0x01020305);
    datagram("query", kWireQuery, round);
    Writer answer;
    answer.U32(0x01020305);
    answer.Bytes(desc, sizeof desc);
    datagram("answer", kWireAnswer, answer);
    Writer enet;  // a short ENet-looking datagram: peer id, sent time, one command
    for (uint8_t b : {0xFF, 0xFF, 0x00, 0x10, 0x82, 0xFF, 0x00, 0x01}) enet.U8(b);
    datagram("enet", kWireEnet, enet);

    Writer join;
    join.U8(kMsgJoin);
    // The same two key bytes as the description's, here written through U16.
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
    // Ids 44 and 48 recur across the samples: data is sent from 44, while player-added,
    // player-removed and blob all name 48.
    created.U16(44);
    message("player-created", created);
    Writer added;
    added.U8(kMsgPlayerAdded);
    added.U16(48);
    // Exactly kDpBlobSize bytes come before the name, then one more byte, 0.
    for (int i = 0; i < kDpBlobSize; ++i) added.U8(static_cast<uint8_t>(i));
    added.Text("Cato");
    added.U8(0);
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
    // Unlike blob below, set-blob carries no player id, only the blob bytes 0xF0 to 0xFF.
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
    // To 0, which net.h defines as every other member. The 9 bytes sent are the 8 characters plus
    // their terminating NUL.
    data.U16(0);
    data.Bytes("PC hello", 9);
    message("data", data);
    Writer enable;
    enable.U8(kMsgEnable);
    enable.U8(0);
    message("enable", enable);
    Writer leave;
    leave.U8(kMsgLeave);
    // Leave and keep-alive are just their kind byte.
    message("leave", leave);
    Writer keep;
    keep.U8(kMsgKeepAlive);
    message("keep-alive", keep);
    return out;
}
