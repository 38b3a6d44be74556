// The fuzz seed corpora are valid inputs: each reader accepts its target's seeds whole, so the
// bounded fuzzing runs start past the headers.
#include <gtest/gtest.h>

#include <functional>

#include <cstring>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Objkr/geometry.h"
#include "Schedule/sendpoints.h"
#include "Terrain/terramap.h"
#include "ai/aiinstall.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aiprocess.h"
#include "core/configfile.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/paramfile.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/zfs.h"
#include "array_script.h"
#include "content.h"
#include "fun3d/objectpool.h"
#include "fun3d/constructionrig.h"
#include "fun3d/producer.h"
#include "missions/campaign1/misn05mission.h"
#include "missions/campaign1/misn06mission.h"
#include "missions/campaign1/misn07mission.h"
#include "missions/campaign1/misn17mission.h"
#include "missions/campaign1/misn18mission.h"
#include "missions/campaign2/misns1mission.h"
#include "missions/campaign1/misn08mission.h"
#include "missions/campaign1/misn09mission.h"
#include "missions/campaign1/misn10mission.h"
#include "missions/campaign1/misn11mission.h"
#include "missions/campaign2/misns2mission.h"
#include "missions/campaign2/misns3mission.h"
#include "missions/campaign2/misns4mission.h"
#include "missions/campaign2/misns5mission.h"
#include "missions/campaign2/misns6mission.h"
#include "missions/campaign2/misns7mission.h"
#include "missions/campaign2/misns8mission.h"
#include "missions/campaign1/misn14mission.h"
#include "missions/campaign1/misn15mission.h"
#include "missions/campaign1/misn16mission.h"
#include "fuzz_seeds.h"
#include "mission_writer.h"
#include "texture_writer.h"
#include "render/d3dtextures.h"
#include "render/texcache.h"
#include "render/texmgr.h"
#include "core/registration.h"
#include "support/data_root_fixture.h"
#include "support/field_stream.h"
#include "support/sample_world.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every target's seeds, written as the fuzz build writes them (all targets in one run): the
// saved-game seeds alone write the sample world and load and save every sample mission, so the
// tests share one run and each reads the seeds it checks from there. That run is the build's own
// (build-test/fuzz-seeds, made by "gvtool fuzz-seeds" for the fuzz targets) when there is one,
// else this process writes them once and removes them when it ends.
struct WrittenSeeds {
    std::string dir, error;
    pid_t owner = 0;
    ~WrittenSeeds() {
        if (dir.empty() || getpid() != owner) return;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const WrittenSeeds& AllSeeds() {
    static WrittenSeeds seeds = [] {
        WrittenSeeds written;
#ifdef GV_FUZZ_SEEDS
        if (fs::exists(GV_FUZZ_SEEDS "/written")) {
            written.dir = GV_FUZZ_SEEDS;
            return written;
        }
#endif
        std::string pattern = (fs::temp_directory_path() / "gv-seeds-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            written.error = "no directory for the seeds";
            return written;
        }
        written.dir = pattern;
        written.owner = getpid();
        if (!content::WriteFuzzSeeds(written.dir, content::FuzzSeedTargets(), &written.error) && written.error.empty())
            written.error = "the seeds could not be written";
        return written;
    }();
    return seeds;
}

class FuzzSeedsTest : public DataRootTest {
protected:
    // Every seed of the target, by file name.
    std::map<std::string, std::string> Seeds(const std::string& target) {
        const WrittenSeeds& all = AllSeeds();
        EXPECT_EQ(all.error, "");
        const std::string dir = all.dir;
        std::map<std::string, std::string> seeds;
        for (const auto& entry : fs::directory_iterator(dir + "/" + target))
            seeds[entry.path().filename().string()] = ReadFile(entry.path());
        EXPECT_FALSE(seeds.empty()) << target;
        return seeds;
    }
};

TEST(FuzzFrame, PartsComeBackAndShortInputsAreCut) {
    const std::vector<std::string> parts = {"settings", "", std::string(300, '\x7f'), "rest"};
    const std::string framed = content::FuzzFrame(parts);
    const auto* bytes = reinterpret_cast<const uint8_t*>(framed.data());
    EXPECT_EQ(content::FuzzUnframe(bytes, framed.size(), 4), parts);
    // A length past the end takes what is left; the parts after it are empty.
    std::string cut = framed.substr(0, 4 + 8 + 4 + 4 + 10);
    EXPECT_EQ(content::FuzzUnframe(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), 4),
              (std::vector<std::string>{"settings", "", std::string(10, '\x7f'), ""}));
    EXPECT_EQ(content::FuzzUnframe(bytes, 2, 3), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(content::FuzzUnframe(nullptr, 0, 1), (std::vector<std::string>{""}));
}

TEST_F(FuzzSeedsTest, EveryTargetGetsSeedsAndATargetWithoutARowIsRefused) {
    const WrittenSeeds& all = AllSeeds();
    ASSERT_EQ(all.error, "");
    for (const std::string& target : content::FuzzSeedTargets()) EXPECT_FALSE(fs::is_empty(all.dir + "/" + target)) << target;
    std::string error;
    EXPECT_FALSE(content::WriteFuzzSeeds(root + "/all", {"newreader_fuzz"}, &error));
    EXPECT_NE(error.find("newreader_fuzz has no seeds"), std::string::npos) << error;
}

TEST_F(FuzzSeedsTest, ArchivesOpenAndEveryRecordReads) {
    for (const auto& [name, bytes] : Seeds("zfs_fuzz")) {
        SCOPED_TRACE(name);
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        ZfsArchive* archive = Zfs_Open(path, false);
        ASSERT_NE(archive, nullptr) << Zfs_LastError();
        EXPECT_GE(Zfs_Entries(archive).size(), 4u);
        for (const ZfsEntry& entry : Zfs_Entries(archive)) {
            uint32_t length = 0;
            void* data = Zfs_Read(archive, entry.Name().c_str(), &length);
            EXPECT_NE(data, nullptr) << entry.Name() << ": " << Zfs_LastError();
            std::free(data);
        }
        Zfs_Close(archive);
    }
}

TEST_F(FuzzSeedsTest, GeometriesTexturesAndParameterFilesParse) {
    for (const auto& [name, bytes] : Seeds("geo_fuzz")) {
        Geometry* g = Geom_Parse(bytes.data(), bytes.size());
        ASSERT_NE(g, nullptr) << name;
        EXPECT_GT(g->vertexCount, 0) << name;
        Geom_Free(g);
    }
    int decoded = 0;
    for (const auto& [name, bytes] : Seeds("texture_fuzz")) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        const size_t split = p[0] | p[1] << 8;
        if (split == 0) {
            FrameList list{};
            EXPECT_TRUE(TextureImage_Check(p + 2, bytes.size() - 2) ||
                        FrameList_Read(p + 2, bytes.size() - 2, &list, nullptr))
                << name;
            continue;
        }
        std::vector<uint8_t> image(Vq_DecodedSize(p + 2, split));
        ASSERT_FALSE(image.empty()) << name;
        EXPECT_TRUE(Vq_DecodeTexture(p + 2, split, p + 2 + split, bytes.size() - 2 - split, image.data(), image.size()))
            << name;
        ++decoded;
    }
    EXPECT_GT(decoded, 0);
    for (const auto& [name, bytes] : Seeds("paramfile_fuzz")) {
        IParseContext* context = IParse_New();
        EXPECT_EQ(IParse_ParseText(context, bytes.data(), bytes.size(), name.c_str()), 0) << name;
        IParse_Free(context);
    }
}

TEST_F(FuzzSeedsTest, PreloadListSeedsGiveTextureNames) {
    const auto seeds = Seeds("maplist_fuzz");
    const std::string& sample = seeds.at("sample.lst");
    EXPECT_EQ(TexMgr_ParseMapList(sample.data(), sample.size()),
              std::vector<std::string>(content::kSampleMapListNames,
                                       content::kSampleMapListNames + content::kSampleMapListNameCount));
    const std::string& plain = seeds.at("plain.lst");
    EXPECT_EQ(TexMgr_ParseMapList(plain.data(), plain.size()),
              (std::vector<std::string>{"grass0.map", "rock1.map", "shadow.map"}));
}

TEST_F(FuzzSeedsTest, TerrainMapsLoadFromTheirFramedFiles) {
    for (const auto& [name, bytes] : Seeds("terrain_zone_fuzz")) {
        SCOPED_TRACE(name);
        const std::vector<std::string> files =
            content::FuzzUnframe(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 3);
        Install({{"fuzz.trn", files[0], true, 0}, {"fuzz.hgt", files[1], true, 0}, {"fuzz.mat", files[2], true, 0}});
        Cfg_Forget();
        Terrain_SetFileName("fuzz");
        EXPECT_EQ(Terrain_ReadZoneFiles(), 1);
        EXPECT_GT(Terrain_ZoneCount(), 0);
        Terrain_FreeAll();
    }
}

TEST_F(FuzzSeedsTest, SavedFieldSeedsReadBackFieldByFieldInBothForms) {
    using Reader = bool (*)(const char*, void*, size_t);
    // The readers of the target's kind indexes 0 to 14, then the physics block (15).
    const Reader readers[] = {Field_ReadBytes, Field_ReadBool,   Field_ReadString, Field_ReadChar,
                              Field_ReadShort, Field_ReadUShort, Field_ReadInt,    Field_ReadLong,
                              Field_ReadHex,   Field_ReadFloat,  Field_ReadDouble, Field_ReadId,
                              Field_ReadVector, Field_ReadVector2D, Field_ReadMatrix, Field_ReadPhysics};
    const size_t elements[] = {1, 1, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 12, 8, 64, kFieldPhysicsSize};
    const auto seeds = Seeds("fieldarchive_fuzz");
    EXPECT_GE(seeds.size(), 4u);
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        ASSERT_GE(bytes.size(), 2u);
        const size_t count = static_cast<uint8_t>(bytes[1]);
        ASSERT_LT(count, 24u);  // the target takes at most 23 operations
        const std::string ops = bytes.substr(2, count);
        const std::string stream = bytes.substr(2 + count);
        Field_SetBinary(bytes[0] & 1);
        Field_SetVersion(bytes[0] & 2 ? 1001 : kSaveVersionCurrent);
        Field_BeginRead(stream.data(), stream.size());
        std::vector<uint8_t> buffer(3 * 64);
        uint32_t pointer = 0;
        for (const char op : ops) {
            const uint8_t kind = static_cast<uint8_t>(op) % 20;
            if (kind < 16) {
                const size_t n = static_cast<uint8_t>(op) / 20 % 4;
                const size_t length = kind == 15 ? kFieldPhysicsSize : elements[kind] * n;
                EXPECT_TRUE(readers[kind]("f", buffer.data(), length)) << "kind " << int(kind);
            } else if (kind < 18) {
                EXPECT_TRUE(Field_ReadPointer("f", &pointer));
                EXPECT_EQ(pointer, 0x12u);
            } else if (kind == 18) {
                EXPECT_TRUE(Field_ReadLabel("[AiPaths]"));
            } else {  // a saved object: the factory's name and the save id
                char factory[kFactoryNameLength + 1] = {};
                EXPECT_TRUE(Field_ReadString("name", factory, kFactoryNameLength));
                EXPECT_STREQ(factory, "AttackTask");
                EXPECT_TRUE(bytes[0] & 2 ? Field_ReadBytes("sObject", buffer.data(), 4)
                                         : Field_ReadPointer("sObject", &pointer));
            }
        }
        Field_EndRead();
        Field_SetBinary(false);
        Field_SetVersion(kSaveVersionCurrent);
    }
}

