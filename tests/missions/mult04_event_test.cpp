// The base map with power-ups: its event (made with the mission) keeps the host's power-ups, and
// a saved game brings the event back with its records and waits, as the only one.
#include <gtest/gtest.h>

#include <string>

#include "ai/aimission.h"
#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "missions/multiplayer/mult02mission.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "script_world.h"

namespace {

class Mult04EventTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        OpenWorld();
        if (HasFatalFailure()) return;
        // No session places the player: the map's power-ups alone.
        Mission_Services().netPlayerPlaceKnown = [] { return false; };
        ASSERT_TRUE(Load("mult04.qmn")) << LastBox();
        ASSERT_NE(dynamic_cast<Mult04Mission*>(AiMission::GetCurrent()), nullptr);
    }
    void TearDown() override { CloseWorld(); }

    static void Frame(float t) {
        Clock_RestorePaused(t);
        AiMission::GetCurrent()->Execute();
    }
    // The mission's power-up events; the test wants exactly one.
    static std::vector<Mult04Event*> Events() {
        std::vector<Mult04Event*> events;
        for (AiProcess* process : AiMission::GetCurrent()->Processes())
            if (auto* event = dynamic_cast<Mult04Event*>(process)) events.push_back(event);
        return events;
    }
    static std::string ClassOf(uint32_t handle) {
        GameObject* object = GameObject::FromHandle(handle);
        if (!object) return "";
        char cls[kClassNameSize + 1] = {};
        object->objClass->GetDefName(cls);
        return cls;
    }
};

TEST_F(Mult04EventTest, ASavedGameKeepsThePowerUpsAndTheirWaitsInOneEvent) {
    Frame(1.0f);
    ASSERT_EQ(Events().size(), 1u);
    Mult04Event* event = Events()[0];
    ASSERT_TRUE(event->started);
    ASSERT_EQ(event->records.size(), 16u);
    ASSERT_EQ(ClassOf(event->records[1].handle), "apammo");
    RemoveObject(event->records[0].handle);
    Frame(3.0f);
    ASSERT_TRUE(event->records[0].waiting);
    const float due = event->records[0].respawnTime;
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Save("p.sav", false, binary);
        ASSERT_TRUE(Load(Path("p.sav"))) << LastBox();
        ASSERT_EQ(Events().size(), 1u) << "the saved event alone";
        const Mult04Event* loaded = Events()[0];
        EXPECT_TRUE(loaded->started) << "the power-ups are not built again";
        ASSERT_EQ(loaded->records.size(), 16u);
        EXPECT_EQ(loaded->records[0].path, "path_0");
        EXPECT_TRUE(loaded->records[0].waiting);
        EXPECT_FLOAT_EQ(loaded->records[0].respawnTime, due);
        EXPECT_EQ(ClassOf(loaded->records[1].handle), "apammo") << "the handle is the loaded power-up's";
        EXPECT_EQ(loaded->records[15].path, "path_15");
    }
}

}  // namespace
