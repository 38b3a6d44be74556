// Saved games and mission files over the generated sample world: exact round trips in both
// forms, the version gates, refused input that leaves nothing behind, safe writes, slots and
// the dialogs.
#include <gtest/gtest.h>

#include "ai/unitservices.h"

#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/durable.h"
#include "platform/paths.h"
#include "Objkr/entity.h"
#include "ai/unitservices.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "fun3d/craft.h"
#include "fun3d/hovercraft.h"
#include "fun3d/powerup.h"
#include "fun3d/producer.h"
#include "ai/aipath.h"
#include "ai/aistandins.h"
#include "fun3d/gameobjectclass.h"
#include "content.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/game.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/render.h"
#include "render/sprite.h"
#include "core/seams/shell.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "fun3d/tugsav.h"
#include "fun3d/turret.h"
#include "fun3d/buildingkinds.h"
#include "ai/turretprocess.h"
#include "ai/supportprocess.h"
#include "fun3d/supportcraft.h"
#include "ai/unittask.h"
#include <cmath>
#include "mission_writer.h"
#include "platform/filedialog.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "support/field_stream.h"
#include "support/profile_files.h"
#include "support/sample_world.h"
#include "ai/aimission.h"
#include "ai/unitprocess.h"
#include "planner_tool.h"
#include "simulation.h"
#include "Objkr/animobj.h"
#include "Objkr/classfnc.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"
#include "weapons/weaponsinstall.h"
#include <array>
#include <cstdlib>
#include <iostream>
#include <limits>
#include "support/live_heap.h"
#include "placement.h"
#include "ai/gototask.h"
#include "ai/scavprocess.h"
#include <set>
#include <sstream>
#include <typeinfo>

namespace fs = std::filesystem;

namespace {

// The sample world, copied once for the whole test program.
const std::string& SampleData() { return SampleWorld_ProcessCopy("gv_savedata"); }

// Equal bytes; otherwise the first difference with some context.
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
    if (a == b) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t from = i > 80 ? i - 80 : 0;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                         << i << ":\n" << a.substr(from, 160) << "\n----\n" << b.substr(from, 160);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A loaded unit process never asks for an exact arrival: a text save written after a load shows
// each unit's "exact" (the field before "whatClass") cleared, and nothing else changed.
std::string UnitsExactCleared(std::string text) {
    const std::string from = "exact [1] =\r\ntrue\r\nwhatClass", to = "exact [1] =\r\nfalse\r\nwhatClass";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(1000);
        Plat_ClearMessageBoxLog();
        Plat_SetMessageBoxPolicy(nullptr);
        Plat_ResetFileDialog();
        std::string pattern = (fs::temp_directory_path() / "gv_saveprofile_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        profile = pattern;
        ASSERT_FALSE(SampleData().empty());
        world_ = std::make_unique<content::HeadlessWorld>(SampleData(), profile);
        ASSERT_TRUE(world_->Ready());
        Clock_RestorePaused(0.0f);
    }
    void TearDown() override {
        world_.reset();
        Plat_ResetFileDialog();
        Plat_ClearMessageBoxLog();
        Plat_UseRealClock();
        Plat_Shutdown();
        std::error_code ec;
        fs::remove_all(profile, ec);
    }

    // Existing folders in the case they have on disk (the light-map cache may have made "Addon").
    std::string Path(const std::string& name) const { return Plat_ResolvePath(profile + "/" + name); }
    // Writes the running world (a mission file or a saved game, either form) and returns the bytes.
    std::string Save(const std::string& name, bool mission, bool binary, int32_t runType = 0) {
        SaveGame_SetMissionFile(mission);
        Field_SetBinary(binary);
        EXPECT_TRUE(SaveGame_Write(Path(name).c_str(), runType));
        Field_SetBinary(false);
        return File_ReadAll(Path(name));
    }
    bool Load(const std::string& name) {
        world_->Reset();
        return SaveGame_Load(Path(name).c_str());
    }
    std::string LastBox() const {
        const auto& log = Plat_MessageBoxLog();
        return log.empty() ? std::string() : log.back().text;
    }
    // Nothing of a failed load is left: no object, entity, queued fix-up or user.
    void ExpectNothingLeft() {
        EXPECT_TRUE(GameObject_List().empty());
        EXPECT_EQ(Entities_UsedCount(), 0);
        EXPECT_EQ(Field_FixupQueueSize(), 0u);
        EXPECT_EQ(Field_PointerMapSize(), 0u);
        EXPECT_EQ(GameObject_GetUser(), nullptr);
        EXPECT_EQ(GameObject_PoolFreeCount(), kObjectPoolSize);
    }

    std::string profile;
    std::unique_ptr<content::HeadlessWorld> world_;
};

// ---- round trips ------------------------------------------------------------------------------

// A mission's end frees what the mission made. The sample mission loaded 100 times in one
// process, each load ended as a mission ends: every load keeps all its animations (no block is
// refused for the blocks of earlier loads), and the heap holds after the last load what it held
// after the tenth (the first ones fill the caches and tables that every later load finds).
TEST_F(SaveGameTest, AHundredLoadsOfAMissionKeepEveryAnimationAndEndWithTheMemoryTheyStartedWith) {
    constexpr int kLoads = 100;
    std::vector<size_t> held;
    held.reserve(kLoads);  // the figures' own list must not grow under them
    int blocks = -1;
    for (int load = 1; load <= kLoads; ++load) {
        world_->Reset();
        Plat_ClearMessageBoxLog();
        ASSERT_TRUE(SaveGame_Load("sample.qmn")) << "load " << load << ": " << LastBox();
        if (blocks < 0) blocks = AnimObj_BlockCount();
        ASSERT_EQ(AnimObj_BlockCount(), blocks) << "load " << load;
        for (const auto& box : Plat_MessageBoxLog())
            ASSERT_EQ(box.text.find("animation"), std::string::npos) << "load " << load << ": " << box.text;
        Plat_ClearMessageBoxLog();
        held.push_back(LiveHeapHeld());
    }
    world_->Reset();
    EXPECT_GT(blocks, 0) << "the sample mission's models have animations";
    std::cout << kLoads << " loads, " << blocks << " animation blocks each; heap after load 1 " << held[0] << " "
              << LiveHeapHeldUnit() << ", load 10 " << held[9] << ", load " << kLoads << " " << held.back() << "\n";
    EXPECT_EQ(held.back(), held[9]);
}

TEST_F(SaveGameTest, TheSampleMissionAndASavedGameOfItAreFixedPointsInBothForms) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
    EXPECT_EQ(GameObject_List().size(), 14u);
    ASSERT_NE(GameObject_GetUser(), nullptr);
    EXPECT_EQ(std::string(GameObject_GetUser()->objClass->defName, 6), "player");
    const std::string generated = Save("generated.qmn", true, false);
    // The packed sample is what the game writes after loading it.
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    EXPECT_TRUE(SameBytes(Save("again.qmn", true, false), generated));

    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // A mission file.
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("sample.qmn"));
        const std::string first = Save("m1.qmn", true, binary);
        ASSERT_TRUE(Load("m1.qmn")) << LastBox();
        EXPECT_FLOAT_EQ(SaveGame_Globals().loadFinishedTime, 0.0f) << "a mission file's clock starts again from 0";
        EXPECT_TRUE(SameBytes(Save("m2.qmn", true, binary), first));

        // A saved game after time has passed and things have changed.
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("sample.qmn"));
        Clock_RestorePaused(42.5f);
        GameObject* tank = GameObject_List().back();
        tank->SetPosition(Vector{2650.0f, 90.0f, 2610.0f});
        tank->AddHealth(-300.0f);
        tank->SetCommand(4);
        tank->nextCmd.who = GameObject_GetUser()->GetObjHandle();
        TeamRecord::Get(1)->AddMaxScrap(40);
        TeamRecord::Get(1)->AddScrap(25);
        const std::string saved = Save("g1.sav", false, binary);
        ASSERT_TRUE(Load("g1.sav")) << LastBox();
        EXPECT_FLOAT_EQ(Clock_GetTime(), 42.5f);
        EXPECT_FLOAT_EQ(SaveGame_Globals().loadFinishedTime, 42.5f) << "the units' voices count from here";
        EXPECT_FLOAT_EQ(Game_LoadFinishedTime(), 42.5f);
        EXPECT_EQ(TeamRecord::Get(1)->GetScrap(), 25);
        GameObject* back = GameObject_List().back();
        EXPECT_EQ(back->nextCmd.what, 4);
        EXPECT_EQ(back->nextCmd.who, GameObject_GetUser()->GetObjHandle()) << "saved handles resolve to live ones";
        EXPECT_EQ(GameObject::FromHandle(back->nextCmd.who), GameObject_GetUser());
        for (GameObject* object : GameObject_List())
            EXPECT_EQ(GameObject::FromHandle(object->GetObjHandle()), object) << "a loaded object's own handle finds it";
        const std::string second = Save("g2.sav", false, binary);
        if (!binary) {
            EXPECT_TRUE(SameBytes(second, UnitsExactCleared(saved)));
        }
        // From the first save after a load on, a saved game is a fixed point.
        ASSERT_TRUE(Load("g2.sav")) << LastBox();
        EXPECT_TRUE(SameBytes(Save("g3.sav", false, binary), second));
        if (binary) {
            EXPECT_EQ(saved.rfind("version [1] =\r\n1040\r\nbinarySave [1] =\r\ntrue\r\n", 0), 0u);
        }
    }
}

// A name a script gives an object (its objective label) is saved by the sprite's name in both
// forms of both kinds of file and comes back with the load; an object showing its class's own
// name writes none, and a name the sprite table lacks leaves the class's.
TEST_F(SaveGameTest, AnObjectiveLabelComesBackByNameInEveryFormAndKindOfFile) {
    ASSERT_EQ(Sprite_LoadTable(), 1);
    Sprite_InstallSeam();
    const int launchPad = Seam_Render().spriteFind("Launch Pad");
    const int homeBase = Seam_Render().spriteFind("home base");
    ASSERT_NE(launchPad, 0);
    ASSERT_NE(homeBase, 0);
    for (bool mission : {false, true})
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(mission ? "mission file" : "saved game") + (binary ? ", binary" : ", text"));
            world_->Reset();
            ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
            std::vector<GameObject*> objects = GameObject_List();
            ASSERT_GE(objects.size(), 4u);
            GameObject* pad = objects[1];
            GameObject* base = objects[2];
            GameObject* unknown = objects[3];
            EXPECT_EQ(pad->SetObjectiveLabel("LAUNCH PAD"), launchPad) << "found without regard to case";
            base->SetObjectiveLabel("Home Base");
            unknown->SetObjectiveLabel("No Such Sprite");
            EXPECT_EQ(unknown->spriteIndex, 0);
            std::vector<int32_t> before;
            for (GameObject* o : objects) before.push_back(o->spriteIndex);
            const std::vector<uint32_t> serials = [&] {
                std::vector<uint32_t> v;
                for (GameObject* o : objects) v.push_back(o->seqNo);
                return v;
            }();
            const std::string file = mission ? "labels.qmn" : "labels.sav";
            const std::string bytes = Save(file, mission, binary);
            if (!binary) {
                EXPECT_NE(bytes.find("Launch Pad"), std::string::npos);
                EXPECT_NE(bytes.find("Home Base"), std::string::npos);
            }
            // Twice: what a load brings back, a save of the loaded game writes again.
            for (const std::string& name : {file, "again-" + file}) {
                if (name != file) Save(name, mission, binary);
                ASSERT_TRUE(Load(name)) << LastBox();
                std::vector<GameObject*> loaded = GameObject_List();
                ASSERT_EQ(loaded.size(), objects.size());
                for (size_t i = 0; i < loaded.size(); ++i) {
                    if (!mission) EXPECT_EQ(loaded[i]->seqNo, serials[i]);
                    const int32_t classSprite = loaded[i]->objClass->spriteIndex;
                    // The unknown name showed the class's name before the save and shows it after.
                    const int32_t wanted = i == 3 ? classSprite : before[i];
                    EXPECT_EQ(loaded[i]->spriteIndex, wanted) << name << ": object " << i;
                }
                EXPECT_EQ(loaded[1]->spriteIndex, launchPad);
                EXPECT_EQ(loaded[2]->spriteIndex, homeBase);
            }
        }
    Sprite_FreeTable();
}

