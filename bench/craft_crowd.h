// A crowd of sample tanks on the open middle of the sample map (a square centred on 2500 m each
// way, 1000 m wide unless told otherwise), in the headless simulation, for the benchmarks of what
// a crowd costs a frame: the sample world written to a scratch directory, the headless platform, the world and the map loaded, the craft built
// on teams 1 and 2 and driven on random courses (a fixed seed), and a few frames to settle.
// Going away it ends the simulation, frees the world and removes the directory.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Objkr/animobj.h"
#include "Terrain/terrheight.h"
#include "collision/collision.h"
#include "content.h"
#include "core/debug.h"
#include "core/seams/world.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectpool.h"
#include "mission_writer.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "simulation.h"

struct CraftCrowdOptions {
    const char* pattern = "/tmp/gv-bench-crowd-XXXXXX";  // the scratch directory's mkdtemp pattern
    int count = 256;
    uint32_t seed = 7;
    int driveEvery = 1;       // every n-th craft is driven, from the first; the others stand
    bool firstIsUser = false;  // the first craft is the user's (the camera rides with it)
    int settleFrames = 30;
    double extent = 1000.0;  // the side of the square the craft start in, centred on 2500 m
};

class CraftCrowd {
public:
    explicit CraftCrowd(const CraftCrowdOptions& options) {
        std::string pattern = options.pattern;
        dir = mkdtemp(pattern.data());
        std::string error;
        content::WriteWorld(dir, &error);
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        Debug_SetOutputMode(kDebugOutNone);
        world = new content::HeadlessWorld(dir, dir);
        content::Simulation_Prepare();
        Seam_World().terrainLoadMap("sample");
        GameObjectClass* tank = GameObjectClass::Find("avtank");
        uint32_t seed = options.seed;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % 100000 / 100000.0f;
        };
        for (int i = 0; i < options.count && tank; ++i) {
            Matrix m = kIdentityMatrix;
            const double low = 2500.0 - 0.5 * options.extent;
            const double x = low + options.extent * next(), z = low + options.extent * next();
            m.posit = DVector{x, Terrain_GetHeight(x, z), z};
            GameObject* object = GameObjectClass::Build(tank, m, 1 + i % 2, i == 0, 0, nullptr);
            if (!object) break;
            craft.push_back(object);
            if (i == 0 && options.firstIsUser) Entities_SetUser(object->record);
            if (i % options.driveEvery == 0)
                content::Simulation_Drive(dynamic_cast<HoverCraft*>(object), 2.0f * next() - 1.0f, 2.0f * next() - 1.0f);
        }
        content::Simulation_Begin();
        for (int i = 0; i < options.settleFrames; ++i) content::Simulation_Frame();
    }
    ~CraftCrowd() {
        content::Simulation_End();
        delete world;
        Collision_Shutdown();
        // The craft's animation blocks go with them, so a crowd built next starts with none.
        AnimObj_Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    CraftCrowd(const CraftCrowd&) = delete;
    CraftCrowd& operator=(const CraftCrowd&) = delete;

    std::string dir;
    content::HeadlessWorld* world = nullptr;
    std::vector<GameObject*> craft;  // as built, the first first
};
