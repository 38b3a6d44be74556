#include "net/netobjects.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "Objkr/entity.h"
#include "ai/aimission.h"
#include "ai/userprocess.h"
#include "core/registration.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/seams/net.h"
#include "core/zfs.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/building.h"
#include "fun3d/craft.h"
#include "fun3d/craftservices.h"
#include "fun3d/netpack.h"
#include "fun3d/objectnet.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/spawnlist.h"
#include "net/nametags.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "weapons/ordnance.h"

namespace {

constexpr uint32_t kEntityRemovedMark = 0x80;
constexpr uint32_t kEntityRemoved = 0x280;
constexpr uint32_t kEntityStubFlag = 0x1000000;
constexpr uint32_t kEntityNoPublish = 0x80000000u;
constexpr int kRecordRoom = 1024;

DpHandle* g_session = nullptr;
uint16_t g_owner = 0;
uint32_t g_counter = 0;
// Ids of owner 0, the map's objects: from 1 at every load, since 0 stands for no object (the
// update sender skips it, so a first object numbered 0 would never reach the others).
uint32_t g_mapCounter = 1;
std::map<uint32_t, NetObject*> g_local;
std::map<uint32_t, NetObject*> g_remote;
std::unordered_map<uint32_t, uint32_t> g_keyHash;  // owner << 16 | key -> id
std::deque<std::array<uint8_t, kNetStubSize>> g_stubs;
NetObjectStats g_stats;
bool g_compression = false;
bool g_compressionSet = false;
bool g_creatingRemote = false;
// The checkpoint file: the period (0: none), the last multiple written, and whether it ended.
double g_checkPeriod = -1.0;
long g_checkLast = -1;
bool g_checkStarted = false;
int g_checkBlocks = 0;  // checkpoint blocks written this game
bool g_checkEnded = false;
// The time of this machine's first frame that counts the network's time: it has the world's
// state only from then on, so no block is written for an earlier time.
double g_checkFrom = -1.0;
constexpr double kCheckLateSeconds = 0.25;
// How long a machine has been in play before its first block: every moving object's update has
// reached it by then.
constexpr double kCheckSettleSeconds = 1.0;
// The lag a copy may show: a checkpoint line gives the fastest its object moved over that time
// before the block, since a copy lagging behind an object that slowed down still shows it moving.
constexpr double kCheckTravelSeconds = 0.3;
struct SpeedSample {
    double time;
    double speed;
};
std::unordered_map<uint32_t, std::deque<SpeedSample>> g_checkSpeeds;  // by network id

// What one member may still make here: a bucket of makes, full at the most it may have alive,
// filled at the most it may make a second (a joiner reads a whole base from the player data at
// once, so a burst up to the bucket passes).
struct MakeBudget {
    double tokens = -1.0;  // full at the first make
    double filled = 0.0;  // game time of the last fill
};
std::map<uint16_t, MakeBudget> g_makeBudget;
// When this machine's player was last told on his screen that an object of his was not made
// (game time; -1: never), and how often he is told at most.
double g_poolToldAt = -1.0;
constexpr double kPoolToldSeconds = 5.0;
// The last pilot of each player whose copy went here, where and when, and whether it walked
// where it went: a boarding's take-over may come after the pilot that boarded is gone.
struct PilotGone {
    Vector at{};
    double time = 0.0;
    bool walked = false;
};
std::map<uint16_t, PilotGone> g_pilotGone;
// The last craft of each player whose copy went here, one it had held a while: a pilot that
// ejects as its craft dies may come after the craft's end.
struct CraftGone {
    Vector at{};
    double time = 0.0;
};
std::map<uint16_t, CraftGone> g_craftGone;
// When this machine made each copy of another's (the wall clock's ms): a pilot comes out of an
// object its owner had for a while, not out of one put there a moment before it.
std::unordered_map<uint32_t, uint32_t> g_madeAt;
constexpr uint32_t kOriginHeldMs = 5000;
bool HeldAWhile(const NetObject* object) {
    const auto it = g_madeAt.find(object->netId);
    return it == g_madeAt.end() || Plat_Milliseconds() - it->second >= kOriginHeldMs;
}
// How far a pilot reaches the craft it boards (its copy lags its owner), and for how long a gone
// pilot still stands for it.
constexpr float kBoardReach = 40.0f;
constexpr double kBoardLateSeconds = 5.0;
// A pilot's way as this machine saw it: where its owner's records put it last, at what time of
// the owner's and of this machine's, and whether every step of it was one a pilot can go (it
// came out of a craft of its owner's, or was there before this machine came, and never jumped).
// Only such a pilot boards another's craft here.
struct PilotTrack {
    Vector at{};
    float ownerTime = 0.0f;
    double seenAt = 0.0;  // this machine's game time
    bool walked = false;
};
std::unordered_map<uint32_t, PilotTrack> g_pilotTracks;
// The fastest a pilot goes: flung out of a fast craft (its velocity travels as at most 127 m/s a
// component), and the way a record may be off besides (a copy's step, the place's packing).
constexpr float kPilotSpeedMost = 130.0f;
constexpr float kPilotStepSlack = 10.0f;
// Between two records, at most this much longer than this machine saw go by counts of the owner's
// time: a record dated far ahead buys no room to jump.
constexpr double kPilotLagMost = 1.0;
// A respawned pilot of a lives game drops in beside its spawn point.
constexpr float kSpawnDropReach = 60.0f;
// This machine's first records from another came when (the wall clock's ms), and for how long
// after that a new pilot is one its owner made before this machine could see it.
constexpr uint32_t kFirstViewMs = 5000;
bool g_viewStarted = false;
uint32_t g_viewFrom = 0;
// The players whose own word (a take-over, or a state of the object) on an object not theirs here
// came here: a keeper's store names a driver only once that driver has said so itself. Another's
// word after it takes nothing from it.
std::map<uint32_t, std::vector<uint16_t>> g_driverWords;
// How far from a scavenger's copy the scrap it scoops may lie.
constexpr float kScoopReach = 60.0f;
// The present driver of objects this machine has no copy of yet, as their keepers' stores name
// it: a machine that joins after a take-over hears of the object first from its new driver.
std::map<uint32_t, uint16_t> g_toldDrivers;
// A driver record in a keeper's store: a take-over stub and the driver's id.
constexpr int kDriverRecordSize = kNetStubSize + 2;

GameObject* AsGame(NetObject* object) { return dynamic_cast<GameObject*>(object); }

Entity* EntityOf(NetObject* object) { return object ? object->GetEntity() : nullptr; }

uint32_t EntityFlags(NetObject* object) {
    const Entity* e = EntityOf(object);
    return e ? e->flags : 0u;
}

void SetEntityFlags(NetObject* object, uint32_t bits) {
    if (Entity* e = EntityOf(object)) e->flags |= bits;
}

bool IsUserCraft(NetObject* object) {
    GameObject* user = GameObject_GetUser();
    return user && static_cast<NetObject*>(user) == object;
}

float GameTime() { return Clock_GetTime(); }


const char* OpWord(uint8_t op) {
    switch (op) {
    case kRecOpState: return "state";
    case kRecOpRemoved: return "removal";
    case kRecOpTakenOver: return "take-over";
    default: return "removal-by-owner";
    }
}

// A removal of an object that is gone here already changes nothing, whoever sends it: every
// machine that removes a copy stores and sends the copy's removal again, so each death comes
// back from every other machine.
bool RemovalOfNothing(uint8_t op, NetObject* object) {
    return (op == kRecOpRemoved || op == kRecOpRemovedByOwner) && (!object || (EntityFlags(object) & kEntityDead));
}

// A removal another machine passes on for what a third machine drove: not the sender's to make,
// and no fault of the sender's either.
bool RelayedRemoval(uint8_t flags) { return (flags & kRecOpMask) == kRecOpRemoved && (flags & kRecRelayed); }

void Refused(uint16_t sender, uint8_t op, uint32_t id, const char* why) {
    Debug_Trace("net: a %s record from %u for object %08x dropped: %s\n", OpWord(op), static_cast<unsigned>(sender),
                static_cast<unsigned>(id), why);
}

// A player's own craft or pilot: the user's here, or a copy its owner's last update flagged so.
bool PlayersOwn(NetObject* object) {
    if (object->ownership == kNetOwnedHere) return IsUserCraft(object);
    return object->playerObject != 0;
}

// A craft a pilot on foot may board: not a pilot itself, and one that takes a pilot.
bool Boardable(NetObject* object) {
    auto* craft = dynamic_cast<Craft*>(AsGame(object));
    return craft && !dynamic_cast<Person*>(craft) && craft->objClass && craft->objClass->pilotCost > 0;
}

// Whether a pilot copy came where it stands as a pilot can: out of a craft of its owner's, or
// there before this machine could see it, and never faster than a pilot goes.
bool Walked(NetObject* pilot) {
    if (pilot->ownership == kNetOwnedHere) return true;
    const auto it = g_pilotTracks.find(pilot->netId);
    return it != g_pilotTracks.end() && it->second.walked;
}

// Whether the sender's pilot stands beside the craft here, or went beside it a moment ago: none,
// one that came there as no pilot can (made there, or jumped), or one that walked there.
enum class Beside { kNone, kNotWalked, kWalked };
Beside PilotBeside(uint16_t sender, NetObject* craft) {
    Vector at{};
    if (!NetObject_PositionOf(craft, &at)) return Beside::kNone;
    Beside found = Beside::kNone;
    for (NetObject* object : NetObject_All()) {
        if (object->playerId != sender || !dynamic_cast<Person*>(AsGame(object))) continue;
        Vector pilot{};
        if (!NetObject_PositionOf(object, &pilot) || NetObject_DistanceBetween(pilot, at) > kBoardReach) continue;
        if (Walked(object)) return Beside::kWalked;
        found = Beside::kNotWalked;
    }
    const auto gone = g_pilotGone.find(sender);
    if (gone != g_pilotGone.end() && GameTime() - gone->second.time <= kBoardLateSeconds &&
        NetObject_DistanceBetween(gone->second.at, at) <= kBoardReach) {
        if (gone->second.walked) return Beside::kWalked;
        found = Beside::kNotWalked;
    }
    return found;
}

// Where a new pilot copy of the player's first stands: a pilot can come there only out of an
// object of the player's beside it that this machine has held a while (a craft it hops out of or
// ejects from, which may be gone a moment ago; a barracks), dropped in beside a spawn point as the
// player's own (a lives game's respawn), or before this machine saw the player's objects at all
// (it came later: it has no history).
bool PilotCameOut(uint16_t player, const Vector& at, bool own) {
    if (g_viewStarted && Plat_Milliseconds() - g_viewFrom <= kFirstViewMs) return true;
    for (NetObject* object : NetObject_All()) {
        if (NetObject_OwnerOf(object) != player || (EntityFlags(object) & kEntityDead)) continue;
        if (!AsGame(object) || dynamic_cast<Person*>(AsGame(object)) || !HeldAWhile(object)) continue;
        Vector there{};
        if (NetObject_PositionOf(object, &there) && NetObject_DistanceBetween(there, at) <= kBoardReach) return true;
    }
    const auto gone = g_craftGone.find(player);
    if (gone != g_craftGone.end() && GameTime() - gone->second.time <= kBoardLateSeconds &&
        NetObject_DistanceBetween(gone->second.at, at) <= kBoardReach)
        return true;
    if (own)
        for (int i = 0; i < SpawnList_Count(); ++i)
            if (const SpawnListPoint* point = SpawnList_At(i)) {
                const Vector p = point->GetPosition();
                if (std::hypot(p.x - at.x, p.z - at.z) <= kSpawnDropReach) return true;
            }
    return false;
}

// A pilot copy's new place from its owner's record: a step faster than a pilot goes (over the
// owner's time between the records, no longer than this machine saw go by and a second) is a
// jump, and the pilot boards nothing here from then on.
void TrackPilot(NetObject* object, uint16_t sender, const uint8_t* record, float time, bool made) {
    if (!dynamic_cast<Person*>(AsGame(object))) return;
    Matrix m;
    NetPack_UnpackTransform(m, record + 6);
    const Vector at{static_cast<float>(m.posit.x), static_cast<float>(m.posit.y), static_cast<float>(m.posit.z)};
    const double now = GameTime();
    PilotTrack& track = g_pilotTracks[object->netId];
    if (made) {
        track.walked = PilotCameOut(sender, at, (record[1] & kRecOwnCraft) != 0);
        if (!track.walked)
            Debug_Trace("net: pilot %08x of %u is new beside no craft of its owner's: it boards nothing here\n",
                        static_cast<unsigned>(object->netId), static_cast<unsigned>(sender));
    } else if (track.walked) {
        const double owner = std::max(0.0, static_cast<double>(time) - track.ownerTime);
        const double span = std::min(owner, std::max(0.0, now - track.seenAt) + kPilotLagMost);
        const float step = NetObject_DistanceBetween(track.at, at);
        if (!(step <= kPilotSpeedMost * span + kPilotStepSlack)) {
            track.walked = false;
            Debug_Trace("net: pilot %08x of %u jumped %.0f m: it boards nothing here\n",
                        static_cast<unsigned>(object->netId), static_cast<unsigned>(sender), static_cast<double>(step));
        }
    }
    track.at = at;
    track.ownerTime = time;
    track.seenAt = now;
}

// The lowest player id other than the given one (the claimer were that player gone).
uint16_t LowestBesides(uint16_t player) {
    for (uint16_t id = Net_FirstPlayer(nullptr, nullptr, nullptr, nullptr); id != kNetNoPlayer;
         id = Net_NextPlayer(nullptr, nullptr, nullptr, nullptr))
        if (id != player) return id;
    return kNetNoPlayer;
}

// The player whose store names an object's present driver: its id's owner while that player
// plays, else the host (the map's objects, and a leaver's, which the host's machine claimed).
uint16_t KeeperOf(uint32_t id) {
    const uint16_t owner = static_cast<uint16_t>(id >> 16);
    return id >= 65536 && Net_FindPlayer(owner) ? owner : NetObject_HostPlayer();
}

// The driver the object's keeper named for an object not made here yet, or none.
uint16_t ToldDriver(uint32_t id) {
    const auto it = g_toldDrivers.find(id);
    return it == g_toldDrivers.end() ? kNetNoPlayer : it->second;
}

// Whether the driver's own word on the object (its take-over, or a state of it) came here.
bool DriverSaidSo(uint32_t id, uint16_t driver) {
    const auto it = g_driverWords.find(id);
    return it != g_driverWords.end() && std::find(it->second.begin(), it->second.end(), driver) != it->second.end();
}

// Kept for this many objects, and as many players each as a session holds.
constexpr size_t kDriverWordsKept = 4096;
constexpr size_t kDriverWordsEach = 8;
void NoteDriverWord(uint32_t id, uint16_t sender) {
    if (g_driverWords.size() >= kDriverWordsKept && !g_driverWords.count(id)) g_driverWords.erase(g_driverWords.begin());
    std::vector<uint16_t>& words = g_driverWords[id];
    if (std::find(words.begin(), words.end(), sender) != words.end()) return;
    if (words.size() >= kDriverWordsEach) words.erase(words.begin());
    words.push_back(sender);
}

// This machine has seen the others' objects for a while: a keeper's word that names a driver it
// never heard take the object is no late news for it.
bool InViewAWhile() { return g_viewStarted && Plat_Milliseconds() - g_viewFrom > kFirstViewMs; }

void StartView() {
    if (g_viewStarted) return;
    g_viewStarted = true;
    g_viewFrom = Plat_Milliseconds();
}

// A copy still its keeper's here that the keeper's store says another drives now follows that
// driver once the driver's own word on it has come too.
void FollowToldDriver(NetObject* copy, uint16_t sender) {
    const uint32_t id = copy->netId;
    if (ToldDriver(id) != sender || NetObject_OwnerOf(copy) == sender || NetObject_OwnerOf(copy) != KeeperOf(id)) return;
    copy->playerId = sender;
    NameTags_Invalidate();
}

// Why this machine does not take the record from the sender, or null when it does. A state or a
// removal comes only from the machine that drives the object; a take-over only where one
// happens in play: the object's owner has left (its objects are claimed), or the sender's pilot
// boards an empty craft; never a player's own craft or pilot while that player plays. Scrap is
// the one object another machine withdraws ("removed by its owner": its scavenger scooped it).
const char* RecordRefusal(uint16_t sender, uint8_t op, uint32_t id, NetObject* object) {
    if (!object) {
        // Nothing here to change; a new object is the sender's own under its own id (a map
        // object's id that names nothing here names no one's object either), or one its keeper
        // says the sender drives now (it took it over before this machine came).
        // The keeper's word counts against anyone else only once the driver it names said so.
        if (op != kRecOpState || id < 65536) return nullptr;
        const uint16_t told = ToldDriver(id);
        if (told == sender) return nullptr;
        if (told != kNetNoPlayer && DriverSaidSo(id, told)) return "a new object its keeper says another player drives";
        return static_cast<uint16_t>(id >> 16) == sender ? nullptr : "a new object under another player's id";
    }
    const uint16_t owner = NetObject_OwnerOf(object);
    if (op == kRecOpTakenOver) {
        if (owner == sender || !Net_FindPlayer(owner)) return nullptr;
        if (PlayersOwn(object)) return "the owner's own craft or pilot while the owner plays";
        // The lowest id but the owner's claims a leaver's objects, and may say so before this
        // machine has given the owner up; it counts where the owner has been silent here past
        // the liveness time-out too, and never on the owner's own copy, which runs.
        const bool claimer = sender == LowestBesides(owner);
        if (claimer && Net_PlayerSilent(owner)) return nullptr;
        const Beside pilot = Boardable(object) ? PilotBeside(sender, object) : Beside::kNone;
        if (pilot == Beside::kWalked) return nullptr;
        if (claimer) return owner == Net_GetLocalPlayerId() ? "this machine's own object" : "its owner plays on here";
        if (pilot == Beside::kNotWalked) return "the sender's pilot beside it did not walk there";
        return Boardable(object) ? "no pilot of the sender's beside it" : "no craft a pilot boards";
    }
    if (op == kRecOpRemovedByOwner && owner != sender) {
        const GameObjectClass* cls = object->GetClass();
        if (!cls || cls->signature != Signature("SCRP")) return "only scrap is withdrawn by another machine";
        Vector at{};
        if (!NetObject_PositionOf(object, &at) || !NetObject_PlayerNear(sender, at, kScoopReach, true))
            return "scrap no object of the sender's stands beside";
        return nullptr;
    }
    if (owner != sender) return "not the sender's object";
    return nullptr;
}

// Why the sender may not have one more copy made here, or null. Its own craft and pilot are
// always made (the pool keeps their room). Any other object: the sender (the host too; the map's
// objects and a leaver's, which a machine keeps for them, aside) holds fewer than the most one
// player may, the pool here keeps the seats' room free after it, and the bucket of makes is not
// empty. An honest player's machine stops making well before (`NetObject_RoomForOwnObject`), so
// only a member that plays by no rule meets these.
const char* MakeRefusal(uint16_t sender, bool playersOwn) {
    if (playersOwn) return nullptr;
    if (GameObject_PoolFreeCount() - 1 < NetObject_PoolKeptFree())
        return "the pool here keeps its last slots for the players' own craft";
    int alive = 0;
    for (const auto& [id, object] : g_remote)
        if (object->playerId == sender && id >> 16 == sender && !(EntityFlags(object) & kEntityDead)) ++alive;
    const int most = NetObject_CopiesAliveMost();
    if (alive >= most) return "the sender has made as many objects here as it may";
    MakeBudget& budget = g_makeBudget[sender];
    const double now = GameTime();
    if (budget.tokens < 0.0) budget.tokens = most;
    if (now > budget.filled)
        budget.tokens = std::min<double>(most, budget.tokens + (now - budget.filled) * kNetCopiesPerSecondMost);
    budget.filled = now;
    if (budget.tokens < 1.0) return "the sender has made as many objects here as it may";
    budget.tokens -= 1.0;
    return nullptr;
}

// The team a copy takes for the team its owner's record carries: the running mission's mapping
// (the deathmatch makes every other player a foe), the record's own number without a mission.
int32_t MissionTeam(int32_t team) {
    AiMission* mission = AiMission::GetCurrent();
    return mission ? mission->TeamForPlayer(team) & 7 : team;
}

// Objects of the class kind 'PRCS' store their stub again after a removal.
void RepublishIfProcessKind(NetObject* object) {
    const GameObjectClass* cls = object->GetClass();
    if (cls && cls->signature == Signature("PRCS")) NetObject_Republish(object);
}

// A copy's remote-craft process: it stands for the pilot on the owner's machine. Made as a
// craft's copy is made; dropped with the copy.
void GiveRemoteProcess(GameObject* copy) {
    auto* craft = dynamic_cast<Craft*>(copy);
    if (craft && !craft->aiProcess) craft->aiProcess = Craft_Services().netCreateProcess(craft);
}

void ClearRemoteProcess(NetObject* object) {
    GameObject* game = AsGame(object);
    if (!game || !dynamic_cast<NetProcess*>(game->aiProcess)) return;
    delete game->aiProcess;
    game->aiProcess = nullptr;
}

void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Bytes_SetU32(p, bits);
}

