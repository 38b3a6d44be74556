/*
 * Backs the lobby's and staging room's screens: a chat box that keeps a bounded text and mirrors
 * it into an edit control, list-box helpers that key each row by a 16-bit id, the mission and
 * vehicle choosers, the flag picker, and the saved name and phone lists. Data files are read
 * through the file index first and then as loose files under the data root, while the name and
 * phone lists come from the profile first and are written back to it whole. Choosing a mission
 * (Select, Filter or Load, then Apply) loads its vehicle list, description and picture, and a host
 * also publishes the mission, the player limit and the permissions to the session. Long loads run
 * the message pump once per entry. The lobby's state, its chat box pointer and the staging flags
 * live here, and the callbacks at the end update them.
 */
#include "lobby/lobbycontrols.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/glob.h"
#include "core/zix.h"
#include "lobby/lobbycommands.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/netlib/netlib.h"
#include "platform/durable.h"
#include "platform/paths.h"
#include "shell/shellbitmap.h"
#include "shell/shellwidgets.h"
#include "platform/statereset.h"

namespace {

// The lobby's shared state, handed out by Lobby_State and put back to its defaults by Lobby_Reset.
LobbyState g_lobby;
// The chat box that Chat_Printf writes to from the callbacks; null means their lines go nowhere.
ChatBox* g_chatBox = nullptr;
StagingFlags g_staging;

// Lowers one byte at a time through unsigned char, so a byte above 127 never reaches tolower as a
// negative value. Used for every case-blind name comparison in this file.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cuts at the first dot, not the last: "map.bmp" gives "map", "a.b.c" gives "a", and a name with
// no dot stays whole.
std::string Stem(const std::string& file) { return file.substr(0, file.find('.')); }

// The whole file through the file index (archive or addon); false when it is not there.
bool ReadIndexed(const std::string& name, std::string* text) {
    // The existence check comes first, so a missing item is reported as false instead of being
    // looked up by size and use.
    if (!Cache_ItemExists(name.c_str())) return false;
    const uint32_t size = Cache_GetItemSize(name.c_str());
    const void* data = Cache_UseItem(name.c_str());
    if (!data) return false;
    // The bytes are copied out before the item is unlocked and freed, so the text stays valid
    // after the cache lets the item go.
    text->assign(static_cast<const char*>(data), size);
    Cache_UnlockItem(name.c_str());
    Cache_FreeItem(name.c_str());
    return true;
}

bool ReadLoose(const std::string& path, std::string* text) {
    // Opened in binary mode, so "\r\n" reaches the parsers unchanged and SplitLines strips the
    // '\r' itself.
    FILE* file = Plat_OpenFile(path, "rb");
    if (!file) return false;
    text->clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    std::fclose(file);
    return true;
}

// A file of the data: the index first, else the loose file under the data root.
bool ReadDataFile(const std::string& name, std::string* text) {
    // The index wins: a loose file with the same name is read only when the index does not hold
    // the name, or its data cannot be had.
    return ReadIndexed(name, text) || ReadLoose(Plat_DataPath(name), text);
}

// The lines of a text, each without its line break ("\n" or "\r\n").
std::vector<std::string> SplitLines(const std::string& text) {
    // A text ending in '\n' yields no empty last line, but empty lines in the middle are kept, so
    // record files that count lines (five per name, two per phone) stay aligned. Example:
    // "a\r\n\nb\n" gives "a", "", "b".
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = last ? text.size() : end + 1;
    }
    return lines;
}

// Cut("abcdef", 4) gives "abcd"; a text at or under the limit is returned as it is.
std::string Cut(const std::string& text, size_t most) { return text.size() > most ? text.substr(0, most) : text; }

std::string DropLeadingBlanks(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return text.substr(at);
}

// The buffer gets one byte more than the reported length for the terminator the list box writes,
// then shrinks back to the length. A negative length (no such row) gives an empty text.
std::string ItemText(WindowHandle list, int index) {
    const LResult length = Plat_SendMessage(list, LB_GETTEXTLEN, WParam(index), 0);
    if (length < 0) return {};
    std::string text(size_t(length) + 1, '\0');
    Plat_SendMessage(list, LB_GETTEXT, WParam(index), reinterpret_cast<LParam>(text.data()));
    text.resize(size_t(length));
    return text;
}

// The list is repainted with its background erased, and its parent without, so the parent's
// drawing around the list is refreshed too.
void Redraw(WindowHandle list) {
    if (!list) return;
    Plat_InvalidateRect(list, nullptr, true);
    if (const WindowHandle parent = Plat_GetParent(list)) Plat_InvalidateRect(parent, nullptr, false);
}

}  // namespace

// ---- the chat box ------------------------------------------------------------------------------

void ChatBox::Attach(WindowHandle control) {
    // Shows the text kept so far, so lines appended before the control existed appear once it is
    // attached.
    edit = control;
    if (edit) Plat_SetWindowText(edit, text_.c_str());
}