// The saved-game target reads whole files: the sample world's missions and saved games of four of
// them in both forms, each of which loads into a world of its own.
TEST_F(FuzzSeedsTest, SavedGameSeedsAreWholeFilesThatLoad) {
    const auto seeds = Seeds("savegame_fuzz");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : seeds) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"arrays-binary.sav", "arrays-text.sav", "arrays.qmn",
                                               "base-binary.sav", "base-text.sav", "base.qmn",
                                               "battle-binary.sav", "battle-text.sav", "fight-binary.sav", "fight-text.sav", "fight.qmn", "nocraft.qmn",
                                               "objectives-binary.sav", "objectives-text.sav", "producers-binary.sav", "producers-text.sav", "sample-binary.sav", "sample-text.sav", "sample.qmn",
                                               "scriptstate-binary.sav", "scriptstate-text.sav",
                                               "support.qmn", "tugs-binary.sav", "tugs-text.sav", "tugs.qmn", "turrets-binary.sav",
                                               "turrets-text.sav", "turrets.qmn", "walker.qmn"}));
    // The binary form is not the text form again.
    EXPECT_NE(seeds.at("sample-binary.sav"), seeds.at("sample-text.sav"));
    // The objectives record stands in the mission script state, the unit groups after it.
    const std::string& objectives = seeds.at("objectives-text.sav");
    EXPECT_NE(objectives.find("objectiveCount"), std::string::npos);
    EXPECT_NE(objectives.find("name = base.otf\r\n"), std::string::npos);
    EXPECT_GT(objectives.rfind("objectiveLast"), objectives.rfind("name = gone.otf"));
    EXPECT_GT(objectives.rfind("groupList"), objectives.rfind("objectiveLast"));
    const std::string& state = seeds.at("scriptstate-text.sav");
    EXPECT_NE(state.find("aip_name = base.aip\r\n"), std::string::npos);
    EXPECT_NE(state.find("objectiveCount [1] =\r\n3\r\n"), std::string::npos);
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(root + "/world", &error)) << error;
    fs::create_directories(root + "/profile-seeds");
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        content::HeadlessWorld world(root + "/world", root + "/profile-seeds");
        ASSERT_TRUE(world.Ready());
        content::ArrayScript_Register();  // as the target does
        const std::string path = root + "/profile-seeds/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_TRUE(SaveGame_Load(path.c_str())) << (BoxTexts().empty() ? "" : BoxTexts().back());
        EXPECT_GT(GameObject_List().size(), 3u);
        EXPECT_EQ(SaveGame_IsMissionFile(), name.ends_with(".qmn"));
        if (name.starts_with("arrays")) {
            // The test script with its state arrays; the saved games' path is the loaded one.
            auto* script = dynamic_cast<content::ArrayScript*>(AiMission::GetCurrent());
            ASSERT_NE(script, nullptr);
            if (name.ends_with(".sav")) {
                EXPECT_NE(script->paths[0], nullptr);
                EXPECT_EQ(script->paths[0], AiPath_Find("edge_path"));
            }
        }
        if (name.starts_with("battle")) {
            // From the middle of the base battle: a producer building, team 2's squads sent on
            // their routes, and the planner's send-point process with its layouts.
            bool building = false, sent = false;
            for (GameObject* object : GameObject_List()) {
                if (auto* producer = dynamic_cast<Producer*>(object); producer && producer->job) building = true;
                if (object->team == 2 && object->curCmd.what != 0 && object->curCmd.where) sent = true;
            }
            EXPECT_TRUE(building);
            EXPECT_TRUE(sent);
            const SendPointProcess* finder = SendPoints_Process();
            ASSERT_NE(finder, nullptr);
            EXPECT_EQ(finder->fMission, AiMission::GetCurrent());
        }
        if (name.starts_with("producers")) {
            // Saved deployed, deploying, undeploying and mobile; a deployed one loads as deploying.
            // Team 1's construction rig is the third mobile one, with its drop class.
            std::multiset<int32_t> states;
            GameObjectClass* dropClass = nullptr;
            for (GameObject* object : GameObject_List()) {
                if (auto* producer = dynamic_cast<Producer*>(object)) states.insert(producer->State());
                if (auto* rig = dynamic_cast<ConstructionRig*>(object)) dropClass = rig->dropClass;
            }
            EXPECT_EQ(states, (std::multiset<int32_t>{kProducerMobile, kProducerMobile, kProducerMobile,
                                                      kProducerDeploying, kProducerDeploying, kProducerUndeploying}));
            ASSERT_NE(dropClass, nullptr);
            EXPECT_EQ(std::string(dropClass->defName, strnlen(dropClass->defName, kClassNameSize)), "ablpow");
        }
    }
}

