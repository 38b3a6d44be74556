/*
 * Tests the game-object network layer: outgoing commands, incoming records, class-name codes,
 * publish and refresh timing, broadcast sends, player names, kill reports, registration,
 * take-overs and ghost markers. The fixture installs capture-free lambdas into the network seam,
 * and those lambdas record every call into the file-level globals below. SetUp resets those
 * globals so each test starts from empty. Each test then drives object methods and compares what
 * the seam recorded. NetGhostTest also opens flat terrain so that a ghost's update has light bytes
 * to change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/registration.h"
#include "fun3d/objectnet.h"
#include "fun3d/objectslot.h"
#include "fun3d_fixture.h"
#include "net/netobjects.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "support/data_root_fixture.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// One captured sendMessage call: the destination player and a copy of the payload, so it can be
// checked after the sender's buffer is gone.
struct Sent {
    uint16_t to;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;
// Value the fake send returns; a nonzero value acts as a failed send, as 7 does in the broadcast
// test.
int g_sendResult = 0;
int g_refreshes = 0;
bool g_networkGame = false;
// Kept in call order, because the registration test compares the exact sequence.
std::vector<NetObject*> g_registered;
std::vector<std::pair<uint16_t, uint16_t>> g_kills;

// An object that notes the class state handed to it.
class StateProbe : public GameObject {
public:
    using GameObject::GameObject;
    // Copies the bytes, so a test can check how many state bytes each call was handed.
    void UnpackNetExtra(const uint8_t* data, int32_t length) override {
        calls.push_back(std::vector<uint8_t>(data, data + length));
    }
    std::vector<std::vector<uint8_t>> calls;
};

// Reads four bytes as a little-endian word: bytes 42 00 03 00 give 0x00030042. The top byte is
// widened to uint32_t before its 24-bit shift, so a byte of 0x80 or more does not land in the sign
// bit of an int.
uint32_t LittleWord(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class ObjectNetTest : public Fun3dFixture {
protected:
    // The base setup must run first. The globals are static and outlive each test, so they are
    // reset here before the seam is pointed at them.
    void SetUp() override {
        Fun3dFixture::SetUp();
        g_sent.clear();
        g_sendResult = 0;
        g_refreshes = 0;
        g_networkGame = true;
        g_registered.clear();
        g_kills.clear();
        NetSeam& net = Seam_Net();
        net.isNetworkGame = [] { return g_networkGame; };
        net.sendMessage = [](uint16_t to, const uint8_t* data, int size) {
            g_sent.push_back({to, std::vector<uint8_t>(data, data + size)});
            return g_sendResult;
        };
        net.refreshByteRate = [] { ++g_refreshes; };
        net.registerObject = [](NetObject* object) { g_registered.push_back(object); };
        // Only player 3 has a name, so every other id yields nullptr.
        net.playerName = [](uint16_t player) -> const char* { return player == 3 ? "Kestrel" : nullptr; };
        net.reportKill = [](uint16_t victim, uint16_t killer) { g_kills.emplace_back(victim, killer); };
    }
};

// Of the four cases, only a remote-owned object that has an owner, inside a network game, sends
// anything. The record is 22 bytes: 'C','O', then netId at 2, command at 6, target id at 10,
// parameter at 14, and x and z as int16 at 18 and 20.
TEST_F(ObjectNetTest, ACommandGoesToTheRemoteOwnerAsCO) {
    GameObjectClass& cls = NewClass();
    struct Case {
        const char* what;
        int32_t ownership;
        uint16_t owner;
        bool network;
        bool sends;
    };
    const Case cases[] = {
        {"local", kNetOwnedHere, 3, true, false},
        {"remote without an owner", kNetOwnedRemote, kNoPlayer, true, false},
        {"remote outside a session", kNetOwnedRemote, 3, false, false},
        {"remote", kNetOwnedRemote, 3, true, true},
    };
    for (const Case& c : cases) {
        // Cleared for every case, so the size check counts only this case's send.
        g_sent.clear();
        g_networkGame = c.network;
        GameObject* unit = Build(cls);
        unit->ownership = c.ownership;
        unit->playerId = c.owner;
        unit->netId = 0x00030042;
        unit->SetCommandPosition(7, Vector{-120.4f, 5.0f, 300.6f}, 0x51A2);
        ASSERT_EQ(g_sent.size(), c.sends ? 1u : 0u) << c.what;
        if (!c.sends) continue;
        const Sent& s = g_sent[0];
        EXPECT_EQ(s.to, 3);
        ASSERT_EQ(s.bytes.size(), 22u);
        EXPECT_EQ(s.bytes[0], 'C');
        EXPECT_EQ(s.bytes[1], 'O');
        EXPECT_EQ(LittleWord(s.bytes, 2), 0x00030042u);
        EXPECT_EQ(LittleWord(s.bytes, 6), 7u);
        EXPECT_EQ(LittleWord(s.bytes, 10), 0u) << "no target";
        EXPECT_EQ(LittleWord(s.bytes, 14), 0x51A2u) << "the parameter, a class order's stable id";
        // Rebuilds each int16 from two bytes: -120.4 rounds to -120 and 300.6 to 301, and the y of
        // 5.0 does not travel.
        EXPECT_EQ(static_cast<int16_t>(s.bytes[18] | s.bytes[19] << 8), -120);
        EXPECT_EQ(static_cast<int16_t>(s.bytes[20] | s.bytes[21] << 8), 301);
    }
    // A target travels as its network id, never as an address or a handle.
    g_sent.clear();
    // The unit's owner, 5, picks the destination, and the target's netId fills offset 10.
    GameObject* unit = Build(cls);
    unit->ownership = kNetOwnedRemote;
    unit->playerId = 5;
    GameObject* target = Build(cls);
    target->netId = 0x00050009;
    unit->SetCommandObject(4, target);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].to, 5);
    EXPECT_EQ(LittleWord(g_sent[0].bytes, 10), 0x00050009u);
}

// Byte 0 holds the record length and byte 1 the flags. A header with flag 0x04 alone needs 28
// bytes, so 30 leaves 2 state bytes. With 0x80 also set the header needs 21 bytes, so 25 leaves 4.
// Flags 0x01 and 0x02 are accepted without calling the state reader.
TEST_F(ObjectNetTest, ReceiveRecordTakesTheOwnerAndDropsShortRecords) {
    GameObjectClass& cls = NewClass();
    struct Case {
        const char* what;
        uint8_t flags;
        int32_t length;
        bool accepted;
        int stateBytes;  // -1: the reader is not called
    };
    const Case cases[] = {
        {"named header whole", 0x04, 30, true, 2},
        {"named header alone", 0x04, 28, true, 0},
        {"named header short", 0x04, 27, false, -1},
        {"coded header whole", 0x84, 25, true, 4},
        {"coded header short", 0x84, 20, false, -1},
        {"a removal is not read", 0x01, 30, true, -1},
        {"a take-over is not read", 0x02, 30, true, -1},
        {"no flag byte", 0x00, 1, false, -1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh root and probe, so the owner starts unset and no state calls are
        // left over.
        Entity* root = NewRoot(1);
        auto* probe = GameObject_New<StateProbe>(root, &cls);
        // The 0xAB filler keeps the bytes past the header nonzero.
        std::vector<uint8_t> record(40, 0xAB);
        record[0] = static_cast<uint8_t>(c.length);
        record[1] = c.flags;
        EXPECT_EQ(probe->ReceiveRecord(9, record.data(), c.length), c.accepted) << c.what;
        // This is checked for rejected records too, so the sender becomes the owner whether or not
        // the record is accepted.
        EXPECT_EQ(probe->GetPlayerId(), 9) << c.what << ": an unowned object takes the sender";
        if (c.stateBytes < 0) {
            EXPECT_TRUE(probe->calls.empty()) << c.what;
        } else {
            ASSERT_EQ(probe->calls.size(), 1u) << c.what;
            EXPECT_EQ(static_cast<int>(probe->calls[0].size()), c.stateBytes) << c.what;
        }
    }
    // An object that already has an owner ignores the sender.
    GameObject* owned = Build(cls);
    owned->SetPlayerId(4);
    const uint8_t record[30] = {30, 0x04};
    owned->ReceiveRecord(9, record, 30);
    EXPECT_EQ(owned->GetPlayerId(), 4) << "an owned object keeps its owner";
}

// Slots 0 to 101 map to codes 128 to 229, so slot 5 gives 133. Slot 102 falls outside this range,
// so "outside" encodes to 0, as do a mere prefix and the empty name.
TEST_F(ObjectNetTest, ClassNameCodes) {
    ObjSync_SetClassName(0, "avtank");
    ObjSync_SetClassName(5, "avscout8");
    ObjSync_SetClassName(101, "zzlast");
    ObjSync_SetClassName(102, "outside");
    // The third character has its high bit set and still matches "avtank", so the high bit is
    // ignored when encoding. The name is padded to 8 bytes.
    const char highBits[8] = {'a', 'v', static_cast<char>('t' | 0x80), 'a', 'n', 'k', 0, 0};
    struct Encode {
        const char* name;
        uint8_t code;
    };
    const Encode encodes[] = {{"avtank", 128}, {highBits, 128}, {"avscout8", 133}, {"zzlast", 229},
                              {"avtan", 0},    {"outside", 0},  {"", 0}};
    for (const Encode& e : encodes) EXPECT_EQ(ObjSync_EncodeClassName(e.name), e.code) << e.name;
    struct Decode {
        int code;
        const char* name;  // null: none
    };
    // 129 is in range but has no registered name; 127, 230, 0 and 255 fall outside the range.
    const Decode decodes[] = {{128, "avtank"}, {133, "avscout8"}, {229, "zzlast"}, {129, nullptr},
                              {127, nullptr},  {230, nullptr},    {0, nullptr},     {255, nullptr}};
    for (const Decode& d : decodes) {
        const char* name = ObjSync_DecodeClassName(static_cast<uint8_t>(d.code));
        if (!d.name) {
            EXPECT_EQ(name, nullptr) << d.code;
        } else {
            ASSERT_NE(name, nullptr) << d.code;
            // Names are read up to 8 bytes, because one of exactly 8, such as "avscout8", need not
            // end in a zero byte.
            EXPECT_EQ(std::string(name, strnlen(name, 8)), d.name);
        }
    }
}

// The priority is the time since first seen: 130 - 100 = 30. Publishing is not due at 60 seconds
// but is at 60.5.
TEST_F(ObjectNetTest, PublishAndRefreshDefaults) {
    GameObjectClass& cls = NewClass();
    GameObject* object = Build(cls);
    object->firstSeenTime = 100.0f;
    EXPECT_FLOAT_EQ(object->GetNetPriority(130.0f, 5.0f), 30.0f);
    EXPECT_FALSE(object->IsPublishDue(160.0f));
    EXPECT_TRUE(object->IsPublishDue(160.5f));
    EXPECT_FALSE(object->IsPublishDue(50.0f)) << "an earlier time lowers the first-seen time";
    EXPECT_FLOAT_EQ(object->firstSeenTime, 50.0f);
    // mustPublish makes publishing due even with no time elapsed.
    object->mustPublish = 1;
    EXPECT_TRUE(object->IsPublishDue(50.0f));

    object->lastSendTime = 10.0f;
    // IsRefreshDue takes no time, so it reads the paused game clock. From a last send at 10, 30
    // seconds is not enough but 30.5 is.
    Clock_RestorePaused(40.0f);
    EXPECT_FALSE(object->IsRefreshDue());
    Clock_RestorePaused(40.5f);
    EXPECT_TRUE(object->IsRefreshDue());
}

// The statistic refreshes on the first send at 5000. It does not refresh at 5999, and does again
// at 6000, so refreshes are at least 1000 ticks apart.
TEST_F(ObjectNetTest, SendToAllAnswersTheSendAndRefreshesTheStatisticOncePerSecond) {
    const uint8_t data[] = {'X', 'Y', 1};
    Plat_UseVirtualClock(5000);  // the wall clock the statistic goes by
    // A send reports the seam's result, and destination 0 addresses every player.
    EXPECT_EQ(Net_SendToAll(data, 3), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].to, 0) << "to every player";
    EXPECT_EQ(g_refreshes, 1);
    Plat_AdvanceVirtualClock(999);
    EXPECT_EQ(Net_SendToAll(data, 3), 0);
    EXPECT_EQ(g_refreshes, 1);
    Plat_AdvanceVirtualClock(1);
    EXPECT_EQ(Net_SendToAll(data, 3), 0);
    EXPECT_EQ(g_refreshes, 2);
    g_sendResult = 7;
    // 4000 ticks have passed, yet the failed send still leaves the count at 2.
    Plat_AdvanceVirtualClock(3000);
    EXPECT_EQ(Net_SendToAll(data, 3), 7) << "the error comes back";
    EXPECT_EQ(g_refreshes, 2) << "a failed send refreshes nothing";
    Net_SetLocalSender(12);
    EXPECT_EQ(Net_GetLocalSender(), 12);
}

// This is a plain TEST without the fixture, so no seam send is installed and the result is
// kNoSession rather than an entry in g_sent.
TEST(ObjectNetStandIn, WithoutASessionSendToAllAnswersThree) {
    const uint8_t data[] = {1, 2};
    EXPECT_EQ(Net_SendToAll(data, 2), kNoSession);
}

TEST_F(ObjectNetTest, PlayerNamesAndKillReports) {
    GameObjectClass& cls = NewClass();
    GameObject* object = Build(cls);
    object->SetPlayerId(3);
    // The name comes from the seam's playerName for player 3.
    EXPECT_STREQ(object->GetPlayerName(), "Kestrel");
    EXPECT_STREQ(object->GetOwnerName(), "Kestrel");
    g_networkGame = false;
    EXPECT_EQ(object->GetPlayerName(), nullptr) << "outside a network game";
    EXPECT_STREQ(object->GetOwnerName(), "Kestrel") << "asked always";
    GameObject* killer = Build(cls);
    killer->SetPlayerId(6);
    // Each report records (victim, killer) with the object's player, 3, as victim. A null killer
    // gives kNoPlayer, and ReportKill takes the killer's id directly.
    object->ReportKillBy(killer);
    object->ReportKillBy(nullptr);
    object->ReportKill(2);
    const std::vector<std::pair<uint16_t, uint16_t>> expected{{3, 6}, {3, kNoPlayer}, {3, 2}};
    EXPECT_EQ(g_kills, expected);
}

// The spawn class, marked by its "SPWN" signature, is never registered and stays kNetUnowned. The
// user object registers after all the others, whatever its build order.
TEST_F(ObjectNetTest, LoadedObjectsRegisterTheUserLastAndSpawnPointsNever) {
    GameObjectClass& plain = NewClass();
    GameObjectClass& spawn = NewClass();
    spawn.signature = Signature("SPWN");
    GameObject* a = Build(plain);
    GameObject* s = Build(spawn);
    GameObject* user = Build(plain, 1, kEntityUser);
    GameObject* b = Build(plain);
    GameObject_RegisterNetObjects(false);
    const std::vector<NetObject*> expected{a, b, user};
    EXPECT_EQ(g_registered, expected);
    EXPECT_EQ(a->ownership, kNetOwnedRemote) << "a client's loaded objects are remote";
    EXPECT_EQ(user->ownership, kNetOwnedHere);
    EXPECT_EQ(s->ownership, kNetUnowned);
    g_registered.clear();
    // Passing true makes loaded objects owned here, so b changes from remote.
    GameObject_RegisterNetObjects(true);
    EXPECT_EQ(b->ownership, kNetOwnedHere);
}

// A process that says when it goes.
class GoneProbe : public DriverProcess {
public:
    // Holds a flag that the destructor sets, so the test can tell whether the unit deleted its
    // process.
    explicit GoneProbe(bool* gone) : gone_(gone) {}
    ~GoneProbe() override { *gone_ = true; }

private:
    bool* gone_;
};

// Another machine takes over an object this one owns ("PO", op 2): the process that drove it here
// stops, whether it is the user's craft or a unit, and it is a copy of that machine's from then
// on; another operation on it (a plain state) leaves its process alone.
TEST_F(ObjectNetTest, ATakeOverStopsTheProcessThatDroveTheObjectHere) {
    GameObjectClass& plain = NewClass();
    struct Case {
        const char* what;
        uint32_t flags;  // the entity's
        uint8_t op;
        bool stops;
    };
    const Case cases[] = {
        {"a unit taken over", 0, 2, true},
        {"the user's craft taken over", kEntityUser, 2, true},
        {"a state record for an object owned here", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the object registry, so each case registers its unit afresh.
        NetObject_Reset();
        GameObject* unit = Build(plain, 1, c.flags);
        NetObject_RegisterAsLocal(unit);
        bool gone = false;
        auto* probe = new GoneProbe(&gone);
        unit->SetAiProcess(probe);
        // Offsets 2 to 5 hold a float time, offset 7 the operation, and offsets 8 to 11 the netId,
        // low byte first.
        uint8_t po[kMsgPOSize] = {'P', 'O'};
        const float time = 1.0f;
        std::memcpy(po + 2, &time, 4);
        po[6] = 6;
        po[7] = c.op;
        for (int i = 0; i < 4; ++i) po[8 + i] = static_cast<uint8_t>(unit->netId >> (8 * i));
        NetObject_OnPO(7, po, sizeof po);
        EXPECT_EQ(gone, c.stops);
        EXPECT_EQ(unit->ownership, c.stops ? kNetOwnedRemote : kNetOwnedHere);
        if (c.stops) {
            EXPECT_EQ(unit->aiProcess, nullptr) << "a plain object gets no follower";
            EXPECT_EQ(NetObject_Find(unit->netId), unit);
        } else {
            // When the take-over does not happen, the unit still holds the probe. It is detached
            // before the test deletes it.
            unit->SetAiProcess(nullptr);
            delete probe;
        }
    }
    // Reset after the loop, so no registered unit carries into later tests.
    NetObject_Reset();
}

class NetGhostTest : public ObjectNetTest {
protected:
    void SetUp() override {
        ObjectNetTest::SetUp();
        // This stops the test if the flat ground at height 20 could not be opened.
        ASSERT_NO_FATAL_FAILURE(OpenFlatGround(scratch_, 20.0f));
    }
    // The base teardown runs before the terrain globals and the scratch data root are released.
    void TearDown() override {
        ObjectNetTest::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        scratch_.Close();
    }
    ScratchDataRoot scratch_;
};

// Creating a ghost registers it at once.
TEST_F(NetGhostTest, AMarkerScorchesTheGroundOnlyOnItsFirstUpdate) {
    NetGhost* ghost = NetGhost_Create(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(g_registered.size(), 1u);
    EXPECT_EQ(g_registered[0], ghost);
    uint8_t buffer[20] = {};
    // Packing starts after a 4-byte prefix and advances the length from 4 to 16, which is 12 extra
    // bytes. Unpacking therefore reads from buffer+4.
    int32_t length = 4;
    NetGhost from;
    from.position = Vector{645.0f, 20.0f, 655.0f};
    from.PackNetExtra(buffer, length);
    ASSERT_EQ(length, 16);
    uint8_t* light = Terrain_GetLightByte(65, 65);  // a neighbour of the spot's vertex
    ASSERT_NE(light, nullptr);
    *light = 0xF0;
    // 11 bytes is one short of the 12 needed, so the ghost stays unplaced.
    ghost->UnpackNetExtra(buffer + 4, 11);
    EXPECT_EQ(ghost->placed, 0) << "short";
    ghost->UnpackNetExtra(buffer + 4, 12);
    EXPECT_EQ(ghost->position.x, 645.0f);
    EXPECT_EQ(ghost->position.z, 655.0f);
    EXPECT_EQ(ghost->placed, 1);
    EXPECT_EQ(*light, 0x3C) << "darkened";
    // A second full update does not darken the ground again, because the ghost is already placed.
    ghost->UnpackNetExtra(buffer + 4, 12);
    EXPECT_EQ(*light, 0x3C) << "only once";
    EXPECT_EQ(ghost->GetClass(), nullptr);
    EXPECT_EQ(ghost->GetEntity(), nullptr);
    EXPECT_EQ(ghost->GetHealthRatio(), 1.0f);
    EXPECT_FALSE(ghost->IsRefreshDue());
    ghost->ownership = kNetOwnedRemote;
    // Exploding a remote ghost leaves it unowned.
    ghost->Explode();
    EXPECT_EQ(ghost->ownership, kNetUnowned);
    // The test owns the ghost that NetGhost_Create returned.
    delete ghost;
}

}  // namespace