// Keeps text_ at most kChatBoxChars long. An addition that is longer by itself keeps only its last
// kChatBoxChars characters; otherwise, when the sum overflows, as many characters as the addition
// holds go from the front. Example with a limit of 10: text_ "abcdefgh" plus "xyz" drops 3,
// leaving "defghxyz".
void ChatBox::Append(const char* text) {
    std::string add = text ? text : "";
    if (add.size() > kChatBoxChars) add.erase(0, add.size() - kChatBoxChars);
    size_t dropped = 0;
    if (text_.size() + add.size() > kChatBoxChars) {
        dropped = std::min(text_.size(), add.size());
        text_.erase(0, dropped);
    }
    text_ += add;
    // Without an attached control only text_ changes; Attach shows it later.
    if (!edit) return;
    uint32_t start = 0, end = 0;
    Plat_SendMessage(edit, EM_GETSEL, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
    // An empty selection counts as a caret that follows the end; a real selection is kept on the
    // same characters by shifting it back by what was dropped from the front, clamped at 0.
    const bool empty = start == end;
    const auto back = [&](uint32_t at) { return at > dropped ? LParam(at - dropped) : LParam(0); };
    Plat_SetWindowText(edit, text_.c_str());
    // The caret goes to the end so that new lines scroll into view.
    if (empty) Plat_SendMessage(edit, EM_SETSEL, WParam(text_.size()), LParam(text_.size()));
    else Plat_SendMessage(edit, EM_SETSEL, WParam(back(start)), back(end));
    Plat_SendMessage(edit, EM_SCROLLCARET, 0, 0);
}

void ChatBox::Clear() {
    text_.clear();
    if (edit) Plat_SetWindowText(edit, "");
}

void Chat_Printf(ChatBox* box, const char* format, ...) {
    if (!box) return;
    // The formatted text is cut at 1024 characters by vsnprintf before the line break is added.
    char text[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    box->Append((std::string(text) + "\r\n").c_str());
}

// ---- list rows ---------------------------------------------------------------------------------

int LobbyList_Find(WindowHandle list, uint16_t key) {
    // Rows are matched by the low 16 bits of their item data; the first match wins and -1 means no
    // row holds the key.
    const LResult count = Plat_SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < count; ++i)
        if (uint16_t(Plat_SendMessage(list, LB_GETITEMDATA, WParam(i), 0)) == key) return int(i);
    return -1;
}

// True only when a row with the key was there and was deleted.
bool LobbyList_Delete(WindowHandle list, uint16_t key) {
    const int index = LobbyList_Find(list, key);
    if (index < 0) return false;
    Plat_SendMessage(list, LB_DELETESTRING, WParam(index), 0);
    Redraw(list);
    return true;
}

int LobbyList_Put(WindowHandle list, uint16_t key, const std::string& text) {
    // An existing row is replaced at the same index, keeping its place in the list and its
    // selection; a new key is added as the list box orders it. The key is then written as the
    // row's item data.
    const int old = LobbyList_Find(list, key);
    bool wasSelected = false;
    LResult at = -1;
    if (old >= 0) {
        wasSelected = Plat_SendMessage(list, LB_GETCURSEL, 0, 0) == old;
        Plat_SendMessage(list, LB_DELETESTRING, WParam(old), 0);
        at = Plat_SendMessage(list, LB_INSERTSTRING, WParam(old), reinterpret_cast<LParam>(text.c_str()));
    } else {
        at = Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(text.c_str()));
    }
    // A failed insert or add leaves no row to tag, so -1 is returned before the item data is set.
    if (at < 0) return -1;
    Plat_SendMessage(list, LB_SETITEMDATA, WParam(at), LParam(key));
    if (wasSelected) Plat_SendMessage(list, LB_SETCURSEL, WParam(at), 0);
    Redraw(list);
    return int(at);
}

bool LobbyList_RemovePrefix(WindowHandle list, const std::string& name) {
    // The trailing blank makes "Al" match the row "Al 30" but not "Alan 30". Only the first
    // matching row is removed.
    const std::string prefix = name + " ";
    const LResult count = Plat_SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < count; ++i)
        if (ItemText(list, int(i)).compare(0, prefix.size(), prefix) == 0) {
            Plat_SendMessage(list, LB_DELETESTRING, WParam(i), 0);
            Redraw(list);
            return true;
        }
    return false;
}

void LobbyList_Scroll(WindowHandle list, int rows) {
    const LResult count = Plat_SendMessage(list, LB_GETCOUNT, 0, 0);
    const LResult top = Plat_SendMessage(list, LB_GETTOPINDEX, 0, 0);
    // The new top row is clamped to 0 through count - 1. Example: 10 rows, top 8, rows +5 gives 9;
    // rows -20 gives 0; an empty list stays at 0.
    const LResult next = std::clamp<LResult>(top + rows, 0, std::max<LResult>(0, count - 1));
    Plat_SendMessage(list, LB_SETTOPINDEX, WParam(next), 0);
    Redraw(list);
}

ServerEntry LobbyRow_Server(const char* name, int32_t ping, int32_t players) {
    ServerEntry row;
    // The name is cut to fit row.name, and a null name gives an empty one.
    std::snprintf(row.name, sizeof row.name, "%s", name ? name : "");
    row.ping = ping;
    row.players = players;
    return row;
}

// Without a description the row keeps its defaults; with one, exactly kDescSize bytes are copied,
// so desc must hold at least that many.
LobbySessionRow LobbyRow_Session(const uint8_t* desc) {
    LobbySessionRow row;
    if (desc) std::memcpy(row.desc, desc, kDescSize);
    return row;
}

// ---- vehicles ------------------------------------------------------------------------------------

VehicleList::~VehicleList() = default;

// Swaps the part after the last dot for ".bmp": "tank.avi" gives "tank.bmp", and "tank" gives
// "tank.bmp".
std::string Vehicle_PreviewPicture(const std::string& movie) {
    const size_t dot = movie.rfind('.');
    return (dot == std::string::npos ? movie : movie.substr(0, dot)) + ".bmp";
}

// An index past the end is never allowed. An empty allowed text lets every vehicle through;
// otherwise the lowered odf must appear somewhere in the lowered text, and an empty odf never
// passes.
bool VehicleList::Allowed(size_t index) const {
    if (index >= entries.size()) return false;
    if (allowed.empty()) return true;
    const std::string odf = Lower(entries[index].odf);
    return !odf.empty() && Lower(allowed).find(odf) != std::string::npos;
}

// The current vehicle moves to the first allowed one; when none is allowed, current stays where it
// was.
void VehicleList::SetAllowed(const std::string& text) {
    allowed = text;
    for (size_t i = 0; i < entries.size(); ++i)
        if (Allowed(i)) {
            current = i;
            return;
        }
}

void VehicleList::Next() {
    // Steps at most once around the list, starting after the current entry, and stops at the first
    // allowed one. With an empty list the loop does not run, so the modulo never divides by zero;
    // with nothing allowed current is left alone.
    for (size_t step = 1; step <= entries.size(); ++step) {
        const size_t i = (current + step) % entries.size();
        if (Allowed(i)) {
            current = i;
            return;
        }
    }
}

void VehicleList::Previous() {
    for (size_t step = 1; step <= entries.size(); ++step) {
        // Adding entries.size() before subtracting keeps the unsigned index from wrapping: current
        // 0 of 5, step 1 gives index 4.
        const size_t i = (current + entries.size() - step) % entries.size();
        if (Allowed(i)) {
            current = i;
            return;
        }
    }
}

