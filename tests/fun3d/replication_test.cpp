// Network identities and replication over the sample world's classes: keys, record lists, the
// per-frame packets and the whole way from an owner's craft to its copy on another machine.
// Packets and player data go to fakes; "PO" goes through the net seam's send.
#include <lzo/lzo1x.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <set>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "class_fixture.h"
#include "core/bytes.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/clock.h"
#include "core/zfs.h"
#include "fun3d/hovercraft.h"
#include "fun3d/building.h"
#include "fun3d/framepasses.h"
#include "fun3d/missionbuild.h"
#include "fun3d/netpack.h"
#include "fun3d/objectnet.h"
#include "fun3d/objectpool.h"
#include "fun3d/powerup.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "lobby/netinstall.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "ai/aipath.h"
#include "ai/userprocess.h"
#include "missions/multiplayer/multdmmission.h"
#include "missions/multiplayer/multgmission.h"
#include "missions/services.h"
#include "support/trace_capture.h"
#include "fun3d/craftservices.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"
#include "weapons/weaponsinstall.h"

namespace {

DpHandle* const kFakeSession = reinterpret_cast<DpHandle*>(0x10);
constexpr uint16_t kSelf = 40, kPeer = 44, kOther = 48;

struct Wire {
    std::vector<std::vector<uint8_t>> packets;          // the object updates
    std::vector<std::vector<uint8_t>> reliablePackets;  // those of them sent reliably
    std::vector<std::vector<uint8_t>> po;
    struct Data {
        uint16_t key;
        std::vector<uint8_t> value;
    };
    std::vector<Data> data;
    int players = 4;
    int sendResult = 0;
    int sendsLeft = -1;  // packets that go out before the wire reports a full queue; -1: all
    uint32_t bytesSent = 0;
};
Wire g_wire;

class ReplicationTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        InstallWorld();
        g_wire = Wire{};
        NetObject_Reset();
        Net_ResetClock();
        NetObjects_Install();
        NetClock_Install();
        Seam_Net().isNetworkGame = [] { return true; };
        Seam_Net().sendMessage = [](uint16_t, const uint8_t* data, int size) {
            g_wire.po.emplace_back(data, data + size);
            return 0;
        };
        Net_SetLocalPlayerId(kSelf);
        NetObject_SetOwnerId(kSelf);
        NetObject_SetSession(kFakeSession);
        NetLib().setPlayerData = [](DpHandle*, uint16_t, uint16_t key, const void* data, uint32_t size, int) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            g_wire.data.push_back({key, std::vector<uint8_t>(bytes, bytes + size)});
            return 0;
        };
        // The library: the session's packets and its bytes-sent statistic (a message to every
        // other player counts once per receiver).
        Net_SetSessionHandle(kFakeSession);
        NetLib().send = [](DpHandle*, uint16_t, uint16_t to, int flags, const void* data, uint32_t size) {
            if (g_wire.sendsLeft == 0) return 3;
            if (g_wire.sendsLeft > 0) --g_wire.sendsLeft;
            if (g_wire.sendResult == 0) {
                const auto* bytes = static_cast<const uint8_t*>(data);
                // The updates go to every other player (unreliable, but for one that carries a
                // change); nothing else is a packet.
                const bool update = size > 0 && (bytes[0] == '_' || bytes[0] == '*');
                if (to == 0 && (flags == 0 || (flags == 1 && update))) g_wire.packets.emplace_back(bytes, bytes + size);
                if (to == 0 && flags == 1 && update) g_wire.reliablePackets.emplace_back(bytes, bytes + size);
                g_wire.bytesSent += size * static_cast<uint32_t>(to == 0 ? g_wire.players - 1 : 1);
            }
            return g_wire.sendResult;
        };
        NetLib().numPlayers = [](DpHandle*) { return g_wire.players; };
        // The session handle is a fake: the library knows none of its players' names.
        NetLib().getPlayerName = [](DpHandle*, uint16_t, char*, size_t) { return 1; };
        NetLib().getStats = [](DpHandle*, int kind, uint32_t* record, uint32_t size) {
            if (kind != 5 || size < kDpStatsWords * sizeof(uint32_t)) return 1;
            std::fill(record, record + kDpStatsWords, 0u);
            record[4] = g_wire.bytesSent;
            return 0;
        };
        Net_Bandwidth().budget = 1000000000;
    }
    void TearDown() override {
        NetObject_Reset();
        Net_ResetClock();
        Net_Reset();
        ClassFixture::TearDown();
    }

    HoverCraft* Tank(double x, double y, double z, float yaw = 0.0f) {
        Matrix m = Matrix_RotationY(yaw);
        m.posit = DVector{x, y, z};
        auto* made =
            dynamic_cast<HoverCraft*>(GameObjectClass::Build(GameObjectClass::Find("avtank"), m, 1, false, 0, nullptr));
        if (made && made->team != 1) made->SetTeam(1);
        return made;
    }

    // An object's update record as its owner (another player, id) would send it.
    static std::vector<uint8_t> RecordAs(GameObject* object, uint32_t id) {
        const uint32_t kept = object->netId;
        object->netId = id;
        std::vector<uint8_t> record = NetObject_UpdateRecord(object);
        object->netId = kept;
        return record;
    }

    static std::vector<uint8_t> Stub(uint32_t id, uint8_t op) {
        std::vector<uint8_t> stub(kNetStubSize);
        stub[0] = kNetStubSize;
        stub[1] = op;
        Bytes_SetU32(stub.data() + 2, id);
        return stub;
    }

    static DVector Where(NetObject* object) { return object->GetEntity()->local.posit; }

    // The game clock at a time of the test's: a network game's clock follows the network's, so
    // it is set as a single-player one and stays there (nothing ticks it here).
    static void SetGameTime(float seconds) {
        Seam_Net().isNetworkGame = [] { return false; };
        Clock_SetTime(seconds);
        Seam_Net().isNetworkGame = [] { return true; };
    }
};

class NetObjectTest : public ReplicationTest {};

// The next frame is due and its first packet leaves; the library's queue is full for the rest. The
// frame before ended on a full queue, which cut the budget to its least: the room is given back.
void OnePacketAFrame() {
    Net_Bandwidth().budget = 1000000000;
    Net_Bandwidth().nextSendKnown = false;
    g_wire.sendsLeft = 1;
}

// What a mission's end takes of a test that armed craft and fired: explosions, guns and the classes
// of guns, rounds and blasts.
void EndTheArmedMission() {
    Explosion_Manager().MissionEnd();
    Explosion_Manager().MissionCleanup();
    Weapon_DeleteAll();
    WeaponClass_FreeAll();
    OrdnanceClass_FreeAll();
    ExplosionClass_FreeAll();
    Craft_ResetServices();
}

// ---- keys ----------------------------------------------------------------------------------------

TEST_F(NetObjectTest, KeyComesFromTheIdOrTheSlot) {
    struct Case {
        uint32_t id;
        int slot;
        uint16_t key;
    } cases[] = {
        {0, 7, 512}, {5, 7, 517}, {511, 7, 1023},
        {512, 7, 1031},            // 512 + 512 would be a slot key: slot form only
        {900, 0, 1024},            {(kPeer << 16) | 3, 511, 1535},
        {(kPeer << 16) | 3, -1, 0},  // no slot: not stored
    };
    for (const Case& c : cases) EXPECT_EQ(NetObject_KeyFor(c.id, c.slot), c.key) << c.id << " slot " << c.slot;

    // Map objects on both sides of id 512 and objects of a player: no two share a key.
    GameObjectClass& cls = NewClass();
    std::vector<NetObject*> objects;
    NetObject_SetOwnerId(0);
    for (int i = 0; i < 10; ++i) objects.push_back(Build(cls));
    for (NetObject* o : objects) NetObject_Register(o);
    std::vector<NetGhost*> burn;
    for (int i = 0; i < 505; ++i) {
        burn.push_back(new NetGhost());
        NetObject_Register(burn.back());
    }
    for (int i = 0; i < 10; ++i) {
        objects.push_back(Build(cls));
        NetObject_Register(objects.back());
    }
    NetObject_SetOwnerId(kSelf);
    for (int i = 0; i < 10; ++i) {
        objects.push_back(Build(cls));
        NetObject_Register(objects.back());
    }
    std::set<uint16_t> keys;
    for (NetObject* o : objects) {
        const uint16_t key = NetObject_Key(o);
        EXPECT_NE(key, 0);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), objects.size());
    EXPECT_LT(objects[9]->netId, 512u);
    EXPECT_GE(objects[10]->netId, 512u);
    EXPECT_EQ(objects[20]->netId >> 16, kSelf);
    for (NetGhost* g : burn) delete g;
}

// ---- record lists --------------------------------------------------------------------------------

TEST_F(ReplicationTest, ReplicationRecordListsApplyInTimeOrder) {
    HoverCraft* owner = Tank(100.0, 20.0, 100.0);
    ASSERT_NE(owner, nullptr);
    const uint32_t id = (kPeer << 16) | 1;
    std::vector<uint8_t> list = RecordAs(owner, id);
    owner->entity->local.posit = DVector{110.0, 20.0, 100.0};
    const std::vector<uint8_t> second = RecordAs(owner, id);
    list.insert(list.end(), second.begin(), second.end());
    NetObject_ApplyRecords(kPeer, list.data(), static_cast<int>(list.size()), 5.0f);
    NetObject* copy = NetObject_Find(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, static_cast<NetObject*>(owner));
    EXPECT_EQ(copy->ownership, kNetOwnedRemote);
    EXPECT_EQ(copy->playerId, kPeer);
    EXPECT_NEAR(Where(copy).x, 110.0f, 0.01f) << "both records of one time applied, the later last";

    owner->entity->local.posit = DVector{200.0, 20.0, 100.0};
    const std::vector<uint8_t> older = RecordAs(owner, id);
    NetObject_ApplyRecords(kPeer, older.data(), static_cast<int>(older.size()), 4.5f);
    EXPECT_NEAR(Where(copy).x, 110.0f, 0.01f) << "an older update is ignored";
    NetObject_ApplyRecords(kPeer, older.data(), static_cast<int>(older.size()), 5.0f);
    EXPECT_NEAR(Where(copy).x, 200.0f, 0.01f) << "an equal time is not older";
}

// Another player's own craft arriving while the pool is full (it may take the slots the pool
// keeps for the players' own craft, and finds none): no copy is made, the record is dropped with
// the trace line, and the next record makes it once a slot is free.
TEST_F(ReplicationTest, ReplicationARecordThatFindsThePoolFullIsDroppedAndTheNextOneMakesTheCopy) {
    HoverCraft* owner = Tank(100.0, 20.0, 100.0);
    ASSERT_NE(owner, nullptr);
    const uint32_t id = (kPeer << 16) | 1;
    std::vector<uint8_t> record = RecordAs(owner, id);
    record[1] |= kRecOwnCraft;
    std::vector<void*> filler;
    while (GameObject_PoolFreeCount() > 0) filler.push_back(GameObject_PoolAlloc(8));
    TraceCapture trace;
    const size_t listed = GameObject_List().size();
    NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 5.0f);
    EXPECT_EQ(NetObject_Find(id), nullptr);
    EXPECT_EQ(GameObject_List().size(), listed);
    EXPECT_EQ(trace.Count("object pool full: avtank not made"), 1) << trace.All();

    GameObject_PoolFree(filler.back());
    filler.pop_back();
    NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 5.5f);
    NetObject* copy = NetObject_Find(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ownership, kNetOwnedRemote);
    for (void* slot : filler) GameObject_PoolFree(slot);
}