Matrix MatrixOf(NetObject* object) {
    if (const Entity* e = EntityOf(object)) return e->local;
    Matrix m = kIdentityMatrix;
    const Vector p = object->GetPosition();
    m.posit = DVector{p.x, p.y, p.z};
    return m;
}

// The class part of a record: one code byte, or the 8-character name with bit 7 cleared.
int PutClass(NetObject* object, uint8_t* out) {
    GameObjectClass* cls = object->GetClass();
    if (!cls) {
        out[0] = 0;
        return 1;
    }
    if (const uint8_t code = ObjSync_EncodeClassName(cls->defName)) {
        out[0] = code;
        return 1;
    }
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(cls->defName[i] & 0x7F);
    return 8;
}

// Length, flags, id, transform and class of a state record; the class state follows.
int RecordHead(NetObject* object, uint8_t flags, uint8_t* out) {
    out[1] = flags;
    Bytes_SetU32(out + 2, object->netId);
    NetPack_PackTransform(out + 6, MatrixOf(object));
    return 20 + PutClass(object, out + 20);
}

uint8_t TeamBits(NetObject* object) {
    const int32_t team = object->GetTeam();
    return static_cast<uint8_t>((team < 0 ? 0 : team & 7) << 2);
}

std::array<uint8_t, kNetStubSize> MakeStub(NetObject* object) {
    std::array<uint8_t, kNetStubSize> stub{};
    stub[0] = kNetStubSize;
    uint8_t flags = (EntityFlags(object) & kEntityStubFlag) ? 5 : 1;
    if (IsUserCraft(object)) flags |= kRecOwnCraft;
    if (object->ownership != kNetOwnedHere && object->playerId != Net_GetLocalPlayerId()) flags |= kRecRelayed;
    stub[1] = flags;
    Bytes_SetU32(stub.data() + 2, object->netId);
    return stub;
}