// An empty list, or a current index past its end, gives an empty name instead of a read outside
// the entries.
const char* VehicleList::CurrentName() const { return current < entries.size() ? entries[current].odf.c_str() : ""; }

std::string VehicleList::CurrentMovie() const {
    if (current >= entries.size() || entries[current].movie.empty()) return {};
    // The preview is the clip's still picture: either one present names it.
    const std::string& movie = entries[current].movie;
    const std::string still = Vehicle_PreviewPicture(movie);
    const auto present = [](const std::string& name) {
        return Cache_ItemExists(name.c_str()) || Plat_FileExists(Plat_DataPath(name));
    };
    // Gives the clip's name when either it or its still picture is found in the index or as a
    // loose file, else an empty name, which RestartPreview takes as no preview.
    return present(movie) || present(still) ? movie : std::string();
}

void VehicleList::ShowName() {
    if (current >= entries.size() || !nameLabel) return;
    // The label keeps the name, so that the screen's next paint shows it too.
    nameLabel->SetText(entries[current].name.c_str());
    nameLabel->Draw(nullptr, false);
}

void VehicleList::ShowCurrent() {
    if (current >= entries.size()) return;
    const VehicleEntry& e = entries[current];
    ShowName();
    if (descriptionPanel) {
        descriptionPanel->SetText(e.description.c_str());
        // Drawn in the panel's own format, which wraps at words (Draw takes the tab format,
        // which cut the description at the panel's edge mid-word).
        descriptionPanel->Scroll(0);
    }
    // The odf is stored as the network vehicle name before the blob is written, since the blob
    // below is built from Net_GetVehicleName.
    Net_SetVehicleName(e.odf.c_str());
    // The blob keeps the team it names: before the game has given a team slot that is the
    // staging room's choice, which a slot of -1 overwrote (its row then showed team 255).
    int32_t team = Net_GetTeamSlot();
    uint8_t blob[kDpBlobSize] = {};
    uint32_t size = sizeof blob;
    // A blob that reads back with a first byte of 0xFF holds no team, and then the game's slot
    // stays the team; any other first byte is read as a signed team number.
    if (NetLib().getPlayerBlob(Net_GetSessionHandle(), Net_GetLocalPlayerId(), blob, &size) == kDpOk && size > 0 &&
        blob[0] != 0xFF)
        team = static_cast<int8_t>(blob[0]);
    Net_SetPlayerBlob(Net_GetSessionHandle(), Net_GetLocalPlayerId(), Net_GetVehicleName(), team);
}

void VehicleList::RestartPreview() {
    const std::string movie = CurrentMovie();
    // An unchanged clip keeps the bitmap already loaded; MapList::Show clears previewFile first to
    // force a reload.
    if (movie.empty() || movie == previewFile) return;
    previewFile = movie;
    preview = std::make_unique<ShellBitmap>(Vehicle_PreviewPicture(movie).c_str(), 336, 63);
}

void VehicleList::DrawPreview(PlatDC dc) const {
    if (preview) preview->Draw(dc);
}

// ---- maps ------------------------------------------------------------------------------------------

MapList::~MapList() = default;

// Only stores the handles; no rows are drawn until Add, Load or Filter runs.
void MapList::Attach(WindowHandle d, WindowHandle l, VehicleList* v, ShellTextPanel* panel) {
    dialog = d;
    list = l;
    vehicles = v;
    description = panel;
}

int MapList::Add(const MapEntry& entry) {
    // Without a list the entry is still kept, so the list can be used from tests with no window.
    if (list) {
        const LResult at = Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(entry.name.c_str()));
        if (at < 0) return -1;
        // A row without its entry's index could not be applied: the entry is dropped with it.
        if (Plat_SendMessage(list, LB_SETITEMDATA, WParam(at), LParam(entries.size())) < 0) {
            Plat_SendMessage(list, LB_DELETESTRING, WParam(at), 0);
            return -1;
        }
    }
    entries.push_back(entry);
    return int(entries.size()) - 1;
}

char MapList::SelectedType() const {
    // No selection counts as type 'D'; a selected index past the entries gives '?'.
    if (selected < 0) return 'D';
    if (size_t(selected) >= entries.size()) return '?';
    return entries[size_t(selected)].type;
}

const char* MapList::FileName(int index) const {
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].file.c_str() : nullptr;
}
const char* MapList::DisplayName(int index) const {
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].name.c_str() : nullptr;
}
int32_t MapList::MaxPlayers(int index) const {
    // An index out of range reports 2 players.
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].maxPlayers : 2;
}

bool MapList::Select(const char* name) {
    // The name is compared by stem and case-blind, so "Map1.bmp" finds the entry whose file is
    // "map1".
    const std::string map = name ? Stem(name) : std::string();
    const int found = IndexOf(map.c_str());
    if (found >= 0) {
        selected = found;
        // The entry's row: rows are the entries that pass the filter, each holding its index.
        if (list) {
            const LResult count = Plat_SendMessage(list, LB_GETCOUNT, 0, 0);
            LResult row = -1;
            // The row whose item data is the entry's index. When the filter hides the entry, row
            // stays -1 and the list box shows no selection while selected still names the entry.
            for (LResult i = 0; i < count && row < 0; ++i)
                if (Plat_SendMessage(list, LB_GETITEMDATA, WParam(i), 0) == found) row = i;
            Plat_SendMessage(list, LB_SETCURSEL, WParam(row), 0);
        }
    }
    // Shown whether or not the name was found, so the vehicles, description and picture always
    // follow the requested name.
    Show(map);
    return found >= 0;
}

void MapList::Show(const std::string& map) {
    if (vehicles) {
        std::string allowedText;
        // A mission with no ".vxt" file gets an empty allowed text, which lets every vehicle
        // through.
        if (!ReadDataFile(map + ".vxt", &allowedText)) allowedText.clear();
        vehicles->SetAllowed(allowedText);
        vehicles->ShowName();
    }
    const std::string des = map + ".des";
    // A missing description shows its own file name, "NAME.des", in the panel.
    if (!ReadDataFile(des, &descriptionText)) descriptionText = des;
    if (description) {
        description->SetText(descriptionText.c_str());
        description->Scroll(0);  // wrapped at words, as the vehicle's
    }
    const std::string loose = "bitmap\\" + map + ".bmp";
    // A loose picture under "bitmap\" wins over one in the index, and with neither the picture is
    // dropped so DrawPicture draws nothing.
    if (Plat_FileExists(Plat_DataPath(loose))) picture = std::make_unique<ShellBitmap>(loose.c_str(), 201, 63);
    else if (Cache_ItemExists((map + ".bmp").c_str()))
        picture = std::make_unique<ShellBitmap>((map + ".bmp").c_str(), 201, 63);
    else picture.reset();
    if (vehicles) {
        // Clearing the remembered clip makes RestartPreview load it again even when the new
        // mission keeps the same vehicle.
        vehicles->previewFile.clear();
        vehicles->RestartPreview();
    }
    if (dialog) Plat_InvalidateRect(dialog, nullptr, false);
}

