// What the lobby screens, the staging dialog and the in-game dialog are built from: the chat
// box, the lists of players, maps and vehicles (the network missions of "netmis.txt" and vehicles
// of "netveh.odf"), the flag picker, the saved player profiles
// ("netnam2.txt") and phone numbers ("netpho.txt"), the player information record that every
// lobby player publishes (key 14), the rows of the lobby's server and game lists, and the
// session library's player callbacks of the lobby.
//
// The controls are the platform dialog's: a multi-line read-only edit for the chat, list boxes
// (item data, top index) for the lists. Files are read through the file index (archive or
// addon), the two text lists from the profile directory first and the data root after; they are
// saved into the profile directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/netwire.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "shell/shellbitmap.h"

class ShellText;
class ShellTextPanel;

// ---- the chat box ------------------------------------------------------------------------------
constexpr size_t kChatBoxChars = 5000;

class ChatBox {
public:
    // The edit control that mirrors the text (a multi-line one); 0 keeps the text only.
    void Attach(WindowHandle edit);
    // Appends; over 5000 characters the oldest go, as many as the new text is long, and the
    // control's selection moves back with the text. An empty selection leaves the caret at the
    // end; the caret is scrolled into view.
    void Append(const char* text);
    void Clear();
    const std::string& Text() const { return text_; }
    WindowHandle edit = 0;

private:
    std::string text_;
};
// Formats up to 1024 characters, adds "\r\n" and appends. Nothing without a box.
void Chat_Printf(ChatBox* box, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- list box rows -----------------------------------------------------------------------------
// Rows of the lobby's lists are found by their item data compared as a 16-bit key (a player id,
// a session key). Every change redraws the list.
int LobbyList_Find(WindowHandle list, uint16_t key);  // the row's index, -1 when none
bool LobbyList_Delete(WindowHandle list, uint16_t key);
// Adds the row, or replaces the one of the key (deleted and added again), keeping the selection
// when it was the selected row. The row's index, -1 when the list refused it.
int LobbyList_Put(WindowHandle list, uint16_t key, const std::string& text);
// Removes the first row whose text begins with the name and one blank (a server row).
bool LobbyList_RemovePrefix(WindowHandle list, const std::string& name);
// Moves the top row by the count (one row up: -1, down: 1), kept within the list.
void LobbyList_Scroll(WindowHandle list, int rows);

// A player list: text the name, item data the id.
inline int LobbyPlayerList_Add(WindowHandle list, uint16_t id, const std::string& name) {
    return LobbyList_Put(list, id, name);
}
inline bool LobbyPlayerList_Remove(WindowHandle list, uint16_t id) { return LobbyList_Delete(list, id); }

// The rows the lobby client keeps behind its server and game lists.
struct ServerEntry {
    char name[128] = {};  // at most 127 characters
    int32_t ping = 0;
    int32_t players = 0;
    int age = 20;
};
struct LobbySessionRow {
    uint8_t desc[kDescSize] = {};
    int age = 100;
    int kicked = 0;
    uint16_t Key() const { return uint16_t(desc[15] | (desc[16] << 8)); }
};
ServerEntry LobbyRow_Server(const char* name, int32_t ping, int32_t players);
LobbySessionRow LobbyRow_Session(const uint8_t* desc);

// ---- maps and vehicles -------------------------------------------------------------------------
// A network vehicle. In "netveh.odf" a record is the name, the archive item of its description,
// the preview file and the label (the rest of the line).
struct VehicleEntry {
    std::string odf;          // object definition name (the record's name)
    std::string description;  // shown in the description panel
    std::string name;         // shown in the vehicle-name label (the record's label)
    std::string movie;        // the preview's file (the record's extra text)
};

// One record of "netveh.odf" as written: three words (blanks, tabs or line ends between them),
// then the rest of the third word's line.
struct VehicleRecord {
    std::string name, item, extra, label;
};
// The records up to the first incomplete one (a word missing, or nothing after the third word on
// its line).
std::vector<VehicleRecord> VehicleList_ParseRecords(const std::string& text);
// A description item longer than this is cut to it.
constexpr size_t kVehicleDescriptionMax = 16 * 1024;

class VehicleList {
public:
    // Reads the records of the archive item (the network vehicles) in place of the entries: a
    // record's description is its item's text when the archive holds a non-empty one (cut to
    // 16 KB), else the item's name. The entry current before (or, for an empty list, the default
    // name) stays current when it is read again, else the first. False when the archive has no
    // such item (the list is then empty).
    bool Load(const char* item = "netveh.odf");
    // Appends an entry after the lobby's message pump has run.
    void Append(const std::string& name, const std::string& description, const std::string& extra,
                const std::string& label);
    // The map's allowed-vehicle text ("" for none: every vehicle allowed); moves to the first
    // allowed vehicle.
    void SetAllowed(const std::string& text);
    bool Allowed(size_t index) const;
    // The nearest allowed vehicle after (before) the current one, round the list; stays when
    // none is allowed.
    void Next();
    void Previous();
    const char* CurrentName() const;  // "" for an empty list
    // The current vehicle's preview file, only when it exists ("" otherwise).
    std::string CurrentMovie() const;
    // The display name to the label, the description to the panel; the vehicle becomes the
    // chosen one and the local player's blob is written again.
    void ShowCurrent();
    // The current vehicle's display name to the label alone (kept as its text).
    void ShowName();
    // The preview of the current vehicle: a still picture of its class at (336, 63), 150 x 120,
    // made again only when the file differs from the one shown.
    void RestartPreview();
    void DrawPreview(PlatDC dc) const;

    std::vector<VehicleEntry> entries;
    size_t current = 0;
    std::string allowed;
    std::string defaultName;     // current after a load into an empty list (the staging room's)
    std::string previousName;    // the entry current before the last load
    void (*pump)() = nullptr;    // run before each appended entry; null: the lobby's message pump
    ShellText* nameLabel = nullptr;
    ShellTextPanel* descriptionPanel = nullptr;
    std::string previewFile;
    std::unique_ptr<ShellBitmap> preview;
    ~VehicleList();
};
// The still picture of a preview file: its name with ".bmp" in place of its extension.
std::string Vehicle_PreviewPicture(const std::string& movie);

// A network mission (the list's entry; the shell's campaign entries are another thing).
struct MapEntry {
    std::string file;        // the mission's name, "multDM01" (an extension is allowed)
    int32_t maxPlayers = 2;  // 2 when unknown
    std::string name;        // what the list shows (the title)
    char type = 'D';         // 'D' deathmatch, 'S' strategy, 'K' king of the hill, 'C' chicken, 'F'
    int32_t minPlayers = 2;
};

// "netmis.txt", one mission a line: name, a word, minimum, maximum, a word, type, then the title
// to the line's end. A line is read whole only when it fits 199 characters with its line break.
constexpr size_t kMissionLineMax = 199;
// Why a line was refused ("" for a line that was read).
std::string MissionList_CheckLine(const std::string& line, MapEntry* out);
// The missions up to the first bad line; badLine gets that line's number (1 from the top), 0
// when every line was read.
std::vector<MapEntry> MissionList_ParseText(const std::string& text, int* badLine = nullptr,
                                            std::string* why = nullptr);

// What applying a mission changes in the staging room besides the session description. The
// staging dialog fills it in; tests record it.
struct StagingPermissions {
    bool commSat = true, barracks = true, splinter = true;
};
class StagingRoomControls {
public:
    virtual ~StagingRoomControls() = default;
    // The comm tower, barracks and splinter boxes as they stand.
    virtual StagingPermissions Permissions() const = 0;
    // A mission was applied: the player-limit box to its maximum, its description shown, the
    // player rows redrawn when the player list is shown.
    virtual void MissionApplied(const MapEntry& mission, const std::string& description) = 0;
    // The mission list was attached and loaded: the controls that depend on it.
    virtual void ListsAttached() = 0;
};

class MapList {
public:
    // The list box, its dialog, the vehicle list the selection drives and the description panel.
    void Attach(WindowHandle dialog, WindowHandle list, VehicleList* vehicles, ShellTextPanel* description);
    // The staging room's attach: as above, then loads "netmis.txt" and tells the room.
    void AttachStaging(WindowHandle dialog, WindowHandle list, VehicleList* vehicles, ShellTextPanel* description,
                       StagingRoomControls* room);
    // Reads the missions of a text file of the data root in place of the entries (up to the first
    // bad line, which is traced with its number); a file that does not open keeps them. Either
    // way the first row is then selected and applied. False when the file did not open.
    bool Load(const char* file = "netmis.txt");
    // Appends an entry (the list box shows its display name); its index, -1 when refused.
    int Add(const MapEntry& entry);
    // The reader's add: both counts to 2..22, the minimum at most the maximum, a type other than
    // 'D', 'K' or 'S' stored as 'D'.
    int Add(const char* name, int minPlayers, int maxPlayers, const char* title, char type);
    // Rows of the entries of a kind: 0 all, 1 'D', 2 'S', 3 'K', 4 'C', 5 'F', 6 to 8 a maximum of
    // exactly 2 to 4 players (another kind shows all). Selects the first row, when any, and applies.
    void Filter(int kind);
    // The selected row's mission: the player limit box, the session's mission name, checksum and
    // player limit (on the host), its files shown, the staging room told, then the room's
    // permissions published. With no row selected the description is emptied.
    void Apply();
    // 'D' with nothing selected, '?' for a selection outside the entries.
    char SelectedType() const;
    char TypeOf(int index) const;               // '?' outside
    int IndexOf(const char* name) const;        // by the name up to its '.', case ignored; -1 none
    const char* FileName(int index) const;     // null outside
    const char* DisplayName(int index) const;  // null outside
    int32_t MaxPlayers(int index) const;       // 2 outside
    // Selects the entry whose file name up to its '.' is the name (case ignored) and shows what
    // belongs to it: the allowed vehicles ("%s.vxt"), the description ("%s.des", else the file's
    // name), the picture ("bitmap\%s.bmp", else "%s.bmp" of the archive) and the vehicle
    // preview. False when no entry has the name (the files are shown all the same).
    bool Select(const char* name);
    void Scroll(int rows);
    void Clear();
    void DrawPicture(PlatDC dc) const;

    WindowHandle dialog = 0;
    WindowHandle list = 0;
    int selected = -1;
    std::vector<MapEntry> entries;
    VehicleList* vehicles = nullptr;
    ShellTextPanel* description = nullptr;
    StagingRoomControls* room = nullptr;
    void (*pump)() = nullptr;  // run before each mission read; null: the lobby's message pump
    std::string descriptionText;
    std::unique_ptr<ShellBitmap> picture;  // drawn in x 201..309, y 63..152
    ~MapList();

private:
    void Show(const std::string& map);
    void SelectFirstRowAndApply();
};
// The network mission list is the staging room's map list.
using MissionList = MapList;

// "netveh.odf": per record the object definition name, two words, the display name to the
// line's end.
class VehicleNames {
public:
    void Parse(const std::string& text);
    bool Load(const char* file = "netveh.odf");
    const char* Find(const char* odf) const;  // null when unknown
    std::vector<std::pair<std::string, std::string>> pairs;
};

// ---- flags ---------------------------------------------------------------------------------------
class FlagPicker {
public:
    static constexpr int kWidth = 64, kHeight = 32;
    // Finds "flag????.bmp" through the file index (in its order), then loose in the data root;
    // the first becomes current.
    FlagPicker(WindowHandle window, int x, int y);
    ~FlagPicker();
    void Next();
    void Previous();
    bool Select(const char* name);  // case ignored; false when unknown
    void Draw() const;
    const char* Current() const;  // "" without flags

    WindowHandle window = 0;
    int x = 0, y = 0;
    std::vector<std::string> files;  // at most 19 characters each
    size_t current = 0;
    std::unique_ptr<ShellBitmap> picture;

private:
    void Changed();
};

// ---- saved player profiles -----------------------------------------------------------------------
struct NameEntry {
    std::string name, email, web, flag, description;  // the description with its line breaks
};
// "netnam2.txt": five lines an entry (the description's breaks as '_'); lines 1-4 hold at most 100
// characters, line 5 at most 253; an entry missing a line ends the list.
std::vector<NameEntry> NameList_Parse(const std::string& text);
std::string NameList_Format(const std::vector<NameEntry>& entries);

// The longest name a player may give a character: with " (2)", as the session tells a second
// player of one name apart, it fits every list of players (the lobby's rooms and games, the
// staging room, the in-game dialog) in the shell's font. A longer one from an older list is cut to
// it as the player goes into the lobby.
constexpr int kCharacterNameMax = 12;

class NameList {
public:
    enum Field { kEmail, kWeb, kDescription };
    // The list box, the three edits (e-mail, web page, description) and the flag picker; loads
    // "netnam2.txt".
    void Attach(WindowHandle list, WindowHandle email, WindowHandle web, WindowHandle description, FlagPicker* flags);
    // A new profile (its name cut to kCharacterNameMax): blanks for the three texts and the current
    // flag; it is selected and saved.
    int Add(const char* name);
    void RemoveSelected();
    void ShowSelected();
    // The selected profile's field from its edit (100 characters, the description 253); saved.
    void EditField(Field field);
    bool Save() const;
    int Selected() const;

    WindowHandle list = 0, edits[3] = {};
    FlagPicker* flags = nullptr;
    std::vector<NameEntry> entries;
};

// ---- phone numbers -----------------------------------------------------------------------------
struct PhoneEntry {
    std::string name, number;
};
std::vector<PhoneEntry> PhoneList_Parse(const std::string& text);
std::string PhoneList_Format(const std::vector<PhoneEntry>& entries);

class PhoneList {
public:
    void Load(WindowHandle list);
    // Adds the entry, or with the editing flag replaces the selected one; an empty name or number
    // stores nothing (false).
    bool AddOrReplace(const char* name, const char* number);
    void RemoveSelected();
    // The selected entry into the two edits.
    void FillEdits(WindowHandle nameEdit, WindowHandle numberEdit) const;
    bool Save() const;
    const PhoneEntry* Selected() const;

    WindowHandle list = 0;
    bool editing = false;
    std::vector<PhoneEntry> entries;
};

// ---- the player information record (key 14) ------------------------------------------------------
constexpr uint16_t kPlayerInfoKey = kKeyPlayerInfo;
struct PlayerInfo {
    std::string email, web, description;
};
// Total (32-bit) = the three lengths + 16, then per text its length and bytes. Leading blanks go;
// three empty texts give no record (empty).
std::vector<uint8_t> PlayerInfo_Encode(const PlayerInfo& info);
// False for a record whose total or any length disagrees with the size received.
bool PlayerInfo_Decode(const uint8_t* data, size_t size, PlayerInfo* out);

// ---- the lobby's own state and the library's player callbacks -------------------------------------
constexpr int kLobbyOpeningRoom = 5;
constexpr int kLobbyRoomOpened = 6;
constexpr int kLobbyPlayerCreated = 8;

struct LobbyState {
    int state = 0;
    uint16_t localPlayer = kNetNoPlayer;
    std::string localName;
    std::vector<uint8_t> playerInfo;          // the record the local player publishes
    uint8_t selectedGame[kDescSize] = {};     // the game the games list has selected
    void (*resetLists)() = nullptr;           // the lobby client's lists back to empty
    void (*resetRooms)() = nullptr;           // the rooms list back to empty
};
LobbyState& Lobby_State();
void Lobby_Reset();
// The lobby's chat box (the screen that shows one sets it), null for none.
ChatBox*& Lobby_ChatBox();

void Lobby_OnPlayerEnumerated(uint16_t id, const char* name, uint32_t flags);
// The lobby's answer to its room player's creation (the lobby client passes it on): the local
// player and the lobby state, and the player's information published for the others to read.
void Lobby_OnPlayerCreated(uint16_t id);
// What the staging dialog keeps of its own player's creation.
struct StagingFlags {
    bool joining = false;    // the joining dots run, until the join is answered or the player exists
    bool creatingPlayer = false;
    bool creationFailed = false;
    bool blobDirty = false;  // the blob is written again at the next chance
    bool end = false;        // the dialog closes
};
StagingFlags& Staging_Flags();
// dpCreatePlayer's answer in the staging dialog: 64001 prints " Failed" and raises the failure;
// another id becomes the local player, marks the blob and prints " Success".
void Staging_OnPlayerCreated(void* context, uint16_t id);
// dpOpen's answer for a room: with a description the room is open (state 6), without one the
// rooms list starts again.
void Lobby_OnRoomOpened(void* context, const uint8_t* desc);

// A text file of the lobby: the profile directory's copy, else the data root's, else the index's.
bool Lobby_ReadTextFile(const char* name, std::string* text);
bool Lobby_WriteTextFile(const char* name, const std::string& text);
// Writes a file of the profile directory whole: a new file, synced, then renamed over the old one
// (the old one stays when anything fails). False when it could not be written.
bool Lobby_WriteProfileFile(const char* name, const void* data, size_t size);
