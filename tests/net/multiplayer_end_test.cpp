// Real game processes come through the LAN lobby into the first deathmatch map and leave it one
// by one through the in-game dialog (the kept walks multDM01-net-end2.walk and -end3.walk): the
// last one's dialog opens by itself with the game's end and result and no way back into the game,
// its LEAVE GAME leads to the lobby (not the main menu), and the ones who left first see the game
// listed locked in their lobby once it has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kept_walk.h"

namespace {

// Process K's lines (without their "[K] F T " head where they have one), in order.
std::vector<std::string> LinesOf(const content::NetWalkResult& result, int process) {
    const std::string prefix = "[" + std::to_string(process) + "] ";
    std::vector<std::string> lines;
    for (const std::string& line : result.lines)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The index of the first line at or after `from` that holds the text; -1 when none does.
int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int i = from < 0 ? 0 : from; i < int(lines.size()); ++i)
        if (lines[size_t(i)].find(text) != std::string::npos) return i;
    return -1;
}

// A player who left before the end: into the dialog with the game still running, to the lobby,
// where the game shows locked (ended) and was never listed open after that.
void ExpectLeftEarly(const content::NetWalkResult& result, int process, const std::string& all) {
    SCOPED_TRACE("process " + std::to_string(process) + ", which left first");
    const std::vector<std::string> lines = LinesOf(result, process);
    const int dialog = Find(lines, "lobby dialog Game Stats; RETURN TO GAME");
    const int back = Find(lines, "lobby back in the lobby", dialog);
    const int locked = Find(lines, " locked", back);
    EXPECT_GE(dialog, 0) << all;
    EXPECT_GT(back, dialog) << all;
    EXPECT_GT(locked, back) << all;
    EXPECT_EQ(Find(lines, " open", locked), -1) << all;
    EXPECT_EQ(Find(lines, "The game has ended"), -1) << all;
    EXPECT_EQ(result.results[size_t(process)].rfind("running ", 0), 0u) << all;
}

// The last player: the game's end in the dialog it opened, then the lobby.
void ExpectLast(const content::NetWalkResult& result, int process, const std::string& all) {
    SCOPED_TRACE("process " + std::to_string(process) + ", the last player");
    const std::vector<std::string> lines = LinesOf(result, process);
    const int over = Find(lines, " net over");
    const int ended = Find(lines, "lobby dialog The game has ended. You win; no RETURN TO GAME", over);
    const int back = Find(lines, "lobby back in the lobby", ended);
    EXPECT_GE(over, 0) << all;
    EXPECT_GT(ended, over) << all;
    EXPECT_GT(back, ended) << all;
    EXPECT_EQ(Find(lines, "main menu", back), -1) << all;
    EXPECT_EQ(result.results[size_t(process)].rfind("running ", 0), 0u) << all;
}

TEST(MultiplayerGameEnd, TheSecondOfTwoPlayersLeavesAndTheFirstIsToldHeWonAndGoesToTheLobby) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(played.Play("end2", "multDM01.qmn", "multDM01-net-end2.walk", 6, 240));
    const content::NetWalkResult& result = played.result;
    ASSERT_EQ(result.exitCode, 0) << played.all;
    ASSERT_EQ(result.results.size(), 2u) << played.all;
    ExpectLeftEarly(result, 1, played.all);
    ExpectLast(result, 0, played.all);
}

TEST(MultiplayerGameEnd, OfThreeTheHostAndThenTheThirdLeaveAndTheElectedHostIsToldHeWon) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(played.Play("end3", "multDM01.qmn", "multDM01-net-end3.walk", 7, 300));
    const content::NetWalkResult& result = played.result;
    ASSERT_EQ(result.exitCode, 0) << played.all;
    ASSERT_EQ(result.results.size(), 3u) << played.all;
    ExpectLeftEarly(result, 0, played.all);
    ExpectLeftEarly(result, 2, played.all);
    ExpectLast(result, 1, played.all);
}

}  // namespace