void MapList::Scroll(int rows) {
    if (list) LobbyList_Scroll(list, rows);
}

void MapList::Clear() {
    entries.clear();
    selected = -1;
    if (list) Plat_SendMessage(list, LB_RESETCONTENT, 0, 0);
    Redraw(list);
}

void MapList::DrawPicture(PlatDC dc) const {
    if (picture) picture->Draw(dc);
}

// ---- the network lists ----------------------------------------------------------------------------

namespace {

constexpr int kMinPlayersAllowed = 2, kMaxPlayersAllowed = 22;
// Checked in MissionList_CheckLine against the name field, which becomes the mission's file name.
constexpr size_t kMissionNameMax = 10;  // the session description carries ten characters

// A list's own pump (a test's, say) when one is set, otherwise the staging room's pump.
void RunPump(void (*pump)()) {
    if (pump) pump();
    else Lobby_PumpMessages();
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A whole decimal number (an optional sign, then digits) that fits 32 bits.
bool WholeNumber(const std::string& text, int* out) {
    // The caller passes non-empty fields, so text[0] exists. At most nine digits after the sign
    // keeps stoi within 32 bits: "+999999999" passes, "1234567890" is refused, "-" alone is
    // refused.
    size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (at >= text.size() || text.size() - at > 9) return false;
    for (size_t i = at; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    *out = std::stoi(text);
    return true;
}

}  // namespace

// Reads six blank-separated fields and then the rest of the line as the title; only fields 0, 2, 3
// and 5 are checked. Example: "mymap x 2 8 y D Big Fight" gives file "mymap", 2 to 8 players, type
// 'D' and title "Big Fight". An empty return means the line is accepted; any other return is the
// reason it is not, and out is then left untouched.
std::string MissionList_CheckLine(const std::string& line, MapEntry* out) {
    std::string fields[6];
    size_t at = 0;
    for (std::string& field : fields) {
        while (at < line.size() && Blank(line[at])) ++at;
        const size_t start = at;
        while (at < line.size() && !Blank(line[at])) ++at;
        field = line.substr(start, at - start);
        if (field.empty()) return "a field is missing";
    }
    while (at < line.size() && Blank(line[at])) ++at;
    const std::string title = line.substr(at);
    if (title.empty()) return "the title is missing";
    // The name becomes a file name and travels in ten 7-bit characters.
    const std::string& name = fields[0];
    if (name.size() > kMissionNameMax) return "the name is longer than 10 characters";
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return "the name holds other than letters, digits and _";
    int minimum = 0, maximum = 0;
    if (!WholeNumber(fields[2], &minimum) || !WholeNumber(fields[3], &maximum)) return "a player count is not a number";
    // Each count is checked on its own first, so "1 4" reports the minimum and "4 30" the maximum
    // before the two are compared.
    if (minimum < kMinPlayersAllowed || minimum > kMaxPlayersAllowed) return "the minimum is not 2 to 22";
    if (maximum < kMinPlayersAllowed || maximum > kMaxPlayersAllowed) return "the maximum is not 2 to 22";
    if (maximum < minimum) return "the maximum is below the minimum";
    if (fields[5] != "D" && fields[5] != "S" && fields[5] != "K") return "the type is not D, S or K";
    if (out) {
        out->file = name;
        out->minPlayers = minimum;
        out->maxPlayers = maximum;
        out->name = title;
        out->type = fields[5][0];
    }
    return "";
}

// Reads line by line and stops at the first refused line, returning the entries before it; badLine
// gets that line's number counted from 1, and stays 0 when every line passed.
std::vector<MapEntry> MissionList_ParseText(const std::string& text, int* badLine, std::string* why) {
    std::vector<MapEntry> out;
    if (badLine) *badLine = 0;
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        ++number;
        const size_t newline = text.find('\n', at);
        // The line keeps its '\n' while its length is checked, so the limit counts the line break
        // too.
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        // A line longer than the reader's buffer is refused whole: its rest is never a line.
        std::string reason;
        if (line.size() > kMissionLineMax) reason = "the line is longer than 199 characters";
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        MapEntry entry;
        if (reason.empty()) reason = MissionList_CheckLine(line, &entry);
        if (!reason.empty()) {
            if (badLine) *badLine = number;
            if (why) *why = reason;
            break;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void MapList::AttachStaging(WindowHandle d, WindowHandle l, VehicleList* v, ShellTextPanel* panel,
                            StagingRoomControls* staging) {
    // The mission list is loaded before the room is told its lists are attached, so ListsAttached
    // sees the filled list and the applied first mission.
    Attach(d, l, v, panel);
    room = staging;
    Load("netmis.txt");
    if (room) room->ListsAttached();
}

bool MapList::Load(const char* file) {
    std::string text;
    // The missions file is read only as a loose file under the data root, never from the index.
    const bool opened = file && ReadLoose(Plat_DataPath(file), &text);
    if (opened) {
        // The old entries go only when the file opened; a missing file keeps the list as it was.
        Clear();
        int bad = 0;
        std::string why;
        for (const MapEntry& e : MissionList_ParseText(text, &bad, &why)) {
            // The pump runs before each entry so the staging room keeps reading messages while a
            // long list fills.
            RunPump(pump);
            Add(e.file.c_str(), e.minPlayers, e.maxPlayers, e.name.c_str(), e.type);
        }
        // The entries before the refused line stay loaded; only a trace line reports where reading
        // stopped and why.
        if (bad) Debug_Trace("lobby: %s line %d ends the missions: %s\n", file, bad, why.c_str());
    }
    // Runs even when the file did not open, so the current first row (if any) is applied again.
    SelectFirstRowAndApply();
    return opened;
}

int MapList::Add(const char* name, int minPlayers, int maxPlayers, const char* title, char type) {
    MapEntry e;
    e.file = name ? name : "";
    e.name = title ? title : "";
    // The maximum is clamped to 2 to 22 first, and the minimum is then clamped and held at or
    // below it. Example: 10 and 4 give a minimum and maximum of 4; 1 and 30 give 2 and 22.
    e.maxPlayers = std::clamp(maxPlayers, kMinPlayersAllowed, kMaxPlayersAllowed);
    e.minPlayers = std::min(std::clamp(minPlayers, kMinPlayersAllowed, kMaxPlayersAllowed), e.maxPlayers);
    // Any type other than 'K' or 'S' becomes 'D', so entries added here never hold 'C' or 'F'.
    e.type = type == 'K' || type == 'S' ? type : 'D';
    return Add(e);
}

void MapList::Filter(int kind) {
    const auto passes = [kind](const MapEntry& e) {
        switch (kind) {
            case 1: return e.type == 'D';
            case 2: return e.type == 'S';
            case 3: return e.type == 'K';
            case 4: return e.type == 'C';
            case 5: return e.type == 'F';
            // Kinds 6, 7 and 8 keep the missions for exactly 2, 3 and 4 players. Any other kind, 0
            // included, shows every entry.
            case 6: case 7: case 8: return e.maxPlayers == kind - 4;
            default: return true;
        }
    };
    if (list) {
        // The rows are rebuilt from the entries; each row keeps its entry's index as item data, so
        // a hidden entry keeps its index and Apply maps a row back to the entry.
        Plat_SendMessage(list, LB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!passes(entries[i])) continue;
            const LResult at = Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(entries[i].name.c_str()));
            if (at >= 0) Plat_SendMessage(list, LB_SETITEMDATA, WParam(at), LParam(i));
        }
        Redraw(list);
    }
    SelectFirstRowAndApply();
}

void MapList::SelectFirstRowAndApply() {
    // With an empty list no row is selected and Apply then clears the description.
    if (list && Plat_SendMessage(list, LB_GETCOUNT, 0, 0) > 0) Plat_SendMessage(list, LB_SETCURSEL, 0, 0);
    Apply();
}

void MapList::Apply() {
    // No list, or no selected row, clears the description text and the panel and leaves the
    // selected entry and the session alone.
    const LResult row = list ? Plat_SendMessage(list, LB_GETCURSEL, 0, 0) : -1;
    if (row < 0) {
        descriptionText.clear();
        if (description) {
            description->SetText("");
            description->Scroll(0);
        }
        return;
    }
    const LResult data = Plat_SendMessage(list, LB_GETITEMDATA, WParam(row), 0);
    // Item data that names no entry leaves selected unchanged, and the check below then decides
    // whether anything is applied.
    if (data >= 0 && size_t(data) < entries.size()) selected = int(data);
    if (selected < 0 || size_t(selected) >= entries.size()) return;
    // A copy, since MissionApplied and Show run code that may change the entries.
    const MapEntry entry = entries[size_t(selected)];
    const std::string map = Stem(entry.file);
    // Only the host publishes: a joiner's list must not rewrite the game it joined.
    DpHandle* session = Net_GetSessionHandle();
    const bool host = Net_IsHost();
    if (host) {
        Net_SetMissionName(session, map.c_str());
        Net_SetPlayerLimit(session, entry.maxPlayers);
    }
    Show(map);
    if (!room) return;
    // The room hears of every applied mission, host or not; only the host then pushes the room's
    // permissions to the session.
    room->MissionApplied(entry, descriptionText);
    if (!host) return;
    const StagingPermissions allowed = room->Permissions();
    Net_SetCommSatAllowed(session, allowed.commSat);
    Net_SetBarracksAllowed(session, allowed.barracks);
    Net_SetSplinterAllowed(session, allowed.splinter);
}

char MapList::TypeOf(int index) const {
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].type : '?';
}

int MapList::IndexOf(const char* name) const {
    // Stem and case are ignored on both sides; the first matching entry wins and -1 means none.
    const std::string map = name ? Lower(Stem(name)) : std::string();
    for (size_t i = 0; i < entries.size(); ++i)
        if (Lower(Stem(entries[i].file)) == map) return int(i);
    return -1;
}

// Each record is three whitespace-separated words (name, item, extra), and the rest of that line,
// trimmed, is its label. The words skip line breaks as well as blanks, so they may run over
// several lines. Reading stops at the first record that lacks the extra word or the label, and
// anything after it is ignored.
std::vector<VehicleRecord> VehicleList_ParseRecords(const std::string& text) {
    std::vector<VehicleRecord> out;
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t at = 0;
    while (true) {
        VehicleRecord r;
        std::string* words[3] = {&r.name, &r.item, &r.extra};
        for (std::string* word : words) {
            while (at < text.size() && space(text[at])) ++at;
            const size_t start = at;
            while (at < text.size() && !space(text[at])) ++at;
            *word = text.substr(start, at - start);
        }
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string label = text.substr(at, end - at);
        at = end;
        while (!label.empty() && space(label.back())) label.pop_back();
        size_t first = 0;
        while (first < label.size() && space(label[first])) ++first;
        label.erase(0, first);
        if (r.extra.empty() || label.empty()) break;
        r.label = label;
        out.push_back(std::move(r));
    }
    return out;
}

bool VehicleList::Load(const char* item) {
    // The vehicle to keep after reloading: the current one, or defaultName when the list is empty.
    previousName = current < entries.size() ? entries[current].odf : defaultName;
    entries.clear();
    current = 0;
    std::string text;
    const bool found = item && ReadIndexed(item, &text);
    for (const VehicleRecord& r : found ? VehicleList_ParseRecords(text) : std::vector<VehicleRecord>{}) {
        std::string description;
        // The description is the item named by the record, read from the index; a missing item
        // leaves it empty.
        if (!ReadIndexed(r.item, &description)) description.clear();
        // The text is cut at its first NUL and then at kVehicleDescriptionMax; when nothing is
        // left, the item's name is shown instead.
        description = Cut(description.substr(0, description.find('\0')), kVehicleDescriptionMax);
        Append(r.name, description.empty() ? r.item : description, r.extra, r.label);
    }
    // The remembered vehicle is looked for case-blind; when it is no longer listed, current stays
    // at 0.
    for (size_t i = 0; i < entries.size(); ++i)
        if (Lower(entries[i].odf) == Lower(previousName)) {
            current = i;
            break;
        }
    return found;
}

void VehicleList::Append(const std::string& odf, const std::string& text, const std::string& extra,
                         const std::string& label) {
    // The pump runs for each appended vehicle, as for each mission in MapList::Load.
    RunPump(pump);
    entries.push_back(VehicleEntry{odf, text, label, extra});
}

// Each line is an odf, two more words that are skipped, then the shown name to the line's end,
// trimmed. Lines missing the odf or the name are skipped. Example: "tank a b Heavy Tank" pairs
// "tank" with "Heavy Tank".
void VehicleNames::Parse(const std::string& text) {
    pairs.clear();
    for (const std::string& line : SplitLines(text)) {
        size_t at = 0;
        std::string words[3];
        for (std::string& word : words) {
            while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            const size_t start = at;
            while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            word = line.substr(start, at - start);
        }
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        std::string name = line.substr(at);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        if (words[0].empty() || name.empty()) continue;
        pairs.emplace_back(words[0], name);
    }
}

bool VehicleNames::Load(const char* file) {
    std::string text;
    // A file that cannot be read clears the pairs, so Find answers null for every odf.
    if (!ReadDataFile(file, &text)) {
        pairs.clear();
        return false;
    }
    Parse(text);
    return true;
}

const char* VehicleNames::Find(const char* odf) const {
    // Case-blind on the odf; the first pair wins when an odf is listed twice. A null odf finds
    // nothing.
    for (const auto& [name, shown] : pairs)
        if (odf && Lower(name) == Lower(odf)) return shown.c_str();
    return nullptr;
}

// ---- flags -------------------------------------------------------------------------------------------

FlagPicker::FlagPicker(WindowHandle w, int px, int py) : window(w), x(px), y(py) {
    int cursor = 0;
    while (const ZixFile* file = Zix_FindNext("flag????.bmp", &cursor)) files.push_back(Cut(file->Name(), 19));
    // Flags lying loose in the data root (the generated world keeps them there, outside the
    // index) follow the indexed ones.
    for (const std::string& name : Plat_ListDirectory(Plat_DataRoot())) {
        // Loose names are cut to 19 characters and lowered before the pattern test, and one
        // already taken from the index is not listed twice.
        const std::string lower = Lower(Cut(name, 19));
        if (!Glob_MatchName(lower.c_str(), "flag????.bmp")) continue;
        if (std::find(files.begin(), files.end(), lower) == files.end() &&
            Plat_FileExists(Plat_DataPath(name)))
            files.push_back(lower);
    }
    // Shows the first flag at once and writes it to the command-line globals, or clears that flag
    // name when no flag was found.
    Changed();
}

FlagPicker::~FlagPicker() = default;

void FlagPicker::Changed() {
    if (files.empty()) {
        picture.reset();
        CmdLine_Globals().flagFile.clear();
        return;
    }
    // The bitmap is rebuilt for every change, and the globals' flag file always names the flag
    // shown.
    picture = std::make_unique<ShellBitmap>(files[current].c_str(), x, y);
    CmdLine_Globals().flagFile = files[current];
    Draw();
}

void FlagPicker::Next() {
    if (files.empty()) return;
    current = (current + 1) % files.size();
    Changed();
}

void FlagPicker::Previous() {
    if (files.empty()) return;
    // Adding the size before subtracting wraps the first flag back to the last without an unsigned
    // underflow.
    current = (current + files.size() - 1) % files.size();
    Changed();
}

bool FlagPicker::Select(const char* name) {
    for (size_t i = 0; i < files.size(); ++i)
        if (name && Lower(files[i]) == Lower(name)) {
            current = i;
            Changed();
            return true;
        }
    return false;
}

void FlagPicker::Draw() const {
    if (!picture || !window) return;
    // Draws straight into the window's device context and gives it back, so the flag shows without
    // waiting for a paint.
    if (const PlatDC dc = Plat_GetDC(window)) {
        picture->Draw(dc);
        Plat_ReleaseDC(window, dc);
    }
}

const char* FlagPicker::Current() const { return files.empty() ? "" : files[current].c_str(); }

// ---- the text files --------------------------------------------------------------------------------

bool Lobby_ReadTextFile(const char* name, std::string* text) {
    // A copy in the profile wins over the one shipped with the data.
    return ReadLoose(Plat_ProfilePath(name), text) || ReadDataFile(name, text);
}

bool Lobby_WriteProfileFile(const char* name, const void* data, size_t size) {
    std::string reason;
    // No write is tried when the profile directory cannot be made ready.
    if (!Plat_PrepareProfileDir(&reason)) return false;
    PlatWriteReason failure;
    return Plat_ReplaceFile(
        Plat_ProfilePath(name), [&](FILE* file) { return size == 0 || std::fwrite(data, 1, size, file) == size; },
        failure);
}

bool Lobby_WriteTextFile(const char* name, const std::string& text) {
    return Lobby_WriteProfileFile(name, text.data(), text.size());
}

// Each record is five lines: name, e-mail, web page, flag and description. A last record with
// fewer than five lines is dropped. Every '_' in the description becomes "\r\n" for the edit
// control.
std::vector<NameEntry> NameList_Parse(const std::string& text) {
    std::vector<NameEntry> out;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t at = 0; at + 5 <= lines.size(); at += 5) {
        NameEntry e;
        e.name = Cut(lines[at], 100);
        e.email = Cut(lines[at + 1], 100);
        e.web = Cut(lines[at + 2], 100);
        e.flag = Cut(lines[at + 3], 100);
        e.description = Cut(lines[at + 4], 253);
        std::string breaks;
        // The description is cut to 253 characters before the breaks are expanded, so the expanded
        // text may be longer.
        for (char c : e.description) breaks += c == '_' ? std::string("\r\n") : std::string(1, c);
        e.description = breaks;
        out.push_back(std::move(e));
    }
    return out;
}

