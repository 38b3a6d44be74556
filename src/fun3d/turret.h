// Turrets and turret tanks. A turret is a gun emplacement that never drives: it stands on the
// floor, levels itself toward the floor's slope, turns its head from the steering control and
// raises its guns from the pitch control. While an allied power plant reaches it, its ammunition
// stays full and it marks a circle of its team's path occupancy grids. A turret tank is a hover
// craft that settles into such a turret wherever it is asked to deploy, fires only while deployed
// and lifts off again on a second request. Both turn their head and guns through one turret step.
#pragma once
#include <cstdint>

#include "fun3d/craft.h"
#include "fun3d/hovercraft.h"

// Model parts of a turret: type 65, told apart by the seventh character of the name.
constexpr int32_t kEntityTypeTurretPart = 65;
constexpr int kTurretGunMax = 4;
// The circle a powered turret marks, and the one a deployed turret tank marks.
constexpr float kTurretPowerRadius = 200.0f;
constexpr float kTurretTankMarkRadius = 150.0f;

// Definition keys.
constexpr uint32_t kOdfTurretTurnRate = 0x06D06FA2u;
constexpr uint32_t kOdfTurretLevelStiffness = 0x0B8ADD2Au;
constexpr uint32_t kOdfTurretLevelDamping = 0x473D5031u;
constexpr uint32_t kOdfTurretFourth = 0xDD47602Du;

// The head and the guns of a turret model.
struct TurretParts {
    Entity* head = nullptr;
    Entity* guns[kTurretGunMax] = {};
    int gunCount = 0;
};
// Walks the entity and its descendants, children before the next sibling: a 'X' part is a gun
// (the first four only), the last 'Y' part the head; a part with another letter is reported
// and ignored.
TurretParts Turret_FindParts(Entity* root);

// What differs between the turret and the tank in the shared step.
struct TurretStepValues {
    float levelStiffness = 10.0f;
    float levelDamping = 3.0f;
    float turnRate = 2.0f;
    bool tiltOnly = false;  // the integration turns about x and z only
};
// Turns the entity about its own vertical axis by the angle. With a head, every direct child is
// turned back (it keeps its place in the world) and the head alone turned by the angle.
void Turret_Yaw(Entity* entity, Entity* head, float angle);
// Turns each gun part about x toward the pitch a = -0.5 x pitch control at a gain of 5 a second.
// Returns the magnitude of the last turn.
float Turret_PitchGuns(const TurretParts& parts, float pitchControl, float dt);
// The floor, the levelling, the integration, the yaw and the gun pitch of one frame, and the
// linear motion zeroed. Returns whether a head or gun part was moved.
bool Turret_Step(Craft& craft, const TurretParts& parts, float& lastYawRate, const TurretStepValues& values, float dt);
// The weapon aim of a turret: with gun parts each mount points along its gun, else the mounts
// pitch by half the pitch control (less the front's slope while the craft levels with the world).
void Turret_AimWeapons(Craft& craft, int gunCount);

// The turret's network record ahead of the craft's: spin (6), two controls, a flag byte and a
// zero pad byte.
constexpr int32_t kTurretNetStateSize = 10;
// The tank's: the state and flag byte and the health byte (then a hover craft's record while
// undeployed).
constexpr int32_t kTurretTankNetStateSize = 2;
// The tank's state codes on the wire, by deploy state (peers rely on them).
constexpr uint8_t kTurretTankWireState[4] = {3, 1, 2, 0};
// Saves of this version and older carry no turret-tank fields.
constexpr int32_t kTurretTankOldSave = 1000;

class TurretClass : public CraftClass {
public:
    // The prototype: "turret" 'TURR' category 6, team slots 80 to 89.
    TurretClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    TurretClass(TurretClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    float turnRate = 2.0f;
    float levelStiffness = 10.0f;
    float levelDamping = 3.0f;
    float fourthValue = 0.2f;  // read and kept; no turret operation uses it
};

class Turret : public Craft {
public:
    Turret(Entity* entity, GameObjectClass* cls);
    ~Turret() override;

    void LeaveTeam() override;
    bool HasPilot() override { return false; }
    int32_t GetCommandForTarget(GameObject*) override { return 0; }
    void Update(float dt) override;
    void BuildCommandList() override;
    void SetSpeed(float) override {}
    float GetAimAngle() override { return 0.0f; }
    bool StopReversing() override { return false; }
    void UpdateWeaponAim(float dt) override;
    void SetPerformance(float factor) override;

    float GetNetPriority(float time, float distance) override;
    void PackNetState(uint8_t* buffer, int32_t& length) override;
    void UnpackNetState(const uint8_t* data, int32_t length) override;

    TurretClass* Class() const;
    // The allied power plant that reaches the turret: the current one while it lives and stays
    // in range, else the first in the plant list; 0 when none.
    uint32_t FindPower();

    float turnRate = 2.0f;
    float levelStiffness = 10.0f;
    float levelDamping = 3.0f;
    float fourthValue = 0.2f;
    TurretParts parts;
    uint32_t powerPlant = 0;
    float lastYawRate = 0.0f;
    int32_t markedTeam = 0;
    float markX = 0.0f, markZ = 0.0f;

private:
    void Unmark();
};

class TurretTankClass : public HoverCraftClass {
public:
    // The prototype: "turrettank" 'TTNK', team slots 15 to 24.
    TurretTankClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory);
    TurretTankClass(TurretTankClass* prototype, const char* name);
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;

    float turnRate = 2.0f;
    float deployTime = 5.0f;
    float undeployTime = 5.0f;
};

enum TurretTankState : int32_t { kTankUndeployed = 0, kTankDeploying = 1, kTankDeployed = 2, kTankUndeploying = 3 };

class TurretTank : public HoverCraft {
public:
    TurretTank(Entity* entity, GameObjectClass* cls);
    ~TurretTank() override;

    void LeaveTeam() override;
    bool HasPilot() override;
    bool IsDeployable() override { return true; }
    bool HandleRequest(int32_t code) override;
    int32_t GetCommandForTarget(GameObject* other) override;
    void Update(float dt) override;
    bool Load() override;
    bool Save(FILE* stream) override;
    void BuildCommandList() override;
    void UpdateWeaponAim(float dt) override;
    void SetPerformance(float factor) override;

    float GetNetPriority(float time, float distance) override;
    void PackNetState(uint8_t* buffer, int32_t& length) override;
    void UnpackNetState(const uint8_t* data, int32_t length) override;

    TurretTankClass* Class() const;
    // The occupancy marks of the deployed tank: a circle of 150 and the square of its collision
    // radius for its team (nothing when they are already its team's).
    void MarkDeployed();
    void RemoveMarks();

    float turnRate = 2.0f;
    float deployTime = 5.0f;
    float undeployTime = 5.0f;
    int32_t deployRequest = 0;
    int animSlot = -1;
    float deployTimer = -1e30f;
    TurretParts parts;
    uint8_t headCentred = 1;
    float lastYawRate = 0.0f;
    int32_t markedTeam = 0;
    float markX = 0.0f, markZ = 0.0f;
    // The hover step's last gun turn while the head centres.
    float lastGunTurn = 0.0f;

private:
    void StartAnimation(int32_t key);
    void HoverStep(float dt);
    void CentreHead(float dt);
};

// The turret and turret-tank prototypes for the kind table (null for another label).
GameObjectClass* Turret_MakePrototype(const char* label, uint32_t signature, int32_t category);
