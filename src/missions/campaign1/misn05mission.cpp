/*
 * Runs a protect-the-building mission as a chain of frame steps that share the b, f, h and i
 * arrays registered with the base. Step reads the clock into now_, runs StartUp once, then calls
 * the stages in a fixed order: first pair, mines, groups, approach, raid, ends. Times in f are
 * absolute game seconds compared with now_; huge values such as 1e8 or 1e14 keep a stage waiting
 * until another stage sets a real time. The approach voice sets the group times, the death of
 * every group opens a 45 s raid window, and each raid schedules the follow-ups. The mission is won
 * once every group and follow-up counts as built and all their craft are dead; it is lost when
 * either the recycler or the building dies.
 */
#include "missions/campaign1/misn05mission.h"

#include <cstdio>
#include <utility>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/planner.h"
#include "missions/campaignhelp.h"
#include "missions/scriptstate.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/random.h"

namespace {

using M = Misn05Mission;

constexpr const char* kBuildingLabel = "oblema110_m4qbuilding";

// The nine settings of team 2's plan held every step: no building defence, perimeter or escort
// goals of its own, and forces for them it never gathers.
constexpr std::pair<const char*, int32_t> kPlanSettings[9] = {
    {"defend_buildings_priority", 0}, {"perimeter_priority", 0},         {"escort_priority", 0},
    {"min_escort_force", 100},        {"max_escort_force", 100},         {"min_perimeter_force", 100},
    {"max_perimeter_force", 100},     {"max_building_defense_force", 100}, {"min_building_defense_force", 100},
};

// Where each turret goes: turrets 1 to 4 of groups A and B.
constexpr const char* kDefendPaths[4] = {"defendrim2", "defendrim1", "defendrim3", "defendrim4"};

// The follow-up craft: each follow-up's first slot among the six, its count and classes.
struct FollowUp {
    // first is a zero-based slot from kFollowCraftFirst; only the first count entries of classes
    // are read.
    int first, count;
    const char* classes[2];
};
// The slots run on without gaps: follow-up 3 fills slots 2 and 3, follow-up 4 fills slots 4 and 5,
// six in all to match kFollowCraft.
constexpr FollowUp kFollow[4] = {{0, 1, {"svfigh"}}, {1, 1, {"svtank"}}, {2, 2, {"svfigh", "svfigh"}},
                                 {4, 2, {"svfigh", "svtank"}}};

// Turns the zero-based mine index into a one-based path name, so n = 0 gives "path_1" and n = 15
// gives "path_16"; the buffer must fit the longest name, "path_23".
const char* MinePath(int n, char* buffer, size_t size) {
    std::snprintf(buffer, size, "path_%d", n + 1);
    return buffer;
}

// True only when no handle in the range is alive, and true for a count of 0; IsAlive is still
// called for every handle because it comes before && dead. const_cast is there only because
// IsAlive takes a non-const reference.
bool AllDead(const uint32_t* handles, int count) {
    bool dead = true;
    for (int k = 0; k < count; ++k) dead = !IsAlive(const_cast<uint32_t&>(handles[k])) && dead;
    return dead;
}

}  // namespace

Misn05Mission::Misn05Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

// Looks up the same name that Missions_InstallMisn05 registers.
const FactoryReg* Misn05Mission::GetFactory() const { return Factory_Find("Misn05Mission"); }

// The start values after the defaults: the groups, the raid, the follow-ups, the info step and
// the first pair wait for times set later; the first pair may come.
void Misn05Mission::Setup() {
    // The groups stay unbuilt until Groups replaces these with the shuffled times.
    for (int k = 0; k < kGroups; ++k) f[kGroupTime + k] = 1e8f;
    // Raid also needs kRaidAllowed, so this only makes sure the window never counts as open before
    // the groups die.
    f[kRaidWindowEnd] = 1e14f;
    for (int k = 0; k < kFollowUps; ++k) f[kFollowTime + k] = 1e11f;
    // Approach overwrites this with now_ + 90 once the user reaches the building.
    f[kInfoTime] = 1e9f;
    // StartUp sets the real time; until then FirstPair cannot build.
    f[kPairTime] = 1e8f;
    b[kPairMayCome] = true;
}

