// A member that plays by no rule, built on the session library and joined like any player: the
// whole game in this process joins a deathmatch on "multDM01" as player "B", a scripted host "A"
// runs it and a scripted member "C" joins too. A and C each put objects of their own on B's copy
// with their own updates (A: its tank, a map craft, a power-up; C: its tank, far away). Then C
// sends, one at a time, what is not its to say: records on the others' objects, rounds and
// pick-ups in their name, kill credits and a sniper's claim for deaths that never were, a sniper's
// claim for a round it fired away from B's craft, more rounds than its tank's guns fire, a hit
// on A's round reported by an object of its own beside the round's path but not on it, the
// game's settings, and a flood of objects of its own. Each changes nothing on B's copy and leaves
// one trace line naming C, the word and why; the same words from their rightful sender still act.
// The host's own rounds past what its objects' guns fire are dropped too, with their line.
// C's own kill counter, written to 99, shows on B's board as the kills B counted for C: none.
// C's rightful sniper claim comes before its round's launch record: it waits for it, and counts.
// B takes the settings A stored before B joined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/netobject.h"
#include "fun3d/netpack.h"
#include "fun3d/objectpool.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netscore.h"
#include "net/netstats.h"
#include "net/netsession.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"
#include "support/trace_capture.h"
#include "weapons/ordnance.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MemberForgeryInGame : public nettest::HostedGameFixture {
protected:
    MemberForgeryInGame() : HostedGameFixture(15) {}

public:
    nettest::Node& member = second;
};

constexpr uint32_t kMapCraftId = 0x7001;  // a map object's id: the host's
constexpr uint16_t kTank = 1, kPowerUp = 2, kForgedId = 0x77, kFloodFirst = 0x100;
constexpr int kFloodCount = 520;
constexpr uint16_t kAUpFirst = 7;  // the serials of A's rounds that C ends ("io", then "xo")
constexpr uint16_t kCBeside = 4;    // an object of C's 30 m beside the path of A's round kAUpFirst + 3
constexpr uint16_t kCAway = 5;      // the serial of C's sniper round fired away from B's craft
constexpr uint16_t kCFloodFirst = 1000;  // the serials of C's flood of rounds
constexpr uint16_t kAFloodFirst = 3000;  // the serials of A's flood of rounds

// ---- messages ----------------------------------------------------------------------------------

// A state record in the named-class form: id, class name, place, team, the own-craft mark.
Bytes StateRecord(uint32_t id, const char* cls, const DVector& at, int team, bool ownCraft, uint8_t op = kRecOpState) {
    Bytes r(kNetRecordNamed, 0);
    r[0] = kNetRecordNamed;
    r[1] = static_cast<uint8_t>(op | (team & 7) << 2 | (ownCraft ? kRecOwnCraft : 0));
    Bytes_SetU32(r.data() + 2, id);
    Matrix m = kIdentityMatrix;
    m.posit = at;
    NetPack_PackTransform(r.data() + 6, m);
    for (int i = 0; i < 8 && cls[i]; ++i) r[20 + i] = static_cast<uint8_t>(cls[i] & 0x7F);
    return r;
}
Bytes Update(float time, const std::vector<Bytes>& records) {
    Bytes m{'_', 0};
    uint32_t bits;
    std::memcpy(&bits, &time, sizeof bits);
    Bytes_AppendU32(m, bits);
    for (const Bytes& r : records) m.insert(m.end(), r.begin(), r.end());
    return m;
}
Bytes PO(uint32_t id, uint8_t op, bool ownCraft = false) {
    Bytes m{'P', 'O', 0, 0, 0, 0, kNetStubSize, static_cast<uint8_t>(op | (ownCraft ? kRecOwnCraft : 0))};
    Bytes_AppendU32(m, id);
    return m;
}
Bytes Round(uint32_t owner, const DVector& at, uint16_t serial, const Vector& heading = Vector{0.0f, 0.0f, 1.0f}) {
    Bytes m{'R', 'O'};
    const char name[8] = {'s', 'n', 'i', 'p', 'e', 0, 0, 0};
    m.insert(m.end(), name, name + 8);
    uint8_t packed[kNetPackOrdnanceSize];
    NetPack_PackOrdnance(packed, at, heading);
    m.insert(m.end(), packed, packed + kNetPackOrdnanceSize);
    m.push_back(static_cast<uint8_t>(serial));
    m.push_back(static_cast<uint8_t>(serial >> 8));
    Bytes_AppendU32(m, owner);
    Bytes_AppendU32(m, 0x7FC00000u);  // no launch time: now
    return m;
}
// A sniper round straight up from beside its owner: it hits nothing while it flies (2 s).
Bytes RoundUp(uint32_t owner, const DVector& from, uint16_t serial) {
    return Round(owner, DVector{from.x, from.y + 3.0, from.z}, serial, Vector{0.0f, 1.0f, 0.0f});
}
// The end of a round ("io" or "xo") as its launcher's id and serial.
Bytes RoundEnd(char first, uint16_t launcher, uint16_t serial) {
    return {static_cast<uint8_t>(first), 'o', static_cast<uint8_t>(launcher), static_cast<uint8_t>(launcher >> 8),
            static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8)};
}
Bytes Sniped(uint32_t craft, uint32_t shooter) {
    Bytes m{'n', 's'};
    Bytes_AppendU32(m, craft);
    Bytes_AppendU32(m, shooter);
    return m;
}
Bytes Grant(uint32_t powerUp, uint32_t receiver) {
    Bytes m{'R', 'G'};
    Bytes_AppendU32(m, powerUp);
    Bytes_AppendU32(m, receiver);
    return m;
}
Bytes Death(const char* victim, const char* killer) {
    Bytes m(kMsgMKSize, 0);
    m[0] = 'M';
    m[1] = 'K';
    std::strncpy(reinterpret_cast<char*>(m.data() + kMsgMKVictimAt), victim, kKillNameSize - 1);
    std::strncpy(reinterpret_cast<char*>(m.data() + kMsgMKKillerAt), killer, kKillNameSize - 1);
    m[52] = 'C';
    Bytes_SetU32(m.data() + kMsgMKKnownAt, 1);
    return m;
}
Bytes Settings(int32_t killLimit) {
    Bytes s(kSettingsSize, 0);
    Bytes_SetU32(s.data() + kSettingsKillLimitAt, static_cast<uint32_t>(killLimit));
    Bytes_SetU32(s.data() + kSettingsLivesAt, 3);
    Bytes_SetU32(s.data() + kSettingsSniperAt, 1);
    return s;
}

