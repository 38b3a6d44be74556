/*
 * Carries game objects across the network seam. It sends to all players and refreshes the byte
 * rate at a limited pace, and it maps class names to one-byte codes from 128 through a fixed
 * table. It builds the 22-byte "CO" remote command and strips the header from a received record
 * before UnpackNetExtra sees the rest. It also implements the NetGhost marker and registers loaded
 * objects with an ownership, the user last. The name table, local sender and refresh time are
 * module globals that ObjectNet_Reset clears.
 */
#include "fun3d/objectnet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "platform/clock.h"
#include "platform/statereset.h"

namespace {

// Seconds after firstSeenTime past which the default publish test is true even without
// mustPublish.
constexpr float kPublishAfter = 60.0f;
// Seconds since lastSendTime past which a GameObject reports a refresh as due.
constexpr float kRefreshAfter = 30.0f;
constexpr uint32_t kByteRateRefreshMs = 1000;
// Header lengths of a received record: 28 bytes when bit 7 of the flags byte is clear, 21 when it
// is set.
constexpr int32_t kRecordHeaderNamed = 28;
constexpr int32_t kRecordHeaderCoded = 21;

char g_classNames[kObjSyncClassNames][8] = {};
bool g_classNameFilled[kObjSyncClassNames] = {};
uint16_t g_localSender = kNoPlayer;
bool g_refreshed = false;
uint32_t g_lastRefreshMs = 0;

// Little-endian: 0x11223344 is written as 44 33 22 11.
void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// memcpy reads a float from unaligned bytes in host byte order without breaking aliasing rules.
float GetFloat(const uint8_t* in) {
    float value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

int16_t WholeUnits(float value) {
    // Only NaN fails value == value and gives 0. Other values are rounded half away from zero and
    // clamped: 40000.6 gives 32767, and -2.5 gives -3.
    if (!(value == value)) return 0;
    return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

bool SameName(const char a[8], const char b[8]) {
    for (int i = 0; i < 8; ++i) {
        // Bit 7 is masked so names that differ only in that bit match. The first NUL ends the
        // comparison, and eight equal characters without a terminator also match.
        const char x = static_cast<char>(a[i] & 0x7F), y = static_cast<char>(b[i] & 0x7F);
        if (x != y) return false;
        if (x == '\0') return true;
    }
    return true;
}

}  // namespace

// ---- sending --------------------------------------------------------------------------------

int32_t Net_SendToAll(const uint8_t* data, int32_t length) {
    NetSeam& net = Seam_Net();
    const int32_t result = net.sendMessage(0, data, length);
    if (result != 0) return result;
    const uint32_t now = Plat_Milliseconds();
    // Refreshes on the first successful send, then once 1000 ms have passed. Unsigned subtraction
    // keeps the interval right when the millisecond counter wraps.
    if (!g_refreshed || now - g_lastRefreshMs >= kByteRateRefreshMs) {
        g_refreshed = true;
        g_lastRefreshMs = now;
        net.refreshByteRate();
    }
    return 0;
}

void Net_SetLocalSender(uint16_t player) { g_localSender = player; }
uint16_t Net_GetLocalSender() { return g_localSender; }

// ---- class-name codes -----------------------------------------------------------------------

uint8_t ObjSync_EncodeClassName(const char name[8]) {
    if (!name) return 0;
    for (int i = 0; i < kObjSyncClassNames; ++i)
        if (g_classNameFilled[i] && SameName(g_classNames[i], name)) return static_cast<uint8_t>(kObjSyncFirstCode + i);
    return 0;
}

const char* ObjSync_DecodeClassName(uint8_t code) {
    // Code 127 gives index -1 and code 230 gives index 102; both are rejected, and 229 is the last
    // valid code.
    const int index = code - kObjSyncFirstCode;
    if (index < 0 || index >= kObjSyncClassNames || !g_classNameFilled[index]) return nullptr;
    return g_classNames[index];
}

void ObjSync_SetClassName(int index, const char name[8]) {
    if (index < 0 || index >= kObjSyncClassNames || !name) return;
    std::memset(g_classNames[index], 0, 8);
    // Copying stops at a NUL or after 8 characters. The memset above zero-pads shorter names, so
    // "tank" is followed by four NULs.
    for (int i = 0; i < 8 && name[i]; ++i) g_classNames[index][i] = name[i];
    g_classNameFilled[index] = true;
}

void ObjectNet_Reset() {
    std::memset(g_classNames, 0, sizeof g_classNames);
    std::memset(g_classNameFilled, 0, sizeof g_classNameFilled);
    g_localSender = kNoPlayer;
    g_refreshed = false;
    g_lastRefreshMs = 0;
}
GV_STATE_RESET(State, ObjectNet_Reset);

// ---- publish defaults -----------------------------------------------------------------------

float NetObject_DefaultPriority(const NetObject& object, float time) { return time - object.firstSeenTime; }

bool NetObject_DefaultPublishDue(NetObject& object, float time) {
    // A time earlier than firstSeenTime, for example after the clock is set back, pulls
    // firstSeenTime back so the elapsed time is never negative.
    if (time < object.firstSeenTime) object.firstSeenTime = time;
    return object.mustPublish != 0 || time - object.firstSeenTime > kPublishAfter;
}

float GameObject::GetNetPriority(float time, float) { return NetObject_DefaultPriority(*this, time); }
bool GameObject::IsPublishDue(float time) { return NetObject_DefaultPublishDue(*this, time); }
bool GameObject::IsRefreshDue() { return Clock_GetTime() - lastSendTime > kRefreshAfter; }

// ---- GameObject members ---------------------------------------------------------------------

const char* GameObject::GetPlayerName() const {
    if (!Seam_Net().isNetworkGame() || playerId == kNoPlayer) return nullptr;
    return Seam_Net().playerName(playerId);
}

const char* GameObject::GetOwnerName() const { return Seam_Net().playerName(playerId); }

void GameObject::ReportKill(uint16_t killerPlayer) const { Seam_Net().reportKill(playerId, killerPlayer); }

void GameObject::ReportKillBy(const GameObject* killer) const {
    ReportKill(killer ? killer->GetPlayerId() : kNoPlayer);
}

void GameObject::SendRemoteCommand(int32_t code, const AiCmdInfo& command, const Vector* point) {
    // Only an object owned remotely by a known player in a network game sends. The message goes to
    // that player alone.
    if (ownership != kNetOwnedRemote || playerId == kNoPlayer || !Seam_Net().isNetworkGame()) return;
    // Layout: "CO" at bytes 0-1, netId at 2, code at 6, target netId (0 for none) at 10, param at
    // 14, and x and z as 16-bit whole units at 18, making 22 bytes.
    uint8_t message[kRemoteCommandSize] = {'C', 'O'};
    PutWord(message + 2, netId);
    PutWord(message + 6, static_cast<uint32_t>(code));
    const GameObject* target = FromHandleRaw(command.who);
    PutWord(message + 10, target ? target->GetNetId() : 0u);
    PutWord(message + 14, static_cast<uint32_t>(command.param));
    const Vector at = point ? *point : Vector{0.0f, 0.0f, 0.0f};
    // The int16 is reinterpreted as uint16 so a negative value keeps its two's-complement bits: -5
    // becomes 0xFFFB, and z shifted left by 16 never spills into x.
    const uint16_t x = static_cast<uint16_t>(WholeUnits(at.x)), z = static_cast<uint16_t>(WholeUnits(at.z));
    PutWord(message + 18, static_cast<uint32_t>(x) | static_cast<uint32_t>(z) << 16);
    Seam_Net().sendMessage(playerId, message, kRemoteCommandSize);
}

bool GameObject::ReceiveRecord(uint16_t sender, const uint8_t* record, int32_t length) {
    // The first sender is adopted as the player id even when the record is then rejected.
    if (playerId == kNoPlayer) playerId = sender;
    if (!record || length < 2) return false;
    const uint8_t flags = record[1];
    // Records with either of the two low flag bits set are accepted but their state is not
    // unpacked.
    if (flags & 0x3) return true;
    // The int8 cast tests bit 7: flags 0x80 are negative, so the header is 21 bytes.
    const int32_t header = static_cast<int8_t>(flags) < 0 ? kRecordHeaderCoded : kRecordHeaderNamed;
    // The state follows the header: a record too short to hold the header is dropped.
    if (length < header) return false;
    UnpackNetExtra(record + header, length - header);
    return true;
}

// ---- the network marker ---------------------------------------------------------------------

void NetGhost::TearDown() { Seam_Net().publishState(this); }

void NetGhost::Explode() {
    ownership = kNetUnowned;
    Seam_Net().forgetRemote(this);
}

float NetGhost::GetNetPriority(float time, float) { return NetObject_DefaultPriority(*this, time); }
bool NetGhost::IsPublishDue(float time) { return NetObject_DefaultPublishDue(*this, time); }

void NetGhost::PackNetExtra(uint8_t* buffer, int32_t& length) {
    // Three raw floats in host byte order are appended at length, so the buffer needs 12 bytes
    // beyond it.
    std::memcpy(buffer + length, &position.x, 4);
    std::memcpy(buffer + length + 4, &position.y, 4);
    std::memcpy(buffer + length + 8, &position.z, 4);
    length += kNetGhostExtraSize;
}

void NetGhost::UnpackNetExtra(const uint8_t* data, int32_t length) {
    if (!data || length < kNetGhostExtraSize) return;
    position = Vector{GetFloat(data), GetFloat(data + 4), GetFloat(data + 8)};
    // placed limits scorching to the first unpack; later unpacks only move the position.
    if (placed) return;
    Terrain_Scorch(position.x, position.z);
    placed = 1;
}

NetGhost* NetGhost_Create(float x, float y, float z) {
    auto* ghost = new NetGhost();
    ghost->position = Vector{x, y, z};
    Seam_Net().registerObject(ghost);
    return ghost;
}

// ---- loaded objects -------------------------------------------------------------------------

void GameObject_RegisterNetObjects(bool host) {
    GameObject* user = GameObject_GetUser();
    const std::vector<GameObject*> objects = GameObject_List();
    for (GameObject* object : objects) {
        // The user is skipped here and registered last as owned locally. Objects without a class
        // are not registered.
        if (object == user || !object->objClass) continue;
        const uint32_t sig = object->objClass->signature;
        if (sig == Signature("SPWN") || sig == Signature("GEIZ"))
            continue;
        // On the host every other object is owned locally; elsewhere it is marked remote.
        object->ownership = host ? kNetOwnedHere : kNetOwnedRemote;
        Seam_Net().registerObject(object);
    }
    if (user) {
        user->ownership = kNetOwnedHere;
        Seam_Net().registerObject(user);
    }
}
