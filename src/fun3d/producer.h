// Producers: the hover craft that deploy (on a geyser, their power source, when one is near),
// build one object at a time from a list of nine classes out of their team's scrap and pilots,
// and launch or set down what they build. The recycler, the factory and the armory are
// producers that each team keeps one of (team slots 1, 2 and 3); the armory throws what it
// builds from the lobber on its first hardpoint instead of placing it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fun3d/hovercraft.h"
#include "fun3d/particlebuffer.h"

class Geyser;

// Definition keys a producer class reads after those of the hover craft, in this order.
constexpr uint32_t kOdfRepairInterval = 0xE1BAD3B1u;
constexpr uint32_t kOdfSelfRepairAmount = 0x42756986u;
constexpr uint32_t kOdfScrapCapacityBonus = 0x92A6E0EBu;
constexpr uint32_t kOdfPilotBonus = 0x8588AF8Cu;
constexpr uint32_t kOdfBuildListPrefix = 0xF1915444u;  // continued over the digit 1..9
constexpr uint32_t kOdfBuildEffectSound = 0x29AFB604u;
constexpr uint32_t kOdfBuildCompleteSound = 0xA8198EE3u;
// The armory's four extra lists, each continued over the digit 1..9.
constexpr uint32_t kOdfArmoryListPrefix[4] = {0x4549B5D3u, 0xAE0B29D6u, 0xD238F033u, 0xE01161FFu};

constexpr int kBuildListSize = 9;
constexpr int kBuildEffectSpotMax = 8;
constexpr int32_t kEntityTypeBuildEffectSpot = 70;
constexpr int32_t kEntityTypeSpawnSpot = 74;
// A producer finds and keeps a geyser within this ground distance.
constexpr float kPowerSourceRange = 10.0f;
// The launch speed of a craft product, along the turned front of the spawn spot.
constexpr float kProductLaunchSpeed = 25.0f;
// An armory's throw leaves this long after the order.
constexpr float kArmorySendDelay = 0.35f;

// The deploy state word of a producer (Craft::deployState).
enum ProducerState : int32_t { kProducerMobile = 0, kProducerDeploying = 1, kProducerDeployed = 2, kProducerUndeploying = 3 };

// Menu and command codes a producer places and maps.
enum ProducerCode : int32_t {
    kProducerCodeFollow = 1,
    kProducerCodeDeploy = 3,
    kProducerCodeScrap = 8,
    kProducerCodeCancel = 23,
    kProducerCodeStop = 11,
    kProducerPendingUndeploy = 2,
    kProducerPendingDeploy = 7,
    kProducerPendingStop = 16,
    kProducerPendingBuild = 21,
};

class ProducerClass : public HoverCraftClass {
public:
    // A prototype: the hover height defaults to 3.
    ProducerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    // Reads the hover craft's keys, then the producer's; the build list's names are found at
    // once (a network game may drop barracks and comm towers).
    ProducerClass(ProducerClass* prototype, const char* name);

    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    float deployTime = 5.0f;
    float undeployTime = 5.0f;
    float repairInterval = 1.0f;
    int32_t repairAmount = 100;
    int32_t scrapCapacityBonus = 10;
    int32_t pilotBonus = 0;
    GameObjectClass* buildList[kBuildListSize] = {};
    char buildEffectSound[kCraftTextSize] = {};
    char buildCompleteSound[kCraftTextSize] = {};
};

class Producer : public HoverCraft {
public:
    Producer(Entity* entity, GameObjectClass* cls);
    ~Producer() override;
    bool IsDeployable() override { return true; }

    // ---- primary operations ---------------------------------------------------------------
    // Joining a team raises its scrap and pilot capacity by the class's bonuses (and gives the
    // pilots); leaving cancels a running build and takes the capacity back.
    void SetTeam(int32_t team) override;
    void LeaveTeam() override;
    // The build progress stands in the ratio gauge.
    float GetAmmoRatio() override { return GetBuildProgress(); }
    bool HandleRequest(int32_t code) override { return HandleCommand(code); }
    int32_t GetCommandForTarget(GameObject* object) override { return GetTargetAction(object); }
    void Update(float dt) override;
    bool Load() override;
    bool Save(FILE* stream) override;
    bool PostLoad() override;
    void BuildCommandList() override { FillCommandList(); }

    // ---- network identity -----------------------------------------------------------------
    void TearDown() override;
    float GetNetPriority(float time, float distance) override;
    void PackNetState(uint8_t* buffer, int32_t& length) override;
    void UnpackNetState(const uint8_t* data, int32_t length) override;

    // ---- the producer's own operations ----------------------------------------------------
    virtual bool HandleCommand(int32_t code);
    virtual int32_t GetTargetAction(GameObject* object);
    virtual void FillCommandList();
    // Makes the product; returns it (null when nothing was made).
    virtual GameObject* FinishBuild();
    // Where the product goes: the spawn spot moved back by the product's bounding centre.
    virtual void GetBuildMatrix(Matrix& out);