// A save cut short by a kill leaves its temporary file beside the slot. The next save and the
// list of saves clear every such file of the save folder and touch nothing else: not a whole
// save, not another file, not a link that only carries the name.
TEST_F(SaveGameTest, AStaleTemporarySaveIsClearedByTheNextSaveAndTheSlotList) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    ASSERT_TRUE(SaveSlot_Save(0, 1, "whole"));
    const std::string whole = File_ReadAll(Path("save/game1.sav"));
    File_WriteAll(Path("save") + "/game1.sav.new", whole.substr(0, whole.size() / 2));
    File_WriteAll(Path("save") + "/AUTOSAVE.SAV.NEW", "cut");
    File_WriteAll(Path("save") + "/notes.new", "mine");
    File_WriteAll(profile + "/kept.txt", "aside");
    fs::create_symlink(profile + "/kept.txt", Path("save") + "/game3.sav.new");
    Plat_ForgetDirectoryCache();

    EXPECT_EQ(SaveSlot_ClearStaleTemporaries(), 2);
    EXPECT_FALSE(fs::exists(Path("save") + "/game1.sav.new"));
    EXPECT_FALSE(fs::exists(Path("save") + "/AUTOSAVE.SAV.NEW"));
    EXPECT_TRUE(fs::exists(Path("save") + "/notes.new"));
    EXPECT_TRUE(fs::is_symlink(Path("save") + "/game3.sav.new"));
    EXPECT_EQ(File_ReadAll(profile + "/kept.txt"), "aside");
    EXPECT_TRUE(SameBytes(File_ReadAll(Path("save/game1.sav")), whole)) << "the whole save stays";
    char text[kSaveDescriptionSize];
    EXPECT_TRUE(SaveSlot_ReadDescription(1, text));
    EXPECT_EQ(SaveSlot_ClearStaleTemporaries(), 0) << "nothing left to clear";

    // The next save, to whatever slot, clears the one another slot's cut save left.
    File_WriteAll(Path("save") + "/game7.sav.new", "cut");
    Plat_ForgetDirectoryCache();
    ASSERT_TRUE(SaveSlot_Save(0, 2, "next"));
    EXPECT_FALSE(fs::exists(Path("save") + "/game7.sav.new"));
    EXPECT_FALSE(fs::exists(Path("save") + "/game2.sav.new"));
    EXPECT_TRUE(fs::exists(Path("save/game2.sav")));

    // Without a save folder there is nothing to clear.
    fs::remove_all(Path("save"));
    Plat_ForgetDirectoryCache();
    EXPECT_EQ(SaveSlot_ClearStaleTemporaries(), 0);
}

// A mission file starts its clock at 0 before its objects load, so a producer counts its next
// repair from the mission's start, whatever the clock read before; a saved game sets the clock to
// its own time and a producer keeps the next repair it was saved with.
TEST_F(SaveGameTest, AMissionFilesProducersCountTheirNextRepairFromTheMissionsStart) {
    auto findRecycler = [] {
        for (GameObject* object : GameObject_List())
            if (std::string(object->objClass->defName, 6) == "avrecy") return static_cast<Producer*>(object);
        return static_cast<Producer*>(nullptr);
    };
    world_->Reset();
    Clock_RestorePaused(42.5f);
    ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
    EXPECT_FLOAT_EQ(Clock_GetElapsed(), 0.0f);
    Producer* recycler = findRecycler();
    ASSERT_NE(recycler, nullptr);
    EXPECT_GT(recycler->repairInterval, 0.0f);
    EXPECT_FLOAT_EQ(recycler->nextRepair, recycler->repairInterval) << "not counted from the clock that ran before";

    recycler->nextRepair = 47.0f;
    Clock_RestorePaused(45.0f);
    Save("repair.sav", false, false);
    Clock_RestorePaused(3.0f);
    ASSERT_TRUE(Load("repair.sav")) << LastBox();
    EXPECT_FLOAT_EQ(Clock_GetElapsed(), 45.0f);
    recycler = findRecycler();
    ASSERT_NE(recycler, nullptr);
    EXPECT_FLOAT_EQ(recycler->nextRepair, 47.0f);
}

// Every loaded object is in the team its file names before the mission picks its brain: a
// team-2 craft runs its class's enemy process, another the friend process, and the objects hold
// their team slots (the user's craft slot 0), in a mission file and in a saved game alike.
TEST_F(SaveGameTest, LoadedObjectsJoinTheirTeamsBeforeTheirBrainsArePicked) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
    Save("teams.sav", false, false);
    for (const char* file : {"sample.qmn", "teams.sav"}) {
        SCOPED_TRACE(file);
        world_->Reset();
        ASSERT_TRUE(std::string(file) == "sample.qmn" ? SaveGame_Load(file) : Load(file)) << LastBox();
        int enemies = 0;
        for (GameObject* object : GameObject_List()) {
            SCOPED_TRACE(std::string(object->objClass->defName, 8));
            const int32_t bits = static_cast<int32_t>((object->entity->flags & kEntityTeamMask) >> 16);
            EXPECT_EQ(object->team, bits);
            EXPECT_EQ(object->teamRecord, TeamRecord::Get(bits));
            if (object->teamSlot >= 0) {
                EXPECT_EQ(object->teamRecord->GetSlot(object->teamSlot), object);
            }
            if (object == GameObject_GetUser()) {
                EXPECT_EQ(object->teamSlot, 0);
                continue;
            }
            const FactoryReg* brain = object->aiProcess ? object->aiProcess->GetFactory() : nullptr;
            if (!brain) continue;
            const char* wanted = bits == 2 ? object->objClass->enemyProcess : object->objClass->friendProcess;
            EXPECT_EQ(std::string(brain->name), std::string(wanted, strnlen(wanted, kClassProcessNameSize)));
            if (bits == 2) ++enemies;
        }
        EXPECT_GT(enemies, 0);
    }
}

TEST_F(SaveGameTest, MissionFilesLeaveOutTheSavedGameFields) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    const std::string mission = Save("m.qmn", true, false);
    const std::string saved = Save("g.sav", false, false);
    for (const char* field : {"runType", "saveGameDesc", "nUsaMissionIndex", "nMissionStatus", "start_time",
                              "[AiTasks]", "playerShot", "wpnID", "curScrap"}) {
        EXPECT_EQ(mission.find(field), std::string::npos) << field;
        EXPECT_NE(saved.find(field), std::string::npos) << field;
    }
    EXPECT_NE(mission.find("aiProcess [1] =\r\ntrue"), std::string::npos) << "the craft keep their AI mark";
}

TEST_F(SaveGameTest, AFinishedMissionOfRunTypeOneResumesAtTheNextOne) {
    struct Case {
        int32_t runType, status, oldMode, expectedSecond;
    };
    const Case cases[] = {{1, 2, 0, 5}, {0, 2, 0, 4}, {1, 1, 0, 4}, {1, 2, 1, 4}};
    for (const Case& c : cases) {
        world_->Reset();
        int32_t* p = SaveGame_Globals().progress;
        p[0] = 7, p[1] = 4, p[2] = 1, p[3] = 2, p[4] = c.status, p[5] = c.oldMode;
        const std::string text = Save("p.sav", false, false, c.runType);
        EXPECT_NE(text.find("nUssrMissionIndex [1] =\r\n" + std::to_string(c.expectedSecond) + "\r\n"), std::string::npos)
            << c.runType << " " << c.status << " " << c.oldMode;
        EXPECT_NE(text.find("nUsaMissionIndex [1] =\r\n7\r\n"), std::string::npos);
        EXPECT_EQ(p[1], 4) << "only the file changes";
    }
}

// ---- version gates on small hand-built streams ------------------------------------------------

std::string Header(int32_t version, bool mission, int32_t runType = 0) {
    return CaptureFields(false, [&](FILE* f) {
        const char name[16] = "hand.sav";
        const char terrain[100] = "sample";
        char description[256] = "by hand";
        bool ok = Field_WriteInt(f, version, "version") && Field_WriteBool(f, false, "binarySave") &&
                  Field_WriteString(f, name, 16, "msn_filename") && Field_WriteInt(f, int32_t{40}, "seq_count") &&
                  Field_WriteBool(f, mission, "missionSave");
        if (!mission) {
            ok = ok && Field_WriteInt(f, runType, "runType") && Field_WriteBytes(f, description, 256, "saveGameDesc");
            for (int i = 0; i < 6; ++i) ok = ok && Field_WriteInt(f, int32_t{0}, "progress");
        }
        ok = ok && Field_WriteString(f, terrain, 100, "TerrainName");
        if (!mission) ok = ok && Field_WriteFloat(f, 3.0f, "start_time");
        return ok;
    });
}

TEST_F(SaveGameTest, VersionGatesRefuseOldSavedGamesAndNewerFiles) {
    File_WriteAll(Path("old.sav"), Header(1035, false));
    EXPECT_FALSE(Load("old.sav"));
    EXPECT_EQ(LastBox(), "Old Saved Games are not backwards compatible");
    ExpectNothingLeft();

    File_WriteAll(Path("newer.sav"), Header(kSaveVersionCurrent + 1, false));
    EXPECT_FALSE(Load("newer.sav"));
    EXPECT_NE(LastBox().find("newer version"), std::string::npos);

    fs::create_directories(Path("save"));
    File_WriteAll(Path("save/game3.sav"), Header(1033, false));
    char text[kSaveDescriptionSize];
    EXPECT_FALSE(SaveSlot_ReadDescription(3, text));
    EXPECT_STREQ(text, "Old version save game");
}

// One object of the user's class in the layout of a version-1029 saved game: no sprite name,
// a has-pilot flag instead of "curPilot", no perceived team and no weapons.
std::string Version1029Object() {
    return CaptureFields(false, [](FILE* f) {
        const char id[8] = {'p', 'l', 'a', 'y', 'e', 'r'};
        const char label[40] = "old tank";
        const uint16_t seqno = 3;
        Matrix m = kIdentityMatrix;
        m.posit = DVector{1600.0, 30.0, 2000.0};
        const Vector pos{1600.0f, 30.0f, 2000.0f};
        PhysicsState physics{};
        physics.mass_inv = physics.v_mag_inv = 1e30f;
        const uint8_t no = 0;
        const uint32_t zero = 0;
        AiCmdInfo none{};
        auto command = [&](FILE* s) {
            uint8_t what[4] = {};
            return Field_WriteInt(s, none.priority, "priority") && Field_WriteBytes(s, what, 4, "what") &&
                   Field_WriteInt(s, int32_t{0}, "who") && Field_WritePointerValue(s, 0, "where") &&
                   Field_WriteInt(s, none.param, "param");
        };
        bool ok = Field_WriteInt(f, int32_t{1}, "size") && Field_WriteLabel(f, "[GameObject]") &&
                  Field_WriteId(f, id, 8, "PrjID") && Field_WriteUShort(f, &seqno, 2, "seqno") &&
                  Field_WriteVector(f, &pos, 12, "pos") && Field_WriteInt(f, int32_t{1}, "team") &&
                  Field_WriteString(f, label, 40, "label") && Field_WriteInt(f, int32_t{1}, "isUser") &&
                  Field_WritePointerValue(f, 5, "obj_addr") && Field_WriteMatrix(f, &m, 64, "transform") &&
                  Field_WriteInt(f, int32_t{0}, "abandoned") && Field_WriteFloat(f, 0.0f, "illumination") && Field_WriteVector(f, &pos, 12, "pos") &&
                  Field_WritePhysics(f, &physics, 60, "euler") && Field_WriteInt(f, int32_t{3}, "seqNo") &&
                  Field_WriteBool(f, &no, 1, "isObjective") && Field_WriteBool(f, &no, 1, "isSelected") &&
                  Field_WriteHex(f, &zero, 4, "isVisible") && Field_WriteHex(f, &zero, 4, "seen");
        for (int i = 0; i < 6; ++i) ok = ok && Field_WriteFloat(f, 1.0f, "hit");
        const int32_t health[2] = {50, 100}, ammo[2] = {5, 10};
        ok = ok && Field_WriteFloat(f, 0.5f, "healthRatio") && Field_WriteLong(f, &health[0], 4, "curHealth") &&
             Field_WriteLong(f, &health[1], 4, "maxHealth") && Field_WriteFloat(f, 0.5f, "ammoRatio") &&
             Field_WriteLong(f, &ammo[0], 4, "curAmmo") && Field_WriteLong(f, &ammo[1], 4, "maxAmmo") && command(f) &&
             command(f) && Field_WritePointerValue(f, 0, "undefptr") && Field_WriteBool(f, &no, 1, "isCargo") &&
             Field_WriteInt(f, int32_t{1}, "independence") && Field_WriteBool(f, true, "hasPilot");
        return ok;
    });
}

