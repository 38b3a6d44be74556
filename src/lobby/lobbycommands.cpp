/*
 * Parses and runs the lobby's chat commands, and keeps the player lists of the room, the game and
 * the staging room, with their ready, launch, team, ping, mute and info state. Staging-room
 * traffic is pumped from the game's session: room codes are handled by Lobby_StagingMessage,
 * host-only codes are dropped unless the room's lowest id sent them, and once the game has begun
 * everything else is queued for the game to take later. All state between calls lives in
 * g_commands (the system-message flag, the staging list and state, the pump guard and the in-game
 * chat sink), and LobbyCommands_Reset restores its defaults. A list's player pass must run
 * BeginPass, then Report for each player, then EndPass, so that unseen players can be found.
 */
#include "lobby/lobbycommands.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/checksum.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/helpers.h"
#include "interface/inputmap.h"
#include "net/netchat.h"
#include "net/nethandlers.h"
#include "net/netglobals.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "net/sessiondesc.h"
#include "platform/netlib/netlib.h"
#include "platform/statereset.h"

namespace {

// A typed line is cut to this many characters before any command or chat is read from it.
constexpr size_t kEntryMax = 290;
constexpr int kChatMessageMax = 244;  // "PC", the text, its terminator
constexpr int kMaxNumber = 16373;     // the largest n whose id n * 4 + 40 fits 16 bits
// Net_Send's result that Chat treats as a full send queue.
constexpr int kQueueFull = 3;

// Staging pings answer through their own callback into g_commands.staging, so they never depend on
// g_pingTarget, which other lists share.
void StagingPingAnswer(uint16_t sequence, uint32_t pingMs, uint32_t lossPercent);
LobbyPlayerList StagingList() {
    LobbyPlayerList list;
    list.kind = LobbyPlayerList::Kind::Staging;
    list.pingAnswer = StagingPingAnswer;
    return list;
}
// What the lobby's commands hold between calls, as the program starts.
struct LobbyCommandsModule {
    // Whether host notices (kicks, locks) are shown in the staging chat; /system and /nosystem set
    // it.
    bool system = true;
    LobbyPlayerList staging = StagingList();
    LobbyStagingState stagingState;
    // Guards Lobby_PumpMessages: a pump started while another is running returns at once.
    bool pumping = false;
    LobbyTextSink gameChat;  // the in-game multiplayer dialog's chat box, while installed
};
// Assigning a fresh LobbyCommandsModule over this restores every default, the staging list's kind
// and ping callback included.
LobbyCommandsModule g_commands;
void StagingPingAnswer(uint16_t sequence, uint32_t pingMs, uint32_t lossPercent) {
    g_commands.staging.OnPing(sequence, pingMs, lossPercent);
}

std::string Text(const char* key, const char* english) { return Net_Text(key, english); }
// A translated pattern with one name in it: the label file's text is never a format.
std::string Named(const char* key, const char* english, const char* name) {
    return Net_FillPattern(Text(key, english), name ? name : "");
}

void Print(const LobbyTextSink& window, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(const LobbyTextSink& window, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // The line is cut to fit the buffer; the sink gets it with "\r\n" appended, and nothing
    // happens when no sink is set.
    std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (window) window(std::string(line) + "\r\n");
}

// The command at the start of the line, in any case; rest is what follows it.
bool Command(const std::string& line, const char* command, const char** rest = nullptr) {
    // Compared case-insensitively over the command's length only, so "/MSG x" matches "/msg ";
    // rest points into line's own buffer and is valid only while line lives.
    const size_t n = std::strlen(command);
    if (line.size() < n || Text_CompareNoCaseN(line.c_str(), command, n) != 0) return false;
    if (rest) *rest = line.c_str() + n;
    return true;
}
// A whole-line match: "/lock" matches, "/lock now" does not.
bool Exactly(const std::string& line, const char* command) {
    return line.size() == std::strlen(command) && Command(line, command);
}

// An unlisted id gives an empty name rather than null, so callers can print it directly.
const char* NameOf(LobbyPlayerList& list, uint16_t id) {
    const PlayerEntry* e = list.Find(id);
    return e ? e->name.c_str() : "";
}

// All help lines reach the sink in one call, as a single block.
void Help(const LobbyTextSink& window) {
    static const char* const kLines[] = {
        "/system - show system messages",
        "/system on - show system messages",
        "/nosystem - hide system messages",
        "/system off - hide system messages",
        "/players - list #id and name of each player",
        "/msg <player> <message> - send a message to the specified player",
        "/mute <player> - mute the specified player",
        "/unmute <player> - unmute the specified player",
        "/kick <player> - kick out the specified player",
        "/lock - prevent new players from joining",
        "/unlock - allow new players to join",
    };
    std::string block;
    for (const char* line : kLines) block += std::string(line) + "\r\n";
    if (window) window(block);
}

// /lock and /unlock do nothing once this is true.
bool SessionEnded() { return Net_Globals().sessionClosed != 0 || Net_GetSessionHandle() == nullptr; }

void Chat(const LobbyTextSink& window, const std::string& line, DpHandle* handle, uint16_t local, const char* ownName,
          LobbyPlayerList& list) {
    // The message is the bytes "PC", the text, then a terminator that the zero-filled array
    // supplies.
    uint8_t message[kChatMessageMax] = {'P', 'C'};
    // The text is cut to leave room for "PC" and the terminator: a 290-character line sends 241
    // characters, giving a 244-byte message.
    const size_t length = std::min(line.size(), static_cast<size_t>(kChatMessageMax - 3));
    std::memcpy(message + 2, line.data(), length);
    const int size = static_cast<int>(length) + 3;
    const std::string full = Text("send_buffer_full", "<error> Send buffer full, message not sent.");
    for (PlayerEntry& e : list.entries) {
        // The line is shown here below; the local player is not sent its own.
        if (e.id == local) continue;
        const int result = Net_Send(handle, local, e.id, 1, message, size);
        // The full-buffer warning is shown only when a player's queue newly becomes full, not
        // again on each later full result.
        if (result == kQueueFull && e.lastSendResult != kQueueFull) Print(window, "(%s) %s", e.name.c_str(), full.c_str());
        e.lastSendResult = result;
    }
    Print(window, "<%s> %s", ownName ? ownName : "", line.c_str());
}

}  // namespace

// Linear search; returns a pointer into entries, which later Add or Remove calls can move.
PlayerEntry* LobbyPlayerList::Find(uint16_t id) {
    for (PlayerEntry& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

// An id already listed returns its entry unchanged (its name is not replaced); a new name is cut
// to kDpMaxName characters and a null name stored empty.
PlayerEntry* LobbyPlayerList::Add(uint16_t id, const char* name) {
    if (PlayerEntry* known = Find(id)) return known;
    PlayerEntry e;
    e.id = id;
    e.name = name ? std::string(name).substr(0, kDpMaxName) : std::string();
    entries.push_back(e);
    return &entries.back();
}

// Removes the first entry with the id; false when none had it.
bool LobbyPlayerList::Remove(uint16_t id) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->id == id) {
            entries.erase(it);
            return true;
        }
    return false;
}

// True only when the flag actually changes, so callers print "Muted" just once; Unmute follows the
// same rule.
bool LobbyPlayerList::Mute(uint16_t id) {
    PlayerEntry* e = Find(id);
    if (!e || e->muted) return false;
    e->muted = true;
    return true;
}

bool LobbyPlayerList::Unmute(uint16_t id) {
    PlayerEntry* e = Find(id);
    if (!e || !e->muted) return false;
    e->muted = false;
    return true;
}

bool LobbyPlayerList::IsMuted(uint16_t id) {
    const PlayerEntry* e = Find(id);
    return e && e->muted;
}

// Reads a player from the text as "#n" or as a listed name, and sets rest to what follows it;
// kDpNoPlayer when nothing fits.
uint16_t Lobby_ParsePlayer(const LobbyPlayerList& list, const char* text, const char** rest) {
    const char* p = text ? text : "";
    while (*p == ' ') ++p;
    if (rest) *rest = p;
    // "#n" is a number, not a name: n becomes the id n * 4 + 40, which /players prints back as (id
    // - 40) / 4.
    if (*p == '#') {
        const char* digits = p + 1;
        const char* end = digits;
        if (*end == '-') ++end;
        while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
        // A bare "#" or "#-" has no digits and is refused; a leading '-' is scanned only so that
        // "#-5" is refused below as negative.
        if (end == digits || (end == digits + 1 && *digits == '-')) return kDpNoPlayer;
        // Long enough numbers are refused before they can overflow.
        if (end - digits > 6) return kDpNoPlayer;
        const long n = std::strtol(digits, nullptr, 10);
        if (n < 0 || n > kMaxNumber) return kDpNoPlayer;
        // Anything glued to the digits is skipped up to the next space: in "#3abc hi" the id is 3
        // * 4 + 40 = 52 and rest is "hi".
        const char* after = end;
        while (*after && *after != ' ') ++after;
        while (*after == ' ') ++after;
        if (rest) *rest = after;
        return static_cast<uint16_t>(n * 4 + 40);
    }
    // The longest listed name that prefixes the text wins: with "Bob" and "Bobby" listed, "Bobby
    // hi" picks Bobby with rest "hi". No space is required after the name.
    const PlayerEntry* best = nullptr;
    for (const PlayerEntry& e : list.entries) {
        if (e.name.empty() || std::strncmp(p, e.name.c_str(), e.name.size()) != 0) continue;
        if (!best || e.name.size() > best->name.size()) best = &e;
    }
    if (!best) return kDpNoPlayer;
    const char* after = p + best->name.size();
    while (*after == ' ') ++after;
    if (rest) *rest = after;
    return best->id;
}

void Lobby_ChatCommand(const LobbyTextSink& window, std::string& entry, DpHandle* handle, uint16_t local,
                       const char* ownName, LobbyPlayerList& list) {
    // The entry is always cleared, also when the line turns out to be an empty or refused command.
    const std::string line = entry.substr(0, kEntryMax);
    entry.clear();
    if (line.empty()) return;
    const char* rest = nullptr;
    if (Exactly(line, "/help")) {
        Help(window);
    } else if (Exactly(line, "/system") || Exactly(line, "/system on")) {
        g_commands.system = true;
        Print(window, "%s", Text("system_on", "Show system messages").c_str());
    } else if (Exactly(line, "/nosystem") || Exactly(line, "/system off")) {
        g_commands.system = false;
        Print(window, "%s", Text("system_off", "Hide system messages").c_str());
    } else if (Exactly(line, "/players")) {
        // Numbers printed here are the ones "#n" accepts in /msg, /mute and /kick.
        for (const PlayerEntry& e : list.entries) Print(window, "#%d: %s", (e.id - 40) / 4, e.name.c_str());
    } else if (Command(line, "/msg ", &rest)) {
        const char* text = nullptr;
        const uint16_t to = Lobby_ParsePlayer(list, rest, &text);
        // A whisper to nobody, to oneself or with no text sends and prints nothing.
        if (to == kDpNoPlayer || to == local || !text || !*text) return;
        Net_SendChatText(text, handle, local, to);
        Print(window, "<%s: %s> %s", Text("to_message", "To").c_str(), NameOf(list, to), text);
    } else if (Command(line, "/mute ", &rest) || Command(line, "/unmute ", &rest)) {
        // The command is checked again because both spellings share this branch.
        const bool mute = Command(line, "/mute ");
        const uint16_t who = Lobby_ParsePlayer(list, rest, nullptr);
        if (who == kDpNoPlayer || who == local || !list.Find(who)) return;
        if (mute && list.Mute(who)) Print(window, "%s", Named("muted", "Muted %s", NameOf(list, who)).c_str());
        if (!mute && list.Unmute(who)) Print(window, "%s", Named("unmuted", "Un-muted %s", NameOf(list, who)).c_str());
    } else if (Command(line, "/kick ", &rest) || Exactly(line, "/kick")) {
        if (!list.IsHost(local)) {
            Print(window, "%s", Text("only_host_kick", "Only the host can kick").c_str());
            return;
        }
        // The host check comes first, so a non-host gets told even for a bare "/kick"; shorter
        // than "/kick x" does nothing more.
        if (line.size() < 7) return;
        const uint16_t who = Lobby_ParsePlayer(list, rest, nullptr);
        if (who == kDpNoPlayer || who == local) return;
        Net_Kick(who);
        Print(window, "%s", Named("kicked", "Kicked %s", NameOf(list, who)).c_str());
    } else if (Exactly(line, "/version")) {
        Print(window, "Build: %s", "Thu 02/14/2008");
        Print(window, "Check CRC: %08x", CRC32_CheckList(0));
    } else if (Exactly(line, "/lock") || Exactly(line, "/unlock")) {
        const bool lock = Exactly(line, "/lock");
        if (SessionEnded()) return;
        if (!list.IsHost(local)) {
            Print(window, "%s",
                  lock ? Text("only_host_lock", "Only the host can lock").c_str()
                       : Text("only_host_unlock", "Only the host can unlock").c_str());
            return;
        }
        if (lock) Net_SendLock();
        else Net_SendUnlock();
        Print(window, "%s", lock ? Text("locked", "Game locked").c_str() : Text("unlocked", "Game unlocked").c_str());
    } else {
        Chat(window, line, handle, local, ownName, list);
    }
}

bool Lobby_SystemMessagesShown() { return g_commands.system; }
void Lobby_SetSystemMessages(bool on) { g_commands.system = on; }
LobbyPlayerList& Lobby_StagingPlayers() { return g_commands.staging; }

void LobbyCommands_Reset() { g_commands = LobbyCommandsModule{}; }
GV_STATE_RESET(State, LobbyCommands_Reset);

// ---- the staging room --------------------------------------------------------------------------

void LobbyPlayerList::SetReady(uint16_t id) {
    PlayerEntry* e = Find(id);
    if (!e || e->ready) return;
    // The vehicle name is the entry's blob from byte 1, cut to the blob's remaining size; blob[0]
    // is the team that FreeTeam reads.
    const std::string vehicle(reinterpret_cast<const char*>(e->blob + 1), strnlen(reinterpret_cast<const char*>(e->blob + 1), sizeof e->blob - 1));
    // With no vehicle list known, any player may be ready; otherwise only a non-empty name found
    // in allowedVehicles makes him ready, and anyone else is kicked.
    bool allowed = !vehicleListKnown;
    for (const std::string& v : allowedVehicles) allowed = allowed || (!vehicle.empty() && v == vehicle);
    if (allowed) e->ready = true;
    else Net_Kick(id);
}

void LobbyPlayerList::ClearReady(uint16_t id) {
    if (PlayerEntry* e = Find(id)) e->ready = false;
}
void LobbyPlayerList::SetInGame(uint16_t id) {
    if (PlayerEntry* e = Find(id)) e->inGame = true;
}
void LobbyPlayerList::SetLaunched(uint16_t id) {
    if (PlayerEntry* e = Find(id)) e->launched = true;
}
bool LobbyPlayerList::IsReady(uint16_t id) {
    const PlayerEntry* e = Find(id);
    return e && e->ready;
}

// An empty list counts as all ready.
bool LobbyPlayerList::AllReady() const {
    for (const PlayerEntry& e : entries)
        if (!e.ready) return false;
    return true;
}

void LobbyPlayerList::ClearAllReady() {
    for (PlayerEntry& e : entries) e.ready = false;
}

// The lowest listed id is the one judged: its launched flag decides, and an empty list gives
// false.
bool LobbyPlayerList::HostLaunched() const {
    const PlayerEntry* lowest = nullptr;
    for (const PlayerEntry& e : entries)
        if (!lowest || e.id < lowest->id) lowest = &e;
    return lowest && lowest->launched;
}

// Returns the first team from 1 to 7 not held, 0 when all seven are held, and -1 for no player.
int LobbyPlayerList::FreeTeam(uint16_t id) const {
    if (id == kDpNoPlayer) return -1;
    for (int team = 1; team <= 7; ++team) {
        bool held = false;
        for (const PlayerEntry& e : entries)
            held = held || (e.blob[0] == team && (e.inGame || e.id < id));
        if (!held) return team;
    }
    return 0;
}

bool LobbyPlayerList::SendReadyState(DpHandle* handle, uint16_t local, uint32_t now) {
    // At most one send per 500 ms: sent at 1000, a call at 1300 returns false and one at 1600
    // sends. A clock that runs more than 2000 ms backwards sends at once.
    const int32_t since = static_cast<int32_t>(now - lastReadySend);
    if (readySent && since < 500 && since >= -2000) return false;
    readySent = true;
    lastReadySend = now;
    const PlayerEntry* self = Find(local);
    // "NL" when the local player is ready, "nn" otherwise: the two codes that Lobby_StagingMessage
    // turns into SetReady and ClearReady.
    const uint8_t message[4] = {static_cast<uint8_t>(self && self->ready ? 'N' : 'n'),
                                static_cast<uint8_t>(self && self->ready ? 'L' : 'n'), 0, 0};
    Net_Send(handle, local, 0, 0, message, sizeof message);
    return true;
}

LobbyStagingState& Lobby_Staging() { return g_commands.stagingState; }

// ---- player passes and pings ---------------------------------------------------------------------

void LobbyPlayerList::BeginPass() {
    // Every entry is marked unseen; Report marks those the library lists, and EndPass removes one
    // that stayed unseen.
    for (PlayerEntry& e : entries) e.seen = false;
    enumerating = true;
}

void LobbyPlayerList::Report(const DpPlayerRecord& player) {
    if (player.id == kDpNoPlayer) return;
    PlayerEntry* e = Find(player.id);
    const bool known = e != nullptr;
    if (!e) e = Add(player.id, player.name);
    const std::string name(player.name, strnlen(player.name, kDpMaxName));
    // Only a change to a player already known, other than the local player, counts as a lineup
    // change; a newcomer does not.
    if (known && player.id != Net_GetLocalPlayerId() &&
        (e->name != name || std::memcmp(e->blob, player.blob, sizeof e->blob) != 0))
        ++lineupChanges;
    e->name = name;
    std::memcpy(e->blob, player.blob, sizeof e->blob);
    e->seen = true;
    // The box is rebuilt after each reported player, so rows fill in while the pass runs.
    Refill(Net_GetLocalPlayerId());
}

void LobbyPlayerList::EndPass() {
    // Only the first unseen entry goes in each pass; any other unseen one waits for a later pass.
    // The selection moves up a row when a row above it is removed, and is cleared when its own row
    // goes.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!it->seen) {
            const int row = static_cast<int>(it - entries.begin());
            entries.erase(it);
            if (selected == row) selected = -1;
            else if (selected > row) --selected;
            Refill(Net_GetLocalPlayerId());
            break;
        }
    enumerating = false;
}

