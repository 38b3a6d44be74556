// "turrets.qmn" headless: the turret tank deploys and fires, the powered turret attacks the
// team-2 tanks and fires, the unpowered one idles, both turrets stand on the floor, and the
// team-2 tanks are hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/msgbox.h"
#include "platform/system.h"
#include "simulation.h"
#include "support/sample_world.h"
#include "support/world_reset.h"

namespace {

TEST(TurretsMission, TheGunsDeployAttackAndHitTheTanks) {
    // The world is reset and a headless platform started, with message boxes off, before the tool
    // runs; Plat_Shutdown and removing the folder at the end undo both.
    ResetWorldForTest();
    Plat_Init(BackendKind::Headless);
    Plat_SetMessageBoxPolicy(nullptr);
    // mkdtemp replaces the trailing XXXXXX in place through data(), giving each run its own copy
    // of the sample world.
    std::string dir = (std::filesystem::temp_directory_path() / "gv_simturrets_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &error)) << error;
    content::SimOptions options;
    options.report = true;
    // The report goes to an anonymous temporary file that is rewound and read back; fgets splits
    // any line over 511 characters, and only pieces starting with "t=" are counted.
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(content::Simulation_Tool(dir, "turrets.qmn", 900, options, out, &error), 0) << error;
    std::rewind(out);
    char buffer[512];
    bool tankDeployed = false, poweredAttacks = false, unpoweredIdles = true, onTheFloor = true;
    int tankFired = 0, poweredFired = 0, team2Hits = 0, lines = 0;
    while (std::fgets(buffer, sizeof buffer, out)) {
        const std::string line = buffer;
        if (line.rfind("t=", 0) != 0) continue;
        ++lines;
        // Every object line must carry the deploy, fired and hits fields, or the test stops there.
        ASSERT_NE(line.find(" deploy="), std::string::npos) << line;
        int fired = 0, hits = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find(" fired="), " fired=%d hits=%d", &fired, &hits), 2) << line;
        // A negative hp marks a dead object.
        const bool alive = line.find(" hp=-") == std::string::npos;
        if (line.find("class=avttank") != std::string::npos) {
            tankDeployed = tankDeployed || line.find(" deploy=2") != std::string::npos;
            // Keeping the largest fired value over all lines means one line with a shot is enough.
            tankFired = std::max(tankFired, fired);
        } else if (line.find("class=abturret") != std::string::npos) {
            // One turret line whose altitude is not exactly 0.00 clears onTheFloor for the run.
            onTheFloor = onTheFloor && line.find(" alt=0.00 ") != std::string::npos;
            EXPECT_NE(line.find(" deploy=2"), std::string::npos) << "a turret is always deployed";
            // The turret at 1700,2000 is taken as the powered one; any other abturret line is the
            // unpowered one.
            if (line.find("pos=1700.0,2000.0") != std::string::npos) {
                poweredAttacks = poweredAttacks || line.find("proc=GunTowerFriend:ATTACK") != std::string::npos;
                poweredFired = std::max(poweredFired, fired);
            } else if (alive && line.rfind("t=0 ", 0) != 0) {  // from its first step on
                unpoweredIdles = unpoweredIdles && line.find("proc=GunTowerFriend:USTATE2") != std::string::npos;
            }
        } else if (line.find(" team=2 ") != std::string::npos) {
            team2Hits = std::max(team2Hits, hits);
        } else if (line.find("class=ablpow") != std::string::npos) {
            EXPECT_NE(line.find(" deploy=-"), std::string::npos) << "not a craft";
        }
    }
    std::fclose(out);
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(tankDeployed);
    EXPECT_GT(tankFired, 0);
    EXPECT_TRUE(poweredAttacks);
    EXPECT_GT(poweredFired, 0);
    EXPECT_TRUE(unpoweredIdles);
    EXPECT_TRUE(onTheFloor);
    EXPECT_GT(team2Hits, 0);
    Plat_Shutdown();
    std::filesystem::remove_all(dir);
}

}  // namespace