TEST_F(SaveGameTest, OlderObjectLayoutsAndMissionHealthFollowTheVersion) {
    // A version-1029 saved game reads the has-pilot flag and no "curPilot": the user's pilot.
    {
        SaveGame_SetMissionFile(false);
        FieldReadScope scope(Version1029Object(), false, 1029);
        ASSERT_TRUE(GameObject_LoadAll()) << LastBox();
        EXPECT_EQ(scope.Offset(), scope.Size()) << "every field read, nothing more";
        Field_ResolvePointers();
    }
    ASSERT_EQ(GameObject_List().size(), 1u);
    GameObject* old = GameObject_List().front();
    EXPECT_EQ(old->pilotClass, old->objClass->userPilotClass);
    EXPECT_EQ(std::string(old->label), "old tank");
    EXPECT_EQ(old->curHealth, 50.0f);

    // A mission file takes the class's health and keeps the ratio.
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    GameObject* user = GameObject_GetUser();
    user->curHealth = 500.0f;
    user->maxHealth = 1000.0f;
    Save("half.qmn", true, false);
    ASSERT_TRUE(Load("half.qmn"));
    user = GameObject_GetUser();
    EXPECT_EQ(user->maxHealth, static_cast<float>(user->objClass->health));
    EXPECT_EQ(user->curHealth, 0.5f * static_cast<float>(user->objClass->health));
}

TEST_F(SaveGameTest, DefaultLabelAndAWorldWithoutUser) {
    GameObjectClass* cls = GameObjectClass::Find("avscout");
    ASSERT_NE(cls, nullptr);
    GameObject* object = GameObjectClass::Build(cls, kIdentityMatrix, 2, false, 0, nullptr);
    ASSERT_NE(object, nullptr);
    object->SetLabel(nullptr);
    object->seqNo = 7;
    char savedName[8];
    std::memcpy(savedName, cls->defName, 8);
    const char* savedLabel = cls->label;
    std::memset(cls->defName, 0, 8);
    std::memcpy(cls->defName, "abc", 3);
    cls->label = "craft";
    const std::string head = CaptureFields(false, [&](FILE* f) { return GameObject::SaveHeader(object, f); });
    std::memcpy(cls->defName, savedName, 8);
    cls->label = savedLabel;
    EXPECT_NE(head.find("label = abc7_craft\r\n"), std::string::npos);

    // Without a user's object the sections follow "size" directly.
    const std::string all = CaptureFields(false, [](FILE* f) { return GameObject_SaveAll(f); });
    EXPECT_EQ(all.rfind("size [1] =\r\n1\r\n[GameObject]\r\nPrjID [1] =\r\navscout\r\n", 0), 0u);
    world_->Reset();
    std::strcpy(SaveGame_Globals().terrainName, "sample");
    const std::string empty = Save("empty.sav", false, false);
    EXPECT_NE(empty.find("size [1] =\r\n0\r\ncurScrap"), std::string::npos);
    EXPECT_TRUE(Load("empty.sav")) << LastBox();
}

// ---- refused input ----------------------------------------------------------------------------

TEST_F(SaveGameTest, CorruptFilesFailCleanlyAndTheGoodFileStillLoads) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    const std::string mission = Save("good.qmn", true, false);
    const std::string saved = Save("good.sav", false, false);
    const std::string binary = Save("good.bin.sav", false, true);

    auto cutAt = [](const std::string& text, const std::string& marker, size_t extra) {
        const size_t at = text.find(marker);
        EXPECT_NE(at, std::string::npos) << marker;
        return text.substr(0, at + extra);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // a part of the warning
    };
    const Case cases[] = {
        {"header cut", cutAt(mission, "TerrainName", 5), "header"},
        {"object body cut", cutAt(mission, "healthRatio", 20), "object 0"},
        {"team section cut", cutAt(saved, "curScrap", 30), "team"},
        {"binary object cut", binary.substr(0, binary.size() / 2), "Failed to load"},
        {"unknown class", Replace(mission, "PrjID [1] =\r\navtank", "PrjID [1] =\r\nnosuchcl"), "unknown class 'nosuchcl'"},
        {"oversized count", Replace(mission, "size [1] =\r\n14", "size [1] =\r\n600"), "600 objects"},
        {"team 9", Replace(mission, "team [1] =\r\n2", "team [1] =\r\n9"), "team"},
        {"missing terrain", Replace(mission, "TerrainName = sample", "TerrainName = nomap"), "nomap"},
        {"bad orientation", Replace(mission, "  front_z [1] =\r\n1\r\n", "  front_z [1] =\r\n0\r\n"), "orientation"},
    };
    int starts = 0;
    static int* startCounter;
    startCounter = &starts;
    // The mission's start after a load tells the planner first: a refused file gets that far never.
    auto& plannerStart = Ai_StandIns().plannerStartMission;
    const auto gamePlannerStart = plannerStart;
    plannerStart = [] { ++*startCounter; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("bad-") + std::to_string(&c - cases) + ".sav";
        File_WriteAll(Path(file), c.bytes);
        Plat_ClearMessageBoxLog();
        EXPECT_FALSE(Load(file));
        EXPECT_NE(LastBox().find(c.message), std::string::npos) << LastBox();
        EXPECT_NE(LastBox().find(file), std::string::npos) << LastBox();
        EXPECT_TRUE(SaveGame_Globals().lastLoadFailed);
        ExpectNothingLeft();
    }
    plannerStart = gamePlannerStart;
    EXPECT_EQ(starts, 0) << "no post-load step ran";
    ASSERT_TRUE(Load("good.qmn"));
    EXPECT_TRUE(SameBytes(Save("after.qmn", true, false), mission));
    ASSERT_TRUE(Load("good.sav"));
    EXPECT_TRUE(SameBytes(Save("after.sav", false, false), UnitsExactCleared(saved)));
}

// ---- write safety -----------------------------------------------------------------------------

// A save that cannot be written tells the player the system's reason and whether his earlier
// save in that place is kept; the world saves again once the way is clear.
TEST_F(SaveGameTest, AFailedWriteSaysWhyKeepsThePreviousFileAndTheWorldSavesAfterwards) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    ASSERT_TRUE(SaveSlot_Save(0, 2, "before"));
    const std::string slot = Path("save/game2.sav");
    const std::string before = File_ReadAll(slot);
    ASSERT_FALSE(before.empty());

    struct Case {
        const char* name;
        std::string target;
        const char* told;  // after "Failed to save game\n" and the target
    } cases[] = {
        // The disk fills up: the new file's bytes go to the device that is always full.
        {"full disk", slot, ": No space left on device.\nThe game saved there before is kept."},
        {"a missing folder", Path("no-such-directory/x.sav"), ": No such file or directory.\nNothing was written."},
        {"a folder that is a file", slot + "/x.sav", ": Not a directory.\nNothing was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target == slot) fs::create_symlink("/dev/full", slot + ".new");
        Plat_ForgetDirectoryCache();
        Plat_ClearMessageBoxLog();
        SaveGame_SetMissionFile(false);
        EXPECT_FALSE(SaveGame_Write(c.target.c_str(), 1));
        EXPECT_EQ(LastBox(), "Failed to save game\n" + c.target + c.told);
        EXPECT_TRUE(SameBytes(File_ReadAll(slot), before));
        EXPECT_FALSE(fs::is_symlink(slot + ".new")) << "the new file goes";
    }
    EXPECT_FALSE(fs::exists(Path("no-such-directory")));

    EXPECT_TRUE(SaveSlot_Save(0, 2, "before"));
    EXPECT_TRUE(SameBytes(File_ReadAll(slot), before));
}

// ---- new missions, slots, the autosave --------------------------------------------------------

TEST_F(SaveGameTest, ABareMapStartsWithThePlayerAboveTheCentre) {
    for (const char* name : {"sample", "SAMPLE.TRN"}) {
        SCOPED_TRACE(name);
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load(name)) << LastBox();
        ASSERT_EQ(GameObject_List().size(), 1u);
        GameObject* user = GameObject_GetUser();
        ASSERT_EQ(user, GameObject_List().front());
        EXPECT_EQ(std::string(user->objClass->defName, 6), "player");
        const float x = 0.5f * (TerrainBounds.minXm + TerrainBounds.maxXm);
        const float z = 0.5f * (TerrainBounds.minZm + TerrainBounds.maxZm);
        EXPECT_EQ(user->entity->local.posit.x, x);
        EXPECT_EQ(user->entity->local.posit.z, z);
        // The player's hover tank settles its start at its hover height over the floor.
        auto* hover = dynamic_cast<HoverCraftClass*>(user->objClass);
        ASSERT_NE(hover, nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(user->entity->local.posit.y), Terrain_GetHeight(x, z) + hover->handling.hoverHeight);
        ASSERT_NE(user->pilotClass, nullptr);
        EXPECT_EQ(std::string(user->pilotClass->defName, 6), "asuser");
        EXPECT_EQ((user->entity->flags & kEntityTeamMask) >> kEntityTeamShift, 1u);
        EXPECT_STREQ(SaveGame_Globals().missionFile, std::string(name).find('.') == std::string::npos ? "sample.qmn" : "SAMPLE.TRN");
    }
}

TEST_F(SaveGameTest, SlotsLiveInTheProfileAndListingThemChangesNothing) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    EXPECT_FALSE(SaveSlot_Save(0, 0, "zero"));
    EXPECT_FALSE(SaveSlot_Save(0, 11, "eleven"));
    EXPECT_FALSE(SaveSlot_Load(0));
    EXPECT_FALSE(SaveSlot_Load(11));
    ASSERT_TRUE(SaveSlot_Save(0, 10, "tenth slot"));
    EXPECT_TRUE(fs::exists(Path("save/game10.sav")));
    EXPECT_FALSE(SaveGame_IsMissionFile()) << "slots hold saved games";

    const SaveGameGlobals before = SaveGame_Globals();
    std::strcpy(SaveGame_Globals().description, "typed meanwhile");
    char text[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(10, text));
    EXPECT_STREQ(text, "tenth slot");
    EXPECT_STREQ(SaveGame_Globals().description, "typed meanwhile");
    EXPECT_STREQ(SaveGame_Globals().missionFile, before.missionFile);
    EXPECT_EQ(SaveGame_Globals().version, before.version);
    EXPECT_FALSE(Field_IsReading());

    // Missing, short and corrupt slot files give false.
    EXPECT_FALSE(SaveSlot_ReadDescription(4, text));
    const std::string whole = File_ReadAll(Path("save/game10.sav"));
    File_WriteAll(Path("save/game5.sav"), whole.substr(0, 60));
    EXPECT_FALSE(SaveSlot_ReadDescription(5, text));
    File_WriteAll(Path("save/game6.sav"), "garbage\r\n");
    EXPECT_FALSE(SaveSlot_ReadDescription(6, text));

    Game_SetState(kStateRun);
    ASSERT_TRUE(SaveSlot_Load(10));
    EXPECT_EQ(Game_GetState(), kStateLoadPath);
    EXPECT_EQ(CmdLine_Globals().loadPath, "save\\game10.sav");
    EXPECT_TRUE(SaveSlot_Delete(10));
    EXPECT_FALSE(fs::exists(Path("save/game10.sav")));
    CmdLine_ResetGlobals();
    Game_SetState(kStateShell);
}