namespace {
// The list whose pings were last sent without their own answer callback; answers go to whichever
// list that was.
LobbyPlayerList* g_pingTarget = nullptr;
void OnPingAnswer(uint16_t sequence, uint32_t pingMs, uint32_t lossPercent) {
    if (g_pingTarget) g_pingTarget->OnPing(sequence, pingMs, lossPercent);
}
}  // namespace

bool LobbyPlayerList::PingOldest(DpHandle* handle, uint32_t now) {
    PlayerEntry* oldest = nullptr;
    for (PlayerEntry& e : entries)
        if (!oldest || e.lastPingTime < oldest->lastPingTime) oldest = &e;
    // At most one ping per call, and only to a player not pinged in over 10000 ms; lastPingTime
    // starts from whatever the entry was given.
    if (!oldest || now - oldest->lastPingTime <= 10000) return false;
    int result;
    // A list's ping hook is used first, then its own answer callback, and otherwise the shared one
    // through g_pingTarget.
    if (ping) {
        result = ping(handle, oldest->id, pingCounter);
    } else if (pingAnswer) {
        result = NetLib().pingUser(handle, oldest->id, pingCounter, pingAnswer);
    } else {
        g_pingTarget = this;
        result = NetLib().pingUser(handle, oldest->id, pingCounter, OnPingAnswer);
    }
    // A refused ping leaves the time and counter unchanged, so the same player is tried again on
    // the next call.
    if (result != kDpOk) return false;
    oldest->lastPingTime = now;
    oldest->pingSequence = pingCounter++;
    return true;
}

