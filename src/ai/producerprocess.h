// The brains of the producers: the recycler and the mobile factory (RecyclerProcess and its
// kinds) and the armory (ArmoryProcess). Orders become states: go, follow, pick up, go to a
// geyser, recycle, stop, build (the armory: launch a supply pod). A producer waiting near a free
// geyser deploys on it; a computer-side one without a geyser in reach drives to the nearest free
// one. Building itself, its timer and the launch of the product belong to the producer object;
// these processes only start and cancel builds and report them by radio.
//
// Each state holds at most one unit task, made on entry and deleted on exit. A state whose task
// could not be made (no route, no target) counts it as done and falls back to WAIT on its next
// step: a missing task is never stepped.
#pragma once
#include <cstdint>
#include <cstdio>

#include "ai/orderbrain.h"
#include "core/mathlib.h"

class AiPath;
class GameObjectClass;
class UnitTask;

enum ProducerProcessState : int32_t {
    kProducerStart = 0,
    kProducerPickup,
    kProducerDeploy,
    kProducerWait,
    kProducerGoto,
    kProducerFollow,
    kProducerBuild,  // the armory's LAUNCH
    kProducerRecycle,
    kProducerGotoGeyser,
    kProducerStateCount
};
constexpr int32_t kArmoryLaunch = kProducerBuild;

// "START" .. "GOTO_GEYSER" (state 6 is "BUILD"); null outside 0..8.
const char* RecyclerProcess_StateName(int32_t state);
// The armory's names: state 6 is "LAUNCH".
const char* ArmoryProcess_StateName(int32_t state);

// A producer hands itself over for recycling within this ground distance of its drop-off.
constexpr float kProducerRecycleRange = 40.0f;
// On entering WAIT a craft rising faster than this coasts instead of sitting.
constexpr float kProducerCoastSpeed = 10.0f;

class RecyclerProcess : public OrderBrain {
public:
    RecyclerProcess() : OrderBrain(kProducerStart, kProducerWait) {}
    // Leaves the current state (its task goes) and lets go of a route it owns.
    ~RecyclerProcess() override;

    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    void DebugDump() override;
    void Attach(AiMission* mission, GameObject* owner) override;
    void Execute() override;

    bool CheckCommand(int32_t code) override;
    void TakeCommand() override;
    // The state entered, left and stepped is always the current one.
    void Enter(int32_t state) override;
    void Leave(int32_t state) override;
    void Step(int32_t state) override;
    // The states only the recycler's kinds step: BUILD and the sitting ones.
    void StepOwn();
    // Deploys when a power source is in reach (next state DEPLOY); otherwise next state WAIT and
    // false.
    bool TryDeploy();
    virtual void OnAttach() {}
    // The WAIT entry: the kinds differ here.
    virtual void OnWait() = 0;
    virtual void DropTask();
    // Makes a sit task when there is none, then steps the task.
    virtual void SitStep();

    bool release = false;     // the process owns `where`
    AiPath* where = nullptr;  // the route of a GO order
    uint32_t whoHandle = 0;   // the target of a GO or FOLLOW order
    float lastHit = 0.0f;     // kept for the saved form
    UnitTask* task = nullptr;
    GameObjectClass* classToBuild = nullptr;
    int32_t spare = 0;            // not saved
    bool inTransition = false;    // not saved
    bool wasInTransition = true;  // not saved

protected:
    // A sit task, or a coast task while the craft rises faster than kProducerCoastSpeed.
    void SitOrCoast();
    // WAIT's entry of the recycler's and the factory's kinds: deploy where power is in reach and
    // sit (the enemy kinds sit first, and head for a geyser when there is no power).
    void WaitEnter(bool enemy);
    // The fields the kinds write ahead of the base's, and their readers.
    virtual bool SaveExtra(FILE*) { return true; }
    virtual bool LoadExtra() { return true; }
};

// The recycler's own brains, "RecyclerFriend" and "RecyclerEnemy": they save five fields of their
// own ahead of the base's, which the producer logic never reads.
class RecyclerBrain : public RecyclerProcess {
public:
    explicit RecyclerBrain(bool enemy = false) : enemy_(enemy) {}
    const FactoryReg* GetFactory() const override;
    void OnWait() override;

    uint8_t fWhat[4] = {};
    int32_t lastHitCount = 0;
    float attacked = 0.0f;
    float waitToSetup = 0.0f;

protected:
    bool SaveExtra(FILE* stream) override;
    bool LoadExtra() override;

private:
    bool enemy_;
};

// The mobile factory's brains, "MUFFriend" and "MUFEnemy": the recycler's behaviour and saved form
// without the five extra fields.
class FactoryProcess : public RecyclerProcess {
public:
    explicit FactoryProcess(bool enemy = false) : enemy_(enemy) {}
    const FactoryReg* GetFactory() const override;
    void OnWait() override;

private:
    bool enemy_;
};

// The armory's brain, "SLFFriend" and "SLFEnemy" (which differ only when no power source is in
// reach: the enemy one drives to the nearest free geyser).
class ArmoryProcess : public OrderBrain {
public:
    explicit ArmoryProcess(bool enemy = false) : OrderBrain(kProducerStart, kProducerWait), enemy_(enemy) {}
    ~ArmoryProcess() override;

    const FactoryReg* GetFactory() const override;
    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    void DebugDump() override;
    void Attach(AiMission* mission, GameObject* owner) override;
    void Execute() override;

    bool CheckCommand(int32_t code) override;
    void TakeCommand() override;
    // The state entered, left and stepped is always the current one.
    void Enter(int32_t state) override;
    void Leave(int32_t state) override;
    void Step(int32_t state) override;
    // TryDeploy, then a coast or sit task; the enemy kind heads for a geyser when it failed.
    virtual void DeployEnter();
    bool TryDeploy();
    void DropTask();
    void SitStep();

    bool release = false;
    AiPath* where = nullptr;
    uint32_t whoHandle = 0;
    UnitTask* task = nullptr;
    GameObjectClass* buildCfg = nullptr;
    int32_t scratch = 0;  // not saved
    Vector pos{};         // where the last launch aimed
    bool isInTransition = false;
    bool wasInTransition = true;

private:
    bool enemy_;
};

// The create functions of the six producer brains in the factory table.
void Ai_InstallProducerProcesses();
