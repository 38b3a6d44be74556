// The lobby's controls and lists: the chat box, list rows, maps and vehicles, flags, the saved
// profiles and phone numbers, and the player information record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "lobby/lobbycontrols.h"
#include "net/netglobals.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "shell/widget_fixture.h"

namespace {

// The dialog template's id: SetUp registers the template under it and then creates the dialog from
// it, so both calls must use the same number.
constexpr int kTemplate = 701;
// The control ids in the template; Plat_GetDlgItem and Plat_GetDlgItemText find the controls by
// these ids, so each must match its entry in SetUp's control list.
constexpr int kChatId = 10, kListId = 11, kEmailId = 12, kWebId = 13, kNotesId = 14;

// Each test gets a shown dialog holding a read-only multiline chat edit, a notifying list box and
// three plain edits. It also gets helpers to read an edit's selection and the list's rows, and to
// write and read files.
class LobbyControlsTest : public widgets_test::WidgetTest {
protected:
    // WidgetTest::SetUp runs first because the dialog is created under its main window. An ASSERT
    // failing here stops SetUp, and gtest then skips the test body.
    void SetUp() override {
        WidgetTest::SetUp();
        PlatDialogTemplate t;
        t.fontFace = "Arial";
        // The chat box's visible line count follows from this height: the chat edit runs from 10
        // to 100, so 90 / 3 gives the 30 lines that the Printf test expects on screen.
        t.fontHeight = 3;
        t.controls = {
            {kChatId, PlatControlKind::Edit, {10, 10, 300, 100}, "", WS_VISIBLE | ES_MULTILINE | ES_READONLY},
            {kListId, PlatControlKind::ListBox, {10, 120, 200, 160}, "", WS_VISIBLE | LBS_NOTIFY},
            {kEmailId, PlatControlKind::Edit, {10, 200, 200, 216}, "", WS_VISIBLE},
            {kWebId, PlatControlKind::Edit, {10, 220, 200, 236}, "", WS_VISIBLE},
            {kNotesId, PlatControlKind::Edit, {10, 240, 200, 300}, "", WS_VISIBLE | ES_MULTILINE},
        };
        // The template must be registered before Plat_CreateDialogParam can build a dialog from
        // its id.
        ASSERT_TRUE(Plat_RegisterDialogTemplate(kTemplate, t));
        lobby = Plat_CreateDialogParam(kTemplate, main, DialogProc, 0);
        ASSERT_NE(lobby, 0u);
        Plat_ShowWindow(lobby, SW_SHOW);
        // The handles are fetched once the dialog exists; a control id missing from the template
        // would leave its handle 0.
        chat = Plat_GetDlgItem(lobby, kChatId);
        list = Plat_GetDlgItem(lobby, kListId);
    }
    // EM_GETSEL writes the start and the end through the two pointers passed as its parameters.
    std::pair<uint32_t, uint32_t> Selection(WindowHandle edit) {
        uint32_t start = 0, end = 0;
        Plat_SendMessage(edit, EM_GETSEL, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
        return {start, end};
    }
    std::vector<std::string> Rows() { return widgets_test::ListRows(list); }
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // directory cache is dropped; without the drop, later lookups could miss a file that was just
    // written.
    void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        Plat_ForgetDirectoryCache();
    }
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    WindowHandle lobby = 0, chat = 0, list = 0;
};

using ChatBoxTest = LobbyControlsTest;
using LobbyListTest = LobbyControlsTest;

// ---- the chat box ------------------------------------------------------------------------------

TEST_F(ChatBoxTest, DropsTheOldestCharactersAsManyAsTheNewTextIsLong) {
    // The box holds at most 5000 characters. An append drops as many old characters as the new
    // text is long, not just the overflow.
    ChatBox box;
    box.Attach(chat);
    // 100 'a' and 4850 'b' make 4950 characters, which is under the bound, so nothing is dropped
    // yet.
    const std::string old = std::string(100, 'a') + std::string(4850, 'b');
    box.Append(old.c_str());
    ASSERT_EQ(box.Text().size(), 4950u);
    // 4950 + 100 is 5050, over the bound by 50, yet all 100 'a' go, which leaves 4850 'b' + 100
    // 'c' = 4950.
    box.Append(std::string(100, 'c').c_str());
    EXPECT_EQ(box.Text(), std::string(4850, 'b') + std::string(100, 'c'));
    EXPECT_EQ(Plat_GetWindowText(chat), box.Text()) << "the control mirrors the text";
    EXPECT_EQ(Selection(chat), std::make_pair(4950u, 4950u)) << "an empty selection: the caret at the end";
    // A selection moves back with the text, to 0 where it falls before the start.
    Plat_SendMessage(chat, EM_SETSEL, 150, 170);
    // Appending 100 more drops 100 from the front, so the selection 150..170 moves to 50..70.
    box.Append(std::string(100, 'd').c_str());
    EXPECT_EQ(Selection(chat), std::make_pair(50u, 70u));
    Plat_SendMessage(chat, EM_SETSEL, 20, 150);
    // The selection 20..150 shifts by 100; its start would be -80, so it is clamped to 0, and its
    // end becomes 50.
    box.Append(std::string(100, 'e').c_str());
    EXPECT_EQ(Selection(chat), std::make_pair(0u, 50u));
    // A text longer than the box keeps its own end.
    box.Append(std::string(6000, 'f').c_str());
    EXPECT_EQ(box.Text(), std::string(5000, 'f'));
    box.Clear();
    EXPECT_EQ(Plat_GetWindowText(chat), "");
}

TEST_F(ChatBoxTest, PrintfEndsEachLineAndShowsTheLatestLine) {
    ChatBox box;
    box.Attach(chat);
    // Each call appends "\r\n". After 40 lines the edit counts 41, the last being the empty line
    // after the final break.
    for (int i = 0; i < 40; ++i) Chat_Printf(&box, "line %d", i);
    EXPECT_EQ(box.Text().substr(box.Text().size() - 9), "line 39\r\n");
    const int first = int(Plat_SendMessage(chat, EM_GETFIRSTVISIBLELINE, 0, 0));
    const int lines = int(Plat_SendMessage(chat, EM_GETLINECOUNT, 0, 0));
    EXPECT_EQ(lines, 41);
    // With 30 lines visible (90 / 3), the first visible line is 41 - 30 = 11.
    EXPECT_EQ(first, lines - 90 / 3) << "the caret's line (the last) at the bottom";
    Chat_Printf(nullptr, "nowhere");  // no box: nothing
}

// ---- list rows -----------------------------------------------------------------------------------

TEST_F(LobbyListTest, RowsAreFoundByTheirSixteenBitKeyAndKeepTheirSelection) {
    // Add and Put return the index of the row they placed or updated.
    EXPECT_EQ(LobbyPlayerList_Add(list, 40, "Ashwin"), 0);
    EXPECT_EQ(LobbyPlayerList_Add(list, 44, "Brenna"), 1);
    EXPECT_EQ(LobbyList_Put(list, 48, "Cato 12 ms"), 2);
    EXPECT_EQ(LobbyList_Find(list, 44), 1);
    EXPECT_EQ(LobbyList_Find(list, 99), -1);
    // Item data wider than 16 bits still matches its low half.
    Plat_SendMessage(list, LB_SETITEMDATA, 2, LParam(0x10030));
    EXPECT_EQ(LobbyList_Find(list, 0x30), 2);
    // Updating the selected row keeps it selected in its place.
    Plat_SendMessage(list, LB_SETCURSEL, 1, 0);
    // Putting an existing key rewrites that row in place, so index 1 and its selection stay.
    EXPECT_EQ(LobbyList_Put(list, 44, "Brenna (ready)"), 1);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ashwin", "Brenna (ready)", "Cato 12 ms"}));
    // A server row goes by its name and a blank; a longer name is another server.
    LobbyList_Put(list, 50, "Catoman 3 ms");
    // Only "Cato 12 ms" is removed, because it starts with the name followed by a blank; in
    // "Catoman 3 ms" the 'm' follows instead.
    EXPECT_TRUE(LobbyList_RemovePrefix(list, "Cato"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ashwin", "Brenna (ready)", "Catoman 3 ms"}));
    // After "Cat" comes 'o', not a blank, in the one row left, so nothing matches and false is
    // returned.
    EXPECT_FALSE(LobbyList_RemovePrefix(list, "Cat"));
    EXPECT_TRUE(LobbyPlayerList_Remove(list, 40));
    // The row for 40 is already gone, so the second removal reports false.
    EXPECT_FALSE(LobbyPlayerList_Remove(list, 40));
    // Scrolling stays within the rows.
    LobbyList_Scroll(list, -1);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    // The rows behind the lists.
    const ServerEntry server = LobbyRow_Server(std::string(200, 's').c_str(), 30, 4);
    // A 200-character name is cut to 127 characters.
    EXPECT_EQ(std::strlen(server.name), 127u);
    EXPECT_EQ(server.age, 20);
    uint8_t desc[kDescSize] = {};
    // Bytes 15 and 16 hold the session key low byte first: 0x34 and 0x12 give 0x1234.
    desc[15] = 0x34;
    desc[16] = 0x12;
    const LobbySessionRow session = LobbyRow_Session(desc);
    EXPECT_EQ(session.Key(), 0x1234);
    EXPECT_EQ(session.age, 100);
    EXPECT_EQ(session.kicked, 0);
}

// ---- maps and vehicles ----------------------------------------------------------------------------

TEST_F(LobbyListTest, MapSelectionReadsTheMapsVehiclesDescriptionAndPicture) {
    // The map's .vxt lists the allowed vehicles and its .des holds the description. A 2x2 bitmap
    // under bitmap/ is its picture.
    WriteText(root + "/multdm01.vxt", "avscout avfoo");
    WriteText(root + "/multdm01.des", "Four spawn points on the plain.");
    std::filesystem::create_directories(root + "/bitmap");
    WriteFile("bitmap/multdm01.bmp", widgets_test::Bmp24(2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));
    VehicleList vehicles;
    // Only avscout and avfoo are allowed for multdm01, so avtank is skipped while that map is
    // selected.
    vehicles.entries = {{"avtank", "A tank", "Tank", ""}, {"avscout", "A scout", "Scout", ""}, {"avfoo", "", "Foo", ""}};
    ShellText label(lobby, "VEHICLE NAME", 336, 186, 150, 16, 0);
    vehicles.nameLabel = &label;
    MapList maps;
    maps.Attach(lobby, list, &vehicles, nullptr);
    maps.Add({"mult02.qmn", 4, "Second", 'S'});
    maps.Add({"multDM01.qmn", 8, "Plain", 'D'});
    EXPECT_EQ(maps.SelectedType(), 'D') << "nothing selected";
    // Select matches "multDM01.qmn" from "MULTDM01", ignoring case and the extension.
    ASSERT_TRUE(maps.Select("MULTDM01"));
    EXPECT_EQ(maps.selected, 1);
    EXPECT_EQ(maps.descriptionText, "Four spawn points on the plain.");
    ASSERT_TRUE(maps.picture);
    EXPECT_EQ(maps.picture->Width(), 2);
    EXPECT_STREQ(vehicles.CurrentName(), "avscout") << "the first allowed vehicle";
    EXPECT_STREQ(label.text, "Scout") << "the label under the preview names it";
    vehicles.Next();
    EXPECT_STREQ(vehicles.CurrentName(), "avfoo");
    vehicles.Next();
    // Next wraps within the allowed vehicles only: from avfoo it goes back to avscout without
    // reaching avtank.
    EXPECT_STREQ(vehicles.CurrentName(), "avscout") << "round the list past the tank";
    vehicles.Previous();
    EXPECT_STREQ(vehicles.CurrentName(), "avfoo");
    EXPECT_EQ(maps.FileName(0), std::string("mult02.qmn"));
    EXPECT_EQ(maps.DisplayName(1), std::string("Plain"));
    EXPECT_EQ(maps.MaxPlayers(1), 8);
    // A row past the list's end reports 2 players.
    EXPECT_EQ(maps.MaxPlayers(5), 2);
    EXPECT_EQ(maps.FileName(-1), nullptr);
    // A map without its files: every vehicle, the description's own name, no picture.
    EXPECT_TRUE(maps.Select("mult02"));
    EXPECT_EQ(maps.descriptionText, "mult02.des");
    EXPECT_FALSE(maps.picture);
    EXPECT_STREQ(vehicles.CurrentName(), "avtank");
    vehicles.Next();
    EXPECT_STREQ(vehicles.CurrentName(), "avscout");
    // An index past the rows gives the type '?'.
    maps.selected = 7;
    EXPECT_EQ(maps.SelectedType(), '?');
    maps.Clear();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(LobbyListTest, ShowingAVehicleMakesItTheChosenOneAndItsPreviewAStill) {
    WriteText(root + "/avscout.avi", "clip");
    WriteFile("avscout.bmp", widgets_test::Bmp24(3, 2, std::vector<uint32_t>(6, 0x00FF00)));
    VehicleList vehicles;
    vehicles.entries = {{"avscout", "Fast.", "Scout", "avscout.avi"}, {"avtank", "", "Tank", "missing.avi"}};
    ShellText label(lobby, "VEHICLE NAME", 336, 186, 150, 16, 0);
    vehicles.nameLabel = &label;
    vehicles.ShowCurrent();
    // Showing a vehicle chooses it; the net name keeps only its first six characters, so "avscout"
    // becomes "avscou".
    EXPECT_STREQ(Net_GetVehicleName(), "avscou") << "the chosen vehicle (six characters kept)";
    EXPECT_STREQ(label.text, "Scout") << "kept by the label for the screen's next paint";
    EXPECT_EQ(vehicles.CurrentMovie(), "avscout.avi");
    vehicles.RestartPreview();
    ASSERT_TRUE(vehicles.preview);
    EXPECT_EQ(vehicles.preview->Width(), 3);
    EXPECT_EQ(vehicles.preview->x, 336);
    vehicles.Next();
    vehicles.ShowCurrent();
    EXPECT_STREQ(label.text, "Tank");
    // missing.avi does not exist and neither does missing.bmp, so there is no preview to give.
    EXPECT_EQ(vehicles.CurrentMovie(), "") << "only a file that exists";
    WriteFile("missing.bmp", widgets_test::Bmp24(3, 2, std::vector<uint32_t>(6, 0x00FF00)));
    // With missing.bmp written, the movie name is returned even though the .avi is still absent.
    EXPECT_EQ(vehicles.CurrentMovie(), "missing.avi") << "the still alone is the preview";
    VehicleNames names;
    // Each line gives a key word, skips the next two words and takes the rest, trimmed, as the
    // display name. A line with only its key ("broken") gives no entry, and Find ignores case.
    names.Parse("avtank x y Heavy Tank  \n  avscout a b Scout\nbroken\n");
    EXPECT_STREQ(names.Find("AVTANK"), "Heavy Tank");
    EXPECT_STREQ(names.Find("avscout"), "Scout");
    EXPECT_EQ(names.Find("broken"), nullptr);
}

// Choosing a vehicle rewrites the player's blob with the vehicle and the team the blob already
// names: a staging room's player has no team slot from a game yet, and the slot's -1 made its row
// show team 255. Without a team in the blob the slot is written as before.
TEST_F(LobbyListTest, ChoosingAVehicleKeepsTheTeamItsBlobNames) {
    // These are static so that the lambdas below can reach them without captures; a capturing
    // lambda would not convert to the NetLibCalls entries.
    static std::vector<uint8_t> stored, written;
    // The real calls are kept and put back at the end, so later tests talk to the library again.
    const NetLibCalls saved = NetLib();
    NetLib().getPlayerBlob = [](DpHandle*, uint16_t, uint8_t* blob, uint32_t* size) -> int {
        // An empty stored blob makes the read fail, as for a player without a blob.
        if (stored.empty()) return -1;
        std::memcpy(blob, stored.data(), stored.size());
        *size = uint32_t(stored.size());
        return kDpOk;
    };
    NetLib().setPlayerBlob = [](DpHandle*, uint16_t, const uint8_t* blob, uint32_t size) -> int {
        written.assign(blob, blob + size);
        return kDpOk;
    };
    // The team slot is global state; it is saved here and restored after the cases.
    const int32_t savedSlot = Net_GetTeamSlot();
    Net_SetLocalPlayerId(44);
    const struct {
        std::vector<uint8_t> blob;
        int32_t slot;
        uint8_t team;
    } cases[] = {{{2, 'a', 'v', 't', 'a', 'n', 'k'}, -1, 2}, {{}, -1, 0xFF}, {{0xFF}, 3, 3}, {{5}, 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        stored = c.blob;
        written.clear();
        Net_SetTeamSlot(c.slot);
        VehicleList vehicles;
        vehicles.entries = {{"avscout", "Fast.", "Scout", "avscout.avi"}};
        vehicles.ShowCurrent();
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written[0], c.team);
        // After the team byte, six bytes carry the vehicle name cut as Net_GetVehicleName keeps
        // it.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()) + 1, 6), "avscou");
    }
    Net_SetTeamSlot(savedSlot);
    Net_SetLocalPlayerId(kNetNoPlayer);
    NetLib() = saved;
}

// ---- flags ----------------------------------------------------------------------------------------

TEST_F(LobbyListTest, FlagPickerWrapsBothWaysAndNamesTheLocalFlag) {
    const std::vector<uint8_t> bytes = widgets_test::Bmp24(4, 2, std::vector<uint32_t>(8, 0xFFFFFF));
    const std::string flag(bytes.begin(), bytes.end());
    // The index holds three flags and a bitmap that is no flag; only names of the flag pattern are
    // offered.
    Install({{"flag0001.bmp", flag}, {"flag0002.bmp", flag}, {"flag0003.bmp", flag}, {"other.bmp", flag}});
    // Loose in the data root: one more, and one the index has already.
    WriteFile("FLAG0004.BMP", bytes);
    WriteFile("flag0001.bmp", bytes);
    FlagPicker picker(lobby, 300, 10);
    ASSERT_EQ(picker.files, (std::vector<std::string>{"flag0001.bmp", "flag0002.bmp", "flag0003.bmp", "flag0004.bmp"}));
    // Building the picker makes the first file current and stores it in the command-line globals.
    EXPECT_EQ(CmdLine_Globals().flagFile, "flag0001.bmp") << "the first is current";
    // Previous from the first file wraps to the last one.
    picker.Previous();
    EXPECT_STREQ(picker.Current(), "flag0004.bmp");
    ASSERT_TRUE(picker.picture);
    EXPECT_EQ(picker.picture->Width(), 4) << "the loose flag's picture";
    picker.Next();
    EXPECT_STREQ(picker.Current(), "flag0001.bmp");
    // Four steps through four files come back to where they started.
    for (int i = 0; i < 4; ++i) picker.Next();
    EXPECT_STREQ(picker.Current(), "flag0001.bmp") << "next on the last wraps to the first";
    // Select ignores case and stores the listed lower-case name.
    EXPECT_TRUE(picker.Select("FLAG0002.BMP"));
    EXPECT_EQ(CmdLine_Globals().flagFile, "flag0002.bmp");
    EXPECT_FALSE(picker.Select("flag0009.bmp"));
    ASSERT_TRUE(picker.picture);
    EXPECT_EQ(picker.picture->x, 300);
}

TEST_F(LobbyListTest, FlagPickerWithoutFlagsLeavesTheFlagNameEmpty) {
    // With no flag files in the index, the picker clears any earlier flag name, and stepping does
    // nothing.
    Install({{"other.bmp", "x"}});
    CmdLine_Globals().flagFile = "old.bmp";
    FlagPicker picker(lobby, 0, 0);
    EXPECT_TRUE(picker.files.empty());
    EXPECT_EQ(CmdLine_Globals().flagFile, "");
    picker.Next();
    picker.Previous();
    EXPECT_STREQ(picker.Current(), "");
}

// ---- profiles and phone numbers ---------------------------------------------------------------------

TEST_F(LobbyListTest, NameFileSkipsATrailingFourLineRecordAndKeepsLineBreaks) {
    // A record takes five lines. Bob's record ends after four, so it is dropped and only Ann's is
    // kept. Underscores in the description stand for line breaks.
    const std::string text = "Ann\nann@x\nweb\nflag0001.bmp\nfirst_second_third\nBob\nbob@x\nweb\nflag0002.bmp\n";
    const std::vector<NameEntry> entries = NameList_Parse(text);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, "first\r\nsecond\r\nthird");
    // Two line breaks are stored as one line with two '_' and come back.
    const std::string saved = NameList_Format(entries);
    EXPECT_EQ(saved, "Ann\nann@x\nweb\nflag0001.bmp\nfirst_second_third\n");
    EXPECT_EQ(NameList_Parse(saved)[0].description, entries[0].description);
    // Over-long lines are cut: 100 characters, the description 253.
    const std::vector<NameEntry> longOnes =
        NameList_Parse(std::string(150, 'n') + "\n\n\n\n" + std::string(300, 'd') + "\r\n");
    ASSERT_EQ(longOnes.size(), 1u);
    EXPECT_EQ(longOnes[0].name.size(), 100u);
    EXPECT_EQ(longOnes[0].description.size(), 253u);
    // A field with a break of its own cannot shift the records after it.
    NameEntry odd{"Dee\nEve", "e", "w", "f", "d"};
    EXPECT_EQ(NameList_Parse(NameList_Format({odd, entries[0]})).size(), 2u);
}

TEST_F(LobbyListTest, NameListLoadsAddsEditsAndRemovesWithEverySaveOnDisk) {
    // The list is first read from the data root. Saves go to the profile path, and once that copy
    // exists it is the one read.
    WriteText(root + "/netnam2.txt", "Ann\nann@x\nann.example\nflag0001.bmp\nhello_there\n");
    NameList names;
    names.Attach(list, Plat_GetDlgItem(lobby, kEmailId), Plat_GetDlgItem(lobby, kWebId),
                 Plat_GetDlgItem(lobby, kNotesId), nullptr);
    ASSERT_EQ(Rows(), std::vector<std::string>{"Ann"});
    Plat_SendMessage(list, LB_SETCURSEL, 0, 0);
    // Showing the selected entry fills the edits and turns the description's '_' into "\r\n". It
    // also sets the lobby's local name and its player information record.
    names.ShowSelected();
    EXPECT_EQ(Plat_GetDlgItemText(lobby, kEmailId), "ann@x");
    EXPECT_EQ(Plat_GetDlgItemText(lobby, kNotesId), "hello\r\nthere");
    EXPECT_EQ(Lobby_State().localName, "Ann");
    EXPECT_FALSE(Lobby_State().playerInfo.empty());
    EXPECT_EQ(names.Add("Bob"), 1);
    EXPECT_EQ(names.Selected(), 1);
    const std::string profile = Plat_ProfilePath("netnam2.txt");
    // Add saves at once. Bob's empty email, web and description are written as a single blank
    // each, and his flag as an empty line.
    EXPECT_EQ(ReadText(profile), "Ann\nann@x\nann.example\nflag0001.bmp\nhello_there\nBob\n \n \n\n \n");
    Plat_SetDlgItemText(lobby, kNotesId, "line one\r\nline two");
    // Editing the description saves it with each "\r\n" stored as '_'.
    names.EditField(NameList::kDescription);
    EXPECT_NE(ReadText(profile).find("line one_line two"), std::string::npos);
    names.RemoveSelected();
    // After the removal the edits show Ann's row again, whose email edit shows " " here.
    EXPECT_EQ(Plat_GetDlgItemText(lobby, kEmailId), " ");
    EXPECT_EQ(names.Selected(), 0) << "the first row selected";
    EXPECT_EQ(ReadText(profile), "Ann\nann@x\nann.example\nflag0001.bmp\nhello_there\n");
    // The profile's copy is the one read from now on.
    WriteText(root + "/netnam2.txt", "");
    NameList again;
    // The data root's copy is now empty, yet one entry loads: it comes from the profile copy.
    again.Attach(list, 0, 0, 0, nullptr);
    EXPECT_EQ(again.entries.size(), 1u);
}

TEST_F(LobbyListTest, PhoneEntryWithoutANumberIsNotStoredAndEditingReplaces) {
    // The file holds name and number lines in pairs. The trailing "half" has no number, so it
    // makes no entry.
    WriteText(root + "/netpho.txt", "Ann\r\n555 1\r\nBob\r\n555 2\r\nhalf\r\n");
    PhoneList phones;
    phones.Load(list);
    // Each row is the name, three spaces and the number.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann   555 1", "Bob   555 2"}));
    EXPECT_FALSE(phones.AddOrReplace("Cid", ""));
    EXPECT_FALSE(phones.AddOrReplace("", "555 3"));
    EXPECT_EQ(phones.entries.size(), 2u);
    EXPECT_TRUE(phones.AddOrReplace("Cid", "555 3"));
    Plat_SendMessage(list, LB_SETCURSEL, 1, 0);
    phones.editing = true;
    // With editing set and row 1 selected, Bob's entry is replaced in place rather than added.
    EXPECT_TRUE(phones.AddOrReplace("Bea", "555 9"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann   555 1", "Bea   555 9", "Cid   555 3"}));
    phones.FillEdits(Plat_GetDlgItem(lobby, kEmailId), Plat_GetDlgItem(lobby, kWebId));
    EXPECT_EQ(Plat_GetDlgItemText(lobby, kWebId), "555 9");
    EXPECT_TRUE(phones.Save());
    EXPECT_EQ(ReadText(Plat_ProfilePath("netpho.txt")), "Ann\n555 1\nBea\n555 9\nCid\n555 3\n");
    phones.RemoveSelected();
    EXPECT_EQ(phones.entries.size(), 2u);
    // A 120-character name is cut to 99 characters.
    EXPECT_EQ(PhoneList_Parse(std::string(120, 'p') + "\n1\n")[0].name.size(), 99u);
}

// ---- the player information record -----------------------------------------------------------------

TEST(PlayerInfoTest, RoundTripsWithoutLeadingBlanksAndThreeEmptyTextsGiveNoRecord) {
    const std::vector<uint8_t> record = PlayerInfo_Encode({"  a@b.c", "www", " two\r\nlines"});
    ASSERT_EQ(record.size(), 16u + 5 + 3 + 10);
    EXPECT_EQ(record[0], 34) << "the total: the lengths and 16";
    PlayerInfo back;
    ASSERT_TRUE(PlayerInfo_Decode(record.data(), record.size(), &back));
    EXPECT_EQ(back.email, "a@b.c");
    EXPECT_EQ(back.web, "www");
    EXPECT_EQ(back.description, "two\r\nlines");
    // Three texts that are empty after trimming give no record at all.
    EXPECT_TRUE(PlayerInfo_Encode({"", "   ", " "}).empty());
    // One non-empty text is enough for a record; the empty fields decode as empty strings.
    const std::vector<uint8_t> empty = PlayerInfo_Encode({"", "", "x"});
    EXPECT_TRUE(PlayerInfo_Decode(empty.data(), empty.size(), &back));
    EXPECT_EQ(back.email, "");
}

TEST(PlayerInfoTest, ARecordThatDisagreesWithItsSizeIsRefused) {
    const std::vector<uint8_t> record = PlayerInfo_Encode({"mail", "web", "text"});
    PlayerInfo back{"keep", "keep", "keep"};
    // A size of every length short of the total, including 0, is refused.
    for (size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_FALSE(PlayerInfo_Decode(record.data(), cut, &back)) << "truncated to " << cut;
    std::vector<uint8_t> longer = record;
    longer.push_back(0);
    EXPECT_FALSE(PlayerInfo_Decode(longer.data(), longer.size(), &back)) << "a byte more than the total";
    // A length that reaches past the record, with the total made to match the size.
    std::vector<uint8_t> bad = record;
    // The length field at byte 4 is set to 200, far beyond the record's own size.
    bad[4] = 200;
    EXPECT_FALSE(PlayerInfo_Decode(bad.data(), bad.size(), &back));
    bad = record;
    // Every byte of that field is 0xFF, the largest 32-bit length, which must still be refused
    // when it is checked against the size.
    bad[4] = 0xFF, bad[5] = 0xFF, bad[6] = 0xFF, bad[7] = 0xFF;
    EXPECT_FALSE(PlayerInfo_Decode(bad.data(), bad.size(), &back));
    // Each refused decode leaves the output record exactly as it was.
    EXPECT_EQ(back.email, "keep") << "nothing taken from a refused record";
    EXPECT_FALSE(PlayerInfo_Decode(nullptr, 20, &back));
}

}  // namespace