bool SetPlayerData(uint16_t key, const uint8_t* data, int size, NetObject* object) {
    if (!g_session || key == 0) return false;
    if (NetLib().setPlayerData(g_session, Net_GetLocalPlayerId(), key, data, static_cast<uint32_t>(size), 0) != 0)
        return false;
    object->lastPublish = GameTime();
    return true;
}

// A keeper's word on who drives its object now, kept in its store where the object's record was:
// a machine that joins later reads it there and takes the object from that driver alone. Only
// the keeper writes it, for a copy (another machine drives it) or for one it drives again.
void PublishDriver(NetObject* object) {
    if (!object || !g_session || KeeperOf(object->netId) != Net_GetLocalPlayerId()) return;
    std::array<uint8_t, kDriverRecordSize> record{};
    record[0] = kDriverRecordSize;
    record[1] = kRecOpTakenOver;
    Bytes_SetU32(record.data() + 2, object->netId);
    const uint16_t driver = NetObject_OwnerOf(object);
    record[kNetStubSize] = static_cast<uint8_t>(driver);
    record[kNetStubSize + 1] = static_cast<uint8_t>(driver >> 8);
    SetPlayerData(NetObject_Key(object), record.data(), kDriverRecordSize, object);
}

// Take-overs and removals that could not go out yet: while the session changes its master
// (a player left) no message leaves, and a lost "PO" would leave every other machine holding a
// copy of an object it no longer hears of. Sent again each frame until they go.
constexpr size_t kPendingPOMax = 256;
std::deque<std::array<uint8_t, kMsgPOSize>> g_pendingPO;

void SendPO(NetObject* object, uint8_t op) {
    std::array<uint8_t, kMsgPOSize> message{'P', 'O'};
    PutF32(message.data() + 2, GameTime());
    message[6] = kNetStubSize;
    message[7] = static_cast<uint8_t>(op | (IsUserCraft(object) ? kRecOwnCraft : 0));
    Bytes_SetU32(message.data() + 8, object->netId);
    if (Seam_Net().sendMessage(0, message.data(), kMsgPOSize) == 0) {
        object->lastPublish = GameTime();
    } else if (g_session && g_pendingPO.size() < kPendingPOMax) {
        g_pendingPO.push_back(message);
    }
}

void SendPendingPO() {
    while (!g_pendingPO.empty() && g_session) {
        if (Seam_Net().sendMessage(0, g_pendingPO.front().data(), kMsgPOSize) != 0) return;
        g_pendingPO.pop_front();
    }
}

void EraseHashOf(NetObject* object) {
    const uint16_t key = NetObject_Key(object);
    const uint32_t entry = static_cast<uint32_t>(object->playerId) << 16 | key;
    const auto it = g_keyHash.find(entry);
    if (it != g_keyHash.end() && it->second == object->netId) g_keyHash.erase(it);
}

// A loss this copy can believe, which backs a kill its owner announces: a craft, pilot or
// building that lived here some seconds (not one made a moment ago to be removed), or whose end
// this copy saw coming however young it was: its health low, or a hit or a blast on it here
// lately. (A kill decreed on the owner's machine alone, as the walks' "kill" does, shows here
// only as the removal of an object that lived.)
constexpr float kLossLivedSeconds = 5.0f;
constexpr float kLossHitSeconds = 10.0f;
constexpr float kLossHealthLow = 0.25f;
}  // namespace

bool NetObject_LossBacksKill(NetObject* object) {
    const GameObject* game = AsGame(object);
    if (!game || (!dynamic_cast<const Craft*>(game) && !dynamic_cast<const Building*>(game))) return false;
    const float now = GameTime();
    const float lived = now - static_cast<float>(game->createTime) / 1000.0f;
    if (lived >= kLossLivedSeconds) return true;
    const float health = game->maxHealth > 0.0f ? game->curHealth / game->maxHealth : game->healthRatio;
    if (health <= kLossHealthLow) return true;
    for (const float hit : {game->playerShot, game->enemyShot, game->friendShot, game->playerCollide,
                            game->enemyCollide, game->friendCollide})
        if (now - hit <= kLossHitSeconds && hit <= now) return true;
    return false;
}

