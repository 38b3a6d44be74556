// What each message does on arrival, in a session of two players (40 "A", 44 "B"; the local
// player is 44) over a library door that logs what reaches it, read off the game's own modules:
// the player records, the objects, the chat lines, the counters and messages that go out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/game.h"
#include "Objkr/entity.h"
#include "core/seams/net.h"
#include "fun3d/netobject.h"
#include "fun3d/teamrecord.h"
#include "interface/gamekeys.h"
#include "net/nametags.h"
#include "net/net_layer_fixture.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netobjects.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "net/sessiondesc.h"
#include "support/trace_capture.h"
#include "weapons/ordnance.h"

namespace {

std::vector<std::string> g_log;

void Note(const std::string& line) { g_log.push_back(line); }

std::string Code(const uint8_t* data, int size) {
    const bool update = data[0] == '*' || data[0] == '_';
    return size >= 2 && !update ? std::string(reinterpret_cast<const char*>(data), 2)
                                : std::string(1, static_cast<char>(data[0]));
}

// An object of the registry: takes damage and nothing else.
class StubObject : public NetObject {
public:
    GameObjectClass* GetClass() override { return nullptr; }
    int32_t GetTeam() override { return 1; }
    void ChangeTeam(int32_t) override {}
    Vector GetPosition() override { return Vector{}; }
    void TearDown() override {}
    void Explode() override {}
    float GetNetPriority(float, float) override { return 0.0f; }
    float GetHealthRatio() override { return 1.0f; }
    bool IsRecycleRequested() override { return false; }
    void RequestRecycle() override {}
    void OnNetNotice(int32_t) override {}
    EntityTableRecord* GetEntityRecord() override { return nullptr; }
    Entity* GetEntity() override { return entity; }
    int32_t NetQuery() override { return 0; }
    bool TakeDamage(DamageInfo* damage, const Vector*) override {
        Note("damage " + std::to_string(damage->playerId) + " " + std::to_string(static_cast<int>(damage->amount)) +
             " kind " + std::to_string(damage->kind));
        return false;
    }
    void PackNetState(uint8_t*, int32_t&) override {}
    void UnpackNetState(const uint8_t*, int32_t) override {}
    void PackNetExtra(uint8_t*, int32_t&) override {}
    void UnpackNetExtra(const uint8_t*, int32_t) override {}
    bool IsPublishDue(float) override { return false; }
    bool IsRefreshDue() override { return false; }

    Entity* entity = nullptr;
};

StubObject* g_object = nullptr;
constexpr uint32_t kObjectId = 0x0028'0000;

class NetProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        savedRunning_ = Game_Globals().missionRunning;
        Game_Globals().missionRunning = true;
        TeamRecord_CreateAll();
        object_ = std::make_unique<StubObject>();
        // The registry numbers player 40's first object 0x0028'0000.
        NetObject_Reset();
        NetObject_SetOwnerId(40);
        NetObject_RegisterAsRemote(object_.get());
        ASSERT_EQ(object_->netId, kObjectId);
        g_object = object_.get();

        // The session's players as the library knows them; the game's own modules do the rest.
        // What reaches the library (messages sent, this player's counters written), the chat
        // lines shown and the lobby's and the shell's entries are logged.
        Names().clear();
        Names()[40] = "A";
        Names()[44] = "B";
        Net_AddPlayer(40, "A");
        Net_AddPlayer(44, "B");
        Net_SetLocalPlayerId(44);
        NameTags_Instance().dirty = 0;
        savedLineHook_ = Chat_SetLineHook([](const char* text) { Note(std::string("print ") + text); });
        NetLib().getPlayerName = [](DpHandle*, uint16_t id, char* buffer, size_t size) {
            const auto it = Names().find(id);
            if (it == Names().end()) return static_cast<int>(kDpFailed);
            std::snprintf(buffer, size, "%s", it->second.c_str());
            return static_cast<int>(kDpOk);
        };
        NetLib().send = [](DpHandle*, uint16_t, uint16_t to, int, const void* d, uint32_t n) {
            Note("send " + std::to_string(to) + " " + Code(static_cast<const uint8_t*>(d), static_cast<int>(n)));
            return static_cast<int>(kDpOk);
        };
        NetLib().setPlayerData = [](DpHandle*, uint16_t p, uint16_t k, const void*, uint32_t n, int) {
            Note("data " + std::to_string(p) + " " + std::to_string(k) + " " + std::to_string(n));
            return 0;
        };
        NetHandlers& h = Net_Handlers();
        h.lobbyMessage = [](uint16_t s, const uint8_t* d, int n) { Note("lobby " + std::to_string(s) + " " + Code(d, n)); };
        h.runInGameMenu = [] {
            Note("menu");
            return 5;
        };
    }
    static std::map<uint16_t, std::string>& Names() {
        static std::map<uint16_t, std::string> names;
        return names;
    }
    void TearDown() override {
        Chat_SetLineHook(savedLineHook_);
        Game_Globals().missionRunning = savedRunning_;
        NetObject_Reset();
        g_object = nullptr;
        Ordnance_Reset();
        Clock_SetTime(0.0f);
    }

    // The message in a heap block of exactly its size, so a read past its end is caught.
    static NetDispatchResult Send(uint16_t sender, const std::vector<uint8_t>& bytes) {
        auto block = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(block.get(), bytes.data(), bytes.size());
        return Net_Dispatch(sender, block.get(), static_cast<int>(bytes.size()));
    }

    std::unique_ptr<StubObject> object_;
    bool savedRunning_ = false;
    ChatLineHook savedLineHook_ = nullptr;
};

