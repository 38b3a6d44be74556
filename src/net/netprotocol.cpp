#include "net/netprotocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/game.h"
#include "Objkr/entity.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/powerup.h"
#include "fun3d/teamrecord.h"
#include "interface/hudbasic.h"
#include "net/nametags.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netkills.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "platform/statereset.h"
#include "weapons/ordnance.h"

namespace {

constexpr uint32_t kEntitySniped = 0x4;
constexpr int kKickedReason = 1;
constexpr int kAutoKickedReason = 2;
constexpr float kExpireNow = 0.0f;
constexpr float kExpireSoon = 0.2f;

NetMessageHook g_hook = nullptr;
uint16_t HostPlayer();

// One trace line for each message dropped unread; its first two bytes name it (printable ones).
void Dropped(uint16_t sender, const uint8_t* data, int size, const char* why) {
    auto shown = [&](int i) { return i < size && data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '?'; };
    Debug_Trace("net: a %c%c of %d bytes from %u dropped: %s\n", shown(0), shown(1), size, static_cast<unsigned>(sender),
                why);
}

// The least a message of each fixed layout holds; a shorter one is dropped before any read.
int MinimumSize(uint16_t code) {
    switch (code) {
    case NetCode('P', 'O'): return kMsgPOSize;
    case NetCode('G', 'M'): return kMsgGMSize;
    case NetCode('n', 's'): return kMsgNsSize;
    case NetCode('P', 'P'): return kMsgPPSize;
    case NetCode('G', 'A'): return kMsgGAMinSize;
    case NetCode('P', 'R'): return kMsgPRSize;
    case NetCode('P', 'B'): return kMsgPBMinSize;
    case NetCode('P', 'S'): return kMsgPSSize;
    case NetCode('S', 'S'): return kMsgSSSize;
    case NetCode('K', 'S'):
    case NetCode('A', 'S'): return kMsgKickNoticeSize;
    case NetCode('G', 'S'): return kMsgGSSize;
    case NetCode('l', 'a'):
    case NetCode('l', 'u'): return kMsgAllySize;
    case NetCode('P', 'T'): return kMsgPTMinSize;
    case NetCode('P', 'K'): return kMsgPKSize;
    case NetCode('M', 'K'): return kMsgMKSize;
    case NetCode('R', 'G'): return kMsgRGMinSize;
    default: return 2;
    }
}

// A name read from a notice: at most what arrived, always terminated.
std::string NoticeName(const uint8_t* data, int size) {
    if (size <= kNoticeNameAt) return "";
    const int most = std::min(size - kNoticeNameAt, kDpMaxName + 1);
    const auto* text = reinterpret_cast<const char*>(data + kNoticeNameAt);
    return std::string(text, strnlen(text, static_cast<size_t>(most)));
}

// A label's text with its "%s" replaced by the name; the text is never used as a format.
std::string WithName(const std::string& text, const char* name) {
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.substr(0, at) + name + text.substr(at + 2);
}

const char* NameOf(uint16_t player) {
    const char* name = Net_GetPlayerName(player);
    return name ? name : "";
}

// In play: from another player, the session in play and a mission running.
bool InPlay(uint16_t sender) {
    return sender != Net_GetLocalPlayerId() && Net_GetSessionState() == 6 && Game_Globals().missionRunning;
}

// The end of the game for this machine, once: the in-game menu runs unless the shell already does.
void EndGame(int reason) {
    NetGlobals& g = Net_Globals();
    if (g.gameOver) return;
    g.gameOver = 1;
    NetHandlers& h = Net_Handlers();
    if (h.shellActive()) return;
    if (reason) g.endReason = reason;
    h.runInGameMenu();
}

void Kicked(void (*lobbyCallback)(), int reason) {
    if (lobbyCallback) {
        lobbyCallback();
        return;
    }
    EndGame(reason);
}

void SendSmall(uint16_t to, char a, char b, int flags, int size, uint16_t word = 0) {
    uint8_t message[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(word & 0xFF),
                          static_cast<uint8_t>(word >> 8)};
    Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), to, flags, message, size);
}

// ---- the library's notices -------------------------------------------------------------------

