/*
 * Builds and clears a small game world around each mission test. SetUp resets the world, clocks,
 * object pool, team records and save globals, copies the AI, mission and network seams, then
 * reinstalls the AI seam, registers the probe process and puts the game in the run state. TearDown
 * ends the mission, releases what NewClass and Build recorded in classes_ and roots_, and restores
 * the copied seams. ProbeProcess counts its steps, runs an optional callback and logs its own
 * deletion for the tests to inspect.
 */
#include "mission_fixture.h"

#include <algorithm>
#include <cstring>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "ai/aiinstall.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/game.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/framepasses.h"
#include "fun3d/teamrecord.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "support/world_reset.h"

namespace {

class PlainClass : public GameObjectClass {
public:
    PlainClass() = default;
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// Registers the factory under the name "ProbeProcess", so a class naming that process, or a saved
// section naming that class, produces a ProbeProcess.
FactoryReg g_probeEntry{"ProbeProcess", 0, []() -> sObject* { return new ProbeProcess; }};

}  // namespace

// Only the address is kept, so tests may compare it but must not dereference it.
ProbeProcess::~ProbeProcess() { Deleted().push_back(this); }
const FactoryReg* ProbeProcess::GetFactory() const { return &g_probeEntry; }
void ProbeProcess::Execute() {
    // The count rises before the callback runs, so a callback sees the current step already
    // counted.
    ++steps;
    if (onStep) onStep(this);
}
std::vector<const ProbeProcess*>& ProbeProcess::Deleted() {
    // One list is shared by all probes and outlives each test; SetUp clears it.
    static std::vector<const ProbeProcess*> list;
    return list;
}

void MissionFixture::SetUp() {
    ResetWorldForTest();
    Plat_UseVirtualClock(1000);
    GameObject_PoolInit();
    GameObject_ForgetUser();
    GameObject_SetSerialCounter(1);
    GameObject_List().clear();
    TeamRecord_CreateAll();
    SaveGame_ResetGlobals();
    Clock_SetTime(0.0f);
    // The seams are copied before Ai_InstallSeam and the network override below change them, so
    // TearDown can restore the originals.
    ai_ = Seam_Ai();
    missions_ = Seam_Missions();
    net_ = Seam_Net();
    Registration_Init();
    Ai_InstallSeam();
    Factory_Register(&g_probeEntry);
    // Forces single-player play, so the loss rule and the team 2 enemy rule apply unless a test
    // sets its own answer.
    Seam_Net().isNetworkGame = [] { return false; };
    Game_SetState(kStateRun);
    // Cleared last, so deletions made during setup or by earlier tests are not counted.
    ProbeProcess::Deleted().clear();
}

void MissionFixture::TearDown() {
    Mission_Reset();
    TearDownWorldForTest(GameObject_List(), roots_, classes_);
    Seam_Ai() = ai_;
    Seam_Missions() = missions_;
    Seam_Net() = net_;
    Registration_Init();
    Objkr_ResetServices();
    Classfnc_ResetOwners();
    Plat_UseRealClock();
    Plat_Shutdown();
}

GameObjectClass& MissionFixture::NewClass(const char* friendName, const char* enemyName) {
    auto* cls = new PlainClass();
    cls->signature = Signature("GOBJ");
    cls->label = "thing";
    std::memcpy(cls->defName, "thing", 5);
    // Zero-pads each field, then copies at most its size: with a 16-byte field, a 20-character
    // name keeps 16 characters and no terminator.
    cls->health = 100;
    // The names fill fixed fields, zero-padded and unterminated when full.
    auto fill = [](char* field, size_t size, const char* name) {
        std::memset(field, 0, size);
        std::memcpy(field, name, std::min(std::strlen(name), size));
    };
    fill(cls->friendProcess, sizeof cls->friendProcess, friendName);
    fill(cls->enemyProcess, sizeof cls->enemyProcess, enemyName);
    // Recorded so TearDown frees the class; the returned reference stays valid for the whole test.
    classes_.push_back(cls);
    return *cls;
}

GameObject* MissionFixture::Build(GameObjectClass& cls, int32_t team) {
    Entity* e = Entity_New(nullptr);
    Entity_SetName(e, "thing");
    // The shift binds before the mask, so the team is shifted into place and any bits outside
    // kEntityTeamMask are dropped.
    e->flags |= static_cast<uint32_t>(team) << kEntityTeamShift & kEntityTeamMask;
    Entities_Add(e, 0, nullptr, nullptr);
    // Recorded so TearDown removes the entity even after its object is destroyed.
    roots_.push_back(e);
    GameObject* object = GameObject_New<GameObject>(e, &cls);
    // A null object gets no team and is returned as null.
    if (object) object->SetTeam(team);
    return object;
}

// The tests rely on this deletion clearing the user's craft and deleting the object's process.
void MissionFixture::Destroy(GameObject* object) { delete object; }

void MissionFixture::SetTime(float seconds) { Clock_SetTime(seconds); }