std::vector<uint8_t> Msg(const char* code, std::initializer_list<uint32_t> words = {}, int size = -1) {
    std::vector<uint8_t> m(code, code + std::strlen(code));
    for (uint32_t w : words) Bytes_AppendU32(m, w);
    if (size >= 0) m.resize(static_cast<size_t>(size), 0);
    return m;
}

std::vector<uint8_t> Notice(const char* code, uint16_t id, const char* name) {
    std::vector<uint8_t> m(kDpNoticeSize, 0);
    m[0] = static_cast<uint8_t>(code[0]);
    m[1] = static_cast<uint8_t>(code[1]);
    m[2] = static_cast<uint8_t>(id & 0xFF);
    m[3] = static_cast<uint8_t>(id >> 8);
    std::strncpy(reinterpret_cast<char*>(m.data() + kNoticeNameAt), name, kDpMaxName);
    return m;
}

std::vector<uint8_t> Data(uint16_t player, uint16_t key, const std::vector<uint8_t>& value, uint32_t claimed) {
    std::vector<uint8_t> m{'d', '8'};
    Bytes_AppendU32(m, claimed);
    Bytes_AppendU16(m, player);
    Bytes_AppendU16(m, key);
    m.insert(m.end(), value.begin(), value.end());
    return m;
}

struct Case {
    const char* what;
    std::function<void()> setup;
    uint16_t sender;
    std::vector<uint8_t> message;
    std::vector<std::string> log;
    NetDispatchResult result = kNetGoOn;
    std::function<void()> after = [] {};
};

TraceCapture* g_trace = nullptr;
std::unique_ptr<nettest::SessionInState> s_session;

// An update (or "PO") whose one object record claims more bytes than it holds: the objects drop
// it with one trace line naming its sender, which shows the update reached them.
const std::vector<uint8_t> kCutUpdate{'_', 0, 0, 0, 0, 0, 9, 1, 2, 3, 4, 5};
const std::vector<uint8_t> kCutPO{'P', 'O', 0, 0, 0, 0, 9, 1, 2, 3, 4, 5};
int ObjectsRead(uint16_t sender) { return g_trace->Count("net: object records from " + std::to_string(sender) + " dropped"); }

// A player's record once a packet of its was heard: in play (a record starts out of it).
bool HeardInPlay(uint16_t player) {
    const NetPlayer* p = Net_FindPlayer(player);
    return p && p->status == 0;
}