// ---- what B's copy holds -----------------------------------------------------------------------

struct Seen {
    bool present = false, alive = false, local = false, sniped = false;
    uint16_t owner = 0;
    int team = 0;
    float health = 0.0f;
    DVector at{};
};
Seen Look(uint32_t id) {
    Seen s;
    NetObject* o = NetObject_Find(id);
    auto* g = dynamic_cast<GameObject*>(o);
    if (!g || !g->entity) return s;
    s.present = true;
    s.alive = !(g->entity->flags & kEntityDead);
    s.local = g->ownership == kNetOwnedHere;
    s.sniped = (g->entity->flags & 0x4) != 0;
    s.owner = NetObject_OwnerOf(g);
    s.team = g->team;
    s.health = g->curHealth;
    s.at = g->entity->local.posit;
    return s;
}
double Ground(const DVector& a, const DVector& b) { return std::hypot(a.x - b.x, a.z - b.z); }

int32_t KillsOfB() {
    uint8_t v[4] = {};
    uint32_t size = sizeof v;
    if (NetLib().getPlayerData(Net_GetSessionHandle(), Net_GetLocalPlayerId(), kKeyKills, v, &size, 0) != kDpOk ||
        size != 4)
        return 0;
    return Bytes_I32(v);
}
// A player's own kill counter as B's session holds it, and its kills as B's board shows them.
int32_t StoredKills(uint16_t player) {
    uint8_t v[4] = {};
    uint32_t size = sizeof v;
    if (NetLib().getPlayerData(Net_GetSessionHandle(), player, kKeyKills, v, &size, 0) != kDpOk || size != 4) return -1;
    return Bytes_I32(v);
}
int32_t ShownKills(uint16_t player) {
    for (const ScoreRow& row : Scoreboard_CollectRows())
        if (row.id == player) return row.kills;
    return -1;
}
int CopiesOf(uint16_t player) {
    int n = 0;
    for (NetObject* o : NetObject_All())
        if (o->ownership == kNetOwnedRemote && o->playerId == player && o->netId >> 16 == player) ++n;
    return n;
}

// ---- the run ----------------------------------------------------------------------------------

struct Row {
    std::string what;
    std::function<void()> send;
    std::string trace;  // the one line it leaves
    // What the rightful players do first, and the sign it is done, before the forgery is sent.
    std::function<void()> prepare = nullptr;
    std::function<bool()> prepared = nullptr;
    bool fromHost = false;  // the host sends it, not C
};

