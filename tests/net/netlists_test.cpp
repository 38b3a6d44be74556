// The network mission list ("netmis.txt" in the data root) and vehicle list ("netveh.odf" in the
// archive): what a file gives, where reading stops, the filters, and what applying a mission
// writes into the session description and tells the staging room.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lobby/lobbycontrols.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/paths.h"
#include "shell/widget_fixture.h"
#include "support/data_root_fixture.h"
#include "support/fake_lobby_dp.h"
#include "support/trace_capture.h"

namespace {

// Id under which SetUp registers its one-control dialog template; kListId is that template's list
// box, which the mission list fills.
constexpr int kTemplate = 711;
constexpr int kListId = 11;

// Calls to the lists' pump hook; the load tests reset it and expect one call for each entry kept.
int g_pumps = 0;
void CountPump() { ++g_pumps; }

// What the staging room was told.
class RecordingRoom : public StagingRoomControls {
public:
    // Returns whatever the test put in permissions; the host test sets it before applying.
    StagingPermissions Permissions() const override { return permissions; }
    // Each call pushes once onto all three vectors, so applied[i], descriptions[i] and limits[i]
    // describe the same apply.
    void MissionApplied(const MapEntry& mission, const std::string& description) override {
        applied.push_back(mission.file);
        descriptions.push_back(description);
        limits.push_back(mission.maxPlayers);
    }
    // Counted so a test can check the room hears of an attach exactly once.
    void ListsAttached() override { ++attached; }

    StagingPermissions permissions;
    std::vector<std::string> applied, descriptions;
    std::vector<int> limits;
    int attached = 0;
};

class NetMissionListTest : public widgets_test::WidgetTest {
protected:
    // The template is registered before the dialog is created from it, and the list box is then
    // looked up in that dialog; the pump hook is set on maps so that any load through it is
    // counted.
    void SetUp() override {
        WidgetTest::SetUp();
        PlatDialogTemplate t;
        t.controls = {{kListId, PlatControlKind::ListBox, {10, 10, 200, 200}, "", WS_VISIBLE | LBS_NOTIFY}};
        ASSERT_TRUE(Plat_RegisterDialogTemplate(kTemplate, t));
        staging = Plat_CreateDialogParam(kTemplate, main, DialogProc, 0);
        ASSERT_NE(staging, 0u);
        list = Plat_GetDlgItem(staging, kListId);
        g_pumps = 0;
        maps.pump = CountPump;
    }
    void TearDown() override {
        // The host test points the session handle at a local int; clearing it keeps that address
        // out of later tests.
        Net_SetSessionHandle(nullptr);
        WidgetTest::TearDown();
    }
    // The file is written in binary and truncated, so the "\r\n" endings reach the reader as
    // written and a longer earlier file leaves no tail; the directory cache is then dropped so the
    // next load finds the new file.
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(root + "/" + name, std::ios::binary | std::ios::trunc) << text;
        Plat_ForgetDirectoryCache();
    }
    std::vector<std::string> Rows() const { return widgets_test::ListRows(list); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const MapEntry& e : maps.entries) names.push_back(e.file);
        return names;
    }
    // LB_GETCURSEL answers -1 when no row is selected, which the tests expect after a load that
    // keeps nothing.
    int SelectedRow() const { return int(Plat_SendMessage(list, LB_GETCURSEL, 0, 0)); }

    WindowHandle staging = 0, list = 0;
    MapList maps;
    RecordingRoom room;
};

// A line of the file: name, an unread word, minimum, maximum, an unread word, type, title.
std::string Line(const std::string& name, int low, int high, const std::string& type, const std::string& title) {
    // For example, Line("multA", 2, 8, "D", "Alpha") gives "multA x 2 8 0 D Alpha\r\n"; with a
    // five-letter name the text before the title is 16 characters, and the length cases below rely
    // on that.
    return name + " x " + std::to_string(low) + " " + std::to_string(high) + " 0 " + type + " " + title + "\r\n";
}

