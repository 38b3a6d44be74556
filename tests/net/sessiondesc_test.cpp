// The game's fields in the session description and the player blob, the "pS" chat text and the
// password check: through the session of two members on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/seams/net.h"
#include "netdesc_tool.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/sessiondesc.h"
#include "platform/clock.h"

namespace {

using nettest::NetLayerFixture;
using nettest::Node;
using nettest::Drain;

class SessionDesc : public NetLayerFixture {};

std::vector<uint8_t> ReadDesc(DpHandle* h) {
    std::vector<uint8_t> d(kDescSize, 0);
    uint32_t size = kDescSize;
    EXPECT_EQ(NetLib().getSessionDesc(h, d.data(), &size), kDpOk);
    return d;
}

TEST_F(SessionDesc, NameLimitAndFlagsKeepToTheirBytes) {
    TwoMembers();
    DpHandle* s = self_->handle;
    // Setting the name keeps the flags (a name of 12 characters keeps 10), and the reverse.
    Net_SetSyncStart(s, 1);
    Net_SetCommSatAllowed(s, 7);
    Net_SetSplinterAllowed(s, 1);
    Net_SetMissionName(s, "multDM01xyzw");
    EXPECT_STREQ(Net_GetMissionName(s), "multDM01xy");
    EXPECT_EQ(Net_GetSyncStart(s), 1);
    EXPECT_EQ(Net_GetGameLaunched(s), 0);
    EXPECT_EQ(Net_GetCommSatAllowed(s), 1);
    EXPECT_EQ(Net_GetBarracksAllowed(s), 0);
    EXPECT_EQ(Net_GetSplinterAllowed(s), 1);
    Net_SetGameLaunched(s, 1);
    Net_SetBarracksAllowed(s, 1);
    Net_SetSyncStart(s, 0);
    Net_SetSplinterAllowed(s, 0);
    EXPECT_STREQ(Net_GetMissionName(s), "multDM01xy");
    EXPECT_EQ(Net_GetSyncStart(s), 0);
    EXPECT_EQ(Net_GetGameLaunched(s), 1);
    EXPECT_EQ(Net_GetBarracksAllowed(s), 1);
    EXPECT_EQ(Net_GetSplinterAllowed(s), 0);

    // The limit, and the checksum of the named mission at 79, also kept as the expected one.
    Net_SetPlayerLimit(s, 6);
    EXPECT_EQ(Net_GetPlayerLimit(s), 6);
    Net_SetMissionName(s, "abc.qmn");
    EXPECT_STREQ(Net_GetMissionName(s), "abc");
    EXPECT_EQ(Net_GetGameLaunched(s), 1);
    EXPECT_EQ(Net_GetMissionChecksum(s), Net_GetExpectedChecksum());
    EXPECT_EQ(Bytes_U32(ReadDesc(s).data() + kDescChecksumAt), Net_GetExpectedChecksum());
    EXPECT_NE(Net_GetExpectedChecksum(), 0u);

    // The other member sees what the host wrote, through the library.
    ASSERT_TRUE(RunUntil([&] { return std::strcmp(Net_GetMissionName(peer_->handle), "abc") == 0; }));
    EXPECT_EQ(Net_GetPlayerLimit(peer_->handle), 6);
    EXPECT_EQ(Net_GetBarracksAllowed(peer_->handle), 1);
    EXPECT_EQ(Net_GetMissionChecksum(peer_->handle), Net_GetExpectedChecksum());

    // The seam's permissions read the same bits.
    EXPECT_TRUE(Seam_Net().allowBarracks());
    EXPECT_FALSE(Seam_Net().allowSplinterWeapon());

    // Without a session: flags clear, limit 2, no name, and nothing written.
    EXPECT_EQ(Net_GetGameLaunched(nullptr), 0);
    EXPECT_EQ(Net_GetPlayerLimit(nullptr), 2);
    EXPECT_STREQ(Net_GetMissionName(nullptr), "");
    Net_SetMissionName(nullptr, "x");
    Net_SetPlayerLimit(nullptr, 3);
}

TEST_F(SessionDesc, BlobChatTextAndWaitForFreeze) {
    TwoMembers();
    Net_SetPlayerBlob(self_->handle, 40, "avtank_with_a_long_name", 3);
    uint8_t blob[kBlobSize];
    uint32_t size = kBlobSize;
    ASSERT_TRUE(RunUntil([&] {
        size = kBlobSize;
        return NetLib().getPlayerBlob(peer_->handle, 40, blob, &size) == kDpOk && blob[0] == 3;
    }));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(blob + 1)), "avtank_with_a_");
    EXPECT_EQ(blob[15], 0);
    Net_SetPlayerBlob(self_->handle, kNetNoPlayer, "x", 1);  // nothing for no player

    // A 300-character text goes out as 244 bytes without a terminator; a short one with it.
    const std::string longText(300, 'x');
    ASSERT_EQ(Net_SendChatText(longText.c_str(), self_->handle, 40, 44), kDpOk);
    ASSERT_EQ(Net_SendChatText("hey", self_->handle, 40, 0), kDpOk);
    const auto got = PeerReceivedUntil(std::string("pShey\0", 6));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 244u);
    EXPECT_EQ(got[0].substr(0, 2), "pS");
    EXPECT_EQ(got[0].substr(2), std::string(242, 'x'));

    // The wait ends at once when nothing waits, and after at most 3 s when output never drains.
    static int s_ready;
    NetLib().readyToFreezeSince = [](DpHandle*, const DpOutputMark&) { return s_ready; };
    s_ready = 0;
    uint32_t start = Plat_Milliseconds();
    Net_WaitFreeze(self_->handle);
    EXPECT_EQ(Plat_Milliseconds() - start, 0u);
    s_ready = 6;
    start = Plat_Milliseconds();
    Net_WaitFreeze(self_->handle);
    EXPECT_GE(Plat_Milliseconds() - start, 3000u);
    EXPECT_LE(Plat_Milliseconds() - start, 3010u);
}

