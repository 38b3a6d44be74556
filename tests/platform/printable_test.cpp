// How names another machine chose are compared: blanks of any kind and case set aside, and the
// session's own numbers (" (2)") set aside for games' names and for what a player asks.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"

namespace {

TEST(NamesRead, BlanksOfAnyKindCaseAndTheSessionsNumbersAreSetAsideWhereThatIsAsked) {
    const struct {
        const char* a;
        const char* b;
        bool sameName, sameGame;
    } cases[] = {
        {"Ann", "ann", true, true},
        {"Ann", " A nn\t", true, true},
        {"Ann", "Ann\xC2\xA0", true, true},              // no-break space, UTF-8
        {"Ann", "Ann\xA0", true, true},                  // no-break space, an 8-bit code page's
        {"Ann", "\xE3\x80\x80" "Ann", true, true},       // ideographic space
        {"Ann", "A\xE2\x80\x8Bnn", true, true},          // zero-width space
        {"Ann", "A\xE2\x80\xAFnn\xEF\xBB\xBF", true, true},  // narrow no-break space, byte order mark
        {"Ann", "Ann (2)", false, true},
        {"g4", "G 4(12)", false, true},
        {"g4", "g4 (2) (3)", false, true},
        {"Ann", "Anne", false, false},
        {"Ann", "Ann (x)", false, false},
        {"Ann", "Ann ()", false, false},
        // 0xA0 ending a UTF-8 character is that character's ("\xC3\xA0" is a letter), no blank.
        {"\xC3\xA0", "\xC3", false, false},
        {"(2)", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(Text_SameName(c.a, c.b), c.sameName);
        EXPECT_EQ(Text_SameGameName(c.a, c.b), c.sameGame);
        EXPECT_EQ(Text_SameGameName(c.b, c.a), c.sameGame);
    }
    const struct {
        const char* asked;
        const char* kept;
    } numbers[] = {
        {"B (2)", "B"}, {"B(2)", "B"}, {"B (2) (3)", "B"}, {"B (2)  ", "B"},
        {"B ()", "B ()"}, {"B (x)", "B (x)"}, {"B (2)x", "B (2)x"},
        // Nothing but a number, or blanks and one: kept whole.
        {"(2)", "(2)"}, {"  (2)", "  (2)"},
    };
    for (const auto& n : numbers) EXPECT_EQ(Text_WithoutNumber(n.asked), n.kept) << n.asked;
}

}  // namespace