void LobbyPlayerList::OnPing(uint16_t sequence, uint32_t pingMs, uint32_t lossPercent) {
    // The answer is matched by sequence to the first entry with it; an unknown sequence is
    // ignored, and the box is rebuilt only when ping or loss changed.
    for (PlayerEntry& e : entries)
        if (e.pingSequence == sequence) {
            const bool changed = e.ping != static_cast<int32_t>(pingMs) || e.loss != static_cast<int32_t>(lossPercent);
            e.ping = static_cast<int32_t>(pingMs);
            e.loss = static_cast<int32_t>(lossPercent);
            if (changed) Refill(Net_GetLocalPlayerId());
            return;
        }
}

// ---- the file check ------------------------------------------------------------------------------

namespace {
constexpr int kFileCheckReplySize = 42;

// Only a bare name of a file the data root's index holds.
bool SafeDataName(const std::string& name) {
    // Refuses empty names, names starting with a dot, any path separator and "..", then requires
    // the file cache to list the name.
    if (name.empty() || name[0] == '.') return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return Cache_ItemExists(name.c_str()) != 0;
}
}  // namespace

bool Lobby_FileCheck(const LobbyTextSink& window, const char* sender, const std::string& text, DpHandle* handle,
                     uint16_t local) {
    // Checks for the request prefix or the reply prefix; anything else returns false so the caller
    // shows it as chat.
    const bool request = text.compare(0, 4, "#_)(") == 0;
    if (!request && text.compare(0, 4, "__)(") != 0) return false;
    size_t at = 4;
    auto token = [&] {
        while (at < text.size() && text[at] == ' ') ++at;
        const size_t start = at;
        while (at < text.size() && text[at] != ' ') ++at;
        return text.substr(start, at - start);
    };
    const std::string name = token();
    const std::string crcText = token();
    if (!SafeDataName(name)) {
        Debug_Trace("lobby: a file check of \"%s\" ignored\n", name.c_str());
        return true;
    }
    const int32_t local32 = static_cast<int32_t>(CRC32_File(name.c_str(), 0));
    // The sender's checksum is read wide and cut to 32 bits, so it matches whether it was written
    // signed or unsigned.
    const int32_t theirs = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(crcText.c_str(), nullptr, 10)));
    if (theirs != local32)
        Print(window, "%s %s %s", name.c_str(), Text("file_differs", "file differs with player").c_str(), sender ? sender : "");
    if (!request) return true;
    // The reply is zero-filled to its fixed size, so the text is always terminated.
    uint8_t reply[kFileCheckReplySize] = {'P', 'C'};
    char body[kFileCheckReplySize + 16];
    // The body may take at most 39 characters: 2 bytes go to "PC" and one must stay for the
    // terminator.
    const int n = std::snprintf(body, sizeof body, "__)(%s %ld ", name.c_str(), static_cast<long>(local32));
    // The reply has a fixed size: a name that would not fit sends nothing rather than a cut reply.
    if (n < 0 || n > kFileCheckReplySize - 3) return true;
    std::memcpy(reply + 2, body, static_cast<size_t>(n));
    Net_Send(handle, local, 0, 1, reply, kFileCheckReplySize);
    return true;
}