TEST_F(NetProtocol, DispatchByCodeAndSender) {
    const auto nothing = [] {};
    const auto tagsRedrawn = [] { EXPECT_EQ(NameTags_Instance().dirty, 1u); };
    const std::vector<uint8_t> chat{'P', 'C', 'h', 'i', 0};
    const Case cases[] = {
        {"a player's chat", nothing, 40, chat, {"print <A> hi"}},
        {"an unknown sender's chat is dropped", nothing, 52, chat, {}},
        {"an unknown sender's ping is dropped", nothing, 52, Msg("PR", {1, 2}), {}, kNetGoOn,
         [] { EXPECT_EQ(Net_PingRecord(52).count, 0); }},
        // The player records ask the library for the sender: one it does not know stays unknown,
        // and its update goes no further.
        {"an unknown sender's object update goes to the player records first", nothing, 52, {'*', 0, 0, 0, 0, 0}, {},
         kNetGoOn, [] { EXPECT_EQ(Net_FindPlayer(52), nullptr); }},
        {"an unknown sender's \"PO\" too", nothing, 52, kCutPO, {}, kNetGoOn,
         [] {
             EXPECT_EQ(Net_FindPlayer(52), nullptr);
             EXPECT_EQ(ObjectsRead(52), 0);
         }},
        {"a sender the packet made known is dispatched",
         [] {
             Names()[52] = "C";
             NetLib().getPlayerBlob = [](DpHandle*, uint16_t, uint8_t* blob, uint32_t* size) {
                 std::memset(blob, 0, *size);
                 return static_cast<int>(kDpOk);
             };
         },
         52, kCutUpdate, {}, kNetGoOn,
         [] {
             ASSERT_NE(Net_FindPlayer(52), nullptr);
             EXPECT_STREQ(Net_GetPlayerName(52), "C");
             EXPECT_TRUE(HeardInPlay(52));
             EXPECT_EQ(NameTags_Instance().dirty, 1u);
             EXPECT_EQ(ObjectsRead(52), 1);
         }},
        {"a player's object update in play tells the player records and the objects", nothing, 40, kCutUpdate, {},
         kNetGoOn,
         [] {
             EXPECT_TRUE(HeardInPlay(40));
             EXPECT_EQ(ObjectsRead(40), 1);
         }},
        {"and so does its \"PO\"", nothing, 40, kCutPO, {}, kNetGoOn,
         [] {
             EXPECT_TRUE(HeardInPlay(40));
             EXPECT_EQ(ObjectsRead(40), 1);
         }},
        {"object updates only in play", [] { Game_Globals().missionRunning = false; }, 40, kCutUpdate, {}, kNetGoOn,
         [] {
             EXPECT_FALSE(HeardInPlay(40));
             EXPECT_EQ(ObjectsRead(40), 0);
         }},
        {"nor from the local player", nothing, 44, kCutPO, {}, kNetGoOn,
         [] {
             EXPECT_FALSE(HeardInPlay(44));
             EXPECT_EQ(ObjectsRead(44), 0);
         }},
        {"\"GM\" for an object not registered here changes nothing", nothing, 40, Msg("GM", {0x1234, 50}), {}},
        {"\"ns\" for an object without an entity does nothing", nothing, 40, Msg("ns", {kObjectId, 0}), {}},
        // The first "ns" (in the setup) acts; the second finds the sniped bit and does nothing.
        // The kill is announced (shown here and sent to all) before it is credited (the victim's
        // death counted here, the credit sent to the killer): a credit ahead of its announcement
        // could end the game on the kill limit before the announcement arrived.
        {"\"ns\" marks the craft sniped once, announces the kill and then records it",
         [] {
             static Entity entity{};
             entity.flags = 0;
             g_object->entity = &entity;
             g_object->playerId = 44;
             Send(40, Msg("ns", {kObjectId, 0}));
             EXPECT_EQ(entity.flags & 4u, 4u);
         },
         40, Msg("ns", {kObjectId, 0}), {"print " + KillText_Compose("B", "A", 'S', false, true), "send 0 MK", "data 44 16 4", "send 40 PK"},
         kNetGoOn,
         [] {
             EXPECT_EQ(Net_FindPlayer(44)->deaths, 1);
             EXPECT_EQ(Net_FindPlayer(40)->kills, 1);
         }},
        {"\"GM\" for a registered object damages it", nothing, 40, Msg("GM", {kObjectId, 50}),
         {"damage 40 50 kind 4"}},
        {"a hook consumes a message before the dispatch",
         [] { Net_SetMessageHook([](const uint8_t* m, int) { return m[0] == 'P' ? 1 : 0; }); }, 40, chat, {}},
        {"a hook that declines leaves it to the dispatch", [] { Net_SetMessageHook([](const uint8_t*, int) { return 0; }); },
         40, chat, {"print <A> hi"}},
        {"a cut chat text arrives terminated", nothing, 40, {'p', 'S', 'y', 'o'}, {"print <From: A> yo"}},
        // The start handshake: a player's start notice is answered, its answer noted.
        {"\"SS\" goes to the spawn hand-out: answered", nothing, 40, Msg("SS", {}, kMsgSSSize), {"send 40 KA"},
         kNetGoOn, [] { EXPECT_EQ(Net_FindPlayer(40)->started, 1); }},
        {"\"KA\" there too", nothing, 40, Msg("KA"), {}, kNetGoOn,
         [] { EXPECT_EQ(Net_FindPlayer(40)->acknowledged, 1); }},
        {"\"MK\" to the scores: its line shows", nothing, 40, Msg("MK", {}, kMsgMKSize),
         {"print " + KillText_Compose("", "", 0, false, false)}},
        {"\"SL\" to the lobby", nothing, 40, Msg("SL", {7}), {"lobby 40 SL"}},
        // A player in the staging room of a game in play says every half second whether it is
        // ready: both its words reach the lobby, not the unknown codes.
        {"\"NL\" to the lobby", nothing, 40, {'N', 'L', 0, 0}, {"lobby 40 NL"}},
        {"and its \"nn\"", nothing, 40, {'n', 'n', 0, 0}, {"lobby 40 nn"}},
        {"\"PK\" counts in play: one more in this player's kills", nothing, 40, Msg("PK", {}, kMsgPKSize),
         {"data 44 15 4"}},
        {"an unknown code is ignored", nothing, 40, Msg("zz", {1, 2, 3}), {}},
        {"the host's kick ends the game with the menu", nothing, 40, Msg("KK"), {"menu"},
         kNetGoOn, [] { EXPECT_EQ(Net_Globals().endReason, 1); }},
        {"a kick after the game ended does nothing", [] { Net_Globals().gameOver = 1; }, 40, Msg("AK"), {}},
        {"the lobby's kick callback takes the kick",
         [] { Net_Handlers().lobbyAutoKick = [] { Note("lobby kick"); }; }, 40, Msg("AK"), {"lobby kick"},
         kNetGoOn, [] { EXPECT_EQ(Net_Globals().gameOver, 0); }},
        {"\"KS\" names the kicked player", nothing, 40, {'K', 'S', 44, 0}, {"print Host kicked player B"}},
        {"\"GS\" ends the game and the poll", nothing, 40, Msg("GS", {}, kMsgGSSize), {"menu"}, kNetPollReturn1},
        {"\"d1\" of a new player: printed and recorded, and sent the lobby's value", nothing, 0, Notice("d1", 48, "Cy"),
         {"print Player Joined: id = 48 name = Cy", "send 48 SL"}, kNetGoOn,
         [] {
             EXPECT_STREQ(Net_GetPlayerName(48), "Cy");
             EXPECT_EQ(NameTags_Instance().dirty, 1u);
         }},
        {"\"d2\" of the lowest id: the departed master", nothing, 0, Notice("d2", 40, "A"),
         {"print Player Left: id = 40 name = A"}, kNetGoOn,
         [] {
             EXPECT_EQ(Net_Globals().departedMaster, 40);
             EXPECT_EQ(Net_Globals().hostPlayer, kNetNoPlayer);
             EXPECT_EQ(Net_FindPlayer(40), nullptr);
             EXPECT_EQ(NameTags_Instance().dirty, 1u);
         }},
        {"\"d2\" naming the local player ends the session", [] { Net_Globals().hostPlayer = 40; }, 0,
         Notice("d2", 44, "B"), {"print Player Left: id = 44 name = B"}, kNetPollReturn0,
         [] {
             EXPECT_EQ(Net_Globals().hostPlayer, kNetNoPlayer);
             EXPECT_EQ(NameTags_Instance().dirty, 1u);
         }},
        {"\"d7\" makes this machine host",
         [] {
             s_session = std::make_unique<nettest::SessionInState>(kSessionWaitingForSpawn);
             Net_Globals().departedMaster = 40;
             Net_ApplyGameSettings(std::vector<uint8_t>(kSettingsSize, 1).data(), kSettingsSize);
         },
         0, {'d', '7'}, {"data 44 12 20", "print You have been elected host"}, kNetGoOn,
         [] {
             EXPECT_TRUE(Net_IsHost());
             EXPECT_EQ(Net_Globals().hostPlayer, 44);
             // The departed master's objects are claimed, and a joiner waiting for its spawn
             // point is ready: the hand-out is its own to give now.
             EXPECT_EQ(g_object->ownership, kNetOwnedHere);
             EXPECT_EQ(Net_GetSessionState(), kSessionPlayerReady);
             s_session.reset();
         }},
        // A record whose own length claims more than arrived is read only as far as the message
        // reaches (the heap block ends there): this one, of an object of player 48's, is then
        // refused for being in 40's store.
        {"\"d8\" trusts its size only as far as the message reaches", nothing, 0,
         Data(40, 1030, {200, kRecOpState, 0x01, 0x00, 0x30, 0x00}, 900), {}, kNetGoOn,
         [] { EXPECT_EQ(g_trace->Count("record from 40 for object 00300001 dropped"), 1) << g_trace->All(); }},
        {"\"d8\" of player information is ignored", nothing, 0, Data(40, kKeyDeaths, {1, 0, 0, 0}, 4), {}},
        {"\"d8\" of lives 0 tells the defeat", nothing, 0, Data(40, kKeyLives, {0, 0, 0, 0}, 4),
         {"print A has been defeated"}},
        {"\"d8\" of a name bitmap rebuilds the tags", nothing, 0, Data(40, kKeyNameBitmap, {0xFF}, 1), {}, kNetGoOn,
         tagsRedrawn},
        {"\"d9\": the session closed", nothing, 0, {'d', '9'}, {"menu"}, kNetPollReturn1,
         [] { EXPECT_EQ(Net_Globals().sessionClosed, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        TraceCapture trace;
        g_trace = &trace;
        c.setup();
        EXPECT_EQ(Send(c.sender, c.message), c.result);
        EXPECT_EQ(g_log, c.log);
        c.after();
        s_session.reset();
        g_trace = nullptr;
        Net_Reset();
        Game_Globals().missionRunning = true;
    }
}

// Player 48 "C" is a member like the local one; 40 (the lowest id) is the host. The host's orders
// and notices from anyone else are dropped with one trace line, and the game goes on.
// A joiner's start notice and pings may come before its record: they are sent again until
// answered, so they are dropped without a line; anything else from no player leaves its line.
TEST_F(NetProtocol, AJoinersEarlyStartNoticeAndPingsPassWithoutALine) {
    struct Row {
        const char* what;
        std::vector<uint8_t> message;
        long lines;
    } rows[] = {
        {"SS", Msg("SS", {}, kMsgSSSize), 0},
        {"PP", Msg("PP", {}, kMsgPPSize), 0},
        {"PC", {'P', 'C', 'h', 'i', 0}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TraceCapture trace;
        EXPECT_EQ(Send(52, r.message), kNetGoOn);
        EXPECT_EQ(trace.Count("from no player"), r.lines) << trace.All();
        EXPECT_EQ(Net_FindPlayer(52), nullptr);
    }
}

// What a sniper's kill of the local player's craft does here: announced (shown, sent to all),
// then credited (the death counted in this player's counters, the credit sent to the killer).
std::vector<std::string> SnipeOfB(const char* killer, uint16_t killerId) {
    return {"print " + KillText_Compose("B", killer, 'S', false, true), "send 0 MK", "data 44 16 4",
            "send " + std::to_string(killerId) + " PK"};
}

TEST_F(NetProtocol, TheHostsOrdersAreObeyedOnlyFromTheHost) {
    Names()[48] = "C";
    Net_AddPlayer(48, "C");
    TraceCapture trace;
    static Entity entity{};
    const std::vector<std::vector<uint8_t>> orders = {
        Msg("KK"), Msg("AK"), {'K', 'S', 44, 0}, {'A', 'S', 44, 0}, Msg("LS"), Msg("US"),
        Msg("GS", {}, kMsgGSSize), Msg("PT", {30}), Msg("GM", {kObjectId, 50})};
    for (const auto& m : orders) {
        SCOPED_TRACE(std::string(m.begin(), m.begin() + 2));
        g_log.clear();
        trace.Clear();
        EXPECT_EQ(Send(48, m), kNetGoOn);
        EXPECT_EQ(g_log, std::vector<std::string>{});
        EXPECT_EQ(Net_Globals().gameOver, 0);
        ASSERT_EQ(trace.Lines().size(), 1u);
        EXPECT_NE(trace.Lines()[0].find("from 48 dropped: only the host gives it"), std::string::npos)
            << trace.Lines()[0];
    }
    // A member claims a sniper kill of a craft with a shooter of another's, or one not known here.
    entity.flags = 0;
    g_object->entity = &entity;
    g_object->playerId = 44;
    for (uint32_t shooter : {kObjectId, 0x0030'0009u}) {
        g_log.clear();
        trace.Clear();
        Send(48, Msg("ns", {kObjectId, shooter}));
        EXPECT_EQ(g_log, std::vector<std::string>{}) << shooter;
        EXPECT_EQ(entity.flags & 4u, 0u);
        EXPECT_EQ(trace.Lines().size(), 1u);
    }
    // The shooter's own craft, beside the craft here: the kill counts for it.
    StubObject craft;
    NetObject_SetOwnerId(48);
    NetObject_RegisterAsRemote(&craft);
    craft.playerId = 48;
    Entity shooterEntity{};
    shooterEntity.local = entity.local;
    craft.entity = &shooterEntity;
    // Only after a sniper round of that craft's came here, a few seconds ago at most, whose line
    // passes the craft here. The shooter stands 300 m off along x. A claim with no such round yet
    // waits 3 s for it (its launch record may come after it), then is dropped with its line.
    shooterEntity.local.posit.x += 300.0;
    const DVector muzzle = shooterEntity.local.posit;
    const struct {
        const char* what;
        float launchedAgo;  // negative: none
        float headingX;     // -1 towards the craft, 1 away from it
        const char* refused;  // null: it counts
    } rounds[] = {{"no round fired", -1.0f, -1.0f, "no sniper round of the shooter's came lately"},
                  {"a round 6 s ago", 6.0f, -1.0f, "no sniper round of the shooter's came lately"},
                  {"a round 1 s ago pointing away", 1.0f, 1.0f, "no sniper round of the shooter's passes the craft"},
                  {"a round 1 s ago at the craft", 1.0f, -1.0f, nullptr}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.what);
        Ordnance_Reset();
        Clock_SetTime(100.0f);
        entity.flags = 0;
        g_log.clear();
        trace.Clear();
        if (r.launchedAgo >= 0.0f)
            Ordnance_NotePilotShot(craft.netId, 100.0f - r.launchedAgo, muzzle, Vector{r.headingX, 0.0f, 0.0f});
        Send(48, Msg("ns", {kObjectId, craft.netId}));
        Net_JudgeWaitingSnipes();
        if (!r.refused) {
            EXPECT_EQ(g_log, SnipeOfB("C", 48));
            EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();  // (the kill's line is traced too)
            continue;
        }
        EXPECT_EQ(trace.Lines().size(), 0u) << "it waits";
        Clock_SetTime(102.9f);
        Net_JudgeWaitingSnipes();
        EXPECT_EQ(trace.Lines().size(), 0u) << "it waits";
        Clock_SetTime(103.1f);  // (103 s would be 102.999 s to the clock's millisecond)
        Net_JudgeWaitingSnipes();
        EXPECT_EQ(g_log, std::vector<std::string>{});
        EXPECT_EQ(entity.flags & 4u, 0u);
        EXPECT_EQ(trace.Count(std::string("from 48 dropped: ") + r.refused), 1);
        EXPECT_EQ(trace.Lines().size(), 1u);
    }
    // A claim that comes before its round: it waits, and counts once the round comes (2.9 s on).
    Ordnance_Reset();
    Clock_SetTime(100.0f);
    entity.flags = 0;
    g_log.clear();
    trace.Clear();
    Send(48, Msg("ns", {kObjectId, craft.netId}));
    Net_JudgeWaitingSnipes();
    EXPECT_EQ(g_log, std::vector<std::string>{});
    Clock_SetTime(102.9f);
    Ordnance_NotePilotShot(craft.netId, 102.9f, muzzle, Vector{-1.0f, 0.0f, 0.0f});
    Net_JudgeWaitingSnipes();
    EXPECT_EQ(g_log, SnipeOfB("C", 48));
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    // Where the host's settings allow no sniper rifle, no member's claim counts.
    Ordnance_NotePilotShot(craft.netId, 102.9f, muzzle, Vector{-1.0f, 0.0f, 0.0f});
    entity.flags = 0;
    g_log.clear();
    Net_Globals().gameSettingsKnown = 1;
    std::memset(Net_Globals().gameSettings, 0, sizeof Net_Globals().gameSettings);
    Send(48, Msg("ns", {kObjectId, craft.netId}));
    EXPECT_EQ(g_log, std::vector<std::string>{});
    EXPECT_EQ(trace.Count("from 48 dropped: the host's settings allow no sniper rifle"), 1);
    Net_Globals().gameSettingsKnown = 0;
    // Beyond a sniper's reach it does not.
    entity.flags = 0;
    g_log.clear();
    shooterEntity.local.posit.x += 5000.0;
    Send(48, Msg("ns", {kObjectId, craft.netId}));
    EXPECT_EQ(g_log, std::vector<std::string>{});
    // No shooter named (its gun went before the round hit): nothing is left to check, and a
    // member could name any object of its own; its claim is refused.
    trace.Clear();
    Send(48, Msg("ns", {kObjectId, 0}));
    EXPECT_EQ(g_log, std::vector<std::string>{});
    EXPECT_EQ(entity.flags & 4u, 0u);
    EXPECT_EQ(trace.Count("from 48 dropped: no shooter named"), 1);
    // The host's own kick still ends the game.
    g_log.clear();
    Send(40, Msg("KK"));
    EXPECT_EQ(g_log, std::vector<std::string>{"menu"});
}

TEST_F(NetProtocol, AllianceOnlyBetweenTeamsOneToSeven) {
    TeamRecord* team1 = TeamRecord::Get(1);
    ASSERT_NE(team1, nullptr);
    const uint32_t before = team1->GetAllies();
    for (int32_t other : {0, 8, -1}) {
        Send(40, Msg("la", {1, static_cast<uint32_t>(other)}));
        Send(40, Msg("la", {static_cast<uint32_t>(other), 2}));
    }
    EXPECT_EQ(team1->GetAllies(), before);
    Send(40, Msg("la", {1, 3}));
    EXPECT_TRUE(team1->IsAlly(3));
    Send(40, Msg("lu", {1, 3}));
    EXPECT_FALSE(team1->IsAlly(3));
}

TEST_F(NetProtocol, EveryTruncatedMessageIsDroppedUnread) {
    TraceCapture trace;  // each dropped message writes one trace line
    const struct {
        const char* code;
        int size;
    } fixed[] = {{"PO", kMsgPOSize}, {"GM", kMsgGMSize}, {"ns", kMsgNsSize}, {"PP", kMsgPPSize},
                 {"GA", kMsgGAMinSize}, {"PR", kMsgPRSize}, {"PB", kMsgPBMinSize}, {"PS", kMsgPSSize},
                 {"SS", kMsgSSSize}, {"KS", kMsgKickNoticeSize}, {"AS", kMsgKickNoticeSize},
                 {"GS", kMsgGSSize}, {"la", kMsgAllySize}, {"lu", kMsgAllySize}, {"PT", kMsgPTMinSize},
                 {"PK", kMsgPKSize}, {"MK", kMsgMKSize}, {"RG", kMsgRGMinSize}};
    TeamRecord* team1 = TeamRecord::Get(1);
    const uint32_t allies = team1->GetAllies();
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.code);
        g_log.clear();
        // Fields that would act if read: an ally pair, a registered object, player B.
        std::vector<uint8_t> m = Msg(f.code, {1, kObjectId, 44, 0, 0}, f.size - 1);
        m[2] = 1;
        trace.Clear();
        EXPECT_EQ(Send(40, m), kNetGoOn);
        EXPECT_EQ(g_log, std::vector<std::string>{});
        EXPECT_EQ(Net_Globals().gameOver, 0);
        ASSERT_EQ(trace.Lines().size(), 1u);
        EXPECT_EQ(trace.Lines()[0], std::string("net: a ") + f.code + " of " + std::to_string(f.size - 1) +
                                  " bytes from 40 dropped: too short\n");
    }
    EXPECT_EQ(team1->GetAllies(), allies);
    // Notices too short for their fields, and one byte of anything.
    g_log.clear();
    for (const auto& m : std::vector<std::vector<uint8_t>>{{'d', '1', 48}, {'d', '2', 44}, {'d', '8', 5, 0, 0, 0, 40, 0, 12},
                                                          {'d'}, {'P'}, {'*'}, {'_', 9, 0, 0, 0}}) {
        trace.Clear();
        EXPECT_EQ(Send(m.size() == 1 ? 40 : 0, m), kNetGoOn);
        EXPECT_EQ(trace.Lines().size(), 1u) << m.size() << " bytes from " << (m.size() == 1 ? 40 : 0);
    }
    EXPECT_EQ(g_log, std::vector<std::string>{});
    EXPECT_NE(Net_FindPlayer(44), nullptr);
    // An unknown code, and a known sender's empty message: one line each, nothing done.
    trace.Clear();
    Send(40, Msg("zq", {7}));
    EXPECT_EQ(Net_Dispatch(40, nullptr, 0), kNetGoOn);
    EXPECT_EQ(trace.Lines().size(), 2u);
    EXPECT_EQ(g_log, std::vector<std::string>{});
    // The next well-formed message is handled as ever.
    trace.Clear();
    EXPECT_EQ(Send(40, Msg("GM", {kObjectId, 50})), kNetGoOn);
    EXPECT_EQ(g_log, std::vector<std::string>{"damage 40 50 kind 4"});
    EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(NetProtocol, TheHostsSettingsReachTheGameKeysAndTheObjects) {
    Net_InstallSeam();
    std::vector<uint8_t> settings;
    for (uint32_t v : {15u, 20u, 0u, 3u, 1u}) Bytes_AppendU32(settings, v);
    Send(0, Data(40, kKeyGameSettings, settings, kSettingsSize));
    EXPECT_EQ(GameKey_Actions().firstGameSetting(), 15);
    EXPECT_EQ(Net_Globals().livesLeft, 3);
    EXPECT_TRUE(Seam_Net().allowSniperWeapons());
    // The same record again (the host republishes it) leaves the lives as they are now.
    Net_Globals().livesLeft = 1;
    Send(0, Data(40, kKeyGameSettings, settings, kSettingsSize));
    EXPECT_EQ(Net_Globals().livesLeft, 1);
    GameKey_Reset();
}

}  // namespace

namespace {

class NetProtocolSenders : public nettest::NetLayerFixture {
protected:
    // The library's joinable bit of the session's description.
    int ReadDescFlags() {
        uint8_t d[kDescSize];
        uint32_t size = kDescSize;
        EXPECT_EQ(NetLib().getSessionDesc(self_->handle, d, &size), kDpOk);
        return d[kDpDescFlags] & kDpJoinable;
    }
};

TEST_F(NetProtocolSenders, SmallSendersReachThePlayerTheyName) {
    TwoMembers();
    static std::vector<std::string> s_removed;
    s_removed.clear();
    NetLib().destroyPlayer = [](DpHandle*, uint16_t p) {
        s_removed.push_back(std::to_string(p));
        return 0;
    };
    Net_SendLock();
    EXPECT_EQ(ReadDescFlags(), 0) << "locked: not joinable";
    Net_SendUnlock();
    EXPECT_NE(ReadDescFlags(), 0);
    // A kick removes the player from the session, after its notices went out.
    Net_Kick(44);
    Net_AutoKick(44);
    EXPECT_EQ(s_removed, (std::vector<std::string>{"44", "44"}));
    EXPECT_EQ(Net_SendPK(40, 44), kDpOk);
    EXPECT_EQ(Net_SendPK(kNetNoPlayer, 44), 8);

    StubObject craft, shooter;
    craft.playerId = 44;
    craft.netId = 0x002C'0003;
    shooter.netId = 0x0028'0009;
    Net_SendSniped(&craft, &shooter);
    craft.playerId = 0;
    Net_SendSniped(&craft, nullptr);  // an object of no player: nobody to tell
    Seam_Net().sendSniped(nullptr, nullptr);

    std::vector<uint8_t> end{'E', 'N'};
    ASSERT_EQ(Seam_Net().sendMessage(44, end.data(), 2), 0);
    std::vector<uint8_t> ns{'n', 's'};
    Bytes_AppendU32(ns, 0x002C'0003);
    Bytes_AppendU32(ns, 0x0028'0009);
    const std::vector<std::string> expected{"LS", "US", "KK", std::string("KS\x2c\x00", 4), "AK",
                                            std::string("AS\x2c\x00", 4), std::string("PK\x2c\x00", 4),
                                            std::string(ns.begin(), ns.end()), "EN"};
    EXPECT_EQ(PeerReceivedUntil("EN"), expected);

    // The keep-alive goes unreliably; on a quiet loopback it arrives.
    EXPECT_EQ(Net_SendKeepAlive(44), kDpOk);
    EXPECT_EQ(PeerReceivedUntil("KA"), std::vector<std::string>{"KA"});
}

// A kill recorded on a machine whose own player is not the victim (an object of a player that
// left, or of the map) still credits the killer: the library takes messages only from this
// machine's own player, so the credit goes out under it.
TEST_F(NetProtocolSenders, AKillOfAnotherPlayersObjectStillCreditsTheKiller) {
    TwoMembers();
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Net_AddPlayer(48, "C");
    Net_RecordKill(48, 44);
    const uint8_t end[2] = {'E', 'N'};
    ASSERT_EQ(Seam_Net().sendMessage(44, end, 2), 0);
    EXPECT_EQ(PeerReceivedUntil("EN"), (std::vector<std::string>{std::string("PK\x2c\x00", 4), "EN"}));
}

TEST_F(NetProtocolSenders, AJoiningPlayerIsSentTheLobbyValue) {
    TwoMembers();
    Net_Handlers().lobbyValue = [] { return uint32_t{0x01020304}; };
    // The peer's "d1" as the game's poll would hand it on.
    std::vector<uint8_t> d1(kDpNoticeSize, 0);
    d1[0] = 'd';
    d1[1] = '1';
    d1[2] = 44;
    std::memcpy(d1.data() + kNoticeNameAt, "B", 1);
    EXPECT_EQ(Net_Dispatch(0, d1.data(), static_cast<int>(d1.size())), kNetGoOn);
    EXPECT_STREQ(Net_GetPlayerName(44), "B");
    const std::string sl("SL\x04\x03\x02\x01\0\0\0\0", 10);
    EXPECT_EQ(PeerReceivedUntil(sl), std::vector<std::string>{sl});
}

}  // namespace

namespace {

// Another machine reports a round hit one of its objects ("xo"): only an object of its own on or
// beside the stretch of the round's path counts, 10 m at most from it (plus the object's radius:
// none for this stub), not one merely near the round.
TEST_F(NetProtocol, AnObjectIsBesideARoundsPathOnlyWithinTenMetresOfIt) {
    StubObject mine;
    NetObject_SetOwnerId(48);
    NetObject_RegisterAsRemote(&mine);
    mine.playerId = 48;
    Entity at{};
    mine.entity = &at;
    const DVector from{0.0, 20.0, 0.0}, to{0.0, 20.0, 200.0};
    const struct {
        const char* what;
        DVector where;
        bool beside;
    } cases[] = {
        {"on the path", {0.0, 20.0, 100.0}, true},
        {"9.9 m beside it", {9.9, 20.0, 100.0}, true},
        {"10.1 m beside it", {10.1, 20.0, 100.0}, false},
        {"25 m beside it", {0.0, 45.0, 100.0}, false},
        {"9.9 m past its end", {0.0, 20.0, 209.9}, true},
        {"10.1 m past its end", {0.0, 20.0, 210.1}, false},
    };
    for (const auto& c : cases) {
        at.local.posit = c.where;
        EXPECT_EQ(NetObject_PlayerBeside(48, from, to, 10.0f), c.beside) << c.what;
        EXPECT_FALSE(NetObject_PlayerBeside(44, from, to, 10.0f)) << "no object of 44's: " << c.what;
    }
    at.flags |= kEntityDead;
    at.local.posit = DVector{0.0, 20.0, 100.0};
    EXPECT_FALSE(NetObject_PlayerBeside(48, from, to, 10.0f)) << "a dead object is beside nothing";
}

}  // namespace