// The game's settings as the host's own record holds them in the session's store. A joiner hears
// the store's records before it hears who plays, and a new host's record may come before this
// machine gives the old one up: the record is read again whenever the host here changes.
void AdoptHostSettings() {
    NetGlobals& g = Net_Globals();
    const uint16_t host = HostPlayer();
    if (!g.handle || host == kNetNoPlayer || host == g.localPlayer) return;
    uint8_t record[kSettingsSize * 2] = {};
    uint32_t size = sizeof record;
    if (NetLib().getPlayerData(g.handle, host, kKeyGameSettings, record, &size, 0) == kDpOk && size >= kSettingsSize)
        Net_ApplyGameSettings(record, kSettingsSize);
}

NetDispatchResult PlayerJoined(const uint8_t* data, int size) {
    if (size < kNoticeMinSize) {
        Dropped(0, data, size, "too short");
        return kNetGoOn;
    }
    const uint16_t id = Bytes_U16(data + kNoticePlayerAt);
    const std::string name = NoticeName(data, size);
    if (!Net_FindPlayer(id)) {
        Net_Printf("%s: id = %ld name = %s", Net_Text("player_joined", "Player Joined").c_str(), static_cast<long>(id),
                   name.c_str());
        Net_AddPlayer(id, name.c_str());
        // A joiner takes records only of the session's players: a leaver's would be dropped there.
        if (Net_IsHost()) NetStats_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), id, 0, true);
        if (id == HostPlayer()) AdoptHostSettings();
    }
    uint8_t lobby[kMsgSLSize] = {'S', 'L'};
    Bytes_SetU32(lobby + kMsgFieldAt, Net_Handlers().lobbyValue());
    Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), id, 1, lobby, kMsgSLSize);
    return kNetGoOn;
}

NetDispatchResult PlayerLeft(const uint8_t* data, int size) {
    if (size < kNoticeMinSize) {
        Dropped(0, data, size, "too short");
        return kNetGoOn;
    }
    NetGlobals& g = Net_Globals();
    const uint16_t id = Bytes_U16(data + kNoticePlayerAt);
    const std::string name = NoticeName(data, size);
    const bool wasLowest = Net_FindPlayer(id) && Net_LowestPlayerId() == id;
    Net_RemovePlayer(id);
    Net_Printf("%s: id = %ld name = %s", Net_Text("player_left", "Player Left").c_str(), static_cast<long>(id),
               name.c_str());
    if (wasLowest) {
        g.departedMaster = id;
        g.hostPlayer = kNetNoPlayer;
        Net_ForgetPingLoss();
        AdoptHostSettings();
    }
    if (id == g.localPlayer) {
        Net_CloseNow();
        return kNetPollReturn0;
    }
    return kNetGoOn;
}

void ElectedHost() {
    NetGlobals& g = Net_Globals();
    if (g.gameSettingsKnown)
        NetLib().setPlayerData(g.handle, g.localPlayer, kKeyGameSettings, g.gameSettings, kSettingsSize, 0);
    Net_SetHost(true);
    Net_Printf("%s", Net_Text("host", "You have been elected host").c_str());
    g.hostPlayer = g.localPlayer;
    Net_RewriteDescription();
    if (g.departedMaster != kNetNoPlayer) NetObject_ClaimPlayerObjects(g.departedMaster);
    if (Net_GetSessionState() == 7) Net_SetSessionState(4);
}

void DataChanged(const uint8_t* data, int size) {
    if (size < kDataAt) {
        Dropped(0, data, size, "too short");
        return;
    }
    // The notice's own size field is believed only as far as the message reaches.
    const uint32_t claimed = Bytes_U32(data + kDataSizeAt);
    const int length = static_cast<int>(std::min<uint32_t>(claimed, static_cast<uint32_t>(size - kDataAt)));
    const uint16_t player = Bytes_U16(data + kDataPlayerAt);
    const uint16_t key = Bytes_U16(data + kDataKeyAt);
    const uint8_t* value = data + kDataAt;
    if (key == 0 || (key >= kKeyPlayerInfo && key <= kKeyScoreTime)) return;
    if (key == kKeyGameSettings) {
        // The game's settings (its limits, lives and sniper rule) are the host's alone. A player
        // not known here yet (this machine is joining) may be the host: its record stays in the
        // store, read once the host is known (AdoptHostSettings).
        if (player != HostPlayer() && !Net_FindPlayer(player)) return;
        if (player != HostPlayer()) {
            Debug_Trace("net: the game settings from %u dropped: only the host sets them\n", static_cast<unsigned>(player));
            return;
        }
        Net_ApplyGameSettings(value, length);
    } else if (key == kKeyNameBitmap) {
        NameTags_Invalidate();
    } else if (key == kKeyLives) {
        if (length == 4 && Bytes_I32(value) == 0)
            Net_Printf("%s %s", NameOf(player), Net_Text("defeated", "has been defeated").c_str());
    } else if (Net_GetSessionState() == 6 && Game_Globals().missionRunning) {
        NetObject_OnPlayerData(player, key, value, length);
    }
}

