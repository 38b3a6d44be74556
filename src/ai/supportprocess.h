// The brains of the support craft.
//
// The APC drives its soldiers toward the target, lets them out 75 m short of it and, once empty,
// goes back by itself to the nearest of its team's recycler and barracks (by planned route) for
// more. The artillery piece deploys whenever it stops and undeploys to move; it aims and fires
// its own gun at a target, lobbing mortar shells over friends and hills, for as long as hits are
// exchanged. The mine layer sows a widening spiral of mines around the spot where it was ordered.
#pragma once
#include <cstdint>
#include <cstdio>

#include "ai/gototask.h"
#include "ai/unitprocess.h"
#include "ai/unittask.h"

class HardpointList;

// The APC lets its soldiers out this close to the target (squared ground distance).
constexpr float kApcDropRangeSq = 5625.0f;
// An empty APC waits this long before it goes for more soldiers.
constexpr float kApcReloadDelay = 1.0f;
// The artillery's attack lasts this long past the last hit exchanged within kArtilleryHitWindow.
constexpr float kArtilleryAttackWindow = 30.0f;
constexpr float kArtilleryHitWindow = 5.0f;
// An artillery piece arriving at this speed or more waits kArtilleryDeployDelay before deploying.
constexpr float kArtilleryFastArrival = 10.0f;
constexpr float kArtilleryDeployDelay = 10.0f;
// A spiral point refused this many times in a row ends the mine laying.
constexpr int32_t kLayMinesTries = 64;

class APCProcess : public NamedBrain<UnitProcess> {
public:
    explicit APCProcess(const char* name = "APCFriend") : NamedBrain(name) {}
    ~APCProcess() override;
    bool ProcessCommand(int32_t code) override;
    void StateEnter(int32_t state) override;
    void StateExit(int32_t state) override;
    void StateExecute(int32_t state) override;
};

class APCAttack : public UnitTask {
public:
    APCAttack() : UnitTask(nullptr, nullptr) {}
    APCAttack(GameObject* unit, GameObject* target);
    ~APCAttack() override;
    const FactoryReg* GetFactory() const override;
    void Enter() override;
    void Exit() override;
    void Execute() override;
};

class ArtilleryProcess : public NamedBrain<CraftProcess> {
public:
    explicit ArtilleryProcess(const char* name = "ArtilleryFriend") : NamedBrain(name) {}
    ~ArtilleryProcess() override;
    bool PostLoad() override;
    void StateEnter(int32_t state) override;
    void StateExit(int32_t state) override;
    void StateExecute(int32_t state) override;
    bool KeepTarget(int32_t state) override;

    // One frame of aiming and firing at the target of whoHandle.
    void AttackStep();

    float attackUntil = 0.0f;  // not saved

private:
    void Deploy();
    void Undeploy();
};

class MineLayerProcess : public NamedBrain<UnitProcess> {
public:
    explicit MineLayerProcess(const char* name = "MineLayerFriend") : NamedBrain(name) {}
    ~MineLayerProcess() override;
    bool ProcessCommand(int32_t code) override;
    void StateEnter(int32_t state) override;
    void StateExit(int32_t state) override;
    void StateExecute(int32_t state) override;
};

class LayMinesTask : public GoPoints {
public:
    LayMinesTask() = default;
    explicit LayMinesTask(GameObject* unit);
    ~LayMinesTask() override;
    bool Load() override;
    bool Save(FILE* stream) override;
    const FactoryReg* GetFactory() const override;
    bool NextPoint(Vector* point) override;
    bool AtPoint() override;
    bool KeepPlan() override;

    int32_t mineCount = 15;
    float radiusInc = 30.0f;
    float angleDec = 0.0f;  // kept and saved; the spiral does not use it
    int32_t mine = 0;
    float radius = 30.0f;
    float angle = 0.0f;
    float angleInc = 1.2566371f;
    Vector center{};
    int32_t droppedFor = -1;  // the point (by `mine`) whose mine is down; not saved
};

// Whether the mine layer may enter the cell of the point and its eight neighbours (the path
// grid's test for units of path type 0); tests replace it, LayMines_ResetAreaTest puts it back.
using LayMinesAreaTest = bool (*)(float x, float z);
LayMinesAreaTest& LayMines_AreaAllowed();
void LayMines_ResetAreaTest();

// The selection becomes the mask limited to the mounted slots; a slot that leaves it has its
// trigger let go.
void WeaponMask_Select(HardpointList* list, uint32_t mask);
// Pulls the trigger of every slot of the mask that is ready (enabled).
void WeaponMask_Fire(HardpointList* list, uint32_t mask);

// The create functions of the three processes (six names) and two tasks, and the weapon-mask
// entries of the unit services.
void Ai_InstallSupportProcesses();
