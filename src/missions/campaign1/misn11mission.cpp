/*
 * Drives the convoy escort as a chain of one-shot stages, each kept to once by a flag in b and
 * often started by a timer in f that the stage before set. The stages run from the departure, the
 * third transport's diversion and defection with the first strike, and the waypoints and
 * checkpoint with the second strike, to the blockade, the attack on the first launch pad, the
 * escape and the final strike. Step refreshes the user handle and runs Strikes, LaunchPads and
 * Ends in that order, so a flag set earlier in a step is seen later in the same step.
 */
#include "missions/campaign1/misn11mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {

// Every live "svfigh" gets the order.
void EveryFighterGoto(const char* path) {
    // Every live svfigh is sent, not only the one just built, so fighters left from an earlier
    // strike take the new path too.
    for (uint32_t fighter : LiveOfClass("svfigh")) Goto(fighter, path, 0);
}

}  // namespace

Misn11Mission::Misn11Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misn11Mission::GetFactory() const { return Factory_Find("Misn11Mission"); }

// The handles by label, the marks and the first orders; the departure 15 s later.
void Misn11Mission::StartUp(float now) {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kWaypoint1Pod, "apcamr3_camerapod"}, {kWaypoint2Pod, "apcamr4_camerapod"},
        {kLaunchPadPod, "apcamr5_camerapod"}, {kTransport1, "avhaul0_tug"},
        {kTransport2, "avhaul1_tug"},         {kTurret2, "svturr2_turrettank"},
        {kBlockade, "second_blockade"},       {kTurret3, "svturr3_turrettank"},
        {kTransport3, "avhaul2_tug"},         {kLaunchPad, "launch_pad"},
        {kLaunchPad2, "launch_pad2"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    SetLabelSprite(h[kWaypoint1Pod], "Waypoint 1");
    SetLabelSprite(h[kWaypoint2Pod], "Waypoint 2");
    SetLabelSprite(h[kLaunchPadPod], "Launch Pad");
    const int transports[3] = {kTransport1, kTransport2, kTransport3};
    static const char* const kNames[3] = {"Transport 1", "Transport 2", "Transport 3"};
    for (int k = 0; k < 3; ++k) {
        if (GameObject* transport = GameObject::FromHandle(h[transports[k]])) transport->SetObjective(1);
        SetLabelSprite(h[transports[k]], kNames[k]);
    }
    SetUserTarget(h[kWaypoint1Pod]);
    SetScrap(1, 50);
    PlayVoice("misn1101.wav");
    RefreshObjectives({{"misn1101.otf", MissionColour::White}});
    // Step sends the convoy to base1 once this time passes.
    f[kDepartureTime] = now + 15.0f;
    b[kStarted] = true;
}

// The diversion and the defection with the first strike; the waypoints; the checkpoint with the
// second strike; the blockade.
void Misn11Mission::Strikes(float now) {
    if (!b[kDiverted] && IsAlive(h[kTransport3]) && GetDistance(h[kTransport3], h[kWaypoint1Pod]) < 50.0f) {
        Goto(h[kTransport3], "openheimer", 1);
        f[kDefectionTime] = now + 15.0f;
        b[kDiverted] = true;
    }
    if (!b[kFirstStrike] && now > f[kDefectionTime]) {
        PlayVoice("misn1103.wav");
        PlayVoice("misn1104.wav");
        // The diverted transport joins team 2, and from then on Ends no longer counts its loss,
        // since that test applies only before the diversion.
        if (GameObject* transport = GameObject::FromHandle(h[kTransport3])) transport->ChangeTeam(2);
        Defend(h[kTurret2], 0);
        Defend(h[kTurret3], 0);
        PlayVoice("misn1105.wav");
        BuildObject("svfigh", 2, "strike1");
        EveryFighterGoto("strike_path1");
        b[kFirstStrike] = true;
        RefreshObjectives({{"misn1102.otf", MissionColour::White}});
    }
    if (b[kFirstStrike] && !b[kVoice06] && IsAlive(h[kTurret2]) && GetDistance(h[kTurret2], h[kUser]) != 0.0f) {
        PlayVoice("misn1106.wav");
        b[kVoice06] = true;
    }
    // Either transport 1 or the user reaching waypoint 1 moves the target on to waypoint 2, once.
    if (!b[kWaypoint2] && (GetDistance(h[kTransport1], h[kWaypoint1Pod]) < 50.0f ||
                           GetDistance(h[kUser], h[kWaypoint1Pod]) < 50.0f)) {
        SetUserTarget(h[kWaypoint2Pod]);
        b[kWaypoint2] = true;
    }
    if (!b[kCheckpoint] && GetDistanceToPath(h[kTransport1], "check2", 1) < 50.0f) {
        if (GameObject* transport = GameObject::FromHandle(h[kTransport3])) transport->SetObjective(0);
        SetUserTarget(h[kLaunchPadPod]);
        PlayVoice("misn1107.wav");
        BuildObject("svfigh", 2, "strike2");
        EveryFighterGoto("strike_path2");
        b[kCheckpoint] = true;
    }
    // The blockade counts only after the checkpoint; its loss sends the two remaining transports
    // to base2.
    if (b[kCheckpoint] && !b[kBlockadeBroken] && !IsAlive(h[kBlockade])) {
        PlayVoice("misn1102.wav");
        Goto(h[kTransport1], "base2", 1);
        Goto(h[kTransport2], "base2", 1);
        b[kBlockadeBroken] = true;
    }
}

