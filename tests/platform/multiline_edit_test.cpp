// The multi-line edit: line breaks, wrapping, a read-only display, replacing the selection,
// the caret kept in view and scrolling by whole lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/tiny_font.h"

namespace {

constexpr int kChatId = 10, kNotesId = 11;
// The tiny font is 3 pixels high and 2 wide ("i" 1, "W" 3); the edits have a border, so their
// text area is 2 pixels smaller each way and one more to the left: the chat shows 9 rows of 48
// characters.
constexpr int kRows = 9;

LResult Quiet(WindowHandle, uint32_t, WParam, LParam) { return 0; }

class MultiLineEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(1000);
        Plat_ClearMessages();
        ASSERT_TRUE(Plat_RegisterFont(TinyFont()));
        ASSERT_TRUE(Plat_RegisterClass("MultiLineMain", Plat_DefWindowProc));
        main = Plat_CreateWindow("MultiLineMain", "main", 640, 480);
        Plat_ShowWindow(main, SW_SHOW);
        PlatDialogTemplate t;
        t.fontFace = "Tiny";
        t.fontHeight = 3;
        t.controls = {
            {kChatId, PlatControlKind::Edit, {10, 10, 110, 40}, "", WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY},
            {kNotesId, PlatControlKind::Edit, {10, 100, 110, 130}, "", WS_VISIBLE | WS_BORDER | ES_MULTILINE},
        };
        ASSERT_TRUE(Plat_RegisterDialogTemplate(300, t));
        dialog = Plat_CreateDialogParam(300, main, Quiet, 0);
        ASSERT_NE(dialog, 0u);
        Plat_ShowWindow(dialog, SW_SHOW);
        chat = Plat_GetDlgItem(dialog, kChatId);
        notes = Plat_GetDlgItem(dialog, kNotesId);
    }
    void TearDown() override {
        if (Plat_IsWindow(main)) Plat_DestroyWindow(main);
        Plat_ClearMessages();
        Plat_DialogReset();
        Plat_DrawReset();
        Plat_UseRealClock();
        Plat_Shutdown();
    }
    LResult Send(WindowHandle edit, uint32_t message, WParam w = 0, LParam l = 0) {
        return Plat_SendMessage(edit, message, w, l);
    }
    void Append(WindowHandle edit, const std::string& text) {
        const LResult length = Send(edit, WM_GETTEXTLENGTH);
        Send(edit, EM_SETSEL, WParam(length), length);
        Send(edit, EM_REPLACESEL, 0, reinterpret_cast<LParam>(text.c_str()));
        Send(edit, EM_SCROLLCARET);
    }
    int First(WindowHandle edit) { return int(Send(edit, EM_GETFIRSTVISIBLELINE)); }
    int Lines(WindowHandle edit) { return int(Send(edit, EM_GETLINECOUNT)); }
    std::pair<int, int> Selection(WindowHandle edit) {
        const LResult s = Send(edit, EM_GETSEL);
        return {int(s & 0xFFFF), int((s >> 16) & 0xFFFF)};
    }
    // Whether any pixel of the canvas row differs from the row's first pixel within the edit.
    bool RowHasInk(int y) {
        Plat_DialogFlush();
        const uint32_t* canvas = Plat_CanvasPixels(main);
        const uint32_t back = canvas[size_t(y) * kPlatCanvasWidth + 11];
        for (int x = 12; x < 108; ++x)
            if (canvas[size_t(y) * kPlatCanvasWidth + size_t(x)] != back) return true;
        return false;
    }
    WindowHandle main = 0, dialog = 0, chat = 0, notes = 0;
};

TEST_F(MultiLineEditTest, AppendedLinesShowAtTheBottomWithTheCaretInView) {
    for (int i = 0; i < 20; ++i) Append(chat, "line " + std::to_string(i) + "\r\n");
    // Twenty lines and the empty one the caret stands on after the last break.
    EXPECT_EQ(Lines(chat), 21);
    EXPECT_EQ(First(chat), 21 - kRows) << "the caret's line is the last one shown";
    const std::string text = Plat_GetWindowText(chat);
    EXPECT_EQ(Selection(chat), std::make_pair(int(text.size()), int(text.size())));
    EXPECT_EQ(text.substr(text.size() - 9), "line 19\r\n");
    // On screen: the row of "line 19" (the last but one shown) carries ink, the caret's own
    // empty row none (a read-only edit shows no caret).
    const int top = 11;
    EXPECT_TRUE(RowHasInk(top + (kRows - 2) * 3));
    EXPECT_FALSE(RowHasInk(top + (kRows - 1) * 3));
    // A short text scrolls back to the top.
    Plat_SetWindowText(chat, "one\r\ntwo");
    EXPECT_EQ(First(chat), 0);
    EXPECT_EQ(Lines(chat), 2);
}

