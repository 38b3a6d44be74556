// The three series lists of the shell against the generated world: every mission's file loads and
// runs the script class it names, and every file and sprite that script names is in the world.
//
// What a script names is read from its own source (its ".cpp" and ".h"): the quoted file names
// ending ".otf", ".des", ".wav" or ".aip", and the display names it hands to the objective label
// calls. A name built with "%d" must match at least one file for some digit. Reading the source
// covers the branches no walkthrough reaches (a loss's debriefing, a voice of a rare path).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "campaign_content.h"
#include "core/datafile.h"
#include "core/factory.h"
#include "core/registration.h"
#include "mission_table.h"
#include "mission_writer.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "render/sprite.h"
#include "shell/shellservices.h"
#include "startup/startup.h"
#include "support/sample_world.h"
#include "support/world_reset.h"
#include "world_copy_fixture.h"

namespace {

class CampaignListsTest : public WorldCopyTest {};

bool InWorld(const std::string& name) {
    std::vector<char> bytes;
    return DataFile_Load(name.c_str(), &bytes) && !bytes.empty();
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The script's own source files: "<class in lower case>.cpp" and ".h" under src/missions.
std::string ScriptSource(const std::string& cls) {
    std::string text;
    const std::string stem = Lower(cls);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GV_SOURCE_DIR "/src/missions")) {
        const std::string name = entry.path().filename().string();
        if (name != stem + ".cpp" && name != stem + ".h") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text += all.str();
    }
    return text;
}

struct ScriptNames {
    std::set<std::string> files, sprites;
};

ScriptNames NamesIn(const std::string& source) {
    ScriptNames out;
    static const std::regex file(R"re("([A-Za-z0-9_%\\]+\.(otf|des|wav|aip))")re");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), file); it != std::sregex_iterator(); ++it)
        out.files.insert((*it)[1].str());
    static const std::regex label(R"re((SetLabelSprite|SetObjectiveName)\([^;"]*,\s*"([^"]+)"\)|SetObjectiveLabel\("([^"]+)"\))re");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), label); it != std::sregex_iterator(); ++it)
        out.sprites.insert((*it)[2].matched ? (*it)[2].str() : (*it)[3].str());
    return out;
}

struct ListedMission {
    int series;
    std::string file;
};

std::vector<ListedMission> SeriesMissions() {
    std::vector<ListedMission> out;
    for (int series = 1; series <= 3; ++series) {
        int count = 0;
        const MissionEntry* table = Shell_MissionTable(series, &count);
        for (int i = 0; table && i < count; ++i) out.push_back({series, table[i].file});
    }
    return out;
}

// A file's name, or for a name built with "%d" whether any digit makes one that exists.
bool NamedFileExists(const std::string& name) {
    const size_t at = name.find("%d");
    if (at == std::string::npos) return InWorld(name);
    for (char digit = '0'; digit <= '9'; ++digit)
        if (InWorld(name.substr(0, at) + digit + name.substr(at + 2))) return true;
    return false;
}

// The script classes a mission file names ("name = <class>Mission" of its mission section).
std::vector<std::string> MissionClassesNamed(const std::string& file) {
    std::vector<std::string> out;
    static const std::regex named("\nname = ([A-Za-z0-9_]+Mission)\r\nsObject = ");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), named); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// Whether each class is made by its factory once the program's start-up has run; the table is
// put back as it was, so later tests see the registry they expect.
std::vector<bool> FactoriesFilled(const std::vector<std::string>& classes) {
    std::vector<FactoryCreate> kept;
    for (const FactoryReg& entry : Registration_FactoryTable()) kept.push_back(entry.create);
    Startup_InstallAll();
    std::vector<bool> filled;
    for (const std::string& cls : classes) {
        const FactoryReg* entry = Factory_Find(cls.c_str());
        filled.push_back(entry && entry->create);
    }
    size_t i = 0;
    for (FactoryReg& entry : Registration_FactoryTable()) entry.create = kept[i++];
    return filled;
}