TEST_F(FuzzSeedsTest, TheMissionTargetMeetsTheSixProducerBrainsInBothForms) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    for (const char* name : {"producers.txt", "producers.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(seeds.count(name), 1u);
        const std::string& bytes = seeds.at(name);
        std::vector<std::string> loaded;
        {
            FieldReadScope scope(bytes.substr(1), bytes[0] & 1, kSaveVersionCurrent);
            ASSERT_TRUE(Mission_LoadSaved());
            EXPECT_EQ(scope.Offset(), scope.Size()) << "every field is read";
        }
        Field_ResolvePointers();
        ASSERT_NE(AiMission::GetCurrent(), nullptr);
        for (const AiProcess* process : AiMission::GetCurrent()->Processes())
            loaded.push_back(process->GetFactory() ? process->GetFactory()->name : "?");
        EXPECT_EQ(loaded, (std::vector<std::string>{"RecyclerFriend", "RecyclerEnemy", "MUFFriend", "MUFEnemy",
                                                    "SLFFriend", "SLFEnemy"}));
        Mission_Shutdown();
    }
}

// Loads the map's four seeds through the mission target's path; each loaded script goes to the
// check (saved: whether the form is a saved game).
template <class Script>
void LoadScriptSeeds(const std::map<std::string, std::string>& seeds, const std::string& stem,
                     const std::function<void(Script*, bool saved)>& check) {
    for (const char* form : {"-saved.txt", "-saved.bin", "-mission.txt", "-mission.bin"}) {
        const std::string name = stem + form;
        SCOPED_TRACE(name);
        ASSERT_EQ(seeds.count(name), 1u);
        const std::string& bytes = seeds.at(name);
        const bool saved = !(bytes[0] & 2);
        SaveGame_SetMissionFile(!saved);
        {
            FieldReadScope scope(bytes.substr(1), bytes[0] & 1, kSaveVersionCurrent);
            ASSERT_TRUE(Mission_LoadSaved());
            EXPECT_EQ(scope.Offset(), scope.Size()) << "every field is read";
        }
        SaveGame_SetMissionFile(false);
        EXPECT_TRUE(Field_ResolvePointers());
        auto* script = dynamic_cast<Script*>(AiMission::GetCurrent());
        ASSERT_NE(script, nullptr);
        check(script, saved);
        Mission_Shutdown();
    }
}