// The clock of the launch wait below: while the host sleeps in its wait, the other machines run.
struct BusyClock {
    static inline uint32_t now = 0;
    static inline std::function<void()> tick;
    static uint32_t Now() { return now; }
    static void Sleep(uint32_t ms) {
        now += ms;
        if (tick) tick();
    }
};

// The host (self, 40) launches with two joiners: "busy" (48) hears the launch only 200 ms on and
// then loads (it stops answering); the peer (44) hears it at once, says it is ready and a chat
// line, and then keeps talking every 20 ms, which the host forwards to the busy one. Returns how
// long the host's launch wait took; the host's own queue is left unread.
class LaunchWait : public NetLayerFixture {
protected:
    uint32_t LaunchWhileOthersTalk() {
        TwoMembers();
        Node& busy = Add();
        EXPECT_EQ(Join(busy, "g", "C"), "open ok");
        EXPECT_TRUE(RunUntil([&] { return self_->Heard("d1 48 C") && peer_->Heard("d1 48 C"); }));
        EXPECT_TRUE(RunUntil([&] { return NetLib().readyToFreeze(self_->handle) == kDpOk; }));
        self_->messages.clear();

        const uint8_t launch[] = {'S', 'L', 1, 2, 3, 4};
        EXPECT_EQ(Net_Broadcast(launch, sizeof launch), kDpOk);
        const uint32_t start = Plat_Milliseconds();
        int said = 0;
        BusyClock::now = start;
        BusyClock::tick = [&] {
            Drain(*peer_);
            if (!peer_->Received("SL").empty() && said == 0) {
                peer_->Send(0, {'N', 'L', 44, 0});
                peer_->Send(0, {'p', 'S', 'h', 'i', 0});
                said = 1;
            } else if (said > 0 && (BusyClock::now - start) % 20 == 0) {
                peer_->Send(0, {'P', 'C', static_cast<uint8_t>(said++)});
            }
            if (BusyClock::now - start >= 200 && busy.Received("SL").empty()) Drain(busy);
        };
        const ClockSource clock{BusyClock::Now, BusyClock::Sleep};
        Plat_SetClockSource(&clock);
        Net_WaitFreeze(self_->handle);
        BusyClock::tick = nullptr;
        Plat_UseVirtualClock(BusyClock::now);
        EXPECT_FALSE(busy.Received("SL").empty());
        EXPECT_GT(said, 1) << "the peer kept talking through the wait";
        return BusyClock::now - start;
    }
};

TEST_F(LaunchWait, EndsOnceEveryJoinerHeardTheLaunchThoughTheirTalkStillWaitsForOneLoading) {
    const uint32_t took = LaunchWhileOthersTalk();
    // The busy joiner's acknowledgement came after 200 ms; the talk forwarded to it since waits on.
    EXPECT_GE(took, 200u);
    EXPECT_LT(took, 400u);
    EXPECT_EQ(NetLib().readyToFreeze(self_->handle), kDpNotReady);
}

TEST_F(LaunchWait, WhatTheOthersSaidMeanwhileIsLeftForTheGameInOrder) {
    LaunchWhileOthersTalk();
    Drain(*self_);
    std::vector<std::string> heard;
    for (const auto& [from, bytes] : self_->messages) {
        EXPECT_EQ(from, 44);
        heard.emplace_back(bytes.begin(), bytes.end());
    }
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[0], std::string("NL\x2c\0", 4));
    EXPECT_EQ(heard[1], std::string("pShi\0", 5));
    for (size_t i = 2; i < heard.size(); ++i) EXPECT_EQ(heard[i], std::string("PC") + char(i - 1)) << i;
}