TEST_F(SaveGameTest, AnAutosaveLoadsIntoTheShell) {
    world_->Reset();
    Game_SetState(kStateRun);
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    EXPECT_EQ(Game_GetState(), kStateRun) << "a mission file runs";
    ASSERT_TRUE(SaveGame_Autosave());
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("save\\autosave.sav")) << LastBox();
    EXPECT_EQ(Game_GetState(), kStateShell) << "saved between missions: the shell opens, the mission runs no frame";
    EXPECT_TRUE(SaveGame_Globals().returnToShellAfterMission);
    EXPECT_EQ(SaveGame_Globals().runType, 1);
    Game_SetState(kStateShell);
}

TEST_F(SaveGameTest, ASavedGameWhoseCampaignPositionLiesOutsideTheCampaignsIsRefused) {
    struct Case {
        int field;  // usa, ussr, training, side, status, old mission mode
        int32_t value;
        bool loads;
    };
    const Case cases[] = {
        {0, 17, true}, {0, 18, false}, {0, -1, false}, {1, 8, true}, {1, 9, false}, {2, 4, true}, {2, 5, false},
        {3, 3, true},  {3, 4, false},  {4, 2, true},   {4, 3, false}, {5, 1, true}, {5, 2, false},
    };
    for (const Case& c : cases) {
        const std::string name = "field " + std::to_string(c.field) + " = " + std::to_string(c.value);
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
        int32_t* progress = SaveGame_Globals().progress;
        std::fill(progress, progress + 6, 0);
        progress[c.field] = c.value;
        ASSERT_TRUE(SaveSlot_Save(0, 1, "edited")) << name;
        std::fill(progress, progress + 6, 0);
        world_->Reset();
        Plat_ClearMessageBoxLog();
        EXPECT_EQ(SaveGame_Load(SaveSlot_Path(1).c_str()), c.loads) << name;
        EXPECT_EQ(progress[c.field], c.loads ? c.value : 0) << name << ": nothing is applied from a refused file";
        if (!c.loads) {
            EXPECT_NE(LastBox().find("campaign position is out of range"), std::string::npos) << name;
        }
    }
    Game_SetState(kStateShell);
}

TEST_F(SaveGameTest, TheLoaderRecordsTheGameTimeAtWhichALoadFinished) {
    world_->Reset();
    EXPECT_LT(Game_LoadFinishedTime(), -1e6f) << "nothing loaded yet: long ago";
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    EXPECT_FLOAT_EQ(Game_LoadFinishedTime(), 0.0f) << "a mission file starts at time 0";

    Clock_RestorePaused(37.25f);
    Save("t.sav", false, false);
    ASSERT_TRUE(Load("t.sav")) << LastBox();
    EXPECT_FLOAT_EQ(Game_LoadFinishedTime(), 37.25f) << "a saved game resumes at its own time";

    // A load that fails records nothing.
    Clock_RestorePaused(50.0f);
    File_WriteAll(Path("cut.sav"), File_ReadAll(Path("t.sav")).substr(0, 2000));
    world_->Reset();
    SaveGame_Globals().loadFinishedTime = 12.0f;
    EXPECT_FALSE(SaveGame_Load(Path("cut.sav").c_str()));
    EXPECT_FLOAT_EQ(Game_LoadFinishedTime(), 12.0f);
    Game_SetState(kStateShell);
}

namespace {
// Each step the loading bar was moved to, with the objects there were at that moment.
std::vector<std::pair<int, size_t>> g_progress;
}  // namespace

// The loading bar moves while a load runs, not only once it is over: at its start, once the file
// is read and once the map is there, then through the objects as they come in and through the
// sections after them, never back. A game without the shell draws none.
TEST_F(SaveGameTest, TheLoadingBarMovesAsTheLoadGoesOn) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
    Save("t.sav", false, false);
    using Steps = std::vector<std::pair<int, size_t>>;
    const struct {
        const char* name;
        std::string path;
        bool noShell;
        Steps start;          // the steps before the first object
        bool throughObjects;  // steps while the objects come in
        int last;             // the last step, 0 for none
    } cases[] = {
        {"a mission file", "sample.qmn", false, Steps{{1, 0}, {5, 0}, {14, 0}}, true, 100},
        {"a saved game", Path("t.sav"), false, Steps{{1, 0}, {5, 0}, {14, 0}}, true, 0},
        {"a bare map", "sample", false, Steps{{1, 0}, {14, 0}}, false, 14},
        {"no shell", "sample.qmn", true, Steps{}, false, 0},
    };
    const auto saved = Seam_Shell().loadingProgress;
    Seam_Shell().loadingProgress = [](int percent) { g_progress.emplace_back(percent, GameObject_List().size()); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world_->Reset();
        App_Globals().noShell = c.noShell;
        g_progress.clear();
        EXPECT_TRUE(SaveGame_Load(c.path.c_str())) << LastBox();
        const size_t objects = GameObject_List().size();
        EXPECT_GT(objects, 0u);
        ASSERT_GE(g_progress.size(), c.start.size());
        EXPECT_EQ(Steps(g_progress.begin(), g_progress.begin() + static_cast<long>(c.start.size())), c.start);
        for (size_t i = 1; i < g_progress.size(); ++i) {
            EXPECT_GT(g_progress[i].first, g_progress[i - 1].first) << "step " << i;
            EXPECT_GE(g_progress[i].second, g_progress[i - 1].second) << "step " << i;
        }
        if (!g_progress.empty()) {
            EXPECT_LE(g_progress.back().first, 100);
        }
        // While the objects come in the bar stands between the map's step and the sections after
        // them, and more objects are in at each of its steps.
        size_t midway = 0;
        for (const auto& [percent, count] : g_progress)
            if (percent > 14 && percent < 85 && count > 0 && count < objects) ++midway;
        if (c.throughObjects) {
            ASSERT_GT(objects, 3u);
            EXPECT_GE(midway, 3u) << "steps while " << objects << " objects came in";
        } else {
            EXPECT_EQ(midway, 0u);
        }
        if (c.last) {
            ASSERT_FALSE(g_progress.empty());
            EXPECT_EQ(g_progress.back().first, c.last);
        }
    }
    App_Globals().noShell = false;
    Seam_Shell().loadingProgress = saved;
    Game_SetState(kStateShell);
}

namespace {
std::vector<size_t> g_objectsAtKeepAlive;
}  // namespace

TEST_F(SaveGameTest, LoadingTheObjectsKeepsTheSessionAnsweredAlongTheWay) {
    // A network game's peers drop a machine that stays silent past the liveness time-out; a
    // busy machine takes long over a map's objects, so their load calls the keep-alive as it goes.
    world_->Reset();
    g_objectsAtKeepAlive.clear();
    const KeepAliveHook saved = Plat_SetKeepAliveHook([] { g_objectsAtKeepAlive.push_back(GameObject_List().size()); });
    const bool loaded = SaveGame_Load("sample.qmn");
    Plat_SetKeepAliveHook(saved);
    ASSERT_TRUE(loaded) << LastBox();
    const size_t total = GameObject_List().size();
    ASSERT_GE(total, 3u);
    size_t midway = 0;
    for (size_t count : g_objectsAtKeepAlive)
        if (count > 0 && count < total) ++midway;
    EXPECT_GE(midway, total / 2) << "keep-alives while the objects were loading, of " << total;
    Game_SetState(kStateShell);
}

// ---- dialogs ----------------------------------------------------------------------------------

TEST_F(SaveGameTest, DialogsAreCancelledHeadlessAndWriteWhereTheyAreTold) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn"));
    Game_SetState(kStateRun);
    SaveGame_LoadDialog();
    EXPECT_EQ(Game_GetState(), kStateRun);
    FileDialogRequest asked;
    ASSERT_TRUE(Plat_LastFileDialog(&asked));
    EXPECT_EQ(asked.title, "Load Gravenholt Saved Game");
    EXPECT_EQ(asked.filter, "Gravenholt Saved Games (*.SAV)");
    EXPECT_EQ(asked.defaultExtension, "sav");
    EXPECT_EQ(asked.flags, kFileDialogFileMustExist | kFileDialogPathMustExist | kFileDialogHideReadOnly |
                               kFileDialogNoChangeDir);

    // The mission dialog writes a mission file into the profile's add-on directory.
    Plat_SetFileDialogAnswer(Path("addon/mine"));
    Mission_SaveDialog();
    ASSERT_TRUE(Plat_LastFileDialog(&asked));
    EXPECT_EQ(asked.title, "Save Gravenholt Misson");
    EXPECT_EQ(asked.initialDirectory, Path("addon"));
    const std::string written = File_ReadAll(Path("addon/mine.qmn"));
    EXPECT_NE(written.find("missionSave [1] =\r\ntrue"), std::string::npos);
    EXPECT_EQ(CmdLine_Globals().loadPath, Path("addon/mine.qmn"));

    SaveGame_SaveDialog(0);
    EXPECT_TRUE(fs::exists(Path("addon/mine.sav")));
    Plat_SetFileDialogAnswer("bare");  // a bare name lands in the dialog's directory
    Mission_SaveDialog();
    EXPECT_TRUE(fs::exists(Path("addon/bare.qmn")));
    Plat_SetFileDialogAnswer(Path("addon/mine.sav"));
    SaveGame_LoadDialog();
    EXPECT_EQ(Game_GetState(), kStateLoadPath);
    EXPECT_EQ(CmdLine_Globals().loadPath, Path("addon/mine.sav"));
    CmdLine_ResetGlobals();
    Game_SetState(kStateShell);
}


// ---- the tug's cargo ---------------------------------------------------------------------------

Tug* FindTug() {
    for (GameObject* object : GameObject_List())
        if (auto* tug = dynamic_cast<Tug*>(object)) return tug;
    return nullptr;
}