    // False when busy or when the team lacks the scrap or pilots; otherwise pays and starts.
    bool StartBuild(GameObjectClass* cls);
    // Refunds the costs and clears the job; false when idle.
    bool CancelBuild();
    bool IsReady() override;
    bool IsBuilding();
    // 1 - remaining / build time; 0 when idle.
    virtual float GetBuildProgress();
    // Keeps (or finds) a free geyser within 10 on the ground; whether one is at hand.
    bool FindPowerSource();
    // Pushes enemy craft, producers and people out of the deployed producer's box.
    void EjectIntruders();
    void UpdateBuild(float dt);

    ProducerState State() const { return static_cast<ProducerState>(deployState); }
    // The held geyser (null when the handle no longer names one).
    Geyser* HeldGeyser() const;

    // ---- fields ---------------------------------------------------------------------------
    float deployTime = 5.0f;
    float undeployTime = 5.0f;
    float repairInterval = 1.0f;
    int32_t repairAmount = 100;
    GameObjectClass* const* buildList = nullptr;
    GameObjectClass* job = nullptr;
    float buildRemaining = 0.0f;
    uint8_t deploysToWork = 1;
    uint8_t needsPower = 1;
    uint32_t powerHandle = 0;
    Geyser* powerSource = nullptr;
    int32_t deployAnimSlot = -1;
    float delayTimer = kNeverTime;
    float nextRepair = 0.0f;
    int32_t effectState = 0;
    Entity* effectSpots[kBuildEffectSpotMax] = {};
    int32_t effectSpotCount = 0;
    float effectClock = 0.0f;
    ParticleKind effectKind{};
    Entity* spawnSpots[2] = {};  // GS1, GS2

protected:
    const ProducerClass* ProducerKind() const;
    // Whether the team can pay for the class now and, for a class with a slot range, has room.
    bool CanBuildNow(const GameObjectClass* cls);
    // Entries first..last of the menu from the list (off unless `live`, then by CanBuildNow).
    void FillClassEntries(int first, GameObjectClass* const* list, int count, bool live);
    void StartAnimation(int32_t key);
    void StopAnimation();
    void RefreshFootprint();
    void Settle(float dt, bool undeploying);
    // Two half steps of the acceleration and spin around the craft's motion step.
    void MotionStep(float dt, const Vector& accel, const Vector& spin);
    void PinToGround();
    void RunBuildEffect(float dt);
    void Flatten(const GameObjectClass* cls, const Matrix& m);
    GameObject* loadedPower_ = nullptr;
};

class RecyclerClass : public ProducerClass {
public:
    using ProducerClass::ProducerClass;
    RecyclerClass(RecyclerClass* prototype, const char* name) : ProducerClass(prototype, name) {}
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;
};

class Recycler : public Producer {
public:
    Recycler(Entity* entity, GameObjectClass* cls) : Producer(entity, cls) {}
    void LeaveTeam() override;
    void Update(float dt) override;
    bool Load() override;
    bool Save(FILE* stream) override;
    bool PostLoad() override;
    // Lets go of a held drop-off (the table's reference).
    void ReleaseDropoff();

    int32_t dropoffIndex = -1;

private:
    GameObject* loadedDropoff_ = nullptr;
};

class FactoryClass : public ProducerClass {
public:
    using ProducerClass::ProducerClass;
    FactoryClass(FactoryClass* prototype, const char* name) : ProducerClass(prototype, name) {}
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;
};

class Factory : public Producer {
public:
    using Producer::Producer;
};

class ArmoryClass : public ProducerClass {
public:
    using ProducerClass::ProducerClass;
    // The producer keys, then the four extra lists (the third may drop "apspln" and "spspln" in a
    // network game).
    ArmoryClass(ArmoryClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    GameObjectClass* pages[4][kBuildListSize] = {};
};

// The armory menu's pages: the main list, then the four extra lists.
enum ArmoryMenuPage : int32_t { kArmoryPageMain = 0, kArmoryPage1, kArmoryPage2, kArmoryPage3, kArmoryPage4 };

class Armory : public Producer {
public:
    Armory(Entity* entity, GameObjectClass* cls);

    void OnNoticeB() override { ResetMenu(); }
    int32_t GetSelfCommand(const Vector&) override { return GetClassAction(); }
    bool HandleCommand(int32_t code) override;
    int32_t GetTargetAction(GameObject* object) override;
    void FillCommandList() override;
    GameObject* FinishBuild() override;

    void ResetMenu();
    int32_t GetClassAction();
    // Starts a throw of the class at the position; false without a position, a weapon list or
    // an enabled weapon (the armory is not deployed), or when the build cannot start.
    bool SendTo(GameObjectClass* cls, const Vector* position);

    GameObjectClass* ammoClass = nullptr;
    GameObjectClass* repairClass = nullptr;
    ArmoryMenuPage page = kArmoryPageMain;
    GameObjectClass* const* pages[4] = {};
    Vector targetPosition{};
};

// The prototype of a producer kind ("producer", "recycler", "factory", "armory"); null for
// another label.
GameObjectClass* Producer_MakePrototype(const char* label, uint32_t signature, int32_t category);
// The particle kind of the build effect (shared; the effects code sets it).
ParticleKind& ParticleKind_BuildEffect();
// The build effect's particle kind back to its start.
void Producer_Reset();