namespace {

void StagingLine(const std::string& line) {
    if (g_commands.stagingState.chat) g_commands.stagingState.chat(line + "\r\n");
}

// A chat text of the message's length, whatever terminator it carries or lacks.
std::string ChatText(const uint8_t* data, int size) {
    // The text starts after the two code bytes and runs for the rest of the message; a message of
    // 2 bytes or fewer gives empty text.
    return Chat_Printable(reinterpret_cast<const char*>(data + 2), size > 2 ? static_cast<size_t>(size - 2) : 0);
}

// The session's players as the library holds them, read at once; a library that answers only
// from a later call leaves nothing here (its late answers find the scan over and are ignored).
bool g_hostScan = false;
uint16_t g_hostScanLowest = kDpNoPlayer;
// Keeps the lowest id reported while a scan is open; records arriving outside one are ignored.
void OnHostScan(void*, const DpPlayerRecord* player) {
    if (!g_hostScan || !player || player->id == kDpNoPlayer) return;
    if (g_hostScanLowest == kDpNoPlayer || player->id < g_hostScanLowest) g_hostScanLowest = player->id;
}

// Orders only the room's host gives: a kick, the game's start and end, the host's notices. What
// another member sends under these words is dropped.
bool HostsWord(char a, char b) {
    static constexpr const char* kHosts[] = {"KK", "AK", "GS", "KS", "AS", "LS", "US"};
    for (const char* code : kHosts)
        if (a == code[0] && b == code[1]) return true;
    return false;
}

}  // namespace

