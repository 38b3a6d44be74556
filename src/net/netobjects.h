// Network identities of game objects and their replication: ids (owner << 16 | counter), the
// maps of objects owned here and copies of other players' objects, full states published as
// player data, "PO" take-overs and removals, the record lists that arrive in "PO", in object
// updates and in player data, and the per-frame object-update sender ('_' plain, '*' LZO) with
// its receiver. Also the checkpoint file that lets two machines' views be compared.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class NetObject;
struct DpHandle;
struct Vector;
struct DVector;
struct NetSendEntry;

constexpr int kNetPacketMax = 249;
constexpr int kNetStubSize = 6;
constexpr int kNetRecordCoded = 21;  // one-byte class code
constexpr int kNetRecordNamed = 28;  // 8-character class name
constexpr int kNetDecompressMax = 4096;
constexpr uint16_t kNetKeyById = 512;
constexpr uint16_t kNetKeyBySlot = 1024;
constexpr int kNetKeySlots = 512;

// Record flag bits.
constexpr uint8_t kRecOpMask = 0x3;
constexpr uint8_t kRecOpState = 0, kRecOpRemoved = 1, kRecOpTakenOver = 2, kRecOpRemovedByOwner = 3;
constexpr uint8_t kRecRegistered = 0x40;
constexpr uint8_t kRecOwnCraft = 0x80;
// A removal a machine passes on for an object another machine drove (it removed its copy on that
// machine's word): a copy that has not heard the driver's own removal yet drops it silently, and
// the driver's stored removal takes the object away there.
constexpr uint8_t kRecRelayed = 0x20;

struct NetObjectStats {
    int packets = 0, objects = 0, compressedBytes = 0, originalBytes = 0;
};
const NetObjectStats& NetObject_Stats();

void NetObject_SetSession(DpHandle* handle);
void NetObject_SetOwnerId(uint16_t id);

// Gives an object its identity (or claims a copy of another player's object).
void NetObject_Register(NetObject* object);
// The map's objects (owner 0) take ids from 1 again: every load starts their numbering, so that
// every machine and every game in one process numbers one map alike.
void NetObject_RestartMapIds();
// The mission editor's placements: the next id of this machine's counter, entered as owned here
// (state 1) or as a copy (state 2), with nothing published. An object already entered stays.
void NetObject_RegisterAsLocal(NetObject* object);
void NetObject_RegisterAsRemote(NetObject* object);
NetObject* NetObject_Find(uint32_t id);
NetObject* NetObject_FindPlayerCraft(uint16_t player);
// The player whose machine drives the object as this machine knows it: this machine's player for
// an object owned here, a copy's last rightful owner, else the id's owner (the map's objects, ids
// below 65536, are the host's).
uint16_t NetObject_OwnerOf(const NetObject* object);
// The session's host: this machine's player when it is host, else the lowest id.
uint16_t NetObject_HostPlayer();
// Where the object stands on this machine (false without an entity), and how far apart two points
// are: the measure of every reach the network checks.
bool NetObject_PositionOf(NetObject* object, Vector* out);
// One of the player's own live objects stands within margin plus its own radius of the segment.
bool NetObject_PlayerBeside(uint16_t player, const DVector& from, const DVector& to, float margin);
float NetObject_DistanceBetween(const Vector& a, const Vector& b);
// Whether one of the player's objects (craft, pilot, or any other of its objects when anyObject)
// stands within reach metres of the point on this machine.
bool NetObject_PlayerNear(uint16_t player, const Vector& point, float reach, bool anyObject);
// Why a received round is not the sender's to launch, or null: its owner must be one of the
// sender's own objects here and its start within kNetLaunchReach metres of it. An empty reason:
// the owner is a craft of the sender's own ids gone here already (it died while firing), and the
// round is dropped without a line.
constexpr float kNetLaunchReach = 150.0f;
const char* NetObject_LaunchRefusal(uint16_t sender, uint32_t ownerNetId, const DVector& start);
// Why a received pick-up ("RG": the power-up's and the receiver's ids) is not the sender's, or
// null: the receiver must be the sender's own craft and stand within kNetGrantReach metres of the
// power-up here. Ids naming nothing here are left to the pick-up's reader.
constexpr float kNetGrantReach = 40.0f;
const char* NetObject_GrantRefusal(uint16_t sender, uint32_t powerUpId, uint32_t receiverId);
// What the object pool keeps for the players. Every machine holds every player's objects in its
// own pool of kObjectPoolSize slots, so what one player makes takes a slot on every machine. The
// pool keeps kNetSeatReserve slots free for each seat of the session (at least kNetSeatsKept):
// a player's own craft, pilot and respawn always find room there, whatever the others hold and
// whenever he joins. A machine makes any other object only while kNetMakeMargin more are free
// beyond (the objects two machines may make at once before each sees the other's).
constexpr int kNetSeatsKept = 8;
constexpr int kNetSeatReserve = 4;
constexpr int kNetMakeMargin = 32;
// How soon after a packet that carried a change of a craft's controls the next packet carries it
// again, whatever the send interval (up to 333 ms): a copy that lost the first drives on the old
// controls for this long, not for a whole interval or two.
constexpr uint32_t kNetRepeatMs = 100;
// The free slots the pool keeps for the seats' own craft: kNetSeatReserve for each player, at
// least kNetSeatsKept of them, so players who join or idle take nothing from an active one.
int NetObject_PoolKeptFree();
// The most objects one player may hold alive on another machine (the map's objects, and a
// leaver's, which a machine keeps for them, aside): what the pool has once every seat of a full
// session has its room; no session's count of players divides it. Beyond a first burst of that
// many, kNetCopiesPerSecondMost a second may be made; a copy that passes either, or that would
// take the seats' room (a player's own craft and pilot excepted), is not made, with a trace line.
// An honest player's machine stops making first (`NetObject_RoomForOwnObject`), so none is
// refused.
int NetObject_CopiesAliveMost();
constexpr int kNetCopiesPerSecondMost = 64;
// Whether this machine may make one more object of its own, judged once, here, as the object is
// made: always outside a session, for a copy of another player's object, and for this player's
// own craft and pilot (playersOwn); else while the pool keeps the seats' room and the margin free
// after it. When not, the player is told on his screen (at most once in 5 s) that the object
// (the class name) was not made.
bool NetObject_RoomForOwnObject(const char* name, bool playersOwn);
// The player data key of an object's record: 512 + id for ids below 512, else 1024 + the
// object's slot (0..511); 0 when it has none.
uint16_t NetObject_KeyFor(uint32_t id, int slot);
uint16_t NetObject_Key(NetObject* object);