// Runs from the first Step, and the remaining stages still run in that same step.
void Misn05Mission::StartUp() {
    SetScrap(1, 20);
    SetScrap(2, 20);
    h[kBuilding] = GetHandle(kBuildingLabel);
    h[kRecycler] = GetHandle("avrecy-1_recycler");
    h[kEnemyRecycler] = GetHandle("svrecy-1_recycler");
    SetAIP("misn05.aip");
    campaign::PlayVoice("misn0501.wav");
    // "path_16" keeps its unarmed time: that point never arms in a new game.
    for (int n = 0; n < kMines; ++n)
        if (n != 15) f[kMineTime + n] = now_ + 2.0f;
    // The first pair may come one second after start-up.
    f[kPairTime] = now_ + 1.0f;
    h[kCamera] = GetHandle("cam1");
    campaign::SetLabelSprite(h[kCamera], "Volcano");
    b[kRefresh] = true;
    b[kStarted] = true;
}

// Because this runs every step, settings the planner refuses before team 2's plan exists take
// effect once the plan is there.
void Misn05Mission::PlanSettings() {
    // The planner refuses them while team 2 has no plan.
    for (const auto& [key, value] : kPlanSettings) Seam_Planner().setPlanSetting(2, key, value);
}

// Posts each objective file once, with the colour set by progress: "misn0501.otf" turns green once
// reached, "misn0503.otf" is white when reached and green when marked, "misn0502.otf" is white
// when marked and green when won.
void Misn05Mission::Refresh() {
    ClearObjectives();
    auto post = [](const char* name, MissionColour colour) {
        AddObjective(name, Mission_Services().colour(colour), 8.0f);
    };
    if (b[kWon]) post("misn0502.otf", MissionColour::Green);
    if (b[kMarked]) {
        if (!b[kWon]) post("misn0502.otf", MissionColour::White);
        post("misn0503.otf", MissionColour::Green);
    }
    if (b[kReached]) {
        if (!b[kMarked]) post("misn0503.otf", MissionColour::White);
        post("misn0501.otf", MissionColour::Green);
    } else {
        post("misn0501.otf", MissionColour::White);
    }
    b[kRefresh] = false;
}

// Stops for good once the info step is done. kPairTime is never reset, so after both fighters of a
// pair die the next pair is built on the very next step.
void Misn05Mission::FirstPair() {
    if (b[kInfoDone]) return;
    uint32_t* pair = &h[kPair];
    if (b[kPairMayCome]) {
        if (now_ > f[kPairTime] && IsAlive(h[kEnemyRecycler])) {
            for (int k = 0; k < 2; ++k) {
                pair[k] = BuildObjectAtObject("svfigh", 2, h[kEnemyRecycler]);
                Attack(pair[k], h[kRecycler], 1);
                SetIndependence(pair[k], 1);
            }
            b[kPairMayCome] = false;
        }
    } else if (AllDead(pair, 2)) {
        b[kPairMayCome] = true;
    }
}

// Each mine point watches the craft nearest its second point: a mine stands at its first point
// while that craft is within 400 m of it, and goes when the craft leaves.
void Misn05Mission::Mines() {
    char path[24];
    for (int n = 0; n < kMines; ++n) {
        MinePath(n, path, sizeof path);
        uint32_t watched = GetNearestVehicleToPath(path, 1);
        uint32_t& mine = h[kMine + n];
        // The mine's own state decides the action: an existing mine is only ever removed, and a
        // missing mine is only ever built.
        const float distance = GetDistanceToPath(watched, path, 0);
        if (campaign::Exists(mine)) {
            // A mine that is removed cannot be rebuilt for 3 s, even if the craft comes straight
            // back.
            if (distance > 400.0f) {
                RemoveObject(mine);
                mine = 0;
                b[kMineArmed + n] = false;
                f[kMineTime + n] = now_ + 3.0f;
            }
        } else if (now_ > f[kMineTime + n] && distance < 400.0f) {
            // Mines belong to team 3. The armed flag follows whether a handle actually came back.
            mine = BuildObject("boltmine", 3, path);
            b[kMineArmed + n] = mine != 0;
        }
    }
}