// The walker's mission saved while its walker strides, a power-up steers along a route and the
// torpedo runs at its target: all come back where and as they were, with their brains and what
// those brains steer by, and the game saved again is the same file.
TEST_F(SaveGameTest, AWalkerAGuidedPowerUpAndATorpedoComeBackWithTheirBrainsInBothForms) {
    auto classOf = [](const GameObject* o) { return std::string(o->objClass->defName, strnlen(o->objClass->defName, 8)); };
    auto brainOf = [](const GameObject* o) {
        const FactoryReg* reg = o->aiProcess ? o->aiProcess->GetFactory() : nullptr;
        return std::string(reg && reg->name ? reg->name : "-");
    };
    auto find = [&](const std::string& cls, bool withBrain) -> GameObject* {
        for (GameObject* o : GameObject_List())
            if (classOf(o) == cls && (o->aiProcess != nullptr) == withBrain) return o;
        return nullptr;
    };
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("walker.qmn")) << LastBox();
        Clock_RestorePaused(7.25f);
        GameObject* walker = GameObject_GetUser();
        ASSERT_NE(walker, nullptr);
        ASSERT_EQ(classOf(walker), "avwalk");
        walker->SetVelocity(Vector{0.5f, -0.25f, 3.75f});
        GameObject* torpedo = find("aptorp", true);
        GameObject* empty = find("avtank", false);
        ASSERT_NE(torpedo, nullptr);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(brainOf(torpedo), "TorpedoProcess");
        torpedo->SetTarget(empty);
        torpedo->SetVelocity(Vector{12.0f, 0.0f, 20.0f});

        // A repair kit sent along the mission's patrol route, steering (guided) in flight.
        Matrix m = kIdentityMatrix;
        m.posit = DVector{1560.0, Terrain_GetHeight(1560.0, 3400.0) + 2.0, 3400.0};
        GameObject* kit = GameObjectClass::Build(GameObjectClass::Find("aprepa"), m, 1, false, 0, nullptr);
        ASSERT_NE(kit, nullptr);
        AiCmdInfo order{};
        order.what = 3;
        order.where = AiPath_Find("patrol_route");
        ASSERT_NE(order.where, nullptr);
        kit->SetNextCmdInfo(order);
        kit->SetAiProcess(Seam_Ai().createObjectProcess(kit));
        ASSERT_EQ(brainOf(kit), "PowerUpProcess");
        ASSERT_EQ(kit->curCmd.what, 3) << "the brain takes the command at once";
        auto* vehicle = dynamic_cast<PowerUp*>(kit)->vehicle;
        vehicle->flags = kPowerUpGuided | kPowerUpInFlight;
        kit->SetVelocity(Vector{0.0f, 1.5f, 4.0f});

        struct Kept {
            std::string cls, brain;
            DVector at;
            Vector velocity;
        };
        auto keep = [&](GameObject* o) {
            return Kept{classOf(o), brainOf(o), o->entity->local.posit, o->euler.velocity};
        };
        const Kept before[] = {keep(walker), keep(torpedo), keep(kit)};
        const uint32_t handles[] = {walker->GetObjHandle(), torpedo->GetObjHandle(), kit->GetObjHandle()};

        const std::string saved = Save("walker1.sav", false, binary);
        ASSERT_TRUE(Load("walker1.sav")) << LastBox();
        EXPECT_FLOAT_EQ(Clock_GetTime(), 7.25f);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(before[i].cls);
            GameObject* o = GameObject::FromHandle(handles[i]);
            ASSERT_NE(o, nullptr);
            const Kept after = keep(o);
            EXPECT_EQ(after.cls, before[i].cls);
            EXPECT_EQ(after.brain, before[i].brain);
            EXPECT_EQ(after.at.x, before[i].at.x);
            EXPECT_EQ(after.at.y, before[i].at.y);
            EXPECT_EQ(after.at.z, before[i].at.z);
            EXPECT_EQ(after.velocity.x, before[i].velocity.x);
            EXPECT_EQ(after.velocity.y, before[i].velocity.y);
            EXPECT_EQ(after.velocity.z, before[i].velocity.z);
        }
        EXPECT_EQ(GameObject_GetUser(), GameObject::FromHandle(handles[0]));
        // An object's target is no saved field: the torpedo's brain finds the nearest enemy again.
        GameObject* kitBack = GameObject::FromHandle(handles[2]);
        EXPECT_EQ(kitBack->curCmd.what, 3);
        ASSERT_NE(kitBack->curCmd.where, nullptr);
        EXPECT_EQ(kitBack->curCmd.where->label, "patrol_route") << "the route the kit steers by";
        EXPECT_EQ(dynamic_cast<PowerUp*>(kitBack)->vehicle->flags, kPowerUpGuided | kPowerUpInFlight);

        const std::string second = Save("walker2.sav", false, binary);
        if (!binary) {
            EXPECT_TRUE(SameBytes(second, UnitsExactCleared(saved)));
        }
        ASSERT_TRUE(Load("walker2.sav")) << LastBox();
        EXPECT_TRUE(SameBytes(Save("walker3.sav", false, binary), second));
    }
}

TEST_F(SaveGameTest, ATugsCargoIsLinkedAgainAfterALoadInBothFormsAndAMissingOneIsNone) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("tugs.qmn")) << LastBox();
    Tug* tug = FindTug();
    ASSERT_NE(tug, nullptr);
    ASSERT_NE(tug->cargo, nullptr) << "the mission's tug carries its scout";
    EXPECT_EQ(tug->deployState, kTugHooked) << "hooked after loading, so that it can set the cargo down";
    EXPECT_STREQ(tug->cargo->objClass->label, "wingman");
    for (bool binary : {false, true}) {
        const std::string name = binary ? "tug.bin.sav" : "tug.sav";
        Save(name, false, binary);
        ASSERT_TRUE(Load(name)) << LastBox();
        tug = FindTug();
        ASSERT_NE(tug, nullptr);
        ASSERT_NE(tug->cargo, nullptr) << (binary ? "binary" : "text");
        EXPECT_TRUE(tug->cargo->isCargo);
        EXPECT_EQ(tug->cargo->carrier, tug);
        EXPECT_EQ(tug->deployState, kTugHooked);
        EXPECT_EQ(tug->GetAmmoRatio(), 1.0f);
    }

    // The tug's cargo field names an object the file does not hold: no cargo, the tug waits
    // with its hook up, and the scout it carried (saved as cargo) is loose.
    const std::string text = Save("tug2.sav", false, false);
    const size_t section = text.find("PrjID [1] =\r\navtug");
    ASSERT_NE(section, std::string::npos);
    const size_t field = text.find("undefptr", section);
    ASSERT_NE(field, std::string::npos);
    const size_t valueStart = text.find("= ", field) + 2;
    const size_t valueEnd = text.find("\r\n", valueStart);
    std::string broken = text.substr(0, valueStart) + "7777777" + text.substr(valueEnd);
    {
        std::ofstream out(Path("tug3.sav"), std::ios::binary | std::ios::trunc);
        out << broken;
    }
    ASSERT_TRUE(Load("tug3.sav")) << LastBox();
    tug = FindTug();
    ASSERT_NE(tug, nullptr);
    EXPECT_EQ(tug->cargo, nullptr);
    EXPECT_EQ(tug->deployState, kTugRaised);
    ASSERT_NE(broken.find("isCargo [1] =\r\ntrue"), std::string::npos) << "the scout is saved as cargo";
    for (GameObject* object : GameObject_List()) {
        EXPECT_EQ(object->carrier, nullptr);
        EXPECT_FALSE(object->isCargo) << object->objClass->label << ": a cargo with no tug";
    }
}

}  // namespace

TEST_F(SaveGameTest, ACraftDroppedOnTheSampleGroundBouncesOffItAndNeverSinks) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
    Craft* craft = nullptr;
    for (GameObject* object : GameObject_List())
        if (auto* c = dynamic_cast<Craft*>(object); c && c != GameObject_GetUser()) craft = c;
    ASSERT_NE(craft, nullptr) << "the sample's vehicles are craft";
    Matrix& m = craft->entity->local;
    const Vector bottom = craft->boxFaceCentres[4];
    m.posit.y = Terrain_GetHeight(m.posit.x, m.posit.z) - bottom.y + 2.0;
    craft->euler.velocity = Vector{0.0f, -10.0f, 0.0f};
    craft->euler.angularVelocity = Vector{0.0f, 0.0f, 0.0f};
    bool contact = false;
    for (int step = 0; step < 40 && !contact; ++step) {
        contact = craft->Integrate(0.02f);
        const DVector probe = Matrix_TransformPoint(bottom, m);
        EXPECT_GE(probe.y, Terrain_GetHeight(probe.x, probe.z) - 0.05) << "step " << step;
    }
    ASSERT_TRUE(contact);
    EXPECT_GT(craft->euler.velocity.y, 0.0f) << "the fall is reflected, not driven into the ground";
    EXPECT_LT(craft->euler.velocity.y, 1.0f) << "and mostly absorbed";
}

// ---- turrets and turret tanks ---------------------------------------------------------------------

namespace {

template <class Kind>
Kind* FindKind(float x) {
    for (GameObject* object : GameObject_List())
        if (auto* found = dynamic_cast<Kind*>(object); found && (x < 0.0f || std::fabs(found->pos.x - x) < 1.0f))
            return found;
    return nullptr;
}

}  // namespace

// A saved game of "turrets.qmn" in a fight: the deployed tank in its ordered attack, the powered
// turret in its attack. Both kinds, their brains and their tasks come back, and the file is a
// fixed point of load and save in both forms (once loaded).
TEST_F(SaveGameTest, TheTurretsAndTheirBrainsAndTasksComeBackFromASavedGame) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("turrets.qmn")) << LastBox();
        auto* tank = FindKind<TurretTank>(-1.0f);
        auto* turret = FindKind<Turret>(1700.0f);
        ASSERT_TRUE(tank && turret);
        GameObject* enemy = nullptr;
        for (GameObject* object : GameObject_List())
            if (object->team == 2) enemy = object;
        ASSERT_NE(enemy, nullptr);
        enemy->SetPosition(Vector{1700.0f, 31.0f, 2150.0f});
        tank->deployState = kTankDeployed;
        tank->deployTimer = -0.5f;
        tank->SetCommandObject(kCmdCodeAttack, enemy);
        turret->powerPlant = FindKind<PowerPlant>(-1.0f)->GetObjHandle();
        // The tower's search reads the avoidance grid, which only a running mission fills: the
        // enemy is handed to it as its search would.
        auto* tower = dynamic_cast<GunTowerProcess*>(turret->aiProcess);
        ASSERT_NE(tower, nullptr);
        Seam_Ai().processStep(tower);
        tower->nextEnemyCheck = 1e30f;  // never: the mark a saved timer may hold for a time that does not come
        tower->saveState = tower->curState;
        tower->whoHandle = enemy->GetObjHandle();
        tower->nextState = kUStateAttack;
        for (GameObject* object : {static_cast<GameObject*>(tank), static_cast<GameObject*>(turret)})
            for (int i = 0; i < 3; ++i) Seam_Ai().processStep(object->aiProcess);
        ASSERT_NE(dynamic_cast<TurretAttack*>(AiTasks_FindUnitTask(static_cast<UnitProcess*>(tank->aiProcess)->task)), nullptr);
        ASSERT_NE(dynamic_cast<GunTowerAttack*>(AiTasks_FindUnitTask(static_cast<UnitProcess*>(turret->aiProcess)->task)),
                  nullptr);
        Save("t1.sav", false, binary);
        ASSERT_TRUE(Load("t1.sav")) << LastBox();
        tank = FindKind<TurretTank>(-1.0f);
        turret = FindKind<Turret>(1700.0f);
        ASSERT_TRUE(tank && turret);
        EXPECT_EQ(tank->deployState, kTankDeployed);
        EXPECT_FLOAT_EQ(tank->deployTimer, -0.5f);
        auto* tankBrain = dynamic_cast<TurretTankProcess*>(tank->aiProcess);
        auto* towerBrain = dynamic_cast<GunTowerProcess*>(turret->aiProcess);
        ASSERT_TRUE(tankBrain && towerBrain);
        EXPECT_EQ(tankBrain->curState, kUStateAttack);
        EXPECT_EQ(towerBrain->curState, kUStateAttack);
        auto* attack = dynamic_cast<TurretAttack*>(AiTasks_FindUnitTask(tankBrain->task));
        ASSERT_NE(attack, nullptr);
        EXPECT_NE(attack->record, nullptr) << "back among the target's attackers";
        EXPECT_NE(dynamic_cast<GunTowerAttack*>(AiTasks_FindUnitTask(towerBrain->task)), nullptr);
        // A loaded unit never asks for an exact arrival, so the fixed point is the file saved
        // after the first load.
        const std::string second = Save("t2.sav", false, binary);
        ASSERT_TRUE(Load("t2.sav")) << LastBox();
        EXPECT_TRUE(SameBytes(Save("t3.sav", false, binary), second));
    }
}

