/*
 * Parses what the user types in the lobby chat box. Slash commands change settings, list, message,
 * mute or kick players, or lock the game, and any other line is sent as chat to every other player
 * in the list. Players are named either by the longest matching name at the start of the text or
 * as "#n", which maps to the id n*4+40, the reverse of the "/players" listing. LobbyPlayerList
 * keeps each id once, with a mute flag. The staging list behind the Net_ mute calls is refilled
 * from the session before each mute read or change.
 */
#include "net/lobbycommands.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/checksum.h"
#include "core/helpers.h"
#include "interface/inputmap.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "net/sessiondesc.h"
#include "platform/net.h"

namespace {

constexpr size_t kEntryMax = 290;
constexpr int kChatMessageMax = 244;  // "PC", the text, its terminator
// 16373*4+40 = 65532 fits in 16 bits, but 16374*4+40 = 65536 does not.
constexpr int kMaxNumber = 16373;     // the largest n whose id n * 4 + 40 fits 16 bits
// A Net_Send result that means the outgoing queue is full.
constexpr int kQueueFull = 3;

bool g_system = true;
LobbyPlayerList g_staging;

std::string Text(const char* key, const char* english) {
    char text[kLabelMaxChars + 1];
    return LabelMap_GetLabel("multi_message", key, text) ? std::string(text) : std::string(english);
}

void Print(const LobbyTextSink& window, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(const LobbyTextSink& window, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Output past the buffer is cut rather than overrunning it.
    std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (window) window(std::string(line) + "\r\n");
}

// The command at the start of the line, in any case; rest is what follows it.
bool Command(const std::string& line, const char* command, const char** rest = nullptr) {
    const size_t n = std::strlen(command);
    // The comparison ignores case, so "/HELP" matches "/help".
    if (line.size() < n || Text_CompareNoCaseN(line.c_str(), command, n) != 0) return false;
    if (rest) *rest = line.c_str() + n;
    return true;
}
bool Exactly(const std::string& line, const char* command) {
    // The whole line must be the command, ignoring case, so "/players x" does not match
    // "/players".
    return line.size() == std::strlen(command) && Command(line, command);
}

const char* NameOf(LobbyPlayerList& list, uint16_t id) {
    const PlayerEntry* e = list.Find(id);
    return e ? e->name.c_str() : "";
}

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

bool SessionEnded() { return Net_Globals().sessionClosed != 0 || Net_GetSessionHandle() == nullptr; }

void Chat(const LobbyTextSink& window, const std::string& line, DpHandle* handle, uint16_t local, const char* ownName,
          LobbyPlayerList& list) {
    // The rest of the array is zeroed, so the byte after the copied text is always a terminator.
    uint8_t message[kChatMessageMax] = {'P', 'C'};
    // At most 241 characters are copied, which leaves room for the tag and the terminator.
    const size_t length = std::min(line.size(), static_cast<size_t>(kChatMessageMax - 3));
    std::memcpy(message + 2, line.data(), length);
    const int size = static_cast<int>(length) + 3;
    const std::string full = Text("send_buffer_full", "<error> Send buffer full, message not sent.");
    for (PlayerEntry& e : list.entries) {
        // The line is shown here below; the local player is not sent its own.
        if (e.id == local) continue;
        const int result = Net_Send(handle, local, e.id, 1, message, size);
        // The full-queue warning is printed only when a player's result changes to full, so a run
        // of full sends gives one line per player.
        if (result == kQueueFull && e.lastSendResult != kQueueFull) Print(window, "(%s) %s", e.name.c_str(), full.c_str());
        e.lastSendResult = result;
    }
    Print(window, "<%s> %s", ownName ? ownName : "", line.c_str());
}

}  // namespace

PlayerEntry* LobbyPlayerList::Find(uint16_t id) {
    for (PlayerEntry& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

PlayerEntry* LobbyPlayerList::Add(uint16_t id, const char* name) {
    // A known id returns its existing entry unchanged, keeping its name and mute flag.
    if (PlayerEntry* known = Find(id)) return known;
    PlayerEntry e;
    e.id = id;
    // A null name is stored as an empty name, and a longer name is cut to kDpMaxName characters.
    e.name = name ? std::string(name).substr(0, kDpMaxName) : std::string();
    entries.push_back(e);
    return &entries.back();
}

bool LobbyPlayerList::Remove(uint16_t id) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->id == id) {
            entries.erase(it);
            return true;
        }
    return false;
}

// Mute and Unmute return true only when the flag actually changes, and callers print only in that
// case.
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

uint16_t Lobby_ParsePlayer(const LobbyPlayerList& list, const char* text, const char** rest) {
    const char* p = text ? text : "";
    while (*p == ' ') ++p;
    if (rest) *rest = p;
    // "#7 hi" gives the id 7*4+40 = 68 and leaves rest at "hi". "#" or "#-" alone gives no player,
    // and a negative number fails the range check.
    if (*p == '#') {
        const char* digits = p + 1;
        const char* end = digits;
        if (*end == '-') ++end;
        while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
        if (end == digits || (end == digits + 1 && *digits == '-')) return kDpNoPlayer;
        // Long enough numbers are refused before they can overflow.
        if (end - digits > 6) return kDpNoPlayer;
        const long n = std::strtol(digits, nullptr, 10);
        if (n < 0 || n > kMaxNumber) return kDpNoPlayer;
        const char* after = end;
        while (*after && *after != ' ') ++after;
        while (*after == ' ') ++after;
        if (rest) *rest = after;
        return static_cast<uint16_t>(n * 4 + 40);
    }
    // The name must match exactly at the start of the text and is case-sensitive. The longest
    // match wins, so with "Bob" and "Bobby" known, "Bobby hi" picks Bobby.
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
    // The entry is cut to 290 characters and always cleared, even when the line is empty or a
    // command fails.
    const std::string line = entry.substr(0, kEntryMax);
    entry.clear();
    if (line.empty()) return;
    const char* rest = nullptr;
    if (Exactly(line, "/help")) {
        Help(window);
    } else if (Exactly(line, "/system") || Exactly(line, "/system on")) {
        g_system = true;
        Print(window, "%s", Text("system_on", "Show system messages").c_str());
    } else if (Exactly(line, "/nosystem") || Exactly(line, "/system off")) {
        g_system = false;
        Print(window, "%s", Text("system_off", "Hide system messages").c_str());
    } else if (Exactly(line, "/players")) {
        for (const PlayerEntry& e : list.entries) Print(window, "#%d: %s", (e.id - 40) / 4, e.name.c_str());
    } else if (Command(line, "/msg ", &rest)) {
        const char* text = nullptr;
        const uint16_t to = Lobby_ParsePlayer(list, rest, &text);
        // Sending to oneself, to an unknown player or with no text is ignored silently.
        if (to == kDpNoPlayer || to == local || !text || !*text) return;
        Net_SendChatText(text, handle, local, to);
        Print(window, "<%s: %s> %s", Text("to_message", "To").c_str(), NameOf(list, to), text);
    } else if (Command(line, "/mute ", &rest) || Command(line, "/unmute ", &rest)) {
        // This tells mute from unmute, because only "/mute " has already matched the line.
        const bool mute = Command(line, "/mute ");
        const uint16_t who = Lobby_ParsePlayer(list, rest, nullptr);
        if (who == kDpNoPlayer || who == local || !list.Find(who)) return;
        if (mute && list.Mute(who)) Print(window, Text("muted", "Muted %s").c_str(), NameOf(list, who));
        if (!mute && list.Unmute(who)) Print(window, Text("unmuted", "Un-muted %s").c_str(), NameOf(list, who));
    } else if (Command(line, "/kick ", &rest) || Exactly(line, "/kick")) {
        if (!Net_IsHost()) {
            Print(window, "%s", Text("only_host_kick", "Only the host can kick").c_str());
            return;
        }
        // A "/kick" or "/kick " with no player after it is ignored, after the host check.
        if (line.size() < 7) return;
        const uint16_t who = Lobby_ParsePlayer(list, rest, nullptr);
        if (who == kDpNoPlayer || who == local) return;
        Net_Kick(who);
        Print(window, Text("kicked", "Kicked %s").c_str(), NameOf(list, who));
    } else if (Exactly(line, "/version")) {
        Print(window, "Build: %s", "Thu 02/14/2008");
        Print(window, "Check CRC: %08x", CRC32_CheckList(0));
    } else if (Exactly(line, "/lock") || Exactly(line, "/unlock")) {
        const bool lock = Exactly(line, "/lock");
        // Nothing happens once the session is closed or has no handle.
        if (SessionEnded()) return;
        if (!Net_IsHost()) {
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

bool Lobby_SystemMessagesShown() { return g_system; }
void Lobby_SetSystemMessages(bool on) { g_system = on; }
LobbyPlayerList& Lobby_StagingPlayers() { return g_staging; }

void Lobby_ResetForTests() {
    g_system = true;
    g_staging.Clear();
}

namespace {
void OnStagingPlayer(void*, const DpPlayerRecord* player) {
    // Add keeps players already listed, so refilling keeps their mute flags.
    if (player && player->id != kDpNoPlayer) g_staging.Add(player->id, player->name);
}

// The joined game's players into the staging list before a mute flag is read or set.
void EnumerateStaging() {
    DpHandle* handle = Net_GetSessionHandle();
    if (!handle) return;
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    dpGetSessionDesc(handle, desc, &size);
    // The player callback adds each enumerated player to the staging list.
    dpEnumPlayersEx(handle, desc, OnStagingPlayer, nullptr, 0);
}
}  // namespace

bool Net_IsMuted(uint16_t player) {
    EnumerateStaging();
    return g_staging.IsMuted(player);
}

void Net_Mute(uint16_t player) {
    EnumerateStaging();
    g_staging.Mute(player);
}

void Net_Unmute(uint16_t player) {
    EnumerateStaging();
    g_staging.Unmute(player);
}

void Net_UnmuteAll() {
    // Clears only the players already known to the staging list; it does not refill the list
    // first.
    for (PlayerEntry& e : g_staging.entries) e.muted = false;
}
