// The chat over two real library handles on loopback (self hosts as 40 "A", peer joins as 44
// "B"), with the chat window in a message font read from the data root and its lines' colours
// read back from a palette that holds them: the slash commands, the recipient list, the ally
// prompt, sending and receiving.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/textentry.h"
#include "fun3d/teamrecord.h"
#include "lobby/lobbycommands.h"
#include "net/net_layer_fixture.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "platform/netlib/netlib.h"
#include "render/palette.h"
#include "shell/messagewindow.h"
#include "support/data_root_fixture.h"
#include "support/readable_font.h"

namespace {

std::vector<std::pair<std::string, uint16_t>> g_lobbyHeard;

class ChatTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        // The message font, glyphs 6 pixels wide, from the data root.
        data_.Open();
        ASSERT_NO_FATAL_FAILURE(ReadableFont_Write(data_.root, "base6x76.fnt", [](int) { return 6; }));
        // A palette of every colour whose channels are each 0x00, 0x80, 0xA0 or 0xFF (the chat's
        // colours among them), so a line's palette entry gives its colour back exactly.
        std::memcpy(savedPalette_, FloatPalette, sizeof savedPalette_);
        const uint8_t levels[4] = {0x00, 0x80, 0xA0, 0xFF};
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c) palette_[size_t(i * 3 + c)] = levels[(i >> (2 * c)) & 3];
        Palette_SetFloatColors(palette_);
        MessageWindow_Init();
        if (!TeamRecord::Get(1)) TeamRecord_CreateAll();
        g_lobbyHeard.clear();
        ASSERT_NO_FATAL_FAILURE(TwoMembers());
        Net_SetTeamSlot(1);
        Net_AddPlayer(40, "A");
        Net_AddPlayer(44, "B");
        Chat_Create();
        Chat_CreateAllyPrompt();
        ASSERT_NE(Chat_Window(), nullptr);
    }
    void TearDown() override {
        Chat_Reset();
        Net_ResetPlayers();
        MessageWindow_Reset();
        std::memcpy(FloatPalette, savedPalette_, sizeof savedPalette_);
        data_.Close();
        TextField_DestroyAll();
        NetLayerFixture::TearDown();
    }
    // The window's lines oldest first, with their colours (0x00BBGGRR) read from the palette.
    std::vector<std::pair<std::string, uint32_t>> Lines() const {
        std::vector<std::pair<std::string, uint32_t>> out;
        const MessageWindow* w = Chat_Window();
        for (int i = 0, slot = w->head; i < w->Slots(); ++i, slot = (slot + 1) % w->Slots()) {
            if (slot == w->write) break;
            if (w->lines[slot].text[0] == '\0') continue;  // a slot never written
            const uint8_t* rgb = &palette_[size_t(w->lines[slot].colourIndex) * 3];
            out.emplace_back(w->lines[slot].text, uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16);
        }
        return out;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : Lines()) out.push_back(l.first);
        return out;
    }
    void Open(int selected) {
        Chat_Open();
        Chat_Select(selected);
    }

    ScratchDataRoot data_;
    uint8_t palette_[768] = {};
    float savedPalette_[256][3] = {};
};

}  // namespace

