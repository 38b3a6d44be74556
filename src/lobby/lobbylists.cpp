/*
 * Keeps the lobby's list of rooms or games, built from the session descriptions that listing
 * passes report, and draws it into a LobbyListBox. Each pass runs BeginPass, which ages every
 * entry, then Report once per description, then EndPass, which drops the entries that were not
 * seen. For rooms, Report also scores each reported room as a merge candidate. EndPass then counts
 * down, and once the count runs out it joins the best room or asks for a room of its own.
 * JoinSelected and CheckJoinGame vet the chosen row before it is opened.
 */
#include "lobby/lobbylists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/netlib/netlib.h"
#include "platform/printable.h"

namespace {

// Byte offsets and sizes of the fields read from a session description: key, maximum and current
// players, flags, the 32-byte name, the 10-byte mission and password, and the attribute word.
constexpr int kKeyAt = 15, kMaxAt = 17, kCurrentAt = 19, kFlagsAt = 21, kNameAt = 23, kNameSize = 32;
constexpr int kMissionAt = 55, kMissionSize = 10, kPasswordAt = 65, kPasswordSize = 10, kAttributeAt = 79;

// How many passes EndPass waits before its first merge decision: none for transports 0 and 3, five
// for any other.
int InitialCountdown(int transport) { return transport == 0 || transport == 3 ? 0 : 5; }

}  // namespace