// The running mission decides the team a copy is on: the deathmatch puts every other player's
// objects on the foes' team 2 (each player's own craft is team 1 on its own machine) and leaves
// team 0 alone; without a mission the record's number holds. The checkpoint line keeps the
// owner's team (what the machines must agree on) and ends with the team shown here.
TEST_F(ReplicationTest, ReplicationACopyIsOnTheTeamTheRunningMissionMakesOfItsOwnersTeam) {
    struct DeathmatchSelector : AiMissionSelector {
        DeathmatchSelector() : AiMissionSelector("dmprobe") {}
        AiMission* Create() const override { return new MultDMMission; }
    } selector;
    AiMission* mission = AiMission_CreateByName("dmprobe");
    ASSERT_NE(dynamic_cast<MultDMMission*>(mission), nullptr);

    HoverCraft* owner = Tank(100.0, 20.0, 100.0);
    ASSERT_NE(owner, nullptr);
    const uint32_t id = (kPeer << 16) | 1;
    std::vector<uint8_t> record = RecordAs(owner, id);
    NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 5.0f);
    NetObject* copy = NetObject_Find(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTeam(), 2) << "another player's craft is a foe";
    const std::string lines = NetObject_CheckpointLines("checkpoint", 5.0, 5.0);
    const std::string head = std::to_string(id) + " 44 2 avtank 1 ";
    const size_t at = lines.find(head);
    ASSERT_NE(at, std::string::npos) << lines;
    const std::string line = lines.substr(at, lines.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - 2), " 2") << line;

    owner->SetTeam(0);
    record = RecordAs(owner, id);
    NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 6.0f);
    EXPECT_EQ(copy->GetTeam(), 0) << "no team stays no team";

    // The owner says its own craft is gone: the deathmatch notes the copy, where it stood.
    const uint32_t handle = dynamic_cast<GameObject*>(copy)->GetObjHandle();
    const DVector stood = Where(copy);
    const std::vector<uint8_t> gone = Stub(id, kRecOpRemoved | kRecOwnCraft);
    NetObject_ApplyRecords(kPeer, gone.data(), static_cast<int>(gone.size()), 6.5f);
    auto* deathmatch = static_cast<MultDMMission*>(mission);
    EXPECT_TRUE(deathmatch->noted);
    EXPECT_EQ(deathmatch->notedHandle, handle);
    EXPECT_NEAR(deathmatch->notedPosition.x, stood.x, 1e-3);
    EXPECT_NEAR(deathmatch->notedPosition.z, stood.z, 1e-3);

    delete mission;
    ASSERT_EQ(AiMission::GetCurrent(), nullptr);
    owner->SetTeam(3);
    const uint32_t other = (kPeer << 16) | 2;
    record = RecordAs(owner, other);
    NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 7.0f);
    ASSERT_NE(NetObject_Find(other), nullptr);
    EXPECT_EQ(NetObject_Find(other)->GetTeam(), 3) << "without a mission the record's team";
}

TEST_F(ReplicationTest, ReplicationRemovalOfALocalObjectNeedsItsOwnersOp3) {
    HoverCraft* mine = Tank(50.0, 20.0, 50.0);
    ASSERT_NE(mine, nullptr);
    NetObject_Register(mine);
    ASSERT_EQ(mine->ownership, kNetOwnedHere);
    for (uint8_t op : {kRecOpRemoved, kRecOpState}) {
        const std::vector<uint8_t> stub = Stub(mine->netId, op);
        NetObject_ApplyRecords(kPeer, stub.data(), kNetStubSize, 1.0f);
        EXPECT_EQ(mine->entity->flags & kEntityDead, 0u) << int(op);
        EXPECT_EQ(NetObject_Find(mine->netId), mine);
    }
    // Op 3 is another machine's word only on scrap its scavenger scooped: on anything else, or
    // with no object of the sender's beside it, it changes nothing.
    const std::vector<uint8_t> byOwner = Stub(mine->netId, kRecOpRemovedByOwner);
    NetObject_ApplyRecords(kPeer, byOwner.data(), kNetStubSize, 1.0f);
    EXPECT_EQ(mine->entity->flags & kEntityDead, 0u) << "a tank is no scrap";
    GameObjectClass& scrapKind = NewClass();
    scrapKind.signature = Signature("SCRP");
    GameObject* scrap = Build(scrapKind);
    scrap->entity->local.posit = DVector{40.0, 20.0, 40.0};
    NetObject_Register(scrap);
    const std::vector<uint8_t> scooped = Stub(scrap->netId, kRecOpRemovedByOwner);
    NetObject_ApplyRecords(kPeer, scooped.data(), kNetStubSize, 1.0f);
    EXPECT_EQ(scrap->entity->flags & kEntityDead, 0u) << "no scavenger of the sender's beside it";
    HoverCraft* scavenger = Tank(45.0, 20.0, 40.0);
    const std::vector<uint8_t> beside = RecordAs(scavenger, (kPeer << 16) | 9);
    NetObject_ApplyRecords(kPeer, beside.data(), static_cast<int>(beside.size()), 1.0f);
    ASSERT_NE(NetObject_Find((kPeer << 16) | 9), nullptr);
    NetObject_ApplyRecords(kPeer, scooped.data(), kNetStubSize, 1.0f);
    EXPECT_NE(scrap->entity->flags & kEntityDead, 0u);
    EXPECT_GE(NetObject_StubsQueued(), 1u) << "its removal rides on the next update";

    // One of ours that explodes is no longer sent: its removal rides on the next update.
    GameObject* blown = Build(NewClass());
    NetObject_Register(blown);
    const uint32_t blownId = blown->netId;
    blown->Explode();  // marked dead and unowned; the frame tears it down later
    EXPECT_EQ(NetObject_Find(blownId), nullptr);
    g_wire.packets.clear();
    NetObject_SendUpdates(nullptr, 0);
    bool removal = false;
    for (const auto& p : g_wire.packets)
        for (size_t at = kMsgUpdateHeader + p[1]; at + kNetStubSize <= p.size(); at += p[at])
            if (p[at] == 0) break;
            else if (Bytes_U32(p.data() + at + 2) == blownId && (p[at + 1] & kRecOpMask) == kRecOpRemoved) removal = true;
    EXPECT_TRUE(removal);

    // A take-over makes it a copy of the sender's.
    HoverCraft* other = Tank(60.0, 20.0, 50.0);
    NetObject_Register(other);
    const std::vector<uint8_t> taken = Stub(other->netId, kRecOpTakenOver);
    NetObject_ApplyRecords(kPeer, taken.data(), kNetStubSize, 1.0f);
    EXPECT_EQ(other->ownership, kNetOwnedRemote);
    EXPECT_EQ(other->playerId, kPeer);
}

// A process of ours that says when it goes (the user's input, a unit's brain).
class DrivingProcess : public sObject {
public:
    explicit DrivingProcess(int* gone) : gone_(gone) {}
    ~DrivingProcess() override { ++*gone_; }
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }

private:
    int* gone_;
};

// Another machine takes over craft of ours: the process that drove each here stops, the local
// player's input on its own craft and a unit's brain alike, and each becomes a copy that follows
// the new owner (a remote-craft process, when there is one to give, or none).
TEST_F(ReplicationTest, ReplicationATakeOverStopsTheProcessThatDroveTheCraftHere) {
    HoverCraft* mine = Tank(50.0, 20.0, 50.0);
    HoverCraft* other = Tank(60.0, 20.0, 50.0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    mine->MakeUser();
    int gone = 0;
    mine->aiProcess = new DrivingProcess(&gone);
    other->aiProcess = new DrivingProcess(&gone);
    NetObject_Register(mine);
    NetObject_Register(other);
    for (HoverCraft* craft : {mine, other}) {
        const std::vector<uint8_t> taken = Stub(craft->netId, kRecOpTakenOver);
        NetObject_ApplyRecords(kPeer, taken.data(), kNetStubSize, 1.0f);
        EXPECT_EQ(craft->ownership, kNetOwnedRemote);
        EXPECT_EQ(craft->playerId, kPeer);
        EXPECT_TRUE(!craft->aiProcess || dynamic_cast<NetProcess*>(craft->aiProcess));
    }
    EXPECT_EQ(gone, 2);
    GameObject_ForgetUser();
}

// A craft's copy is flown by a remote-craft process from its making while its owner says a pilot
// is aboard; the removal of a player's own craft is news for the mission (with the copy's
// handle), any other removal is not; a removed copy's process goes with it.
TEST_F(ReplicationTest, ReplicationACopysProcessAndThePlayersCraftGoneNotice) {
    Craft_Services().netCreateProcess = [](GameObject*) -> sObject* { return new NetProcess(); };
    // The running mission hears of the players' craft that go.
    struct NoticeMission : AiMission {
        std::vector<uint32_t> noticed;
        void RemotePlayerReset(uint32_t handle) override { noticed.push_back(handle); }
    };
    struct NoticeSelector : AiMissionSelector {
        NoticeSelector() : AiMissionSelector("noticeprobe") {}
        AiMission* Create() const override { return new NoticeMission; }
    } selector;
    auto* mission = dynamic_cast<NoticeMission*>(AiMission_CreateByName("noticeprobe"));
    ASSERT_NE(mission, nullptr);
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    ASSERT_NE(source, nullptr);
    source->pilotClass = source->objClass;  // a pilot aboard on the owner's machine
    const uint32_t playerCraft = (kPeer << 16) | 1, unit = (kPeer << 16) | 2;
    for (uint32_t id : {playerCraft, unit}) {
        const std::vector<uint8_t> record = RecordAs(source, id);
        NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 1.0f);
    }
    auto* copy = dynamic_cast<GameObject*>(NetObject_Find(playerCraft));
    auto* unitCopy = dynamic_cast<GameObject*>(NetObject_Find(unit));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(unitCopy, nullptr);
    EXPECT_NE(dynamic_cast<NetProcess*>(copy->aiProcess), nullptr);
    const uint32_t handle = copy->GetObjHandle();
    std::vector<uint8_t> removals = Stub(playerCraft, kRecOpRemoved | kRecOwnCraft);
    const std::vector<uint8_t> plain = Stub(unit, kRecOpRemoved);
    removals.insert(removals.end(), plain.begin(), plain.end());
    NetObject_ApplyRecords(kPeer, removals.data(), static_cast<int>(removals.size()), 2.0f);
    EXPECT_EQ(mission->noticed, std::vector<uint32_t>{handle});
    EXPECT_EQ(copy->aiProcess, nullptr);
    EXPECT_EQ(unitCopy->aiProcess, nullptr);
    EXPECT_EQ(NetObject_Find(playerCraft), nullptr);
    delete mission;
}

// An object of the class kind 'PRCS' removed here by op 3 stores its stub a second time (its
// republish); any other kind once. Another machine's op 3 withdraws only scrap it scooped, so on
// these it changes and stores nothing; the op of the machine that drives them removes them.
TEST_F(ReplicationTest, ReplicationAProcessKindRemovedByItsOwnerRepublishesItsStub) {
    GameObjectClass& kind = NewClass();
    kind.signature = Signature("PRCS");
    GameObject* process = Build(kind);
    GameObject* plain = Build(NewClass());
    NetObject_Register(process);
    NetObject_Register(plain);
    for (GameObject* object : {process, plain}) {
        g_wire.data.clear();
        const std::vector<uint8_t> byOwner = Stub(object->netId, kRecOpRemovedByOwner);
        NetObject_ApplyRecords(kPeer, byOwner.data(), kNetStubSize, 1.0f);
        EXPECT_TRUE(g_wire.data.empty()) << "another machine's word on no scrap of ours";
        EXPECT_EQ(object->entity->flags & kEntityDead, 0u);
        // The word of the machine that drives it here: this one's own removal goes the same way.
        g_wire.data.clear();
        NetObject_ApplyRecords(kSelf, byOwner.data(), kNetStubSize, 1.0f);
        EXPECT_EQ(g_wire.data.size(), object == process ? 2u : 1u);
        for (const auto& d : g_wire.data) EXPECT_EQ(d.value.size(), static_cast<size_t>(kNetStubSize));
    }
}

