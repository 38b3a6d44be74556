// The network identity every game object carries, and the operations through which the
// multiplayer code reaches an object without knowing its kind. GameObject fills them; a kind
// that overrides one keeps its name.
#pragma once
#include <cstdint>

#include "core/mathlib.h"
#include "fun3d/damageinfo.h"

struct Entity;
struct EntityTableRecord;
class GameObjectClass;

// Ownership states.
constexpr int32_t kNetUnowned = 0;
constexpr int32_t kNetOwnedHere = 1;
constexpr int32_t kNetOwnedRemote = 2;

class NetObject {
public:
    NetObject() = default;
    virtual ~NetObject();
    NetObject(const NetObject&) = delete;
    NetObject& operator=(const NetObject&) = delete;

    virtual GameObjectClass* GetClass() = 0;
    virtual int32_t GetTeam() = 0;
    virtual void ChangeTeam(int32_t team) = 0;
    virtual Vector GetPosition() = 0;
    // Takes the object out of the world; the object may be gone when it returns.
    virtual void TearDown() = 0;
    virtual void Explode() = 0;
    // How urgently a state update should go out; below 0: do not send.
    virtual float GetNetPriority(float time, float distance) = 0;
    virtual float GetHealthRatio() = 0;
    virtual bool IsRecycleRequested() = 0;
    virtual void RequestRecycle() = 0;
    virtual void OnNetNotice(int32_t argument) = 0;
    virtual EntityTableRecord* GetEntityRecord() = 0;
    virtual Entity* GetEntity() = 0;
    virtual int32_t NetQuery() = 0;
    // Applies a hit; true when it destroyed the object. offset: from the blast centre or the
    // contact point, or null.
    virtual bool TakeDamage(DamageInfo* damage, const Vector* offset) = 0;
    // The state message: appended at buffer + length (length updated), and read back.
    virtual void PackNetState(uint8_t* buffer, int32_t& length) = 0;
    virtual void UnpackNetState(const uint8_t* data, int32_t length) = 0;
    // The second, smaller state record.
    virtual void PackNetExtra(uint8_t* buffer, int32_t& length) = 0;
    virtual void UnpackNetExtra(const uint8_t* data, int32_t length) = 0;
    virtual bool IsPublishDue(float time) = 0;
    virtual bool IsRefreshDue() = 0;
    // The state it packed last went out (an update packet was sent, or its full state was
    // stored): the others now hold what it carried. Packing alone says nothing: a packet over
    // the frame's budget never leaves.
    virtual void OnStateSent() {}
    // Another machine took over the local player's own craft: this machine no longer drives it.
    virtual void LoseControl() {}
    // Its copies must hear of it at once (the game moved it, or a machine that holds no copy of
    // it came into play at the given time): it ranks as an object not sent for a long while until
    // it goes out.
    void SendSoon(float time);

    uint8_t playerObject = 0;     // set on the craft a network player flies
    uint8_t recycleRequest = 0;   // set by RequestRecycle; the craft update acts on it
    uint16_t playerId = kNoPlayer;
    uint32_t netId = 0;           // owner << 16 | running counter
    int32_t ownership = kNetUnowned;
    float timeAccumulator = 0.0f;  // simulation time not yet stepped
    float smoothingMark = -1.0f;   // -1: no network matrix has arrived
    Matrix networkMatrix{};        // the matrix of the last state message
    float firstSeenTime = 0.0f;
    uint8_t mustPublish = 0;
    float lastSendTime = 0.0f;
    float lastSentHealthRatio = 0.0f;
    // A change its copies cannot foresee (its driver's controls) was packed and has not gone out
    // yet; the packet that carries it goes reliably, and once it has, one more packet owes it
    // again soon: a copy that lost it would drive on the old controls until the next packet.
    uint8_t changeUnsent = 0;
    uint8_t repeatOwed = 0;
    // It came to rest since its last packet and no packet has said so yet: the packet that does
    // goes reliably. Where it stopped is where a copy's own steps need not have brought it (a bump,
    // a slope), and with the state sent once, unreliably, a copy that lost that packet showed the
    // craft gliding on past its place until the next one, a second or more later under the
    // budget: the craft in two places for the players who lost it.
    uint8_t restUnsent = 0;
    float lastApplied = 0.0f;   // the sender's time of the newest update applied
    float lastPublish = 0.0f;   // the last publish or "PO" that went out
    float latency = 0.0f;       // seconds between an update's time and its arrival
    // A copy: the team its owner's newest record carried (-1: none yet). The copy itself is on
    // the team the running mission makes of it, which may differ (the deathmatch puts every
    // other player's objects on the foes' team).
    int8_t recordTeam = -1;
};