// The attack on the first pad, its loss or its removal, the escape and the final strike.
void Misn11Mission::LaunchPads(float now) {
    // Fires once, after the blockade falls, when the user or transport 1 gets within 450 of the
    // first pad; the two tanks built here are the only ones LaunchPads watches.
    if (b[kBlockadeBroken] && !b[kPadAttack] &&
        (GetDistance(h[kUser], h[kLaunchPad]) < 450.0f || GetDistance(h[kTransport1], h[kLaunchPad]) < 450.0f)) {
        h[kPadTank] = BuildObject("svtank", 2, "launch_attack");
        h[kPadTank + 1] = BuildObject("svtank", 2, "launch_attack");
        if (GameObject* pad = GameObject::FromHandle(h[kLaunchPad])) pad->AddHealth(-0.9f);
        PlayVoice("misn1108.wav");
        Attack(h[kPadTank], h[kLaunchPad], 1);
        Attack(h[kPadTank + 1], h[kLaunchPad], 1);
        b[kPadAttack] = true;
    }
    if (b[kPadAttack] && !b[kPadGone]) {
        // The pad's loss is tested first, so if the pad falls and both tanks die in the same step,
        // the 40 s wait applies.
        if (!IsAlive(h[kLaunchPad])) {
            PlayVoice("misn1109.wav");
            b[kPadGone] = true;
            f[kEscapeTime] = now + 40.0f;
        } else if (!IsAlive(h[kPadTank]) && !IsAlive(h[kPadTank + 1])) {
            RemoveObject(h[kLaunchPad]);
            b[kPadGone] = true;
            f[kEscapeTime] = now + 10.0f;
        }
    }
    if (b[kPadGone] && !b[kEscape] && now > f[kEscapeTime]) {
        Goto(h[kTransport1], "escape", 1);
        Goto(h[kTransport2], "escape", 1);
        PlayVoice("misn1110.wav");
        SetObjectiveOn(h[kLaunchPad2]);
        RefreshObjectives({{"misn1103.otf", MissionColour::White}});
        SetObjectiveName(h[kLaunchPad2], "Launch Pad 2");
        b[kEscape] = true;
        f[kFinalStrikeTime] = now + 15.0f;
    }
    if (b[kEscape] && !b[kFinalStrike] && now > f[kFinalStrikeTime]) {
        BuildObject("svfigh", 2, "strike2");
        BuildObject("svfigh", 2, "strike2");
        // The new fighters and any still alive go for transport 2; the one built at pad 2 comes
        // after this loop, so it alone goes for the user.
        for (uint32_t fighter : LiveOfClass("svfigh")) Attack(fighter, h[kTransport2], 1);
        const uint32_t last = BuildObjectAtObject("svfigh", 2, h[kLaunchPad2]);
        Attack(last, h[kUser], 1);
        BuildObject("avcamr", 1, "last_camera");
        b[kFinalStrike] = true;
    }
}

// A loss and a win are each decided once; whichever comes first stands.
void Misn11Mission::Ends(float now) {
    // A loss is taken only while neither result stands, and the win test below checks kLost as
    // well, so whichever comes first holds.
    if (!b[kLost] && !b[kWon] &&
        (!IsAlive(h[kTransport1]) || !IsAlive(h[kTransport2]) || (!b[kDiverted] && !IsAlive(h[kTransport3])))) {
        if (b[kDiverted]) RefreshObjectives({{"misn1102.otf", MissionColour::White}});
        PlayVoice("misn1111.wav");
        PlayVoice("misn1112.wav");
        b[kLost] = true;
        FailMission(now + 15.0f, "misn11l1.des");
    }
    if (b[kFinalStrike]) {
        // Each arrival within 200 of pad 2 is latched, so the user and both transports need not be
        // there in the same step; only arrivals after the final strike count.
        if (GetDistance(h[kUser], h[kLaunchPad2]) < 200.0f) b[kUserAtPad2] = true;
        if (GetDistance(h[kTransport1], h[kLaunchPad2]) < 200.0f) b[kTransport1AtPad2] = true;
        if (GetDistance(h[kTransport2], h[kLaunchPad2]) < 200.0f) b[kTransport2AtPad2] = true;
    }
    if (!b[kWon] && !b[kLost] && b[kFinalStrike] && IsAlive(h[kTransport1]) && IsAlive(h[kTransport2]) &&
        b[kUserAtPad2] && b[kTransport1AtPad2] && b[kTransport2AtPad2]) {
        PlayVoice("misn1113.wav");
        b[kWon] = true;
        SucceedMission(now + 15.0f, "misn11w1.des");
    }
}

void Misn11Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    // Transport 3 gains 300 health every step, also after it has changed team.
    if (GameObject* transport = GameObject::FromHandle(h[kTransport3])) transport->AddHealth(300.0f);
    if (now > f[kDepartureTime]) {
        PlayVoice("misn1102.wav");
        Goto(h[kTransport1], "base1", 1);
        Goto(h[kTransport2], "base1", 1);
        Goto(h[kTransport3], "base1", 0);
        // Setting the timer to kScriptNotArmed keeps this order from being repeated on later
        // steps.
        f[kDepartureTime] = kScriptNotArmed;
    }
    Strikes(now);
    LaunchPads(now);
    Ends(now);
}

void Missions_InstallMisn11() {
    Registration_SetCreate("Misn11Mission", []() -> sObject* { return new Misn11Mission; });
}
