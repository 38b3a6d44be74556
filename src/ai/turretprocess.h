// The brains of the guns that fight from where they stand: the gun tower (a turret fed by a power
// plant) and the turret tank (a hover tank that deploys into a turret).
//
// A gun tower looks for enemy craft within 200 m while it is powered, attacks the nearest with
// GunTowerAttack and goes back to what it was doing when the target dies or leaves; without power
// it idles. A turret tank deploys whenever it waits and undeploys whenever it moves; an ordered
// attack runs TurretAttack (a group approach behind a leader, like the general attack), an enemy
// that comes within its reach TurretBlastAttack (firing from where it stands).
#pragma once
#include <cstdint>
#include <cstdio>

#include "ai/attacktask.h"
#include "ai/unitprocess.h"
#include "ai/unittask.h"

// The reach of a gun tower, squared (bound included).
constexpr float kGunTowerRangeSq = 40000.0f;

class GunTowerProcess : public NamedBrain<UnitProcess> {
public:
    explicit GunTowerProcess(const char* name = "GunTowerFriend") : NamedBrain(name) {}
    ~GunTowerProcess() override;

    void OnAttach() override;
    bool CheckEnemy() override;
    void StateEnter(int32_t state) override;
    void StateExit(int32_t state) override;
    void StateExecute(int32_t state) override;

    // Whether the tower holds a power source.
    bool Powered() const;
};

class GunTowerAttack : public UnitTask {
public:
    GunTowerAttack();
    GunTowerAttack(GameObject* unit, GameObject* target);
    const FactoryReg* GetFactory() const override;
    void Enter() override {}
    void Exit() override {}
    void Execute() override;
};

class TurretTankProcess : public NamedBrain<UnitProcess> {
public:
    explicit TurretTankProcess(const char* name = "TurretTankFriend") : NamedBrain(name) {}
    ~TurretTankProcess() override;

    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    void OnAttach() override;
    bool CheckEnemy() override;
    void StateEnter(int32_t state) override;
    void StateExit(int32_t state) override;
    void StateExecute(int32_t state) override;

    // The range figures from the tank's best weapon.
    void FillRanges();
    void Deploy();
    void Undeploy();

    GameObject* defendObject = nullptr;  // transient
    GameObject* enemy = nullptr;         // transient
    bool attackUser = false;
    float minRangeSq = 0.0f;
    float maxRangeSq = 22500.0f;
    float rangeFactor = 1.0f;
    uint32_t weaponMask = 0;
    float rangeRatio = 1.0f;
    float rangeRatioInv = 1.0f;
    float nextAttackTime = 0.0f;
};

// The ordered attack: the tank leads or falls in behind a leader of the same target's attackers.
class TurretAttack : public GroupAttack {
public:
    TurretAttack();
    TurretAttack(GameObject* unit, GameObject* target);
    ~TurretAttack() override;

    bool PostLoad() override;
    const FactoryReg* GetFactory() const override;
    void Enter() override;
    void Exit() override;
    void Execute() override;

    // START: straight at a near target, else behind a leader close by, else leading (only a
    // leader already leading counts, and a tie goes to the first).
    void Choose() override;

private:
    // FOLLOW and CATCH: true when the leader fights (the tank goes for the target) or is gone.
    bool LeaderEngaged() override;
};

// Fires from where it stands while nothing friendly is in its narrow cone.
class TurretBlastAttack : public UnitTask {
public:
    TurretBlastAttack();
    TurretBlastAttack(GameObject* unit, GameObject* target);
    ~TurretBlastAttack() override;

    const FactoryReg* GetFactory() const override;
    void Enter() override;
    void Exit() override;
    void Execute() override;
};

// The create functions of the two processes (four names) and three tasks in the factory table.
void Ai_InstallTurretProcesses();