// The CRC of the check text, bit by bit: the unreflected polynomial 0x04C11DB7 carried on from a
// start value, complemented at the end of each run.
uint32_t BitwiseRun(const std::string& bytes, uint32_t value) {
    for (unsigned char c : bytes) {
        value ^= static_cast<uint32_t>(c) << 24;
        for (int i = 0; i < 8; ++i) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    return ~value;
}

TEST(SessionDescPassword, CheckTextsAreTheSeededCrcInHex) {
    const struct {
        const char* password;
        const char* session;
    } cases[] = {{"secret", nullptr}, {"secret", "room1"}, {"a", nullptr}, {"Pass Word 9", "Gravenholt game"}};
    for (const auto& c : cases) {
        char text[16];
        Net_MakePasswordCheck(c.password, text, c.session);
        uint32_t value = BitwiseRun(c.password, 42);
        if (c.session) value = BitwiseRun(c.session, value);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%x", value);
        EXPECT_STREQ(text, expected) << c.password;
        EXPECT_LE(std::strlen(text), 10u);
    }
    // Golden: the same texts on every machine.
    char text[16];
    const struct {
        const char* password;
        const char* text;
    } golden[] = {{"pw", "70927364"}, {"secret", "8bd666b2"}, {"Pass Word 9", "c7182c66"}};
    for (const auto& g : golden) {
        Net_MakePasswordCheck(g.password, text, nullptr);
        EXPECT_STREQ(text, g.text) << g.password;
    }
    Net_MakePasswordCheck("secret", text, nullptr);
    const std::string secret = text;
    Net_MakePasswordCheck("secret", text, "room1");
    EXPECT_NE(secret, text) << "the session name changes the text";
    Net_MakePasswordCheck("", text, "room1");
    EXPECT_STREQ(text, "");
}

TEST(SessionDescMemory, HostDescriptionAndSevenBitName) {
    uint8_t d[kDescSize];
    std::memset(d, 0xEE, sizeof d);
    Desc_FillForHost(d, 0x1234, "my game", "multDM01.qmn", 0xA1B2C3D4);
    EXPECT_EQ(d[0], '_');
    EXPECT_EQ(Bytes_U16(d + kDescTypeAt), 0x1234);
    EXPECT_EQ(Desc_GetPlayerLimit(d), 30);
    EXPECT_EQ(d[kDpDescFlags], 65);
    EXPECT_STREQ(reinterpret_cast<char*>(d + kDescGameNameAt), "my game");
    EXPECT_EQ(Desc_GetMissionName(d), "multDM01");
    EXPECT_EQ(Desc_GetChecksum(d), 0xA1B2C3D4u);
    EXPECT_EQ(d[kDescPasswordAt], 0) << "no password";
    // A name with an extension reads back up to the dot; what follows is stored, never read.
    const struct {
        const char* given;
        const char* back;
    } names[] = {{"abc.qmn", "abc"}, {"ab.cd", "ab"}, {"", ""}, {"ten_chars_", "ten_chars_"}, {"eleven_char", "eleven_cha"}};
    for (const auto& n : names) {
        Desc_SetMissionName(d, n.given);
        EXPECT_EQ(Desc_GetMissionName(d), n.back) << n.given;
    }
    Desc_SetMissionName(d, "ab.cd");
    EXPECT_EQ(d[kDescMissionAt + 3], 'c');
    // High-bit characters keep only their low 7 bits: a flag bit is never set by a name.
    Desc_SetMissionName(d, "\xE1\xE2");
    EXPECT_EQ(Desc_GetMissionName(d), "ab");
    EXPECT_FALSE(Desc_GetFlag(d, kDescSyncStartAt));
}

}  // namespace

namespace {

// What "gvtool netdesc ARGS" prints, or "error: ..." when its arguments are refused.
std::string NetDescTool(std::vector<const char*> args) {
    content::NetDescRequest request;
    std::string error;
    if (!content::ParseNetDescRequest(static_cast<int>(args.size()), const_cast<char**>(args.data()), &request, &error))
        return "error: " + error;
    FILE* out = std::tmpfile();
    EXPECT_EQ(content::RunNetDesc(request, out), 0);
    std::rewind(out);
    char line[256] = {};
    if (!std::fgets(line, sizeof line, out)) line[0] = '\0';
    std::fclose(out);
    return line;
}

TEST(SessionDescTool, PrintsTheFieldsItWrote) {
    EXPECT_EQ(NetDescTool({"-mission", "abc.qmn", "-limit", "8"}), "mission=abc limit=8 flags=0 check=\n");
    EXPECT_EQ(NetDescTool({}), "mission= limit=30 flags=0 check=\n");
    char check[16];
    Net_MakePasswordCheck("pw", check, nullptr);
    EXPECT_EQ(NetDescTool({"-mission", "multDM01xyzw", "-flags", "1d", "-password", "pw"}),
              std::string("mission=multDM01xy limit=30 flags=1d check=") + check + "\n");
    EXPECT_EQ(NetDescTool({"-flags", "20"}), "error: bad flags 20 (hex, at most 1f)");
    EXPECT_EQ(NetDescTool({"-limit", "many"}), "error: bad limit many");
    EXPECT_EQ(NetDescTool({"-limit"}), "error: -limit needs a value");
    EXPECT_EQ(NetDescTool({"-colour", "red"}), "error: unknown argument -colour");
}

}  // namespace
