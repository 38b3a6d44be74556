// The scavenger's brain. ScavengerProcess turns orders into states (go, follow, rescue, repair,
// cash out, gather) and keeps the scavenger gathering whenever it has nothing else to do; it
// backs off home when hit far from it. The gathering cycle is RecycleTask: find scrap the team
// has seen and nobody of the team is fetching, drive to it and scoop it up (ScavGotoScrap),
// deliver a full hold to the team's silo or deployed recycler (ScavGotoDrop), and fetch repairs
// at a nearby depot when badly hurt (ScavGotoRepair). ScavengerFriend and ScavengerEnemy behave
// the same.
#pragma once
#include <cstdint>

#include "ai/gototask.h"
#include "ai/orderbrain.h"
#include "ai/unittask.h"
#include "core/linklist.h"
#include "core/mathlib.h"

class PhaseHook;

enum ScavengerProcessState : int32_t {
    kScavStart = 0,
    kScavWait,
    kScavGoto,
    kScavFollow,
    kScavRecycle,
    kScavRepair,
    kScavRescue,
    kScavRetreat,
    kScavCashOut,
    kScavNoState,  // 9: no change pending
};
// "START" .. "NO_STATE"; null outside 0..9.
const char* ScavengerProcess_StateName(int32_t state);

enum RecycleTaskState : int32_t {
    kRecycleStart = 0,
    kRecycleLookingForScrap,
    kRecycleGotoScrap,
    kRecycleGotoRecycler,
    kRecycleGotoRepair,
    kRecycleWait,
    kRecycleDone,
    kRecycleStuck,
    kRecycleNoState,  // 8: no change pending
};
// "START" .. "NO_STATE"; null outside 0..8.
const char* RecycleTask_StateName(int32_t state);

// Reaches and times of the brain (squared ground distances where they compare squares).
constexpr float kScavFallSpeed = 5.0f;
constexpr float kScavWaitSeconds = 5.0f;
constexpr float kScavRecycleCalm = 10.0f;
constexpr float kScavHitRecent = 5.0f;
constexpr float kScavHomeNear2 = 5625.0f;  // 75 m
constexpr float kScavArrive2 = 1600.0f;    // 40 m
constexpr float kScavStayUntilOrdered = 1e30f;

class ScavengerProcess : public NamedBrain<OrderBrain> {
public:
    explicit ScavengerProcess(const char* name = "ScavengerFriend") : NamedBrain(name, kScavStart, kScavStart) {}
    ~ScavengerProcess() override;

    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    void DebugDump() override;
    void Attach(AiMission* mission, GameObject* owner) override;
    void Execute() override;

    bool CheckCommand(int32_t code) override;
    void TakeCommand() override;
    void Enter(int32_t state) override;
    void Leave(int32_t state) override;
    void Step(int32_t state) override;

    // The team's home: slot 1, else 2, else 3, else the first of 15..24, else of 5..14.
    GameObject* HomeObject() const;

    // ---- what the strategic planner asks -------------------------------------------------
    int32_t EscortCount() const { return escorts.count; }
    void AddEscort(uint32_t handle);
    // The scrap being fetched (y = -1 for none).
    Vector ScrapTarget();
    // Keeps only the escorts that still follow this scavenger (by current or pending order).
    void RefreshEscorts();

    float oldHealth = 1.0f;
    uint32_t whoHandle = 0;
    Vector where{0.0f, -1.0f, 0.0f};
    Vector lastScrap{0.0f, -1.0f, 0.0f};
    float waitTime = 0.0f;
    bool recycle = true;
    int32_t team = 0;
    Linklist escorts;  // the escorts' object handles, held as the list's values; not saved
    UnitTask* task = nullptr;
    AiTask* recycleTask = nullptr;  // the gathering task of RECYCLE (and START), when one runs

private:
    void JoinPlanner();
    void LeavePlanner();
    void DeleteTasks();
    bool joined_ = false;
};

// The gathering cycle of one scavenger.
class RecycleTask : public AiTask {
public:
    explicit RecycleTask(GameObject* scavenger = nullptr);
    ~RecycleTask() override;

    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    const FactoryReg* GetFactory() const override;
    bool IsDone() override { return curState == kRecycleDone; }
    void Update();
    void DebugDraw();

    void Enter(int32_t state);
    void Leave(int32_t state);
    void Step(int32_t state);
    // The scrap search of LOOKING_FOR_SCRAP (steps 4 to 7).
    void SearchScrap();
    // The escape from impassable ground.
    void Escape();

    GameObject* me = nullptr;
    UnitTask* subtask = nullptr;
    Vector lastScrap{0.0f, -1.0f, 0.0f};
    uint32_t scrapHandle = 0;
    uint32_t dropHandle = 0;
    int32_t curState = kRecycleStart;
    int32_t nextState = kRecycleStart;
    Vector where{};
    float nextCheck = 0.0f;
    Vector lastRecyclerPos{};
    float nextStuck = 0.0f;
    Vector lastStuck{};
    int32_t stuckState = 0;
    // The no-scrap and no-drop-off sounds of the scavenger's side (not saved).
    const char* noScrapSound = "avscavh.wav";
    const char* noDropSound = "avscavi.wav";

private:
    void ChooseSounds();
    void ReleaseClaim();
    // In GOTO_SCRAP after a load: the claim the file does not keep is made again.
    bool reclaim_ = false;
};

// Drives to a scrap piece and scoops it up; forced to arrive near scrap on impassable ground
// or when its 30 s (armed within 50 m) run out.
class ScavGotoScrap : public GoNear {
public:
    ScavGotoScrap() = default;
    ScavGotoScrap(GameObject* scavenger, GameObject* scrap);
    const FactoryReg* GetFactory() const override;
    bool Load() override;
    bool Save(FILE* stream) override;
    bool Refresh() override;
    bool OnNear() override;

    bool armed = false;
    float deadline = 0.0f;
};

// Drives to the drop-off and hands over the hold.
class ScavGotoDrop : public GoNear {
public:
    ScavGotoDrop() = default;
    ScavGotoDrop(GameObject* scavenger, GameObject* drop);
    const FactoryReg* GetFactory() const override;
    bool OnNear() override;
};

// Drives to a repair depot and waits there until nearly repaired.
class ScavGotoRepair : public GoNear {
public:
    ScavGotoRepair() = default;
    ScavGotoRepair(GameObject* scavenger, GameObject* depot);
    const FactoryReg* GetFactory() const override;
    bool OnNear() override;
};

// The per-team flags of the sounds: scrapFound (a scavenger of the team claimed scrap) and
// dropFound (one found a drop-off). The sound of running out plays once per team until the
// flag is set again.
bool Scavenge_ScrapFound(int32_t team);
bool Scavenge_DropFound(int32_t team);
// Every flag set (what the registry member does at start-up and after a load).
void Scavenge_SetAllFlags();
// The registry member "RecycleScavengeTasks".
PhaseHook& RecycleScavengeTasks_Member();

// The scrap value a scavenger takes from a piece, and the piece removed (on this machine, or
// withdrawn from the machine that owns it); nothing when the piece is already gone.
void Scavenge_TakeScrap(GameObject* scavenger, GameObject* scrap);

// The create functions of the brains and tasks in the factory table.
void Ai_InstallScavengerProcesses();
