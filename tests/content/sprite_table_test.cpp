// The sample world's sprite table as the game reads it: a name is looked up newest first,
// case-insensitively over its first 32 characters, so a second record of a name hides the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "colortables.h"
#include "core/bytes.h"
#include "sprite_writer.h"

namespace {

constexpr size_t kRecordSize = 52;

struct TableSprite {
    std::string name, page;
    int x = 0, y = 0, width = 0, height = 0;
};

std::string Field(const std::string& bytes, size_t at, size_t length) {
    std::string s = bytes.substr(at, length);
    s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
    return s;
}

// The name the game's lookup compares: the first 32 characters, any case.
std::string LookupKey(std::string name) {
    name.resize(std::min<size_t>(name.size(), 32));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

class SampleSpriteTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = new std::vector<content::NamedFile>(content::SampleSpriteFiles());
        for (const content::NamedFile& f : *files_) {
            if (f.name != "sprite8.stb") continue;
            ASSERT_EQ(f.bytes.size() % kRecordSize, 0u);
            for (size_t at = 0; at < f.bytes.size(); at += kRecordSize) {
                const auto* rec = reinterpret_cast<const uint8_t*>(f.bytes.data() + at);
                table_.push_back({Field(f.bytes, at, 32), Field(f.bytes, at + 32, 8), Bytes_U16(rec + 40),
                                  Bytes_U16(rec + 42), Bytes_U16(rec + 44), Bytes_U16(rec + 46)});
            }
        }
    }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
        table_.clear();
    }

    static const TableSprite* Find(const std::string& name) {
        for (auto it = table_.rbegin(); it != table_.rend(); ++it)
            if (LookupKey(it->name) == LookupKey(name)) return &*it;
        return nullptr;
    }
    // A sprite's texels, row by row, from its page.
    static std::vector<uint8_t> Texels(const TableSprite& s) {
        std::vector<uint8_t> out;
        for (const content::NamedFile& f : *files_) {
            if (f.name != s.page + ".MAP") continue;
            const auto* page = reinterpret_cast<const uint8_t*>(f.bytes.data());
            const int width = Bytes_U16(page);
            for (int y = s.y; y < s.y + s.height; ++y)
                for (int x = s.x; x < s.x + s.width; ++x) out.push_back(page[8 + size_t(y) * width + x]);
        }
        return out;
    }

    static std::vector<content::NamedFile>* files_;
    static std::vector<TableSprite> table_;
};
std::vector<content::NamedFile>* SampleSpriteTableTest::files_ = nullptr;
std::vector<TableSprite> SampleSpriteTableTest::table_;

// A name written twice leaves its first record unreachable and gives whoever asks for it the
// second one's looks (the sparks once drew the cockpit's red box that way).
TEST_F(SampleSpriteTableTest, EveryNameIsWrittenOnceAsTheLookupComparesNames) {
    ASSERT_GT(table_.size(), 256u) << "the characters and more";
    std::map<std::string, std::vector<const TableSprite*>> byKey;
    for (const TableSprite& s : table_) byKey[LookupKey(s.name)].push_back(&s);
    for (const auto& [key, sprites] : byKey) {
        if (sprites.size() < 2) continue;
        std::string where;
        for (const TableSprite* s : sprites)
            where += " \"" + s->name + "\" on " + s->page + " at " + std::to_string(s->x) + "," + std::to_string(s->y) + ";";
        ADD_FAILURE() << key << " is written " << sprites.size() << " times:" << where;
    }
}

// The ground marker shows where a building would go in green, yellow or red: the same square in
// each colour, so that only the colour tells the player whether the site is good.
TEST_F(SampleSpriteTableTest, TheGroundMarkersThreeSquaresDifferOnlyInColour) {
    const std::vector<uint8_t> palette = content::MakeWorldPalette();
    const char* const names[3] = {"ground.G", "ground.Y", "ground.R"};
    const int rgb[3][3] = {{0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    std::vector<bool> shape;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const TableSprite* s = Find(names[k]);
        ASSERT_NE(s, nullptr);
        const std::vector<uint8_t> texels = Texels(*s);
        ASSERT_EQ(texels.size(), size_t(s->width) * s->height);
        std::vector<bool> inked;
        std::set<uint8_t> colours;
        for (uint8_t t : texels) {
            inked.push_back(t != 255);
            if (t != 255) colours.insert(t);
        }
        ASSERT_EQ(colours.size(), 1u) << "one colour a square";
        const uint8_t* c = &palette[size_t(*colours.begin()) * 3];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], rgb[k][i], 40) << "channel " << i;
        if (k == 0) {
            shape = inked;
            EXPECT_EQ(s->width, s->height);
        } else {
            EXPECT_EQ(s->width, Find(names[0])->width);
            EXPECT_EQ(s->height, Find(names[0])->height);
            EXPECT_EQ(inked, shape) << "drawn as the green square is";
        }
    }
}

}  // namespace
