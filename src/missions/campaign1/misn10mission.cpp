/*
 * Runs the race for the relic once per step in a fixed order, with the flags in b, the timers in f
 * and the handles in h shared by every method. Carrier goes first and works out who holds the
 * relic from whoever tugs it, so ChooseRoute, Guards, Hauler and Ends all read this step's holding
 * flags. ChooseRoute picks a route by the geyser nearest the relic. Hauler then drives the hauler
 * out along that route and home along the route's path. Handles come from labels in Setup and from
 * Fill as craft appear, and every listed enemy craft is turned on a team-1 tug that holds the
 * relic.
 */
#include "missions/campaign1/misn10mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

// Indexed by route minus one, so entry 0 is route 1 (geyser 1); the null home path of route 2
// makes Hauler send the hauler straight to the enemy recycler.
const Misn10Mission::Route Misn10Mission::kRouteTable[kRoutes] = {
    {"relic_path1", "main_return_path"},
    {"relic_path1", nullptr},
    {"attack_path_central", "lsouth_return_path"},
    {"attack_path_central", "main_return_path"},
    {"attack_path_south", "ssouth_return_path"},
    {"attack_path_north", "main_return_path"},
    {"attack_path_south", "msouth_return_path"},
};

Misn10Mission::Misn10Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misn10Mission::GetFactory() const { return Factory_Find("Misn10Mission"); }

// A start from the mission file: the relic free, the fighters to escort it, the strike and the
// heal at fixed game times, the handles by label; the map's own craft of each tracked kind fill
// their handles as new ones would.
void Misn10Mission::Setup() {
    b[kRelicFree] = true;
    b[kEscortRelic] = true;
    f[kStrikeTime] = 180.0f;
    f[kHealTime] = 0.0f;
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kRelic, "relic"}, {kCam1, "cam1"}, {kCam2, "cam2"}, {kCam3, "cam3"}, {kEnemyRecycler, "svrecycler"},
        {kRecycler, "avrecycler"}, {kPost1Geyser, "post1_geyser"}, {kPost3Geyser, "post3_geyser"},
        {kGeyser, "geyser1"}, {kGeyser + 1, "geyser2"}, {kGeyser + 2, "geyser3"}, {kGeyser + 3, "geyser4"},
        {kGeyser + 4, "geyser5"}, {kGeyser + 5, "geyser6"}, {kGeyser + 6, "geyser7"}, {kStrike1, "svartil1"},
        {kStrike2, "svartil2"},
    };
    // Labels are read before Fill runs, so the two strike howitzers already have their handles and
    // Fill can keep them out of the artillery slots.
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    for (GameObject* object : GameObject_List()) Fill(object);
}

void Misn10Mission::Fill(GameObject* object) {
    if (!object) return;
    const uint32_t handle = object->GetObjHandle();
    // The two howitzers of the strike have handles of their own.
    if (handle == h[kStrike1] || handle == h[kStrike2]) return;
    // Scans the slots in order: a handle met before the first empty slot is left as it is, the
    // first zero slot takes a new one, and when all slots are full the object is not tracked.
    auto fillFirstEmpty = [&](int first, int count) {
        for (int k = first; k < first + count; ++k) {
            if (h[k] == handle) return;
            if (h[k]) continue;
            h[k] = handle;
            return;
        }
    };
    // Only a team-2 hauler is tracked; the chain of tests gives each object at most one kind, and
    // each kind has its own slot range.
    if (IsClass(object, "svhaul") && object->GetTeam() == 2) fillFirstEmpty(kHauler, 1);
    else if (IsClass(object, "svartl")) fillFirstEmpty(kArtillery, 3);
    else if (IsClass(object, "svturr")) fillFirstEmpty(kTurret, 3);
    else if (IsClass(object, "svfigh")) fillFirstEmpty(kFighter, 2);
    else if (IsClass(object, "svltnk")) fillFirstEmpty(kLightTank, 2);
}

void Misn10Mission::AddObject(GameObject* object) {
    Fill(object);
    ScriptMission::AddObject(object);
}