namespace {

// A copy that is removed: unowned, out of the maps, dead unless its destroy operation runs.
void RemoveCopy(NetObject* object, uint8_t flags) {
    // A player's own craft that goes is news for the mission (the lives game shows the spot).
    if (flags & kRecOwnCraft)
        if (const GameObject* game = AsGame(object))
            if (AiMission* mission = AiMission::GetCurrent()) mission->RemotePlayerReset(game->GetObjHandle());
    if (dynamic_cast<Person*>(AsGame(object))) {
        PilotGone& gone = g_pilotGone[object->playerId];
        if (NetObject_PositionOf(object, &gone.at)) gone.time = GameTime();
        gone.walked = Walked(object);
        g_pilotTracks.erase(object->netId);
    } else if (dynamic_cast<Craft*>(AsGame(object)) && HeldAWhile(object)) {
        CraftGone& gone = g_craftGone[object->playerId];
        if (NetObject_PositionOf(object, &gone.at)) gone.time = GameTime();
    }
    g_madeAt.erase(object->netId);
    // A member's craft, pilot or building that goes, its end believed here, backs a kill its
    // owner announces.
    if (object->playerId != kNetNoPlayer && object->playerId != NetObject_HostPlayer() &&
        !(EntityFlags(object) & kEntityDead) && NetObject_LossBacksKill(object))
        for (int due = NetStats_NoteLoss(object->playerId); due > 0; --due) Net_CountLocalKill();
    ClearRemoteProcess(object);
    g_remote.erase(object->netId);
    object->ownership = kNetUnowned;
    if (flags & kRecRegistered) {
        object->Explode();
    } else {
        SetEntityFlags(object, (flags & 0x1C) ? (kEntityRemoved | kEntityStubFlag) : kEntityRemoved);
    }
    NetObject_PublishStub(object);
    RepublishIfProcessKind(object);
}

// The class of a record and its header size; null for an unknown class.
GameObjectClass* RecordClass(const uint8_t* record, int length, int* header) {
    if (length < kNetRecordCoded) return nullptr;
    const uint8_t first = record[20];
    if (first & 0x80) {
        *header = kNetRecordCoded;
        const char* name = ObjSync_DecodeClassName(first);
        return name ? GameObjectClass::Find(name) : nullptr;
    }
    if (length < kNetRecordNamed) return nullptr;
    *header = kNetRecordNamed;
    char name[9] = {};
    for (int i = 0; i < 8; ++i) name[i] = static_cast<char>(record[20 + i] & 0x7F);
    return name[0] ? GameObjectClass::Find(name) : nullptr;
}

// A state record long enough for its transform and its class form.
bool WholeStateRecord(const uint8_t* record, int length) {
    if (length < kNetRecordCoded) return false;
    return (record[20] & 0x80) || length >= kNetRecordNamed;
}

int HeaderOf(const uint8_t* record, int length) {
    if (length < kNetRecordCoded) return length;
    return (record[20] & 0x80) ? kNetRecordCoded : std::min(length, kNetRecordNamed);
}

NetObject* CreateCopy(uint16_t sender, const uint8_t* record, int length) {
    const uint32_t id = Bytes_U32(record + 2);
    if (g_local.count(id)) return nullptr;
    int header = 0;
    GameObjectClass* cls = RecordClass(record, length, &header);
    if (!cls) return nullptr;
    if (const char* why = MakeRefusal(sender, (record[1] & kRecOwnCraft) != 0)) {
        Refused(sender, kRecOpState, id, why);
        return nullptr;
    }
    Matrix placed;
    NetPack_UnpackTransform(placed, record + 6);
    const int32_t team = MissionTeam((record[1] >> 2) & 7);
    g_creatingRemote = true;
    GameObject* made = GameObjectClass::Build(cls, placed, team, false, 0, nullptr);
    g_creatingRemote = false;
    if (!made) return nullptr;
    if (made->team != team) made->SetTeam(team);
    made->recordTeam = static_cast<int8_t>((record[1] >> 2) & 7);
    made->netId = id;
    made->playerId = sender;
    g_madeAt[id] = Plat_Milliseconds();
    made->ownership = kNetOwnedHere;
    // The record's place is the copy's first network matrix, which its own steps then carry on.
    made->networkMatrix = made->entity ? made->entity->local : placed;
    made->smoothingMark = 0.0f;
    GiveRemoteProcess(made);
    NetObject_MarkRemote(made);
    return made;
}

void ApplyState(NetObject* object, uint16_t sender, const uint8_t* record, int length, float time) {
    object->playerId = sender;
    if (Entity* e = EntityOf(object)) e->flags &= ~kEntityDead;
    if (object->lastApplied > time) return;
    object->lastApplied = time;
    object->playerObject = (record[1] & kRecOwnCraft) ? 1 : 0;
    object->recordTeam = static_cast<int8_t>((record[1] >> 2) & 7);
    const int32_t team = MissionTeam(object->recordTeam);
    if (object->GetTeam() != team) object->ChangeTeam(team);
    if (Entity* e = EntityOf(object)) {
        Matrix m;
        NetPack_UnpackTransform(m, record + 6);
        e->local = m;
        object->networkMatrix = m;
        object->smoothingMark = 0.0f;
        object->timeAccumulator = 0.0f;
    }
    const int header = HeaderOf(record, length);
    if (length > header) object->UnpackNetState(record + header, length - header);
    object->latency = GameTime() - time - Clock_GetFrameTime();
}

void ApplyOne(uint16_t sender, const uint8_t* record, int length, float time) {
    const uint8_t flags = record[1];
    const uint8_t op = flags & kRecOpMask;
    const uint32_t id = Bytes_U32(record + 2);
    if (const auto it = g_local.find(id); it != g_local.end()) {
        NetObject* object = it->second;
        if (RemovalOfNothing(op, object)) return;
        // A state or a removal of an object this machine drives comes from no other machine.
        if (op == kRecOpState || op == kRecOpRemoved) {
            Refused(sender, op, id, "the object is driven here");
            return;
        }
        if (const char* why = RecordRefusal(sender, op, id, object)) {
            Refused(sender, op, id, why);
            return;
        }
        if (op == kRecOpTakenOver) {
            // Another machine drives it now: this one lets go.
            NetObject_MarkRemote(object);
            object->playerId = sender;
            NameTags_Invalidate();
            PublishDriver(object);
        } else {
            SetEntityFlags(object, kEntityDead);
            NetObject_PublishStub(object);
            RepublishIfProcessKind(object);
        }
        return;
    }
    const auto it = g_remote.find(id);
    NetObject* known = it == g_remote.end() ? nullptr : it->second;
    // A machine's own word that it drives an object: what a keeper's store naming it waits for.
    if (op == kRecOpState || op == kRecOpTakenOver) {
        if (known && NetObject_OwnerOf(known) != sender) {
            NoteDriverWord(id, sender);
            FollowToldDriver(known, sender);
        } else if (!known && ToldDriver(id) == sender) {
            NoteDriverWord(id, sender);
        }
    }
    if (const char* why = RecordRefusal(sender, op, id, known)) {
        if (!RemovalOfNothing(op, known) && !RelayedRemoval(flags)) Refused(sender, op, id, why);
        return;
    }
    if (known && op == kRecOpTakenOver) {
        known->playerId = sender;  // still a copy, now of the claimer's object
        NameTags_Invalidate();
        PublishDriver(known);
        return;
    }
    if (op != kRecOpState) {
        if (known) RemoveCopy(known, flags);
        return;
    }
    if (!WholeStateRecord(record, length)) return;
    const bool made = !known;
    if (!known) known = CreateCopy(sender, record, length);
    if (!known) return;
    if (made || known->lastApplied <= time) TrackPilot(known, sender, record, time, made);
    ApplyState(known, sender, record, length, time);
}

// An object's full state as its player data stores it; 0 when nothing is stored for it (the
// record adds nothing to the fixed part, or the object is not to be published).
int FullStateRecord(NetObject* object, uint8_t* record) {
    const uint8_t flags = static_cast<uint8_t>(TeamBits(object) | kRecRegistered | (IsUserCraft(object) ? kRecOwnCraft : 0));
    int32_t length;
    if (object->GetClass()) {
        length = RecordHead(object, flags, record);
        object->PackNetExtra(record, length);
    } else {
        record[1] = flags;
        Bytes_SetU32(record + 2, object->netId);
        length = kNetRecordCoded;
        object->PackNetExtra(record, length);
    }
    const int fixed = object->GetClass() && !(record[20] & 0x80) ? kNetRecordNamed : kNetRecordCoded;
    if (length > kRecordRoom - 1 || length > 255) return 0;
    record[0] = static_cast<uint8_t>(length);
    if ((EntityFlags(object) & kEntityNoPublish) || length <= fixed) return 0;
    return length;
}

// ---- the sender's packets --------------------------------------------------------------------

struct Packet {
    std::vector<uint8_t> plain;       // header, prefix, stubs and records
    std::vector<uint8_t> compressed;  // the payload after the header, when a compressed form is kept
    std::vector<NetObject*> objects;
    bool HasContent() const { return plain.size() > static_cast<size_t>(kMsgUpdateHeader); }
};

bool Compress(const std::vector<uint8_t>& payload, std::vector<uint8_t>& out) {
    if (!Zfs_LzoInit()) return false;
    static std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    out.resize(payload.size() + payload.size() / 16 + 64 + 3);
    lzo_uint outLength = 0;
    if (lzo1x_1_compress(payload.data(), payload.size(), out.data(), &outLength, work.data()) != LZO_E_OK) return false;
    out.resize(outLength);
    return true;
}

void Header(std::vector<uint8_t>& out, uint8_t prefixLength, float time) {
    out.assign(kMsgUpdateHeader, 0);
    out[0] = '_';
    out[1] = prefixLength;
    PutF32(out.data() + 2, time);
}

struct SendFrame {
    int others = 0;
    uint32_t now = 0;
    double t = 0.001;
    uint32_t sent = 0;
    bool forced = false;
    float time = 0.0f;
};

bool OverBudget(const SendFrame& f, double extra) {
    const NetBandwidth& b = Net_Bandwidth();
    const double used = static_cast<double>(static_cast<int64_t>(f.sent) - static_cast<int64_t>(b.baseline));
    return b.budget < (extra + used) / f.t;
}

bool UseCompression() {
    if (g_compressionSet) return g_compression;
    const NetSession* s = Net_GetSession();
    return s && s->config.useCompression != 0;
}

// When a packet that repeats a change may go, ahead of the send interval (none owed: unknown).
bool g_repeatKnown = false;
uint32_t g_repeatAt = 0;

void RepeatSoon(uint32_t now) {
    g_repeatKnown = true;
    g_repeatAt = now + kNetRepeatMs;
}

// Sends the packet as it stands; false ends the frame (over budget or a failed send).
bool Flush(SendFrame& f, Packet& p) {
    std::vector<uint8_t> data;
    if (!p.compressed.empty()) {
        data.assign(p.plain.begin(), p.plain.begin() + kMsgUpdateHeader);
        data[0] = '*';
        data.insert(data.end(), p.compressed.begin(), p.compressed.end());
    } else {
        data = p.plain;
    }
    const int size = static_cast<int>(data.size());
    if (!f.forced && OverBudget(f, static_cast<double>(size) * f.others)) return false;
    // To every other player, unreliable; but the packet that first carries what a copy's own
    // steps cannot foresee (a craft's changed controls, a craft come to rest) goes reliably. Under
    // the budget the next packet may be a second away, and a copy that lost this one (and the
    // repeat after it) drove on the old throttle, or glided on past where the craft stopped, all
    // that time; the library sends it again to whoever lost it within a round trip.
    const bool reliable = std::any_of(p.objects.begin(), p.objects.end(), [](const NetObject* object) {
        return object->changeUnsent != 0 || object->restUnsent != 0;
    });
    if (Net_Send(g_session, Net_GetLocalPlayerId(), 0, reliable ? 1 : 0, data.data(), size) != 0) return false;
    Net_Bandwidth().forced = false;
    f.forced = false;
    f.sent = Net_BytesSent();
    Net_RefreshWindow(f.now, f.sent);
    ++g_stats.packets;
    g_stats.objects += static_cast<int>(p.objects.size());
    g_stats.originalBytes += static_cast<int>(p.plain.size());
    g_stats.compressedBytes += size;
    for (NetObject* object : p.objects) {
        // A change that went out once goes out again in a packet soon after; the repeat owes
        // nothing more.
        object->repeatOwed = object->changeUnsent;
        object->changeUnsent = 0;
        object->restUnsent = 0;
        if (object->repeatOwed) RepeatSoon(f.now);
        object->lastSendTime = f.time;
        object->lastSentHealthRatio = object->GetHealthRatio();
        object->OnStateSent();
    }
    return true;
}

int PacketLimit(const SendFrame& f) {
    if (f.others == 0) return kNetPacketMax;
    const NetBandwidth& b = Net_Bandwidth();
    const double room = (f.t * b.budget + static_cast<double>(b.baseline) - static_cast<double>(f.sent)) / f.others;
    if (room > kNetPacketMax || room < 0) return kNetPacketMax;
    return static_cast<int>(room);
}

// The packets of one frame; false once a send did not go out.
bool SendList(SendFrame& f, const NetSendEntry* list, int count, std::vector<uint8_t> prefix) {
    Packet p;
    const uint8_t prefixLength = static_cast<uint8_t>(std::min<size_t>((prefix.size() + 1) & ~size_t{1}, 254));
    Header(p.plain, prefixLength, f.time);
    prefix.resize(prefixLength, 0);
    p.plain.insert(p.plain.end(), prefix.begin(), prefix.end());
    while (!g_stubs.empty() && p.plain.size() + kNetStubSize < static_cast<size_t>(kNetPacketMax)) {
        p.plain.insert(p.plain.end(), g_stubs.front().begin(), g_stubs.front().end());
        g_stubs.pop_front();
    }
    bool first = true;
    bool firstSent = false;
    for (int i = 0; i < count; ++i) {
        NetObject* object = list[i].object;
        if (!object) continue;
        const std::vector<uint8_t> record = NetObject_UpdateRecord(object);
        // A record no packet can hold is never sent.
        if (record.size() + kMsgUpdateHeader > static_cast<size_t>(kNetPacketMax)) continue;
        const int limit = PacketLimit(f);
        if (p.plain.size() + record.size() > static_cast<size_t>(limit) && p.HasContent()) {
            if (UseCompression()) {
                std::vector<uint8_t> payload(p.plain.begin() + kMsgUpdateHeader, p.plain.end());
                payload.insert(payload.end(), record.begin(), record.end());
                std::vector<uint8_t> packed;
                if (Compress(payload, packed) && packed.size() < payload.size() &&
                    static_cast<int>(packed.size()) < limit - kMsgUpdateHeader) {
                    p.compressed = std::move(packed);
                    p.plain.insert(p.plain.end(), record.begin(), record.end());
                    p.objects.push_back(object);
                    continue;
                }
            }
            if (!Flush(f, p)) return firstSent;
            if (first) firstSent = true;
            first = false;
            p = Packet{};
            Header(p.plain, 0, f.time);
        }
        p.plain.insert(p.plain.end(), record.begin(), record.end());
        p.objects.push_back(object);
    }
    if (p.HasContent()) {
        if (!Flush(f, p)) return firstSent;
        if (first) firstSent = true;
    }
    return first ? false : firstSent;
}

// ---- checkpoints -----------------------------------------------------------------------------

double CheckPeriod() {
    if (g_checkPeriod < 0.0) {
        const char* text = std::getenv("GRAVENHOLT_NET_CHECKPOINT");
        g_checkPeriod = text ? std::atof(text) : 0.0;
        if (!(g_checkPeriod > 0.0)) g_checkPeriod = 0.0;
    }
    return g_checkPeriod;
}

void AppendCheckFile(const std::string& text) {
    const std::string path = Plat_ProfilePath("netcheck.txt");
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace

// ---- identity ----------------------------------------------------------------------------------

bool NetObject_PositionOf(NetObject* object, Vector* out) {
    const Entity* e = EntityOf(object);
    if (!e) return false;
    *out = Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
    return true;
}

float NetObject_DistanceBetween(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const NetObjectStats& NetObject_Stats() { return g_stats; }
void NetObject_SetSession(DpHandle* handle) {
    if (!handle && g_session && g_checkStarted) NetObject_CheckpointEnd(GameTime());
    g_session = handle;
}
void NetObject_SetOwnerId(uint16_t id) { g_owner = id == kNetNoPlayer ? 0 : id; }

void NetObject_Register(NetObject* object) {
    if (!object || g_creatingRemote) return;
    // An object with an identity is in one of the maps.
    const bool known = NetObject_Find(object->netId) == object;
    if (object->ownership == kNetOwnedHere && known) return;
    if (object->ownership == kNetOwnedRemote && known) {
        // A copy of another player's object is claimed.
        g_remote.erase(object->netId);
        if (object->netId >= 65536) EraseHashOf(object);
        object->playerId = Net_GetLocalPlayerId();
        object->ownership = kNetOwnedHere;
        NameTags_Invalidate();
        if (EntityFlags(object) & kEntityRemovedMark) {
            // A copy that died here by its owner's word (its hull or its body gone).
            object->ownership = kNetUnowned;
            return;
        }
        NetObject_SendTakeOver(object);
        // Its keeper's store named the machine that drove it: it names this one again, unless
        // the full state below takes the key (a state record in the keeper's store is its own).
        PublishDriver(object);
    } else {
        // A new identity. The map's loaded objects come already marked (here, or a copy) and
        // are registered in one order on every machine under owner 0, so their ids agree; a
        // loaded copy stays remote. The user's craft is the player's own.
        const bool loaded = object->ownership != kNetUnowned;
        const bool loadedCopy = object->ownership == kNetOwnedRemote;
        uint16_t owner = loaded ? 0 : g_owner;
        if (IsUserCraft(object) && Net_GetLocalPlayerId() != kNetNoPlayer) owner = Net_GetLocalPlayerId();
        uint32_t& counter = owner == 0 ? g_mapCounter : g_counter;
        object->netId = static_cast<uint32_t>(owner) << 16 | (counter++ & 0xFFFF);
        if (loadedCopy) {
            g_remote[object->netId] = object;
            return;
        }
        object->ownership = kNetOwnedHere;
        object->playerId = Net_GetLocalPlayerId();
    }
    g_local[object->netId] = object;
    NetObject_PublishState(object);
}

void NetObject_RestartMapIds() { g_mapCounter = 1; }

void NetObject_RegisterAsLocal(NetObject* object) {
    if (!object || NetObject_Find(object->netId) == object) return;
    object->netId = static_cast<uint32_t>(g_owner) << 16 | (g_counter++ & 0xFFFF);
    object->ownership = kNetOwnedHere;
    object->playerId = Net_GetLocalPlayerId();
    g_local[object->netId] = object;
}

void NetObject_RegisterAsRemote(NetObject* object) {
    if (!object || NetObject_Find(object->netId) == object) return;
    object->netId = static_cast<uint32_t>(g_owner) << 16 | (g_counter++ & 0xFFFF);
    object->ownership = kNetOwnedRemote;
    g_remote[object->netId] = object;
}

int NetObject_PoolKeptFree() { return kNetSeatReserve * std::max(kNetSeatsKept, Net_PlayerCount()); }

int NetObject_CopiesAliveMost() { return kObjectPoolSize - kNetSeatReserve * kNetSeatsKept - kNetMakeMargin; }

bool NetObject_RoomForOwnObject(const char* name, bool playersOwn) {
    // A copy being made is another player's, judged as it came; a player's own craft and pilot
    // take the room the pool keeps for them.
    if (g_creatingRemote || !g_session || playersOwn || Net_GetLocalPlayerId() == kNetNoPlayer) return true;
    if (GameObject_PoolFreeCount() - 1 >= NetObject_PoolKeptFree() + kNetMakeMargin) return true;
    // The player who meets the bound is told on his screen, at most once in a few seconds.
    const double now = GameTime();
    if (g_poolToldAt < 0.0 || now < g_poolToldAt || now - g_poolToldAt >= kPoolToldSeconds) {
        g_poolToldAt = now;
        Net_Printf("%s %.16s", Net_Text("pool_full", "Object pool full, not made:").c_str(),
                   name && *name ? name : "an object");
    }
    return false;
}

NetObject* NetObject_Find(uint32_t id) {
    if (const auto it = g_local.find(id); it != g_local.end()) return it->second;
    if (const auto it = g_remote.find(id); it != g_remote.end()) return it->second;
    return nullptr;
}

NetObject* NetObject_FindPlayerCraft(uint16_t player) {
    NetObject* last = nullptr;
    for (NetObject* object : NetObject_All()) {
        if (object->playerId != player) continue;
        if (object->playerObject) return object;
        last = object;
    }
    return last;
}

uint16_t NetObject_HostPlayer() {
    return Net_IsHost() ? Net_GetLocalPlayerId() : Net_LowestPlayerId();
}

uint16_t NetObject_OwnerOf(const NetObject* object) {
    if (!object) return kNetNoPlayer;
    if (object->ownership == kNetOwnedHere) return Net_GetLocalPlayerId();
    if (object->playerId != kNetNoPlayer) return object->playerId;
    return object->netId < 65536 ? NetObject_HostPlayer() : static_cast<uint16_t>(object->netId >> 16);
}

bool NetObject_PlayerNear(uint16_t player, const Vector& point, float reach, bool anyObject) {
    for (NetObject* object : NetObject_All()) {
        if (NetObject_OwnerOf(object) != player || (EntityFlags(object) & kEntityDead)) continue;
        if (!anyObject && !object->playerObject && !dynamic_cast<Person*>(AsGame(object))) continue;
        Vector at{};
        if (NetObject_PositionOf(object, &at) && NetObject_DistanceBetween(at, point) <= reach) return true;
    }
    return false;
}

bool NetObject_PlayerBeside(uint16_t player, const DVector& from, const DVector& to, float margin) {
    const Vector a{static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.z)};
    const Vector b{static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)};
    const Vector ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const float length2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    for (NetObject* object : NetObject_All()) {
        if (NetObject_OwnerOf(object) != player || (EntityFlags(object) & kEntityDead)) continue;
        Vector at{};
        if (!NetObject_PositionOf(object, &at)) continue;
        // The nearest point of the segment to the object.
        float t = 0.0f;
        if (length2 > 0.0f) t = ((at.x - a.x) * ab.x + (at.y - a.y) * ab.y + (at.z - a.z) * ab.z) / length2;
        t = std::clamp(t, 0.0f, 1.0f);
        const Vector nearest{a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t};
        const GameObject* game = AsGame(object);
        const float radius = game && std::isfinite(game->radius) && game->radius > 0.0f ? game->radius : 0.0f;
        if (NetObject_DistanceBetween(at, nearest) <= margin + radius) return true;
    }
    return false;
}

const char* NetObject_LaunchRefusal(uint16_t sender, uint32_t ownerNetId, const DVector& start) {
    NetObject* owner = ownerNetId ? NetObject_Find(ownerNetId) : nullptr;
    // A craft of the sender's that died while firing: its last rounds come after its removal.
    // They are the sender's, and end here with the craft that fired them, silently.
    // So do the rounds of an object its keeper says the sender drives, on a machine that came
    // after the take-over and has no copy of it yet: the copy comes with the driver's next state.
    const bool toldSender = ownerNetId >= 65536 && ToldDriver(ownerNetId) == sender;
    if (!owner && ownerNetId >= 65536 && (static_cast<uint16_t>(ownerNetId >> 16) == sender || toldSender)) return "";
    if (!owner) return "its owner is no object of the sender's";
    // A copy still its keeper's here whose keeper names the sender its driver: the driver's own
    // word has not come yet, and its rounds are his all the same.
    const uint16_t driver = NetObject_OwnerOf(owner);
    const bool toldHere = ToldDriver(ownerNetId) == sender && driver == KeeperOf(ownerNetId);
    if (driver != sender && !toldHere) return "its owner is no object of the sender's";
    Vector at{};
    const Vector from{static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z)};
    if (!NetObject_PositionOf(owner, &at) || !(NetObject_DistanceBetween(at, from) <= kNetLaunchReach))
        return "it starts far from its owner";
    return nullptr;
}

