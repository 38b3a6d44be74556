// The general combat tasks a unit process hands its craft, and the record that lets several
// attackers of one target work together.
//
// Every attacked target has one AttackRecord in the global AttackRegistry: the units attacking
// it, in the order they joined, with the task each runs. An AttackTask far from its target looks
// in that record for a leader close by and falls in behind it; without one it leads, stops short
// of the target and waits for the followers still catching up. Near the target the task closes
// in, strafes, stands, flees and blasts. A HuntTask roams from one seen enemy to the next (or to
// random points); a DefendTask wanders round a protected object.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ai/gototask.h"
#include "ai/unitroster.h"
#include "ai/unittask.h"

class GameObject;

struct AttackEntry {
    GameObject* attacker;
    UnitTask* task;
};

// The roster of one target: IndexOf (how many entries are ahead of an attacker, the count when
// it is absent), Count and the entries come with the roster.
class AttackRecord : public UnitRoster<AttackEntry, &AttackEntry::attacker> {
public:
    using Entry = AttackEntry;
    explicit AttackRecord(uint32_t target = 0) : targetHandle(target) {}
    // Appends the pair; the first attacker sets the base bearing from the target to it.
    void Add(GameObject* attacker, UnitTask* task);
    // Removes the attacker's entry. A record left empty leaves the registry and is deleted:
    // true then (the record is gone).
    bool Remove(GameObject* attacker);
    // The entry just ahead of the attacker's own; null when it is first or absent.
    const Entry* Previous(const GameObject* attacker) const;
    // The task's place behind the leader among the entries following it (stuck, following or
    // catching up); a task not counted yet takes the last place.
    void FormationSlot(uint32_t leaderHandle, const UnitTask* task, float* side, float* along) const;

    float baseBearing = 0.0f;
    uint32_t targetHandle = 0;
};

// The record of the target; a new empty one joins the registry when it has none.
AttackRecord* AttackRegistry_Get(GameObject* target);
// The target's record with the attacker and its task added at its end (a task taking up, or after
// a load taking up again, its place among the target's attackers).
AttackRecord* AttackRegistry_Join(GameObject* target, GameObject* attacker, UnitTask* task);
const std::vector<AttackRecord*>& AttackRegistry();
// Every record deleted (the tests' reset; the tasks that held them must be gone).
void AttackRegistry_Reset();

// The base of the attacks that gather behind a leader (the general attack and the turret
// tank's): the target's record, the ranges and the steps they share. A new kind of group
// attack builds on it.
class GroupAttack : public UnitTask {
public:
    // Leaves the target's record (the kind has left its state first).
    ~GroupAttack() override;

    // The ranges, the kind's own fields (SaveOwn, LoadOwn), then the unit task's.
    bool Load() override;
    bool Save(FILE* stream) override;