// Returns the lowest route whose chosen flag is set, as 1 to 7; with flags 6 and 9 both set the
// answer is route 1.
int Misn10Mission::ChosenRoute() const {
    for (int r = 1; r <= kRoutes; ++r)
        if (b[kRouteChosen + r - 1]) return r;
    return 0;
}

// The holder is whoever tugs the relic: a team-1 tug sets kTugHolds, and a tug of any other team
// sets kHaulerHolds.
void Misn10Mission::Carrier() {
    // Who took the relic.
    if (b[kRelicFree] && IsAlive(h[kRelic])) {
        uint32_t tug = GetTug(h[kRelic]);
        if (IsAlive(tug)) {
            h[kCarrier] = tug;
            b[kRelicFree] = false;
            if (GetTeamNum(tug) == 1) b[kTugHolds] = true;
            else b[kHaulerHolds] = true;
        }
    }
    // A team-1 carrier lost: the relic is free, and the hauler chooses again.
    if (b[kTugHolds] && !b[kHaulerHolds] && !IsAlive(h[kCarrier])) {
        b[kRelicFree] = true;
        // Clearing kChoiceMade lets ChooseRoute run again, clearing kCarrierAttack lets Step turn
        // the enemy on the next team-1 tug, and clearing the follow flags lets Guards put the
        // fighters back on the relic.
        b[kCarrierAttack] = b[kChoiceMade] = b[kTugHolds] = false;
        b[kFighterFollows] = b[kFighterFollows + 1] = false;
    }
    // The hauler lost with the relic aboard: the light tanks go to the relic.
    const bool haulerLostCarrying = b[kHaulerHolds] && !IsAlive(h[kHauler]);
    if (haulerLostCarrying) {
        for (int k = 0; k < 2; ++k)
            if (IsAlive(h[kLightTank + k])) GotoObject(h[kLightTank + k], h[kRelic], 1);
        b[kHaulerHolds] = b[kChoiceMade] = false;
        b[kRelicFree] = true;
    }
    if (!IsAlive(h[kHauler])) {
        // While the hauler is dead, every step clears its route, pick-up and home orders;
        // ChooseRoute stays idle meanwhile because it needs a live hauler.
        for (int r = 0; r < kRoutes; ++r) b[kRouteChosen + r] = b[kUnderWay + r] = false;
        b[kSentHome] = b[kPickupOrdered] = b[kChoiceMade] = b[kHaulerLostVoice] = false;
        // Judged before the flags above were cleared, so the voice is heard once per loss.
        if (haulerLostCarrying) {
            PlayVoice("misn1005.wav");
            b[kHaulerLostVoice] = true;
        }
    }
}

// A dead unit clears its own orders, so the plan's replacement of the same kind gets them again.
void Misn10Mission::ClearDeadOrders() {
    if (!IsAlive(h[kTurret])) b[kTurret1Sent] = b[kTurret1Defends] = false;
    if (!IsAlive(h[kTurret + 1])) b[kTurret2Sent] = b[kTurret2Defends] = false;
    // Turret 3 has only a defend flag because Guards never sends it along a path.
    if (!IsAlive(h[kTurret + 2])) b[kTurret3Defends] = false;
    for (int k = 0; k < 3; ++k)
        if (!IsAlive(h[kArtillery + k])) b[kArtilleryDefends + k] = b[kArtillerySent + k] = false;
    for (int k = 0; k < 2; ++k) {
        // Any fighter or light tank loss clears kCarrierAttack, so on the next step Step re-issues
        // the attack on a team-1 tug to every survivor.
        if (!IsAlive(h[kFighter + k])) b[kFighterFollows + k] = b[kCarrierAttack] = false;
        if (!IsAlive(h[kLightTank + k])) b[kTankFollows + k] = b[kCarrierAttack] = false;
    }
}