// The mission editor's placements take this machine's next ids, as owned here or as copies,
// and publish nothing.
TEST_F(ReplicationTest, ReplicationTheEditorsPlacementsTakeTheNextIdsAsLocalOrRemote) {
    HoverCraft* a = Tank(10.0, 20.0, 10.0);
    HoverCraft* b = Tank(20.0, 20.0, 10.0);
    HoverCraft* c = Tank(30.0, 20.0, 10.0);
    NetObject_Register(a);
    g_wire.data.clear();
    NetObject_RegisterAsLocal(b);
    NetObject_RegisterAsRemote(c);
    NetObject_RegisterAsLocal(b);  // entered already: no second id
    EXPECT_EQ(b->netId, a->netId + 1);
    EXPECT_EQ(c->netId, a->netId + 2);
    EXPECT_EQ(b->ownership, kNetOwnedHere);
    EXPECT_EQ(c->ownership, kNetOwnedRemote);
    EXPECT_EQ(NetObject_Find(b->netId), b);
    EXPECT_EQ(NetObject_Find(c->netId), c);
    EXPECT_TRUE(g_wire.data.empty());
}

TEST_F(ReplicationTest, ReplicationKeyReusedBySameOwnerDropsTheOldCopy) {
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    ASSERT_NE(source, nullptr);
    const uint32_t first = (kPeer << 16) | 1, second = (kPeer << 16) | 2;
    const uint16_t key = kNetKeyBySlot + 6;
    std::vector<uint8_t> a = RecordAs(source, first), b = RecordAs(source, second);
    NetObject_OnPlayerData(kPeer, key, a.data(), static_cast<int>(a.size()));
    NetObject* old = NetObject_Find(first);
    ASSERT_NE(old, nullptr);
    NetObject_OnPlayerData(kPeer, key, b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(NetObject_Find(first), nullptr);
    EXPECT_EQ(old->ownership, kNetUnowned);
    EXPECT_NE(old->GetEntity()->flags & kEntityDead, 0u);
    EXPECT_NE(NetObject_Find(second), nullptr);
    // Another owner's same key is another entry.
    std::vector<uint8_t> c = RecordAs(source, (kOther << 16) | 1);
    NetObject_OnPlayerData(kOther, key, c.data(), static_cast<int>(c.size()));
    EXPECT_NE(NetObject_Find(second), nullptr);
}

TEST_F(ReplicationTest, ReplicationTruncatedRecordsAndBadPacketsAreRefused) {
    TraceCapture trace;
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    ASSERT_NE(source, nullptr);
    const uint32_t good = (kPeer << 16) | 1, cut = (kPeer << 16) | 2, after = (kPeer << 16) | 3;
    std::vector<uint8_t> list = RecordAs(source, good);
    std::vector<uint8_t> bad = RecordAs(source, cut);
    bad[0] = static_cast<uint8_t>(bad.size() + 40);  // claims more than is left
    list.insert(list.end(), bad.begin(), bad.end());
    NetObject_ApplyRecords(kPeer, list.data(), static_cast<int>(list.size()), 1.0f);
    EXPECT_NE(NetObject_Find(good), nullptr) << "records before the bad one stay applied";
    EXPECT_EQ(NetObject_Find(cut), nullptr);

    std::vector<uint8_t> shortOne = Stub(after, 0);
    shortOne[0] = 3;  // below a stub
    std::vector<uint8_t> behind = RecordAs(source, after);
    shortOne.insert(shortOne.end(), behind.begin(), behind.end());
    NetObject_ApplyRecords(kPeer, shortOne.data(), static_cast<int>(shortOne.size()), 1.0f);
    EXPECT_EQ(NetObject_Find(after), nullptr) << "a length below 6 ends the list";

    // A record shorter than its class form creates nothing, and moves no known copy (its
    // transform would be read past its end).
    std::vector<uint8_t> tiny = RecordAs(source, after);
    tiny.resize(15);
    tiny[0] = 15;
    NetObject_ApplyRecords(kPeer, tiny.data(), 15, 1.0f);
    EXPECT_EQ(NetObject_Find(after), nullptr);
    const DVector kept = NetObject_Find(good)->GetEntity()->local.posit;
    // The same 15 bytes named for the known copy: a fixed buffer, so the id's place in it is
    // plainly within it.
    std::array<uint8_t, 15> shortState{};
    std::copy_n(tiny.begin(), shortState.size(), shortState.begin());
    Bytes_SetU32(shortState.data() + 2, good);
    NetObject_ApplyRecords(kPeer, shortState.data(), static_cast<int>(shortState.size()), 2.0f);
    EXPECT_EQ(NetObject_Find(good)->GetEntity()->local.posit.x, kept.x);

    // Packets: garbage compressed, a prefix past the payload, a compressed form past 4 KB.
    const size_t before = GameObject_List().size();
    std::vector<uint8_t> garbage = {'*', 0, 0, 0, 0, 0, 0xFF, 0x13, 0x77, 0x01, 0x02};
    NetObject_OnUpdate(kPeer, garbage.data(), static_cast<int>(garbage.size()));
    std::vector<uint8_t> prefixed = {'_', 200, 0, 0, 0, 0};
    prefixed.insert(prefixed.end(), behind.begin(), behind.end());
    NetObject_OnUpdate(kPeer, prefixed.data(), static_cast<int>(prefixed.size()));
    std::vector<uint8_t> huge(6000, 0);
    std::vector<uint8_t> packed(huge.size() + huge.size() / 16 + 67);
    lzo_uint packedSize = 0;
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    ASSERT_TRUE(Zfs_LzoInit());
    ASSERT_EQ(lzo1x_1_compress(huge.data(), huge.size(), packed.data(), &packedSize, work.data()), LZO_E_OK);
    std::vector<uint8_t> bomb = {'*', 0, 0, 0, 0, 0};
    bomb.insert(bomb.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
    NetObject_OnUpdate(kPeer, bomb.data(), static_cast<int>(bomb.size()));
    EXPECT_EQ(GameObject_List().size(), before);
    EXPECT_EQ(NetObject_Find(after), nullptr);
    // Each of the three dropped packets, and each list a bad record ended, wrote one trace line.
    EXPECT_EQ(trace.Count("does not unpack"), 2);
    EXPECT_EQ(trace.Count("passes its end"), 1);
    EXPECT_EQ(trace.Count("object records from"), 2);
}

// A copy whose owner says it was destroyed explodes here: its parts fly off, and the guns that
// hang under them are freed once, not again by its teardown.
TEST_F(ReplicationTest, ReplicationACopyItsOwnerSaysWasDestroyedExplodesWithItsGunsFreedOnce) {
    Weapons_InstallSeam();
    // Freeing a craft's or pilot's physics record destroys the object, as at run time.
    GameObject_InstallClassFunctions();
    const size_t gunsAtStart = Weapon_LiveList().size();
    uint16_t serial = 1;
    for (const char* label : {"avtank", "aspilo"}) {
        SCOPED_TRACE(label);
        Matrix at = kIdentityMatrix;
        at.posit = DVector{100.0, 20.0, 100.0};
        GameObject* source = GameObjectClass::Build(GameObjectClass::Find(label), at, 1, false, 0, nullptr);
        ASSERT_NE(source, nullptr);
        const size_t guns = Weapon_LiveList().size();
        ASSERT_GT(guns, gunsAtStart) << "it carries a gun";
        const uint32_t id = (kPeer << 16) | serial++;
        const std::vector<uint8_t> record = RecordAs(source, id);
        NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 1.0f);
        ASSERT_NE(NetObject_Find(id), nullptr);
        ASSERT_EQ(Weapon_LiveList().size(), 2 * guns - gunsAtStart) << "the copy carries the same guns";
        const size_t objects = GameObject_List().size();
        const std::vector<uint8_t> destroyed = Stub(id, kRecOpRemoved | kRecRegistered);
        NetObject_ApplyRecords(kPeer, destroyed.data(), kNetStubSize, 2.0f);
        EXPECT_EQ(NetObject_Find(id), nullptr);
        Classfnc_Purge();  // the class list lets go of released entities, as each frame's end does
        EXPECT_EQ(GameObject_List().size(), objects - 1) << "the copy is torn down";
        EXPECT_EQ(Weapon_LiveList().size(), guns) << "the copy's guns went with it";
        source->TearDown();
        Classfnc_Purge();
        EXPECT_EQ(Weapon_LiveList().size(), gunsAtStart);
    }
    Ordnance_DeleteAll();
    EndTheArmedMission();
}

// ---- the sender ----------------------------------------------------------------------------------

class ReplicationSenderTest : public ReplicationTest {
protected:
    std::vector<NetSendEntry> Fleet(int n) {
        std::vector<NetSendEntry> list;
        for (int i = 0; i < n; ++i) {
            HoverCraft* craft = Tank(100.0 + 30.0 * i, 20.0, 50.0 * i, 0.1f * static_cast<float>(i));
            if (!craft) break;
            NetObject_Register(craft);
            craft->lastSendTime = -1.0f;
            list.push_back(NetSendEntry{craft, static_cast<float>(n - i)});
        }
        return list;
    }
    // A fleet of one craft (null when it could not be made), sent under a budget that holds
    // nothing back, every 300 ms.
    HoverCraft* OneCraftEvery300Ms(std::vector<NetSendEntry>* list) {
        *list = Fleet(1);
        if (list->size() != 1u) return nullptr;
        NetBandwidth& b = Net_Bandwidth();
        b.budget = 1000000000;
        b.sendInterval = 300;
        return dynamic_cast<HoverCraft*>((*list)[0].object);
    }
};

TEST_F(ReplicationSenderTest, ReplicationPacketsStayWithin249BytesAndCompressOnlyPastTheLimit) {
    const std::vector<NetSendEntry> list = Fleet(20);
    ASSERT_EQ(list.size(), 20u);
    for (bool compression : {false, true}) {
        SCOPED_TRACE(compression);
        g_wire.packets.clear();
        Net_Bandwidth().nextSendKnown = false;
        NetObject_SetCompression(compression);
        NetObject_SendUpdates(list.data(), static_cast<int>(list.size()));
        ASSERT_GE(g_wire.packets.size(), 2u) << "20 craft do not fit one packet";
        int compressed = 0;
        for (const auto& p : g_wire.packets) {
            EXPECT_LE(p.size(), 249u);
            if (p[0] == '*') {
                ++compressed;
                uint8_t out[kNetDecompressMax];
                lzo_uint outSize = sizeof out;
                ASSERT_EQ(lzo1x_decompress_safe(p.data() + 6, p.size() - 6, out, &outSize, nullptr), LZO_E_OK);
                EXPECT_GT(outSize + 6, 249u) << "compressed only when the plain form passes the limit";
            } else {
                EXPECT_EQ(p[0], '_');
            }
        }
        EXPECT_EQ(compressed > 0, compression);
        for (const NetSendEntry& e : list) EXPECT_GE(e.object->lastSendTime, 0.0f);
        for (const NetSendEntry& e : list) e.object->lastSendTime = -1.0f;
    }
}

TEST_F(ReplicationSenderTest, ReplicationAnOverBudgetOrFailedFrameLeavesTheSendTimesUnchanged) {
    const std::vector<NetSendEntry> list = Fleet(20);
    ASSERT_EQ(list.size(), 20u);
    Net_Bandwidth().budget = 1;
    g_wire.bytesSent = 100000;
    NetObject_SendUpdates(list.data(), static_cast<int>(list.size()));
    EXPECT_TRUE(g_wire.packets.empty());
    for (const NetSendEntry& e : list) EXPECT_EQ(e.object->lastSendTime, -1.0f);

    Net_Bandwidth().budget = 1000000000;
    Net_Bandwidth().nextSendKnown = false;
    g_wire.sendResult = 3;
    NetObject_SendUpdates(list.data(), static_cast<int>(list.size()));
    for (const NetSendEntry& e : list) EXPECT_EQ(e.object->lastSendTime, -1.0f);

    // Forced, the budget does not hold it back; the force is spent by the send.
    g_wire.sendResult = 0;
    Net_Bandwidth().budget = 1;
    Net_Bandwidth().nextSendKnown = false;
    NetObject_ForceUpdate();
    NetObject_SendUpdates(list.data(), 1);
    EXPECT_EQ(g_wire.packets.size(), 1u);
    EXPECT_FALSE(Net_Bandwidth().forced);
}

TEST_F(ReplicationSenderTest, ReplicationTheWholePathKeepsAFarCraftWithinOneQuantum) {
    std::vector<NetSendEntry> list = Fleet(19);
    HoverCraft* far = Tank(1500.3, 31.7, -1800.9, 0.7f);
    ASSERT_NE(far, nullptr);
    NetObject_Register(far);
    far->euler.velocity = Vector{12.0f, 0.0f, -3.0f};
    list.insert(list.begin(), NetSendEntry{far, 100.0f});
    NetObject_SetCompression(true);
    NetObject_SendUpdates(list.data(), static_cast<int>(list.size()));
    ASSERT_FALSE(g_wire.packets.empty());
    EXPECT_EQ(g_wire.packets[0][0], '*') << "20 craft pass the limit";

    // This machine becomes the receiver: the owner's objects leave its maps, the packets arrive
    // from the peer.
    const uint32_t farId = far->netId;
    for (NetObject* o : NetObject_All()) {
        NetObject_Forget(o);
        o->ownership = kNetUnowned;
    }
    // The packets come from the player whose ids they carry: a machine takes objects only from
    // their owner.
    const uint16_t owner = static_cast<uint16_t>(farId >> 16);
    for (const auto& p : g_wire.packets) NetObject_OnUpdate(owner, p.data(), static_cast<int>(p.size()));
    NetObject* copy = NetObject_Find(farId);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, static_cast<NetObject*>(far));
    const double step = 1.0 / 1024.0 + 1e-4;
    const DVector at = copy->GetEntity()->local.posit, want = far->entity->local.posit;
    EXPECT_NEAR(at.x, want.x, step);
    EXPECT_NEAR(at.y, want.y, step);
    EXPECT_NEAR(at.z, want.z, step);
    EXPECT_NEAR(copy->GetEntity()->local.front.x, far->entity->local.front.x, 1e-3);
}