NetDispatchResult SessionClosed() {
    NetHandlers& h = Net_Handlers();
    NetGlobals& g = Net_Globals();
    NetObject_SetSession(nullptr);
    if (h.lobbyClose) h.lobbyClose();
    if (!g.gameOver) {
        g.sessionClosed = 1;
        EndGame(0);
    }
    return kNetPollReturn1;
}

NetDispatchResult SystemMessage(const uint8_t* data, int size) {
    if (size < 2) {
        Dropped(0, data, size, "too short");
        return kNetGoOn;
    }
    switch (Bytes_U16(data)) {
    case NetCode('d', '1'): return PlayerJoined(data, size);
    case NetCode('d', '2'): return PlayerLeft(data, size);
    case NetCode('d', '7'): ElectedHost(); return kNetGoOn;
    case NetCode('d', '8'): DataChanged(data, size); return kNetGoOn;
    case NetCode('d', '9'): return SessionClosed();
    default: Dropped(0, data, size, "unknown notice"); return kNetGoOn;
    }
}

// ---- player messages -------------------------------------------------------------------------

void DamageFromMessage(uint16_t sender, const uint8_t* data) {
    NetObject* object = NetObject_Find(Bytes_U32(data + kMsgFieldAt));
    if (!object) return;
    DamageInfo damage;
    damage.kind = 4;
    damage.playerId = sender;
    damage.amount = static_cast<float>(Bytes_I32(data + kMsgSecondAt));
    object->TakeDamage(&damage, nullptr);
}

void Sniped(uint16_t sender, const uint8_t* data) {
    NetObject* object = NetObject_Find(Bytes_U32(data + kMsgFieldAt));
    Entity* entity = object ? object->GetEntity() : nullptr;
    if (!entity || (entity->flags & kEntitySniped)) return;
    entity->flags |= kEntitySniped;
    auto* craft = dynamic_cast<Craft*>(object);
    if (craft) craft->KillPilot();
    const bool mine = craft && craft == GameObject_GetUser();
    // The announcement goes out before the kill's credit: both travel reliably and in order through
    // the session's master, so no machine counts the kill (nor the host ends the game on its limit)
    // before the announcement is there.
    Net_SendKillMessage(object->playerId, sender, 'S', mine);
    Net_RecordKill(object->playerId, sender);
}

void Ally(const uint8_t* data, bool on) {
    const int32_t team = Bytes_I32(data + kMsgFieldAt);
    const int32_t other = Bytes_I32(data + kMsgSecondAt);
    if (team < 1 || team > 7 || other < 1 || other > 7) return;
    TeamRecord* record = TeamRecord::Get(team);
    if (!record) return;
    if (on) record->AddAlly(other);
    else record->RemoveAlly(other);
}

// A chat message with a terminator inside its length, whatever the sender cut.
void Chat(uint16_t sender, const uint8_t* data, int size) {
    uint8_t text[kNetMessageBuffer + 1];
    const int length = std::min(size, kNetMessageBuffer);
    std::memcpy(text, data, static_cast<size_t>(length));
    text[length] = 0;
    Chat_Message(sender, text, length + 1);
}

// The session's host: this machine when it is host, else the lowest id (the library's master is
// the lowest id, and a newcomer is always given a higher one).
uint16_t HostPlayer() {
    if (Net_IsHost()) return Net_GetLocalPlayerId();
    return Net_LowestPlayerId();
}

// Orders, notices and settings only the host gives: a kick, a lock, the end of the game, the
// mission timer and damage by decree. From anyone else they are dropped.
bool HostOnly(uint16_t code) {
    switch (code) {
    case NetCode('K', 'K'):
    case NetCode('A', 'K'):
    case NetCode('K', 'S'):
    case NetCode('A', 'S'):
    case NetCode('L', 'S'):
    case NetCode('U', 'S'):
    case NetCode('G', 'S'):
    case NetCode('P', 'T'):
    case NetCode('G', 'M'): return true;
    default: return false;
    }
}