// The geyser strictly nearest to the relic names the route; a tie names none. A new choice
// replaces the old route whole.
void Misn10Mission::ChooseRoute() {
    // kChoiceMade is set even when no route is named, so a tie is not looked at again until
    // Carrier clears the flag.
    if (!IsAlive(h[kHauler]) || !b[kRelicFree] || b[kChoiceMade]) return;
    int best = -1;
    float bestDistance = 0.0f;
    bool tie = false;
    for (int k = 0; k < kRoutes; ++k) {
        const float d = GetDistance(h[kRelic], h[kGeyser + k]);
        // A strictly nearer geyser resets the tie, and an equal distance ties only with the
        // current best. With distances 80, 60, 60 to geysers 1 to 3 the result is a tie and no
        // route; with 60, 60, 40 geyser 3 wins and names route 3.
        if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
            tie = false;
        } else if (d == bestDistance) {
            tie = true;
        }
    }
    for (int r = 0; r < kRoutes; ++r) b[kRouteChosen + r] = b[kUnderWay + r] = false;
    if (best >= 0 && !tie && bestDistance < 1e29f) b[kRouteChosen + best] = true;
    b[kChoiceMade] = true;
}

void Misn10Mission::StartUp(float now) {
    PlayVoice("misn1000.wav");
    RefreshObjectives({{"misn1000.otf", MissionColour::White}});
    SetIndependence(h[kStrike1], 1);
    SetIndependence(h[kStrike2], 1);
    SetScrap(1, 30);
    SetPilot(1, 10);
    SetScrap(2, 40);
    SetPilot(2, 40);
    SetAIP("misn10.aip");
    // Poll times start 19 to 23 s after start-up, one second apart, so the turrets and the three
    // howitzers are checked on different steps.
    f[kTurret1Poll] = now + 19.0f;
    f[kTurret2Poll] = now + 20.0f;
    for (int k = 0; k < 3; ++k) f[kArtilleryPoll + k] = now + 21.0f + float(k);
    SetLabelSprite(h[kCam1], "Relic Site");
    SetLabelSprite(h[kCam2], "CCA Base");
    SetLabelSprite(h[kCam3], "Drop Zone");
    b[kEscortRelic] = true;
    b[kStarted] = true;
}

// The fighters with the relic, the turrets and the howitzers at their posts, and the plan.
void Misn10Mission::Guards(float now) {
    if (b[kEscortRelic])
        for (int k = 0; k < 2; ++k) {
            // The follow flag keeps the order from being re-issued every step; Carrier or
            // ClearDeadOrders clears it to have it given again.
            if (b[kFighterFollows + k] || !IsAlive(h[kFighter + k])) continue;
            Follow(h[kFighter + k], h[kRelic], 1);
            b[kFighterFollows + k] = true;
        }
    const int sent[2] = {kTurret1Sent, kTurret2Sent};
    const int defends[2] = {kTurret1Defends, kTurret2Defends};
    const int polls[2] = {kTurret1Poll, kTurret2Poll};
    // Turret k (0 or 1) is sent along relic_path1 once and, polled every 3 s, is set to defend
    // once it is within 50 of geyser k + 1.
    for (int k = 0; k < 2; ++k) {
        uint32_t& turret = h[kTurret + k];
        if (!IsAlive(turret)) continue;
        if (!b[sent[k]]) {
            Goto(turret, "relic_path1", 1);
            b[sent[k]] = true;
        }
        if (now > f[polls[k]]) {
            f[polls[k]] = now + 3.0f;
            if (!b[defends[k]] && GetDistance(turret, h[kGeyser + k]) < 50.0f) {
                Defend(turret, 1);
                b[defends[k]] = true;
            }
        }
    }
    if (!b[kTurret3Defends] && IsAlive(h[kEnemyRecycler]) && IsAlive(h[kTurret + 2]) &&
        GetDistance(h[kTurret + 2], h[kEnemyRecycler]) > 30.0f) {
        Defend(h[kTurret + 2], 1);
        b[kTurret3Defends] = true;
    }
    // The plan switches only once, and only while both fighters and the first two turrets live and
    // team 2 has more than 15 scrap.
    if (!b[kPlanA] && IsAlive(h[kFighter]) && IsAlive(h[kFighter + 1]) && IsAlive(h[kTurret]) &&
        IsAlive(h[kTurret + 1]) && GetScrap(2) > 15) {
        SetAIP("misn10a.aip");
        b[kPlanA] = true;
    }
    // Howitzer k follows path k and defends at its post: within 20 of the post 1 or post 3 geyser,
    // or within 50 of geyser 2 for the third.
    static const char* const kArtilleryPaths[3] = {"artil1_path", "artil2_path", "relic_path1"};
    const int posts[3] = {kPost1Geyser, kPost3Geyser, kGeyser + 1};
    const float reach[3] = {20.0f, 20.0f, 50.0f};
    for (int k = 0; k < 3; ++k) {
        uint32_t& piece = h[kArtillery + k];
        if (!IsAlive(piece)) continue;
        if (!b[kArtillerySent + k]) {
            Goto(piece, kArtilleryPaths[k], 1);
            b[kArtillerySent + k] = true;
        }
        if (now > f[kArtilleryPoll + k]) {
            f[kArtilleryPoll + k] = now + 3.0f;
            if (!b[kArtilleryDefends + k] && GetDistance(piece, h[posts[k]]) < reach[k]) {
                Defend(piece, 1);
                b[kArtilleryDefends + k] = true;
            }
        }
    }
}