// A machine's launch records ride in its next object update, padded with a zero to an even length.
// The other machine flies every shot of them whether their length was odd or even, and takes the
// pad for no record: no line says a record was dropped.
TEST_F(ReplicationSenderTest, ReplicationLaunchRecordsOfAnyLengthArriveWholeInTheUpdate) {
    Weapons_InstallSeam();
    GameObject_InstallClassFunctions();  // a released shot's entity takes its object with it
    Seam_Net().localPlayerId = [] { return kSelf; };
    OrdnanceClass* bullet = OrdnanceClass::Find("bullet1");
    ASSERT_NE(bullet, nullptr);
    const std::vector<NetSendEntry> list = Fleet(1);
    ASSERT_EQ(list.size(), 1u);
    // One record of a common-name class is 21 bytes: one shot makes an odd length, two an even.
    for (uint16_t shots : {1, 2, 3}) {
        SCOPED_TRACE(shots);
        // Fired by the craft, which stands beside them: a machine flies only rounds of the
        // sender's own objects that start near them.
        list[0].object->GetEntity()->local.posit = DVector{100.0, 25.0, 0.0};
        for (int i = 0; i < shots; ++i)
            bullet->Build(Matrix_FromPositionDirection(DVector{100.0, 25.0, 10.0 * i}, Vector{0, 0, 1}),
                          list[0].object->GetEntity());
        Ordnance_SendNew();
        g_wire.packets.clear();
        Net_Bandwidth().nextSendKnown = false;
        list[0].object->lastSendTime = -1.0f;
        NetObject_SendUpdates(list.data(), 1);
        ASSERT_EQ(g_wire.packets.size(), 1u);
        const int prefix = g_wire.packets[0][1];
        EXPECT_EQ(prefix % 2, 0);
        EXPECT_GE(prefix, 21 * shots);
        Ordnance_DeleteAll();

        TraceCapture trace;
        // The craft is the peer's on the receiving side.
        const uint16_t keptOwner = list[0].object->playerId;
        const auto keptState = list[0].object->ownership;
        list[0].object->playerId = kPeer;
        list[0].object->ownership = kNetOwnedRemote;
        NetObject_OnUpdate(kPeer, g_wire.packets[0].data(), static_cast<int>(g_wire.packets[0].size()));
        list[0].object->playerId = keptOwner;
        list[0].object->ownership = keptState;
        EXPECT_EQ(Ordnance_LiveList().size(), shots);
        for (uint16_t serial = 1; serial <= shots; ++serial) EXPECT_NE(Ordnance_FindByKey(kPeer, serial), nullptr) << serial;
        for (const std::string& line : trace.Lines()) EXPECT_EQ(line.find("launch records"), std::string::npos) << line;
        Ordnance_DeleteAll();
    }
    // The craft and every shot's class go as a mission's end takes them.
    NetObject_Forget(list[0].object);
    list[0].object->TearDown();
    Classfnc_Purge();
    EndTheArmedMission();
}

// A power-up whose state was packed into a packet that never left is still due: counted as sent
// at packing, its copies kept its old health and place until it changed again.
TEST_F(ReplicationSenderTest, ReplicationAPowerUpWhosePacketNeverLeftIsStillDue) {
    Matrix m = Matrix_RotationY(0.0f);
    m.posit = DVector{300.0, 20.0, 300.0};
    auto* p = dynamic_cast<PowerUp*>(GameObjectClass::Build(GameObjectClass::Find("apammo"), m, 1, false, 0, nullptr));
    ASSERT_NE(p, nullptr);
    NetObject_Register(p);
    p->vehicle->flags = 0;  // at rest
    p->lastSentHealthRatio = p->healthRatio;
    p->lastSendTime = 0.0f;
    ASSERT_EQ(p->GetNetPriority(Clock_GetTime(), 0.0f), -1.0f) << "published where it stands, health unchanged";
    p->healthRatio = 0.5f;
    p->entity->local.posit.x += 2.0;
    const NetSendEntry entry{p, 1.0f};
    g_wire.sendResult = 3;  // the library's queue is full: the packet does not leave
    NetObject_SendUpdates(&entry, 1);
    ASSERT_TRUE(g_wire.packets.empty());
    EXPECT_GE(p->GetNetPriority(Clock_GetTime(), 0.0f), 0.0f) << "still due";
    EXPECT_NE(p->lastSentHealthRatio, 0.5f);
    EXPECT_EQ(Net_Bandwidth().budget, Net_BandwidthLimits().minimum) << "a full queue cuts the budget";

    g_wire.sendResult = 0;
    Net_Bandwidth().budget = 1000000000;
    Net_Bandwidth().nextSendKnown = false;
    NetObject_SendUpdates(&entry, 1);
    ASSERT_EQ(g_wire.packets.size(), 1u);
    EXPECT_EQ(p->lastSentHealthRatio, 0.5f);
    EXPECT_EQ(p->GetNetPriority(Clock_GetTime(), 0.0f), -1.0f) << "sent from where it rests: waits again";
}

// A far building's health change against a backlog of resting power-ups creeping down a slope
// (each due again once half a metre from where it was last sent), with room for one packet a
// frame: the change goes out in the first frame it may, ahead of the backlog. Ranked a second
// behind a re-send of the same age, it waited frames for the backlog's oldest to go first.
TEST_F(ReplicationSenderTest, ReplicationAFarBuildingsHealthChangeGoesOutAheadOfABacklogOfCreepingPowerUps) {
    constexpr int kPowerUps = 30;
    constexpr float kStart = 20.0f;
    std::vector<PowerUp*> powerUps;
    for (int i = 0; i < kPowerUps; ++i) {
        Matrix m = Matrix_RotationY(0.0f);
        m.posit = DVector{100.0 + 10.0 * i, 20.0, 100.0};
        auto* p = dynamic_cast<PowerUp*>(GameObjectClass::Build(GameObjectClass::Find("apammo"), m, 1, false, 0, nullptr));
        ASSERT_NE(p, nullptr);
        NetObject_Register(p);
        p->vehicle->flags = 0;
        p->lastSentHealthRatio = p->healthRatio;
        // Waiting one to four seconds, the oldest first.
        p->lastSendTime = kStart - 1.0f - 0.1f * static_cast<float>(i);
        powerUps.push_back(p);
    }
    Matrix m = Matrix_RotationY(0.0f);
    m.posit = DVector{1500.0, 20.0, 1500.0};
    auto* building = dynamic_cast<Building*>(GameObjectClass::Build(GameObjectClass::Find("abstor"), m, 2, false, 0, nullptr));
    ASSERT_NE(building, nullptr);
    NetObject_Register(building);
    building->lastSendTime = kStart - 1.0f;
    building->lastSentHealthRatio = 1.0f;
    building->healthRatio = 0.9f;
    // No other player's craft is listed: everything is far.
    int frame = 0;
    for (; frame < 12 && building->lastSentHealthRatio != 0.9f; ++frame) {
        for (PowerUp* p : powerUps) p->entity->local.posit.x += 0.6;
        SetGameTime(kStart + 0.5f * static_cast<float>(frame));
        OnePacketAFrame();
        GameObject_SendNetUpdates();
    }
    ASSERT_FALSE(g_wire.packets.empty());
    EXPECT_EQ(frame, 1) << "frames until the building's change went out";
    SetGameTime(0.0f);
}

// Reliable messages (the start-up's power-ups, flags and spawn hand-outs) count against the budget
// as updates do. After a burst of them the updates wait out the burst's own second, not as many
// seconds as the burst passes the budget: averaged over a window that only a sent update
// restarted, 20 KB held every update back for 13 s.
TEST_F(ReplicationSenderTest, ReplicationABurstOfOtherMessagesHoldsTheUpdatesBackForItsSecondOnly) {
    const std::vector<NetSendEntry> list = Fleet(1);
    ASSERT_EQ(list.size(), 1u);
    Net_ResetClock();  // the window starts now
    Net_Bandwidth().budget = 1500;
    const uint32_t start = Plat_Milliseconds();
    g_wire.bytesSent += 20000;
    for (int frame = 0; frame < 200 && g_wire.packets.empty(); ++frame) {
        Plat_AdvanceVirtualClock(50);
        NetObject_SendUpdates(list.data(), 1);
    }
    ASSERT_FALSE(g_wire.packets.empty()) << "nothing went out in 10 s";
    const uint32_t waited = Plat_Milliseconds() - start;
    EXPECT_GT(waited, 1000u) << "the burst still counts within its second";
    EXPECT_LT(waited, 2000u);
}