// The campaign scripts' sections load whole in all four forms: a saved game brings the state
// back, a mission file only the base section with the script's defaults.
class Misn07Misn08FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn07Misn08FuzzSeeds, TheMissionTargetLoadsTheScriptsWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn07();
    Missions_InstallMisn08();
    LoadScriptSeeds<Misn07Mission>(seeds, "misn07", [](Misn07Mission* script, bool saved) {
        EXPECT_EQ(script->b[Misn07Mission::kRendezvous], saved);
        EXPECT_EQ(script->i[Misn07Mission::kVoiceId], saved ? 3 : 0);
        EXPECT_EQ(script->f[Misn07Mission::kRadio], saved ? 12.5f : kScriptNotArmed);
    });
    LoadScriptSeeds<Misn08Mission>(seeds, "misn08", [](Misn08Mission* script, bool saved) {
        EXPECT_EQ(script->b[Misn08Mission::kStrike], saved);
        EXPECT_EQ(script->i[Misn08Mission::kTankCount], saved ? 2 : 0);
        EXPECT_EQ(script->f[Misn08Mission::kRelicPoll], 30.0f);
    });
}

// The sixth map's section likewise: a saved game keeps its voice ids and camera height, a
// mission file gives the start values.
TEST_F(Misn07Misn08FuzzSeeds, Misn06TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn06();
    LoadScriptSeeds<Misn06Mission>(seeds, "misn06", [](Misn06Mission* script, bool saved) {
    EXPECT_EQ(script->b[Misn06Mission::kBriefing], saved);
    EXPECT_EQ(script->h[Misn06Mission::kPadVoice1], saved ? 2u : 0u);
    EXPECT_EQ(script->i[Misn06Mission::kCameraHeight], saved ? 845 : 800);
    EXPECT_EQ(script->f[Misn06Mission::kTimeout], saved ? 1410.0f : 999999.0f);
    });
}