const char* NetObject_GrantRefusal(uint16_t sender, uint32_t powerUpId, uint32_t receiverId) {
    NetObject* powerUp = NetObject_Find(powerUpId);
    NetObject* receiver = NetObject_Find(receiverId);
    if (!powerUp || !receiver) return nullptr;
    if (NetObject_OwnerOf(receiver) != sender || !dynamic_cast<Craft*>(AsGame(receiver)))
        return "the receiver is no craft of the sender's";
    Vector a{}, b{};
    if (!NetObject_PositionOf(powerUp, &a) || !NetObject_PositionOf(receiver, &b) ||
        !(NetObject_DistanceBetween(a, b) <= kNetGrantReach))
        return "the receiver is beyond the power-up's reach";
    return nullptr;
}

uint16_t NetObject_KeyFor(uint32_t id, int slot) {
    // 512 + id reaches the slot keys from id 512 on: those ids use the slot form only.
    if (id < static_cast<uint32_t>(kNetKeyBySlot - kNetKeyById)) return static_cast<uint16_t>(kNetKeyById + id);
    if (slot >= 0 && slot < kNetKeySlots) return static_cast<uint16_t>(kNetKeyBySlot + slot);
    return 0;
}

uint16_t NetObject_Key(NetObject* object) {
    const GameObject* game = AsGame(object);
    return NetObject_KeyFor(object->netId, game ? game->slotIndex : -1);
}

