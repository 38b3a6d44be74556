// Four support craft that differ from their bases mainly in their class values, their command
// menu and one special order.
//
// The APC carries soldiers. Its deploy word is its drop machine: 0 loaded, 1 dropping (one
// soldier out of the rear each drop interval), 2 empty, 3 returning (back to 0, where it takes
// soldiers aboard again from its team's recycler or barracks within its pick-up range). The
// howitzer is a turret tank with a menu of its own. The mine layer turns the "lay mines" menu
// code into its order; the wingman turns "hunt" and "formation" into orders on the user's craft.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fun3d/hovercraft.h"
#include "fun3d/turret.h"

// Definition keys of the APC (the deploy and undeploy times are the craft's kOdfDeployTime and
// kOdfUndeployTime).
constexpr uint32_t kOdfApcSoldierCount = 0x1EE0B4C4u;
constexpr uint32_t kOdfApcDropInterval = 0xE28BF4C8u;
constexpr uint32_t kOdfApcSoldierClass = 0x9C6F5EDDu;
constexpr uint32_t kOdfApcPickupRange = 0x1D0683F1u;
constexpr uint32_t kOdfApcReloadInterval = 0x282BD2CBu;
constexpr uint32_t kOdfApcEmptyWait = 0xCAFC923Bu;
// The mine layer's three values.
constexpr uint32_t kOdfMineLayerValues[3] = {0x5CB1A709u, 0x341E56E4u, 0xFEA35BCAu};

enum ApcState : int32_t { kApcLoaded = 0, kApcDropping = 1, kApcEmpty = 2, kApcReturning = 3 };

// Without a soldier source in reach the APC looks again after this long.
constexpr float kApcReloadRetry = 0.2f;
// A dropped soldier leaves with the APC's velocity plus this, in the APC's frame.
constexpr Vector kApcDropKick{0.0f, 5.0f, 5.0f};
// The APC's own part of its network state: the state byte ahead of the hover craft's record.
constexpr int32_t kApcNetStateSize = 1;

class APCClass : public HoverCraftClass {
public:
    // The prototype: "apc" 'APC\0', team slots 5 to 14.
    APCClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    APCClass(APCClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    // Read and kept; no APC operation uses them.
    float deployTime = 5.0f;
    float undeployTime = 5.0f;
    int32_t soldierCount = 1;
    float dropInterval = 0.2f;
    char soldierName[kClassNameSize + 1] = {};
    GameObjectClass* soldierClass = nullptr;  // null when the name finds no class
    float pickupRange = 50.0f;
    float reloadInterval = 0.0f;
    float emptyWait = 5.0f;
};

class APC : public HoverCraft {
public:
    APC(Entity* entity, GameObjectClass* cls);

    int32_t GetCommandForTarget(GameObject* other) override;
    void Update(float dt) override;
    bool Load() override;
    bool Save(FILE* stream) override;
    void BuildCommandList() override;
    void PackNetState(uint8_t* buffer, int32_t& length) override;
    void UnpackNetState(const uint8_t* data, int32_t length) override;

    APCClass* Class() const;
    // Soldiers aboard := the class's count.
    void Reload();
    bool IsFull() const;
    // Soldiers aboard over the class's count (0 for a count of 0 or less).
    float LoadRatio() const;
    // The team's soldier source within the pick-up range: the slot-1 object, else the first of
    // slots 75..79; null for none.
    GameObject* FindSoldierSource() const;
    // One soldier out of the rear, ordered against the APC's target; null when none could be
    // built (no class, a full pool) or the APC is another machine's.
    GameObject* DropSoldier();

    int32_t soldierCount = 0;
    float dropTimer = 0.0f;
    float reloadTimer = 0.0f;
};

// Whether the object is an APC with its full count aboard (false for any other object).
bool APC_IsFull(const GameObject* object);
// The soldiers aboard an APC (0 for any other object).
int32_t APC_SoldierCount(const GameObject* object);

// Saves older than this carry no turret-tank fields for a howitzer.
constexpr int32_t kHowitzerTurretSave = 1020;

class HowitzerClass : public TurretTankClass {
public:
    // The prototype: "howitzer" 'HWTZ', team slots 15 to 24.
    HowitzerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    HowitzerClass(HowitzerClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;
};

class Howitzer : public TurretTank {
public:
    Howitzer(Entity* entity, GameObjectClass* cls);
    int32_t GetCommandForTarget(GameObject* other) override;
    bool Load() override;
    void BuildCommandList() override;
};

class MineLayerClass : public HoverCraftClass {
public:
    // The prototype: "minelayer" 'MLYR', team slots 15 to 24.
    MineLayerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    MineLayerClass(MineLayerClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    // Read and kept; no operation of the craft uses them.
    float values[3] = {100.0f, 20.0f, 45.0f};
};

class MineLayer : public HoverCraft {
public:
    MineLayer(Entity* entity, GameObjectClass* cls);
    bool HandleRequest(int32_t code) override;
    void BuildCommandList() override;

    float values[3] = {100.0f, 20.0f, 45.0f};
};

class WingmanClass : public HoverCraftClass {
public:
    // The prototype: "wingman" 'WING', team slots 5 to 14, the hover craft's values.
    WingmanClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    WingmanClass(WingmanClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;
};

class Wingman : public HoverCraft {
public:
    Wingman(Entity* entity, GameObjectClass* cls);
    bool HandleRequest(int32_t code) override;
};

// The prototypes of the four kinds for the kind table (null for another label).
GameObjectClass* SupportCraft_MakePrototype(const char* label, uint32_t signature, int32_t category);