void Misn05Mission::Groups() {
    uint32_t& recycler = h[kEnemyRecycler];
    // The shuffle: the four times in a random order, shown on standard output.
    if (b[kApproachVoice] && !b[kShuffled]) {
        // Offsets 10, 90, 130 and 190 s from the step after the approach voice. Groups runs before
        // Approach in Step, so the shuffle happens one step after the voice.
        float t[4] = {now_ + 10.0f, now_ + 90.0f, now_ + 130.0f, now_ + 190.0f};
        // Ten swaps of random positions, where a slot may swap with itself. Each group ends with
        // one of the four distinct times.
        for (int k = 0; k < 10; ++k) std::swap(t[Random_Next() % 4], t[Random_Next() % 4]);
        for (int k = 0; k < 4; ++k) {
            std::printf("%f\n", static_cast<double>(t[k]));
            f[kGroupTime + k] = t[k];
        }
        std::fflush(stdout);
        b[kShuffled] = true;
    }
    for (int g = 0; g < kGroups; ++g) {
        // Each group is built once, on the first step after its time.
        if (b[kGroupBuilt + g] || now_ <= f[kGroupTime + g]) continue;
        uint32_t* craft = &h[kGroupCraft + 4 * g];
        // Groups A and B fill all four of their slots, while C and D fill only slots 0 and 1.
        if (g < 2) {
            // A: fighters with turrets 1 and 2; B: tanks with turrets 3 and 4.
            for (int k = 0; k < 2; ++k) {
                // Group A uses turrets 0 and 1 and group B uses turrets 2 and 3, each with its
                // post in kDefendPaths.
                const int turret = 2 * g + k;
                craft[k] = BuildObjectAtObject(g == 0 ? "svfigh" : "svtank", 2, recycler);
                craft[2 + k] = BuildObjectAtObject("svturr", 2, recycler);
                Follow(craft[k], craft[2 + k], 1);
                SetIndependence(craft[k], 1);
                Goto(craft[2 + k], kDefendPaths[turret], 1);
                b[kEscort + turret] = true;
            }
        } else {
            for (int k = 0; k < 2; ++k) {
                craft[k] = BuildObjectAtObject("svfigh", 2, recycler);
                Patrol(craft[k], "attackpatrol1", 2);
            }
        }
        b[kGroupBuilt + g] = true;
    }
    // The turrets settle at their posts; their escorts go on patrol.
    for (int k = 0; k < 4; ++k) {
        uint32_t& turret = h[TurretSlot(k)];
        if (b[kEscort + k]) {
            // The escort is released once its turret dies or comes within 20 m of its post, and
            // only once, since the escort flag is then cleared.
            if (!IsAlive(turret) || GetDistanceToPath(turret, kDefendPaths[k], 0) < 20.0f) {
                if (IsAlive(turret)) Stop(turret, 1000);
                Patrol(h[EscortSlot(k)], "attackpatrol1", 2);
                b[kEscort + k] = false;
            }
        } else if (IsAlive(turret) && GetCurrentCommand(turret) == 0) {
            Defend(turret, 1000);
        }
    }
}

void Misn05Mission::Approach() {
    uint32_t& building = h[kBuilding];
    if (!b[kReached]) {
        // This voice also starts the group shuffle in Groups.
        if (!b[kApproachVoice] && GetDistance(h[kUser], building) < 600.0f) {
            campaign::PlayVoice("misn0502.wav");
            b[kApproachVoice] = true;
        }
        if (GetDistance(h[kUser], building) < 230.0f) {
            campaign::PlayVoice("misn0503.wav");
            campaign::PlayVoice("misn0504.wav");
            b[kReached] = true;
            b[kRefresh] = true;
            // The info step arms itself after 90 s at the latest.
            f[kInfoTime] = now_ + 90.0f;
        }
        // Nothing below runs until the building is reached.
        return;
    }
    // The marking comes 5 s after the info step, which is reached through the "oblema" information
    // panel or the 90 s limit, whichever comes first.
    if (!b[kInfoDone] && (IsInfo("oblema") || now_ > f[kInfoTime])) {
        f[kMarkTime] = now_ + 5.0f;
        b[kInfoDone] = true;
    }
    if (b[kInfoDone] && !b[kMarked] && now_ > f[kMarkTime]) {
        campaign::PlayVoice("misn0506.wav");
        SetObjectiveOn(building);
        b[kMarked] = true;
        b[kRefresh] = true;
    }
    // Tried on every step after the building is reached until it succeeds, so no trio is built
    // while the enemy recycler is dead.
    if (!b[kTrioBuilt] && IsAlive(h[kEnemyRecycler])) {
        const char* const classes[3] = {"svtank", "svfigh", "svfigh"};
        for (int k = 0; k < 3; ++k) {
            uint32_t& craft = h[kTrio + k];
            craft = BuildObjectAtObject(classes[k], 2, h[kEnemyRecycler]);
            Attack(craft, h[kRecycler], 1);
            SetIndependence(craft, 1);
        }
        b[kTrioBuilt] = true;
    }
}