// ---- support craft ----------------------------------------------------------------------------------

// A saved game of "support.qmn" at work: the APC dropping in its attack, the mine layer on its
// spiral, the howitzer deployed, and a wingman beside them. The kinds, their states, the brains
// and their tasks come back, and the file is a fixed point of load and save once loaded.
TEST_F(SaveGameTest, TheSupportCraftAndTheirBrainsAndTasksComeBackFromASavedGame) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("support.qmn")) << LastBox();
        auto* apc = FindKind<APC>(-1.0f);
        auto* layer = FindKind<MineLayer>(-1.0f);
        auto* howitzer = FindKind<Howitzer>(-1.0f);
        ASSERT_TRUE(apc && layer && howitzer);
        EXPECT_EQ(apc->soldierCount, 3) << "the mission file carries the APC's soldiers";
        Matrix m = kIdentityMatrix;
        m.posit = DVector{1900.0, 31.0, 1600.0};
        GameObject* wing = GameObjectClass::Build(GameObjectClass::Find("avwing"), m, 1, false, 0, nullptr);
        ASSERT_NE(wing, nullptr);
        wing->SetTeam(1);
        for (GameObject* object : {static_cast<GameObject*>(apc), static_cast<GameObject*>(layer)})
            for (int i = 0; i < 3; ++i) Seam_Ai().processStep(object->aiProcess);
        auto* apcBrain = dynamic_cast<APCProcess*>(apc->aiProcess);
        auto* layerBrain = dynamic_cast<MineLayerProcess*>(layer->aiProcess);
        ASSERT_TRUE(apcBrain && layerBrain && dynamic_cast<ArtilleryProcess*>(howitzer->aiProcess));
        ASSERT_NE(dynamic_cast<APCAttack*>(AiTasks_FindUnitTask(apcBrain->task)), nullptr);
        auto* spiral = dynamic_cast<LayMinesTask*>(AiTasks_FindUnitTask(layerBrain->task));
        ASSERT_NE(spiral, nullptr);
        apc->soldierCount = 2;
        apc->deployState = kApcDropping;
        spiral->mine = 7;
        spiral->radius = 60.0f;
        spiral->angleInc = 0.6283185f;
        howitzer->deployState = kTankDeployed;
        Save("s1.sav", false, binary);
        ASSERT_TRUE(Load("s1.sav")) << LastBox();
        apc = FindKind<APC>(-1.0f);
        layer = FindKind<MineLayer>(-1.0f);
        howitzer = FindKind<Howitzer>(-1.0f);
        ASSERT_TRUE(apc && layer && howitzer && FindKind<Wingman>(-1.0f));
        EXPECT_EQ(apc->soldierCount, 2);
        EXPECT_EQ(apc->deployState, kApcDropping);
        EXPECT_EQ(howitzer->deployState, kTankDeployed);
        apcBrain = dynamic_cast<APCProcess*>(apc->aiProcess);
        layerBrain = dynamic_cast<MineLayerProcess*>(layer->aiProcess);
        ASSERT_TRUE(apcBrain && layerBrain && dynamic_cast<ArtilleryProcess*>(howitzer->aiProcess));
        EXPECT_EQ(apcBrain->curState, kUStateAttack);
        EXPECT_NE(dynamic_cast<APCAttack*>(AiTasks_FindUnitTask(apcBrain->task)), nullptr);
        EXPECT_EQ(layerBrain->curState, kUStateUser2);
        spiral = dynamic_cast<LayMinesTask*>(AiTasks_FindUnitTask(layerBrain->task));
        ASSERT_NE(spiral, nullptr);
        EXPECT_EQ(spiral->mine, 7);
        EXPECT_FLOAT_EQ(spiral->radius, 60.0f);
        EXPECT_NEAR(spiral->angleInc, 0.6283185f, 1e-5f) << "the text form keeps six digits";
        EXPECT_NEAR(spiral->center.x, 1750.0f, 2.0f);
        EXPECT_NEAR(spiral->center.z, 2850.0f, 2.0f);
        const std::string second = Save("s2.sav", false, binary);
        ASSERT_TRUE(Load("s2.sav")) << LastBox();
        EXPECT_TRUE(SameBytes(Save("s3.sav", false, binary), second));
    }
}

// A save survives a power cut: its bytes are written beside the slot and renamed over it whole,
// so a save whose bytes cannot be written leaves the slot's last save as it was.
TEST_F(SaveGameTest, ASaveReplacesItsSlotWholeAndOneThatCannotBeWrittenLeavesTheLast) {
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("sample.qmn")) << LastBox();
    ASSERT_TRUE(SaveSlot_Save(0, 3, "first"));  // the slot exists: the next save replaces it
    ASSERT_TRUE(SaveSlot_Save(0, 3, "second"));
    char description[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(3, description));
    EXPECT_STREQ(description, "second");
    const fs::path beside = fs::path(Plat_ProfileDir()) / "save" / "game3.sav.new";
    EXPECT_FALSE(fs::exists(beside)) << "nothing is left beside the slot";
    // A directory stands where the new bytes would go.
    ASSERT_TRUE(fs::create_directory(beside));
    EXPECT_FALSE(SaveSlot_Save(0, 3, "third"));
    ASSERT_TRUE(SaveSlot_ReadDescription(3, description));
    EXPECT_STREQ(description, "second");
    fs::remove(beside);
}

// ---- damaged saves of the base battle ------------------------------------------------------

namespace {

constexpr int kBattleFrames = 600;  // 20 s: team 1's recycler builds, team 2's squads set out
constexpr int kFramesAfterLoad = 300;

// The base map's battle under way, saved in both forms by the game's own writer: made once per
// test program (a battle takes a while to get going) and kept as bytes.
struct BattleSaves {
    std::string text, binary;
};

// ---- the binary form's records ----

struct Record {
    size_t at;  // the record's header
    uint8_t tag;
    uint16_t length;
    size_t Payload() const { return at + 4; }
};

// Every record after the two text fields at the start ("version" and "binarySave").
std::vector<Record> Records(const std::string& bytes) {
    std::vector<Record> records;
    size_t at = bytes.find("true\r\n");
    if (at == std::string::npos) return records;
    for (at += 6; at + 4 <= bytes.size();) {
        const Record r{at, uint8_t(bytes[at]), uint16_t(uint8_t(bytes[at + 2]) | uint8_t(bytes[at + 3]) << 8)};
        records.push_back(r);
        at += 4 + r.length;
    }
    return records;
}

// The index of each object's first record ("PrjID"): an id of 8, a 2-byte serial and, seven on,
// the 64-byte placement.
std::vector<size_t> ObjectStarts(const std::vector<Record>& r) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 7 < r.size(); ++i)
        if (r[i].tag == 7 && r[i].length == 8 && r[i + 1].tag == 3 && r[i + 1].length == 2 && r[i + 7].tag == 11 &&
            r[i + 7].length == 64)
            starts.push_back(i);
    return starts;
}

// An object's records after its class's own fields: six floats and three vectors are the physics
// (velocity and spin the first two vectors); the process is the pointer right after the two
// command records (priority, what, who, route, parameter each).
constexpr size_t kRecTransform = 7, kRecSelf = 6;
bool Is(const Record& r, uint8_t tag, uint16_t length) { return r.tag == tag && r.length == length; }
size_t PhysicsRecord(const std::vector<Record>& r, size_t start) {
    for (size_t i = start + kRecTransform + 1; i + 8 < r.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < 9 && match; ++k) match = k < 6 ? Is(r[i + k], 5, 4) : Is(r[i + k], 9, 12);
        if (match) return i;
    }
    return 0;
}
size_t ProcessRecord(const std::vector<Record>& r, size_t physics) {
    static const uint8_t kCommands[11] = {4, 0, 4, 8, 4, 4, 0, 4, 8, 4, 8};
    for (size_t i = physics; i + 11 < r.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < 11 && match; ++k) match = Is(r[i + k], kCommands[k], 4);
        if (match) return i + 10;
    }
    return 0;
}

uint32_t U32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
template <class T>
std::string PutAt(std::string b, size_t at, T value) {
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
}

// ---- the text form's lines ----

// Object n's section, from its label to the next object's.
std::pair<size_t, size_t> TextObject(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = text.find("[GameObject]\r\n", at + (i ? 1 : 0));
        if (at == std::string::npos) return {std::string::npos, std::string::npos};
    }
    const size_t end = text.find("[GameObject]\r\n", at + 1);
    return {at, end == std::string::npos ? text.size() : end};
}

// The line after the markers (each searched from the last), within object n, replaced by value.
std::string TextValue(const std::string& text, int n, std::initializer_list<const char*> markers, const std::string& value) {
    const auto [from, to] = TextObject(text, n);
    size_t at = from;
    for (const char* marker : markers) {
        at = text.find(marker, at);
        if (at == std::string::npos || at >= to) {
            ADD_FAILURE() << "no " << marker << " in object " << n;
            return text;
        }
        at += std::strlen(marker);
    }
    std::string out = text;
    out.replace(at, text.find("\r\n", at) - at, value);
    return out;
}

// The eight hex digits after the markers within object n.
std::string TextPointer(const std::string& text, int n, std::initializer_list<const char*> markers) {
    const auto [from, to] = TextObject(text, n);
    size_t at = from;
    for (const char* marker : markers) {
        at = text.find(marker, at);
        if (at == std::string::npos || at >= to) return std::string();
        at += std::strlen(marker);
    }
    return text.substr(at, 8);
}

struct Damage {
    std::string name;
    std::string bytes;
    std::string message;  // a part the refusal's warning must hold (besides the file's name)
    bool mayLoad = false;  // a cut in the last section may leave a game that loads
};

}  // namespace

class DamagedBattleSaveTest : public SaveGameTest {
protected:
    // The world the base battle runs in: weapons, the simulation's passes and team 2's planner.
    void StartBattleWorld() {
        world_->Reset();
        Weapons_InstallSeam();
        content::Simulation_Prepare();
        content::PlannerTool_Install(nullptr, 0);
    }
    // The mission ends, and the planner with it, before the planner's glue goes. As at a
    // mission's end, the rounds in flight and the classes go, and with the world's entity table
    // the weapons' class entities.
    void EndBattleWorld() {
        Ordnance_DeleteAll();
        Explosion_Manager().MissionEnd();
        Explosion_Manager().MissionCleanup();
        Mission_Shutdown();
        GameObject_DiscardLoaded();
        GameObjectClass_FreeAll();
        ExplosionClass_FreeAll();
        Weapon_DeleteAll();
        OrdnanceClass_FreeAll();
        WeaponClass_FreeAll();
        Classfnc_Clear();
        Entities_RemoveAll();
        AnimObj_Reset();
        world_->Reset();
        content::PlannerTool_Uninstall();
    }
    void BeginFrames() {
        Mission_SetMapName("base.qmn");
        content::Simulation_Begin();
        Mission_SetupBounds();
    }
    void EndFrames() {
        content::Simulation_End();
        Mission_ClearMapName();
    }

    const BattleSaves& Battle() {
        static BattleSaves saves;
        if (!saves.text.empty()) return saves;
        StartBattleWorld();
        EXPECT_TRUE(SaveGame_Load("base.qmn")) << LastBox();
        BeginFrames();
        for (GameObject* object : GameObject_List())
            if (auto* recycler = dynamic_cast<Recycler*>(object); recycler && recycler->team == 1)
                recycler->SetCommandParameter(kCmdCodeBuild, GameObjectClass::Find("avtank")->classId);
        for (int frame = 0; frame < kBattleFrames; ++frame) content::Simulation_MissionFrame();
        saves.text = Save("battle-text.sav", false, false);
        saves.binary = Save("battle-binary.sav", false, true);
        EndFrames();
        EndBattleWorld();
        return saves;
    }