namespace {

// Whether an update packet (plain) carries a state record of the object, and where it puts it.
bool Carries(const std::vector<uint8_t>& packet, uint32_t id, DVector* at = nullptr) {
    if (packet.size() < static_cast<size_t>(kMsgUpdateHeader) || packet[0] != '_') return false;
    for (size_t i = kMsgUpdateHeader + packet[1]; i + kNetStubSize <= packet.size() && packet[i] != 0; i += packet[i]) {
        if (Bytes_U32(packet.data() + i + 2) != id || packet[i] < kNetRecordCoded) continue;
        if (at) {
            Matrix m;
            NetPack_UnpackTransform(m, packet.data() + i + 6);
            *at = m.posit;
        }
        return true;
    }
    return false;
}

}  // namespace

// The fixture of the two tests below: the user's tank, whose state went out a moment ago, and a
// backlog of 30 settling power-ups, each waiting one to four seconds; room for one packet a
// frame, and no other player's craft listed (everything is far).
class ReplicationBacklogTest : public ReplicationSenderTest {
protected:
    static constexpr float kStart = 20.0f;
    HoverCraft* tank = nullptr;
    std::vector<PowerUp*> powerUps;

    void SetUp() override {
        ReplicationSenderTest::SetUp();
        SetGameTime(kStart);
        Matrix m = Matrix_RotationY(0.0f);
        m.posit = DVector{600.0, 20.0, 600.0};
        tank = dynamic_cast<HoverCraft*>(Mission_BuildUserCraft(GameObjectClass::Find("avtank"), 1, m));
        ASSERT_NE(tank, nullptr);
        ASSERT_EQ(tank->ownership, kNetOwnedHere);
        tank->lastSendTime = kStart - 0.1f;
        for (int i = 0; i < 30; ++i) {
            Matrix at = Matrix_RotationY(0.0f);
            at.posit = DVector{100.0 + 10.0 * i, 20.0, 100.0};
            auto* p = dynamic_cast<PowerUp*>(GameObjectClass::Build(GameObjectClass::Find("apammo"), at, 1, false, 0, nullptr));
            ASSERT_NE(p, nullptr);
            NetObject_Register(p);
            p->vehicle->flags = kPowerUpInFlight;
            p->lastSendTime = kStart - 1.0f - 0.1f * static_cast<float>(i);
            powerUps.push_back(p);
        }
    }
    void TearDown() override {
        SetGameTime(0.0f);
        ReplicationSenderTest::TearDown();
    }
    // One frame's packet.
    const std::vector<uint8_t>* Frame() {
        g_wire.packets.clear();
        OnePacketAFrame();
        GameObject_SendNetUpdates();
        return g_wire.packets.empty() ? nullptr : &g_wire.packets.front();
    }
};

// The round's end sends every tank home: the jump goes out in the next packet, ahead of the
// backlog. Ranked by the time since its last send, it waited seconds behind the backlog while
// every other machine showed it where it had been.
TEST_F(ReplicationBacklogTest, ReplicationATankTheRoundsEndSendsHomeGoesOutAheadOfTheBacklog) {
    AiPath home("team1a", 1);
    home.points[0] = Vector2D{900.0f, 950.0f};
    Mission_Services().netIsHost = [] { return false; };
    MultGEvent event;
    event.reset = true;
    event.Execute();
    ASSERT_NEAR(tank->entity->local.posit.x, 900.0, 1e-3) << "sent home";
    const std::vector<uint8_t>* packet = Frame();
    ASSERT_NE(packet, nullptr);
    DVector at{};
    ASSERT_TRUE(Carries(*packet, tank->netId, &at)) << "the first packet after the round's end";
    EXPECT_NEAR(at.x, 900.0, 0.01);
    EXPECT_NEAR(at.z, 950.0, 0.01);
    // Once out, it ranks by its wait again.
    packet = Frame();
    ASSERT_NE(packet, nullptr);
    EXPECT_FALSE(Carries(*packet, tank->netId));
}

// A player's first update or "PO" says it plays from now on: whatever came before, it dropped. An
// object of ours whose full state the player data store does not hold (a craft's adds nothing
// to the record) goes out first; the power-ups, which it reads from the store, wait their turn.
// The craft otherwise reached the newcomer only behind the backlog.
TEST_F(ReplicationBacklogTest, ReplicationAPlayerComingIntoPlayGetsFirstWhatItCannotReadFromTheStore) {
    Net_AddPlayer(kSelf, "A");
    Net_AddPlayer(kPeer, "B");
    Net_OnPlayerPacket(kPeer);
    const std::vector<uint8_t>* packet = Frame();
    ASSERT_NE(packet, nullptr);
    EXPECT_TRUE(Carries(*packet, tank->netId)) << "the first packet after the player came into play";
    EXPECT_TRUE(Carries(*packet, powerUps.back()->netId)) << "the power-ups keep their order: the longest wait next";
    // Its later packets change nothing: the tank, out, ranks by its wait again.
    Net_OnPlayerPacket(kPeer);
    packet = Frame();
    ASSERT_NE(packet, nullptr);
    EXPECT_FALSE(Carries(*packet, tank->netId));
}

// A craft's controls changed: the packet that carries the change is followed, well inside the
// send interval, by one more that carries the craft again, so a copy that lost the first does not
// drive on the old throttle for a whole interval. Without a change, nothing comes between.
TEST_F(ReplicationSenderTest, ReplicationAChangedThrottleGoesOutAgainSoonAfterItsPacket) {
    std::vector<NetSendEntry> list;
    HoverCraft* craft = OneCraftEvery300Ms(&list);
    ASSERT_NE(craft, nullptr);
    Net_Bandwidth().nextSendKnown = false;
    // Frames every 50 ms for the given time; how many packets went and whether each carried it.
    auto run = [&](int ms) {
        std::vector<bool> carried;
        for (int t = 0; t < ms; t += 50) {
            Plat_AdvanceVirtualClock(50);
            g_wire.packets.clear();
            NetObject_SendUpdates(list.data(), 1);
            for (const auto& p : g_wire.packets) carried.push_back(Carries(p, craft->netId));
        }
        return carried;
    };
    run(50);  // the first packet: what the craft was at the start
    EXPECT_TRUE(run(250).empty()) << "nothing changed: the interval holds the next packet";
    EXPECT_EQ(run(50), std::vector<bool>{true}) << "the interval's packet";
    craft->controls.throttle = 1.0f;
    EXPECT_TRUE(run(250).empty());
    EXPECT_EQ(run(50), std::vector<bool>{true}) << "the interval's packet carries the change";
    EXPECT_EQ(run(static_cast<int>(kNetRepeatMs)), std::vector<bool>{true}) << "and one more comes soon after it";
    EXPECT_TRUE(run(250).empty()) << "the repeat owes nothing more";
    EXPECT_EQ(run(50), std::vector<bool>{true}) << "the interval after the repeat's packet";
}

// What a copy's own steps cannot foresee, a craft's changed controls or the craft come to rest,
// goes reliably in the packet that first carries it: a copy that lost it (and the repeat after it)
// drove on the old throttle, or glided on past where the craft stopped, until the next packet, a
// second or more away under a tight budget. Every other packet goes unreliably.
TEST_F(ReplicationSenderTest, ReplicationThePacketThatFirstCarriesAChangeOrARestGoesReliably) {
    std::vector<NetSendEntry> list;
    HoverCraft* craft = OneCraftEvery300Ms(&list);
    ASSERT_NE(craft, nullptr);
    // One frame at the speed and throttle given, past the interval and the repeat's time:
    // whether its packet went and how.
    enum Sent { kNone, kUnreliable, kReliable };
    auto send = [&](float speed, float throttle) {
        craft->euler.velocity = Vector{speed, 0.0f, 0.0f};
        craft->euler.speed = speed;
        craft->controls.throttle = throttle;
        Plat_AdvanceVirtualClock(400);
        g_wire.packets.clear();
        g_wire.reliablePackets.clear();
        NetObject_SendUpdates(list.data(), 1);
        EXPECT_LE(g_wire.packets.size(), 1u);
        if (!g_wire.reliablePackets.empty()) {
            EXPECT_TRUE(Carries(g_wire.reliablePackets[0], craft->netId));
            return kReliable;
        }
        return g_wire.packets.empty() ? kNone : kUnreliable;
    };
    const struct {
        float speed, throttle;
        Sent sent;
        const char* why;
    } steps[] = {
        {0.0f, 0.0f, kUnreliable, "a craft that never moved"},
        {0.0f, 0.0f, kUnreliable, "still standing"},
        {0.0f, 1.0f, kReliable, "the throttle opened"},
        {6.0f, 1.0f, kUnreliable, "the change's repeat"},
        {12.0f, 1.0f, kUnreliable, "speeding up"},
        {12.0f, 0.0f, kReliable, "the throttle closed"},
        {3.0f, 0.0f, kUnreliable, "slowing down"},
        {0.6f, 0.0f, kUnreliable, "slow, not yet at rest"},
        {0.1f, 0.0f, kReliable, "at rest: the first packet that says so"},
        {0.05f, 0.0f, kUnreliable, "at rest, said already"},
        {8.0f, 0.0f, kUnreliable, "pushed off again"},
        {0.2f, 0.0f, kReliable, "at rest again"},
    };
    for (const auto& step : steps) EXPECT_EQ(send(step.speed, step.throttle), step.sent) << step.why;
    // A packet that never left (a full queue) leaves the rest unsaid: the next one says it.
    send(9.0f, 0.0f);
    g_wire.sendsLeft = 0;
    EXPECT_EQ(send(0.0f, 0.0f), kNone);
    g_wire.sendsLeft = -1;
    Net_Bandwidth().budget = 1000000000;  // a full queue drops it to the minimum
    EXPECT_EQ(send(0.0f, 0.0f), kReliable) << "the rest its lost packet did not say";
    EXPECT_EQ(send(0.0f, 0.0f), kUnreliable);
}

// ---- a player leaves -----------------------------------------------------------------------------

