/*
 * Drives the headless dialog layer through its public calls. Each fixture test starts the platform
 * on a virtual clock with a 640 x 480 main window and dialog template 100, posts mouse and key
 * input to the main window, pumps it as a dialog runner does, then checks what the dialog
 * procedures recorded and what the canvas holds. Recorder and MainProc append every message they
 * get to g_seen; tests clear it before the part they check and filter it with Of. The last test
 * builds its own platform from environment variables and a scripted event file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/tiny_font.h"

namespace {

// One message as a procedure received it, kept so a test can check afterwards which window got
// what and with which parameters.
struct Seen {
    WindowHandle window;
    uint32_t message;
    WParam wParam;
    LParam lParam;
};
// Filled by Recorder, MainProc and the other test procedures, and shared across tests; SetUp and
// most tests clear it, so only messages after the clear are counted.
std::vector<Seen> g_seen;
// Copies of the owner-draw items the dialog was asked to draw, in the order asked.
std::vector<PlatDrawItem> g_drawn;
// What Recorder answers to WM_CTLCOLORDLG; 0 gives no brush, and the painting tests set a navy
// brush here before opening the dialog.
LResult g_ctlColourBrush = 0;
// Text of the edit read by the modal-box test's procedure at the moment OK or Cancel arrives,
// before the dialog ends.
std::string g_edited;

// Dialog procedure for most tests: it records every message, handles nothing else, and answers 0
// except for the two cases below.
LResult Recorder(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    g_seen.push_back(Seen{dialog, message, wParam, lParam});
    if (message == WM_DRAWITEM) {
        // lParam points at a draw item that may not outlive the message, so the item itself is
        // copied.
        g_drawn.push_back(*reinterpret_cast<const PlatDrawItem*>(lParam));
        return 1;
    }
    if (message == WM_CTLCOLORDLG) return g_ctlColourBrush;
    return 0;
}

// Main window procedure; it records what falls through to the main window (a click on no dialog,
// for example) and leaves the rest to the default procedure.
LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    g_seen.push_back(Seen{window, message, wParam, lParam});
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// Returns the recorded messages of one kind, oldest first; an empty result means none came since
// g_seen was last cleared.
std::vector<Seen> Of(uint32_t message) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
        if (s.message == message) out.push_back(s);
    return out;
}

// Packs a point into lParam with x in the low 16 bits and y in the high 16; for example Point(230,
// 210) is 230 | (210 << 16). Negative coordinates are cut to their low 16 bits.
LParam Point(int x, int y) { return static_cast<LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }
// For WM_COMMAND the low word is the control id and the high word the notification code, as the
// checks below read them.
int LowWord(WParam w) { return int(w & 0xFFFF); }
int HighWord(WParam w) { return int((w >> 16) & 0xFFFF); }

// Keyboard positions as set-1 scan codes, turned into keys by Type; the letter names are the keys
// the edit tests expect.
constexpr int kScanA = 30, kScanB = 48, kScanC = 46, kScanD = 32, kScanE = 18, kScanF = 33;
constexpr int kScanBackspace = 14, kScanEnter = 28, kScanDown = 80;
// Control ids of TestTemplate; kButtonId also serves as the OK button that the nested-dialog and
// headless tests click.
constexpr int kEditId = 10, kButtonId = 11, kListId = 12, kStaticId = 13, kOwnerListId = 14;

// Rects are dialog pixels (left, top, right, bottom), so the button spans 200..260 x 200..220 and
// a click at (230, 210) hits it. The edit at 10..110 x 10..20 is first, which makes it the wParam
// of WM_INITDIALOG, and the owner-drawn list at 420..520 x 100..130 is 30 pixels tall.
PlatDialogTemplate TestTemplate() {
    PlatDialogTemplate t;
    t.fontFace = "Tiny";
    t.fontHeight = 3;
    t.controls = {
        {kEditId, PlatControlKind::Edit, {10, 10, 110, 20}, "", WS_VISIBLE | WS_BORDER},
        {kButtonId, PlatControlKind::Button, {200, 200, 260, 220}, "OK", WS_VISIBLE},
        {kListId, PlatControlKind::ListBox, {300, 100, 400, 140}, "", WS_VISIBLE | LBS_NOTIFY},
        {kStaticId, PlatControlKind::Static, {10, 300, 200, 320}, "label", WS_VISIBLE},
        {kOwnerListId, PlatControlKind::ListBox, {420, 100, 520, 130}, "",
         WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS},
    };
    return t;
}

class DialogTest : public ::testing::Test {
protected:
    // Starts each test at virtual time 1000 ms with an empty queue and history; the timing tests
    // count from that 1000.
    void SetUp() override {
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(1000);
        Plat_ClearMessages();
        g_seen.clear();
        g_drawn.clear();
        g_ctlColourBrush = 0;
        ASSERT_TRUE(Plat_RegisterFont(TinyFont()));
        ASSERT_TRUE(Plat_RegisterClass("DialogTestMain", MainProc));
        main = Plat_CreateWindow("DialogTestMain", "main", 640, 480);
        ASSERT_NE(main, 0u);
        Plat_ShowWindow(main, SW_SHOW);
        // Template 100 is registered afresh for every test, so a test may register its own under
        // another id without touching it.
        ASSERT_TRUE(Plat_RegisterDialogTemplate(100, TestTemplate()));
    }
    // Undoes SetUp in reverse; main is destroyed only if it still exists.
    void TearDown() override {
        if (Plat_IsWindow(main)) Plat_DestroyWindow(main);
        Plat_ClearMessages();
        Plat_DialogReset();
        Plat_DrawReset();
        Plat_UseRealClock();
        Plat_Shutdown();
    }
    // Creates, shows and focuses a dialog from template 100, then clears the history so
    // WM_INITDIALOG and the opening messages do not count in the test's checks.
    WindowHandle Open(LParam param = 0) {
        WindowHandle dialog = Plat_CreateDialogParam(100, main, Recorder, param);
        EXPECT_NE(dialog, 0u);
        Plat_ShowWindow(dialog, SW_SHOW);
        Plat_SetFocus(dialog);
        g_seen.clear();
        return dialog;
    }
    // Hands out every waiting message as a dialog runner does.
    void Pump(WindowHandle dialog) {
        // Each waiting message goes first to Plat_IsDialogMessage, which handles keys such as Tab
        // and Enter for the dialog; only the rest are translated into characters and dispatched.
        // The flush afterwards paints what the input changed.
        PlatMsg msg;
        while (Plat_PeekMessage(&msg, true)) {
            if (!Plat_IsDialogMessage(dialog, &msg)) {
                Plat_TranslateMessage(&msg);
                Plat_DispatchMessage(&msg);
            }
        }
        Plat_DialogFlush();
    }
    // Posts a move, a press and a release at one point in main-window pixels, so the press lands
    // where the pointer already is; nothing is handled until the next Pump or modal loop.
    void Click(int x, int y) {
        Plat_PostMessage(main, WM_MOUSEMOVE, 0, Point(x, y));
        Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(x, y));
        Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(x, y));
    }
    // Presses and releases the key at a keyboard position (set-1 scan code).
    void Type(int scanCode, bool extended = false) {
        // A failed ASSERT here ends only this helper, not the calling test, though the test is
        // still marked failed.
        PlatKey key;
        ASSERT_TRUE(Plat_KeyOfScanCode(scanCode, extended, &key));
        Plat_PostKey(main, key, true, false);
        Plat_PostKey(main, key, false, false);
    }
    WindowHandle main = 0;
};

TEST_F(DialogTest, ATemplatesControlsExistWithTheirIdsBeforeInitDialogGetsTheParameter) {
    WindowHandle seenFirst = 0;
    // The procedure lambda captures nothing, so it reaches seenFirst through this static pointer.
    static WindowHandle* s_first;
    s_first = &seenFirst;
    WindowHandle dialog = Plat_CreateDialogParam(100, main, [](WindowHandle d, uint32_t m, WParam w, LParam l) -> LResult {
        g_seen.push_back(Seen{d, m, w, l});
        // Looking up a control during WM_INITDIALOG proves the controls exist before the procedure
        // hears the parameter.
        if (m == WM_INITDIALOG) *s_first = Plat_GetDlgItem(d, kButtonId);
        return 0;
    }, 0x1234);
    ASSERT_NE(dialog, 0u);
    auto init = Of(WM_INITDIALOG);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].lParam, 0x1234);
    EXPECT_EQ(init[0].wParam, Plat_GetDlgItem(dialog, kEditId)) << "wParam: the first control";
    EXPECT_NE(seenFirst, 0u) << "the controls exist when WM_INITDIALOG comes";
    for (int id : {kEditId, kButtonId, kListId, kStaticId, kOwnerListId}) {
        WindowHandle control = Plat_GetDlgItem(dialog, id);
        ASSERT_NE(control, 0u) << id;
        EXPECT_EQ(Plat_GetDlgCtrlID(control), id);
        EXPECT_EQ(Plat_GetParent(control), dialog);
    }
    EXPECT_EQ(Plat_GetDlgItem(dialog, 999), 0u);
    EXPECT_EQ(Plat_GetDlgItemText(dialog, kButtonId), "OK");
    EXPECT_TRUE(Plat_SetDlgItemText(dialog, kStaticId, "changed"));
    EXPECT_EQ(Plat_GetDlgItemText(dialog, kStaticId), "changed");
    EXPECT_EQ(Plat_GetParent(dialog), main) << "a child of the main window";
    PlatRect place;
    ASSERT_TRUE(Plat_GetChildPlacement(dialog, &place));
    EXPECT_EQ(place.right - place.left, 640);
    EXPECT_EQ(place.bottom - place.top, 480);
    // An id with no registered template gives no dialog (0).
    EXPECT_EQ(Plat_CreateDialogParam(555, main, Recorder, 0), 0u) << "no such template";
    Plat_DestroyWindow(dialog);
    // seenFirst is the button found during WM_INITDIALOG; destroying the dialog must take it
    // along.
    EXPECT_FALSE(Plat_IsWindow(seenFirst)) << "the controls go with their dialog";
}

TEST_F(DialogTest, AClickOnAScaledWindowReachesTheDialogPointItCovers) {
    WindowHandle dialog = Open();
    // 1280 x 960 is exactly twice 640 x 480, so window point (200, 200) maps to dialog point (100,
    // 100).
    Plat_SetWindowSize(main, 1280, 960);
    Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(200, 200));
    Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(200, 200));
    Pump(dialog);
    auto downs = Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, dialog);
    EXPECT_EQ(downs[0].lParam, Point(100, 100));
    // A control gets the point in its own client pixels: window (620, 220) is dialog (310, 110),
    // the list box's (10, 10).
    g_seen.clear();
    // Only peeked, not dispatched: the message is already addressed to the list box with the point
    // in its client pixels, before any handling.
    Plat_PostMessage(main, WM_MOUSEMOVE, 0, Point(620, 220));
    PlatMsg msg;
    ASSERT_TRUE(Plat_PeekMessage(&msg, true));
    EXPECT_EQ(msg.window, Plat_GetDlgItem(dialog, kListId));
    EXPECT_EQ(msg.lParam, Point(10, 10));
    // g_seen was cleared before the move, and no press was posted since.
    EXPECT_TRUE(Of(WM_LBUTTONDOWN).empty()) << "nothing reaches the main window";
}

// A full-screen window keeps the desktop's shape: the canvas shows at 2x between bars above and
// below (rows 32..991), and a click goes where the picture puts the point, a click on a bar to no
// dialog.
TEST_F(DialogTest, AClickOnALetterboxedWindowReachesThePointThePictureShowsThere) {
    // 1280 x 1024 at 2x shows 960 rows, leaving 32-pixel bars above and below. Window (200, 232)
    // maps to ((200) / 2, (232 - 32) / 2) = (100, 100); stretching 480 rows over 1024 would give
    // 232 * 480 / 1024 = 108.
    WindowHandle dialog = Open();
    Plat_SetWindowSize(main, 1280, 1024);
    Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(200, 232));
    Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(200, 232));
    Pump(dialog);
    auto downs = Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, dialog);
    EXPECT_EQ(downs[0].lParam, Point(100, 100)) << "a stretch would give (100, 108)";
    g_seen.clear();
    // Row 10 lies in the upper bar, so the press has no dialog and falls to the main window.
    Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(200, 10));
    Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(200, 10));
    Pump(dialog);
    downs = Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, main) << "the bar above the picture is no dialog's";
}

TEST_F(DialogTest, KeysReachTheFocusedEditWithBackspaceTheLimitAndEnterLeftToTheCaller) {
    WindowHandle dialog = Open();
    WindowHandle edit = Plat_GetDlgItem(dialog, kEditId);
    // A limit of 4 characters on the edit, set before any typing.
    Plat_SendMessage(edit, EM_LIMITTEXT, 4, 0);
    Click(20, 15);  // the click focuses the edit
    Pump(dialog);
    ASSERT_EQ(Plat_GetFocus(), edit);
    // Types a, b, c, deletes c, then types d, e, f: "ab" + "de" reaches the limit of 4 and f is
    // refused. That is six changes (a, b, c, Backspace, d, e) and one EN_MAXTEXT for the refused
    // f.
    for (int scan : {kScanA, kScanB, kScanC}) Type(scan);
    Type(kScanBackspace);
    for (int scan : {kScanD, kScanE, kScanF}) Type(scan);
    Type(kScanEnter);
    g_seen.clear();
    std::vector<PlatMsg> characters;
    PlatMsg msg;
    // Pumped by hand instead of Pump so each character message can be collected after it is
    // handled.
    while (Plat_PeekMessage(&msg, true)) {
        if (!Plat_IsDialogMessage(dialog, &msg)) {
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        }
        if (msg.message == WM_CHAR) characters.push_back(msg);
    }
    EXPECT_EQ(Plat_GetWindowText(edit), "abde") << "typing, Backspace, then the limit of 4";
    ASSERT_FALSE(characters.empty());
    EXPECT_EQ(characters.back().wParam, 13u) << "Enter arrives as character 13";
    EXPECT_EQ(characters.back().window, edit);
    // The dialog heard each change and the full edit.
    int changes = 0, full = 0;
    for (const Seen& s : Of(WM_COMMAND)) {
        EXPECT_EQ(LowWord(s.wParam), kEditId);
        if (HighWord(s.wParam) == int(EN_CHANGE)) ++changes;
        if (HighWord(s.wParam) == int(EN_MAXTEXT)) ++full;
    }
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(Plat_SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 4);
    // "toolong" is cut to its first four characters.
    Plat_SetWindowText(edit, "toolong");
    EXPECT_EQ(Plat_GetWindowText(edit), "tool") << "text set from outside keeps the limit too";
}

// A form of fields as the lobby's popups have: a name offered selected is typed over, Tab moves
// to the next field that takes typing (round them, past a read-only one), Escape typed in a field
// still reaches the dialog, and a password field holds what was typed.
TEST_F(DialogTest, FieldsAreTypedOverTabbedThroughAndLeaveEscapeToTheDialog) {
    constexpr int kNameId = 20, kNotesId = 21, kSecretId = 22;
    PlatDialogTemplate t;
    t.fontFace = "Tiny";
    t.fontHeight = 3;
    t.controls = {
        {kNameId, PlatControlKind::Edit, {10, 10, 110, 20}, "", WS_VISIBLE | ES_AUTOHSCROLL},
        {kNotesId, PlatControlKind::Edit, {10, 30, 110, 40}, "", WS_VISIBLE | ES_READONLY},
        {kSecretId, PlatControlKind::Edit, {10, 50, 110, 60}, "", WS_VISIBLE | ES_AUTOHSCROLL | ES_PASSWORD},
    };
    ASSERT_TRUE(Plat_RegisterDialogTemplate(101, t));
    WindowHandle dialog = Plat_CreateDialogParam(101, main, Recorder, 0);
    ASSERT_NE(dialog, 0u);
    Plat_ShowWindow(dialog, SW_SHOW);
    const WindowHandle name = Plat_GetDlgItem(dialog, kNameId), secret = Plat_GetDlgItem(dialog, kSecretId);
    Plat_SetWindowText(name, "gamename");
    Plat_SetFocus(name);
    // Selecting from 0 to -1 selects all of "gamename", so the first key typed replaces it.
    Plat_SendMessage(name, EM_SETSEL, 0, LParam(-1));
    for (int scan : {kScanA, kScanB}) Type(scan);
    Pump(dialog);
    EXPECT_EQ(Plat_GetWindowText(name), "ab") << "the offered name typed over, not added to";
    // Tab from the name skips the read-only notes field and lands on the password field.
    Type(15);  // Tab
    Pump(dialog);
    EXPECT_EQ(Plat_GetFocus(), secret) << "past the read-only field";
    for (int scan : {kScanC, kScanD}) Type(scan);
    // Tab from the last field that takes typing wraps to the first.
    Type(15);
    Pump(dialog);
    EXPECT_EQ(Plat_GetFocus(), name) << "round to the first";
    // The password field's text is what was typed, whatever it shows on screen.
    EXPECT_EQ(Plat_GetWindowText(secret), "cd");
    g_seen.clear();
    // Escape must still reach the dialog as a key-down even while a field has the focus, and must
    // leave the name unchanged.
    Type(1);  // Escape
    Pump(dialog);
    bool escapeHeard = false;
    for (const Seen& s : Of(WM_KEYDOWN)) escapeHeard |= s.window == dialog && s.wParam == WParam(VK_ESCAPE);
    EXPECT_TRUE(escapeHeard);
    EXPECT_EQ(Plat_GetWindowText(name), "ab");
    Plat_DestroyWindow(dialog);
}

TEST_F(DialogTest, AClickOnAPushButtonSendsItsIdAndADragOutOfItSendsNothing) {
    WindowHandle dialog = Open();
    // (230, 210) is inside the OK button; one full click gives exactly one BN_CLICKED with the
    // button's handle in lParam.
    Click(230, 210);
    Pump(dialog);
    auto commands = Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LowWord(commands[0].wParam), kButtonId);
    EXPECT_EQ(HighWord(commands[0].wParam), int(BN_CLICKED));
    EXPECT_EQ(commands[0].lParam, LParam(Plat_GetDlgItem(dialog, kButtonId)));
    g_seen.clear();
    // Pressed on the button, moved to (20, 20) in the edit, released there: no command.
    Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(230, 210));
    Plat_PostMessage(main, WM_MOUSEMOVE, 1, Point(20, 20));
    Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(20, 20));
    Pump(dialog);
    EXPECT_TRUE(Of(WM_COMMAND).empty()) << "released outside: no click";
}

// A list takes the press on its row and would take that button's release wherever the pointer
// went. When the release is lost, the next click belongs to what it lands on.
TEST_F(DialogTest, AClickAfterAPressWhoseReleaseWasLostReachesWhatItLandsOn) {
    // Both cases press on the list's first row and let the release go unseen, once by never
    // posting it and once by posting it while the dialog cannot take input. Either way the next
    // click on OK must reach the button rather than the list.
    struct Case {
        const char* name;
        bool releaseWhileDisabled;  // else the release never comes (another window took it)
    } cases[] = {{"the release never came", false}, {"no window could take the release", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHandle dialog = Open();
        WindowHandle list = Plat_GetDlgItem(dialog, kListId);
        Plat_SendMessage(list, LB_ADDSTRING, 0, LParam("row"));
        // (320, 105) is 5 pixels into the list, inside row 0 at the default 16-pixel row height.
        Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(320, 105));
        Pump(dialog);
        EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), 0) << "the press picked the row";
        if (c.releaseWhileDisabled) {
            Plat_EnableWindow(dialog, false);
            Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(320, 105));
            Pump(dialog);
            Plat_EnableWindow(dialog, true);
        }
        g_seen.clear();
        Click(230, 210);  // OK
        Pump(dialog);
        auto commands = Of(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(LowWord(commands[0].wParam), kButtonId);
        EXPECT_EQ(HighWord(commands[0].wParam), int(BN_CLICKED));
        Plat_DestroyWindow(dialog);
    }
}

// Two groups of two automatic radio buttons, a plain radio button the dialog checks itself, and
// a disabled one; each 100 x 20 pixels, the mark's centre at (5.5, 9.5) of the control.
constexpr int kRadioA1 = 20, kRadioA2 = 21, kRadioB1 = 22, kRadioB2 = 23, kRadioPlain = 24, kRadioOff = 25;
// Each radio is 100 x 20 at x = 10, so A2 (10, 40) has its dot at (15, 49), A1 at (15, 19) and the
// disabled one at (15, 199). B1 starts a second group with WS_GROUP, and the static between B2 and
// the plain button keeps the plain one out of that group.
PlatDialogTemplate RadioTemplate() {
    PlatDialogTemplate t;
    t.fontFace = "Tiny";
    t.fontHeight = 3;
    const uint32_t radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
    t.controls = {
        {kRadioA1, PlatControlKind::Button, {10, 10, 110, 30}, "A1", radio},
        {kRadioA2, PlatControlKind::Button, {10, 40, 110, 60}, "A2", radio},
        {kRadioB1, PlatControlKind::Button, {10, 70, 110, 90}, "B1", radio | WS_GROUP},
        {kRadioB2, PlatControlKind::Button, {10, 100, 110, 120}, "B2", radio},
        {kStaticId, PlatControlKind::Static, {10, 130, 110, 150}, "between", WS_VISIBLE},
        {kRadioPlain, PlatControlKind::Button, {10, 160, 110, 180}, "plain", WS_VISIBLE | BS_RADIOBUTTON},
        {kRadioOff, PlatControlKind::Button, {10, 190, 110, 210}, "off", radio | WS_DISABLED},
    };
    return t;
}

TEST_F(DialogTest, ARadioClickChecksItClearsTheRestOfItsGroupAndTellsTheDialog) {
    ASSERT_TRUE(Plat_RegisterDialogTemplate(101, RadioTemplate()));
    WindowHandle dialog = Plat_CreateDialogParam(101, main, Recorder, 0);
    ASSERT_NE(dialog, 0u);
    Plat_ShowWindow(dialog, SW_SHOW);
    // Starting state: A1 and B2 checked by group, and the disabled one checked directly, giving
    // "x..x.x" in the order of the ids below.
    EXPECT_TRUE(Plat_CheckRadioButton(dialog, kRadioA1, kRadioA2, kRadioA1));
    EXPECT_TRUE(Plat_CheckRadioButton(dialog, kRadioB1, kRadioB2, kRadioB2));
    EXPECT_TRUE(Plat_CheckDlgButton(dialog, kRadioOff, BST_CHECKED));
    auto checked = [&] {
        std::string out;
        for (int id : {kRadioA1, kRadioA2, kRadioB1, kRadioB2, kRadioPlain, kRadioOff})
            out += Plat_IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 'x' : '.';
        return out;
    };
    EXPECT_EQ(checked(), "x..x.x");
    g_seen.clear();

    struct Case {
        const char* name;
        int x, y;  // a click in the dialog
        int notified;  // the id of the BN_CLICKED, 0 for none
        const char* after;
    };
    // The cases run in order and each starts from the previous one's state. The click at (100, 80)
    // is at B1's right edge on its caption; checking B1 clears B2 in its group.
    const Case cases[] = {
        {"the second of the first pair takes the check from the first only", 60, 50, kRadioA2, ".x.x.x"},
        {"a click on the checked one keeps it checked", 60, 50, kRadioA2, ".x.x.x"},
        {"a click on the caption counts as one on the mark", 100, 80, kRadioB1, ".xx..x"},
        {"a plain radio button only tells the dialog", 60, 170, kRadioPlain, ".xx..x"},
        {"a disabled one hears nothing", 60, 200, 0, ".xx..x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        Click(c.x, c.y);
        Pump(dialog);
        std::vector<int> clicked;
        for (const Seen& s : Of(WM_COMMAND)) {
            EXPECT_EQ(HighWord(s.wParam), int(BN_CLICKED));
            clicked.push_back(LowWord(s.wParam));
        }
        // Exactly one BN_CLICKED with the expected id, or none at all when notified is 0.
        EXPECT_EQ(clicked, c.notified ? std::vector<int>{c.notified} : std::vector<int>{});
        EXPECT_EQ(checked(), c.after);
    }
    // A press dragged off the button before the release neither checks nor tells.
    g_seen.clear();
    // Pressed on A1 at (60, 20), dragged away to (300, 300) and released there.
    Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(60, 20));
    Plat_PostMessage(main, WM_MOUSEMOVE, 1, Point(300, 300));
    Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(300, 300));
    Pump(dialog);
    EXPECT_TRUE(Of(WM_COMMAND).empty());
    EXPECT_EQ(checked(), ".xx..x");

    // The mark: a dot in the checked button, white in the cleared one, grey in a disabled one.
    Plat_DialogFlush();
    const uint32_t* canvas = Plat_CanvasPixels(main);
    ASSERT_NE(canvas, nullptr);
    // Canvas pixels keep the colour in the low 24 bits; the mask drops the byte above.
    auto at = [&](int x, int y) { return canvas[y * 640 + x] & 0xFFFFFF; };
    // The ring checks below read the column and row around A2's mark: shadow and dark ring at the
    // top left, light and face colour at the bottom right.
    EXPECT_EQ(at(15, 49), 0x000000u) << "A2's dot";
    EXPECT_EQ(at(15, 19), 0xFFFFFFu) << "A1 cleared";
    EXPECT_EQ(at(15, 199), 0x808080u) << "the disabled one's dot";
    EXPECT_EQ(at(18, 49), 0xFFFFFFu) << "inside A2 off its dot";
    EXPECT_EQ(at(10, 49), 0x808080u) << "the outer ring's shadow at the top left";
    EXPECT_EQ(at(11, 49), 0x000000u) << "the inner ring's";
    EXPECT_EQ(at(21, 50), 0xFFFFFFu) << "the outer ring's light at the bottom right";
    EXPECT_EQ(at(20, 50), 0xC0C0C0u) << "the inner ring's";
    EXPECT_EQ(at(40, 50), 0xC0C0C0u) << "the face past the caption";
    EXPECT_EQ(Plat_SendDlgItemMessage(dialog, kRadioA2, BM_GETCHECK, 0, 0), LResult(BST_CHECKED));
    // An unknown id and a control that is not a button both read as unchecked.
    EXPECT_EQ(Plat_IsDlgButtonChecked(dialog, 999), BST_UNCHECKED) << "no such control";
    EXPECT_EQ(Plat_IsDlgButtonChecked(dialog, kStaticId), BST_UNCHECKED);
}

TEST_F(DialogTest, AListBoxAddsSelectsByClickDrawsItsItemsAndScrolls) {
    WindowHandle dialog = Open();
    WindowHandle list = Plat_GetDlgItem(dialog, kOwnerListId);
    // The owner-drawn list is asked for its default row height before any change.
    EXPECT_EQ(Plat_SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 16) << "the default height";
    // The control is 30 pixels tall (100 to 130), so 10-pixel rows show exactly three.
    Plat_SendMessage(list, LB_SETITEMHEIGHT, 0, 10);  // 30 pixels: three rows show
    const char* names[] = {"zero", "one", "two", "three", "four"};
    // Each added string returns its index, 0 to 4 here, as the list has no sort style.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Plat_SendMessage(list, LB_ADDSTRING, 0, LParam(names[i])), i);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

    // (430, 115) is 15 pixels into the list: row 1 at 10 pixels a row.
    Click(430, 115);  // the second row
    Pump(dialog);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    auto commands = Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LowWord(commands[0].wParam), kOwnerListId);
    EXPECT_EQ(HighWord(commands[0].wParam), int(LBN_SELCHANGE));
    char text[16] = {};
    // LB_GETTEXT copies the text into the buffer and returns its length, 3 for "one".
    EXPECT_EQ(Plat_SendMessage(list, LB_GETTEXT, 1, LParam(text)), 3);
    EXPECT_STREQ(text, "one");
    // The repaint drew the visible rows, the selected one marked selected and focused.
    ASSERT_EQ(g_drawn.size(), 3u);
    for (const PlatDrawItem& item : g_drawn) {
        EXPECT_EQ(item.ctlType, ODT_LISTBOX);
        EXPECT_EQ(item.ctlId, uint32_t(kOwnerListId));
        EXPECT_EQ(item.rect.bottom - item.rect.top, 10);
        const bool selected = item.itemId == 1;
        EXPECT_EQ((item.itemState & ODS_SELECTED) != 0, selected) << item.itemId;
        EXPECT_EQ((item.itemState & ODS_FOCUS) != 0, selected) << item.itemId;
    }

    // Down past the last visible row scrolls the list.
    g_drawn.clear();
    // From item 1, three Down keys reach item 4; to keep it visible the top moves to 2, so rows 2,
    // 3 and 4 are shown. The extended flag selects the cursor Down key at scan 80.
    for (int i = 0; i < 3; ++i) Type(kScanDown, true);
    Pump(dialog);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETTOPINDEX, 0, 0), 2);
    ASSERT_FALSE(g_drawn.empty());
    EXPECT_EQ(g_drawn.front().itemId, 2) << "the first row shown is item 2";
    EXPECT_EQ(g_drawn.back().itemId, 4);
    // A click now selects by the scrolled rows; selecting from the program sends no notice.
    g_seen.clear();
    // (430, 105) is row 0 of what is shown, which is item 2 after the scroll.
    Click(430, 105);
    Pump(dialog);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    // Setting the selection from the program scrolls item 0 back into view but sends no
    // LBN_SELCHANGE, so only the click's notice is counted.
    Plat_SendMessage(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETTOPINDEX, 0, 0), 0) << "the selection is brought into view";
    EXPECT_EQ(Of(WM_COMMAND).size(), 1u);
    // An index past the last item fails with LB_ERR for both selecting and reading text.
    EXPECT_EQ(Plat_SendMessage(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETTEXT, 9, LParam(text)), LB_ERR);
    // A click below the last item selects nothing.
    Plat_SendMessage(list, LB_RESETCONTENT, 0, 0);
    Plat_SendMessage(list, LB_ADDSTRING, 0, LParam("only"));
    // With one item, (430, 125) is 25 pixels down, in row 2 where no item is, so the selection
    // stays at LB_ERR.
    Click(430, 125);
    Pump(dialog);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(DialogTest, AHiddenOrDisabledDialogGetsNoInput) {
    // Two dialogs from template 100 over the same area; the one opened later is upper and takes
    // input first.
    WindowHandle lower = Open();
    WindowHandle upper = Open();
    Plat_SetFocus(upper);
    struct Case {
        const char* name;
        bool hideUpper, disableUpper;
        WindowHandle expected;
    };
    const Case cases[] = {
        {"shown and enabled", false, false, upper},
        {"hidden", true, false, lower},
        {"disabled", false, true, lower},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plat_ShowWindow(upper, c.hideUpper ? SW_HIDE : SW_SHOW);
        Plat_EnableWindow(upper, !c.disableUpper);
        Plat_SetFocus(upper);
        g_seen.clear();
        // (5, 400) lies in both dialogs; the right press goes to whichever one is topmost and
        // usable.
        Plat_PostMessage(main, WM_RBUTTONDOWN, 0, Point(5, 400));
        Plat_PostMessage(main, WM_RBUTTONUP, 0, Point(5, 400));
        // A key-down for the A position aimed at the focus, which stays on upper in every case.
        Plat_PostKey(main, PlatKey{30, false, 'A'}, true, false);
        Pump(upper);
        auto downs = Of(WM_RBUTTONDOWN);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].window, c.expected) << "the mouse goes to the topmost usable dialog";
        // When upper cannot take input, the key is dropped rather than passed to lower; a key-down
        // recorded for either dialog fails this check.
        for (const Seen& s : Of(WM_KEYDOWN))
            EXPECT_EQ(s.window, c.expected == upper ? upper : WindowHandle(0)) << "keys of a focus that cannot hear them are dropped";
    }
}

TEST_F(DialogTest, KillFocusReachesADialogWhenTheFocusMovesAway) {
    WindowHandle dialog = Open();
    Plat_SetFocus(dialog);
    g_seen.clear();
    WindowHandle edit = Plat_GetDlgItem(dialog, kEditId);
    // Moving the focus from the dialog to its own edit still tells the dialog it lost the focus,
    // with the edit as wParam.
    Plat_SetFocus(edit);
    auto kills = Of(WM_KILLFOCUS);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].window, dialog);
    EXPECT_EQ(kills[0].wParam, edit) << "wParam: the window that takes the focus";
    g_seen.clear();
    Plat_SetFocus(main);
    bool editLost = false;
    for (const Seen& s : Of(WM_COMMAND)) editLost |= HighWord(s.wParam) == int(EN_KILLFOCUS);
    EXPECT_TRUE(editLost) << "the edit tells its dialog";
    // The dialog holds the focus when it is destroyed, so the focus must fall back to main.
    Plat_SetFocus(dialog);
    Plat_DestroyWindow(dialog);
    EXPECT_EQ(Plat_GetFocus(), main) << "the focus of a dialog that went falls back to its window";
}

TEST_F(DialogTest, TimersPostWmTimerOnTheVirtualClock) {
    WindowHandle dialog = Open();
    // Timer id 7 every 100 ms on the dialog.
    ASSERT_TRUE(Plat_SetTimer(dialog, 7, 100));
    int timers = 0;
    // Each outer pass is one wait tick of 1/30 s, about 33 ms: twelve passes move the virtual
    // clock from 1000 to 1400 ms, and the 100 ms timer comes due 4 times.
    for (int i = 0; i < 12; ++i) {  // 12 ticks of 1/30 s: 400 ms
        PlatMsg msg;
        // Plat_DialogWait returns true for each waiting message and false once the tick passes
        // with none left.
        while (Plat_DialogWait(&msg)) {
            if (msg.message == WM_TIMER) {
                EXPECT_EQ(msg.window, dialog);
                EXPECT_EQ(msg.wParam, 7u);
                ++timers;
            }
        }
    }
    EXPECT_EQ(timers, 4);
    EXPECT_EQ(Plat_Milliseconds(), 1400u);
}

// The nested run: the outer dialog opens an inner one from its button's handler.
WindowHandle g_main = 0;
// Set by InnerProc through the modal box and checked by the nested-dialog test once the outer pump
// returns.
LResult g_innerResult = 0;
bool g_outerEnabledDuringInner = true;
WindowHandle g_outer = 0;
// The inner dialog uses the same template 100, so its OK button is at the same (230, 210); the
// click on it records whether the outer dialog is disabled at that moment and ends the inner box
// with 42.
LResult InnerProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam) {
    if (message == WM_COMMAND && LowWord(wParam) == kButtonId) {
        g_outerEnabledDuringInner = Plat_IsWindowEnabled(g_outer);
        Plat_EndDialog(dialog, 42);
    }
    return 0;
}
// On its own OK button, the outer procedure queues a click for the inner button and opens template
// 100 as a modal box. That box runs its own loop, which handles the queued click and returns 42
// before this handler returns.
LResult OuterProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    g_seen.push_back(Seen{dialog, message, wParam, lParam});
    if (message == WM_COMMAND && LowWord(wParam) == kButtonId) {
        g_outerEnabledDuringInner = true;
        // A click for the inner dialog's button, waiting in the queue.
        Plat_PostMessage(g_main, WM_LBUTTONDOWN, 1, Point(230, 210));
        Plat_PostMessage(g_main, WM_LBUTTONUP, 0, Point(230, 210));
        g_innerResult = Plat_DialogBoxParam(100, dialog, InnerProc, 0);
        return 1;
    }
    return 0;
}

TEST_F(DialogTest, ADialogOpenedFromAHandlerRunsItsOwnWaitAndGivesTheOuterOneBackItsState) {
    g_main = main;
    WindowHandle outer = Plat_CreateDialogParam(100, main, OuterProc, 0);
    g_outer = outer;
    Plat_ShowWindow(outer, SW_SHOW);
    WindowHandle edit = Plat_GetDlgItem(outer, kEditId);
    Plat_SetFocus(edit);
    Plat_DialogFlush();
    // A copy of the whole canvas before the nested run, compared below with one after it.
    const std::vector<uint32_t> before(Plat_CanvasPixels(main), Plat_CanvasPixels(main) + 640 * 480);
    Click(230, 210);
    Pump(outer);
    EXPECT_EQ(g_innerResult, 42) << "the inner dialog ended from its own loop";
    EXPECT_FALSE(g_outerEnabledDuringInner) << "the outer dialog waited disabled";
    EXPECT_TRUE(Plat_IsWindowEnabled(outer));
    EXPECT_TRUE(Plat_IsWindowVisible(outer));
    // The focus was on the outer edit before the click and must come back there after the inner
    // box ends.
    EXPECT_EQ(Plat_GetFocus(), edit) << "the focus is back where it was";
    // Only the outer dialog is left as a child of main.
    EXPECT_EQ(Plat_GetChildren(main).size(), 1u) << "the inner dialog is gone";
    Plat_DialogFlush();
    const std::vector<uint32_t> after(Plat_CanvasPixels(main), Plat_CanvasPixels(main) + 640 * 480);
    EXPECT_TRUE(before == after) << "the outer dialog painted itself again";
}

// Ends its dialog with the id of the OK or Cancel command it hears.
LResult EndsOnCommand(WindowHandle dialog, uint32_t message, WParam wParam, LParam) {
    // Ends with the low word of the command, so IDOK or IDCANCEL becomes the modal box's result.
    if (message == WM_COMMAND && (LowWord(wParam) == IDOK || LowWord(wParam) == IDCANCEL)) {
        Plat_EndDialog(dialog, LowWord(wParam));
        return 1;
    }
    return 0;
}

TEST_F(DialogTest, AModalBoxTakesEnterAsOkAndEscapeAsCancelWhereverTheFocusIs) {
    struct Case {
        const char* name;
        bool focusEdit;
        WParam key;
        LResult result;
    } cases[] = {
        {"Enter in the edit", true, 13, IDOK},
        {"Escape in the edit", true, 27, IDCANCEL},
        {"Enter on the dialog", false, 13, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, such as the unread 'b'.
        Plat_ClearMessages();
        // Typed once the box is up: the click gives the edit the focus, 'a' lands in it.
        if (c.focusEdit) Click(20, 15);
        // The posted character 'a' lands in the edit only when the click has given the edit the
        // focus.
        Plat_PostMessage(main, WM_CHAR, 'a', 0);
        // 13 (Enter) becomes IDOK and 27 (Escape) IDCANCEL, whether the focus is on the edit or on
        // the dialog.
        Plat_PostMessage(main, WM_CHAR, c.key, 0);
        Plat_PostMessage(main, WM_CHAR, 'b', 0);  // after the end: nobody's
        g_edited = "";
        // The lambda reads the edit text before EndsOnCommand ends the dialog, since the controls
        // go with it.
        EXPECT_EQ(Plat_DialogBoxParam(100, main, [](WindowHandle d, uint32_t m, WParam w, LParam l) -> LResult {
                      if (m == WM_COMMAND && (LowWord(w) == IDOK || LowWord(w) == IDCANCEL))
                          g_edited = Plat_GetDlgItemText(d, kEditId);
                      return EndsOnCommand(d, m, w, l);
                  }, 0),
                  c.result);
        EXPECT_EQ(g_edited, c.focusEdit ? "a" : "") << "the key itself reaches no control";
    }
}

TEST_F(DialogTest, PaintingErasesWithTheDialogsBrushAndPresentsTheCanvas) {
    // A navy brush given as the dialog's colour through WM_CTLCOLORDLG, set before Open so the
    // first paint uses it.
    PlatGdiObj brush = Plat_CreateSolidBrush(Plat_RGB(0, 0, 128));
    g_ctlColourBrush = LResult(brush);
    WindowHandle dialog = Open();
    Plat_DialogFlush();
    auto paints = Of(WM_PAINT);
    ASSERT_FALSE(paints.empty());
    // Exactly one erase for the first paint.
    EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u);
    PlatFrame frame;
    ASSERT_TRUE(Plat_SurfaceLastFrame(main, &frame));
    ASSERT_EQ(frame.width, 640);
    // Bytes 0 and 2 are the red and blue of the top-left pixel: red 0, blue 128 for navy.
    EXPECT_EQ(frame.rgb[0], 0);
    EXPECT_EQ(frame.rgb[2], 128) << "the dialog's own colour, presented as red-green-blue";
    const int count = Plat_SurfacePresentCount(main);
    // A flush with nothing invalid presents nothing, so the count stays the same.
    Plat_DialogFlush();
    EXPECT_EQ(Plat_SurfacePresentCount(main), count) << "nothing changed: nothing presented";
    // Invalidating the whole dialog (null rect, with erase) makes the next flush present once.
    Plat_InvalidateRect(dialog, nullptr, true);
    Plat_DialogFlush();
    EXPECT_EQ(Plat_SurfacePresentCount(main), count + 1);
}

// A popup over a screen whose list takes a line meanwhile (a chat line, a game listed): the list
// paints beneath, and the popup stays whole above it.
TEST_F(DialogTest, APopupStaysAboveAListOfTheDialogBeneathThatPaintsAgain) {
    const uint32_t navy = Plat_RGB(0, 0, 128);
    g_ctlColourBrush = LResult(Plat_CreateSolidBrush(navy));
    WindowHandle screen = Open();
    PlatDialogTemplate popupTemplate;
    // The popup template has no controls; only its rect and the navy brush from Recorder matter
    // here.
    popupTemplate.rect = {250, 80, 350, 160};  // over the left half of the screen's list (300,100 - 400,140)
    ASSERT_TRUE(Plat_RegisterDialogTemplate(101, popupTemplate));
    WindowHandle popup = Plat_CreateDialogParam(101, main, Recorder, 0);
    ASSERT_NE(popup, 0u);
    Plat_ShowWindow(popup, SW_SHOW);
    Plat_DialogFlush();
    const uint32_t* canvas = Plat_CanvasPixels(main);
    ASSERT_NE(canvas, nullptr);
    // Canvas index of point (320, 120), inside both the screen's list (300..400 x 100..140) and
    // the popup (250..350 x 80..160).
    const int inside = 120 * 640 + 320;
    EXPECT_EQ(canvas[inside], navy) << "the popup over the list";
    for (const char* line : {"one", "two"}) {
        // Each added line makes the screen's list paint again; the point must still show the
        // popup's navy afterwards.
        Plat_SendMessage(Plat_GetDlgItem(screen, kListId), LB_ADDSTRING, 0, LParam(line));
        Plat_DialogFlush();
        canvas = Plat_CanvasPixels(main);
        EXPECT_EQ(canvas[inside], navy) << "the list painted over the popup after " << line;
    }
    // Outside the popup the list did paint.
    EXPECT_NE(canvas[130 * 640 + 390], navy);
    Plat_DestroyWindow(popup);
}

TEST_F(DialogTest, ARunThatPresentsNothingStillPaintsAndTakesTheCanvasAsShown) {
    PlatGdiObj brush = Plat_CreateSolidBrush(Plat_RGB(0, 0, 128));
    g_ctlColourBrush = LResult(brush);
    // Presenting is off before the dialog opens, so the painting below reaches only the canvas.
    Plat_SetCanvasPresents(false);
    WindowHandle dialog = Open();
    Plat_DialogFlush();
    EXPECT_FALSE(Of(WM_PAINT).empty()) << "the screens paint as ever";
    EXPECT_EQ(Plat_SurfacePresentCount(main), 0);
    // The canvas is not left dirty after the flush, so a later wait has nothing to present.
    EXPECT_FALSE(Plat_CanvasDirty(main)) << "taken as shown: not presented again at every wait";
    ASSERT_NE(Plat_CanvasPixels(main), nullptr);
    EXPECT_EQ(Plat_CanvasPixels(main)[0], Plat_RGB(0, 0, 128)) << "the canvas holds what was painted";
    // Once presenting is back on, one invalidation makes the next flush present exactly once.
    Plat_SetCanvasPresents(true);
    Plat_InvalidateRect(dialog, nullptr, true);
    Plat_DialogFlush();
    EXPECT_EQ(Plat_SurfacePresentCount(main), 1);
}

TEST_F(DialogTest, AWaitReturnsAtTheNextMessageOrTheNextFrameTick) {
    Open();
    Plat_ClearMessages();
    PlatMsg msg;
    // A message already queued comes back from the wait without moving the virtual clock.
    Plat_PostMessage(main, WM_USER, 0, 0);
    EXPECT_TRUE(Plat_DialogWait(&msg));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(Plat_Milliseconds(), 1000u) << "a waiting message comes at once";
    // With the queue empty the wait returns false at the next tick, 33 ms later each time: 1000 to
    // 1033 to 1066.
    EXPECT_FALSE(Plat_DialogWait(&msg));
    EXPECT_EQ(Plat_Milliseconds(), 1033u) << "no message: the wait ends at the tick";
    EXPECT_FALSE(Plat_DialogWait(&msg));
    EXPECT_EQ(Plat_Milliseconds(), 1066u);
}

}  // namespace

// The headless frame limit counts front-end ticks as frames, so a run that shows only a dialog
// ends by itself; scripted mouse events click in window pixels.
TEST(DialogHeadlessTest, AFrameLimitEndsARunThatShowsOnlyADialogAndAScriptClicksItsButton) {
    // Both cases run a modal box on template 100 in a 1280 x 960 window under a 30-frame limit;
    // the box ends when the window closes, and the script case must also have clicked the button.
    struct Case {
        const char* name;
        const char* events;  // null: no event script
        bool clicked;
    };
    const Case cases[] = {
        {"no events", nullptr, false},
        {"mouseto 460 420 on a 1280 x 960 window is the button at (230, 210)",
         "2 mouseto 460 420\n3 mousedown left\n4 mouseup left\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string(::testing::TempDir()) + "dialog_events.txt";
        if (c.events) {
            FILE* file = std::fopen(script.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fputs(c.events, file);
            std::fclose(file);
            setenv("GRAVENHOLT_HEADLESS_EVENTS", script.c_str(), 1);
        } else {
            // With no script file, an empty script is parsed in its place.
            Plat_ParseEventScript("", nullptr);
        }
        setenv("GRAVENHOLT_HEADLESS_FRAMES", "30", 1);
        Plat_Init(BackendKind::Headless);
        // Both variables are removed right after Plat_Init, so the next case does not inherit
        // them.
        unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
        unsetenv("GRAVENHOLT_HEADLESS_EVENTS");
        // The virtual clock starts at 0 here, so 30 frames of 1/30 s end at exactly 1000 ms.
        Plat_UseVirtualClock(0);
        Plat_RegisterFont(TinyFont());
        g_seen.clear();
        ASSERT_TRUE(Plat_RegisterClass("DialogHeadlessMain", MainProc));
        WindowHandle window = Plat_CreateWindow("DialogHeadlessMain", "main", 1280, 960);
        Plat_ShowWindow(window, SW_SHOW);
        Plat_RegisterDialogTemplate(100, TestTemplate());
        // The frame limit closes the window under the modal box, which then returns 0.
        const LResult result = Plat_DialogBoxParam(100, window, Recorder, 0);
        EXPECT_EQ(result, 0) << "the window closed under the dialog";
        EXPECT_FALSE(Plat_IsWindow(window));
        EXPECT_EQ(Plat_Milliseconds(), 1000u) << "30 frames of 1/30 s";
        bool clicked = false;
        for (const Seen& s : Of(WM_COMMAND)) clicked |= LowWord(s.wParam) == kButtonId;
        EXPECT_EQ(clicked, c.clicked);
        // Each case shuts the platform down fully, as this test has no fixture to do it.
        Plat_DialogReset();
        Plat_DrawReset();
        Plat_UseRealClock();
        Plat_Shutdown();
    }
}