// Each case rewrites netmis.txt and reloads it. Out-of-range counts (minimum 1 or 23, maximum 30,
// minimum above maximum), an 11-character name, a path, type C or lower case, a blank title, a
// missing field and an empty line each end the reading. A final line without a break is still
// read.
TEST_F(NetMissionListTest, ReadingStopsAtTheFirstBadLineKeepingTheMissionsAboveIt) {
    const std::string good = Line("multA", 2, 8, "D", "Alpha") + Line("multB", 2, 4, "S", "Bravo");
    const std::string after = Line("multC", 2, 4, "K", "Never read");
    // A line of 250 characters whose tail looks like a line of its own.
    const std::string head = "multL x 2 4 0 D ";
    // The filler brings the line to 250 characters before its break; the expected list shows that
    // neither its tail nor any later line is read as a mission.
    const std::string tail = "multT x 2 4 0 D Tail of a long line";
    const std::string longLine = head + std::string(250 - head.size() - tail.size(), 'T') + tail + "\r\n";
    // With its line break, 199 characters fit and 200 do not.
    const std::string fits = Line("multF", 2, 4, "D", std::string(199 - 16 - 2, 'f'));
    const std::string over = Line("multO", 2, 4, "D", std::string(200 - 16 - 2, 'o'));
    ASSERT_EQ(fits.size(), 199u);
    ASSERT_EQ(over.size(), 200u);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> listed;
        int badLine;  // 0: every line read
    } cases[] = {
        {"every line good", good, {"multA", "multB"}, 0},
        {"the last line without a break", good + "multE x 2 2 0 K Echo", {"multA", "multB", "multE"}, 0},
        {"maximum 30", good + Line("multM", 2, 30, "D", "Many") + after, {"multA", "multB"}, 3},
        {"minimum 4, maximum 3", good + Line("multM", 4, 3, "D", "Upside") + after, {"multA", "multB"}, 3},
        {"minimum 1", Line("multM", 1, 3, "D", "Alone") + good, {}, 1},
        {"minimum 23", good + Line("multM", 23, 23, "D", "Crowd"), {"multA", "multB"}, 3},
        {"a 250-character line", good + longLine + after, {"multA", "multB"}, 3},
        {"199 characters with the break", fits + after, {"multF", "multC"}, 0},
        {"200 characters with the break", good + over + after, {"multA", "multB"}, 3},
        {"a name of 11 characters", good + Line("multABCDEFG", 2, 4, "D", "Long") + after, {"multA", "multB"}, 3},
        {"a name of 10 characters", Line("multABCDEF", 2, 4, "D", "Ten"), {"multABCDEF"}, 0},
        {"a name with a path", good + Line("../x", 2, 4, "D", "Path") + after, {"multA", "multB"}, 3},
        {"type C", good + Line("multM", 2, 4, "C", "Chicken") + after, {"multA", "multB"}, 3},
        {"type in lower case", Line("multM", 2, 4, "d", "Small") + good, {}, 1},
        {"no title", good + "multM x 2 4 0 D   \r\n" + after, {"multA", "multB"}, 3},
        {"a field missing", "multM x 2 4\r\n" + good, {}, 1},
        {"a count that is no number", good + "multM x 2x 4 0 D X\r\n", {"multA", "multB"}, 3},
        {"an empty line", good + "\r\n" + after, {"multA", "multB"}, 3},
    };
    // Attach comes before Load so the rows land in this list; row 0 is selected after every load
    // that keeps a mission.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText("netmis.txt", c.text);
        g_pumps = 0;
        TraceCapture trace;
        maps.Attach(staging, list, nullptr, nullptr);
        EXPECT_TRUE(maps.Load());
        EXPECT_EQ(Names(), c.listed);
        EXPECT_EQ(Rows().size(), c.listed.size());
        EXPECT_EQ(g_pumps, int(c.listed.size())) << "the lobby pump before every mission";
        if (c.badLine)
            EXPECT_EQ(trace.Count("netmis.txt line " + std::to_string(c.badLine) + " ends the missions"), 1)
                << trace.All();
        else
            EXPECT_EQ(trace.Count("ends the missions"), 0) << trace.All();
        EXPECT_EQ(SelectedRow(), c.listed.empty() ? -1 : 0) << "the first row is selected";
    }
    // What a good line gives: its counts, its title after the blanks, its type.
    WriteText("netmis.txt", "multS\tx 3\t6 0 S \t Two bases, one river\r\n");
    maps.Load();
    ASSERT_EQ(maps.entries.size(), 1u);
    EXPECT_EQ(maps.entries[0].minPlayers, 3);
    EXPECT_EQ(maps.entries[0].maxPlayers, 6);
    EXPECT_EQ(maps.entries[0].name, "Two bases, one river");
    EXPECT_EQ(maps.TypeOf(0), 'S');
    // An index past the entries reads as '?'.
    EXPECT_EQ(maps.TypeOf(1), '?');
    // "MULTS.qmn" matches "multS" despite the case and the extension.
    EXPECT_EQ(maps.IndexOf("MULTS.qmn"), 0);
    EXPECT_EQ(maps.IndexOf("multX"), -1);
}

