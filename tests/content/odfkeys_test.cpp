/*
 * Checks the key dictionary that turns case-insensitive text hashes back into key names. Every
 * loaded entry must rehash to its own key. OdfWriter writes a known key's text and refuses an
 * unknown hash with an error that names the hash, the dictionary path and the gvtool command.
 * FindKeyText must find, within a time limit, a text of lowercase letters and underscores that
 * starts with a given prefix and hashes to the target from a given starting state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "core/odf.h"
#include "odfkeys.h"
#include "textfiles.h"

namespace {

TEST(KeyDictionary, EveryEntryHashesToItsHash) {
    std::map<uint32_t, std::string> keys;
    std::string error;
    ASSERT_TRUE(content::LoadKeyDictionary(content::KeyDictionaryPath(), &keys, &error)) << error;
    ASSERT_FALSE(keys.empty());
    // Hashing each text with Text_HashNoCase must give back its key, and the text is printed so
    // that a wrong entry is named.
    for (const auto& [hash, text] : keys) EXPECT_EQ(Text_HashNoCase(text.c_str()), hash) << text;
    EXPECT_EQ(content::KeyText(keys.begin()->first), keys.begin()->second);
    EXPECT_EQ(content::KeyText(0x12345678u), "");
}

TEST(KeyDictionary, WriterUsesTheTextsAndRefusesUnknownHashes) {
    content::OdfWriter known;
    known.Int(0x9DE6F3F3u, 5);
    EXPECT_TRUE(known.Ok());
    EXPECT_EQ(known.Text(), content::KeyText(0x9DE6F3F3u) + " = 5\n");
    content::OdfWriter unknown;
    unknown.Int(0x12345678u, 5);
    std::string error;
    EXPECT_FALSE(unknown.Ok(&error));
    // The message tells a developer who added a key where its text goes and how to find one.
    EXPECT_NE(error.find("0x12345678"), std::string::npos);
    EXPECT_NE(error.find(content::KeyDictionaryPath()), std::string::npos) << error;
    EXPECT_NE(error.find("gvtool odfkey 0x12345678"), std::string::npos) << error;
}

TEST(KeyFinder, FindsReadableTextsWithinSeconds) {
    struct Case {
        uint32_t target;
        const char* prefix;
        uint32_t state;
    } cases[] = {
        {0xDEADBEEFu, "", kTextHashBasis},
        {0x0ED76D3Au, "buildtime_", kTextHashBasis},
        {0x00000000u, "", 0xF1915444u},  // continuing a numbered key's prefix state
    };
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        std::string text;
        ASSERT_TRUE(content::FindKeyText(c.target, c.prefix, c.state, &text));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 20.0);  // about one second even with the sanitizers
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        // The hash starts from the case's state, so the found text, prefix included, must reach
        // the target from that state.
        EXPECT_EQ(Text_HashNoCase(text.c_str(), c.state), c.target) << text;
        for (char ch : text) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '_') << text;
    }
}

}  // namespace
