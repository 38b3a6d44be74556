/*
 * Runs the in-game chat from file-level state: the window pointer, the entry and ally fields, the
 * recipient table and its selected slot, the system switch and the line history. Chat_Create makes
 * the window through the ChatWindowCalls table, plus the entry field, whose Enter and up/down
 * callbacks lead to Chat_Entered and Chat_CycleRecipient. Chat_Open rebuilds the recipient table
 * before each use. Chat_Entered either runs a whole-line slash command on the selected recipient
 * or sends the text as chat. Local echoes, notices and lines built by Chat_Message all pass
 * through Chat_AddLine, which filters, colours, records and shows them.
 */
#include "net/netchat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "core/textentry.h"
#include "fun3d/teamrecord.h"
#include "interface/inputmap.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "platform/printable.h"

namespace {

constexpr int kLineMax = 1024;
constexpr int kLibraryNameMax = 100;
constexpr int kTimedFlag = 0x1;  // the window's lines expire; off while the entry is open

MessageWindow* g_window = nullptr;
TextField* g_entry = nullptr;
TextField* g_ally = nullptr;
bool g_visible = true;
bool g_allyVisible = false;
int g_allyMode = 1;
bool g_system = true;
std::deque<std::string> g_history;
ChatRecipient g_recipients[kChatRecipientsMax];
int g_count = 0;
int g_selected = 0;
// English defaults, replaced from the multi_common labels on each Chat_Create.
std::string g_to = "To", g_toAll = "To All: ", g_from = "From", g_broadcast = "Broadcast";

std::string Common(const char* key, const char* english) {
    char text[kLabelMaxChars + 1];
    if (LabelMap_GetLabel("multi_common", key, text)) return text;
    return english;
}

bool Live(TextField* field) { return field && TextField_IsListed(field); }

// The window, unless something freed every window since the chat made it.
MessageWindow* Window() {
    // A window that isListed no longer reports is forgotten rather than destroyed, so later calls
    // skip it.
    if (g_window && !Chat_WindowCalls().isListed(g_window)) g_window = nullptr;
    return g_window;
}

void Close(TextField* field) {
    if (!Live(field)) return;
    TextField_SetFocus(field, false);
    TextField_SetEnabled(field, false);
}

void EntryEnter(TextField*, const char* text) { Chat_Entered(text); }
void EntryUpDown(TextField*, int up) { Chat_CycleRecipient(up); }
void AllyEnter(TextField*, const char* text) { Chat_AllyEntered(text); }

// Slot 0 is always everybody. The session's players follow in first/next order, the local player
// included, up to 30 slots. Example: id 52 named Pilot gets "To Pilot (#3): ", since id is n * 4 +
// 40. snprintf cuts any prefix longer than 26 characters.
void BuildRecipients() {
    g_count = 0;
    std::snprintf(g_recipients[0].prefix, sizeof g_recipients[0].prefix, "%s", g_toAll.c_str());
    g_recipients[0].player = 0;
    g_count = 1;
    const char* name = nullptr;
    int deaths = 0, kills = 0, ping = 0;
    for (uint16_t id = Net_FirstPlayer(&name, &deaths, &kills, &ping); id != kNetNoPlayer && g_count < kChatRecipientsMax;
         id = Net_NextPlayer(&name, &deaths, &kills, &ping)) {
        ChatRecipient& r = g_recipients[g_count++];
        std::snprintf(r.prefix, sizeof r.prefix, "%s %s (#%d): ", g_to.c_str(), name ? name : "",
                      (static_cast<int>(id) - 40) / 4);
        r.player = id;
    }
}

uint16_t SelectedPlayer() { return g_selected > 0 && g_selected < g_count ? g_recipients[g_selected].player : 0; }

const char* NameOr(uint16_t id) {
    const char* name = Net_GetPlayerName(id);
    return name ? name : "";
}

void Notice(const char* key, const char* english, const char* name = nullptr) {
    const std::string text = Net_Text(key, english);
    if (name) {
        char line[kLineMax];
        std::snprintf(line, sizeof line, text.c_str(), name);
        Chat_PrintLocal("%s", line);
    } else {
        Chat_PrintLocal("%s", text.c_str());
    }
}

bool HostOnly(const char* key, const char* english) {
    if (Net_IsHost()) return true;
    Notice(key, english);
    return false;
}

// The echo shows at once: a whisper as "<To name> text", other chat under the sender's own name.
void SendChat(const char* text) {
    const uint16_t to = SelectedPlayer();
    char echo[kLineMax];
    if (to != 0) std::snprintf(echo, sizeof echo, "<%s %s> %s", g_to.c_str(), NameOr(to), text);
    else std::snprintf(echo, sizeof echo, "<%s> %s", NameOr(Net_GetLocalPlayerId()), text);
    Chat_AddLine(Net_GetLocalPlayerId(), echo);
    // Two type bytes lead ("pS" for a whisper, "PC" for everybody), and the text is cut to
    // kMsgChatMax - 3 bytes. The zeroed buffer supplies the zero after the text, which length + 3
    // takes in: "hi" goes out as P, C, h, i, 0.
    uint8_t message[kMsgChatMax] = {};
    message[0] = to != 0 ? 'p' : 'P';
    message[1] = to != 0 ? 'S' : 'C';
    const int length = static_cast<int>(strnlen(text, kMsgChatMax - 3));
    std::memcpy(message + 2, text, static_cast<size_t>(length));
    Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), to, 1, message, length + 3);
}

}  // namespace