void NetObject_PublishState(NetObject* object) {
    if (!object) return;
    // A torn-down object publishes its removal instead.
    if (EntityFlags(object) & kEntityDead) {
        NetObject_Republish(object);
        return;
    }
    if (object->ownership != kNetOwnedHere) return;
    uint8_t record[kRecordRoom] = {};
    const int length = FullStateRecord(object, record);
    if (length > 0 && SetPlayerData(NetObject_Key(object), record, length, object)) object->OnStateSent();
}

void NetObject_PublishStub(NetObject* object) {
    if (!object) return;
    const auto stub = MakeStub(object);
    g_stubs.push_back(stub);
    SetPlayerData(NetObject_Key(object), stub.data(), kNetStubSize, object);
}

void NetObject_SendTakeOver(NetObject* object) { SendPO(object, kRecOpTakenOver); }

void NetObject_SendRemoved(NetObject* object) {
    if (!object || object->ownership == kNetOwnedHere) return;
    SetEntityFlags(object, kEntityRemoved);
    object->ownership = kNetUnowned;
    g_remote.erase(object->netId);
    SendPO(object, kRecOpRemovedByOwner);
    NetObject_PublishStub(object);
    RepublishIfProcessKind(object);
}

void NetObject_Republish(NetObject* object) {
    if (!object) return;
    if (object->ownership == kNetOwnedHere || (object->ownership == kNetOwnedRemote && object->netId < 65536))
        NetObject_PublishStub(object);
}

void NetObject_MarkRemote(NetObject* object) {
    if (!object) return;
    if (object->ownership == kNetOwnedHere) {
        g_local.erase(object->netId);
        // The machine that took it over drives it now: the process that drove it here stops
        // (the user's input, a unit's brain), and a craft follows that machine's updates as every
        // copy does. A copy just built already has that follower.
        GameObject* game = AsGame(object);
        if (!game || !dynamic_cast<NetProcess*>(game->aiProcess)) {
            object->LoseControl();
            if (game) GiveRemoteProcess(game);
        }
    }
    object->ownership = kNetOwnedRemote;
    g_remote[object->netId] = object;
}

void NetObject_Forget(NetObject* object) {
    if (!object) return;
    const auto drop = [object](std::map<uint32_t, NetObject*>& map) {
        const auto it = map.find(object->netId);
        if (it == map.end() || it->second != object) return false;
        map.erase(it);
        return true;
    };
    const bool owned = drop(g_local);
    if (drop(g_remote)) {
        g_madeAt.erase(object->netId);
        g_pilotTracks.erase(object->netId);
    }
    // An object of ours that goes (it exploded, or is destroyed) is no longer sent: its removal
    // rides on the next update, or every other machine would keep its copy. Built without the
    // object's own operations, which are gone while it is destroyed.
    if (owned && g_session) {
        std::array<uint8_t, kNetStubSize> stub{};
        stub[0] = kNetStubSize;
        stub[1] = kRecOpRemoved | (IsUserCraft(object) ? kRecOwnCraft : 0);
        Bytes_SetU32(stub.data() + 2, object->netId);
        g_stubs.push_back(stub);
    }
}

void NetObject_ClaimPlayerObjects(uint16_t player) {
    const uint32_t low = static_cast<uint32_t>(player) << 16;
    std::vector<NetObject*> claimed;
    for (const auto& [id, object] : g_remote)
        if (id >= low && id <= low + 0xFFFF) claimed.push_back(object);
    for (NetObject* object : claimed) NetObject_Register(object);
}

void NetObject_PlayerLeft(uint16_t player, bool claimer) {
    std::vector<NetObject*> owned;
    for (const auto& [id, object] : g_remote)
        if (object->playerId == player) owned.push_back(object);
    for (NetObject* object : owned) {
        const Entity* e = EntityOf(object);
        // The leaver's own objects die with it on every machine; the map's are claimed.
        if (object->netId >= 65536 && e && e->type != 7) SetEntityFlags(object, kEntityRemoved);
        // A take-over said while this machine is the new master and the others are still
        // rejoining it waits in the session library until each is back.
        if (claimer) {
            NetObject_Register(object);
        } else if (EntityFlags(object) & kEntityRemovedMark) {
            g_remote.erase(object->netId);
            object->ownership = kNetUnowned;
        }
    }
    // The claimer keeps what the leaver kept (the host's machine, when the host left): its store
    // names the drivers of those another machine drives.
    if (claimer)
        for (const auto& [id, object] : g_remote)
            if (object->playerId != player && !(EntityFlags(object) & kEntityDead)) PublishDriver(object);
}

void NetObject_PlayerInPlay() {
    // A machine drops every update that comes before it plays, and reads from the player data
    // store only what is stored there: an object of ours whose full state is not stored (a
    // craft's adds nothing to the record) would reach it only with its next update, behind
    // everything that waited longer.
    const float now = GameTime();
    for (const auto& [id, object] : g_local) {
        if (EntityFlags(object) & kEntityDead) continue;
        // One taken over from another machine goes too: a newcomer makes it from this
        // machine's update once its keeper's store has told it who drives it.
        uint8_t record[kRecordRoom] = {};
        if (FullStateRecord(object, record) == 0 || KeeperOf(id) != Net_GetLocalPlayerId()) object->SendSoon(now);
    }
}