// Map 17's section: a saved game comes back in the middle of the mine chain, with the voice id
// kept; a mission file gives the defaults.
class Misn17FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn17FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn17();
    LoadScriptSeeds<Misn17Mission>(seeds, "misn17", [](Misn17Mission* script, bool saved) {
    EXPECT_EQ(script->b[Misn17Mission::kDetonating], saved);
    EXPECT_EQ(script->i[Misn17Mission::kNextMine], saved ? 21 : 0);
    EXPECT_EQ(script->f[Misn17Mission::kMineCheck], saved ? 13.0f : kScriptNotArmed);
    EXPECT_EQ(script->h[Misn17Mission::kMineVoice], saved ? 4u : 0u);
    });
}

// Map 18's section: a saved game after the fall keeps its voice time and the intro voice's id;
// a mission file gives the defaults (the opening at 6000, the escape camera at 1500).
class Misn18FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn18FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn18();
    LoadScriptSeeds<Misn18Mission>(seeds, "misn18", [](Misn18Mission* script, bool saved) {
    EXPECT_EQ(script->b[Misn18Mission::kFallen], saved);
    EXPECT_EQ(script->f[Misn18Mission::kVoiceTime1 + 1], saved ? 95.0f : kScriptNotArmed);
    EXPECT_EQ(script->h[Misn18Mission::kIntroVoice], saved ? 3u : 0u);
    EXPECT_EQ(script->i[Misn18Mission::kQuakeMagnitude], saved ? 6 : 0);
    EXPECT_EQ(script->i[Misn18Mission::kIntroHeight], 6000);
    });
}