std::string NameList_Format(const std::vector<NameEntry>& entries) {
    std::string out;
    for (const NameEntry& e : entries) {
        std::string description;
        for (size_t i = 0; i < e.description.size(); ++i) {
            const char c = e.description[i];
            // The inverse of the parse: "\r\n" turns into a single '_', and a lone '\r' or '\n'
            // also turns into '_'. Example: "a\r\nb" is written as "a_b".
            if (c == '\r' && i + 1 < e.description.size() && e.description[i + 1] == '\n') continue;
            description += c == '\n' || c == '\r' ? '_' : c;
        }
        // A line break inside a field would shift every later record: the single-line fields
        // keep their first line only.
        const auto line = [](const std::string& s) { return s.substr(0, s.find_first_of("\r\n")); };
        out += line(e.name) + "\n" + line(e.email) + "\n" + line(e.web) + "\n" + line(e.flag) + "\n" + description + "\n";
    }
    return out;
}

void NameList::Attach(WindowHandle l, WindowHandle email, WindowHandle web, WindowHandle description, FlagPicker* f) {
    list = l;
    edits[kEmail] = email;
    edits[kWeb] = web;
    edits[kDescription] = description;
    flags = f;
    std::string text;
    // A missing file gives an empty list; the rows are then refilled in file order, so row n is
    // entry n.
    entries = Lobby_ReadTextFile("netnam2.txt", &text) ? NameList_Parse(text) : std::vector<NameEntry>{};
    if (list) {
        Plat_SendMessage(list, LB_RESETCONTENT, 0, 0);
        for (const NameEntry& e : entries) Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(e.name.c_str()));
    }
}