TEST_F(MultiLineEditTest, AFiveThousandCharacterTextWithBreaksRoundTrips) {
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += "row " + std::to_string(i) + (i % 3 ? " of text\r\n" : "\r\n");
    text.resize(5000);
    Send(chat, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
    EXPECT_EQ(Send(chat, WM_GETTEXTLENGTH), 5000);
    std::string back(5001, '\0');
    EXPECT_EQ(Send(chat, WM_GETTEXT, back.size(), reinterpret_cast<LParam>(back.data())), 5000);
    back.resize(5000);
    EXPECT_EQ(back, text);
    // Replacing a selection in the middle keeps both sides.
    Send(chat, EM_SETSEL, 4, 5);
    Send(chat, EM_REPLACESEL, 0, reinterpret_cast<LParam>("ROW"));
    EXPECT_EQ(Plat_GetWindowText(chat).substr(0, 10), "row ROW\r\nr");
    EXPECT_EQ(Selection(chat), std::make_pair(7, 7));
}

TEST_F(MultiLineEditTest, ALineUpOrDownScrollsByOneLineWithinTheText) {
    std::string text;
    for (int i = 0; i < 15; ++i) text += "l" + std::to_string(i) + "\r\n";
    Plat_SetWindowText(chat, text.c_str());
    ASSERT_EQ(First(chat), 0);
    Send(chat, EM_SCROLL, SB_LINEUP);
    EXPECT_EQ(First(chat), 0) << "nothing above the first line";
    Send(chat, EM_SCROLL, SB_LINEDOWN);
    EXPECT_EQ(First(chat), 1);
    Send(chat, EM_SCROLL, SB_LINEDOWN);
    Send(chat, EM_SCROLL, SB_LINEUP);
    EXPECT_EQ(First(chat), 1);
    Send(chat, EM_LINESCROLL, 0, 100);
    EXPECT_EQ(First(chat), Lines(chat) - 1) << "at most the last line at the top";
    // The caret keys move the caret a line and keep it in view.
    Plat_SetWindowText(notes, text.c_str());
    Plat_SetFocus(notes);
    for (int i = 0; i < kRows; ++i) Send(notes, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(First(notes), 1);
    EXPECT_EQ(Selection(notes).first, int(text.find("l9")));
    Send(notes, WM_KEYDOWN, VK_UP);
    EXPECT_EQ(First(notes), 1);
    // The caret on the second line still shows; on the first the edit scrolls back.
    for (int i = 0; i < 7; ++i) Send(notes, WM_KEYDOWN, VK_UP);
    EXPECT_EQ(First(notes), 1);
    Send(notes, WM_KEYDOWN, VK_UP);
    EXPECT_EQ(First(notes), 0);
}

TEST_F(MultiLineEditTest, LongLinesWrapAtBlanksAndAReadOnlyEditTakesNoTyping) {
    // 48 characters fit a row: a 60-character line of 10-character words wraps after its fourth
    // word, a 60-character word after 48 characters.
    const std::string words = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";
    Plat_SetWindowText(chat, words.c_str());
    EXPECT_EQ(Lines(chat), 2);
    Plat_SetWindowText(chat, std::string(60, 'x').c_str());
    EXPECT_EQ(Lines(chat), 2);
    Plat_SetWindowText(chat, std::string(97, 'x').c_str());
    EXPECT_EQ(Lines(chat), 3);
    Plat_SetWindowText(chat, "fixed");
    Plat_SetFocus(chat);
    Send(chat, WM_CHAR, 'a');
    Send(chat, WM_CHAR, VK_BACK);
    EXPECT_EQ(Plat_GetWindowText(chat), "fixed");
    // A writable one takes typing; a backspace after a break removes the whole break.
    Plat_SetWindowText(notes, "ab\r\n");
    Send(notes, EM_SETSEL, 4, 4);
    Send(notes, WM_CHAR, VK_BACK);
    EXPECT_EQ(Plat_GetWindowText(notes), "ab");
    Send(notes, WM_CHAR, 'c');
    EXPECT_EQ(Plat_GetWindowText(notes), "abc");
}

}  // namespace