void Chat_Create() {
    Chat_Destroy();
    g_history.clear();
    g_to = Common("to", "To");
    g_toAll = Common("toall", "To All: ");
    g_from = Common("from", "From");
    g_broadcast = Common("broadcast", "Broadcast");
    ChatWindowDesc d;
    d.x = 10;
    d.y = 200;
    d.width = 240;
    d.height = 90;
    d.font = "courier";
    d.colour = kChatColourDefault;
    d.lifetime = 15.0f;
    d.flags = kTimedFlag;
    g_window = Chat_WindowCalls().create(d);
    if (g_window) Chat_WindowCalls().setVisible(g_window, g_visible);
    TextFieldDesc e;
    e.x = 10;
    e.y = 300;
    e.width = 240;
    e.flags = 16;
    e.red = e.green = e.blue = 255;
    e.onEnter = EntryEnter;
    e.onUpDown = EntryUpDown;
    g_entry = TextField_Create(e);
    g_count = 0;
    g_selected = 0;
}

void Chat_Destroy() {
    // The game frees every window at its end; one already gone is only forgotten.
    if (g_window && Chat_WindowCalls().isListed(g_window)) Chat_WindowCalls().destroy(g_window);
    g_window = nullptr;
    if (Live(g_entry)) TextField_Destroy(g_entry);
    g_entry = nullptr;
}

void Chat_Reset() {
    Chat_Destroy();
    g_history.clear();
    Chat_DestroyAllyPrompt();
    g_visible = true;
    g_system = true;
    g_allyMode = 1;
    g_count = 0;
    g_selected = 0;
}

void Chat_CreateAllyPrompt() {
    Chat_DestroyAllyPrompt();
    TextFieldDesc a;
    a.x = 10;
    a.y = 300;
    a.width = 480;
    a.red = 255;
    a.onEnter = AllyEnter;
    g_ally = TextField_Create(a);
    g_allyVisible = false;
}

void Chat_DestroyAllyPrompt() {
    if (Live(g_ally)) TextField_Destroy(g_ally);
    g_ally = nullptr;
    g_allyVisible = false;
}

void Chat_Open() {
    // The table is rebuilt on each open, so it follows players joining or leaving. A selection
    // past the new count falls back to everybody.
    BuildRecipients();
    if (g_selected >= g_count) g_selected = 0;
    if (Live(g_entry)) {
        TextField_SetPrefix(g_entry, g_recipients[g_selected].prefix);
        TextField_SetText(g_entry, "");
        TextField_SetEnabled(g_entry, true);
        TextField_SetFocus(g_entry, true);
    }
    // Clearing the timed flag keeps lines from expiring while the user types; Chat_Toggle and
    // Chat_Entered set it again on close.
    if (MessageWindow* w = Window()) Chat_WindowCalls().setFlags(w, kTimedFlag, 0);
}

void Chat_OpenToAll() {
    g_selected = 0;
    Chat_Open();
}

void Chat_Toggle() {
    if (Live(g_entry) && (g_entry->flags & kTextFieldEnabled)) {
        Close(g_entry);
        if (MessageWindow* w = Window()) Chat_WindowCalls().setFlags(w, kTimedFlag, kTimedFlag);
        return;
    }
    Chat_Open();
}

void Chat_CycleRecipient(int up) {
    if (g_count <= 0) return;
    const uint16_t self = Net_GetLocalPlayerId();
    // Up steps back and down steps forward, wrapping at both ends and passing over the local
    // player's slot; slot 0 always stops the walk. Example with three slots, slot 2 local: up from
    // 0 wraps to 2, then moves on to 1.
    for (int tries = 0; tries < g_count; ++tries) {
        g_selected = up ? (g_selected <= 0 ? g_count - 1 : g_selected - 1) : (g_selected + 1 >= g_count ? 0 : g_selected + 1);
        if (g_selected == 0 || g_recipients[g_selected].player != self) break;
    }
    if (Live(g_entry)) TextField_SetPrefix(g_entry, g_recipients[g_selected].prefix);
}

