// The in-game multiplayer dialog's chat box and the lobby's part of the session's messages: chat
// lines and whispers read within their length, muted players dropped, and "NL"/"SL" in play
// keeping the staging list's flags and the launch value a joining player is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "lobby/lobbycommands.h"
#include "net/nethandlers.h"
#include "support/state_reset.h"

namespace {

class LobbyChatInGame : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramStateForTest();
        Lobby_InstallGameChat([this](const std::string& line) { lines_.push_back(line); });
        Lobby_StagingPlayers().Add(44, "B");
    }
    void TearDown() override {
        Lobby_RemoveGameChat();
        ResetProgramStateForTest();
    }
    std::vector<std::string> lines_;
};

}  // namespace

TEST_F(LobbyChatInGame, LinesAndWhispersAreReadWithinTheirLengthAndAMutedPlayerIsDropped) {
    NetHandlers& h = Net_Handlers();
    const char unterminated[] = {'h', 'i', '!', 'x', 'y'};
    h.lobbyChat(0, nullptr, "Player Joined", 13);
    h.lobbyChat(44, "B", unterminated, 3);
    h.lobbyWhisper(44, "B", "psst\0junk", 9);
    EXPECT_EQ(lines_, (std::vector<std::string>{"Player Joined\r\n", "<B> hi!\r\n", "<From B> psst\r\n"}));

    lines_.clear();
    Lobby_StagingPlayers().Mute(44);
    h.lobbyChat(44, "B", "hidden", 6);
    h.lobbyWhisper(44, "B", "hidden", 6);
    h.lobbyChat(0, nullptr, "still shown", 11);
    EXPECT_EQ(lines_, std::vector<std::string>{"still shown\r\n"});

    Lobby_RemoveGameChat();
    EXPECT_EQ(h.lobbyChat, nullptr);
    EXPECT_EQ(h.lobbyWhisper, nullptr);
}

TEST_F(LobbyChatInGame, ReadyAndLaunchInPlayReachTheStagingList) {
    NetHandlers& h = Net_Handlers();
    uint8_t launch[10] = {'S', 'L'};
    Bytes_SetU32(launch + 2, 0xC0FFEEu);
    h.lobbyMessage(44, launch, sizeof launch);
    EXPECT_TRUE(Lobby_StagingPlayers().Find(44)->launched);
    EXPECT_EQ(h.lobbyValue(), 0xC0FFEEu);  // what a joining player is sent
    const uint8_t ready[4] = {'N', 'L', 0, 0};
    h.lobbyMessage(44, ready, sizeof ready);
    EXPECT_TRUE(Lobby_StagingPlayers().IsReady(44));
}