uint16_t Lobby_LowestPlayer(DpHandle* handle, const LobbyPlayerList& listed) {
    // The library's own records say it first; the list (filled from the same records by its
    // passes) when the library cannot say now.
    if (handle && NetLib().getSessionDesc && NetLib().enumPlayersEx) {
        uint8_t desc[kDpDescSize] = {};
        uint32_t size = sizeof desc;
        if (NetLib().getSessionDesc(handle, desc, &size) == kDpOk) {
            // The scan flag is open only across the enumeration call, so only answers given during
            // that call count.
            g_hostScan = true;
            g_hostScanLowest = kDpNoPlayer;
            NetLib().enumPlayersEx(handle, desc, OnHostScan, nullptr, 0);
            g_hostScan = false;
            if (g_hostScanLowest != kDpNoPlayer) return g_hostScanLowest;
        }
    }
    // Fallback: the lowest id in the given list, or kDpNoPlayer when it is empty.
    uint16_t lowest = kDpNoPlayer;
    for (const PlayerEntry& e : listed.entries)
        if (lowest == kDpNoPlayer || e.id < lowest) lowest = e.id;
    return lowest;
}

uint16_t Lobby_StagingHost() { return Lobby_LowestPlayer(Net_GetSessionHandle(), g_commands.staging); }

