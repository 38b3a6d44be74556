// The generated network maps as a game loads them: every base-building map gives each spawn
// point a geyser of its own for the recycler built beside it and scrap to gather there, and a
// map's own objects take the same network ids at every load, from 1, in every game of a process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/registration.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "lobby/lobbycontrols.h"
#include "lobby/netinstall.h"
#include "mission_writer.h"
#include "net/netglobals.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "support/sample_world.h"
#include "support/world_reset.h"

namespace {

class NetMapsContent : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        dir_ = SampleWorld_ProcessCopy("netmaps");
        ASSERT_FALSE(dir_.empty());
        profile_ = (std::filesystem::temp_directory_path() / "gv_netmaps_XXXXXX").string();
        ASSERT_NE(mkdtemp(profile_.data()), nullptr);
        std::ifstream in(dir_ + "/netmis.txt", std::ios::binary);
        missions_ = MissionList_ParseText(std::string((std::istreambuf_iterator<char>(in)), {}));
        ASSERT_FALSE(missions_.empty());
    }
    void TearDown() override {
        Plat_Shutdown();
        std::filesystem::remove_all(profile_);
    }

    static std::vector<GameObject*> OfSignature(const char* sig) {
        std::vector<GameObject*> out;
        for (GameObject* o : GameObject_List())
            if (o->objClass && o->objClass->signature == Signature(sig)) out.push_back(o);
        return out;
    }
    static float Ground(GameObject* a, float x, float z) {
        const Vector p = a->GetPosition();
        return std::hypot(p.x - x, p.z - z);
    }

    std::string dir_, profile_;
    std::vector<MapEntry> missions_;
};

// The scripts build a player's recycler 50 m (base maps) or 20 m (the lives map) further in x and
// z than its spawn point; it deploys on the nearest geyser.
TEST_F(NetMapsContent, EveryBaseMapGivesEachSpawnPointItsOwnGeyserWithScrapBeside) {
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    int baseMaps = 0;
    for (const MapEntry& mission : missions_) {
        SCOPED_TRACE(mission.file);
        world.Reset();
        ASSERT_TRUE(SaveGame_Load((mission.file + ".qmn").c_str()));
        const std::vector<GameObject*> spawns = OfSignature("SPWN");
        const std::vector<GameObject*> geysers = OfSignature("GEIZ");
        const std::vector<GameObject*> scrap = OfSignature("SCRP");
        ASSERT_EQ(spawns.size(), 8u);
        if (mission.type != 'S') continue;
        ++baseMaps;
        std::vector<GameObject*> claimed;
        for (GameObject* spawn : spawns) {
            const float offset = mission.file == "multST" ? 20.0f : 50.0f;
            const Vector s = spawn->GetPosition();
            const float rx = s.x + offset, rz = s.z + offset;
            ASSERT_FALSE(geysers.empty()) << "a recycler without a geyser offers only movement orders";
            GameObject* nearest = *std::min_element(geysers.begin(), geysers.end(), [&](auto* a, auto* b) {
                return Ground(a, rx, rz) < Ground(b, rx, rz);
            });
            EXPECT_LT(Ground(nearest, rx, rz), 150.0f) << "the recycler goes the whole way to its geyser";
            EXPECT_EQ(std::count(claimed.begin(), claimed.end(), nearest), 0) << "two players share one geyser";
            claimed.push_back(nearest);
            const Vector g = nearest->GetPosition();
            EXPECT_GE(std::count_if(scrap.begin(), scrap.end(), [&](auto* o) { return Ground(o, g.x, g.z) < 150.0f; }), 1)
                << "no scrap for the first scavenger";
        }
    }
    EXPECT_EQ(baseMaps, 3);
}

// Two games one after the other in one process, each loading the same map as a network host: the
// map's objects number 1, 2, ... in load order both times (a first object numbered 0 never went
// out in an update, and a second game numbered on from the first).
TEST_F(NetMapsContent, EachLoadNumbersTheMapsObjectsFromOne) {
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    Net_InstallSeam();
    Net_SetHost(true);
    for (int game = 0; game < 2; ++game) {
        world.Reset();
        ASSERT_TRUE(SaveGame_Load("mult02.qmn"));
        // As the game loop registers a network game's loaded map (its spawn points, which a
        // network game keeps aside, are not among them).
        Net_SetNetworkGame(true);
        Net_RegisterLoadedObjects();
        Net_SetNetworkGame(false);
        std::vector<uint32_t> ids;
        std::map<std::string, int> kinds;
        for (GameObject* o : GameObject_List()) {
            if (!o->objClass || o->objClass->signature == Signature("SPWN") || o->objClass->signature == Signature("GEIZ"))
                continue;
            ids.push_back(o->GetNetId());
            ++kinds[std::string(o->objClass->defName, strnlen(o->objClass->defName, sizeof o->objClass->defName))];
        }
        // Buildings, scrap and power-ups are among them.
        EXPECT_EQ(kinds["abcomm"], 1);
        EXPECT_EQ(kinds["scrap"], 16);
        EXPECT_EQ(kinds["apammo"] + kinds["aprepa"], 2);
        std::sort(ids.begin(), ids.end());
        std::vector<uint32_t> expected(ids.size());
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint32_t>(i + 1);
        EXPECT_EQ(ids, expected) << "game " << game + 1;
    }
    world.Reset();
}

}  // namespace