// Map s1's section: a saved game with the convoy under way keeps its route and the win voice's
// id; a mission file gives the defaults.
class Misns1FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misns1FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisns1();
    LoadScriptSeeds<Misns1Mission>(seeds, "misns1", [](Misns1Mission* script, bool saved) {
    EXPECT_EQ(script->b[Misns1Mission::kConvoyStarted], saved);
    EXPECT_EQ(script->f[Misns1Mission::kReinforceTime1 + 9], saved ? 260.0f : kScriptNotArmed);
    EXPECT_EQ(script->h[Misns1Mission::kWinVoice], saved ? 7u : 0u);
    EXPECT_EQ(script->i[Misns1Mission::kRoute], saved ? 2 : 0);
    });
}

// The second campaign's escort, raid and convoy scripts: a saved game brings their state back,
// a mission file their defaults.
class Misns2To4FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misns2To4FuzzSeeds, TheMissionTargetLoadsTheScriptsWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisns2();
    Missions_InstallMisns3();
    Missions_InstallMisns4();
    LoadScriptSeeds<Misns2Mission>(seeds, "misns2", [](Misns2Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misns2Mission::kAmbushA], saved);
        EXPECT_EQ(s->f[Misns2Mission::kPlatoonWait], saved ? 42.5f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misns2Mission::kIntroVoice], saved ? 3 : 0);
    });
    LoadScriptSeeds<Misns3Mission>(seeds, "misns3", [](Misns3Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misns3Mission::kDefendersActive], saved);
        EXPECT_EQ(s->f[Misns3Mission::kDeadline], saved ? 600.0f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misns3Mission::kDefenderOrder], saved ? 23 : 0);
    });
    LoadScriptSeeds<Misns4Mission>(seeds, "misns4", [](Misns4Mission* s, bool saved) {
        // A mission file's start: five expected, every hauler counted alive.
        EXPECT_EQ(s->b[Misns4Mission::kConvoyStarted], saved);
        EXPECT_EQ(s->b[Misns4Mission::kAlive1], !saved);
        EXPECT_TRUE(s->b[Misns4Mission::kAlive1 + 4]);
        EXPECT_EQ(s->i[Misns4Mission::kExpected], 5);
        EXPECT_EQ(s->i[Misns4Mission::kSpawned], saved ? 2 : 0);
        EXPECT_EQ(s->f[Misns4Mission::kNextHauler], saved ? 465.0f : kScriptNotArmed);
    });
}