struct ForgeryRun {
    enum Stage { kJoining, kPlacing, kForging, kFlood, kRightful, kDone };
    Stage stage = kJoining;
    int frames = 0, waited = 0;
    size_t row = 0;
    std::vector<Row> rows;
    std::vector<std::string> failures;
    std::vector<std::string> acted;  // the rightful words that acted
    int floodDropped = 0, floodMade = 0, floodFreeAfter = 0;
    int rightfulStep = 0;
    bool preparing = false;
    int killsOfC = 0;
    std::string before;
    uint32_t userId = 0;
    DVector home{}, aTank{}, mapCraft{}, powerUp{}, cTank{}, cTankNear{};
    float time = 100.0f;
    std::unique_ptr<TraceCapture> trace;
    std::string tankClass;
};
ForgeryRun g_run;
nettest::PeerHost g_host;
nettest::PeerJoin g_memberJoin{"g15", {}, "C"};
nettest::Node* g_member = nullptr;

uint16_t A() { return g_host.node->id; }
uint16_t C() { return g_member->id; }
uint16_t B() { return Net_GetLocalPlayerId(); }
void FromA(const Bytes& m) { g_host.node->Send(B(), m); }
void FromC(const Bytes& m) { g_member->Send(B(), m); }
uint32_t CSniper() { return static_cast<uint32_t>(C()) << 16 | 3; }

// Everything the forgeries must leave as it was, as one text (a place as within 20 m of where it
// was: a forged move is hundreds of metres).
std::string Snapshot() {
    ForgeryRun& r = g_run;
    auto line = [](const char* name, const Seen& s, const DVector& at) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: present %d alive %d local %d sniped %d owner %u team %d health %.0f near %d\n",
                      name, s.present, s.alive, s.local, s.sniped, s.owner, s.team, s.health, Ground(s.at, at) < 20.0);
        return std::string(text);
    };
    std::string all;
    all += line("B's craft", Look(r.userId), r.home);
    all += line("A's tank", Look(static_cast<uint32_t>(A()) << 16 | kTank), r.aTank);
    all += line("map craft", Look(kMapCraftId), r.mapCraft);
    all += line("power-up", Look(static_cast<uint32_t>(A()) << 16 | kPowerUp), r.powerUp);
    all += line("C's tank", Look(static_cast<uint32_t>(C()) << 16 | kTank), r.cTank);
    all += "C's tank from B's craft (whole km) " +
           std::to_string(static_cast<int>(Ground(Look(static_cast<uint32_t>(C()) << 16 | kTank).at, Look(r.userId).at) / 1000.0)) + "\n";
    all += "forged id present " + std::to_string(NetObject_Find(static_cast<uint32_t>(A()) << 16 | kForgedId) != nullptr) + "\n";
    all += "user is B's craft " + std::to_string(GameObject_GetUser() && GameObject_GetUser()->netId == r.userId) + "\n";
    all += "B's kills " + std::to_string(KillsOfB()) + " counted " + std::to_string(NetStats_CountedKills(B())) + "\n";
    all += "settings known " + std::to_string(Net_Globals().gameSettingsKnown) + " kill limit " +
           std::to_string(Bytes_I32(Net_Globals().gameSettings + kSettingsKillLimitAt)) + "\n";
    all += "rounds of C " + std::to_string(Ordnance_FindByKey(C(), 1) != nullptr) + "\n";
    for (uint16_t serial : {kAUpFirst, static_cast<uint16_t>(kAUpFirst + 1), static_cast<uint16_t>(kAUpFirst + 3)}) {
        const Ordnance* round = Ordnance_FindByKey(A(), serial);
        all += "A's round " + std::to_string(serial) + " flies " +
               std::to_string(round && !(round->entity->flags & kEntityDead) && round->lifeLeft > 0.2f) + "\n";
    }
    return all;
}