// Accepts only 1 to 10 letters, digits or underscores, so no dot, slash or other character reaches
// a file name built from it.
bool Lobby_MissionNameSafe(const std::string& name) {
    if (name.empty() || name.size() > size_t(kMissionSize)) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// "multDM01.qmn" passes when the cache holds it. "a.qmn.qmn" fails, because its stem "a.qmn" holds
// a dot.
bool Lobby_MissionFileExists(const std::string& file) {
    const size_t dot = file.rfind(".qmn");
    return dot != std::string::npos && dot + 4 == file.size() && Lobby_MissionNameSafe(file.substr(0, dot)) &&
           Cache_ItemExists(file.c_str()) != 0;
}

// Replaces each byte outside 0x20..0x7E with '?', multi-byte characters included, one '?' per
// byte.
std::string Lobby_Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

void LobbySessionList::Error(const std::string& text) const {
    if (screen) Shell_ErrorPopup(screen, "%s", Lobby_Printable(text).c_str());
    else Debug_Trace("lobby: %s\n", Lobby_Printable(text).c_str());
}

uint16_t SessionEntry::Key() const { return Bytes_U16(desc + kKeyAt); }
int16_t SessionEntry::MaxPlayers() const { return static_cast<int16_t>(Bytes_U16(desc + kMaxAt)); }
int16_t SessionEntry::CurrentPlayers() const { return static_cast<int16_t>(Bytes_U16(desc + kCurrentAt)); }
// The automatic flag is bit 1 of the attribute word. Private means any non-zero first password
// byte.
bool SessionEntry::Automatic() const { return (Bytes_U32(desc + kAttributeAt) & 2u) != 0; }
bool SessionEntry::Joinable() const { return (desc[kFlagsAt] & 0x04) != 0; }
bool SessionEntry::Private() const { return desc[kPasswordAt] != 0; }
std::string SessionEntry::Name() const {
    // Another machine's choice: shown as every name from another machine is.
    return Text_Printable(reinterpret_cast<const char*>(desc + kNameAt), kNameSize);
}

// Restores the merge state only; entries and selection stay. A best distance of 0x7FFF loses to
// any real one.
void LobbySessionList::Reset() {
    mergeCountdown = InitialCountdown(transport);
    roomState = 0;
    joinedKey = bestKey = 0;
    bestDistance = 0x7FFF;
    pendingMerge = false;
}

void LobbySessionList::Clear() {
    Reset();
    entries.clear();
    selected = -1;
    if (box) box->Clear();
}

// A room row reads like "P Hall 3 8". A game row adds 'S' when the top bit of the mission's first
// byte is set. snprintf cuts long names to the 96-byte row.
std::string LobbySessionList::RowText(const SessionEntry& e) const {
    char row[96];
    const char priv = e.Private() ? 'P' : ' ';
    if (rooms_)
        std::snprintf(row, sizeof row, "%c %s %d %d", priv, e.Name().c_str(), e.CurrentPlayers(), e.MaxPlayers());
    else
        std::snprintf(row, sizeof row, "%c %c %s %d %d", priv, (e.desc[kMissionAt] & 0x80) ? 'S' : ' ', e.Name().c_str(),
                      e.CurrentPlayers(), e.MaxPlayers());
    return row;
}

// Rebuilds every row, with the key as item data. A selection outside the entries is shown as none.
void LobbySessionList::Refill() const {
    if (!box) return;
    box->Clear();
    for (const auto& e : entries) box->Add(RowText(*e), e->Key());
    box->Select(selected >= 0 && selected < static_cast<int>(entries.size()) ? selected : -1);
}

// An entry that goes unreported for kLobbyMissedPasses passes reaches age 0 here and is dropped by
// EndPass.
void LobbySessionList::BeginPass() {
    for (auto& e : entries) --e->age;
    bestKey = 0;
    bestDistance = 0x7FFF;
    passSawJoined = false;
}

// A reported key refreshes its entry's age and description. A kicked entry with that key is erased
// instead, and the loop goes on, so the report comes back as a new row at the end.
void LobbySessionList::Report(const uint8_t desc[kLobbyDescSize]) {
    SessionEntry reported;
    std::memcpy(reported.desc, desc, kLobbyDescSize);
    const uint16_t key = reported.Key();
    bool found = false;
    for (size_t i = 0; i < entries.size();) {
        SessionEntry& e = *entries[i];
        if (e.Key() != key) {
            ++i;
            continue;
        }
        if (e.kicked) {
            // The room the player was kicked out of goes; it comes back as a new, unselected row.
            entries.erase(entries.begin() + static_cast<long>(i));
            if (selected == static_cast<int>(i)) selected = -1;
            else if (selected > static_cast<int>(i)) --selected;
            continue;
        }
        e.age = kLobbyMissedPasses;
        std::memcpy(e.desc, desc, kLobbyDescSize);
        found = true;
        break;
    }
    if (!found) entries.push_back(std::make_unique<SessionEntry>(reported));
    Refill();
    if (!rooms_) return;

    // Merge scoring. The joined room counts as seen for the whole pass once it was reported in it.
    if (!pendingMerge || key == joinedKey) passSawJoined = true;
    // distance = |max/2 - current|. For example, max 8 and current 3 give |4 - 3| = 1, so rooms
    // near half full score best.
    const int max = reported.MaxPlayers(), cur = reported.CurrentPlayers();
    const int distance = std::abs(max / 2 - cur);
    // While the lobby is in a room, scoring stops unless that room is still listed, automatic, and
    // holds at most one player.
    if (joinedKey != 0) {
        const SessionEntry* joined = Find(joinedKey);
        if (!joined || joined->CurrentPlayers() > 1 || !joined->Automatic()) return;
    }
    if (joinedKey == 0 && key == returnKey && cur < max && !reported.Private()) {
        bestDistance = -1;  // before every other room
        bestKey = key;
        return;
    }
    // A room is a candidate only when it is automatic and not full. Ties go to the lower key
    // compared as signed 16-bit.
    if (!reported.Automatic() || cur >= max) return;
    if (distance < bestDistance ||
        (distance == bestDistance && (bestKey == 0 || static_cast<int16_t>(key) < static_cast<int16_t>(bestKey)))) {
        bestDistance = distance;
        bestKey = key;
    }
}

// Drops the entries whose age reached 0 and shifts the selection to match, then redraws once if
// anything went.
void LobbySessionList::EndPass() {
    bool removed = false;
    for (size_t i = 0; i < entries.size();) {
        if (entries[i]->age > 0) {
            ++i;
            continue;
        }
        entries.erase(entries.begin() + static_cast<long>(i));
        if (selected == static_cast<int>(i)) selected = -1;
        else if (selected > static_cast<int>(i)) --selected;
        removed = true;
    }
    if (removed) Refill();
    // Merging runs only for the rooms list and only while roomState is 0, which JoinSelected
    // leaves at 5 after an attempt and Reset restores after a failed one.
    if (!rooms_ || roomState != 0) return;
    // With a count of 5, passes 1 to 5 bring it to 0 and pass 6 decides. A pending merge counts
    // only the passes that reported the joined room.
    if (mergeCountdown >= 1) {
        if (!pendingMerge || passSawJoined) --mergeCountdown;
        return;
    }
    pendingMerge = false;
    // A room that has gained company since it was reported is kept: leaving it would break up
    // the room its newcomer just joined.
    const SessionEntry* joined = joinedKey ? Find(joinedKey) : nullptr;
    const bool keepRoom = joined && (joined->CurrentPlayers() > 1 || !joined->Automatic());
    // The selection moves to the best room and JoinSelected runs. The merge line prints only when
    // the lobby was in a room and the join left joinedKey set.
    if (bestKey != 0 && bestKey != joinedKey && !keepRoom) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->Key() == bestKey) selected = static_cast<int>(i);
        const bool wasInRoom = joinedKey != 0;
        JoinSelected();
        if (wasInRoom && joinedKey != 0) Lobby_Line(Net_Text("system_best", "<system> merging with the best lobby found "));
    }
    // A room of its own only for a lobby in none: one in a room that has company scores no
    // candidate, and making a room would close the one it is in and leave the company behind.
    if (bestKey == 0 && mergeCountdown == 0 && joinedKey == 0) createRequest = true;
    // Setting -1 makes createRequest fire at most once, while later passes may still merge.
    if (mergeCountdown == 0) mergeCountdown = -1;
}