// Campaign maps 14 to 16: a saved game keeps the voice ids among the handles as they were (and
// map 14's timer saved as 9999 comes back unarmed); a mission file gives the defaults.
class Misn14FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn14FuzzSeeds, TheMissionTargetLoadsMapsFourteenToSixteenWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn14();
    Missions_InstallMisn15();
    Missions_InstallMisn16();
    LoadScriptSeeds<Misn14Mission>(seeds, "misn14", [](Misn14Mission* script, bool saved) {
        EXPECT_EQ(script->b[Misn14Mission::kHaveApc], saved);
        EXPECT_EQ(script->h[Misn14Mission::kVoice], saved ? 3u : 0u);
        EXPECT_EQ(script->i[Misn14Mission::kWaves], saved ? 2 : 0);
        EXPECT_EQ(script->f[Misn14Mission::kNextWave], saved ? 900.0f : kScriptNotArmed);
        EXPECT_EQ(script->f[Misn14Mission::kBarracksVoiceTime], kScriptNotArmed);
    });
    LoadScriptSeeds<Misn15Mission>(seeds, "misn15", [](Misn15Mission* script, bool saved) {
        EXPECT_EQ(script->b[Misn15Mission::kStrikeMap], saved);
        EXPECT_EQ(script->h[Misn15Mission::kOpeningVoice], saved ? 4u : 0u);
        EXPECT_EQ(script->i[Misn15Mission::kAlienCount], saved ? 1 : 0);
        EXPECT_EQ(script->f[Misn15Mission::kNextAlien], saved ? 480.0f : kScriptNotArmed);
    });
    LoadScriptSeeds<Misn16Mission>(seeds, "misn16", [](Misn16Mission* script, bool saved) {
        EXPECT_EQ(script->b[Misn16Mission::kIntroCamera], saved);
        EXPECT_EQ(script->h[Misn16Mission::kVoice1], saved ? 5u : 0u);
        EXPECT_EQ(script->h[Misn16Mission::kVoice2], saved ? 6u : 0u);
        EXPECT_EQ(script->i[Misn16Mission::kWaves], saved ? 3 : 0);
        EXPECT_EQ(script->f[Misn16Mission::kRaiderInterval], saved ? 135.0f : 150.0f);
        EXPECT_EQ(script->f[Misn16Mission::kFollowUp], 999999.0f);
    });
}

// The fifth map's section: a saved game keeps its flags, times, handles and raid path (the
// handle of a gone object turns to 0), a mission file gives the start values.
class Misn05FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn05FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn05();
    LoadScriptSeeds<Misn05Mission>(seeds, "misn05", [](Misn05Mission* script, bool saved) {
    EXPECT_EQ(script->b[Misn05Mission::kReached], saved);
    EXPECT_EQ(script->b[Misn05Mission::kMineArmed + 4], saved);
    EXPECT_TRUE(script->b[Misn05Mission::kPairMayCome]) << "the start value, and in the saved state";
    EXPECT_EQ(script->i[Misn05Mission::kRaidPath], saved ? 3 : 0);
    EXPECT_EQ(script->f[Misn05Mission::kGroupTime + 2], saved ? 130.0f : 1e8f);
    });
}


// Map 9's section: a saved game keeps the chase and its camera's height, a mission file starts
// from the script's defaults.
class Misn09FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn09FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn09();
    LoadScriptSeeds<Misn09Mission>(seeds, "misn09", [](Misn09Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misn09Mission::kChase], saved);
        EXPECT_EQ(s->f[Misn09Mission::kChaseCameraEnd], saved ? 1318.0f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misn09Mission::kChaseHeight], saved ? 2870 : 3000);
        EXPECT_EQ(s->i[Misn09Mission::kArtilleryHeight], 950);
    });
}