// How long after its round's launch a sniper's kill is claimed: the shell's flight (2 s at most)
// and the claim's way here behind its launch record.
constexpr float kSniperClaimSeconds = 5.0f;
// A claim can come ahead of its round's launch record (the claim travels reliably, the record
// ahead of an unreliable object update): it waits for it this long here, then is judged for good.
constexpr float kSniperWaitSeconds = 3.0f;
constexpr size_t kSniperWaitingMost = 32;
// How far from the craft here its round's line may pass: the craft's own radius, and 25 m for
// where the craft was on the shooter's copy, a lag behind, plus its travel since the round came
// here (its speed now for each second since).
constexpr float kSniperLineBeside = 25.0f;

// How far a sniper reaches: its shell's flight ("snipe": speed times lifetime), and what a copy
// may lag behind its owner.
float SniperReach() {
    constexpr float kLag = 50.0f;
    constexpr float kWithoutShell = 800.0f;
    const OrdnanceClass* shell = OrdnanceClass::Find("snipe");
    const float flight = shell ? shell->ordFloatParam * shell->lifetime : 0.0f;
    return (std::isfinite(flight) && flight > 0.0f && flight < 1e5f ? flight : kWithoutShell) + kLag;
}

// A sniper's "ns" credits its sender with the kill and kills the craft's pilot: it is believed
// only from the host or from the owner of the shooter named (registered here with that owner)
// standing within a sniper's reach of the craft here, once a sniper round of that shooter's has
// come here in the last few seconds. With no shooter named (0: the gun went
// before its round hit) nothing is left to check: any craft of the sender's would pass, and a
// member places its own where it likes; a member's is refused.
// waiting: set when all that is missing is the round, which may still come.
const char* SniperRefusal(uint16_t sender, const uint8_t* data, bool* waiting) {
    *waiting = false;
    if (sender == HostPlayer()) return nullptr;
    NetObject* victim = NetObject_Find(Bytes_U32(data + kMsgFieldAt));
    if (!victim || !victim->GetEntity()) return nullptr;  // nothing here to snipe: the reader ignores it
    if (!Net_SniperAllowed()) return "the host's settings allow no sniper rifle";
    const uint32_t shooter = Bytes_U32(data + kMsgSecondAt);
    if (shooter == 0) return "no shooter named";
    if (shooter >> 16 != sender) return "not the shooter's";
    NetObject* object = NetObject_Find(shooter);
    if (!object || NetObject_OwnerOf(object) != sender) return "not the shooter's";
    Vector from{}, to{};
    if (!NetObject_PositionOf(object, &from) || !NetObject_PositionOf(victim, &to)) return "not the shooter's";
    if (!(NetObject_DistanceBetween(from, to) <= SniperReach())) return "the shooter is beyond a sniper's reach";
    // The kill follows a round the shooter fired, which reached this copy as every round does,
    // and whose line passes the craft here.
    const float now = Clock_GetTime();
    *waiting = true;
    if (!Ordnance_PilotShotSince(shooter, now - kSniperClaimSeconds)) return "no sniper round of the shooter's came lately";
    const auto* craft = dynamic_cast<const GameObject*>(victim);
    float beside = kSniperLineBeside, speed = 0.0f;
    if (craft) {
        if (std::isfinite(craft->radius) && craft->radius > 0.0f && craft->radius < 100.0f) beside += craft->radius;
        const Vector& v = craft->euler.velocity;
        speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        speed = std::isfinite(speed) ? std::min(speed, 100.0f) : 0.0f;
    }
    const DVector at{to.x, to.y, to.z};
    if (!Ordnance_PilotShotPasses(shooter, now - kSniperClaimSeconds, at, beside, SniperReach(), speed, now))
        return "no sniper round of the shooter's passes the craft";
    *waiting = false;
    return nullptr;
}

// Claims waiting for their round: the sender, the claim, when it came.
struct WaitingSnipe {
    uint16_t sender;
    std::array<uint8_t, kMsgNsSize> claim;
    float came;
};
std::deque<WaitingSnipe>& WaitingSnipes() {
    static std::deque<WaitingSnipe> waiting;
    return waiting;
}
void ForgetWaitingSnipes() { WaitingSnipes().clear(); }
GV_STATE_RESET(State, ForgetWaitingSnipes);