TEST_F(NetObjectTest, DepartureIsClaimedByTheLowestRemainingIdOnly) {
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    ASSERT_NE(source, nullptr);
    struct Case {
        uint16_t local;
        bool claims;
    } cases[] = {{kSelf, true}, {kOther, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        NetObject_Reset();
        g_wire.players = 3;
        NetObject_SetSession(kFakeSession);
        g_wire.po.clear();
        Net_ResetPlayers();
        Net_SetLocalPlayerId(c.local);
        Net_AddPlayer(kSelf, "A");
        Net_AddPlayer(kPeer, "B");
        Net_AddPlayer(kOther, "C");
        // The leaver (44) owns a map object and its own craft.
        const uint32_t mapId = 7, craftId = (kPeer << 16) | 1;
        std::vector<uint8_t> list = RecordAs(source, mapId);
        const std::vector<uint8_t> craft = RecordAs(source, craftId);
        list.insert(list.end(), craft.begin(), craft.end());
        NetObject_ApplyRecords(kPeer, list.data(), static_cast<int>(list.size()), 1.0f);
        NetObject* map = NetObject_Find(mapId);
        NetObject* own = NetObject_Find(craftId);
        ASSERT_TRUE(map && own);
        Net_RemovePlayer(kPeer);
        EXPECT_NE(own->GetEntity()->flags & kEntityDead, 0u) << "the leaver's craft dies everywhere";
        EXPECT_NE(own->ownership, kNetOwnedHere);
        if (c.claims) {
            EXPECT_EQ(map->ownership, kNetOwnedHere);
            ASSERT_EQ(g_wire.po.size(), 1u);
            EXPECT_EQ(g_wire.po[0][7] & kRecOpMask, kRecOpTakenOver);
            EXPECT_EQ(Bytes_U32(g_wire.po[0].data() + 8), mapId);
        } else {
            EXPECT_EQ(map->ownership, kNetOwnedRemote) << "waits for the lowest id's take-over";
            EXPECT_TRUE(g_wire.po.empty());
            const std::vector<uint8_t> po = Stub(mapId, kRecOpTakenOver);
            uint8_t message[kMsgPOSize] = {'P', 'O'};
            std::memcpy(message + 6, po.data(), kNetStubSize);
            NetObject_OnPO(kSelf, message, kMsgPOSize);
            EXPECT_EQ(map->ownership, kNetOwnedRemote);
            EXPECT_EQ(map->playerId, kSelf) << "owned by the machine that claimed it";
        }
    }
}


// A driver record as a keeper's store holds it: a take-over stub and the driver's id.
std::vector<uint8_t> DriverRecord(uint32_t id, uint16_t driver) {
    std::vector<uint8_t> r(kNetStubSize + 2);
    r[0] = static_cast<uint8_t>(r.size());
    r[1] = kRecOpTakenOver;
    Bytes_SetU32(r.data() + 2, id);
    r[kNetStubSize] = static_cast<uint8_t>(driver);
    r[kNetStubSize + 1] = static_cast<uint8_t>(driver >> 8);
    return r;
}

// The keeper of an object (its id's owner; the host for the map's) names in its store whoever
// drives it now: another machine's take-over, and its own claim back.
TEST_F(NetObjectTest, TheKeepersStoreNamesWhoDrivesItsObjectNow) {
    Net_ResetPlayers();
    Net_SetLocalPlayerId(kSelf);
    for (const auto& [id, name] : {std::pair<uint16_t, const char*>{kSelf, "A"}, {kPeer, "B"}, {kOther, "C"}})
        Net_AddPlayer(id, name);
    HoverCraft* tank = Tank(50.0, 20.0, 50.0);
    ASSERT_NE(tank, nullptr);
    NetObject_Register(tank);
    const uint16_t key = NetObject_Key(tank);
    auto stored = [&]() -> std::vector<uint8_t> {
        for (auto it = g_wire.data.rbegin(); it != g_wire.data.rend(); ++it)
            if (it->key == key) return it->value;
        return {};
    };
    // B's pilot stands beside it and boards it (a claim would not count on A's own copy).
    Matrix at = Matrix_RotationY(0.0f);
    at.posit = DVector{55.0, 20.0, 50.0};
    GameObject* walker = GameObjectClass::Build(GameObjectClass::Find("aspilo"), at, 1, false, 0, nullptr);
    ASSERT_NE(walker, nullptr);
    const std::vector<uint8_t> pilot = RecordAs(walker, (uint32_t{kPeer} << 16) | 1);
    NetObject_ApplyRecords(kPeer, pilot.data(), static_cast<int>(pilot.size()), 0.5f);
    const std::vector<uint8_t> taken = Stub(tank->netId, kRecOpTakenOver);
    NetObject_ApplyRecords(kPeer, taken.data(), kNetStubSize, 1.0f);
    ASSERT_EQ(tank->ownership, kNetOwnedRemote);
    EXPECT_EQ(stored(), DriverRecord(tank->netId, kPeer));
    // A drives it again: its store names A, not the last machine that drove it.
    NetObject_Register(tank);
    ASSERT_EQ(tank->ownership, kNetOwnedHere);
    EXPECT_EQ(stored(), DriverRecord(tank->netId, kSelf));
    Net_ResetPlayers();
}

// A machine that comes after a take-over makes the object from its present driver, once its
// keeper's store has said who that is, and takes its rounds' owner as that driver's; the keeper's
// word changes the driver of a copy it already has (a map object's), but not of one a take-over
// reached here. A driver record in anyone else's store is dropped with a line, and changes
// nothing.
TEST_F(NetObjectTest, ANewcomerTakesAnObjectTakenOverBeforeItCameFromItsDriverOnly) {
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    ASSERT_NE(source, nullptr);
    Net_ResetPlayers();
    Net_SetLocalPlayerId(kOther);
    NetObject_SetOwnerId(kOther);
    for (const auto& [id, name] : {std::pair<uint16_t, const char*>{kSelf, "A"}, {kPeer, "B"}, {kOther, "C"}})
        Net_AddPlayer(id, name);
    const uint32_t tankId = (kSelf << 16) | 5, otherId = (kSelf << 16) | 6, mapId = 9;
    const uint16_t keeperKey = kNetKeyBySlot + 3, driverKey = kNetKeyBySlot + 4;
    TraceCapture trace;
    auto update = [&](uint16_t sender, uint32_t id, float time) {
        const std::vector<uint8_t> record = RecordAs(source, id);
        NetObject_ApplyRecords(sender, record.data(), static_cast<int>(record.size()), time);
    };
    // B's update before the keeper's word: a new object under A's id, refused.
    update(kPeer, tankId, 1.0f);
    EXPECT_EQ(NetObject_Find(tankId), nullptr);
    EXPECT_EQ(trace.Count("a new object under another player's id"), 1) << trace.All();
    // B names itself driver in its own store: no keeper's word, dropped with one line.
    const std::vector<uint8_t> forged = DriverRecord(otherId, kPeer);
    NetObject_OnPlayerData(kPeer, driverKey, forged.data(), static_cast<int>(forged.size()));
    EXPECT_EQ(trace.Count("a driver named by a player who does not keep the object"), 1) << trace.All();
    update(kPeer, otherId, 1.0f);
    EXPECT_EQ(NetObject_Find(otherId), nullptr);
    // A's store names B: B's stored record and its updates make the copy, B's from then on.
    const std::vector<uint8_t> told = DriverRecord(tankId, kPeer);
    NetObject_OnPlayerData(kSelf, keeperKey, told.data(), static_cast<int>(told.size()));
    trace.Clear();
    const std::vector<uint8_t> kept = RecordAs(source, tankId);
    NetObject_OnPlayerData(kPeer, driverKey, kept.data(), static_cast<int>(kept.size()));
    update(kPeer, tankId, 2.0f);
    NetObject* tank = NetObject_Find(tankId);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(NetObject_OwnerOf(tank), kPeer);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    EXPECT_EQ(Seam_Net().launchRefusal(kPeer, tankId, tank->GetEntity()->local.posit), nullptr);
    EXPECT_NE(Seam_Net().launchRefusal(kSelf, tankId, tank->GetEntity()->local.posit), nullptr);
    update(kSelf, tankId, 3.0f);
    EXPECT_EQ(trace.Count("not the sender's object"), 1) << trace.All();

    // A map object's copy, the host's (A's), driven by B since before C came.
    update(kSelf, mapId, 1.0f);
    NetObject* mapCopy = NetObject_Find(mapId);
    ASSERT_NE(mapCopy, nullptr);
    EXPECT_EQ(NetObject_OwnerOf(mapCopy), kSelf);
    const std::vector<uint8_t> mapTold = DriverRecord(mapId, kPeer);
    NetObject_OnPlayerData(kSelf, NetObject_KeyFor(mapId, -1), mapTold.data(), static_cast<int>(mapTold.size()));
    // B fires before its own word on the copy comes: the rounds are B's, nobody else's.
    EXPECT_EQ(Seam_Net().launchRefusal(kPeer, mapId, mapCopy->GetEntity()->local.posit), nullptr);
    EXPECT_NE(Seam_Net().launchRefusal(52, mapId, mapCopy->GetEntity()->local.posit), nullptr);
    // Nor are the rounds of an object the keeper says B drives, not made here yet, anyone's line.
    const uint32_t unseenId = (kSelf << 16) | 7;
    const std::vector<uint8_t> unseenTold = DriverRecord(unseenId, kPeer);
    NetObject_OnPlayerData(kSelf, kNetKeyBySlot + 5, unseenTold.data(), static_cast<int>(unseenTold.size()));
    EXPECT_STREQ(Seam_Net().launchRefusal(kPeer, unseenId, mapCopy->GetEntity()->local.posit), "");
    trace.Clear();
    update(kPeer, mapId, 4.0f);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    // A take-over this machine took itself stands against the keeper's older word: B claims
    // another map object (the lowest id but A's may), then A's store still names D for it.
    const uint32_t claimedId = 10;
    Net_AddPlayer(52, "D");
    update(kSelf, claimedId, 5.0f);
    const std::vector<uint8_t> claim = Stub(claimedId, kRecOpTakenOver);
    // A claim on the host's objects counts once the host has been silent here a while.
    Net_FindPlayer(kSelf)->lastHeardTime = Plat_Milliseconds() - NetLib().livenessMs() - 1;
    NetObject_ApplyRecords(kPeer, claim.data(), kNetStubSize, 6.0f);
    NetObject* claimed = NetObject_Find(claimedId);
    ASSERT_NE(claimed, nullptr);
    ASSERT_EQ(NetObject_OwnerOf(claimed), kPeer);
    const std::vector<uint8_t> older = DriverRecord(claimedId, 52);
    NetObject_OnPlayerData(kSelf, NetObject_KeyFor(claimedId, -1), older.data(), static_cast<int>(older.size()));
    EXPECT_EQ(NetObject_OwnerOf(claimed), kPeer);
    EXPECT_EQ(NetObject_OwnerOf(mapCopy), kPeer);
    Net_ResetPlayers();
}

// A pilot takes over another's empty craft here only if this machine saw it come there as a pilot
// can: out of a craft of its owner's that was there a while, on foot (or flung) no faster than a
// pilot goes. One made beside the craft, one out of a craft put there a moment before, or one that
// jumped there is refused with its line, and the craft stays this machine's.
TEST_F(NetObjectTest, APilotBoardsAnothersCraftOnlyIfItWalkedThereAsThisMachineSawIt) {
    Plat_UseVirtualClock(1000);
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    Matrix placed = Matrix_RotationY(0.0f);
    placed.posit = DVector{10.0, 20.0, 10.0};
    GameObject* walker = GameObjectClass::Build(GameObjectClass::Find("aspilo"), placed, 1, false, 0, nullptr);
    ASSERT_TRUE(source && walker);
    const uint32_t peerTank = uint32_t{kPeer} << 16 | 1, pilot = uint32_t{kPeer} << 16 | 2,
                   newTank = uint32_t{kPeer} << 16 | 3;
    struct Case {
        const char* what;
        double tankX;        // where B's own tank stands (it went there long ago)
        double pilotFrom;    // where B's pilot comes into being
        double step;         // how far it goes between records a quarter second apart
        bool tankMadeJustNow;
        bool boards;
        const char* line;
    } cases[] = {
        {"out of its tank 250 m off, walked up and boarded", 300.0, 296.0, 20.0, false, true, nullptr},
        {"out of its tank beside the craft", 80.0, 76.0, 5.0, false, true, nullptr},
        // The craft is this machine's own, so the take-over itself is refused as such; the pilot's
        // own line says why it could board nothing anywhere.
        {"made beside the craft, its tank far off", 300.0, 55.0, 0.0, false, false,
         "is new beside no craft of its owner's"},
        {"out of its tank 250 m off, then one jump", 300.0, 296.0, 241.0, false, false, "jumped 241 m"},
        {"out of a tank made beside the craft a moment before", 70.0, 66.0, 0.0, true, false,
         "is new beside no craft of its owner's"},
        {"none of its pilots there at all", 300.0, 296.0, 0.0, false, false, "this machine's own object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetObject_Reset();
        NetObject_SetSession(kFakeSession);
        Net_ResetPlayers();
        Net_SetLocalPlayerId(kSelf);
        NetObject_SetOwnerId(kSelf);
        for (const auto& [id, name] : {std::pair<uint16_t, const char*>{kSelf, "A"}, {kPeer, "B"}, {kOther, "C"}})
            Net_AddPlayer(id, name);
        TraceCapture trace;
        // A's empty craft at x = 50.
        HoverCraft* craft = Tank(50.0, 20.0, 50.0);
        ASSERT_NE(craft, nullptr);
        NetObject_Register(craft);
        float t = 10.0f;
        SetGameTime(t);
        auto send = [&](GameObject* from, uint32_t id, double x, uint8_t op = kRecOpState) {
            from->GetEntity()->local.posit = DVector{x, 20.0, 50.0};
            std::vector<uint8_t> record = RecordAs(from, id);
            record[1] = static_cast<uint8_t>((record[1] & ~kRecOpMask) | op);
            NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), t);
        };
        // B's tank, seen here for a while (its first records are this machine's first view).
        send(source, c.tankMadeJustNow ? peerTank + 100 : peerTank, c.tankMadeJustNow ? 300.0 : c.tankX);
        Plat_AdvanceVirtualClock(10000);
        if (c.tankMadeJustNow) send(source, newTank, c.tankX);
        // The pilot comes out, goes its way a quarter second at a time, and boards: its copy goes
        // with its boarding, and its take-over follows.
        double x = c.pilotFrom;
        send(walker, pilot, x);
        while (x > 55.0 && c.step > 0.0) {
            x = std::max(55.0, x - c.step);
            t += 0.25f;
            SetGameTime(t);
            Plat_AdvanceVirtualClock(250);
            send(walker, pilot, x);
        }
        send(walker, pilot, x, kRecOpRemoved);
        const std::vector<uint8_t> taken = Stub(craft->netId, kRecOpTakenOver);
        NetObject_ApplyRecords(kPeer, taken.data(), kNetStubSize, t);
        EXPECT_EQ(craft->ownership == kNetOwnedRemote, c.boards);
        EXPECT_EQ(NetObject_OwnerOf(craft), c.boards ? kPeer : kSelf);
        if (c.line) EXPECT_EQ(trace.Count(c.line), 1) << trace.All();
        else EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    }
    Net_ResetPlayers();
}

