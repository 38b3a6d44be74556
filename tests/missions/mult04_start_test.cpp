// The base map with power-ups on a joiner whose session learns its place late: the script loaded
// with the map builds nothing until the local team and the spawn position are known, then the
// user's tank at the spawn position and the recycler 50 m further in x and z, on that team, in
// the first step that knows them, and only once; a joiner never takes a spawn point itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectpool.h"
#include "missions/multiplayer/mult02mission.h"
#include "missions/services.h"
#include "script_world.h"

namespace {

struct Session {
    bool known = false;
    int hostTakes = 0;
};
Session g_session;

std::vector<GameObject*> AllOf(const char* name) {
    std::vector<GameObject*> out;
    for (GameObject* o : GameObject_List()) {
        char cls[kClassNameSize + 1] = {};
        if (o->objClass) o->objClass->GetDefName(cls);
        if (name == std::string(cls)) out.push_back(o);
    }
    return out;
}

class ScriptMPBaseStart : public ScriptWorldTest {
protected:
    void SetUp() override {
        OpenWorld();
        if (HasFatalFailure()) return;
        Missions_InstallMultiplayerBase();
        g_session = Session{};
        MissionServices& net = Mission_Services();
        net.netIsHost = [] { return false; };
        net.netLocalTeam = [] { return int32_t{3}; };
        net.netPlayerPlaceKnown = [] { return g_session.known; };
        net.netSpawnPosition = [] { return Vector{2050.0f, 60.0f, 1550.0f}; };
        net.netHostTakeSpawnPoint = [] { ++g_session.hostTakes; };
        net.netPlaceUserAtSpawn = [] {};
        ASSERT_TRUE(Load("mult04.qmn")) << LastBox();
    }
    void TearDown() override { CloseWorld(); }
};

TEST_F(ScriptMPBaseStart, TheTankAndRecyclerComeInTheFirstStepThatKnowsTheSpawnPosition) {
    auto* mission = dynamic_cast<Mult04Mission*>(AiMission::GetCurrent());
    ASSERT_NE(mission, nullptr) << "mult04 runs the base script with power-ups";
    for (int i = 0; i < 3; ++i) {
        Clock_RestorePaused(0.1f * static_cast<float>(i + 1));
        mission->Execute();
    }
    EXPECT_FALSE(mission->Started());
    EXPECT_TRUE(AllOf("avtank").empty());
    EXPECT_TRUE(AllOf("avrecy").empty());

    g_session.known = true;
    mission->Execute();
    ASSERT_TRUE(mission->Started());
    const std::vector<GameObject*> tanks = AllOf("avtank"), recyclers = AllOf("avrecy");
    ASSERT_EQ(tanks.size(), 1u);
    ASSERT_EQ(recyclers.size(), 1u);
    EXPECT_EQ(tanks[0], GameObject_GetUser());
    EXPECT_EQ(tanks[0]->GetTeam(), 3);
    EXPECT_NEAR(tanks[0]->entity->local.posit.x, 2050.0, 0.01);
    EXPECT_NEAR(tanks[0]->entity->local.posit.z, 1550.0, 0.01);
    const DVector at = recyclers[0]->entity->local.posit;
    EXPECT_EQ(recyclers[0]->GetTeam(), 3);
    EXPECT_NEAR(at.x, 2100.0, 0.01);
    EXPECT_NEAR(at.z, 1600.0, 0.01);
    // Put 2 m over the ground; the craft's own set-up then brings it to the height it hovers at,
    // over the ground and not in the air.
    const double ground = Terrain_GetHeight(2100.0, 1600.0);
    auto* hover = dynamic_cast<HoverCraft*>(recyclers[0]);
    ASSERT_NE(hover, nullptr);
    EXPECT_GT(hover->handling.hoverHeight, 0.0f);
    EXPECT_NEAR(at.y, ground + hover->handling.hoverHeight, 0.05);
    EXPECT_EQ(g_session.hostTakes, 0) << "a joiner is handed its point";

    mission->Execute();
    EXPECT_EQ(AllOf("avtank").size(), 1u) << "once";
    EXPECT_EQ(AllOf("avrecy").size(), 1u);
}

}  // namespace