// An invalid selection snaps to the first row, so the result is null only for an empty list.
SessionEntry* LobbySessionList::Selected() {
    if (entries.empty()) return nullptr;
    if (selected < 0 || selected >= static_cast<int>(entries.size())) selected = 0;
    return entries[static_cast<size_t>(selected)].get();
}

SessionEntry* LobbySessionList::Find(uint16_t key) {
    for (auto& e : entries)
        if (e->Key() == key) return e.get();
    return nullptr;
}

void LobbySessionList::MarkKicked() {
    if (selected >= 0 && selected < static_cast<int>(entries.size())) entries[static_cast<size_t>(selected)]->kicked = true;
}

// Without a screen, or when the prompt is cancelled, the row is deselected. The check text is made
// from the typed password and the session's name.
bool LobbySessionList::PasswordMatches(SessionEntry& entry) {
    std::string password;
    if (!screen || !LobbyPopup_Password(screen, &password)) {
        Deselect();
        return false;
    }
    char check[16] = {};
    Net_MakePasswordCheck(password.c_str(), check, entry.Name().c_str());
    // A hidden password gets the typed check written into the entry's 10-byte field, zero-padded,
    // so the join carries it.
    if (entry.desc[kPasswordAt] == kDpHiddenPassword) {
        // The session's host keeps its check text to itself and has the joiner prove that it
        // holds the same: the join carries the typed one, and a wrong one is refused there.
        std::memset(entry.desc + kPasswordAt, 0, kPasswordSize);
        std::memcpy(entry.desc + kPasswordAt, check, std::min<size_t>(std::strlen(check), kPasswordSize));
        return true;
    }
    if (std::strncmp(check, reinterpret_cast<const char*>(entry.desc + kPasswordAt), kPasswordSize) != 0) {
        Error(Net_ErrorText("incorrect_pass", "Incorrect password"));
        Deselect();
        return false;
    }
    return true;
}

// Refuses the room already joined. A failed open clears the key, the selection and the merge
// state. The chat is cleared either way.
bool LobbySessionList::JoinSelected() {
    if (selected < 0 || selected >= static_cast<int>(entries.size())) return false;
    SessionEntry& entry = *entries[static_cast<size_t>(selected)];
    if (entry.Key() == joinedKey) return false;
    if (entry.Private() && !PasswordMatches(entry)) return false;
    joinedKey = entry.Key();
    returnKey = 0;
    roomState = 5;
    const bool opened = Lobby_OpenRoom(*this, entry.desc);
    if (!opened) {
        joinedKey = 0;
        Deselect();
        Reset();
    }
    if (chat) chat->Clear();
    return opened;
}

// Checks in order the mission file, the joinable flag, fullness, then the password. The first
// failure shows its error and deselects the row.
SessionEntry* LobbySessionList::CheckJoinGame() {
    if (selected < 0 || selected >= static_cast<int>(entries.size())) return nullptr;
    SessionEntry& entry = *entries[static_cast<size_t>(selected)];
    auto refuse = [&](const std::string& text) {
        Error(text);
        Deselect();
        return nullptr;
    };
    std::string mission;
    for (int i = 0; i < kMissionSize; ++i) {
        // The top bit is masked off each mission byte, and the name ends at the first zero or
        // after 10 bytes.
        const char c = static_cast<char>(entry.desc[kMissionAt + i] & 0x7F);
        if (!c) break;
        mission += c;
    }
    mission += ".qmn";
    if (!Lobby_MissionFileExists(mission))
        return refuse(Net_FillPattern(Net_ErrorText("missing_map", "Mission %s not found"), mission));
    if (!entry.Joinable()) return refuse(Net_ErrorText("game_locked", "Game Locked"));
    if (entry.CurrentPlayers() >= entry.MaxPlayers()) return refuse(Net_ErrorText("game_full", "Game Full"));
    if (entry.Private() && !PasswordMatches(entry)) return nullptr;
    return &entry;
}
