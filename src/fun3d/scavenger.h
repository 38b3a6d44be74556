// The scavenger: the hover craft that gathers scrap, the team's building currency. It carries a
// small hold of scrap; a scoop cycle, started like a deploy, sucks up one piece lying within 5
// units or, with nothing there and scrap aboard, unloads the whole hold into the team's stock at
// a silo or a deployed recycler within 40 units. The unit AI drives it through the scavenge
// order and the scoop request; the user's own scavenger picks up whatever scrap lies near it.
#pragma once
#include <cstdint>

#include "fun3d/hovercraft.h"

// Definition keys of the scavenger class.
constexpr uint32_t kOdfScrapCapacity = 0x0005424Eu;
constexpr uint32_t kOdfPickupSound = 0xC7620108u;

// The scoop's state lives in the craft's deploy word, so that the unit AI's deploy requests and
// deployed test drive it.
enum ScavengerScoopState : int32_t { kScoopIdle = 0, kScoopLowering = 1, kScoopHolding = 2, kScoopRaising = 3 };

// Reaches (squared ground distances) and the scoop's hold time.
constexpr float kScavengerScrapReach2 = 25.0f;
constexpr float kScavengerGridReach = 20.0f;
constexpr float kScavengerDropReach2 = 1600.0f;
constexpr float kScavengerHoldTime = 1.0f;
// Saves up to this version carry no hold.
constexpr int32_t kScavengerLastVersionWithoutHold = 1038;
// The command-menu code that orders the scavenge, and the order it gives.
constexpr int32_t kScavengerMenuScavenge = 12;
constexpr int32_t kScavengerOrderScavenge = 19;

class ScavengerClass : public HoverCraftClass {
public:
    ScavengerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    ScavengerClass(ScavengerClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    int32_t scrapCapacity = 3;
    char pickupSound[kCraftTextSize] = "suck.wav";
};

class Scavenger : public HoverCraft {
public:
    Scavenger(Entity* entity, GameObjectClass* cls);
    ~Scavenger() override;

    float GetAmmoRatio() override { return GetLoadFraction(); }
    bool HandleRequest(int32_t code) override { return HandleCommand(code); }
    int32_t GetCommandForTarget(GameObject* object) override { return GetTargetAction(object); }
    void BuildCommandList() override { FillCommandList(); }
    void Update(float dt) override;
    bool Load() override;
    bool Save(FILE* stream) override;
    void SetSpeed(float target) override;
    void SetHeading(float s, float c) override;

    // The hold changes only through these: held := clamp(held +- amount, 0, capacity); an amount
    // beyond the room is cut, not refused. Each returns the new hold.
    int32_t AddScrap(int32_t amount);
    int32_t RemoveScrap(int32_t amount);
    // held / capacity (0 for a capacity of 0 or less).
    float GetLoadFraction() const;
    // Menu code 12 orders the scavenge (no target); the others are the craft's.
    bool HandleCommand(int32_t code);
    int32_t GetTargetAction(GameObject* object);
    // The hover craft's menu, with the scavenge order as entry 3.
    void FillCommandList();
    // The scrap the scoop can take now, or null: for the user's own scavenger the nearest live
    // piece of the scrap grid, for any other its command target; either below 5 units on the
    // ground.
    GameObject* FindScrapInReach();
    // The team's drop-off when it stands within 40 units on the ground; null otherwise.
    GameObject* FindDropOffInReach();

    int32_t scrapCapacity = 3;
    int32_t scrapHeld = 0;
    int32_t scoopSlot = -1;
    float holdTimer = 0.0f;

private:
    void StartScoop(int32_t key);
    bool ScoopEnded() const;
    void StopScoop();
    // The scoop at the bottom: one piece taken, else the hold delivered.
    void ScoopDown();
};

// Whether the object is a scavenger (its class's signature 'SCAV').
Scavenger* Scavenger_From(GameObject* object);