// A keeper's store names a driver of its object only once that driver's own word on it (its
// take-over, or a state of the object from it) has come: a member that names another player in
// its own store as the driver of its own tank, while it drives the tank itself, changes nothing
// here and leaves one line, and a machine that comes later still makes the tank from its updates.
TEST_F(NetObjectTest, AKeepersWordNamesADriverOnlyAfterThatDriversOwnTakeOver) {
    Plat_UseVirtualClock(1000);
    HoverCraft* source = Tank(10.0, 20.0, 10.0);
    ASSERT_NE(source, nullptr);
    const uint32_t tankId = uint32_t{kPeer} << 16 | 5;
    const uint16_t keeperKey = kNetKeyBySlot + 3;
    auto setUp = [&](uint16_t local) {
        NetObject_Reset();
        NetObject_SetSession(kFakeSession);
        Net_ResetPlayers();
        Net_SetLocalPlayerId(local);
        NetObject_SetOwnerId(local);
        for (const auto& [id, name] : {std::pair<uint16_t, const char*>{kSelf, "A"}, {kPeer, "B"}, {kOther, "C"}})
            Net_AddPlayer(id, name);
    };
    auto update = [&](uint16_t sender, float time) {
        const std::vector<uint8_t> record = RecordAs(source, tankId);
        NetObject_ApplyRecords(sender, record.data(), static_cast<int>(record.size()), time);
    };
    auto keeperSays = [&](uint16_t driver) {
        const std::vector<uint8_t> told = DriverRecord(tankId, driver);
        NetObject_OnPlayerData(kPeer, keeperKey, told.data(), static_cast<int>(told.size()));
    };

    // On A, in play a while: B's tank from B's updates; then B's store names C, who never took it.
    setUp(kSelf);
    TraceCapture trace;
    update(kPeer, 1.0f);
    Plat_AdvanceVirtualClock(10000);
    keeperSays(kOther);
    NetObject* tank = NetObject_Find(tankId);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(NetObject_OwnerOf(tank), kPeer) << "A follows B still, as C does";
    EXPECT_EQ(trace.Count("the driver it names never took the object over here"), 1) << trace.All();
    trace.Clear();
    update(kPeer, 2.0f);
    EXPECT_EQ(NetObject_OwnerOf(tank), kPeer);
    // The driver's own word comes after the keeper's (a take-over whose record was lost would be
    // so): C drives it now, and B's updates are refused.
    update(kOther, 3.0f);
    EXPECT_EQ(NetObject_OwnerOf(tank), kOther);
    update(kPeer, 4.0f);
    EXPECT_EQ(trace.Count("not the sender's object"), 1) << trace.All();

    // On C, named but driving nothing: one line, and the tank stays B's.
    setUp(kOther);
    trace.Clear();
    update(kPeer, 1.0f);
    keeperSays(kOther);
    EXPECT_EQ(trace.Count("it names this machine, which does not drive the object"), 1) << trace.All();
    ASSERT_NE(NetObject_Find(tankId), nullptr);
    EXPECT_EQ(NetObject_OwnerOf(NetObject_Find(tankId)), kPeer);

    // A machine that comes later reads the keeper's word first: while C has said nothing of the
    // tank, B's updates make it; once C's own update has come, only C's count.
    setUp(kSelf);
    trace.Clear();
    keeperSays(kOther);
    update(kPeer, 1.0f);
    ASSERT_NE(NetObject_Find(tankId), nullptr) << trace.All();
    EXPECT_EQ(NetObject_OwnerOf(NetObject_Find(tankId)), kPeer);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    setUp(kSelf);
    keeperSays(kOther);
    update(kOther, 1.0f);
    ASSERT_NE(NetObject_Find(tankId), nullptr);
    EXPECT_EQ(NetObject_OwnerOf(NetObject_Find(tankId)), kOther);
    trace.Clear();
    update(kPeer, 2.0f);
    EXPECT_EQ(trace.Count("not the sender's object"), 1) << trace.All();
    // C's own take-over, before this machine has the tank, is the driver's word too.
    setUp(kSelf);
    keeperSays(kOther);
    const std::vector<uint8_t> taken = Stub(tankId, kRecOpTakenOver);
    NetObject_ApplyRecords(kOther, taken.data(), kNetStubSize, 1.0f);
    trace.Clear();
    update(kPeer, 2.0f);
    EXPECT_EQ(NetObject_Find(tankId), nullptr);
    EXPECT_EQ(trace.Count("a new object its keeper says another player drives"), 1) << trace.All();
    Net_ResetPlayers();
}

// The pool keeps its last slots for the players' own craft: every machine holds every player's
// objects, so a machine makes an object of its own only while the seats' room and the margin stay
// free after it, whoever it is (the host too) and however many players there are; past that the
// player is told on his screen, once, and his own craft and pilot are still made.
TEST_F(NetObjectTest, AMachineMakesItsObjectsWhileThePoolKeepsThePlayersOwnCraftsRoom) {
    const uint16_t ids[] = {kSelf, kPeer, kOther, 52, 56, 60, 64, 68, 72, 76};
    auto session = [&](int players) {
        Net_ResetPlayers();
        for (int i = 0; i < players; ++i) Net_AddPlayer(ids[i], "P")->status = 0;
    };
    // Newcomers and idle members up to a full session take nothing from an active player.
    for (const int players : {1, 2, 4, 8}) {
        session(players);
        EXPECT_EQ(NetObject_PoolKeptFree(), kNetSeatReserve * kNetSeatsKept) << players;
        EXPECT_EQ(NetObject_CopiesAliveMost(), kObjectPoolSize - kNetSeatReserve * kNetSeatsKept - kNetMakeMargin);
    }
    session(10);
    EXPECT_EQ(NetObject_PoolKeptFree(), kNetSeatReserve * 10);
    session(3);
    GameObjectClass* ammo = GameObjectClass::Find("apammo");
    ASSERT_NE(ammo, nullptr);
    auto build = [ammo](bool user) { return GameObjectClass::Build(ammo, kIdentityMatrix, 1, user, 0, nullptr); };
    const int keep = NetObject_PoolKeptFree() + kNetMakeMargin;
    // The pool filled by others' objects to three slots above what it keeps.
    std::vector<void*> filler;
    while (GameObject_PoolFreeCount() > keep + 3) filler.push_back(GameObject_PoolAlloc(8));
    for (const bool host : {false, true}) {
        SCOPED_TRACE(host ? "host" : "member");
        GameObject_NotMadeReset();  // each one's trace line counts afresh
        NetObject_Reset();
        NetObject_SetSession(kFakeSession);
        Net_SetHost(host);
        Net_SetLocalPlayerId(host ? kSelf : kPeer);
        NetObject_SetOwnerId(host ? kSelf : kPeer);
        TraceCapture trace;
        int made = 0;
        for (int i = 0; i < 6; ++i)
            if (GameObject* o = build(false)) {
                NetObject_Register(o);
                ++made;
            }
        EXPECT_EQ(made, 3);
        EXPECT_EQ(GameObject_PoolFreeCount(), keep);
        // Told on his screen once, however often he meets the bound within a few seconds.
        EXPECT_EQ(trace.Count("Object pool full, not made: apammo"), 1) << trace.All();
        EXPECT_GE(trace.Count("object pool full: apammo not made"), 1) << trace.All();
        // His own craft, and a pilot of his own, take the seats' room.
        EXPECT_NE(build(true), nullptr);
        {
            PlayersOwnBuild pilot;
            EXPECT_NE(build(false), nullptr);
        }
        EXPECT_EQ(GameObject_PoolFreeCount(), keep - 2);
        // Slots freed make room again.
        for (int i = 0; i < 5 && !filler.empty(); ++i) {
            GameObject_PoolFree(filler.back());
            filler.pop_back();
        }
        EXPECT_TRUE(NetObject_RoomForOwnObject("apammo", false));
        while (GameObject_PoolFreeCount() > keep + 3) filler.push_back(GameObject_PoolAlloc(8));
    }
    for (void* slot : filler) GameObject_PoolFree(slot);
    Net_SetHost(false);
    Net_ResetPlayers();
}

