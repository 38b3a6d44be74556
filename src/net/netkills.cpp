/*
 * Turns kills into chat lines and keeps the local player's counters in the session library's
 * per-player data. Net_SendKillMessage fills a fixed-size "MK" record with names the library
 * gives, prints it here through KillText_Compose and sends it to every player; Net_KillMessage
 * prints a received record the same way, with its names bounded first. Texts come from the label
 * map after KillText_Load, else from their English defaults. Each counter is read, changed and
 * written back as a 4-byte value under the local player's id; a failed read, or one of another
 * size, counts as no value.
 */
#include "net/netkills.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "interface/inputmap.h"
#include "net/netglobals.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "platform/printable.h"

namespace {

constexpr int kVictimAt = kMsgMKVictimAt;
constexpr int kKillerAt = kMsgMKKillerAt;
// Byte offsets inside the "MK" record; the static_assert ties the last field's end to the record
// size, so a layout change that leaves a gap or an overlap fails to compile.
constexpr int kKindAt = 52;
constexpr int kOwnAt = 54;
constexpr int kKnownAt = kMsgMKKnownAt;
static_assert(kKnownAt + 4 == kMsgMKSize);
constexpr int kTextMax = 256;

struct KillText {
    const char* section;
    const char* key;
    const char* english;
    std::string text;
};

// Indexes into g_texts: the enum's order must match the table's rows one for one.
enum { kPlayer, kEjected, kShipBy, kPilotBy, kBuildingBy, kKilled, kKilledBy, kShip, kBuilding, kJoined, kLeft, kPilot, kSniped, kSnipedBy };

KillText g_texts[] = {
    {"multi_common", "player", "Player", {}},
    {"multi_message", "ejected", "ejected", {}},
    {"multi_message", "ship_destroyed_by", "'s ship destroyed by", {}},
    {"multi_message", "pilot_destroyed_by", "'s pilot destroyed by", {}},
    {"multi_message", "building_destroyed_by", "'s building destroyed by", {}},
    {"multi_message", "killed", "killed", {}},
    {"multi_message", "killed_by", "killed_by", {}},
    {"multi_message", "ship_destroyed", "'s ship destroyed", {}},
    {"multi_message", "building_destroyed", "'s building destroyed", {}},
    {"multi_message", "player_joined", "Player joined", {}},
    {"multi_message", "player_left", "Player left", {}},
    {"multi_message", "s_pilot", "'s pilot", {}},
    {"multi_message", "sniped", "sniped", {}},
    {"multi_message", "sniped_by", "sniped by", {}},
};

const char* T(int which) {
    KillText& t = g_texts[which];
    // An empty loaded text, whether the label is missing or KillText_Load has not run, falls back
    // to the English default.
    return t.text.empty() ? t.english : t.text.c_str();
}

// A player's name for "MK": at most 24 characters, empty for no player or when the library has none.
bool NameOf(uint16_t id, char out[kKillNameSize]) {
    // The name is zero-filled up front, so a failed lookup still leaves an empty, terminated name
    // for the record.
    std::memset(out, 0, kKillNameSize);
    if (id == kNetNoPlayer) return false;
    char name[kDpMaxName + 1] = {};
    if (NetLib().getPlayerName(Net_GetSessionHandle(), id, name, sizeof name) != kDpOk) return false;
    std::memcpy(out, name, kKillNameSize - 1);
    out[kKillNameSize - 1] = '\0';
    return true;
}

int32_t ReadLocal(uint16_t key, bool* ok) {
    uint8_t v[4] = {};
    uint32_t size = sizeof v;
    *ok = NetLib().getPlayerData(Net_GetSessionHandle(), Net_GetLocalPlayerId(), key, v, &size, 0) == kDpOk && size == 4;
    return *ok ? Bytes_I32(v) : 0;
}

void WriteLocal(uint16_t key, uint32_t bits) {
    uint8_t v[4];
    Bytes_SetU32(v, bits);
    NetLib().setPlayerData(Net_GetSessionHandle(), Net_GetLocalPlayerId(), key, v, 4, 0);
}

void CountLocal(uint16_t key) {
    bool ok = false;
    const int32_t value = ReadLocal(key, &ok);
    // For example, a stored 5 becomes 6, while a stored 99999, or a value that cannot be read,
    // becomes 1.
    WriteLocal(key, static_cast<uint32_t>(ok && value >= -99998 && value <= 99998 ? value + 1 : 1));
}

}  // namespace

void KillText_Load() {
    for (KillText& t : g_texts) {
        char text[kLabelMaxChars + 1];
        // Longer labels are cut to 255 characters, so each text fits its share of Compose's
        // buffer.
        t.text = LabelMap_GetLabel(t.section, t.key, text) ? std::string(text).substr(0, kTextMax - 1) : std::string();
    }
}

