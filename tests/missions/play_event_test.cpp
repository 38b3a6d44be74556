// The play script: spawns named by path labels, built on the first frame and built again once
// their delay has passed after the object went; the event's state in a saved game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "missions/instant/inst03mission.h"
#include "missions/scripthelpers.h"
#include "script_world.h"

namespace {

TEST(PlayEvent, ALabelNamesItsClassAndDelayOrIsNoSpawn) {
    struct Case {
        const char* label;
        bool spawn;
        const char* cls;
        float delay;
    };
    const Case cases[] = {
        {"apammo_30_1", true, "apammo", 30.0f},
        {"aprepa_0_x", true, "aprepa", 10.0f},   // 0 gives 10 s
        {"aprepa_-4_1", true, "aprepa", 10.0f},  // and so does less
        {"apammo_2.5", true, "apammo", 2.5f},    // no second underscore: the number to the end
        {"apammo", true, "apammo", 10.0f},       // no delay at all
        {"apammo_x_1", true, "apammo", 10.0f},   // no number
        {"apammopack_5_1", true, "apammopa", 5.0f},  // the class part cut at 8 characters
        {"Path_3", false, "", 0.0f},
        {"path_", false, "", 0.0f},
        {"EDGE_PATH", false, "", 0.0f},
        {"edge_path", false, "", 0.0f},
        {"", false, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char cls[9] = "garbage";
        float delay = -1.0f;
        EXPECT_EQ(PlayEvent_ParseLabel(c.label, cls, &delay), c.spawn);
        if (!c.spawn) continue;
        EXPECT_STREQ(cls, c.cls);
        EXPECT_FLOAT_EQ(delay, c.delay);
    }
}

class PlayEventTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        OpenWorld();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Load("play01.qmn")) << LastBox();
        mission_ = dynamic_cast<Inst03Mission*>(AiMission::GetCurrent());
        ASSERT_NE(mission_, nullptr) << "play01 runs the play script";
    }
    void TearDown() override { CloseWorld(); }

    // One mission frame at game time t.
    void Frame(float t) {
        Clock_RestorePaused(t);
        AiMission::GetCurrent()->Execute();
    }
    static PlaySpawn* SpawnAt(PlayEvent* event, const char* path) {
        for (PlaySpawn& spawn : event->spawns)
            if (std::strcmp(spawn.path, path) == 0) return &spawn;
        return nullptr;
    }
    static std::string ClassOf(uint32_t handle) {
        GameObject* object = GameObject::FromHandle(handle);
        if (!object) return "";
        char cls[kClassNameSize + 1] = {};
        object->objClass->GetDefName(cls);
        return cls;
    }

    Inst03Mission* mission_ = nullptr;
};

TEST_F(PlayEventTest, TheFirstFrameBuildsEverySpawnOnTeam0OnTheGroundAndAGoneOneComesBackAfterItsDelay) {
    EXPECT_EQ(mission_->event, nullptr) << "no event before the first frame";
    Frame(1.0f);
    PlayEvent* event = mission_->event;
    ASSERT_NE(event, nullptr);
    // The labelled paths that are spawns, in list order; "edge_path" and "path_1" are not.
    std::vector<std::string> paths;
    for (const PlaySpawn& spawn : event->spawns) paths.push_back(spawn.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"apammo_20_1", "aprepa_0_2", "apammopack_5_3"}));

    for (const char* name : {"apammo_20_1", "aprepa_0_2"}) {
        SCOPED_TRACE(name);
        PlaySpawn* spawn = SpawnAt(event, name);
        ASSERT_NE(spawn, nullptr);
        GameObject* object = GameObject::FromHandle(spawn->handle);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->team, 0);
        EXPECT_EQ(ClassOf(spawn->handle), spawn->cls);
        const Vector2D first = AiPath_Find(name)->points.front();
        const DVector& at = object->entity->local.posit;
        EXPECT_FLOAT_EQ(at.x, first.x);
        EXPECT_FLOAT_EQ(at.z, first.z);
        EXPECT_NEAR(at.y, Terrain_GetHeight(first.x, first.z), 1.5);
        EXPECT_FALSE(spawn->waiting);
    }
    PlaySpawn* unknown = SpawnAt(event, "apammopack_5_3");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->handle, 0u) << "a class that does not exist builds nothing";

    // The pack is taken at 2 s: it comes back 20 s later, not before.
    PlaySpawn* pack = SpawnAt(event, "apammo_20_1");
    PlaySpawn* kit = SpawnAt(event, "aprepa_0_2");
    const uint32_t first = pack->handle, kitHandle = kit->handle;
    RemoveObject(first);
    Frame(2.0f);
    EXPECT_TRUE(pack->waiting);
    EXPECT_FLOAT_EQ(pack->respawnTime, 22.0f);
    Frame(21.9f);
    EXPECT_TRUE(pack->waiting);
    EXPECT_EQ(GameObject::FromHandle(pack->handle), nullptr);
    Frame(22.0f);
    EXPECT_FALSE(pack->waiting);
    ASSERT_NE(GameObject::FromHandle(pack->handle), nullptr);
    EXPECT_NE(pack->handle, first);
    EXPECT_EQ(ClassOf(pack->handle), "apammo");
    EXPECT_EQ(kit->handle, kitHandle) << "the kit stayed";
    // The unknown class keeps waiting and building nothing, frame after frame.
    for (float t : {30.0f, 40.0f, 50.0f}) Frame(t);
    EXPECT_EQ(GameObject::FromHandle(unknown->handle), nullptr);
}

TEST_F(PlayEventTest, ASavedGameKeepsTheSpawnsAndTheirWaits) {
    Frame(1.0f);
    PlayEvent* event = mission_->event;
    ASSERT_NE(event, nullptr);
    const uint32_t kit = SpawnAt(event, "aprepa_0_2")->handle;
    RemoveObject(kit);
    Frame(3.0f);  // the kit waits until 13 s
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Save("p.sav", false, binary);
        ASSERT_TRUE(Load(Path("p.sav"))) << LastBox();
        auto* loaded = dynamic_cast<Inst03Mission*>(AiMission::GetCurrent());
        ASSERT_NE(loaded, nullptr);
        Frame(3.0f);
        ASSERT_NE(loaded->event, nullptr) << "the saved event is found again";
        EXPECT_TRUE(loaded->event->started);
        ASSERT_EQ(loaded->event->spawns.size(), 3u);
        PlaySpawn* pack = SpawnAt(loaded->event, "apammo_20_1");
        PlaySpawn* waiting = SpawnAt(loaded->event, "aprepa_0_2");
        EXPECT_EQ(ClassOf(pack->handle), "apammo") << "the pack's handle is the loaded pack's";
        EXPECT_TRUE(waiting->waiting);
        EXPECT_FLOAT_EQ(waiting->respawnTime, 13.0f);
        int events = 0;
        for (AiProcess* process : loaded->processes) events += dynamic_cast<PlayEvent*>(process) != nullptr;
        EXPECT_EQ(events, 1) << "no second event";
        // The next form is saved from the game just loaded.
    }
    // A mission file holds no event: loading it starts the spawns afresh.
    Save("p.qmn", true, false);
    ASSERT_TRUE(Load(Path("p.qmn")));
    auto* fresh = dynamic_cast<Inst03Mission*>(AiMission::GetCurrent());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->event, nullptr);
}

}  // namespace