void NetObject_PublishState(NetObject* object);
void NetObject_PublishStub(NetObject* object);
void NetObject_SendTakeOver(NetObject* object);
void NetObject_SendRemoved(NetObject* object);
void NetObject_Republish(NetObject* object);
void NetObject_MarkRemote(NetObject* object);
// Out of both maps (the object's identity is gone, or it was removed).
void NetObject_Forget(NetObject* object);

void NetObject_ClaimPlayerObjects(uint16_t player);
// A player left: its own objects die everywhere; the machine with the lowest remaining id
// claims the rest (claimer true), the others wait for its "PO".
void NetObject_PlayerLeft(uint16_t player, bool claimer);
void NetObject_ReadPlayerObjects(uint16_t player);
// Another player came into play (its first update or "PO" arrived): each object of ours it can
// hold no copy of yet goes out first.
void NetObject_PlayerInPlay();

// Record lists (time: the sender's game time).
void NetObject_ApplyRecords(uint16_t sender, const uint8_t* data, int size, float time);
void NetObject_OnPO(uint16_t sender, const uint8_t* message, int size);
void NetObject_OnUpdate(uint16_t sender, const uint8_t* packet, int size);
// The session master's judge of a member's message before it is passed on (the session library's
// relay judge): an "RO", or an update whose launch records, past the sender's round budget, are
// kept from every copy (`Ordnance_JudgeRelay`). Anything else passes.
bool NetObject_RelayJudge(void* context, uint16_t sender, const uint8_t* message, uint32_t size);
// Whether the removal of another machine's copy is a loss this copy believes, which backs a kill
// its owner announces: a craft, pilot or building that lived here at least 5 s of game time, or
// one younger that was hit here (a round, a blast, a collision) in the last 10 s or holds a
// quarter of its health or less. One made a moment ago and removed unhurt backs nothing.
bool NetObject_LossBacksKill(NetObject* object);
void NetObject_OnPlayerData(uint16_t player, uint16_t key, const uint8_t* value, int size);
// '*', '_' and "PO", as the dispatch hands them on.
void NetObject_OnMessage(uint16_t sender, const uint8_t* data, int size);

// The state record of an object as it travels in updates (class state from its update pack).
std::vector<uint8_t> NetObject_UpdateRecord(NetObject* object);
// The per-frame sender.
void NetObject_SendUpdates(const NetSendEntry* list, int count);
// Raises the force flag: the next send ignores the budget.
void NetObject_ForceUpdate();
// Whether over-limit packets are tried compressed ("UseCompression").
void NetObject_SetCompression(bool on);

// The objects in either map, sorted by id.
std::vector<NetObject*> NetObject_All();
size_t NetObject_StubsQueued();

// Checkpoints: with GRAVENHOLT_NET_CHECKPOINT=S, "netcheck.txt" in the profile directory gets a
// block at every multiple of S seconds of game time, and the end block as the session ends.
// A block at time (seconds) written at game time now starts "checkpoint TIME NOW": positions are
// taken back to time along each object's velocity, and each line ends with its speed, the
// fastest it moved over the last 300 ms ("-" for an object without a velocity).
std::string NetObject_CheckpointLines(const char* head, double time, double now);
void NetObject_CheckpointStep(double time);
void NetObject_CheckpointEnd(double time);
// Whether this session's file has a checkpoint block yet.
bool NetObject_CheckpointWritten();
// How many checkpoint blocks this machine has written in this game.
int NetObject_CheckpointBlocks();

void NetObject_Reset();
void NetObjects_Install();