    // Saves that hold what the battle's does not, for the checks of every field: "support.qmn"
    // (the APC's attack, the mine layer's spiral) with more at work beside its crews: a tank
    // sent at the enemy's, a rig sent to build a power plant, a tug carrying a scout to a
    // drop-off, a pilot on foot and two mines, their brains a few steps on; and the play map
    // after its first frame, its spawns waiting out their delays.
    const std::string& CrewsSave() {
        static std::string text;
        if (!text.empty()) return text;
        StartBattleWorld();
        EXPECT_TRUE(SaveGame_Load("support.qmn")) << LastBox();
        std::string error;
        auto place = [&](const char* name, int32_t team, double x, double z, bool brain) -> GameObject* {
            GameObject* object = content::PlaceOnGround("crews", name, team, x, z, 0.0f, false, &error);
            EXPECT_NE(object, nullptr) << error;
            if (object && brain) {
                object->pilotClass = object->objClass->pilotClass;
                object->SetAiProcess(Seam_Ai().createObjectProcess(object));
                EXPECT_NE(object->aiProcess, nullptr) << name;
            }
            return object;
        };
        GameObject* enemy = nullptr;
        for (GameObject* object : GameObject_List())
            if (object->team == 2 && !enemy) enemy = object;
        GameObject* tank = place("avtank", 1, 1650.0, 2300.0, true);
        GameObject* rig = place("avcnst", 1, 1850.0, 1700.0, true);
        GameObject* tugObject = place("avtug", 1, 1450.0, 1900.0, false);
        GameObject* scout = place("avscout", 1, 1450.0, 1900.0, false);
        place("aspilo", 1, 1650.0, 1500.0, false);
        place("apmine", 1, 1900.0, 1500.0, false);
        place("approx", 2, 1950.0, 1500.0, false);
        auto* tug = dynamic_cast<Tug*>(tugObject);
        if (!enemy || !tank || !rig || !tug || !scout) {
            ADD_FAILURE() << "the crews' objects";
            EndBattleWorld();
            return text;
        }
        tug->pilotClass = tug->objClass->pilotClass;
        tug->SetCargo(scout);
        tug->deployState = kTugHooked;
        tug->SetAiProcess(Seam_Ai().createObjectProcess(tug));
        tug->SetCommandPosition(kCmdCodeDropoff, Vector{1600.0f, 0.0f, 1900.0f}, 0);
        tank->SetCommandObject(kCmdCodeAttack, enemy);
        rig->SetCommandParameter(kCmdCodeBuild, GameObjectClass::Find("ablpow")->classId);
        Seam_Ai().processStep(rig->aiProcess);
        rig->SetCommandPosition(kCmdCodeDropoff, Vector{1900.0f, 0.0f, 1700.0f}, 0);
        for (int step = 0; step < 3; ++step)
            for (GameObject* object : GameObject_List())
                if (object->aiProcess && object != GameObject_GetUser()) Seam_Ai().processStep(object->aiProcess);
        text = Save("crews.sav", false, false);
        EndBattleWorld();
        return text;
    }
    const std::string& PlaySave() {
        static std::string text;
        if (!text.empty()) return text;
        StartBattleWorld();
        EXPECT_TRUE(SaveGame_Load("play01.qmn")) << LastBox();
        if (AiMission* mission = AiMission::GetCurrent()) {
            Clock_RestorePaused(1.0f);
            mission->Execute();  // builds the spawns
        }
        text = Save("play.sav", false, false);
        EndBattleWorld();
        return text;
    }

    // Where a damaged file may go: refused with a warning naming the file and what failed,
    // leaving nothing behind; or loaded, and then 300 frames keep every object finite and on the map.
    void Play(const Damage& d) {
        SCOPED_TRACE(d.name);
        std::string file = d.name;
        for (char& c : file)
            if (c == ' ' || c == ',') c = '-';
        file += ".sav";
        File_WriteAll(Path(file), d.bytes);
        // GV_KEEP_DAMAGED_SAVES=DIR keeps a copy of each file there, to try on a built game.
        if (const char* keep = std::getenv("GV_KEEP_DAMAGED_SAVES")) File_WriteAll(std::string(keep) + "/" + file, d.bytes);
        StartBattleWorld();
        Plat_ClearMessageBoxLog();
        if (!SaveGame_Load(Path(file).c_str())) {
            ++refused;
            EXPECT_NE(LastBox().find(file), std::string::npos) << LastBox();
            EXPECT_NE(LastBox().find(d.message), std::string::npos) << LastBox();
            // Nothing of the game is left (the classes it read stay until the mission's end).
            EXPECT_TRUE(GameObject_List().empty());
            EXPECT_EQ(GameObject_PoolFreeCount(), kObjectPoolSize);
            EXPECT_EQ(GameObject_GetUser(), nullptr);
            EXPECT_EQ(Field_FixupQueueSize(), 0u);
            EXPECT_EQ(Field_PointerMapSize(), 0u);
            EXPECT_TRUE(AiTasks().empty());
            EXPECT_TRUE(AiPaths().empty());
            EXPECT_EQ(AiMission::GetCurrent(), nullptr);
        } else {
            ++played;
            EXPECT_TRUE(d.mayLoad) << "loaded; it should have been refused for its " << d.message;
            float b[6];
            Terrain_GetBounds(b);
            BeginFrames();
            for (int frame = 0; frame < kFramesAfterLoad; ++frame) {
                content::Simulation_MissionFrame();
                for (GameObject* o : GameObject_List()) {
                    const DVector& p = o->entity->local.posit;
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                        << o->objClass->defName << " at frame " << frame;
                    ASSERT_TRUE(p.x >= b[0] - 50 && p.x <= b[3] + 50 && p.z >= b[2] - 50 && p.z <= b[5] + 50 &&
                                p.y >= b[1] - 50 && p.y <= b[4] + 2000)
                        << o->objClass->defName << " off the map at " << p.x << "," << p.y << "," << p.z;
                }
            }
            EndFrames();
        }
        EndBattleWorld();
    }

    int refused = 0, played = 0;
};

// A saved game is outside input: one byte changed, a value no game writes, or a file cut short
// is refused with a line that says what failed, or loads and plays on the map. Cases in both
// forms, made from the base battle's own save.
TEST_F(DamagedBattleSaveTest, EachDamageIsRefusedWithItsReasonOrPlaysOnTheMap) {
    const BattleSaves& saves = Battle();
    ASSERT_FALSE(saves.text.empty());
    ASSERT_FALSE(saves.binary.empty());
    const double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
    std::vector<Damage> cases;

    // ---- binary ----
    {
        const std::string& b = saves.binary;
        const std::vector<Record> r = Records(b);
        const std::vector<size_t> objects = ObjectStarts(r);
        ASSERT_GT(objects.size(), 10u);
        // The user's object is saved first; the first other object with a process is the one whose
        // process is misnamed.
        const size_t user = objects[0];
        size_t brainy = 0, process = 0;
        for (size_t k = 1; k < objects.size() && !process; ++k) {
            const size_t at = ProcessRecord(r, PhysicsRecord(r, objects[k]));
            if (at && U32At(b, r[at].Payload()) != 0) brainy = objects[k], process = at;
        }
        ASSERT_NE(process, 0u);
        const uint32_t userId = U32At(b, r[user + kRecSelf].Payload());
        const uint32_t ownId = U32At(b, r[brainy + kRecSelf].Payload());
        cases.push_back({"binary process names another object", PutAt(b, r[process].Payload(), userId),
                         "aiProcess names a game object where an AI process belongs"});
        cases.push_back({"binary object as its own process", PutAt(b, r[process].Payload(), ownId),
                         "aiProcess names a game object where an AI process belongs"});
        ASSERT_EQ(r[user + kRecTransform].tag, 11);
        const size_t physics = PhysicsRecord(r, user);
        ASSERT_NE(physics, 0u);
        const size_t positX = r[user + kRecTransform].Payload() + 40;
        const size_t velocityY = r[physics + 6].Payload() + 4, spinY = r[physics + 7].Payload() + 4;
        const std::pair<const char*, double> values[] = {{"NaN", kNaN}, {"infinity", kInf}, {"1e30", 1e30}};
        for (const auto& [what, v] : values) {
            cases.push_back({std::string("binary position ") + what, PutAt(b, positX, v), "position"});
            cases.push_back({std::string("binary velocity ") + what, PutAt(b, velocityY, float(v)), "velocity"});
            cases.push_back({std::string("binary spin ") + what, PutAt(b, spinY, float(v)), "spin"});
        }
        // The object count's record: the low byte of its length.
        const size_t count = objects[0] - 1;
        ASSERT_EQ(r[count].tag, 4);
        std::string length = b;
        length[r[count].at + 2] = char(length[r[count].at + 2] ^ 0x01);
        cases.push_back({"binary object count length", length, "object count"});
        for (int i = 1; i <= 10; ++i)
            cases.push_back({"binary cut " + std::to_string(i), b.substr(0, b.size() * i / 11), "Failed to load", true});
    }

    // ---- text ----
    {
        const std::string& t = saves.text;
        int brainy = -1;
        const std::initializer_list<const char*> processLine = {"\r\nparam [1] =", "\r\nparam [1] =", "\r\nundefptr = "};
        for (int k = 1; brainy < 0 && TextObject(t, k).first != std::string::npos; ++k) {
            const std::string id = TextPointer(t, k, processLine);
            if (!id.empty() && id != "00000000") brainy = k;
        }
        ASSERT_GT(brainy, 0);
        const std::string userId = TextPointer(t, 0, {"obj_addr = "}), ownId = TextPointer(t, brainy, {"obj_addr = "});
        ASSERT_EQ(userId.size(), 8u);
        cases.push_back({"text process names another object", TextValue(t, brainy, processLine, userId),
                         "aiProcess names a game object where an AI process belongs"});
        cases.push_back({"text object as its own process", TextValue(t, brainy, processLine, ownId),
                         "aiProcess names a game object where an AI process belongs"});
        for (const char* v : {"nan", "inf", "1e+30"}) {
            cases.push_back({std::string("text position ") + v, TextValue(t, 0, {"  posit_x [1] =\r\n"}, v), "position"});
            cases.push_back({std::string("text velocity ") + v, TextValue(t, 0, {"\r\n v [1] =\r\n", "  y [1] =\r\n"}, v),
                             "velocity"});
            cases.push_back(
                {std::string("text spin ") + v, TextValue(t, 0, {"\r\n omega [1] =\r\n", "  y [1] =\r\n"}, v), "spin"});
        }
        // The object count's element count.
        cases.push_back({"text object count length", Replace(t, "\r\nsize [1] =\r\n", "\r\nsize [3] =\r\n"), "object"});
        for (int i = 1; i <= 10; ++i)
            cases.push_back({"text cut " + std::to_string(i), t.substr(0, t.size() * i / 11), "Failed to load", true});
    }

    for (const Damage& d : cases) Play(d);
    std::cout << cases.size() << " damaged saves: " << refused << " refused, " << played << " played\n";
    // The good saves still load and play.
    refused = 0;
    Play({"binary whole", saves.binary, "", true});
    Play({"text whole", saves.text, "", true});
    EXPECT_EQ(refused, 0);
}