// Handles one staging-room message; sender 0 is the library's notices, and data is read only
// within size.
void Lobby_StagingMessage(uint16_t from, const uint8_t* data, int size) {
    if (!data) return;
    LobbyStagingState& st = g_commands.stagingState;
    if (from == 0) {
        if (size < 2) return;
        // "d7" and "d9" from the library mark the session lost.
        if ((data[0] == 'd' && (data[1] == '7' || data[1] == '9'))) st.sessionLost = true;
        if (data[0] == 'd' && data[1] == '8' && size >= kDpDataNoticeHeader && Bytes_U16(data + 8) == kKeyGameSettings) {
            // The game's settings are the host's record; another player's under that key is his own
            // doing and sets nothing.
            const uint16_t owner = Bytes_U16(data + 6);
            if (owner != Lobby_StagingHost()) {
                Debug_Trace("lobby: a d8 of key %u from %u dropped: only the host gives the game's settings\n",
                            static_cast<unsigned>(kKeyGameSettings), static_cast<unsigned>(owner));
                return;
            }
            // The settings length sits at offset 2, the owner at 6 and the key at 8; no more than
            // the message holds is applied: a length of 50 in a message with 10 bytes after the
            // header applies 10.
            const uint32_t length = Bytes_U32(data + 2);
            const int available = size - kDpDataNoticeHeader;
            Net_ApplyGameSettings(data + kDpDataNoticeHeader, static_cast<int>(std::min<uint32_t>(length, static_cast<uint32_t>(available))));
        }
        return;
    }
    // A game packet, "PO" or "SL" is taken whole or not at all: one cut before its value is
    // dropped, so that no flag is set with a value the message never held.
    auto cut = [&](int least) {
        // Game packets, "SL" and "PO" need 6 bytes: the two code bytes and a 4-byte value from
        // offset 2. Unprintable bytes are traced as '?'.
        if (size >= least) return false;
        auto shown = [&](int i) { return i < size && data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '?'; };
        Debug_Trace("lobby: a %c%c of %d bytes dropped\n", shown(0), shown(1), size);
        return true;
    };
    // The game clock is the host's: every player's traffic says the game runs and that player is
    // in it, but only the host's clock can make a ready player start.
    if (size >= 1 && (data[0] == '_' || data[0] == '*')) {
        if (cut(6)) return;
        // Any sender marks the game begun and himself in it, but only the host's value is stored.
        if (from == Lobby_StagingHost()) st.lastPacketValue = Bytes_F32(data + 2);
        st.gameBegun = true;
        g_commands.staging.SetInGame(from);
        return;
    }
    if (size < 2) return;
    const char a = static_cast<char>(data[0]), b = static_cast<char>(data[1]);
    // Host-only codes are checked before the name lookup, so nothing from another sender reaches
    // the branches below.
    if (HostsWord(a, b) && from != Lobby_StagingHost()) {
        Debug_Trace("lobby: a %c%c of %d bytes from %u dropped: only the host gives it\n", a, b, size,
                    static_cast<unsigned>(from));
        return;
    }
    const char* name = NameOf(g_commands.staging, from);
    if (a == 'P' && b == 'C') {
        // A file check is answered whoever asks; chat from a muted player is not shown.
        const std::string text = ChatText(data, size);
        // The file check is tried first; text that is not one falls through to ordinary chat.
        if (Lobby_FileCheck(st.chat, name, text, Net_GetSessionHandle(), Net_GetLocalPlayerId())) return;
        if (!g_commands.staging.IsMuted(from)) StagingLine(std::string(1, '<').append(name).append("> ").append(text));
    } else if (a == 'p' && b == 'S') {
        if (!g_commands.staging.IsMuted(from)) StagingLine(std::string("<From: ").append(name).append("> ").append(ChatText(data, size)));
    } else if (a == 'K' && b == 'K') {
        // status 1 follows "KK" and status 2 "AK", both only from the host.
        st.status = 1;
    } else if (a == 'A' && b == 'K') {
        st.status = 2;
    } else if (a == 'G' && b == 'S') {
        st.gameStart = true;
    } else if (a == 'N' && b == 'L') {
        g_commands.staging.SetReady(from);
    } else if (a == 'n' && b == 'n') {
        g_commands.staging.ClearReady(from);
    } else if (a == 'S' && b == 'L') {
        if (cut(6)) return;
        // Every player in a game under way greets a newcomer with one; each marks only its sender
        // launched, and the launch's value (the mission's checksum) is the host's.
        if (from == Lobby_StagingHost()) st.lastLaunchValue = Bytes_U32(data + 2);
        st.gameBegun = true;
        g_commands.staging.SetLaunched(from);
    } else if (a == 'P' && b == 'O') {
        if (cut(6)) return;
        if (from == Lobby_StagingHost()) st.lastPacketValue = Bytes_F32(data + 2);
        st.gameBegun = true;
        g_commands.staging.SetInGame(from);
    } else if (g_commands.system && (a == 'A' || a == 'K') && b == 'S') {
        // The kicked player's id is read only from a message that holds it.
        if (size < 4) {
            Debug_Trace("lobby: a %c%c of %d bytes dropped\n", a, b, size);
            return;
        }
        const char* kicked = NameOf(g_commands.staging, Bytes_U16(data + 2));
        StagingLine(a == 'A' ? Named("host_autokicked", "Host auto-kicked player %s", kicked)
                             : Named("host_kicked", "Host kicked player %s", kicked));
    } else if (g_commands.system && a == 'L' && b == 'S') {
        StagingLine(Text("host_locked", "Host locked the game"));
    } else if (g_commands.system && a == 'U' && b == 'S') {
        StagingLine(Text("host_unlocked", "Host unlocked the game"));
    }
}

namespace {

// Whether the staging room has a use for the message (the codes Lobby_StagingMessage reads).
// The rest belongs to the game: its start-up handshake, pings, spawn points, scores, player data,
// players coming and going.
bool RoomTakes(uint16_t from, const uint8_t* data, int size) {
    // Must list the same codes Lobby_StagingMessage reads, or the game would get room messages or
    // lose its own. An empty message counts as taken, so nothing is kept for it.
    if (size < 1) return true;  // nothing in it to keep
    if (from == 0) {
        if (size < 2 || data[0] != 'd') return false;
        if (data[1] == '7' || data[1] == '9') return true;
        return data[1] == '8' && size >= kDpDataNoticeHeader && Bytes_U16(data + 8) == kKeyGameSettings;
    }
    if (data[0] == '_' || data[0] == '*') return true;  // the game drops an update outside play anyway
    if (size < 2) return false;
    static constexpr const char* kTaken[] = {"PC", "pS", "KK", "AK", "GS", "NL", "nn",
                                             "SL", "PO", "AS", "KS", "LS", "US"};
    // Any two-byte code not listed is left for the game.
    for (const char* code : kTaken)
        if (data[0] == code[0] && data[1] == code[1]) return true;
    return false;
}

// Keeps a message for the game; true when the oldest kept one had to go for it.
bool KeepForGame(uint16_t from, uint16_t to, const uint8_t* data, int size) {
    // Keeps at most kLobbyKeptMax messages, dropping the oldest to make room for the newest.
    auto& kept = g_commands.stagingState.kept;
    const bool full = kept.size() >= kLobbyKeptMax;
    if (full) kept.pop_front();
    kept.push_back({from, to, std::vector<uint8_t>(data, data + size)});
    return full;
}

}  // namespace