void Misn05Mission::Raid() {
    uint32_t& building = h[kBuilding];
    uint32_t& recycler = h[kEnemyRecycler];
    uint32_t* raid = &h[kRaid];
    uint32_t* follow = &h[kFollowCraftFirst];
    bool allGroups = true;
    for (int g = 0; g < kGroups; ++g) allGroups = allGroups && b[kGroupBuilt + g];
    // Checks all 16 group slots, including the empty slots of C and D, and runs once.
    if (allGroups && !b[kGroupsDead] && AllDead(&h[kGroupCraft], 16)) {
        campaign::PlayVoice("misn0507.wav");
        f[kRaidWindowEnd] = now_ + 45.0f;
        b[kRaidAllowed] = true;
        b[kGroupsDead] = true;
    }
    // Inside the 45 s window a new raid starts whenever all three raiders are dead. Each new raid
    // also moves every follow-up time, but a follow-up already built stays built.
    if (AllDead(raid, 3) && now_ < f[kRaidWindowEnd] && b[kRaidAllowed] && IsAlive(recycler)) {
        campaign::PlayVoice("misn0508.wav");
        campaign::PlayVoice("misn0509.wav");
        b[kRaidNearVoice] = false;
        // A value from 1 to 4; for example, 2 sends the raid to "destroy2".
        i[kRaidPath] = static_cast<int32_t>(Random_Next() % 4) + 1;
        char path[16];
        std::snprintf(path, sizeof path, "destroy%d", i[kRaidPath]);
        for (int k = 0; k < 3; ++k) {
            raid[k] = BuildObjectAtObject("svhraz", 2, recycler);
            Goto(raid[k], path, 1);
        }
        f[kRaidCheck] = now_ + 10.0f;
        b[kRaidAttackGiven] = false;
        constexpr float kFollowDelays[kFollowUps] = {10.0f, 50.0f, 100.0f, 140.0f};
        for (int k = 0; k < kFollowUps; ++k) f[kFollowTime + k] = now_ + kFollowDelays[k];
    }
    // First checked 10 s after the raid starts, then every 3 s. Any raider within 30 m of "dest1"
    // or "dest2" turns on the building, and checking stops after the first such order.
    if (!b[kRaidAttackGiven] && now_ > f[kRaidCheck]) {
        for (int k = 0; k < 3; ++k) {
            if (!IsAlive(raid[k])) continue;
            if (GetDistanceToPath(raid[k], "dest1", 0) < 30.0f || GetDistanceToPath(raid[k], "dest2", 0) < 30.0f) {
                Attack(raid[k], building, 1);
                SetIndependence(raid[k], 1);
                b[kRaidAttackGiven] = true;
            }
        }
        f[kRaidCheck] = now_ + 3.0f;
    }
    // Played once per raid, when any raider comes within 500 m of the building.
    if (!b[kRaidNearVoice])
        for (int k = 0; k < 3; ++k)
            if (IsAlive(raid[k]) && GetDistance(raid[k], building) < 500.0f) {
                campaign::PlayVoice("misn0510.wav");
                b[kRaidNearVoice] = true;
                break;
            }
    for (int n = 0; n < kFollowUps; ++n) {
        // Each follow-up is built once after its time, and only while the enemy recycler lives.
        if (b[kFollowBuilt + n] || now_ <= f[kFollowTime + n] || !IsAlive(recycler)) continue;
        for (int k = 0; k < kFollow[n].count; ++k) {
            uint32_t& craft = follow[kFollow[n].first + k];
            craft = BuildObjectAtObject(kFollow[n].classes[k], 2, recycler);
            Attack(craft, building, 1);
            SetIndependence(craft, 1);
        }
        b[kFollowBuilt + n] = true;
    }
    // kFollowBuilt alone is follow-up 1's flag. Each follow-up craft repeats its attack order
    // once, when it comes within 300 m.
    if (b[kFollowBuilt])
        for (int k = 0; k < kFollowCraft; ++k)
            if (!b[kReattacked + k] && IsAlive(follow[k]) && GetDistance(follow[k], building) < 300.0f) {
                Attack(follow[k], building, 1);
                b[kReattacked + k] = true;
            }
}