    // START: straight at a near target, else behind a leader within 150 m, else leading. With
    // `eager`, a task about to lead counts as a leader and the last of equally near leaders wins;
    // without it only a leading task counts and the first wins.
    void ChooseLeader(bool eager);
    // FOLLOW and CATCH: true when the state was decided: the leader is lost (START again) or its
    // task is in a state `fights` names (the unit goes for the target itself).
    bool LeaderEngagedBy(bool (*fights)(int32_t state));
    // The kind's own test of the above.
    virtual bool LeaderEngaged() = 0;
    // START: the kind's choice between going straight, following and leading (ChooseLeader).
    virtual void Choose() = 0;
    // The entry every group attack shares: the approach states, START (Choose) and FOLLOW (the
    // formation place). False for the others: the kind enters its fight states itself.
    bool EnterApproachOrForm();
    // The exit every group attack shares: the approach states end theirs; leaving a state that
    // `fights` names for one it does not lets go of the trigger. The wished direction is cleared.
    void ExitState(bool (*fights)(int32_t state));
    // The counter weapon turned on the target while the target lives.
    void Countermeasures();
    // The states every group attack steps alike: GOTO (replanning on targetAt), STUCK, FOLLOW
    // (behind `leader`) and ATTACK. False for the others.
    bool StepApproach(const Vector& at, const Vector& targetAt, GameObject* leader);
    // FOLLOW entry: the place behind the leader from the number of its followers; without the
    // leader or the record, 3 m to the side and 30 m behind.
    void TakeFormationSlot();
    // After a load: back among the target's attackers (a target that is gone gives no record;
    // the task finishes on its next frame).
    void Rejoin();
    // Whether the attacker just ahead in the record stands within 5 m (the unit sidesteps).
    bool AheadTooClose();
    // The line-of-fire test of this frame, kept in lineOfFire.
    bool Sight();
    // GOTO: blast once the target is in sight, recover when stuck, plan again when the target
    // (at targetAt) left the go-to point or the point is reached, else take the next plan point.
    void GotoStep(bool inSight, const Vector& at, const Vector& targetAt);
    // FOLLOW, once the leader is not engaged: catch up when it is over 100 m away, recover when
    // stuck, else keep the formation place.
    void KeepUp(const Vector& at, GameObject* leader);
    // CATCH's drive: the plan's next point, boosting while the throttle is full.
    void CatchUpDrive();
    // The shot of the frame when the target is in sight, after a sidestep from an attacker close
    // ahead or from a friend in the way (built up by 0.25 a frame, or held at 0.25 when not
    // `buildUp`), then the counter weapon's step.
    void FireControl(bool buildUp);

    float attackRangeSq = 102400.0f;
    float waitRangeSq = 136900.0f;
    AttackRecord* record = nullptr;  // not saved: found again from the target after a load

protected:
    // The loader's empty task.
    GroupAttack();
    // Against the target, joining its record; none gives a finished task.
    GroupAttack(GameObject* unit, GameObject* target);
    virtual bool SaveOwn(FILE*) { return true; }
    virtual bool LoadOwn() { return true; }
};

class AttackTask : public GroupAttack {
public:
    AttackTask();
    AttackTask(GameObject* unit, GameObject* target);
    ~AttackTask() override;

    bool PostLoad() override;
    const FactoryReg* GetFactory() const override;
    void Enter() override;
    void Exit() override;
    void Execute() override;

    // START: straight at a near target, else behind a leader close by, else leading.
    void Choose() override;
    // FOLLOW and CATCH: true when the state was decided because the leader engaged or is lost.
    bool LeaderEngaged() override;
    // WAIT: true while a follower is still catching up (else the leader moves on to GOTO).
    bool FollowerCatching();

    uint32_t fleeFrom = 0;

protected:
    bool SaveOwn(FILE* stream) override;
    bool LoadOwn() override;
};

// After a load: an attack task joins its target's record again. Other tasks are left alone.
void AttackTask_Relink(UnitTask* task);

class HuntTask : public GotoTask {
public:
    HuntTask();
    // Along the route, or to the point; the first hunt point is picked at once.
    HuntTask(GameObject* unit, AiPath* route);
    HuntTask(GameObject* unit, const Vector& point);
    ~HuntTask() override = default;

    bool Load() override;
    bool Save(FILE* stream) override;
    bool PostLoad() override;
    const FactoryReg* GetFactory() const override;
    // Done when finished, or when the plan found no way (a straight line instead).
    bool IsDone() override;

    // A new leg to a fresh hunt point; false when none was found.
    bool NewLeg();
    // The next hunt point: a seen enemy while legs are not coming too fast, else a random one.
    bool PickPoint(Vector* point);
    // A random scrap piece's position, else a random live object's.
    static bool RandomPoint(Vector* point);

    GameObject* my_craft = nullptr;
    float huntTimes[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int32_t huntCount = 0;
};

class DefendTask : public UnitTask {
public:
    DefendTask();
    DefendTask(GameObject* unit, GameObject* protectedObject);
    ~DefendTask() override;

    const FactoryReg* GetFactory() const override;
    void Enter() override;
    void Exit() override;
    void Execute() override;
    // Holds about the guard point, facing along the way to it.
    void KeepStation();
};

// The create functions of the attack, hunt and defend tasks in the factory table.
void Ai_InstallAttackTasks();
