// Message boxes: every box's text reaches standard error on one line, whatever the backend does
// with the box, and a long text is broken into lines that fit a box.
#include <gtest/gtest.h>

#include <string>

#include "platform/msgbox.h"

namespace {

TEST(MessageBoxText, LongLinesBreakAtTheirLastBlankBeforeTheLimit) {
    const struct {
        const char* name;
        std::string text;
        std::string wrapped;
    } cases[] = {
        {"short: kept", "Cannot do", "Cannot do"},
        {"exactly the limit: kept", "aaaa bbbb c", "aaaa bbbb c"},
        {"one over: broken at the blank", "aaaa bbbb cc", "aaaa bbbb\ncc"},
        {"several breaks", "aaaa bbbb cccc dddd eeee", "aaaa bbbb\ncccc dddd\neeee"},
        {"a word longer than a line is cut", "abcdefghijklmnopqrstuvwxyz", "abcdefghijk\nlmnopqrstuv\nwxyz"},
        {"the text's own breaks stay, each line fitted alone", "aaaa bbbb cccc\nshort\n\nx",
         "aaaa bbbb\ncccc\nshort\n\nx"},
        {"a path in a sentence", "Can't open /a/very/long/path/x.odf", "Can't open\n/a/very/lon\ng/path/x.od\nf"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wrapped = Plat_WrapMessageText(c.text, 11);
        EXPECT_EQ(wrapped, c.wrapped);
        // Nothing of the text is lost: only blanks turn into line breaks.
        std::string back = wrapped, original = c.text;
        for (std::string* s : {&back, &original}) {
            std::string kept;
            for (char ch : *s)
                if (ch != '\n' && ch != ' ') kept += ch;
            *s = kept;
        }
        EXPECT_EQ(back, original);
    }
}

TEST(MessageBoxText, EveryBoxIsWrittenOnStandardErrorOnOneLine) {
    Plat_ClearMessageBoxLog();
    testing::internal::CaptureStderr();
    Plat_MessageBox(0, "Can't open file\n  gvtank.vdf\n", "Gravenholt Error", MB_ICONERROR);
    Plat_MessageBoxButtons(0, "Keep going?", "", {"Yes", "No"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "gravenholt: Gravenholt Error: Can't open file gvtank.vdf\ngravenholt: Keep going?\n");
    EXPECT_EQ(Plat_MessageBoxLog().size(), 2u);
    Plat_ClearMessageBoxLog();
}

}  // namespace