int Chat_RecipientCount() { return g_count; }
const ChatRecipient& Chat_Recipient(int index) {
    static const ChatRecipient none{};
    return index >= 0 && index < g_count ? g_recipients[index] : none;
}
int Chat_Selected() { return g_selected; }
// Stored unchecked; SelectedPlayer reads any index outside the filled table as everybody.
void Chat_Select(int index) { g_selected = index; }

// A sender missing from the player list gets the unknown colour. Otherwise the local team's record
// judges the sender's team slot, and a slot of 0 or less, or no record, gives neutral.
uint32_t Chat_ColourOf(uint16_t sender) {
    if (sender == Net_GetLocalPlayerId()) return kChatColourLocal;
    if (!Net_FindPlayer(sender)) return kChatColourUnknown;
    const TeamRecord* mine = TeamRecord::Get(Net_GetTeamSlot());
    const int theirs = Net_GetPlayerTeamSlot(sender);
    if (mine && theirs > 0) {
        if (mine->IsAlly(theirs)) return kChatColourAlly;
        if (mine->IsEnemy(theirs)) return kChatColourEnemy;
    }
    return kChatColourNeutral;
}

namespace {
ChatLineHook g_lineHook = nullptr;
}  // namespace

ChatLineHook Chat_SetLineHook(ChatLineHook hook) {
    const ChatLineHook previous = g_lineHook;
    g_lineHook = hook;
    return previous;
}

// Sender 0 marks a system notice, shown in the default colour and dropped under /nosystem. A muted
// player's lines are dropped before anything sees them. Lines that pass, system ones included,
// reach the hook, the history and the window.
void Chat_AddLine(uint16_t sender, const char* text) {
    if (!text) return;
    uint32_t colour = kChatColourDefault;
    if (sender != 0) {
        if (Net_Handlers().isMuted(sender)) return;
        colour = Chat_ColourOf(sender);
    } else if (!g_system) {
        return;
    }
    // The trace shows what the window would, also in runs without one.
    if (sender != 0) Debug_Trace("chat: %s\n", text);
    if (g_lineHook) g_lineHook(text);
    Chat_Remember(text);
    if (MessageWindow* w = Window()) Chat_WindowCalls().addColoredLine(w, text, colour);
}

const std::deque<std::string>& Chat_History() { return g_history; }

void Chat_Remember(const std::string& line) {
    std::string kept = line;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    g_history.push_back(kept);
    while (g_history.size() > kChatHistoryMax) g_history.pop_front();
}

void Chat_PrintLocal(const char* format, ...) {
    char text[kLineMax];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Chat_AddLine(Net_GetLocalPlayerId(), text);
}

bool Chat_IsVisible() { return g_visible; }

void Chat_OpenAllyPrompt(int mode) {
    // Any non-zero mode means ally; if the field is gone, only the mode is kept.
    g_allyMode = mode ? 1 : 0;
    if (!Live(g_ally)) return;
    TextField_SetPrefix(g_ally, g_allyMode ? "Ally with: " : "Unally with: ");
    TextField_SetText(g_ally, "");
    TextField_SetEnabled(g_ally, true);
    TextField_SetFocus(g_ally, true);
    g_allyVisible = true;
}

void Chat_AllyEntered(const char* text) {
    // Empty text gives -1, and atoi gives 0 for a non-number; both are refused. Example: "3" in
    // ally mode with own team 2 broadcasts 'l', 'a', 2, 3, adds 3 to team 2's allies and prints
    // "Ally with 3". The prompt closes either way.
    const int n = text && *text ? std::atoi(text) : -1;
    const int32_t own = Net_GetTeamSlot();
    // Teams are 1..7: 0 and 8 name no team, so nothing is sent or changed for them.
    if (n >= 1 && n <= 7 && own >= 1 && own <= 7) {
        uint8_t message[kMsgAllySize] = {'l', g_allyMode ? uint8_t('a') : uint8_t('u')};
        Bytes_SetU32(message + kMsgFieldAt, static_cast<uint32_t>(own));
        Bytes_SetU32(message + kMsgSecondAt, static_cast<uint32_t>(n));
        Net_Broadcast(message, kMsgAllySize);
        if (TeamRecord* mine = TeamRecord::Get(own)) {
            if (g_allyMode) mine->AddAlly(n);
            else mine->RemoveAlly(n);
        }
        if (g_allyMode) Chat_PrintLocal("Ally with %d", n);
        else Chat_PrintLocal("UnAlly with %d", n);
    }
    Close(g_ally);
    g_allyVisible = false;
}