// A member's kill credit counts only where a loss of its own by this machine's player was counted
// here (NetStats_JudgeKill), or once one still waiting for its loss to show is; the host's at once.
void KillCredit(uint16_t sender, const uint8_t* data, int size) {
    const NetCredit credit = sender == HostPlayer() ? NetCredit::kCounted : NetStats_TakeOwedKill(sender);
    if (credit == NetCredit::kCounted) Net_CountLocalKill();
    else if (credit == NetCredit::kRefused) Dropped(sender, data, size, "no death of the sender's counted here owes this player a kill");
}

// The team a player stands in here: its craft's (or pilot's, or another object's of its) once one
// is known, else the team slot this machine's record gives it (the host's record is the one each
// player's own slot came from).
int32_t PlayersTeam(uint16_t player) {
    if (NetObject* object = NetObject_FindPlayerCraft(player)) return object->GetTeam();
    return Net_GetPlayerTeamSlot(player);
}

// Words that change another player's score, record, spawn or alliances are obeyed only from the
// machine whose word each is: the statistics and the spawns are the host's, an alliance is its
// own team's choice. Anything else: why it is dropped.
const char* NotTheSendersWord(uint16_t sender, const uint8_t* data) {
    const bool host = sender == HostPlayer();
    switch (Bytes_U16(data)) {
    case NetCode('C', 'S'): return host ? nullptr : "only the host keeps the statistics";
    case NetCode('P', 'S'): return host ? nullptr : "only the host hands out spawns";
    case NetCode('l', 'a'):
    case NetCode('l', 'u'):
        return Bytes_I32(data + kMsgFieldAt) == PlayersTeam(sender) ? nullptr : "not the sender's own team";
    default: return nullptr;
    }
}