bool Lobby_TakeKept(uint16_t* from, uint16_t* to, void* buffer, uint32_t* size) {
    auto& kept = g_commands.stagingState.kept;
    if (kept.empty()) return false;
    const LobbyStagingState::Kept& m = kept.front();
    if (from) *from = m.from;
    if (to) *to = m.to;
    // Copies at most *size bytes: a 100-byte message into a 64-byte buffer gives 64 and the rest
    // is lost, as the message is always removed. With no buffer, *size becomes 0.
    const uint32_t n = std::min<uint32_t>(size ? *size : 0, static_cast<uint32_t>(m.data.size()));
    if (buffer && n) std::memcpy(buffer, m.data.data(), n);
    if (size) *size = buffer ? n : 0;
    kept.pop_front();
    return true;
}

void Lobby_ForgetKept() { g_commands.stagingState.kept.clear(); }

void Lobby_PumpMessages() {
    // Runs only while the staging room is active and a session exists.
    if (g_commands.pumping || !g_commands.stagingState.active) return;
    DpHandle* handle = Net_GetSessionHandle();
    if (!handle) return;
    // Set before any message is read, since handling a message can lead back here; cleared only
    // after the loop.
    g_commands.pumping = true;
    // A player who joins a game already under way sees it launched from the start.
    if (!g_commands.stagingState.gameBegun && Net_GetGameLaunched(handle)) g_commands.stagingState.gameBegun = true;
    uint8_t buffer[1024];
    int empty = 0, dropped = 0;
    // Reads until three no-message answers come in a row; each real message restarts the count. A
    // lost session or server sets its flag and stops; any other error just stops.
    while (empty < 3) {
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        const int result = NetLib().receive(handle, &from, &to, 0, buffer, &size);
        if (result == kDpNoMessage) {
            ++empty;
            continue;
        }
        if (result == kDpSessionLost) {
            g_commands.stagingState.modemSilent = true;
            break;
        }
        if (result == kDpServerLost) {
            g_commands.stagingState.hostSilent = true;
            break;
        }
        if (result != kDpOk) break;
        empty = 0;
        // A size reported larger than the buffer is cut to what the buffer holds.
        const int length = static_cast<int>(std::min<uint32_t>(size, sizeof buffer));
        // Once the game has begun, what the room has no use for is the game's.
        const bool forGame = g_commands.stagingState.gameBegun && !RoomTakes(from, buffer, length);
        // forGame was judged before this call, so a message that sets gameBegun is not itself
        // judged by the new state.
        Lobby_StagingMessage(from, buffer, length);
        if (forGame && KeepForGame(from, to, buffer, length)) ++dropped;
    }
    if (dropped)
        Debug_Trace("lobby: %d messages kept for the game dropped, the oldest: over %zu kept\n", dropped, kLobbyKeptMax);
    g_commands.pumping = false;
}

namespace {
void OnStagingPlayer(void*, const DpPlayerRecord* player) {
    if (player && player->id != kDpNoPlayer) g_commands.staging.Add(player->id, player->name);
}

// The joined game's players into the staging list before a mute flag is read or set.
void EnumerateStaging() {
    // Adds every player the library lists to the staging list; existing entries keep their mute
    // flags, and players who left are not removed here.
    DpHandle* handle = Net_GetSessionHandle();
    if (!handle) return;
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    NetLib().getSessionDesc(handle, desc, &size);
    NetLib().enumPlayersEx(handle, desc, OnStagingPlayer, nullptr, 0);
}
}  // namespace

// The list is refreshed first so a player not yet listed can be read or muted; without a session
// the list is used as it stands.
bool Net_IsMuted(uint16_t player) {
    EnumerateStaging();
    return g_commands.staging.IsMuted(player);
}

void Net_Mute(uint16_t player) {
    EnumerateStaging();
    g_commands.staging.Mute(player);
}

void Net_Unmute(uint16_t player) {
    EnumerateStaging();
    g_commands.staging.Unmute(player);
}