int NameList::Selected() const {
    if (!list) return -1;
    const LResult at = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
    // The row index is the entry index; a selection outside the entries counts as none.
    return at >= 0 && size_t(at) < entries.size() ? int(at) : -1;
}

int NameList::Add(const char* name) {
    NameEntry e;
    e.name = Cut(name ? name : "", kCharacterNameMax);
    // The new record's text fields are one blank each. PlayerInfo_Encode drops leading blanks, so
    // such a record encodes as empty, and no information is sent for it.
    e.email = e.web = e.description = " ";
    e.flag = flags ? flags->Current() : "";
    if (list) {
        const LResult at = Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(e.name.c_str()));
        if (at < 0) return -1;
        Plat_SendMessage(list, LB_SETCURSEL, WParam(at), 0);
    }
    entries.push_back(e);
    // The new row is selected first, so ShowSelected fills the edits and the lobby's name and
    // information from it; the list is then saved at once.
    ShowSelected();
    Save();
    return int(entries.size()) - 1;
}

void NameList::RemoveSelected() {
    // Selected returns -1 without a list, so list is set whenever the row below is deleted.
    const int at = Selected();
    if (at < 0) return;
    entries.erase(entries.begin() + at);
    Plat_SendMessage(list, LB_DELETESTRING, WParam(at), 0);
    for (WindowHandle edit : edits)
        if (edit) Plat_SetWindowText(edit, " ");
    // After a delete the first row is selected, though the edits stay blank until ShowSelected
    // runs.
    if (!entries.empty()) Plat_SendMessage(list, LB_SETCURSEL, 0, 0);
    Save();
}