// Add clamps counts instead of refusing them: 1..40 becomes 2..22, and 9..5 keeps 5 as its
// minimum. A type 'C', which a file line may not use, is stored as 'D'.
TEST_F(NetMissionListTest, AddClampsTheCountsAndTakesOnlyKnownTypes) {
    maps.Attach(staging, list, nullptr, nullptr);
    EXPECT_EQ(maps.Add("one", 1, 40, "One", 'K'), 0);
    EXPECT_EQ(maps.Add("two", 9, 5, "Two", 'C'), 1);
    EXPECT_EQ(maps.entries[0].minPlayers, 2);
    EXPECT_EQ(maps.entries[0].maxPlayers, 22);
    EXPECT_EQ(maps.entries[1].minPlayers, 5) << "never above the maximum";
    EXPECT_EQ(maps.TypeOf(0), 'K');
    EXPECT_EQ(maps.TypeOf(1), 'D');
    EXPECT_EQ(Rows(), (std::vector<std::string>{"One", "Two"}));
}

// Each filter shows its rows, selects row 0 and applies the entry behind it, so selected is an
// index into entries, not a row: under kind 2 row 0 is Bases, which is entry 1.
TEST_F(NetMissionListTest, FiltersShowTheirKindAndSelectTheFirstRowShown) {
    WriteText("netmis.txt", Line("dm2", 2, 2, "D", "Duel") + Line("base4", 2, 4, "S", "Bases") +
                                Line("hill3", 2, 3, "K", "Hill") + Line("dm4", 2, 4, "D", "Four"));
    WriteText("base4.des", "Build and hold.");
    maps.AttachStaging(staging, list, nullptr, nullptr, &room);
    ASSERT_EQ(maps.entries.size(), 4u);
    EXPECT_EQ(room.attached, 1);
    // Kinds 1 to 3 go by the types D, S and K. Kind 6 leaves only Duel (2..2), 7 only Hill (2..3),
    // and 8 Bases and Four (both 2..4). Kind 0 shows all four.
    const struct {
        int kind;
        std::vector<std::string> rows;
        int selected;  // the entry applied
    } cases[] = {
        {1, {"Duel", "Four"}, 0}, {2, {"Bases"}, 1}, {3, {"Hill"}, 2},     {6, {"Duel"}, 0},
        {7, {"Hill"}, 2},         {8, {"Bases", "Four"}, 1}, {0, {"Duel", "Bases", "Hill", "Four"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        maps.Filter(c.kind);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(SelectedRow(), 0);
        EXPECT_EQ(maps.selected, c.selected);
        EXPECT_EQ(room.applied.back(), maps.entries[size_t(c.selected)].file);
    }
    // Selecting by name finds the entry's own row under a filter.
    maps.Filter(8);
    EXPECT_TRUE(maps.Select("dm4"));
    EXPECT_EQ(SelectedRow(), 1);
    maps.Apply();
    EXPECT_EQ(maps.selected, 3);
    // The file yields no 'C' or 'F' missions: nothing is shown and the description empties.
    maps.Filter(2);
    EXPECT_EQ(maps.descriptionText, "Build and hold.");
    for (int kind : {4, 5}) {
        const size_t told = room.applied.size();
        maps.Filter(kind);
        EXPECT_TRUE(Rows().empty()) << kind;
        EXPECT_EQ(maps.descriptionText, "") << kind;
        EXPECT_EQ(room.applied.size(), told) << "nothing applied";
    }
}

// The failed load leaves entries and rows as they were but reselects row 0 and applies it, so the
// room hears multA a third time.
TEST_F(NetMissionListTest, AMissingFileKeepsTheMissionsAndStillAppliesTheFirstRow) {
    WriteText("netmis.txt", Line("multA", 2, 8, "D", "Alpha") + Line("multB", 2, 4, "K", "Bravo"));
    maps.AttachStaging(staging, list, nullptr, nullptr, &room);
    Plat_SendMessage(list, LB_SETCURSEL, 1, 0);
    maps.Apply();
    EXPECT_EQ(maps.selected, 1);
    EXPECT_FALSE(maps.Load("nosuch.txt"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"multA", "multB"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(maps.selected, 0);
    EXPECT_EQ(room.applied, (std::vector<std::string>{"multA", "multB", "multA"}));
    EXPECT_EQ(room.descriptions.back(), "multA.des") << "a mission without a description shows its file's name";
}

// The fake library supplies the session description. Bytes 15 and 16 hold 0x1234 low byte first,
// and byte 23 is set to 'G'; the checks at the end show that Apply leaves both untouched.
TEST_F(NetMissionListTest, ApplyPublishesTheMissionOnTheHostAndTellsTheRoomOnce) {
    fakedp::Install();
    fakedp::Script& script = fakedp::Current();
    script.haveSession = true;
    script.session = fakedp::Game(0x1234, 1, 30, kDpJoinable, "oldmap");
    script.session[23] = 'G';  // the game's name stays
    // The test only needs a non-null session handle; a local's address serves, and TearDown clears
    // it.
    int handleTag = 0;
    Net_SetSessionHandle(reinterpret_cast<DpHandle*>(&handleTag));
    WriteText("netmis.txt", Line("multDM01", 2, 6, "D", "Open Ground"));
    WriteText("multDM01.des", "Four spawn points.");
    // The barracks flag checked below comes out set and the other two clear, in the same order as
    // these three permissions.
    room.permissions = {false, true, false};

    // A joiner's list shows the mission but leaves the game's description alone.
    Net_SetHost(false);
    maps.AttachStaging(staging, list, nullptr, nullptr, &room);
    EXPECT_EQ(fakedp::Made().setSessionDesc, 0);
    EXPECT_EQ(Desc_GetMissionName(script.session.data()), "oldmap");
    // Attaching still applies the first row to the room once.
    ASSERT_EQ(room.applied.size(), 1u);
    EXPECT_EQ(room.attached, 1);

    Net_SetHost(true);
    // As host, the same Apply writes the mission's name, its maximum of 6 as the player limit and
    // its content checksum into the description.
    maps.Apply();
    ASSERT_EQ(room.applied.size(), 2u) << "the room is told once an apply";
    EXPECT_EQ(room.applied[1], "multDM01");
    EXPECT_EQ(room.limits[1], 6);
    EXPECT_EQ(room.descriptions[1], "Four spawn points.");
    const uint8_t* desc = script.session.data();
    EXPECT_EQ(Desc_GetMissionName(desc), "multDM01");
    EXPECT_EQ(Desc_GetPlayerLimit(desc), 6);
    EXPECT_NE(Desc_GetChecksum(desc), 0u);
    EXPECT_EQ(Desc_GetChecksum(desc), Net_GetExpectedChecksum()) << "the mission's content checksum";
    EXPECT_FALSE(Desc_GetFlag(desc, kDescCommSatAt));
    EXPECT_TRUE(Desc_GetFlag(desc, kDescBarracksAt));
    EXPECT_FALSE(Desc_GetFlag(desc, kDescSplinterAt));
    EXPECT_EQ(desc[23], 'G');
    EXPECT_EQ(desc[15] | desc[16] << 8, 0x1234) << "the library's bytes written back unchanged";
    // Resets the global host flag so later tests start as a joiner.
    Net_SetHost(false);
}

// ---- vehicles ----------------------------------------------------------------------------------

class NetVehicleListTest : public DataRootTest {
protected:
    // Every vehicle loaded calls this hook, and g_pumps counts the calls.
    void SetUp() override {
        DataRootTest::SetUp();
        g_pumps = 0;
        vehicles.pump = CountPump;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const VehicleEntry& e : vehicles.entries) names.push_back(e.odf);
        return names;
    }
    VehicleList vehicles;
};

// A record is an odf name, a description item, a movie and a label that runs to the end of its
// line, with trailing blanks dropped. avcut's missing label stops the reading, so avlost is never
// loaded.
TEST_F(NetVehicleListTest, RecordsTakeTheirDescriptionItemOrKeepItsName) {
    Install({
        {"netveh.odf",
         "avtank vehtank.txt avtank.avi Heavy Tank  \r\n"
         "avscout\r\n  vehscout.txt\tavscout.avi   Scout\r\n"  // words may part across lines
         "avwing vehwing.txt avwing.avi Wingman\r\n"            // its item is missing
         "avlayer vehempty.txt avlayer.avi Layer\r\n"           // its item is empty
         "avbig vehbig.txt avbig.avi Big\r\n"
         "avcut vehcut.txt avcut.avi\r\n"                       // no label: the reading ends
         "avlost vehtank.txt avlost.avi Lost\r\n"},
        {"vehtank.txt", "Slow to turn.\r\n"},
        {"vehscout.txt", "Quick."},
        {"vehempty.txt", ""},
        {"vehbig.txt", std::string(20000, 'b')},
        {"netveh2.odf", "avscout vehscout.txt a.avi Scout\navwing vehwing.txt b.avi Wingman\n"},
        {"netveh3.odf", "avtank vehtank.txt a.avi Tank\navlayer vehempty.txt b.avi Layer\n"},
    });
    ASSERT_TRUE(vehicles.Load());
    ASSERT_EQ(Names(), (std::vector<std::string>{"avtank", "avscout", "avwing", "avlayer", "avbig"}));
    EXPECT_EQ(g_pumps, 5) << "the lobby pump before every vehicle";
    const VehicleEntry& tank = vehicles.entries[0];
    // The item's text is kept whole, its line break included.
    EXPECT_EQ(tank.description, "Slow to turn.\r\n");
    EXPECT_EQ(tank.movie, "avtank.avi");
    EXPECT_EQ(tank.name, "Heavy Tank");
    EXPECT_EQ(vehicles.entries[1].description, "Quick.");
    EXPECT_EQ(vehicles.entries[1].name, "Scout");
    EXPECT_EQ(vehicles.entries[2].description, "vehwing.txt") << "a missing item: its name";
    EXPECT_EQ(vehicles.entries[3].description, "vehempty.txt") << "an empty item: its name";
    // The 20000 bytes exceed kVehicleDescriptionMax, so the text is cut to that length.
    EXPECT_EQ(vehicles.entries[4].description, std::string(kVehicleDescriptionMax, 'b')) << "cut at 16 KB";
    EXPECT_EQ(vehicles.current, 0u);

    // A reload keeps the current vehicle by name, wherever it now stands, else the first.
    vehicles.current = 2;
    ASSERT_TRUE(vehicles.Load("netveh2.odf"));
    EXPECT_STREQ(vehicles.CurrentName(), "avwing");
    EXPECT_EQ(vehicles.current, 1u);
    ASSERT_TRUE(vehicles.Load("netveh3.odf"));
    EXPECT_EQ(vehicles.current, 0u);
    EXPECT_EQ(vehicles.previousName, "avwing");
    // An empty list takes the staging room's default name.
    EXPECT_FALSE(vehicles.Load("nosuch.odf"));
    EXPECT_TRUE(vehicles.entries.empty());
    // Matched against avlayer whatever the case.
    vehicles.defaultName = "AVLAYER";
    ASSERT_TRUE(vehicles.Load("netveh3.odf"));
    EXPECT_STREQ(vehicles.CurrentName(), "avlayer");
}

// The third word and the label must share a line: "a b c" followed only by blanks and a break
// leaves the record without a label and yields nothing, while the words before it may part across
// lines. Trailing blank lines add no record, and a short record after a full one is dropped.
TEST(NetVehicleListRecords, AnIncompleteRecordEndsTheReading) {
    const struct {
        const char* text;
        size_t records;
    } cases[] = {
        {"", 0},
        {"a b c d\n", 1},
        {"a b c d", 1},
        {"a b c\n", 0},
        {"a b c   \t\r\nd e f g\n", 0},
        {"a\nb\nc d e\nf g h i", 2},
        {"a b c d\n\n\n   \n", 1},
        {"a b c d\nx y\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(VehicleList_ParseRecords(c.text).size(), c.records) << c.text;
    // Here a, b, c and f, g, h fill the first three fields, and the rest of each line after its
    // third word is the label.
    const std::vector<VehicleRecord> r = VehicleList_ParseRecords("a\nb\nc d e\nf g h i");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].label, "d e");
    EXPECT_EQ(r[1].label, "i");
}

}  // namespace