namespace {
// Up to length bytes, stopping early at a terminator; null text or a non-positive length gives an
// empty string.
std::string Within(const char* text, int length) {
    if (!text || length <= 0) return {};
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

void GameChatLine(uint16_t sender, const char* name, const char* text, int length) {
    // Library notices (sender 0) are shown without a name and are never muted.
    if (sender != 0 && Net_IsMuted(sender)) return;
    const std::string body = Within(text, length);
    if (sender == 0) Print(g_commands.gameChat, "%s", body.c_str());
    else Print(g_commands.gameChat, "<%s> %s", name ? name : "", body.c_str());
}

void GameWhisper(uint16_t sender, const char* name, const char* text, int length) {
    if (Net_IsMuted(sender)) return;
    Print(g_commands.gameChat, "<From %s> %s", name ? name : "", Within(text, length).c_str());
}
}  // namespace

void Lobby_InstallGameChat(LobbyTextSink window) {
    // The chat handlers are set together with the sink; removing the game chat clears all three.
    g_commands.gameChat = std::move(window);
    Net_Handlers().lobbyChat = GameChatLine;
    Net_Handlers().lobbyWhisper = GameWhisper;
}

void Lobby_RemoveGameChat() {
    g_commands.gameChat = nullptr;
    Net_Handlers().lobbyChat = nullptr;
    Net_Handlers().lobbyWhisper = nullptr;
}

// ---- rows, the host test and the selected row's actions -----------------------------------------

std::string LobbyPlayerList::RowText(const PlayerEntry& e, uint16_t local) const {
    // Rows are cut to 127 characters. Game rows and the local player's room row show the name
    // only, other room rows add ping and loss; staging rows show name, team and vehicle, adding
    // ping and loss for others.
    char row[128];
    const bool own = e.id == local;
    if (kind == Kind::Game || (kind == Kind::Room && own)) {
        std::snprintf(row, sizeof row, "%s", e.name.c_str());
    } else if (kind == Kind::Room) {
        std::snprintf(row, sizeof row, "%s %ld %d", e.name.c_str(), static_cast<long>(e.ping), static_cast<int>(e.loss));
    } else {
        const char* vehicle = reinterpret_cast<const char*>(e.blob + 1);
        const std::string v(vehicle, strnlen(vehicle, sizeof e.blob - 1));
        if (own) std::snprintf(row, sizeof row, "%s %d %s", e.name.c_str(), e.blob[0], v.c_str());
        else
            std::snprintf(row, sizeof row, "%s %d %s %ld %d", e.name.c_str(), e.blob[0], v.c_str(),
                          static_cast<long>(e.ping), static_cast<int>(e.loss));
    }
    return row;
}

void LobbyPlayerList::Refill(uint16_t local) const {
    // Without a box nothing happens; otherwise every row is rebuilt, and a selection out of range
    // is shown as none.
    if (!box) return;
    box->Clear();
    for (const PlayerEntry& e : entries) box->Add(RowText(e, local), e.id);
    box->Select(selected >= 0 && selected < static_cast<int>(entries.size()) ? selected : -1);
}

bool LobbyPlayerList::LowestId(uint16_t id) const {
    // True for an empty list, and for an id lower than every listed one even when it is not itself
    // listed.
    for (const PlayerEntry& e : entries)
        if (e.id < id) return false;
    return true;
}

bool LobbyPlayerList::IsHost(uint16_t id) const {
    // Game lists judge by the lowest listed id; other kinds use their own host hook, or Net_IsHost
    // when none is set.
    if (kind == Kind::Game) return LowestId(id);
    if (isHost) return isHost(id);
    return Net_IsHost();
}

PlayerEntry* LobbyPlayerList::SelectedPlayer() {
    if (selected < 0 || selected >= static_cast<int>(entries.size())) return nullptr;
    return &entries[static_cast<size_t>(selected)];
}

void LobbyPlayerList::WhisperSelected(std::string& entry, DpHandle* handle, uint16_t local) {
    PlayerEntry* to = SelectedPlayer();
    // With nothing selected the typed text stays in the entry; otherwise it is cut to 243
    // characters and the entry cleared.
    if (!to) return;
    const std::string text = entry.substr(0, kChatMessageMax - 1);
    entry.clear();
    Net_SendChatText(text.c_str(), handle, local, to->id);
    Print(chat, "<%s: %s> %s", Text("to_message", "To").c_str(), to->name.c_str(), text.c_str());
}

void LobbyPlayerList::KickSelected(uint16_t local) {
    PlayerEntry* who = SelectedPlayer();
    // Only the host kicks, and never himself; the line is printed before the kick is sent.
    if (!who || who->id == local || !IsHost(local)) return;
    const uint16_t id = who->id;
    Print(chat, "%s", Named("kicked", "Kicked %s", who->name.c_str()).c_str());
    Net_Kick(id);
}

void LobbyPlayerList::ToggleMuteSelected() {
    PlayerEntry* who = SelectedPlayer();
    if (!who) return;
    // No host check: muting is the local player's own choice and only hides chat here.
    who->muted = !who->muted;
    Refill(Net_GetLocalPlayerId());
}

bool LobbyPlayerList::FetchInfo(DpHandle* handle) {
    PlayerEntry* who = SelectedPlayer();
    if (!who) return false;
    // Info already fetched is reused; a failed fetch or decode stores nothing, so the next call
    // tries again.
    if (who->info) return true;
    constexpr uint32_t kInfoBuffer = 262144;
    std::vector<uint8_t> buffer(kInfoBuffer);
    uint32_t size = kInfoBuffer;
    const int result = getData ? getData(handle, who->id, kPlayerInfoKey, buffer.data(), &size)
                               : NetLib().getPlayerData(handle, who->id, kPlayerInfoKey, buffer.data(), &size, 0);
    // A reported size past the buffer is refused as well as a failed call.
    if (result != kDpOk || size > kInfoBuffer) return false;
    auto info = std::make_shared<PlayerInfo>();
    if (!PlayerInfo_Decode(buffer.data(), size, info.get())) return false;
    who->info = std::move(info);
    return true;
}

const char* LobbyPlayerList::InfoEmail() {
    const PlayerEntry* who = SelectedPlayer();
    // Each info text is null until a player is selected and his info fetched.
    return who && who->info ? who->info->email.c_str() : nullptr;
}
const char* LobbyPlayerList::InfoWebPage() {
    const PlayerEntry* who = SelectedPlayer();
    return who && who->info ? who->info->web.c_str() : nullptr;
}
const char* LobbyPlayerList::InfoDescription() {
    const PlayerEntry* who = SelectedPlayer();
    return who && who->info ? who->info->description.c_str() : nullptr;
}
