// The debugger output's record: kept only while turned on, one entry a text, read until cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debugout.h"

namespace {

using Lines = std::vector<std::string>;

TEST(DebugOutputRecord, KeepsEachTextOnlyWhileOnAndUntilCleared) {
    // Sent while the record is off, so it must not show up in the record checked next.
    Plat_OutputDebugString("before\n");
    EXPECT_TRUE(Plat_DebugOutputRecord().empty()) << "the record starts off";

    Plat_KeepDebugOutputRecord(true);
    Plat_OutputDebugString("one\n");
    Plat_OutputDebugString("two, no line end");
    Plat_OutputDebugString("");
    // A null text still adds an entry, kept as an empty one: four calls give four entries.
    Plat_OutputDebugString(nullptr);
    EXPECT_EQ(Plat_DebugOutputRecord(), (Lines{"one\n", "two, no line end", "", ""}))
        << "a text is one entry, whatever its line ends; an empty or missing text still counts";

    Plat_KeepDebugOutputRecord(false);
    Plat_OutputDebugString("after\n");
    // Four, not five, because "after" arrives while the record is off.
    EXPECT_EQ(Plat_DebugOutputRecord().size(), 4u) << "turning it off keeps what it holds and adds nothing";

    // Clearing empties the record, so later tests in the same process start from nothing.
    Plat_ClearDebugOutputRecord();
    EXPECT_TRUE(Plat_DebugOutputRecord().empty());
}

}  // namespace