// The hauler out along its route, the pick-up, the way home and the recall.
void Misn10Mission::Hauler() {
    const int route = ChosenRoute();
    if (IsAlive(h[kHauler]) && route) {
        // Route 3, for example, reads geyser 3 at h[kGeyser + 2], which is h[24].
        const int g = kGeyser + route - 1;
        for (int k = 0; k < 2; ++k) {
            if (b[kTankFollows + k] || !IsAlive(h[kLightTank + k])) continue;
            Follow(h[kLightTank + k], h[kHauler], 1);
            b[kTankFollows + k] = true;
        }
        // The route's underway flag keeps the outbound Goto to one issue; a new choice clears it,
        // so a changed route sends the hauler out again.
        if (b[kRelicFree] && !b[kPickupOrdered] && !b[kUnderWay + route - 1]) {
            Goto(h[kHauler], kRouteTable[route - 1].outbound, 1);
            b[kUnderWay + route - 1] = true;
        }
        if (b[kRelicFree] && !b[kPickupOrdered]) {
            const float toRelic = GetDistance(h[kHauler], h[kRelic]);
            const float toGeyser = GetDistance(h[kHauler], h[g]);
            // Pick-up is ordered once: with the relic at 90 and the geyser at 120 it starts, as it
            // does with the relic at 150 and the geyser at 95, but with 120 and 110 the hauler
            // keeps driving.
            if ((toRelic < 100.0f && toRelic < toGeyser) || toGeyser < 100.0f) {
                Pickup(h[kHauler], h[kRelic], 1);
                b[kPickupOrdered] = true;
                if (route == 1)
                    for (int k = 0; k < 2; ++k)
                        if (IsAlive(h[kLightTank + k])) Follow(h[kLightTank + k], h[kHauler], 0);
            }
        }
    }
    // Home is ordered once, after the pick-up was ordered and Carrier has seen the hauler take the
    // relic.
    if (b[kPickupOrdered] && b[kHaulerHolds] && !b[kSentHome] && route) {
        const char* home = kRouteTable[route - 1].home;
        if (home) Goto(h[kHauler], home, 1);
        else GotoObject(h[kHauler], h[kEnemyRecycler], 1);
        b[kSentHome] = true;
    }
    // When a team-1 tug holds the relic, a hauler on routes 2 to 7 that is near its geyser or
    // already set to pick up is pulled back to the geyser, and its route and pick-up are dropped.
    // kRecalled + route (24 to 29) limits this to once per route. Because kChoiceMade stays set,
    // ChosenRoute gives 0 until Carrier clears it.
    if (b[kTugHolds] && route >= 2 && !b[kRecalled + route] && IsAlive(h[kHauler])) {
        const int g = kGeyser + route - 1;
        if (GetDistance(h[kHauler], h[g]) < 50.0f || b[kPickupOrdered]) {
            GotoObject(h[kHauler], h[g], 1);
            b[kRouteChosen + route - 1] = b[kUnderWay + route - 1] = false;
            b[kPickupOrdered] = false;
            b[kRecalled + route] = true;
        }
    }
}