// heard: the player records were told of this packet already (its sender had no record).
NetDispatchResult PlayerMessage(uint16_t sender, const uint8_t* data, int size, bool heard) {
    NetHandlers& h = Net_Handlers();
    // Every object update and "PO" in play tells the player records that the sender plays.
    auto objectPacket = [&] {
        if (!heard) Net_OnPlayerPacket(sender);
        NetObject_OnMessage(sender, data, size);
    };
    const uint8_t first = data[0];
    if (first == '*' || first == '_') {
        if (size < kMsgUpdateHeader) Dropped(sender, data, size, "too short");
        else if (InPlay(sender)) objectPacket();
        return kNetGoOn;
    }
    if (size < 2) {
        Dropped(sender, data, size, "too short");
        return kNetGoOn;
    }
    if (g_hook && g_hook(data, size)) return kNetGoOn;
    if (size < MinimumSize(Bytes_U16(data))) {
        Dropped(sender, data, size, "too short");
        return kNetGoOn;
    }
    const uint16_t code = Bytes_U16(data);
    if (HostOnly(code) && sender != HostPlayer()) {
        Dropped(sender, data, size, "only the host gives it");
        return kNetGoOn;
    }
    if (code == NetCode('n', 's')) {
        bool waiting = false;
        if (const char* why = SniperRefusal(sender, data, &waiting)) {
            if (!waiting) {
                Dropped(sender, data, size, why);
            } else {
                auto& list = WaitingSnipes();
                if (list.size() >= kSniperWaitingMost) {
                    const WaitingSnipe& oldest = list.front();
                    Dropped(oldest.sender, oldest.claim.data(), kMsgNsSize, "too many claims wait for their rounds");
                    list.pop_front();
                }
                WaitingSnipe w{sender, {}, Clock_GetTime()};
                std::memcpy(w.claim.data(), data, kMsgNsSize);
                list.push_back(w);
            }
            return kNetGoOn;
        }
    }
    if (const char* why = NotTheSendersWord(sender, data)) {
        Dropped(sender, data, size, why);
        return kNetGoOn;
    }
    const uint8_t* body = data + 2;
    const int bodySize = size - 2;
    switch (Bytes_U16(data)) {
    case NetCode('P', 'O'):
        if (size >= kMsgPOSize && InPlay(sender)) objectPacket();
        break;
    case NetCode('R', 'O'):
        if (InPlay(sender)) Ordnance_ReceiveNew(body, bodySize, sender);
        break;
    case NetCode('i', 'o'): Ordnance_ReceiveExpire(body, bodySize, sender, kExpireNow); break;
    case NetCode('x', 'o'): Ordnance_ReceiveExpire(body, bodySize, sender, kExpireSoon); break;
    case NetCode('x', 'x'): Ordnance_ReceiveKill(body, bodySize, sender); break;
    case NetCode('R', 'G'):
        if (size < kMsgRGMinSize) break;
        if (const char* why = NetObject_GrantRefusal(sender, Bytes_U32(body), Bytes_U32(body + 4))) {
            Dropped(sender, data, size, why);
            break;
        }
        PowerUp_ReceiveGrant(body, bodySize);
        break;
    case NetCode('G', 'M'):
        if (size >= kMsgGMSize && InPlay(sender)) DamageFromMessage(sender, data);
        break;
    case NetCode('C', 'O'): break;  // a remote command: no effect here
    case NetCode('n', 's'):
        if (size >= kMsgNsSize) Sniped(sender, data);
        break;
    case NetCode('P', 'P'):
        if (size >= kMsgPPSize) Net_PingMessage(sender, data, size);
        break;
    case NetCode('G', 'A'):
        if (size >= kMsgGAMinSize) Net_PingMessage(sender, data, size);
        break;
    case NetCode('P', 'R'):
        if (size >= kMsgPRSize) Net_PingMessage(sender, data, size);
        break;
    case NetCode('P', 'B'):
        if (size >= kMsgPBMinSize) Net_PingMessage(sender, data, size);
        break;
    case NetCode('P', 'S'):
        if (size >= kMsgPSSize) Net_SpawnMessage(sender, data, size);
        break;
    case NetCode('S', 'S'):
        if (size >= kMsgSSSize) Net_SpawnMessage(sender, data, size);
        break;
    case NetCode('K', 'A'): Net_SpawnMessage(sender, data, size); break;
    case NetCode('K', 'K'): Kicked(h.lobbyKick, kKickedReason); break;
    case NetCode('A', 'K'): Kicked(h.lobbyAutoKick, kAutoKickedReason); break;
    case NetCode('K', 'S'):
        if (size >= kMsgKickNoticeSize)
            Net_Printf("%s", WithName(Net_Text("host_kicked", "Host kicked player %s"), NameOf(Bytes_U16(body))).c_str());
        break;
    case NetCode('A', 'S'):
        if (size >= kMsgKickNoticeSize)
            Net_Printf("%s",
                       WithName(Net_Text("host_autokicked", "Host auto-kicked player %s"), NameOf(Bytes_U16(body))).c_str());
        break;
    case NetCode('L', 'S'): Net_Printf("%s", Net_Text("host_locked", "Host locked the game").c_str()); break;
    case NetCode('U', 'S'): Net_Printf("%s", Net_Text("host_unlocked", "Host unlocked the game").c_str()); break;
    case NetCode('G', 'S'):
        if (size < kMsgGSSize) break;
        EndGame(0);
        return kNetPollReturn1;
    case NetCode('P', 'C'):
    case NetCode('p', 'S'): Chat(sender, data, size); break;
    case NetCode('l', 'a'):
        if (size >= kMsgAllySize) Ally(data, true);
        break;
    case NetCode('l', 'u'):
        if (size >= kMsgAllySize) Ally(data, false);
        break;
    case NetCode('P', 'T'):
        if (size >= kMsgPTMinSize) MissionTimer_Start(Bytes_I32(body), 120, 60);
        break;
    case NetCode('P', 'K'):
        if (size >= kMsgPKSize && InPlay(sender)) KillCredit(sender, data, size);
        break;
    case NetCode('M', 'K'):
        if (size < kMsgMKSize) break;
        // Its line shows where its kill counts (a waiting one's when its loss shows).
        if (NetStats_JudgeKill(sender, sender == HostPlayer(), data, size) == NetKillLine::kShow)
            NetStats_Message(sender, data, size);
        break;
    case NetCode('C', 'S'): NetStats_Message(sender, data, size); break;
    case NetCode('N', 'L'):
    case NetCode('n', 'n'):  // a staging player's "not ready", the counterpart of "NL"
    case NetCode('S', 'L'): h.lobbyMessage(sender, data, size); break;
    default: Dropped(sender, data, size, "unknown code"); break;
    }
    return kNetGoOn;
}

}  // namespace

