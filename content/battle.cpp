/*
 * Drives the battle described in the header over a HeadlessWorld. The constructor loads the
 * mission, begins the simulation, places the user, builds and pairs the tanks, and switches the
 * game to kStateRun. The flags begun_ and ready_ record how far it got, so an early return still
 * leaves an object the destructor can undo step by step. Frame steps the mission, and Alive counts
 * the tank handles that still resolve.
 */
#include "battle.h"

#include <cmath>

#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "collision/collision.h"
#include "core/app.h"
#include "core/game.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "mission_writer.h"
#include "simulation.h"
#include "weapons/weaponsinstall.h"

namespace content {

Battle::Battle(const std::string& dataDir, const std::string& profileDir, const BattleOptions& options) {
    world_ = new HeadlessWorld(dataDir, profileDir);
    Weapons_InstallSeam();
    Simulation_Prepare();
    // A failure here returns with begun_ and ready_ both false, so the destructor skips
    // Simulation_End and the state restore.
    if (!world_->Ready() || !SaveGame_Load("fight.qmn")) return;
    Mission_SetMapName("fight.qmn");
    Simulation_Begin();
    begun_ = true;
    Mission_SetupBounds();
    if (GameObject* user = GameObject_GetUser()) {
        const float x = 1000.0f, z = 1000.0f;
        user->SetPosition(Vector{x, Terrain_GetHeight(x, z) + 1.0f, z});
    }
    GameObjectClass* tank = GameObjectClass::Find("avtank");
    if (!tank) return;
    // The side grows with the square root of count: 128 tanks give 1000 × sqrt(0.25) = 500 m, and
    // 512 tanks give 1000 m.
    const double side = 1000.0 * std::sqrt(options.count / 512.0);
    uint32_t seed = options.seed;
    // Gives a deterministic value in [0, 0.99999] in steps of 0.00001, so the same seed gives the
    // same layout.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 100000 / 100000.0;
    };
    std::vector<GameObject*> built;
    for (int i = 0; i < options.count; ++i) {
        const int team = 1 + i % 2;
        Matrix m = kIdentityMatrix;
        m.front = Vector{team == 1 ? 1.0f : -1.0f, 0.0f, 0.0f};
        m.right = Vector{0.0f, 0.0f, team == 1 ? -1.0f : 1.0f};
        // With a side of 500, team 1 lands at x in [2250, 2500) and team 2 in [2500, 2750), while
        // z spans [2250, 2750) for both.
        const double x = 2500.0 + (team == 1 ? -0.5 : 0.0) * side + 0.5 * side * next();
        const double z = 2500.0 - 0.5 * side + side * next();
        m.posit = DVector{x, Terrain_GetHeight(x, z), z};
        GameObject* object = GameObjectClass::Build(tank, m, team, false, 0, nullptr);
        // A failed build returns with ready_ false, and the tanks built before it stay in tanks_.
        if (!object) return;
        object->pilotClass = tank->pilotClass;
        object->aiProcess = Seam_Ai().createObjectProcess(object);
        built.push_back(object);
        tanks_.push_back(object->GetObjHandle());
    }
    // Even indices are team 1 and odd ones team 2, so each pair is two foes. With an odd count the
    // last tank gets no command.
    for (size_t i = 0; i + 1 < built.size(); i += 2) {
        built[i]->SetCommandObject(kCmdCodeAttack, built[i + 1]);
        built[i + 1]->SetCommandObject(kCmdCodeAttack, built[i]);
    }
    stateBefore_ = Game_GetState();
    Game_SetState(kStateRun);
    ready_ = true;
}

Battle::~Battle() {
    // The state is put back only when the constructor reached the point where it saved and
    // replaced it.
    if (ready_) Game_SetState(stateBefore_);
    if (begun_) {
        Simulation_End();
        Mission_ClearMapName();
    }
    delete world_;
    Collision_Shutdown();
}

void Battle::Frame() { Simulation_MissionFrame(); }

int Battle::Alive() const {
    int alive = 0;
    for (uint32_t handle : tanks_)
        if (GameObject::FromHandle(handle)) ++alive;
    return alive;
}

}  // namespace content