int Chat_Entered(const char* text) {
    // The entry closes and expiry resumes before the text is read, so even an empty line, which
    // returns 0, ends the entry. Without a session nothing is sent, but 1 is still returned.
    Close(g_entry);
    if (MessageWindow* w = Window()) Chat_WindowCalls().setFlags(w, kTimedFlag, kTimedFlag);
    if (!text || !*text) return 0;
    if (!Net_GetSessionHandle()) return 1;
    const uint16_t selected = SelectedPlayer();
    // Commands must match the whole line, ignoring case, and act on the selected recipient: "/kick
    // Pilot" is not a command and goes out as chat. A host's /kick with everybody selected does
    // nothing, and a non-host gets only the refusal.
    if (!Text_CompareNoCase(text, "/kick")) {
        if (HostOnly("only_host_kick", "Only the host can kick") && selected != 0) {
            Notice("kicked", "Kicked %s", NameOr(selected));
            Net_Kick(selected);
        }
    } else if (!Text_CompareNoCase(text, "/mute")) {
        if (selected != 0) {
            Notice("muted", "Muted %s", NameOr(selected));
            Net_Handlers().mute(selected);
        }
    } else if (!Text_CompareNoCase(text, "/unmute")) {
        if (selected != 0) {
            Notice("unmuted", "Un-muted %s", NameOr(selected));
            Net_Handlers().unmute(selected);
        }
    } else if (!Text_CompareNoCase(text, "/system") || !Text_CompareNoCase(text, "/system on")) {
        Notice("system_on", "Show system messages");
        g_system = true;
    } else if (!Text_CompareNoCase(text, "/nosystem") || !Text_CompareNoCase(text, "/system off")) {
        Notice("system_off", "Hide system messages");
        g_system = false;
    } else if (!Text_CompareNoCase(text, "/lock")) {
        if (HostOnly("only_host_lock", "Only the host can lock")) {
            Notice("locked", "Game locked");
            Net_SendLock();
        }
    } else if (!Text_CompareNoCase(text, "/unlock")) {
        if (HostOnly("only_host_unlock", "Only the host can unlock")) {
            Notice("unlocked", "Game unlocked");
            Net_SendUnlock();
        }
    } else {
        SendChat(text);
    }
    return 1;
}

std::string Chat_Printable(const char* text, size_t length) { return Text_Printable(text, length); }

void Chat_Message(uint16_t sender, const uint8_t* data, int size) {
    // The first two bytes are the type; a first byte of 'p' means a whisper, and any other value
    // means public chat.
    if (!data || size < 2) return;
    const bool whisper = data[0] == 'p';
    char name[kLibraryNameMax] = {};
    // A name the network library cannot give becomes "unknown". Lobby handlers still get such
    // messages, but the window ignores them.
    const bool named = NetLib().getPlayerName(Net_GetSessionHandle(), sender, name, sizeof name) == kDpOk;
    if (!named) std::snprintf(name, sizeof name, "%s", "unknown");
    // The last byte is forced to zero so that the printable copy, read up to the first zero, stays
    // inside the 100-byte buffer.
    name[sizeof name - 1] = '\0';
    const std::string shown = Text_Printable(name, sizeof name);
    std::snprintf(name, sizeof name, "%s", shown.c_str());
    const std::string printable = Chat_Printable(reinterpret_cast<const char*>(data + 2), static_cast<size_t>(size - 2));
    const char* text = printable.c_str();
    const int length = static_cast<int>(printable.size());
    NetHandlers& h = Net_Handlers();
    // An installed lobby handler for the message's kind takes the message instead of the window.
    if (!whisper && h.lobbyChat) {
        h.lobbyChat(sender, name, text, length);
        return;
    }
    if (whisper && h.lobbyWhisper) {
        h.lobbyWhisper(sender, name, text, length);
        return;
    }
    if (!named) return;
    char line[kLineMax];
    if (whisper) std::snprintf(line, sizeof line, "<%s: %s> %.*s", g_from.c_str(), name, length, text);
    else std::snprintf(line, sizeof line, "<%s> %.*s", name, length, text);
    Chat_AddLine(sender, line);
}

MessageWindow* Chat_Window() { return Window(); }

namespace {
ChatWindowCalls StandInWindowCalls() {
    ChatWindowCalls c{};
    c.create = [](const ChatWindowDesc&) -> MessageWindow* { return nullptr; };
    c.setFlags = [](MessageWindow*, uint32_t, uint32_t) {};
    c.setVisible = [](MessageWindow*, bool) {};
    c.addColoredLine = [](MessageWindow*, const char*, uint32_t) {};
    c.destroy = [](MessageWindow*) {};
    c.isListed = [](const MessageWindow*) { return false; };
    return c;
}
ChatWindowCalls g_windowCalls = StandInWindowCalls();
}  // namespace

ChatWindowCalls& Chat_WindowCalls() { return g_windowCalls; }
void Chat_ResetWindowCalls() { g_windowCalls = StandInWindowCalls(); }
TextField* Chat_EntryField() { return g_entry; }
TextField* Chat_AllyField() { return g_ally; }