void NameList::ShowSelected() {
    const int at = Selected();
    if (at < 0) return;
    const NameEntry& e = entries[size_t(at)];
    if (edits[kEmail]) Plat_SetWindowText(edits[kEmail], e.email.c_str());
    if (edits[kWeb]) Plat_SetWindowText(edits[kWeb], e.web.c_str());
    if (edits[kDescription]) Plat_SetWindowText(edits[kDescription], e.description.c_str());
    if (flags) flags->Select(e.flag.c_str());
    // The chosen name and its encoded information become the lobby's; Lobby_OnPlayerCreated sends
    // that information once the player exists.
    Lobby_State().localName = e.name;
    Lobby_State().playerInfo = PlayerInfo_Encode(PlayerInfo{e.email, e.web, e.description});
}

void NameList::EditField(Field field) {
    const int at = Selected();
    if (at < 0 || !edits[field]) return;
    // The description keeps 253 characters and the other fields 100, as NameList_Parse cuts them.
    const std::string text = Cut(Plat_GetWindowText(edits[field]), field == kDescription ? 253 : 100);
    NameEntry& e = entries[size_t(at)];
    (field == kEmail ? e.email : field == kWeb ? e.web : e.description) = text;
    // The information is encoded again after each edit and the list saved at once, so the profile
    // file always holds the last edit.
    Lobby_State().playerInfo = PlayerInfo_Encode(PlayerInfo{e.email, e.web, e.description});
    Save();
}

bool NameList::Save() const { return Lobby_WriteTextFile("netnam2.txt", NameList_Format(entries)); }

// ---- phone numbers -------------------------------------------------------------------------------

std::vector<PhoneEntry> PhoneList_Parse(const std::string& text) {
    std::vector<PhoneEntry> out;
    const std::vector<std::string> lines = SplitLines(text);
    // Each record is two lines, a name and a number, each cut to 99 characters; a last unpaired
    // line is dropped.
    for (size_t at = 0; at + 2 <= lines.size(); at += 2) out.push_back({Cut(lines[at], 99), Cut(lines[at + 1], 99)});
    return out;
}

std::string PhoneList_Format(const std::vector<PhoneEntry>& entries) {
    std::string out;
    for (const PhoneEntry& e : entries) out += e.name + "\n" + e.number + "\n";
    return out;
}

namespace {
// The row text is the name and number joined by three blanks.
std::string PhoneRow(const PhoneEntry& e) { return e.name + "   " + e.number; }
}  // namespace

void PhoneList::Load(WindowHandle l) {
    list = l;
    std::string text;
    // The rows are filled in file order, so row n is entry n.
    entries = Lobby_ReadTextFile("netpho.txt", &text) ? PhoneList_Parse(text) : std::vector<PhoneEntry>{};
    if (!list) return;
    Plat_SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const PhoneEntry& e : entries) Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(PhoneRow(e).c_str()));
}

const PhoneEntry* PhoneList::Selected() const {
    if (!list) return nullptr;
    const LResult at = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
    return at >= 0 && size_t(at) < entries.size() ? &entries[size_t(at)] : nullptr;
}