void Net_SetMessageHook(NetMessageHook hook) { g_hook = hook; }

void Net_JudgeWaitingSnipes() {
    auto& list = WaitingSnipes();
    const float now = Clock_GetTime();
    for (size_t i = 0; i < list.size();) {
        const WaitingSnipe w = list[i];
        bool waiting = false;
        const char* why = SniperRefusal(w.sender, w.claim.data(), &waiting);
        const bool due = now - w.came >= kSniperWaitSeconds || now < w.came;
        if (waiting && !due) {
            ++i;
            continue;
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        if (why) Dropped(w.sender, w.claim.data(), kMsgNsSize, why);
        else if (Net_FindPlayer(w.sender)) Sniped(w.sender, w.claim.data());
    }
}

NetDispatchResult Net_Dispatch(uint16_t sender, const uint8_t* data, int size) {
    if (!data || size < 1) {
        Debug_Trace("net: an empty message from %u dropped\n", static_cast<unsigned>(sender));
        return kNetGoOn;
    }
    if (sender == 0) return SystemMessage(data, size);
    const bool heard = !Net_FindPlayer(sender);
    if (heard) {
        // A player may be heard from before its "d1": its object traffic can make its record.
        const bool update = (data[0] == '*' || data[0] == '_') && size >= kMsgUpdateHeader;
        const bool packet = update || (size >= kMsgPOSize && Bytes_U16(data) == NetCode('P', 'O'));
        if (!packet) {
            // A joiner's start notice and pings may come before its record: they are sent again
            // until answered, so they pass without a line.
            const uint16_t code = size >= 2 ? Bytes_U16(data) : 0;
            if (code != NetCode('S', 'S') && code != NetCode('P', 'P')) Dropped(sender, data, size, "from no player");
            return kNetGoOn;
        }
        Net_OnPlayerPacket(sender);
        if (!Net_FindPlayer(sender)) return kNetGoOn;
    }
    if (NetPlayer* p = Net_FindPlayer(sender)) p->lastHeardTime = Plat_Milliseconds();
    return PlayerMessage(sender, data, size, heard);
}

// ---- the small senders -----------------------------------------------------------------------

void Net_SendLock() {
    SendSmall(0, 'L', 'S', 1, kMsgLockSize);
    NetLib().enableNewPlayers(Net_GetSessionHandle(), 0);
}

void Net_SendUnlock() {
    SendSmall(0, 'U', 'S', 1, kMsgLockSize);
    NetLib().enableNewPlayers(Net_GetSessionHandle(), 1);
}

namespace {
// The kicked player hears why first; then the session removes it: its link closes (once what
// was sent it is out) and every copy hears it leave, so a copy that ignores the kick is gone all
// the same.
void KickWith(uint16_t player, char a, char b) {
    SendSmall(player, a, 'K', 1, kMsgKickSize);
    SendSmall(0, b, 'S', 1, kMsgKickNoticeSize, player);
    NetLib().destroyPlayer(Net_GetSessionHandle(), player);
}
}  // namespace

void Net_Kick(uint16_t player) { KickWith(player, 'K', 'K'); }
void Net_AutoKick(uint16_t player) { KickWith(player, 'A', 'A'); }

int Net_SendPK(uint16_t from, uint16_t to) {
    uint8_t message[kMsgPKSize] = {'P', 'K', static_cast<uint8_t>(to & 0xFF), static_cast<uint8_t>(to >> 8)};
    return Net_Send(Net_GetSessionHandle(), from, to, 1, message, kMsgPKSize);
}

int Net_SendKeepAlive(uint16_t to) {
    const uint8_t message[kMsgKASize] = {'K', 'A'};
    return Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), to, 0, message, kMsgKASize);
}

void Net_SendSniped(NetObject* craft, NetObject* shooter) {
    if (!craft || craft->playerId == 0) return;
    uint8_t message[kMsgNsSize] = {'n', 's'};
    Bytes_SetU32(message + kMsgFieldAt, craft->netId);
    Bytes_SetU32(message + kMsgSecondAt, shooter ? shooter->netId : 0u);
    Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), craft->playerId, 1, message, kMsgNsSize);
}