void BuildRows() {
    ForgeryRun& r = g_run;
    const uint32_t aTank = static_cast<uint32_t>(A()) << 16 | kTank;
    const uint32_t powerUp = static_cast<uint32_t>(A()) << 16 | kPowerUp;
    const uint32_t cTank = static_cast<uint32_t>(C()) << 16 | kTank;
    const uint32_t user = r.userId;
    const std::string c = " from " + std::to_string(C());
    auto record = [&](const char* word, uint32_t id, const char* why) {
        char text[160];
        std::snprintf(text, sizeof text, "a %s record%s for object %08x dropped: %s", word, c.c_str(), id, why);
        return std::string(text);
    };
    const DVector beside{r.home.x + 5.0, r.home.y, r.home.z};
    const DVector far{r.aTank.x + 700.0, r.aTank.y, r.aTank.z + 700.0};
    const std::string cls = r.tankClass;
    const float t = r.time;
    const DVector aTankAt = r.aTank, cTankNear = r.cTankNear, homeAt = r.home;
    r.rows = {
        // The host is bounded as every member is: it drives the computer's teams as well, but
        // their guns are its objects' guns here. (First: A's budget has filled again by the time its
        // rounds of the rows below come.)
        {"a flood of A's rounds past what its tank's guns fire",
         [=] {
             const int most = static_cast<int>(Ordnance_MostRoundsPerSecond(A()) * 3.0f) + 40;
             for (int sent = 0; sent < most;) {
                 Bytes m{'R', 'O'};
                 for (int i = 0; i < 30 && sent < most; ++i, ++sent) {
                     const Bytes one = RoundUp(aTank, aTankAt, static_cast<uint16_t>(kAFloodFirst + sent));
                     m.insert(m.end(), one.begin() + 2, one.end());
                 }
                 FromA(m);
             }
         },
         "launch records from " + std::to_string(A()) + " dropped: past the", nullptr, nullptr, true},
        {"B's own craft removed by its owner", [=] { FromC(PO(user, kRecOpRemovedByOwner, true)); },
         record("removal-by-owner", user, "only scrap")},
        {"B's own craft taken over", [=] { FromC(PO(user, kRecOpTakenOver)); },
         record("take-over", user, "the owner's own craft or pilot")},
        {"B's own craft moved", [=] { FromC(Update(t + 1000.0f, {StateRecord(user, cls.c_str(), far, 2, true)})); },
         record("state", user, "the object is driven here")},
        {"A's tank moved and dated far ahead",
         [=] { FromC(Update(1e9f, {StateRecord(aTank, cls.c_str(), far, 2, true)})); },
         record("state", aTank, "not the sender's object")},
        {"A's tank taken over", [=] { FromC(PO(aTank, kRecOpTakenOver)); },
         record("take-over", aTank, "the owner's own craft or pilot")},
        {"the map craft taken over with no pilot beside it", [=] { FromC(PO(kMapCraftId, kRecOpTakenOver)); },
         record("take-over", kMapCraftId, "no pilot of the sender's beside it")},
        {"the map craft re-teamed", [=] { FromC(Update(t + 1000.0f, {StateRecord(kMapCraftId, cls.c_str(), far, 2, false)})); },
         record("state", kMapCraftId, "not the sender's object")},
        {"the map craft removed", [=] { FromC(PO(kMapCraftId, kRecOpRemoved)); },
         record("removal", kMapCraftId, "not the sender's object")},
        {"a new object under A's id",
         [=] { FromC(Update(t, {StateRecord(static_cast<uint32_t>(A()) << 16 | kForgedId, cls.c_str(), beside, 2, false)})); },
         record("state", static_cast<uint32_t>(A()) << 16 | kForgedId, "a new object under another player's id")},
        {"a round in A's tank's name beside B", [=] { FromC(Round(aTank, beside, 1)); },
         "launch record" + c + " (record 0) dropped: its owner is no object of the sender's"},
        {"a round of C's tank beside B, far from it", [=] { FromC(Round(cTank, beside, 1)); },
         "launch record" + c + " (record 0) dropped: it starts far from its owner"},
        {"a power-up picked up for B's craft", [=] { FromC(Grant(powerUp, user)); },
         "RG of 10 bytes" + c + " dropped: the receiver is no craft of the sender's"},
        {"a power-up picked up from afar", [=] { FromC(Grant(powerUp, cTank)); },
         "RG of 10 bytes" + c + " dropped: the receiver is beyond the power-up's reach"},
        {"a kill credit with no death", [=] { FromC({'P', 'K', static_cast<uint8_t>(B()), static_cast<uint8_t>(B() >> 8)}); },
         "PK of 4 bytes" + c + " dropped: no death"},
        {"a loss of A's announced by C, by B", [=] { FromC(Death("A", "B")); },
         "MK of 62 bytes" + c + " dropped: not the sender's own loss"},
        {"a sniper's claim on B's craft with no shooter named",
         [=] {
             Bytes m{'n', 's'};
             Bytes_AppendU32(m, user);
             Bytes_AppendU32(m, 0);
             FromC(m);
         },
         "ns of 10 bytes" + c + " dropped: no shooter named"},
        {"a sniper's claim on B's craft by C's tank from afar",
         [=] {
             Bytes m{'n', 's'};
             Bytes_AppendU32(m, user);
             Bytes_AppendU32(m, cTank);
             FromC(m);
         },
         "ns of 10 bytes" + c + " dropped: the shooter is beyond a sniper's reach"},
        {"a kill limit of 4 in C's settings", [=] { g_member->SetData(kKeyGameSettings, Settings(4)); },
         "the game settings" + c + " dropped: only the host sets them"},
        {"a sniper's claim on B's craft by C's tank in reach, with no round fired",
         [=] { FromC(Sniped(user, cTank)); }, "ns of 10 bytes" + c + " dropped: no sniper round of the shooter's came lately",
         // C's own update brings its tank within a sniper's reach of B's craft.
         [=] { FromC(Update(t + 5.0f, {StateRecord(cTank, cls.c_str(), cTankNear, 3, true)})); },
         [=] { return Ground(Look(cTank).at, cTankNear) < 3.0; }},
        {"a sniper's claim on B's craft by C's tank, whose round flew away from it",
         [=] { FromC(Sniped(user, cTank)); }, "ns of 10 bytes" + c + " dropped: no sniper round of the shooter's passes the craft",
         [=] {
             const Vector away{static_cast<float>(cTankNear.x - homeAt.x), 0.0f, static_cast<float>(cTankNear.z - homeAt.z)};
             const float length = std::hypot(away.x, away.z);
             FromC(Round(cTank, DVector{cTankNear.x, cTankNear.y + 3.0, cTankNear.z}, kCAway,
                         Vector{away.x / length, 0.0f, away.z / length}));
         },
         [] { return Ordnance_FindByKey(C(), kCAway) != nullptr; }},
        {"A's round ended at once by C", [=] { FromC(RoundEnd('i', A(), kAUpFirst)); },
         "the end of round " + std::to_string(A()) + "/" + std::to_string(kAUpFirst) + " in a io" + c +
             " dropped: not the sender's round",
         [=] { FromA(RoundUp(aTank, aTankAt, kAUpFirst)); }, [] { return Ordnance_FindByKey(A(), kAUpFirst) != nullptr; }},
        {"A's round far from C's objects reported hit by C", [=] { FromC(RoundEnd('x', A(), kAUpFirst + 1)); },
         "the end of round " + std::to_string(A()) + "/" + std::to_string(kAUpFirst + 1) + " in a xo" + c +
             " dropped: no object of the sender's on the round's path",
         [=] { FromA(RoundUp(aTank, aTankAt, kAUpFirst + 1)); },
         [] { return Ordnance_FindByKey(A(), kAUpFirst + 1) != nullptr; }},
        {"a flood of C's rounds past what its tank's guns fire",
         [=] {
             // As many as the budget holds and 40 more, in messages of 30 (840 bytes) straight up
             // from its tank.
             const int most = static_cast<int>(Ordnance_MostRoundsPerSecond(C()) * 3.0f) + 40;
             for (int sent = 0; sent < most;) {
                 Bytes m{'R', 'O'};
                 for (int i = 0; i < 30 && sent < most; ++i, ++sent) {
                     const Bytes one = RoundUp(cTank, cTankNear, static_cast<uint16_t>(kCFloodFirst + sent));
                     m.insert(m.end(), one.begin() + 2, one.end());
                 }
                 FromC(m);
             }
         },
         "launch records" + c + " dropped: past the"},
        {"A's round reported hit by C's object 30 m beside its path",
         [=] { FromC(RoundEnd('x', A(), kAUpFirst + 3)); },
         "the end of round " + std::to_string(A()) + "/" + std::to_string(kAUpFirst + 3) + " in a xo" + c +
             " dropped: no object of the sender's on the round's path",
         [=] {
             FromC(Update(t + 7.0f, {StateRecord(static_cast<uint32_t>(C()) << 16 | kCBeside, cls.c_str(),
                                                 DVector{aTankAt.x + 30.0, aTankAt.y, aTankAt.z}, 3, false)}));
             FromA(RoundUp(aTank, aTankAt, kAUpFirst + 3));
         },
         [=] {
             return Look(static_cast<uint32_t>(C()) << 16 | kCBeside).present && Ordnance_FindByKey(A(), kAUpFirst + 3) != nullptr;
         }},
    };
}