bool PhoneList::AddOrReplace(const char* name, const char* number) {
    // A null or empty name or number is refused, and nothing changes.
    if (!name || !*name || !number || !*number) return false;
    const PhoneEntry e{Cut(name, 99), Cut(number, 99)};
    // Only in editing mode does the selected row get replaced; otherwise the entry is added as a
    // new row. Selected answers null without a list, so the replace path always has one.
    const PhoneEntry* selected = editing ? Selected() : nullptr;
    if (selected) {
        const size_t at = size_t(selected - entries.data());
        entries[at] = e;
        Plat_SendMessage(list, LB_DELETESTRING, WParam(at), 0);
        Plat_SendMessage(list, LB_INSERTSTRING, WParam(at), reinterpret_cast<LParam>(PhoneRow(e).c_str()));
        Plat_SendMessage(list, LB_SETCURSEL, WParam(at), 0);
    } else {
        // When the row cannot be added, the entry is not kept either, so rows and entries stay in
        // step. Nothing is saved here; Save writes the file.
        if (list && Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(PhoneRow(e).c_str())) < 0)
            return false;
        entries.push_back(e);
    }
    return true;
}

void PhoneList::RemoveSelected() {
    const PhoneEntry* selected = Selected();
    if (!selected) return;
    // The row index comes from the entry's position in the vector, which matches the row since
    // rows are filled in entry order.
    const size_t at = size_t(selected - entries.data());
    entries.erase(entries.begin() + std::ptrdiff_t(at));
    Plat_SendMessage(list, LB_DELETESTRING, WParam(at), 0);
}

void PhoneList::FillEdits(WindowHandle nameEdit, WindowHandle numberEdit) const {
    const PhoneEntry* selected = Selected();
    if (!selected) return;
    if (nameEdit) Plat_SetWindowText(nameEdit, selected->name.c_str());
    if (numberEdit) Plat_SetWindowText(numberEdit, selected->number.c_str());
}

bool PhoneList::Save() const { return Lobby_WriteTextFile("netpho.txt", PhoneList_Format(entries)); }

// ---- player information ----------------------------------------------------------------------------

std::vector<uint8_t> PlayerInfo_Encode(const PlayerInfo& info) {
    // Leading blanks and tabs are dropped from each field, and when all three are then empty no
    // record is made at all.
    const std::string texts[3] = {DropLeadingBlanks(info.email), DropLeadingBlanks(info.web),
                                  DropLeadingBlanks(info.description)};
    if (texts[0].empty() && texts[1].empty() && texts[2].empty()) return {};
    std::vector<uint8_t> out;
    // The record is a 32-bit total length, then each text as a 32-bit length and its bytes; the 16
    // counts the four length words. Example: "a", "" and "xyz" give a total of 4 + 16 = 20 bytes.
    Bytes_AppendU32(out, uint32_t(texts[0].size() + texts[1].size() + texts[2].size() + 16));
    for (const std::string& t : texts) {
        Bytes_AppendU32(out, uint32_t(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

bool PlayerInfo_Decode(const uint8_t* data, size_t size, PlayerInfo* out) {
    // Under 16 bytes there is no room for the four length words.
    if (!data || size < 16) return false;
    const uint32_t total = Bytes_U32(data);
    // The total must equal the size given exactly, so a record with trailing bytes or one cut
    // short is refused.
    if (total != size) return false;
    std::string texts[3];
    size_t at = 4;
    for (std::string& t : texts) {
        if (size - at < 4) return false;
        const uint32_t length = Bytes_U32(data + at);
        at += 4;
        // Each length is checked against what is left before copying, so a length past the end
        // fails instead of reading beyond the data.
        if (length > size - at) return false;
        t.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    // All the bytes must be used by the three texts; out is written only after every check has
    // passed.
    if (at != size) return false;
    if (out) *out = PlayerInfo{texts[0], texts[1], texts[2]};
    return true;
}

// ---- the lobby's state and callbacks ---------------------------------------------------------------

LobbyState& Lobby_State() { return g_lobby; }
ChatBox*& Lobby_ChatBox() { return g_chatBox; }
StagingFlags& Staging_Flags() { return g_staging; }

// Puts the lobby state, the chat box pointer and the staging flags back to their defaults; the
// macro below registers it with the state reset.
void Lobby_Reset() {
    g_lobby = LobbyState{};
    g_chatBox = nullptr;
    g_staging = StagingFlags{};
}
GV_STATE_RESET(State, Lobby_Reset);

void Lobby_OnPlayerEnumerated(uint16_t id, const char* name, uint32_t flags) {
    // Only a record with bit 0 of its flags set updates the local player's id and name; the others
    // are ignored.
    if (!(flags & 1)) return;
    g_lobby.localPlayer = id;
    g_lobby.localName = name ? name : "";
}

void Lobby_OnPlayerCreated(uint16_t id) {
    g_lobby.localPlayer = id;
    g_lobby.state = kLobbyPlayerCreated;
    // The no-player id marks a failed creation: the lists are reset and no information is sent.
    if (id == kNetNoPlayer) {
        if (g_lobby.resetLists) g_lobby.resetLists();
        return;
    }
    // The information built by NameList is attached to the new player under kPlayerInfoKey; with
    // no information nothing is sent.
    if (!g_lobby.playerInfo.empty())
        NetLib().setPlayerData(Net_GetSessionHandle(), id, kPlayerInfoKey, g_lobby.playerInfo.data(),
                        uint32_t(g_lobby.playerInfo.size()), 0);
}

void Lobby_OnRoomOpened(void*, const uint8_t* desc) {
    // A description means the room opened; without one, the room lists are reset instead.
    if (desc) {
        g_lobby.state = kLobbyRoomOpened;
        return;
    }
    if (g_lobby.resetRooms) g_lobby.resetRooms();
}

void Staging_OnPlayerCreated(void*, uint16_t id) {
    // On failure the player id is left as it was; on success the id is stored and blobDirty set so
    // the blob gets written. Either way creatingPlayer ends, and the outcome is printed to the
    // chat box.
    if (id == kNetNoPlayer) {
        Chat_Printf(g_chatBox, "%s", Net_Text("fail", " Failed").c_str());
        g_staging.creationFailed = true;
    } else {
        Net_SetLocalPlayerId(id);
        g_staging.blobDirty = true;
        Chat_Printf(g_chatBox, "%s", Net_Text("success", " Success").c_str());
    }
    g_staging.creatingPlayer = false;
}