void NetObject_ReadPlayerObjects(uint16_t player) {
    if (!g_session) return;
    std::vector<uint16_t> keys;
    if (player == Net_LowestPlayerId())
        for (uint32_t k = kNetKeyById; k < kNetKeyBySlot; ++k) keys.push_back(static_cast<uint16_t>(k));
    for (uint32_t k = kNetKeyBySlot; k < kNetKeyBySlot + kNetKeySlots; ++k) keys.push_back(static_cast<uint16_t>(k));
    for (uint16_t key : keys) {
        uint8_t value[kRecordRoom];
        uint32_t size = sizeof value;
        if (NetLib().getPlayerData(g_session, player, key, value, &size, 0) != 0) continue;
        NetObject_OnPlayerData(player, key, value, static_cast<int>(std::min<uint32_t>(size, sizeof value)));
    }
}

// ---- records -----------------------------------------------------------------------------------

void NetObject_ApplyRecords(uint16_t sender, const uint8_t* data, int size, float time) {
    StartView();
    int at = 0;
    while (size - at > 5 && data[at] != 0) {
        const int length = data[at];
        // A record that claims more than is left, or less than a stub, ends the list.
        if (length < kNetStubSize || length > size - at) {
            Debug_Trace("net: object records from %u dropped from byte %d of %d: a record of %d bytes\n",
                        static_cast<unsigned>(sender), at, size, length);
            return;
        }
        ApplyOne(sender, data + at, length, time);
        at += length;
    }
}

void NetObject_OnPO(uint16_t sender, const uint8_t* message, int size) {
    if (!message || size < kMsgPOSize) return;
    NetObject_ApplyRecords(sender, message + 6, size - 6, Bytes_F32(message + 2));
}

namespace {

// An update's payload (unpacked when it came packed, into a buffer of its own) and the length of
// its launch records' prefix; false, with its trace line, for one that does not read.
bool ReadUpdate(uint16_t sender, const uint8_t* packet, int size, uint8_t* unpacked, const uint8_t** payload,
                int* payloadSize, int* prefix) {
    *prefix = packet[1];
    *payload = packet + kMsgUpdateHeader;
    *payloadSize = size - kMsgUpdateHeader;
    if (packet[0] == '*') {
        if (!Zfs_LzoInit()) return false;
        lzo_uint outLength = kNetDecompressMax;
        if (lzo1x_decompress_safe(*payload, static_cast<lzo_uint>(*payloadSize), unpacked, &outLength, nullptr) != LZO_E_OK) {
            Debug_Trace("net: an object update of %d bytes from %u dropped: it does not unpack\n", size,
                        static_cast<unsigned>(sender));
            return false;
        }
        *payload = unpacked;
        *payloadSize = static_cast<int>(outLength);
    }
    if (*prefix > *payloadSize) {
        Debug_Trace("net: an object update of %d bytes from %u dropped: its prefix of %d bytes passes its end\n", size,
                    static_cast<unsigned>(sender), *prefix);
        return false;
    }
    return true;
}

}  // namespace

void NetObject_OnUpdate(uint16_t sender, const uint8_t* packet, int size) {
    if (!packet || size < kMsgUpdateHeader) return;
    const float time = Bytes_F32(packet + 2);
    static uint8_t unpacked[kNetDecompressMax];
    const uint8_t* payload = nullptr;
    int payloadSize = 0, prefix = 0;
    if (!ReadUpdate(sender, packet, size, unpacked, &payload, &payloadSize, &prefix)) return;
    if (prefix > 0) Ordnance_ReceiveNew(payload, prefix, sender);
    NetObject_ApplyRecords(sender, payload + prefix, payloadSize - prefix, time);
}

bool NetObject_RelayJudge(void*, uint16_t sender, const uint8_t* message, uint32_t size) {
    if (!message || size < 2) return true;
    const int length = static_cast<int>(size);
    if (message[0] == 'R' && message[1] == 'O') return Ordnance_JudgeRelay(message + 2, length - 2, sender);
    if ((message[0] != '_' && message[0] != '*') || length < kMsgUpdateHeader || message[1] == 0) return true;
    // An update that does not read is passed on as it is: each copy drops it with its own line.
    static uint8_t unpacked[kNetDecompressMax];
    const uint8_t* payload = nullptr;
    int payloadSize = 0, prefix = 0;
    if (!ReadUpdate(sender, message, length, unpacked, &payload, &payloadSize, &prefix)) return true;
    return Ordnance_JudgeRelay(payload, prefix, sender);
}

namespace {

// A keeper's store names the machine that drives its object now: a copy here that no take-over
// reached (still the keeper's here, a map object's as loaded) follows that driver, and one not
// made here yet is taken from that driver alone; a take-over this machine took itself stands
// (the keeper's word may be older). Anyone else's word on it is dropped; so is a driver without
// a record (it left: the claim that follows says who drives).
void ReadDriverRecord(uint16_t player, uint32_t id, const uint8_t* value, int length) {
    if (length < kDriverRecordSize) return;
    if (player != KeeperOf(id)) {
        Refused(player, kRecOpTakenOver, id, "a driver named by a player who does not keep the object");
        return;
    }
    const uint16_t driver = Bytes_U16(value + kNetStubSize);
    if (driver == Net_GetLocalPlayerId()) {
        // An object this machine drives is in its own map, and its records never come here.
        Refused(player, kRecOpTakenOver, id, "it names this machine, which does not drive the object");
        return;
    }
    if (!Net_FindPlayer(driver)) return;
    g_toldDrivers[id] = driver;
    const auto it = g_remote.find(id);
    if (it == g_remote.end() || NetObject_OwnerOf(it->second) != player) return;
    if (!DriverSaidSo(id, driver)) {
        // The driver named has not said so here: the copy stays with whoever drives it here
        // until it does. A machine that came moments ago hears the driver soon; one in play for
        // a while would have heard the take-over itself.
        if (InViewAWhile()) Refused(player, kRecOpTakenOver, id, "the driver it names never took the object over here");
        return;
    }
    FollowToldDriver(it->second, driver);
}

}  // namespace

void NetObject_OnPlayerData(uint16_t player, uint16_t key, const uint8_t* value, int size) {
    if (!value || size < kNetStubSize) return;
    StartView();
    if (!(key >= kNetKeyById && key < kNetKeyBySlot) && !(key >= kNetKeyBySlot && key < kNetKeyBySlot + kNetKeySlots))
        return;
    const int length = std::min<int>(value[0], size);
    if (length < kNetStubSize) return;
    const uint32_t id = Bytes_U32(value + 2);
    if (g_local.count(id)) return;
    if ((value[1] & kRecOpMask) == kRecOpTakenOver) {
        ReadDriverRecord(player, id, value, length);
        return;
    }
    {
        // A player's store holds its own objects' records only.
        const auto it = g_remote.find(id);
        const uint8_t op = value[1] & kRecOpMask;
        const uint16_t told = ToldDriver(id);
        const bool toldStands = told != kNetNoPlayer && (told == player || DriverSaidSo(id, told));
        if (it == g_remote.end() && told == player) NoteDriverWord(id, player);
        const uint16_t owner = it != g_remote.end() ? NetObject_OwnerOf(it->second)
                               : toldStands             ? told
                               : id < 65536             ? player
                                                        : static_cast<uint16_t>(id >> 16);
        if (owner != player) {
            if (!RemovalOfNothing(op, it != g_remote.end() ? it->second : nullptr) && !RelayedRemoval(value[1]))
                Refused(player, op, id, "a record in the store of a player whose object it is not");
            return;
        }
    }
    const uint32_t entry = static_cast<uint32_t>(player) << 16 | key;
    const auto hashed = g_keyHash.find(entry);
    if (hashed != g_keyHash.end() && hashed->second != id) {
        // The key now names another object: the old one's copy goes.
        if (const auto old = g_remote.find(hashed->second); old != g_remote.end()) {
            NetObject* gone = old->second;
            ClearRemoteProcess(gone);
            g_remote.erase(old);
            gone->ownership = kNetUnowned;
            SetEntityFlags(gone, kEntityRemoved);
            NetObject_Republish(gone);
        }
    }
    g_keyHash[entry] = id;
    const uint8_t op = value[1] & kRecOpMask;
    const auto it = g_remote.find(id);
    NetObject* known = it == g_remote.end() ? nullptr : it->second;
    if (op == kRecOpRemoved) {
        if (known) RemoveCopy(known, value[1]);
        g_keyHash.erase(entry);
        return;
    }
    if (op != kRecOpState) {
        g_keyHash.erase(entry);
        return;
    }
    if (!WholeStateRecord(value, length)) return;
    if (!known) {
        known = CreateCopy(player, value, length);
        if (known) TrackPilot(known, player, value, 0.0f, true);
    }
    if (!known) return;
    known->playerId = player;
    const int header = HeaderOf(value, length);
    if (length > header) known->UnpackNetExtra(value + header, length - header);
}

void NetObject_OnMessage(uint16_t sender, const uint8_t* data, int size) {
    if (!data || size < 1) return;
    if (data[0] == '*' || data[0] == '_')
        NetObject_OnUpdate(sender, data, size);
    else
        NetObject_OnPO(sender, data, size);
}

// ---- sending -----------------------------------------------------------------------------------