TEST_F(ChatTest, CommandsMatchInAnyCaseAndNeedAPlayerOrTheHostWhereTheyShould) {
    Chat_Open();
    ASSERT_EQ(Chat_RecipientCount(), 3);  // all, A (self), B
    EXPECT_STREQ(Chat_Recipient(0).prefix, "To All: ");
    EXPECT_STREQ(Chat_Recipient(2).prefix, "To B (#1): ");
    EXPECT_EQ(Chat_Recipient(2).player, 44);

    // "/mute" to all does nothing and prints nothing; to B it mutes, and B's lines are dropped.
    Open(0);
    EXPECT_EQ(Chat_Entered("/MUTE"), 1);
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(Net_IsMuted(44));
    Open(2);
    Chat_Entered("/Mute");
    EXPECT_TRUE(Net_IsMuted(44));
    Chat_AddLine(44, "<B> muted words");
    Chat_Entered("/uNmUtE");
    EXPECT_FALSE(Net_IsMuted(44));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Muted B", "Un-muted B"}));

    // The system switch: sender 0's lines only while it is on.
    Chat_Entered("/SYSTEM OFF");
    Net_Printf("%s", "hidden");
    Chat_Entered("/System");
    Net_Printf("%s", "shown");
    EXPECT_EQ(Texts().back(), "shown");
    EXPECT_EQ(Lines().back().second, kChatColourDefault);

    // The host kicks the selected player in capitals (and removes it from the session, which
    // this test keeps); "/lock" too. A client is told it may not.
    std::optional<nettest::RemovalsKept> kept;
    kept.emplace();
    Net_SetHost(true);
    Open(2);
    Chat_Entered("/KICK");
    Chat_Entered("/Lock");
    std::vector<std::string> codes;
    for (const auto& m : Sent()) codes.push_back(m.substr(0, 2));
    EXPECT_EQ(codes, (std::vector<std::string>{"KK", "KS", "LS"}));  // the kick, its notice, the lock
    EXPECT_EQ(nettest::RemovalsKept::Removed(), std::vector<uint16_t>{44});
    kept.reset();
    Net_SetHost(false);
    Chat_Entered("/kick");
    Chat_Entered("/unlock");
    EXPECT_TRUE(Sent().empty());
    const auto texts = Texts();
    const std::vector<std::string> tail(texts.end() - 4, texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Kicked B", "Game locked", "Only the host can kick", "Only the host can unlock"}));

    // Empty text is no command.
    EXPECT_EQ(Chat_Entered(""), 0);
    EXPECT_EQ(Chat_Entered(nullptr), 0);
}

TEST_F(ChatTest, CyclingSkipsTheLocalPlayerAndWithOnlySelfLandsOnAll) {
    Chat_Open();
    Chat_CycleRecipient(0);  // down: past self (#1 in the list) to B
    EXPECT_EQ(Chat_Selected(), 2);
    EXPECT_STREQ(Chat_EntryField()->text, "To B (#1): ");
    Chat_CycleRecipient(0);
    EXPECT_EQ(Chat_Selected(), 0);
    Chat_CycleRecipient(1);
    EXPECT_EQ(Chat_Selected(), 2);
    Chat_CycleRecipient(1);  // up: past self to all
    EXPECT_EQ(Chat_Selected(), 0);

    Net_RemovePlayer(44);
    Chat_Open();
    ASSERT_EQ(Chat_RecipientCount(), 2);
    for (int up : {0, 1, 0, 0, 1, 1}) {
        Chat_CycleRecipient(up);
        EXPECT_EQ(Chat_Selected(), 0) << up;
    }
    // A selection beyond a shrunken list goes back to all when the entry opens.
    Chat_Select(5);
    Chat_Open();
    EXPECT_EQ(Chat_Selected(), 0);
}

TEST_F(ChatTest, OnlyTeamsOneToSevenAreAlliedAndSent) {
    for (const char* text : {"0", "8", "9", "-1", "", "x"}) {
        Chat_OpenAllyPrompt(1);
        Chat_AllyEntered(text);
        EXPECT_FALSE(Chat_AllyField()->flags & kTextFieldEnabled) << text;
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Texts().empty());

    Chat_OpenAllyPrompt(1);
    EXPECT_STREQ(Chat_AllyField()->text, "Ally with: ");
    Chat_AllyEntered("3");
    EXPECT_TRUE(TeamRecord::Get(1)->IsAlly(3));
    Chat_OpenAllyPrompt(0);
    EXPECT_STREQ(Chat_AllyField()->text, "Unally with: ");
    Chat_AllyEntered("3");
    EXPECT_FALSE(TeamRecord::Get(1)->IsAlly(3));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(sent[i].size(), 10u);
        EXPECT_EQ(sent[i].substr(0, 2), i == 0 ? "la" : "lu");
        const auto* b = reinterpret_cast<const uint8_t*>(sent[i].data());
        EXPECT_EQ(Bytes_I32(b + 2), 1);
        EXPECT_EQ(Bytes_I32(b + 6), 3);
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Ally with 3", "UnAlly with 3"}));
}

TEST_F(ChatTest, TypedTextGoesToAllOrTheSelectedPlayerAndEchoesLocally) {
    Open(0);
    Chat_Entered("hello");
    Open(2);
    Chat_Entered("psst");
    const auto sent = Sent();
    EXPECT_EQ(sent, (std::vector<std::string>{std::string("PChello\0", 8), std::string("pSpsst\0", 7)}));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(std::string("<A> hello"), kChatColourLocal));
    EXPECT_EQ(lines[1], std::make_pair(std::string("<To B> psst"), kChatColourLocal));
}