void Misn05Mission::Ends() {
    uint32_t& building = h[kBuilding];
    // Runs once. Groups and follow-ups not yet built are marked built and reattacks are turned
    // off, so the win then depends only on craft that already exist.
    if (!b[kEnemyRecyclerDead] && !IsAlive(h[kEnemyRecycler])) {
        campaign::PlayVoice("misn0516.wav");
        for (int g = 0; g < kGroups; ++g) b[kGroupBuilt + g] = true;
        for (int k = 0; k < kFollowCraft; ++k) b[kReattacked + k] = true;
        // Follow-ups still to come never will: they count as built, so the mission is won once
        // every craft that was built is dead.
        for (int n = 0; n < kFollowUps; ++n) b[kFollowBuilt + n] = true;
        // The extra voice plays only if any raider or follow-up craft is still alive.
        if (!AllDead(&h[kRaid], 3) || !AllDead(&h[kFollowCraftFirst], kFollowCraft))
            campaign::PlayVoice("misn0517.wav");
        b[kEnemyRecyclerDead] = true;
    }
    // Runs once, on the step the recycler's death is noticed.
    if (b[kEnemyRecyclerDead] && !b[kDeadRecyclerOrders]) {
        for (int k = 0; k < 16; ++k)
            if (IsAlive(h[kGroupCraft + k])) Attack(h[kGroupCraft + k], building, 1);
        b[kDeadRecyclerOrders] = true;
    }
    bool allBuilt = true;
    for (int g = 0; g < kGroups; ++g) allBuilt = allBuilt && b[kGroupBuilt + g];
    for (int n = 0; n < kFollowUps; ++n) allBuilt = allBuilt && b[kFollowBuilt + n];
    // Empty slots also have to pass AllDead. The win is checked before the losses, so a loss can
    // no longer be set on the step the mission is won.
    if (allBuilt && !b[kWon] && !b[kLost] && AllDead(&h[kGroupCraft], 16) && AllDead(&h[kRaid], 3) &&
        AllDead(&h[kFollowCraftFirst], kFollowCraft)) {
        b[kWon] = true;
        b[kRefresh] = true;
        campaign::PlayVoice("misn0511.wav");
        campaign::PlayVoice("misn0512.wav");
        SucceedMission(now_ + 15.0f, "misn05w1.des");
    }
    // Once the mission is won or lost, no further ending is chosen.
    if (b[kLost] || b[kWon]) return;
    // The recycler's loss takes precedence over the building's when both die on the same step.
    if (!IsAlive(h[kRecycler])) {
        FailMission(now_ + 15.0f, "misn05l1.des");
        campaign::PlayVoice("misn0513.wav");
        b[kLost] = true;
    } else if (!IsAlive(building)) {
        FailMission(now_ + 15.0f, "misn05l2.des");
        campaign::PlayVoice("misn0514.wav");
        b[kLost] = true;
    }
}

// PlanSettings runs every step, while Refresh runs only on steps where some stage raised kRefresh.
void Misn05Mission::Step() {
    now_ = Clock_GetTime();
    if (!b[kStarted]) StartUp();
    h[kUser] = GetPlayerHandle();
    PlanSettings();
    if (b[kRefresh]) Refresh();
    FirstPair();
    Mines();
    Groups();
    Approach();
    Raid();
    Ends();
}

// Registered under the same name GetFactory looks up.
void Missions_InstallMisn05() {
    Registration_SetCreate("Misn05Mission", []() -> sObject* { return new Misn05Mission; });
}