std::vector<uint8_t> NetObject_UpdateRecord(NetObject* object) {
    uint8_t record[kRecordRoom] = {};
    const bool dead = (EntityFlags(object) & kEntityDead) != 0;
    uint8_t flags = static_cast<uint8_t>(TeamBits(object) | (IsUserCraft(object) ? kRecOwnCraft : 0));
    if (dead) flags |= kRecOpRemoved;
    int32_t length = RecordHead(object, flags, record);
    if (!dead) object->PackNetState(record, length);
    length = std::min<int32_t>(length, 255);
    record[0] = static_cast<uint8_t>(length);
    return std::vector<uint8_t>(record, record + length);
}

void NetObject_SendUpdates(const NetSendEntry* list, int count) {
    NetObject_CheckpointStep(GameTime());
    SendPendingPO();
    NetBandwidth& b = Net_Bandwidth();
    std::vector<uint8_t> prefix;
    prefix.swap(b.prefix);
    bool sent = false;
    if (g_session) {
        SendFrame f;
        f.others = std::max(NetLib().numPlayers(g_session) - 1, 0);
        f.now = Plat_Milliseconds();
        f.t = Net_WindowSeconds(f.now);
        f.time = GameTime();
        f.sent = Net_BytesSent();
        if (b.baseline > f.sent) b.baseline = f.sent;
        f.forced = b.forced;
        // Everything this machine sends counts against the budget, reliable messages too. A
        // window that only a sent update restarts would average a burst of them (the start-up's
        // power-ups, flags and spawn hand-outs) over ever more seconds and hold every update
        // back for as long: over budget with a window older than a second, the window starts
        // again although nothing went out.
        if (!f.forced && OverBudget(f, 0.0)) {
            Net_RefreshWindow(f.now, f.sent);
            f.t = Net_WindowSeconds(f.now);
        }
        const bool repeat = g_repeatKnown && static_cast<int32_t>(f.now - g_repeatAt) >= 0;
        const bool due = !b.nextSendKnown || static_cast<int32_t>(f.now - b.nextSend) >= 0 || repeat;
        if (f.forced || (!OverBudget(f, 0.0) && due)) {
            b.nextSend = f.now + b.sendInterval;
            b.nextSendKnown = true;
            const bool repeatWaited = g_repeatKnown;
            const int packetsBefore = g_stats.packets;
            g_repeatKnown = false;
            sent = SendList(f, list, count, std::move(prefix));
            // Held back by the budget: the repeat is still owed, as soon as the budget allows.
            if (g_stats.packets == packetsBefore && repeatWaited && !g_repeatKnown) g_repeatKnown = true;
        }
    }
    Ordnance_SetStateAll(sent ? 1 : 0);
}

void NetObject_ForceUpdate() { Net_Bandwidth().forced = true; }
void NetObject_SetCompression(bool on) {
    g_compression = on;
    g_compressionSet = true;
}

std::vector<NetObject*> NetObject_All() {
    std::map<uint32_t, NetObject*> all = g_remote;
    for (const auto& [id, object] : g_local) all[id] = object;
    std::vector<NetObject*> out;
    for (const auto& [id, object] : all) out.push_back(object);
    return out;
}

size_t NetObject_StubsQueued() { return g_stubs.size(); }

// ---- checkpoints -------------------------------------------------------------------------------

std::string NetObject_CheckpointLines(const char* head, double time, double now) {
    std::string text;
    char line[512];
    // The block's time, then the time of the frame that wrote it: an event between the two may
    // show in it already.
    std::snprintf(line, sizeof line, "%s %.3f %.3f\n", head, time, now);
    text += line;
    for (NetObject* object : NetObject_All()) {
        if (object->ownership == kNetUnowned) continue;
        if (EntityFlags(object) & kEntityDead) continue;
        char name[9] = "-";
        if (GameObjectClass* cls = object->GetClass()) {
            std::memcpy(name, cls->defName, 8);
            name[8] = 0;
            if (!name[0]) std::strcpy(name, "-");
        }
        // The place at the block's own time: a frame rarely falls on it, and two machines' frames
        // fall differently, so the object's velocity takes it back by what the frame overshot.
        DVector p = MatrixOf(object).posit;
        // Its speed then: how far a copy's lag may put it, which its path from block to block
        // does not tell for an object that sped up or slowed down in between.
        char speed[32] = "-";
        if (const GameObject* game = AsGame(object)) {
            const Vector& v = game->euler.velocity;
            const double back = std::clamp(now - time, 0.0, kCheckLateSeconds);
            p.x -= v.x * back;
            p.y -= v.y * back;
            p.z -= v.z * back;
            double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
            if (const auto recent = g_checkSpeeds.find(object->netId); recent != g_checkSpeeds.end())
                for (const SpeedSample& sample : recent->second) length = std::max(length, sample.speed);
            if (std::isfinite(length)) std::snprintf(speed, sizeof speed, "%.3f", length);
        }
        // The team as its owner has it (a copy's: what the owner's record carried), which the
        // machines must agree on, and last the team it is on here, after the mission's mapping.
        const int shown = static_cast<int>(object->GetTeam());
        const int owners = object->ownership == kNetOwnedRemote && object->recordTeam >= 0 ? object->recordTeam : shown;
        std::snprintf(line, sizeof line, "%u %u %d %s %d %.3f %.3f %.3f %.3f %s %d\n", object->netId,
                      static_cast<unsigned>(object->playerId), static_cast<int>(object->ownership), name, owners,
                      static_cast<double>(object->GetHealthRatio()), static_cast<double>(p.x),
                      static_cast<double>(p.y), static_cast<double>(p.z), speed, shown);
        text += line;
    }
    return text;
}

// Each object's speeds over the last kCheckTravelSeconds, for the checkpoint lines.
static void RememberCheckSpeeds(double time) {
    for (NetObject* object : NetObject_All()) {
        const GameObject* game = AsGame(object);
        if (!game || object->ownership == kNetUnowned) continue;
        const Vector& v = game->euler.velocity;
        const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        if (std::isfinite(length)) g_checkSpeeds[object->netId].push_back(SpeedSample{time, length});
    }
    for (auto it = g_checkSpeeds.begin(); it != g_checkSpeeds.end();) {
        std::deque<SpeedSample>& samples = it->second;
        // A clock set back (the network's time taken on) starts the memory again.
        while (!samples.empty() && (samples.front().time < time - kCheckTravelSeconds || samples.front().time > time))
            samples.pop_front();
        it = samples.empty() ? g_checkSpeeds.erase(it) : std::next(it);
    }
}

void NetObject_CheckpointStep(double time) {
    const double period = CheckPeriod();
    if (period <= 0.0 || !g_session || g_checkEnded) return;
    RememberCheckSpeeds(time);
    // Blocks of two machines compare only once both count the network's time.
    if (!Net_ClockSynchronised()) return;
    if (g_checkFrom < 0.0) g_checkFrom = time;
    const long multiple = static_cast<long>(std::floor(time / period));
    if (multiple <= g_checkLast || multiple < 1) return;
    // A joiner's first frames show copies made a moment ago from the records their owners
    // published when they built them, which stand where they were built until the owners' next
    // updates arrive. Its first block is for a time it had been in play for a while.
    if (static_cast<double>(multiple) * period < g_checkFrom + kCheckSettleSeconds) return;
    g_checkLast = multiple;
    // A block is for the frame that crossed its time: one that came much later (the clock only
    // now counts the network's time, or a long frame) would show a later world under an earlier
    // time, so that time is left out here (and so is not compared).
    if (time - static_cast<double>(multiple) * period > kCheckLateSeconds) return;
    g_checkStarted = true;
    ++g_checkBlocks;
    AppendCheckFile(NetObject_CheckpointLines("checkpoint", static_cast<double>(multiple) * period, time));
    Debug_Trace("net: checkpoint %.3f\n", static_cast<double>(multiple) * period);
}

bool NetObject_CheckpointWritten() { return g_checkStarted; }

int NetObject_CheckpointBlocks() { return g_checkBlocks; }

void NetObject_CheckpointEnd(double time) {
    if (CheckPeriod() <= 0.0 || g_checkEnded || !g_checkStarted) return;
    g_checkEnded = true;
    AppendCheckFile(NetObject_CheckpointLines("end", time, time));
}

void NetObject_Reset() {
    g_makeBudget.clear();
    g_poolToldAt = -1.0;
    g_repeatKnown = false;
    g_repeatAt = 0;
    g_pilotGone.clear();
    g_craftGone.clear();
    g_pilotTracks.clear();
    g_madeAt.clear();
    g_viewStarted = false;
    g_viewFrom = 0;
    g_driverWords.clear();
    g_toldDrivers.clear();
    g_session = nullptr;
    g_owner = 0;
    g_counter = 0;
    g_mapCounter = 1;
    g_local.clear();
    g_remote.clear();
    g_keyHash.clear();
    g_stubs.clear();
    g_pendingPO.clear();
    g_stats = NetObjectStats{};
    g_compression = false;
    g_compressionSet = false;
    g_creatingRemote = false;
    g_checkPeriod = -1.0;
    g_checkLast = -1;
    g_checkStarted = false;
    g_checkBlocks = 0;
    g_checkEnded = false;
    g_checkFrom = -1.0;
    g_checkSpeeds.clear();
}

void NetObjects_Install() {
    NetSeam& net = Seam_Net();
    net.registerObject = NetObject_Register;
    net.launchRefusal = NetObject_LaunchRefusal;
    net.playerObjectBeside = NetObject_PlayerBeside;
    net.findObject = NetObject_Find;
    net.roomForOwnObject = NetObject_RoomForOwnObject;
    net.publishState = NetObject_PublishState;
    net.forgetRemote = NetObject_Forget;
    net.identityGone = NetObject_Forget;
    net.sendObjectStates = NetObject_SendUpdates;
    net.forceObjectUpdate = NetObject_ForceUpdate;
    net.sendRemoved = NetObject_SendRemoved;
}