// Every map loads as its table lays it out (MapTableTest): here each list entry's file names one
// script class of its own, whose factory entry the start-up fills.
TEST_F(CampaignListsTest, EveryListedMissionNamesItsOwnBuiltScriptAndTheWorldHoldsEveryFileAndLabelItUses) {
    const std::vector<ListedMission> missions = SeriesMissions();
    ASSERT_EQ(missions.size(), 29u);  // 17, 8 and 4
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    ASSERT_EQ(Sprite_LoadTable(), 1);
    // A mission ended without a debriefing names "nofile": the shell must find nothing for it.
    EXPECT_FALSE(InWorld("nofile.des"));
    std::vector<std::string> classes;
    for (const ListedMission& m : missions) {
        SCOPED_TRACE(m.file);
        std::vector<char> bytes;
        ASSERT_TRUE(DataFile_Load(m.file.c_str(), &bytes));
        const std::vector<std::string> named = MissionClassesNamed(std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(named.size(), 1u);
        const std::string& cls = named.front();
        EXPECT_EQ(std::count(classes.begin(), classes.end(), cls), 0) << cls << " runs two missions";
        classes.push_back(cls);

        const std::string source = ScriptSource(cls);
        ASSERT_FALSE(source.empty()) << "no source for " << cls;
        const ScriptNames names = NamesIn(source);
        EXPECT_FALSE(names.files.empty()) << cls;
        for (const std::string& name : names.files) EXPECT_TRUE(NamedFileExists(name)) << cls << " names " << name;
        for (const std::string& name : names.sprites) EXPECT_GT(Sprite_Find(name.c_str()), 0) << cls << " labels " << name;
    }
    const std::vector<bool> filled = FactoriesFilled(classes);
    for (size_t i = 0; i < classes.size(); ++i) EXPECT_TRUE(filled[i]) << classes[i] << " has no factory";
    Sprite_FreeTable();
}

// The words of a text of at least five letters, lower-cased.
std::set<std::string> LongWords(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            if (word.size() >= 5) words.insert(word);
            word.clear();
        }
    }
    return words;
}

// Each listed mission's campaign-screen text is its own briefing, telling what its objectives
// tell (most long words of its first objective are in it), and no two missions share one; the
// world texts over the maps (all on the green vale) speak of grass or green land.
TEST(CampaignBriefings, EveryListedMissionBriefsItsOwnObjectivesAndTheWorldTextsFitTheVale) {
    std::map<std::string, std::string> texts;
    for (const auto& [name, text] : content::CampaignDescriptions()) texts[name] = text;
    std::set<std::string> briefings;
    for (const ListedMission& m : SeriesMissions()) {
        const std::string stem = m.file.substr(0, m.file.find('.'));
        SCOPED_TRACE(stem);
        ASSERT_TRUE(texts.count(stem + ".des"));
        const std::string& text = texts[stem + ".des"];
        const size_t at = text.find("BRIEFING\r\n");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string briefing = text.substr(at);
        EXPECT_TRUE(briefings.insert(briefing).second) << "shared with another mission: " << briefing;
        content::MissionTable table;
        std::string error;
        ASSERT_TRUE(content::LoadMissionTable(stem, &table, &error)) << error;
        const auto objective = std::find_if(table.texts.begin(), table.texts.end(), [](const content::TableText& t) {
            return t.name.size() > 4 && t.name.compare(t.name.size() - 4, 4, ".otf") == 0;
        });
        ASSERT_NE(objective, table.texts.end());
        const std::set<std::string> told = LongWords(objective->text), said = LongWords(briefing);
        size_t shared = 0;
        for (const std::string& w : told) shared += said.count(w);
        EXPECT_GE(shared * 2, told.size()) << objective->text << " / " << briefing;
        EXPECT_EQ(table.terrain, "vale");
    }
    for (const char* world : {"moon", "mars", "venus", "io", "europa", "titan", "achilles"}) {
        SCOPED_TRACE(world);
        ASSERT_TRUE(texts.count(std::string(world) + ".des"));
        const std::set<std::string> words = LongWords(texts[std::string(world) + ".des"]);
        EXPECT_TRUE(words.count("grass") || words.count("green") || words.count("grassland")) << texts[std::string(world) + ".des"];
        EXPECT_FALSE(words.count("airless")) << "not over the vale";
    }
}

// The reader of the script's names finds quoted file names, built names and label texts, and
// nothing else.
TEST(CampaignListsNames, TheSourceReaderFindsQuotedFilesAndLabelTexts) {
    const ScriptNames n = NamesIn(
        "PlayVoice(\"misn0701.wav\"); AddObjective(\"misn0700.otf\", c); Plan(\"misn07.aip\");\n"
        "snprintf(b, n, \"misn06l%d.des\", i); Log(\"a.txt\"); SetLabelSprite(h[kA], \"CCA BASE\");\n"
        "SetObjectiveName(turret, \"Turret\"); v->SetObjectiveLabel(\"Drone 2\"); // \"misn07.otf is gone\"\n");
    EXPECT_EQ(n.files, (std::set<std::string>{"misn0701.wav", "misn0700.otf", "misn07.aip", "misn06l%d.des"}));
    EXPECT_EQ(n.sprites, (std::set<std::string>{"CCA BASE", "Turret", "Drone 2"}));
}

}  // namespace