// Map 10's section: a saved game keeps the hauler's hold and its route, a mission file starts
// with the relic free and the strike at 180 s.
class Misn10FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn10FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn10();
    LoadScriptSeeds<Misn10Mission>(seeds, "misn10", [](Misn10Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misn10Mission::kHaulerHolds], saved);
        EXPECT_EQ(s->b[Misn10Mission::kRouteChosen + 2], saved);
        EXPECT_EQ(s->b[Misn10Mission::kRelicFree], !saved);
        EXPECT_EQ(s->f[Misn10Mission::kStrikeTime], saved ? 330.0f : 180.0f);
    });
}

// Map 11's section: a saved game keeps the diversion and the defection's time; a mission file
// starts with nothing set (its handles come in the first frame).
class Misn11FuzzSeeds : public FuzzSeedsTest {};

TEST_F(Misn11FuzzSeeds, TheMissionTargetLoadsTheScriptWhole) {
    const auto seeds = Seeds("mission_fuzz");
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisn11();
    LoadScriptSeeds<Misn11Mission>(seeds, "misn11", [](Misn11Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misn11Mission::kDiverted], saved);
        EXPECT_EQ(s->f[Misn11Mission::kDefectionTime], saved ? 45.5f : kScriptNotArmed);
        if (!saved) { EXPECT_EQ(s->h[Misn11Mission::kTransport3], 0u); }
    });
}

// The second campaign's later maps: a saved game brings the script's state back whole, a
// mission file gives the script's defaults.
class Misns5Misns6FuzzSeeds : public FuzzSeedsTest {
protected:
    template <class Script>
    void LoadEachForm(const char* stem, const std::function<void(Script*, bool saved)>& check) {
        LoadScriptSeeds<Script>(Seeds("mission_fuzz"), stem, check);
    }
};

TEST_F(Misns5Misns6FuzzSeeds, Misns5TheMissionTargetLoadsTheScriptWhole) {
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisns5();
    LoadEachForm<Misns5Mission>("misns5", [](Misns5Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misns5Mission::kSecondPhase], saved);
        EXPECT_EQ(s->f[Misns5Mission::kWaveTime], saved ? 257.5f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misns5Mission::kWaveCount], saved ? 2 : 0);
    });
}

TEST_F(Misns5Misns6FuzzSeeds, Misns6TheMissionTargetLoadsTheScriptWhole) {
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisns6();
    LoadEachForm<Misns6Mission>("misns6", [](Misns6Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misns6Mission::kLayerCounter], saved);
        EXPECT_EQ(s->f[Misns6Mission::kMineCycle], saved ? 31.5f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misns6Mission::kCycleIndex], saved ? 4 : 0);
        EXPECT_EQ(s->i[Misns6Mission::kWinVoiceId], saved ? 7 : 0);
    });
}

TEST_F(Misns5Misns6FuzzSeeds, Misns7TheMissionTargetLoadsTheScriptWhole) {
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisns7();
    LoadEachForm<Misns7Mission>("misns7", [](Misns7Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misns7Mission::kAboard + 1], saved);
        EXPECT_EQ(s->f[Misns7Mission::kApcCheck], saved ? 64.5f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misns7Mission::kPilots], saved ? 1 : 0);
    });
}

TEST_F(Misns5Misns6FuzzSeeds, Misns8TheMissionTargetLoadsTheScriptWhole) {
    Registration_Init();
    Ai_InstallSeam();
    Missions_InstallMisns8();
    LoadEachForm<Misns8Mission>("misns8", [](Misns8Mission* s, bool saved) {
        EXPECT_EQ(s->b[Misns8Mission::kConvoyStage], saved);
        EXPECT_EQ(s->f[Misns8Mission::kPackCheck], saved ? 147.5f : kScriptNotArmed);
        EXPECT_EQ(s->i[Misns8Mission::kPending + 1], saved ? 3 : 0);
    });
}

}  // namespace