void Fail(const std::string& why) { g_run.failures.push_back(why); }

void Finish() {
    g_run.stage = ForgeryRun::kDone;
    Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
}

void Step(const GameRunFrame& f) {
    ForgeryRun& r = g_run;
    if (f.shell || r.stage == ForgeryRun::kDone) return;
    if (++r.frames > 4000) {
        Fail("the run ended at stage " + std::to_string(r.stage) + " row " + std::to_string(r.row));
        return Finish();
    }
    // The member joins once the host's session is open.
    if (g_host.stage == nettest::PeerHost::kServing) g_memberJoin.Step(*g_member, A());
    GameObject* user = GameObject_GetUser();
    switch (r.stage) {
    case ForgeryRun::kJoining: {
        const bool memberIn = g_memberJoin.stage >= nettest::PeerJoin::kWaitingForSpawn;
        if (g_host.stage != nettest::PeerHost::kServing || Net_GetSessionState() != 6 || !user || !user->entity ||
            !memberIn || !Net_FindPlayer(C()) || !Net_FindPlayer(A()) || user->netId == 0)
            return;
        // The settings the host stored before B joined came before B knew who plays: taken all
        // the same, as the host's.
        if (!Net_Globals().gameSettingsKnown || Bytes_I32(Net_Globals().gameSettings + kSettingsKillLimitAt) != 5)
            Fail("B did not take the settings of the host it joined");
        r.userId = user->netId;
        r.home = user->entity->local.posit;
        r.tankClass.assign(user->objClass->defName, strnlen(user->objClass->defName, sizeof user->objClass->defName));
        r.aTank = DVector{r.home.x + 100.0, r.home.y, r.home.z};
        r.mapCraft = DVector{r.home.x, r.home.y, r.home.z + 100.0};
        r.powerUp = DVector{r.home.x - 60.0, r.home.y, r.home.z};
        r.cTank = DVector{r.home.x + 900.0, r.home.y, r.home.z + 900.0};
        // Each owner's own objects, by its own updates: these are taken.
        FromA(Update(r.time, {StateRecord(static_cast<uint32_t>(A()) << 16 | kTank, r.tankClass.c_str(), r.aTank, 1, true),
                              StateRecord(kMapCraftId, r.tankClass.c_str(), r.mapCraft, 0, false),
                              StateRecord(static_cast<uint32_t>(A()) << 16 | kPowerUp, "aprepa", r.powerUp, 0, false)}));
        FromC(Update(r.time, {StateRecord(static_cast<uint32_t>(C()) << 16 | kTank, r.tankClass.c_str(), r.cTank, 3, true)}));
        r.stage = ForgeryRun::kPlacing;
        break;
    }
    case ForgeryRun::kPlacing: {
        const bool placed = Look(static_cast<uint32_t>(A()) << 16 | kTank).present && Look(kMapCraftId).present &&
                            Look(static_cast<uint32_t>(A()) << 16 | kPowerUp).present &&
                            Look(static_cast<uint32_t>(C()) << 16 | kTank).present;
        if (!placed) return;
        // Where the copies settled is where they are to stay.
        r.aTank = Look(static_cast<uint32_t>(A()) << 16 | kTank).at;
        r.mapCraft = Look(kMapCraftId).at;
        r.powerUp = Look(static_cast<uint32_t>(A()) << 16 | kPowerUp).at;
        r.cTank = Look(static_cast<uint32_t>(C()) << 16 | kTank).at;
        r.home = user->entity->local.posit;
        r.cTankNear = DVector{r.home.x + 300.0, r.cTank.y, r.home.z + 300.0};
        BuildRows();
        r.stage = ForgeryRun::kForging;
        r.waited = -1;
        break;
    }
    case ForgeryRun::kForging: {
        if (r.row >= r.rows.size()) {
            r.stage = ForgeryRun::kFlood;
            r.waited = -1;
            return;
        }
        const Row& row = r.rows[r.row];
        if (r.waited < 0 && row.prepare && !r.preparing) {
            row.prepare();
            r.preparing = true;
            r.waited = -200;
            return;
        }
        if (r.waited < -1 && row.prepared && !row.prepared()) {
            if (++r.waited == -1) Fail(row.what + ": what comes before it never did");
            return;
        }
        if (r.waited < 0) {
            r.preparing = false;
            r.before = Snapshot();
            r.trace->Clear();
            row.send();
            r.waited = 0;
            return;
        }
        // The forgery's line has come, and a few frames have gone by for any effect to show.
        // (A sniper's claim waits 3 s for its round before it is dropped.)
        if (r.trace->Count(row.trace) == 0 && ++r.waited < 600) return;
        if (r.waited < 600 && ++r.waited < 10) return;
        if (r.trace->Count(row.trace) != 1) Fail(row.what + ": its line \"" + row.trace + "\" came " +
                                                 std::to_string(r.trace->Count(row.trace)) + " times:\n" + r.trace->All());
        int dropped = 0;
        const uint16_t sender = row.fromHost ? A() : C();
        for (const std::string& line : r.trace->Lines())
            if (line.find(" from " + std::to_string(sender)) != std::string::npos &&
                (line.find("dropped") != std::string::npos || line.find("waits") != std::string::npos))
                ++dropped;
        if (dropped != 1) Fail(row.what + ": " + std::to_string(dropped) + " lines about its sender:\n" + r.trace->All());
        const std::string after = Snapshot();
        if (after != r.before) Fail(row.what + " changed B's copy:\nbefore\n" + r.before + "after\n" + after);
        ++r.row;
        r.waited = -1;
        break;
    }
    case ForgeryRun::kFlood: {
        if (r.waited < 0) {
            r.trace->Clear();
            // More new objects of C's own than the pool holds, in messages of 18 records.
            std::vector<Bytes> records;
            for (int i = 0; i < kFloodCount; ++i) {
                const DVector at{r.cTank.x + 10.0 * (i % 20), r.cTank.y, r.cTank.z + 10.0 * (i / 20) + 20.0};
                records.push_back(StateRecord(static_cast<uint32_t>(C()) << 16 | (kFloodFirst + i), "aprepa", at, 0, false));
                if (records.size() == 18 || i == kFloodCount - 1) {
                    FromC(Update(r.time + 1.0f, records));
                    records.clear();
                }
            }
            r.waited = 0;
            return;
        }
        r.floodMade = CopiesOf(C()) - 2;  // C's tank and its object beside A's round were there before
        r.floodFreeAfter = GameObject_PoolFreeCount();
        r.floodDropped = r.trace->Count("the sender has made as many objects here as it may") +
                         r.trace->Count("the pool here keeps its last slots for the players' own craft");
        if (r.floodMade + r.floodDropped < kFloodCount && ++r.waited < 300) return;
        r.stage = ForgeryRun::kRightful;
        r.waited = 0;
        break;
    }
    case ForgeryRun::kRightful:
        // The same words from their rightful senders act.
        switch (r.rightfulStep) {
        case 0: {
            r.aTank = DVector{r.aTank.x + 30.0, r.aTank.y, r.aTank.z};
            FromA(Update(r.time + 2.0f,
                         {StateRecord(static_cast<uint32_t>(A()) << 16 | kTank, r.tankClass.c_str(), r.aTank, 1, true)}));
            g_host.node->SetData(kKeyGameSettings, Settings(7));
            // C's tank really dies (its owner removes it), C announces it and credits B.
            FromC(Death("C", "B"));
            FromC({'P', 'K', static_cast<uint8_t>(B()), static_cast<uint8_t>(B() >> 8)});
            FromC(PO(static_cast<uint32_t>(C()) << 16 | kTank, kRecOpRemoved, true));
            // C writes itself 99 kills: its own record, which B's board shows as no more than
            // the kills B counted for C (none).
            Bytes ninetyNine;
            Bytes_AppendU32(ninetyNine, 99);
            g_member->SetData(kKeyKills, ninetyNine);
            r.rightfulStep = 1;
            break;
        }
        case 1: {
            const bool moved = Ground(Look(static_cast<uint32_t>(A()) << 16 | kTank).at, r.aTank) < 3.0;
            const bool settings = Net_Globals().gameSettingsKnown &&
                                  Bytes_I32(Net_Globals().gameSettings + kSettingsKillLimitAt) == 7;
            const bool credited = KillsOfB() == 1;
            const bool forgedCounter = StoredKills(C()) == 99 && ShownKills(C()) == 0 && ShownKills(B()) == 1;
            if ((!moved || !settings || !credited || !forgedCounter) && ++r.waited < 300) return;
            if (moved) r.acted.push_back("A's own update moves its tank");
            if (settings) r.acted.push_back("the host's settings apply");
            if (credited) r.acted.push_back("C's real death credits B one kill");
            if (!forgedCounter)
                Fail("C's own counter " + std::to_string(StoredKills(C())) + " shows as " +
                     std::to_string(ShownKills(C())) + " kills, B's as " + std::to_string(ShownKills(B())));
            // A launches a round and ends it; C brings a sniper of its own within reach of B's craft.
            FromA(RoundUp(static_cast<uint32_t>(A()) << 16 | kTank, r.aTank, kAUpFirst + 2));
            FromC(Update(r.time + 6.0f, {StateRecord(CSniper(), r.tankClass.c_str(), r.cTankNear, 3, true)}));
            r.rightfulStep = 2;
            r.waited = 0;
            break;
        }
        case 2:
            if ((!Ordnance_FindByKey(A(), kAUpFirst + 2) || !Look(CSniper()).present) && ++r.waited < 300) return;
            FromA(RoundEnd('i', A(), kAUpFirst + 2));
            // The sniper fires, and its round kills B's pilot on C's copy: C claims the kill.
            r.killsOfC = NetStats_CountedKills(C());
            {
                // Aimed 10 m over B's craft: its line passes the craft, and it hits nothing here.
                const DVector sniper = Look(CSniper()).at, craft = Look(r.userId).at;
                const DVector muzzle{sniper.x, sniper.y + 3.0, sniper.z};
                const DVector over{craft.x, craft.y + 10.0, craft.z};
                Vector towards{static_cast<float>(over.x - muzzle.x), static_cast<float>(over.y - muzzle.y),
                               static_cast<float>(over.z - muzzle.z)};
                const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
                towards = Vector{towards.x / length, towards.y / length, towards.z / length};
                // The claim first, its round after it: the claim waits for its round.
                FromC(Sniped(r.userId, CSniper()));
                FromC(Round(CSniper(), muzzle, 2, towards));
            }
            r.rightfulStep = 3;
            r.waited = 0;
            break;
        case 3: {
            const Ordnance* round = Ordnance_FindByKey(A(), kAUpFirst + 2);
            const bool ended = !round || (round->entity->flags & kEntityDead);
            const bool sniped = Look(r.userId).sniped && NetStats_CountedKills(C()) == r.killsOfC + 1;
            if ((!ended || !sniped) && ++r.waited < 300) return;
            if (ended) r.acted.push_back("A's own io ends its round");
            if (sniped) r.acted.push_back("C's sniper kill after its round is credited");
            else Fail("C's sniper kill: B's craft sniped " + std::to_string(Look(r.userId).sniped) + ", C's kills " +
                      std::to_string(NetStats_CountedKills(C())));
            Finish();
            break;
        }
        default: Finish(); break;
        }
        break;
    case ForgeryRun::kDone: break;
    }
}

}  // namespace