// One save id given to two objects of the battle, in both forms: the second object's own id is
// set to the first one's (the user's craft, which every process and weapon of the user names).
// Refused with the id named as the file holds it; nothing is left and nothing plays.
TEST_F(DamagedBattleSaveTest, TwoObjectsUnderOneSaveIdAreRefusedWithTheIdNamed) {
    const BattleSaves& saves = Battle();
    ASSERT_FALSE(saves.binary.empty());
    std::vector<Damage> cases;
    const std::vector<Record> r = Records(saves.binary);
    const std::vector<size_t> objects = ObjectStarts(r);
    ASSERT_GT(objects.size(), 3u);
    for (const size_t other : {objects[1], objects[3]}) {
        const uint32_t first = U32At(saves.binary, r[objects[0] + kRecSelf].Payload());
        char id[16];
        std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(first));
        cases.push_back({std::string("binary object ") + std::to_string(other) + " under the user's id",
                         PutAt(saves.binary, r[other + kRecSelf].Payload(), first),
                         std::string("the save id ") + id + " is given to two objects, a game object"});
    }
    const std::string userId = TextPointer(saves.text, 0, {"obj_addr = "});
    ASSERT_EQ(userId.size(), 8u);
    for (const int other : {1, 3})
        cases.push_back({"text object " + std::to_string(other) + " under the user's id",
                         TextValue(saves.text, other, {"obj_addr = "}, userId),
                         "the save id " + userId + " is given to two objects, a game object"});
    for (const Damage& d : cases) Play(d);
    EXPECT_EQ(refused, static_cast<int>(cases.size()));
}

// A route is owned once. Five saves of the battle in which an object's pending order names, as its
// route, the plan a running task owns: the save would free the plan under the task (or both would
// free it). Each is refused with both fields named, and nothing is left.
TEST_F(DamagedBattleSaveTest, AnOrderOnARouteATaskOwnsIsRefusedWithBothFieldsNamed) {
    const std::string& t = Battle().text;
    ASSERT_FALSE(t.empty());
    std::vector<std::string> plans;
    for (size_t at = t.find("\r\nplan = "); at != std::string::npos; at = t.find("\r\nplan = ", at + 1)) {
        const std::string id = t.substr(at + 9, 8);
        if (id != "00000000" && std::find(plans.begin(), plans.end(), id) == plans.end()) plans.push_back(id);
    }
    ASSERT_FALSE(plans.empty()) << "no task of the battle holds a plan";
    std::vector<Damage> cases;
    for (int i = 0; i < 5; ++i) {
        // Object i + 1's second route: its pending order's.
        const std::string& plan = plans[size_t(i) % plans.size()];
        cases.push_back({"text order " + std::to_string(i + 1) + " on plan " + plan,
                         TextValue(t, i + 1, {"\r\nwhere = ", "\r\nwhere = "}, plan),
                         "UnitTask plan names a path"});
    }
    for (const Damage& d : cases) Play(d);
    EXPECT_EQ(refused, 5);
    EXPECT_NE(LastBox().find("AiCmdInfo where in the game object section already owns"), std::string::npos) << LastBox();
}

namespace {

// What the running game holds of routes, as contents: every object's two orders (what, and the
// points of the route when it is still listed), every unit task's plan and every go-to's route,
// and how many paths there are. A route that a save freed reads as "gone".
std::string RoutesHeld() {
    const std::vector<AiPath*>& paths = AiPaths();
    auto route = [&](const AiPath* path) {
        if (!path) return std::string("none");
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) return std::string("gone");
        std::ostringstream out;
        out << path->label << ":";
        for (const Vector2D& p : path->points) out << p.x << "," << p.z << ";";
        return out.str();
    };
    std::ostringstream out;
    out << paths.size() << " paths\n";
    for (const GameObject* o : GameObject_List())
        out << std::string(o->objClass->defName, strnlen(o->objClass->defName, kClassNameSize)) << " " << o->curCmd.what << " " << route(o->curCmd.where) << " "
            << o->nextCmd.what << " " << route(o->nextCmd.where) << "\n";
    for (const AiTask* task : AiTasks()) {
        const auto* unit = dynamic_cast<const UnitTask*>(task);
        if (!unit) continue;
        out << typeid(*task).name() << " plan " << route(unit->plan);
        if (const auto* go = dynamic_cast<const GotoTask*>(task)) out << " path " << route(go->path);
        out << "\n";
    }
    return out.str();
}

}  // namespace

// Saving changes nothing in the running game. The battle is saved, in both forms, every second
// while its go-tos run (a scavenger's among them); once a scavenger is on its way it is also given
// a pending order with a route of its own, which the file leaves out. Before and after each save
// the game holds the same routes, and the battle plays on.
TEST_F(DamagedBattleSaveTest, SavingInTheMiddleOfTheGoTosChangesNothingInTheRunningGame) {
    StartBattleWorld();
    ASSERT_TRUE(SaveGame_Load("base.qmn")) << LastBox();
    BeginFrames();
    for (GameObject* object : GameObject_List())
        if (auto* recycler = dynamic_cast<Recycler*>(object); recycler && recycler->team == 1)
            recycler->SetCommandParameter(kCmdCodeBuild, GameObjectClass::Find("avtank")->classId);
    std::set<std::string> kinds;
    bool scavengerOnItsWay = false, ordered = false;
    for (int frame = 1; frame <= kBattleFrames; ++frame) {
        content::Simulation_MissionFrame();
        if (frame % 30 != 0) continue;
        for (const AiTask* task : AiTasks())
            if (dynamic_cast<const GotoTask*>(task)) kinds.insert(typeid(*task).name());
        for (const AiTask* task : AiTasks()) {
            // A scavenger's go-to: to scrap, to its drop-off or to be repaired.
            if (!dynamic_cast<const ScavGotoScrap*>(task) && !dynamic_cast<const ScavGotoDrop*>(task) &&
                !dynamic_cast<const ScavGotoRepair*>(task))
                continue;
            GameObject* object = task->owner;
            if (!object) continue;
            scavengerOnItsWay = true;
            if (!ordered && object->nextCmd.what == kCmdNone) {
                // An order other than a go, with a route: the file leaves the route out.
                object->SetCommandPosition(kCmdCodeDefend, object->GetPosition(), 0);
                ordered = object->nextCmd.where != nullptr;
            }
        }
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::string before = RoutesHeld();
        Save("mid-text.sav", false, false);
        EXPECT_EQ(RoutesHeld(), before);
        Save("mid-binary.sav", false, true);
        ASSERT_EQ(RoutesHeld(), before);
    }
    EXPECT_TRUE(scavengerOnItsWay);
    EXPECT_TRUE(ordered);
    std::cout << kinds.size() << " kinds of go-to saved in their middle:";
    for (const std::string& kind : kinds) std::cout << " " << kind;
    std::cout << "\n";
    EndFrames();
    EndBattleWorld();
}

namespace {

// The first place each real field of a loaded file stands (its name and its value's text line).
struct RealField {
    std::string name;
    size_t offset, length;
};
std::vector<RealField> g_realFields;
void NoteRealField(const char* name, size_t offset, size_t length, double) {
    for (const RealField& f : g_realFields)
        if (f.name == name) return;
    g_realFields.push_back({name, offset, length});
}

}  // namespace

// Every real number of a saved game is finite and within what its field can hold in play. For
// every real field the battle's text save holds, and then every other one the crews' and the
// play map's saves hold (each field once, where it first stands): NaN, infinity and a value past
// the field's bound are each refused, the warning naming the field.
TEST_F(DamagedBattleSaveTest, EveryRealFieldRefusesNaNInfinityAndAValueOutOfItsBounds) {
    const std::string* saves[] = {&Battle().text, &CrewsSave(), &PlaySave()};
    std::vector<Damage> cases;
    std::set<std::string> seen;
    size_t fields = 0;
    for (const std::string* save : saves) {
        const std::string& t = *save;
        ASSERT_FALSE(t.empty());
        File_WriteAll(Path("fields.sav"), t);
        g_realFields.clear();
        StartBattleWorld();
        Field_SetRealObserver(NoteRealField);
        const bool loaded = SaveGame_Load(Path("fields.sav").c_str());
        Field_SetRealObserver(nullptr);
        EndBattleWorld();
        ASSERT_TRUE(loaded) << LastBox();
        for (const RealField& f : g_realFields) {
            std::string shown = f.name;
            shown.erase(0, shown.find_first_not_of(' '));
            if (shown.empty()) continue;  // a retired field: only older forms hold one
            if (!seen.insert(f.name).second) continue;
            ++fields;
            std::vector<std::string> values = {"nan", "-inf"};
            // A field that may hold any finite float (an inverse) has no value past its bound.
            if (const double limit = Field_RealLimit(f.name.c_str()); limit < 1e38) {
                char past[32];
                std::snprintf(past, sizeof past, "%g", 2.0 * limit);
                values.push_back(past);
            }
            for (const std::string& value : values) {
                std::string bytes = t;
                bytes.replace(f.offset, f.length, value);
                cases.push_back({"field " + shown + " " + value, bytes, "the field '" + shown + "' holds"});
            }
        }
    }
    ASSERT_GT(fields, 40u);
    // The fields only the crews' and the play map's saves hold.
    for (const char* name : {"angle", "angleDec", "angleInc", "radius", "radiusInc", "center", "attackRangeSq",
                             "waitRangeSq", "buildDistSq", "delay", "respawnTime", "dropoffPoint", "tugLocation",
                             "lifeTimer", "searchTimer", "nextScream"})
        EXPECT_EQ(seen.count(name), 1u) << name << " is in none of the saves";
    for (const Damage& d : cases) Play(d);
    std::cout << fields << " real fields, " << cases.size() << " values: " << refused << " refused\n";
    EXPECT_EQ(refused, static_cast<int>(cases.size()));
}

// A failed load followed by a good one runs as the good one alone: the failure (here in the task
// section, after objects, mission, processes, areas and paths were built) leaves nothing that the
// good load then holds on top, on the heap or in the object pool.
TEST_F(DamagedBattleSaveTest, AFailedLoadThenAGoodOneHoldsWhatTheGoodOneHoldsAlone) {
    const BattleSaves& saves = Battle();
    ASSERT_FALSE(saves.binary.empty());
    File_WriteAll(Path("good.sav"), saves.binary);
    const std::vector<Record> r = Records(saves.binary);
    ASSERT_FALSE(r.empty());
    // Cut inside the task section: the last records of a saved game are its tasks and the script
    // state; half of the last tenth falls among the tasks.
    File_WriteAll(Path("bad.sav"), saves.binary.substr(0, saves.binary.size() * 21 / 22));
    // As the game runs them: the mission's end (here the world's) comes between the two loads.
    auto held = [&](bool failFirst) {
        if (failFirst) {
            StartBattleWorld();
            EXPECT_FALSE(SaveGame_Load(Path("bad.sav").c_str()));
            EXPECT_TRUE(GameObject_List().empty());
            EXPECT_TRUE(AiTasks().empty());
            EXPECT_TRUE(AiPaths().empty());
            EXPECT_EQ(AiMission::GetCurrent(), nullptr);
            EndBattleWorld();
        }
        StartBattleWorld();
        EXPECT_TRUE(SaveGame_Load(Path("good.sav").c_str())) << LastBox();
        Plat_ClearMessageBoxLog();
        const size_t bytes = LiveHeapHeld();
        const size_t objects = GameObject_List().size(), tasks = AiTasks().size(), paths = AiPaths().size();
        EndBattleWorld();
        return std::array<size_t, 4>{bytes, objects, tasks, paths};  // on the stack: no heap of its own
    };
    held(true);  // the first loads fill what every later one finds (caches, registries, the box log)
    // A kept string or table may still grow its capacity on a later round (how far depends on
    // this run's path lengths), once and not again. What a failed load leaves behind is left by
    // every failed load: it parts the two figures on every round, so a round where they agree
    // shows that nothing is held.
    std::array<size_t, 4> alone{}, afterFailure{};
    for (int round = 0; round < 3; ++round) {
        alone = held(false);
        afterFailure = held(true);
        std::cout << "heap with the good load alone " << alone[0] << " " << LiveHeapHeldUnit() << ", after a failed one "
                  << afterFailure[0] << "\n";
        if (afterFailure == alone) break;
    }
    EXPECT_EQ(afterFailure, alone);
}