TEST_F(ChatTest, ReceivedLinesAreNamedColouredBoundedAndDroppedWhenMutedOrNameless) {
    // "PC" and "pS" from B, an enemy; one without a terminator is cut at its length.
    const std::string pc("PChi there\0", 11), ps("pSquiet\0", 8), cut("PCabcdef", 8);
    for (const auto* m : {&pc, &ps, &cut})
        Net_Dispatch(44, reinterpret_cast<const uint8_t*>(m->data()), static_cast<int>(m->size()));
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "<B> hi there");
    EXPECT_EQ(lines[1].first, "<From: B> quiet");
    EXPECT_EQ(lines[2].first, "<B> abcdef");
    for (const auto& l : lines) EXPECT_EQ(l.second, Chat_ColourOf(44));
    EXPECT_EQ(Chat_ColourOf(44), kChatColourEnemy);
    TeamRecord::Get(1)->AddAlly(Net_GetPlayerTeamSlot(44));
    EXPECT_EQ(Chat_ColourOf(44), kChatColourAlly);
    TeamRecord::Get(1)->RemoveAlly(Net_GetPlayerTeamSlot(44));
    EXPECT_EQ(Chat_ColourOf(52), kChatColourUnknown);

    // Muted: dropped.
    Net_Mute(44);
    Net_Dispatch(44, reinterpret_cast<const uint8_t*>(pc.data()), static_cast<int>(pc.size()));
    Net_Unmute(44);
    EXPECT_EQ(Lines().size(), 3u);

    // A sender the library cannot name: dropped without the lobby; the lobby hears "unknown".
    Net_AddPlayer(52, "C");
    Net_Dispatch(52, reinterpret_cast<const uint8_t*>(pc.data()), static_cast<int>(pc.size()));
    EXPECT_EQ(Lines().size(), 3u);
    Net_Handlers().lobbyChat = [](uint16_t sender, const char* name, const char* text, int) {
        g_lobbyHeard.emplace_back(std::string(name) + ": " + text, sender);
    };
    Net_Dispatch(52, reinterpret_cast<const uint8_t*>(pc.data()), static_cast<int>(pc.size()));
    EXPECT_EQ(g_lobbyHeard, (std::vector<std::pair<std::string, uint16_t>>{{"unknown: hi there", 52}}));
    EXPECT_EQ(Lines().size(), 3u);
}

// A chat text that carries a line break and a terminal escape cannot start a forged line of its
// own ("<A> ..." as if the host said it) nor drive a terminal: each control character shows as a
// blank, in the game's window, its trace and the lobby's chat.
TEST_F(ChatTest, ControlCharactersInAReceivedTextBecomeBlanks) {
    const std::string forged = std::string("PChi\n<A> I give up\r\x1b[2J\x7f\t!") + '\0';
    std::vector<std::string> hooked;
    static std::vector<std::string>* s_hooked = nullptr;
    s_hooked = &hooked;
    const ChatLineHook before = Chat_SetLineHook([](const char* line) { s_hooked->push_back(line); });
    Net_Dispatch(44, reinterpret_cast<const uint8_t*>(forged.data()), static_cast<int>(forged.size()));
    Chat_SetLineHook(before);
    const std::string shown = "<B> hi <A> I give up  [2J  !";
    EXPECT_EQ(Texts(), std::vector<std::string>{shown});
    EXPECT_EQ(hooked, std::vector<std::string>{shown});
    Net_Handlers().lobbyChat = [](uint16_t sender, const char* name, const char* text, int length) {
        g_lobbyHeard.emplace_back(std::string(name) + ": " + std::string(text, static_cast<size_t>(length)), sender);
    };
    Net_Dispatch(44, reinterpret_cast<const uint8_t*>(forged.data()), static_cast<int>(forged.size()));
    EXPECT_EQ(g_lobbyHeard, (std::vector<std::pair<std::string, uint16_t>>{{"B: hi <A> I give up  [2J  !", 44}}));
}

TEST_F(ChatTest, WindowsFreedByTheGameAreForgottenNotFreedAgain) {
    Chat_AddLine(44, "<B> before");
    MessageWindow_DestroyAll();  // the game's end frees every window
    EXPECT_EQ(Chat_Window(), nullptr);
    Chat_AddLine(44, "<B> after");  // nothing to show it in, nothing touched
    Chat_Open();
    Chat_Entered("/system");
    Chat_Destroy();
    EXPECT_EQ(MessageWindow_Count(), 0);
}

// What the chat window showed in play, sent and received, stays for the in-game dialog's chat
// (which opens on it), muted lines left out, line breaks of the dialog's own lines dropped; the
// oldest go past the last 64, and a new session starts with none.
TEST_F(ChatTest, TheLinesSaidInPlayAreKeptForTheDialogUpToTheLast64) {
    Open(0);
    Chat_Entered("hello");
    const std::string pc("PChi there\0", 11);
    Net_Dispatch(44, reinterpret_cast<const uint8_t*>(pc.data()), static_cast<int>(pc.size()));
    Net_Mute(44);
    Net_Dispatch(44, reinterpret_cast<const uint8_t*>(pc.data()), static_cast<int>(pc.size()));
    Net_Unmute(44);
    Chat_Remember("<B> said in the dialog\r\n");
    EXPECT_EQ(Chat_History(), (std::deque<std::string>{"<A> hello", "<B> hi there", "<B> said in the dialog"}));
    for (int i = 0; i < 70; ++i) Chat_PrintLocal("line %d", i);
    ASSERT_EQ(Chat_History().size(), kChatHistoryMax);
    EXPECT_EQ(Chat_History().front(), "line 6");
    EXPECT_EQ(Chat_History().back(), "line 69");
    Chat_Create();
    EXPECT_TRUE(Chat_History().empty());
}