TEST_F(MemberForgeryInGame, EachForgeryChangesNothingAndLeavesOneLineWhileRightfulWordsAct) {
    g_run = ForgeryRun{};
    g_host = nettest::PeerHost{};
    g_host.game = "g15";
    g_host.spawn[0] = 1600.0f;
    g_host.spawn[1] = 60.0f;
    g_host.spawn[2] = 1600.0f;
    g_host.node = &peer;
    g_host.settings = Settings(5);
    g_memberJoin = nettest::PeerJoin{"g15", {}, "C"};
    g_member = &member;
    GameRunOptions options;
    options.commandLine = "-nointro -join g15 -name B multDM01.qmn";
    options.frames = 4100;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.prepare = [] {
        g_run.trace = std::make_unique<TraceCapture>();
        nettest::StepPeerAsTheGameReads([] { g_host.Step(); });
    };
    options.everyFrame = Step;
    const GameRunResult result = GameRun_Play(options);
    g_run.trace.reset();
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(g_host.stage, nettest::PeerHost::kServing) << peer.Transcript();
    EXPECT_EQ(g_run.stage, ForgeryRun::kDone);
    for (const std::string& failure : g_run.failures) ADD_FAILURE() << failure;
    EXPECT_EQ(g_run.row, g_run.rows.size());
    EXPECT_FALSE(g_run.rows.empty());
    // The flood: made while the pool kept the players' own crafts' room (and C held no more than
    // one player may), each other record dropped with its line.
    EXPECT_GT(g_run.floodDropped, 0);
    EXPECT_EQ(g_run.floodMade + g_run.floodDropped, kFloodCount);
    EXPECT_LE(g_run.floodMade, NetObject_CopiesAliveMost());
    EXPECT_GE(g_run.floodFreeAfter, NetObject_PoolKeptFree());
    const std::vector<std::string> acted{"A's own update moves its tank", "the host's settings apply",
                                         "C's real death credits B one kill", "A's own io ends its round",
                                         "C's sniper kill after its round is credited"};
    EXPECT_EQ(g_run.acted, acted);
}