std::string KillText_Compose(const char* victim, const char* killer, int kind, bool ownObject, bool killerKnown) {
    const char* v = victim ? victim : "";
    const char* k = killer ? killer : "";
    char line[4 * kTextMax];
    // A player's own object drops the possessive phrase; for a building with a known killer, that
    // phrase also carries "destroyed by".
    auto possessive = [&](int which) { return ownObject ? "" : T(which); };
    switch (kind) {
    case 'P':
    case 'S': {
        const int word = kind == 'P' ? (killerKnown ? kKilledBy : kKilled) : (killerKnown ? kSnipedBy : kSniped);
        // For example, victim "Bob", killer "Ann", kind 'P', not own and known gives "Bob's pilot
        // killed_by Ann".
        if (killerKnown) std::snprintf(line, sizeof line, "%s%s %s %s", v, possessive(kPilot), T(word), k);
        else std::snprintf(line, sizeof line, "%s%s %s", v, possessive(kPilot), T(word));
        break;
    }
    case 'B':
        if (killerKnown) std::snprintf(line, sizeof line, "%s%s %s", v, possessive(kBuildingBy), k);
        else std::snprintf(line, sizeof line, "%s%s", v, possessive(kBuilding));
        break;
    case 'E': std::snprintf(line, sizeof line, "%s %s", v, T(kEjected)); break;
    // Any kind other than 'P', 'S', 'B' or 'E' is announced as a ship.
    default:
        if (killerKnown) std::snprintf(line, sizeof line, "%s%s %s", v, T(kShipBy), k);
        else std::snprintf(line, sizeof line, "%s%s", v, T(kShip));
        break;
    }
    return line;
}

void Net_ShowKillText(const char* victim, const char* killer, int kind, bool ownObject, bool killerKnown) {
    // The line goes through "%s", so a '%' in a player's name is printed as it is, not read as a
    // format.
    Net_Printf("%s", KillText_Compose(victim, killer, kind, ownObject, killerKnown).c_str());
}

void Net_SendKillMessage(uint16_t victim, uint16_t killer, int kind, bool ownObject) {
    uint8_t m[kMsgMKSize] = {'M', 'K'};
    char name[kKillNameSize];
    NameOf(victim, name);
    std::memcpy(m + kVictimAt, name, kKillNameSize);
    // "Known" reflects only whether the killer's name lookup succeeded; an unknown killer leaves a
    // zeroed name field.
    const bool known = NameOf(killer, name);
    std::memcpy(m + kKillerAt, name, kKillNameSize);
    m[kKindAt] = static_cast<uint8_t>(kind);
    Bytes_SetU32(m + kOwnAt, ownObject ? 1u : 0u);
    Bytes_SetU32(m + kKnownAt, known ? 1u : 0u);
    Net_ShowKillText(reinterpret_cast<const char*>(m + kVictimAt), reinterpret_cast<const char*>(m + kKillerAt), kind,
                     ownObject, known);
    // Flag 1 sends reliably, and recipient 0 reaches every other player; the line was already
    // shown here.
    Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), 0, 1, m, kMsgMKSize);
}

void Net_KillMessage(uint16_t, const uint8_t* data, int size) {
    // Exactly 62 bytes; the names are cut at their 25th byte whatever the sender put there, and
    // shown as any name from another machine is.
    if (!data || size < kMsgMKSize) return;
    const std::string victim = Text_Printable(reinterpret_cast<const char*>(data + kVictimAt), kKillNameSize - 1);
    const std::string killer = Text_Printable(reinterpret_cast<const char*>(data + kKillerAt), kKillNameSize - 1);
    Net_ShowKillText(victim.c_str(), killer.c_str(), data[kKindAt], Bytes_U32(data + kOwnAt) != 0,
                     Bytes_U32(data + kKnownAt) != 0);
}

void Net_CountLocalKill() { CountLocal(kKeyKills); }
void Net_CountLocalDeath() { CountLocal(kKeyDeaths); }

void Net_AddLocalScoreTime(float seconds) {
    uint8_t v[4] = {};
    uint32_t size = sizeof v;
    const bool ok = NetLib().getPlayerData(Net_GetSessionHandle(), Net_GetLocalPlayerId(), kKeyScoreTime, v, &size, 0) ==
                        kDpOk && size == 4;
    const float stored = ok ? Bytes_F32(v) : 0.0f;
    // A stored time outside the exclusive range 0..kZoneTimeMax restarts at the new seconds:
    // stored 10.5 plus 2 gives 12.5, stored 0 gives 2.
    const float value = ok && stored > 0.0f && stored < kZoneTimeMax ? stored + seconds : seconds;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLocal(kKeyScoreTime, bits);
}

// A negative lives count is stored with the same bits as an unsigned value.
void Net_PublishLives() { WriteLocal(kKeyLives, static_cast<uint32_t>(Net_Globals().livesLeft)); }

// For example, 100000 and -1 both show as 0.
int32_t Net_ShownCount(int32_t value) { return value >= 0 && value <= 99999 ? value : 0; }