void Misn10Mission::Ends(float now) {
    if (b[kEnded]) return;
    // The first case that matches, in this order, decides the end, and kEnded stops all later
    // checks; each result is declared with a 15 s delay.
    if (b[kTugHolds] && IsAlive(h[kRelic]) && GetDistance(h[kRelic], h[kRecycler]) < 100.0f) {
        PlayVoice("misn1001.wav");
        SucceedMission(now + 15.0f, "misn10w1.des");
        b[kEnded] = true;
    } else if (b[kHaulerHolds] && IsAlive(h[kRelic]) && IsAlive(h[kEnemyRecycler]) &&
               GetDistance(h[kRelic], h[kEnemyRecycler]) < 100.0f) {
        PlayVoice("misn1002.wav");
        FailMission(now + 15.0f, "misn10f1.des");
        b[kEnded] = true;
    } else if (!IsAlive(h[kRelic])) {
        PlayVoice("misn1003.wav");
        FailMission(now + 15.0f, "misn10f2.des");
        b[kEnded] = true;
    } else if (!IsAlive(h[kRecycler])) {
        PlayVoice("misn1004.wav");
        FailMission(now + 15.0f, "misn10f3.des");
        b[kEnded] = true;
    }
}

void Misn10Mission::Step() {
    const float now = Clock_GetTime();
    // Carrier and ClearDeadOrders run before ChooseRoute, and ChooseRoute before Guards and
    // Hauler, so the later steps act on this step's holder and route.
    Carrier();
    h[kUser] = GetPlayerHandle();
    ClearDeadOrders();
    ChooseRoute();
    if (!b[kStarted]) StartUp(now);
    // The relic gets its objective mark once, the first time the user comes within 100 of it.
    if (!b[kRelicMarked] && GetDistance(h[kUser], h[kRelic]) < 100.0f) {
        SetObjectiveOn(h[kRelic]);
        SetObjectiveName(h[kRelic], "Alien Relic");
        b[kRelicMarked] = true;
    }
    Guards(now);
    Hauler();
    // Every listed craft goes for a team-1 tug holding the relic; never for the enemy's own
    // hauler, which its escort would otherwise destroy.
    if (b[kTugHolds] && IsAlive(h[kCarrier]) && !b[kCarrierAttack]) {
        for (int slot : {int(kFighter), kFighter + 1, int(kLightTank), kLightTank + 1, int(kStrike1), int(kStrike2), int(kArtillery),
                         kArtillery + 1, kArtillery + 2})
            if (IsAlive(h[slot])) Attack(h[slot], h[kCarrier], 1);
        b[kCarrierAttack] = true;
    }
    // The strike is held while an attack on a tug is under way; otherwise it repeats every 150 s,
    // the first at the time set in Setup, against the user when within 200 of geyser 1 and against
    // geyser 1 itself otherwise.
    if (!b[kCarrierAttack] && now > f[kStrikeTime]) {
        f[kStrikeTime] = now + 150.0f;
        const uint32_t target = GetDistance(h[kUser], h[kGeyser]) < 200.0f ? h[kUser] : h[kGeyser];
        Attack(h[kStrike1], target, 1);
        Attack(h[kStrike2], target, 1);
    }
    // kHealTime starts at 0, so the first heal of 100 comes on the first step and then one each
    // second.
    if (now > f[kHealTime]) {
        f[kHealTime] = now + 1.0f;
        if (GameObject* relic = GameObject::FromHandle(h[kRelic])) relic->AddHealth(100.0f);
    }
    Ends(now);
}

void Missions_InstallMisn10() {
    Registration_SetCreate("Misn10Mission", []() -> sObject* { return new Misn10Mission; });
}