// What honest play under loss sends out of step passes without a line: the last rounds of a
// craft of the sender's that died while firing (gone here), and a removal another machine passes
// on for an object whose driver's own removal has not come yet. The same words that no loss
// explains keep their lines.
TEST_F(NetObjectTest, LateRoundsOfADeadCraftAndPassedOnRemovalsPassWithoutALine) {
    const DVector anywhere{0.0, 0.0, 0.0};
    const char* gone = NetObject_LaunchRefusal(kPeer, static_cast<uint32_t>(kPeer) << 16 | 77, anywhere);
    ASSERT_NE(gone, nullptr);
    EXPECT_STREQ(gone, "");
    EXPECT_STREQ(NetObject_LaunchRefusal(kPeer, static_cast<uint32_t>(kOther) << 16 | 77, anywhere),
                 "its owner is no object of the sender's");

    HoverCraft* owner = Tank(100.0, 20.0, 100.0);
    ASSERT_NE(owner, nullptr);
    const uint32_t id = (kPeer << 16) | 5;
    const std::vector<uint8_t> record = RecordAs(owner, id);
    NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 1.0f);
    ASSERT_NE(NetObject_Find(id), nullptr);
    TraceCapture trace;
    const std::vector<uint8_t> passedOn = Stub(id, kRecOpRemoved | kRecRelayed);
    NetObject_ApplyRecords(kOther, passedOn.data(), kNetStubSize, 1.5f);
    NetObject_OnPlayerData(kOther, NetObject_KeyFor(id, 3), passedOn.data(), kNetStubSize);
    EXPECT_NE(NetObject_Find(id), nullptr) << "only its driver removes it";
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    const std::vector<uint8_t> forged = Stub(id, kRecOpRemoved);
    NetObject_ApplyRecords(kOther, forged.data(), kNetStubSize, 1.5f);
    EXPECT_EQ(trace.Count("not the sender's object"), 1) << trace.All();
    // The driver's removal takes it; this machine passes it on, marked so.
    g_wire.data.clear();
    const std::vector<uint8_t> removal = Stub(id, kRecOpRemoved);
    NetObject_ApplyRecords(kPeer, removal.data(), kNetStubSize, 2.0f);
    EXPECT_EQ(NetObject_Find(id), nullptr);
    ASSERT_FALSE(g_wire.data.empty());
    EXPECT_EQ(g_wire.data.back().value[1] & (kRecOpMask | kRecRelayed), kRecOpRemoved | kRecRelayed);
}

// Another machine makes a player's copies whatever the share of the players would be: one player's
// hundreds as they come (a joiner reads them at once), and the host's as a member's. Only a
// member that plays by no rule meets a bound: a copy that would take the seats' room, or one past
// the most one player may hold, is not made, with a line; a player's own craft still is.
TEST_F(NetObjectTest, CopiesAreMadeUntilOnlyThePlayersOwnCraftsRoomIsLeft) {
    Net_ResetPlayers();
    for (const uint16_t id : {kSelf, kPeer, kOther}) Net_AddPlayer(id, "P")->status = 0;
    Net_SetHost(false);
    Net_SetLocalPlayerId(kOther);
    NetObject_SetOwnerId(kOther);
    GameObjectClass* ammo = GameObjectClass::Find("apammo");
    ASSERT_NE(ammo, nullptr);
    GameObject* source = GameObjectClass::Build(ammo, kIdentityMatrix, 1, false, 0, nullptr);
    ASSERT_NE(source, nullptr);
    TraceCapture trace;
    // The host's two hundred, then a member's until the pool keeps only the seats' room.
    const int free = GameObject_PoolFreeCount();
    int next = 1;
    auto send = [&](uint16_t sender, int count, bool ownCraft) {
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> record = RecordAs(source, static_cast<uint32_t>(sender) << 16 | next++);
            if (ownCraft) record[1] |= kRecOwnCraft;
            NetObject_ApplyRecords(sender, record.data(), static_cast<int>(record.size()), 1.0f);
        }
    };
    auto copiesOf = [](uint16_t player) {
        int n = 0;
        for (NetObject* o : NetObject_All()) n += o->playerId == player;
        return n;
    };
    send(kSelf, 200, false);
    EXPECT_EQ(copiesOf(kSelf), 200);
    const int room = free - 200 - NetObject_PoolKeptFree();
    send(kPeer, room + 5, false);
    EXPECT_EQ(copiesOf(kPeer), room);
    EXPECT_EQ(trace.Count("the pool here keeps its last slots for the players' own craft"), 5) << trace.All();
    EXPECT_EQ(GameObject_PoolFreeCount(), NetObject_PoolKeptFree());
    // A player's own craft is still made.
    send(kPeer, 1, true);
    EXPECT_EQ(copiesOf(kPeer), room + 1);
    EXPECT_EQ(trace.Count("dropped"), 5) << trace.All();
    Net_ResetPlayers();
}

}  // namespace

namespace {

// Plays `steps` on the host with checkpoints every second written into a scratch profile, and
// returns the checkpoint file's lines.
std::vector<std::string> CheckpointLines(const char* scratch, const std::function<void()>& steps) {
    const std::string kept = Plat_ProfileDir();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (std::string(scratch) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Plat_SetProfileDir(dir.string());
    setenv("GRAVENHOLT_NET_CHECKPOINT", "1", 1);
    NetObject_Reset();
    NetObject_SetSession(kFakeSession);
    NetObject_SetOwnerId(kSelf);
    Net_SetHost(true);  // the host's time is the network's
    steps();
    NetObject_SetSession(nullptr);
    unsetenv("GRAVENHOLT_NET_CHECKPOINT");
    Plat_SetProfileDir(kept);

    std::ifstream in((dir / "netcheck.txt").string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove_all(dir);
    return lines;
}

TEST_F(NetObjectTest, CheckpointFileHoldsABlockPerPeriodAndTheEnd) {
    HoverCraft *first = nullptr, *second = nullptr;
    const std::vector<std::string> lines = CheckpointLines("netcheck_objects", [&] {
        second = Tank(-20.0, 5.0, 30.0);
        first = Tank(1500.25, 31.5, -1800.75);
        ASSERT_TRUE(first && second);
        NetObject_Register(first);
        NetObject_Register(second);
        // Moving: its block shows it where it was at the block's time (the step at 1.2 came
        // 0.2 s late) and how fast it went.
        second->euler.velocity = Vector{3.0f, 0.0f, -4.0f};
        std::vector<uint8_t> copy = RecordAs(first, (kPeer << 16) | 9);
        NetObject_ApplyRecords(kPeer, copy.data(), static_cast<int>(copy.size()), 0.0f);
        NetObject_CheckpointStep(0.0);
        // The other went 10 m/s long before its block: forgotten by then.
        first->euler.velocity = Vector{6.0f, 0.0f, 8.0f};
        NetObject_CheckpointStep(0.5);
        first->euler.velocity = Vector{};
        for (double t : {1.2, 1.7, 1.9}) NetObject_CheckpointStep(t);
        // Stopped a moment before the block: its line gives the speed it had then, the lag its
        // copies may still show.
        second->euler.velocity = Vector{};
        NetObject_CheckpointStep(2.05);
    });
    ASSERT_TRUE(first && second);
    ASSERT_EQ(lines.size(), 12u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "checkpoint 1.000 1.200") << "its time, and when it was written";
    char expected[160];
    std::snprintf(expected, sizeof expected, "%u %u 1 avtank 1 1.000 1500.250 %.3f -1800.750 0.000 1", first->netId,
                  kSelf, first->entity->local.posit.y);
    EXPECT_EQ(lines[1], expected) << "ids in order: the first registered first";
    std::snprintf(expected, sizeof expected, "%u %u 1 avtank 1 1.000 -20.600 %.3f 30.800 5.000 1", second->netId, kSelf,
                  second->entity->local.posit.y);
    EXPECT_EQ(lines[2], expected);
    EXPECT_EQ(lines[3].rfind(std::to_string((kPeer << 16) | 9) + " 44 2 avtank 1 1.000 1500.250", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "checkpoint 2.000 2.050");
    std::snprintf(expected, sizeof expected, "%u %u 1 avtank 1 1.000 -20.000 %.3f 30.000 5.000 1", second->netId, kSelf,
                  second->entity->local.posit.y);
    EXPECT_EQ(lines[6], expected);
    EXPECT_EQ(lines[8].rfind("end ", 0), 0u);
}

// The end block is written as the mission ends, while its objects are still there: the session
// that goes after them writes no second one.
TEST_F(NetObjectTest, TheEndBlockShowsTheWorldAsTheMissionEnds) {
    uint32_t id = 0;
    const std::vector<std::string> lines = CheckpointLines("netcheck_end", [&] {
        HoverCraft* tank = Tank(-20.0, 5.0, 30.0);
        ASSERT_TRUE(tank);
        NetObject_Register(tank);
        id = tank->netId;
        for (double t : {0.0, 1.05}) NetObject_CheckpointStep(t);
        NetObject_CheckpointEnd(Clock_GetTime());
        tank->TearDown();
    });
    std::vector<std::string> ends;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("end ", 0) == 0) ends.push_back(i + 1 < lines.size() ? lines[i + 1] : "");
    ASSERT_EQ(ends.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(ends[0].rfind(std::to_string(id) + " ", 0), 0u) << ::testing::PrintToString(lines);
}

// A machine that comes into play (a joiner whose copies were made a moment ago from what the
// others published when they built them) writes no block until it has been in play for a
// second: at 3.1 in, its first block is for 5, not 4.
TEST_F(NetObjectTest, AJoinersFirstBlockIsForATimeItWasInPlayFor) {
    const std::vector<std::string> lines = CheckpointLines("netcheck_joiner", [&] {
        HoverCraft* tank = Tank(-20.0, 5.0, 30.0);
        ASSERT_TRUE(tank);
        NetObject_Register(tank);
        for (double t : {3.1, 3.6, 4.05, 5.02}) NetObject_CheckpointStep(t);
    });
    std::vector<std::string> blocks;
    for (const std::string& line : lines)
        if (line.rfind("checkpoint ", 0) == 0 || line.rfind("end ", 0) == 0) blocks.push_back(line);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0], "checkpoint 5.000 5.020") << ::testing::PrintToString(blocks);
}

}  // namespace

namespace {

// A copy of another player's tank made at game time 10, looked at later with its state set.
struct LossCase {
    const char* what;
    float at;         // game time of the removal
    float hitAt;      // when it was hit here (below 0: never)
    float health;     // of its most
    bool backs;
};

}  // namespace

// A removal backs a kill only where this copy can believe the loss: a copy that lived here 5 s,
// or a younger one hit here within 10 s or holding a quarter of its health or less. A tank made a
// moment ago and removed unhurt backs nothing.
TEST_F(ReplicationTest, ReplicationALossBacksAKillOnlyWhenThisCopySawItComing) {
    const LossCase cases[] = {
        {"unhurt, 5 s after it came", 15.0f, -1.0f, 1.0f, true},
        {"unhurt, 4.9 s after it came", 14.9f, -1.0f, 1.0f, false},
        {"hit, 4.9 s after it came", 14.9f, 14.0f, 1.0f, true},
        {"a quarter of its health, 4.9 s after it came", 14.9f, -1.0f, 0.25f, true},
        {"a little more, 4.9 s after it came", 14.9f, -1.0f, 0.3f, false},
    };
    uint32_t serial = 1;
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetGameTime(10.0f);
        HoverCraft* owner = Tank(100.0, 20.0, 100.0 + 20.0 * serial);
        ASSERT_NE(owner, nullptr);
        const uint32_t id = (kPeer << 16) | serial++;
        const std::vector<uint8_t> record = RecordAs(owner, id);
        NetObject_ApplyRecords(kPeer, record.data(), static_cast<int>(record.size()), 10.0f);
        auto* copy = dynamic_cast<GameObject*>(NetObject_Find(id));
        ASSERT_NE(copy, nullptr);
        ASSERT_GT(copy->maxHealth, 0.0f);
        copy->curHealth = copy->maxHealth * c.health;
        if (c.hitAt >= 0.0f) copy->enemyShot = c.hitAt;
        SetGameTime(c.at);
        EXPECT_EQ(NetObject_LossBacksKill(copy), c.backs);
    }
    // Nor does an object that is no craft, pilot or building.
    EXPECT_FALSE(NetObject_LossBacksKill(nullptr));
}
