/*
 * Runs the map-7 prison-break script. Step calls a fixed chain each tick: the alarm and raiders,
 * the jail's fall with its camera and prisoners, prisoner boarding, deliveries of pilots to the
 * three installations, enemy reactions, the enemy rig's tower chain, the barracks and base
 * rebuilding, and the end tests. Setup and AddObject fill the handle table, AddObject slotting
 * each enemy class into its group. All state is in b, f, h and i. Flags set in one stage open the
 * next, so the later stages depend on Prisoners running before Deliveries within the same step.
 */
#include "missions/campaign2/misns7mission.h"

#include <initializer_list>
#include <utility>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {

// The three installations, in the order the table of deliveries gives them.
struct Installation {
    int slot;          // its handle (the supply depot stays as it is)
    float reach;       // the APC within this of it arrives
    int32_t x, y, z;   // the camera's offset in its frame
    float courierGone; // the courier removed within this
    const char* becomes;
};
// The row index is also the delivery index: 0 recycler, 1 factory, 2 supply depot.
const Installation kInstallations[3] = {
    {Misns7Mission::kSvRecycle, 50.0f, -4000, 1000, 2000, 25.0f, "svrecy"},
    {Misns7Mission::kSvMuf, 40.0f, -3000, 1000, 4000, 20.0f, "svmuf"},
    {Misns7Mission::kSupply, 70.0f, 1000, 1000, 8000, 30.0f, nullptr},
};

// A prisoner told to get into the APC walks up to it and leaves the world once it stands inside
// the square of half-side 20 m round it (a soldier's arrival box), whose corners lie 28.3 m away:
// it is seen aboard from a little farther than that, or it would vanish before it is counted
// and every prisoner walking to the APC would be lost.
constexpr float kBoardingReach = 30.0f;

// True only for a living object below the given health ratio; a dead or missing one never
// triggers.
bool Below(uint32_t& handle, float ratio) { return IsAlive(handle) && GetHealth(handle) < ratio; }

}  // namespace

Misns7Mission::Misns7Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns7Mission::GetFactory() const { return Factory_Find("Misns7Mission"); }

// A start from the mission file: the labelled objects.
void Misns7Mission::Setup() {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kApc, "svapc"}, {kAvRecycle, "avrecycle"}, {kJail, "jail"}, {kSupply, "supply"},
        {kGeyser1, "geyser1"}, {kGeyser2, "geyser2"}, {kGeyser3, "geyser3"}, {kBoxes, "boxes"},
        {kGetumStarted, "getum_started"}, {kSvSilo, "svsilo"}, {kGunTower1, "guntower1"},
        {kGunTower2, "guntower2"}, {kFieldGeyser1, "field_geyser1"}, {kAvSilo, "avsilo"}, {kHanger, "hanger"},
        {kRig, "rig"}, {kPower, "wind_power1"}, {kConGeyser, "con_geyser"}, {kBTurret1, "bturret1"},
        {kBTurret2, "bturret2"}, {kSvRecycle, "svrecycle"}, {kSvMuf, "svmuf"}, {kTower, "main_tower"},
    };
    // Each label is looked up once. AddObject may later replace a slot shared with its class
    // groups.
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
}

void Misns7Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        struct Kind {
            const char* cls;
            int first, count;
        };
        static const Kind kKinds[] = {
            {"bvscav", kScav, 2}, {"bvraz", kRaz, 2},     {"bvtank", kTank, 2},  {"bvltnk", kLightTank, 2},
            {"bvwalk", kWalker, 1}, {"bvturr", kTurret, 2}, {"abtowe", kTower, 3}, {"abwpow", kPower, 3},
        };
        bool placed = false;
        for (const Kind& kind : kKinds) {
            if (!IsOdf(handle, kind.cls)) continue;
            placed = true;
            for (int k = 0; k < kind.count; ++k) {
                // A slot is free when it is empty or its handle no longer resolves to an object,
                // so dead members are replaced in order. When the group is full, the new object is
                // left unrecorded but still counts as placed.
                if (h[kind.first + k] && GameObject::FromHandle(h[kind.first + k])) continue;
                h[kind.first + k] = handle;
                break;
            }
            break;
        }
        if (!placed) {
            // A second "svmuf" counts as the user's own factory only while the labelled one still
            // exists and is not on team 1. An enemy factory is recorded only when the slot holds
            // no object.
            if (IsOdf(handle, "svmuf") && h[kSvMuf] != handle && Exists(h[kSvMuf]) && GetTeamNum(h[kSvMuf]) != 1) {
                h[kOwnFactory] = handle;
            } else if (IsOdf(handle, "bvmuf") && !GameObject::FromHandle(h[kEnemyFactory])) {
                h[kEnemyFactory] = handle;
            }
        }
    }
    ScriptMission::AddObject(object);
}

void Misns7Mission::Refresh() {
    // This is called again after plan changes and other stage steps in this file.
    for (int slot : {kGunTower1, kGunTower2, kSvRecycle}) SetPerceivedTeam(h[slot], 2);
}

void Misns7Mission::StartUp(float now) {
    SetPilot(1, 8);
    SetScrap(2, 40);
    SetPilot(2, 40);
    SetObjectiveOn(h[kJail]);
    SetObjectiveName(h[kJail], "Military Prison");
    PlayVoice("misns700.wav");
    RefreshObjectives({{"misns700.otf", MissionColour::White}});
    // Measured from the start: the scavengers come at +8 s, the turret re-defend at +60 s and the
    // factory watch at +240 s.
    f[kScavengerTime] = now + 8.0f;
    for (int slot : {kSvMuf, kRig, kBTurret1, kBTurret2}) Defend(h[slot], 1);
    f[kTurretRefresh] = now + 60.0f;
    Refresh();
    f[kFactoryWatch] = now + 240.0f;
    BuildAt(h[kRig], "abtowe", 1);
    b[kStarted] = true;
}

uint32_t Misns7Mission::Raider(int k) {
    // Slot k is overwritten each time, so Raider(0) called twice would lose the first handle.
    h[kRaider + k] = BuildObject("bvraz", 2, "muf_point");
    return h[kRaider + k];
}

void Misns7Mission::Alarm(float now) {
    if (!b[kAlarm] && !b[kJailBroken]) {
        // The alarm can only be raised while the jail stands. A scavenger below 91%, the power
        // plant, enemy recycler or rig below 95%, or the alarm time passing sets it for good.
        b[kAlarm] = Below(h[kScav], 0.91f) || Below(h[kScav + 1], 0.91f) || Below(h[kPower], 0.95f) ||
                    Below(h[kAvRecycle], 0.95f) || Below(h[kRig], 0.95f) || now > f[kAlarmTime];
        if (b[kAlarm] && !b[kRaider1Sent]) {
            Attack(Raider(0), h[kUser], 1);
            b[kRaider1Sent] = true;
            // Example: the alarm at 300 s sends raider 1 at once, raider 2 at 320 s and raider 3
            // after 340 s.
            f[kRaider2Time] = now + 20.0f;
        }
    }
    if (!b[kAlarm]) return;
    if (!b[kRaider2Sent] && now > f[kRaider2Time]) {
        Attack(Raider(1), h[kUser], 1);
        b[kRaider2Sent] = true;
        // kRaider2Due records when raider 2 left; Step's APC-damage voice waits until after it.
        f[kRaider2Due] = now;
        f[kRaider3Time] = now + 20.0f;
    }
    if (!b[kRaider3Sent] && now > f[kRaider3Time]) {
        // Raider 3 goes for the APC while raider 2 still lives, otherwise for the player.
        const uint32_t target = IsAlive(h[kRaider + 1]) ? h[kApc] : h[kUser];
        Attack(Raider(2), target, 1);
        SetScrap(2, 40);
        b[kRaider3Sent] = true;
    }
    // The turret follows only if raider 3 is alive and the jail still stands.
    if (b[kRaider3Sent] && !b[kAlarmTurretSent] && IsAlive(h[kRaider + 2]) && IsAlive(h[kJail])) {
        h[kAlarmTurret] = BuildObject("bvturr", 2, "muf_point");
        Goto(h[kAlarmTurret], "turret_spot", 1);
        b[kAlarmTurretSent] = true;
    }
}

void Misns7Mission::JailBroken(float now) {
    if (!b[kJailBroken]) {
        if (IsAlive(h[kJail])) return;
        // On the jail's death the camera runs 3.5 s, and the prisoners appear at 1.5 s, while it
        // is still running.
        b[kJailBroken] = b[kJailCamera] = true;
        CameraReady();
        f[kCameraEnd] = now + 3.5f;
        f[kPrisonerTime] = now + 1.5f;
    }
    if (b[kJailCamera]) {
        CameraObject(h[kGeyser1], -1500, 1000, -5000, h[kBoxes]);
        if (now > f[kCameraEnd]) {
            CameraFinish();
            b[kJailCamera] = false;
            b[kCameraDone] = true;
            // The voice plays only when the APC is more than 70 m from the boxes as the camera
            // ends.
            if (GetDistance(h[kApc], h[kBoxes]) > 70.0f) {
                PlayVoice("misns710.wav");
                b[kFarVoice] = true;
            }
            f[kFallStep] = now + 5.0f;
        }
    }
    if (!b[kPrisonersBuilt] && now > f[kPrisonerTime]) {
        static const char* const kSpots[3] = {"con1_spot", "con2_spot", "con3_spot"};
        for (int k = 0; k < 3; ++k) {
            uint32_t prisoner = BuildObject("sssold", 1, kSpots[k]);
            h[kPrisoner + k] = prisoner;
            // Independence 0 leaves the prisoners to their GetIn order. Prisoners takes over from
            // here.
            SetIndependence(prisoner, 0);
            GetIn(prisoner, h[kApc], 1);
        }
        b[kPrisonersBuilt] = true;
    }
    // After the camera, three steps 30 s apart follow, starting 5 s after it ends: the enemy
    // factory, then raider 1 if the alarm never sent it, then raider 2 with plan "misns7.aip".
    // kRaiderPlan ends the chain.
    if (!b[kCameraDone] || b[kRaiderPlan] || now <= f[kFallStep]) return;
    if (!b[kFactorySent]) {
        const uint32_t factory = BuildObject("bvmuf", 2, "muf_point");
        Defend(factory, 1);
        GotoObject(factory, h[kGeyser1], 1);
        b[kFactorySent] = true;
        f[kFallStep] = now + 30.0f;
    } else if (!b[kPostRaider1]) {
        if (!b[kRaider1Sent]) Raider(0);
        b[kRaider1Sent] = b[kPostRaider1] = true;
        Refresh();
        f[kFallStep] = now + 30.0f;
    } else {
        if (!b[kRaider2Sent]) {
            const uint32_t raider = Raider(1);
            // Raider 2 targets the APC only while raider 1 is alive and the APC is within 200 m of
            // the boxes; otherwise it is given no order here.
            if (IsAlive(h[kRaider]) && GetDistance(h[kApc], h[kBoxes]) < 200.0f) Attack(raider, h[kApc], 1);
            b[kRaider2Sent] = true;
            f[kRaider2Due] = now;
        }
        SetAIP("misns7.aip");
        Refresh();
        AddScrap(2, 40);
        b[kRaiderPlan] = true;
    }
}

void Misns7Mission::Prisoners(float now) {
    if (!b[kPrisonersBuilt]) return;
    // settled counts prisoners that are either aboard or lost. A delivery needs all three settled
    // and at least one aboard.
    int aboard = 0, settled = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t& prisoner = h[kPrisoner + k];
        if (!b[kAboard + k] && !b[kLostPrisoner + k]) {
            if (!b[kBoarding + k]) {
                if (!IsAlive(prisoner)) {
                    b[kLostPrisoner + k] = true;
                } else if (GetDistance(prisoner, h[kApc]) < kBoardingReach) {
                    b[kBoarding + k] = true;
                    // Boarding completes 0.2 s later: the prisoner is removed and counted aboard
                    // by this script rather than by the APC.
                    f[kBoardTime + k] = now + 0.2f;
                }
            } else if (now > f[kBoardTime + k]) {
                RemoveObject(prisoner);
                prisoner = 0;
                AddPilot(1, 1);
                PlayVoice("misns702.wav");
                b[kAboard + k] = b[kPrisonersAboard] = true;
                // Each new boarding pushes the stranded-prisoner check 5 s further out.
                f[kApcCheck] = now + 5.0f;
            }
        }
        if (b[kAboard + k]) ++aboard;
        if (b[kAboard + k] || b[kLostPrisoner + k]) ++settled;
    }
    if (b[kPrisonersAboard] && !b[kDelivery] && now > f[kApcCheck]) {
        f[kApcCheck] = now + 5.0f;
        i[kNearApc] = CountUnitsNearObject(h[kApc], 200.0f, 2, nullptr);
        // With no team-2 unit within 200 m of the APC, prisoners still walking are removed and
        // count as lost. Example: two aboard and one on the way gives settled 3, aboard 2, and
        // voice "misns705.wav" in this same step.
        if (i[kNearApc] == 0) {
            for (int k = 0; k < 3; ++k) {
                if (b[kAboard + k] || b[kLostPrisoner + k]) continue;
                RemoveObject(h[kPrisoner + k]);
                h[kPrisoner + k] = 0;
                b[kBoarding + k] = false;
                b[kLostPrisoner + k] = true;
                ++settled;
            }
        }
    }
    if (!b[kDelivery] && settled == 3 && aboard > 0) {
        PlayVoice(aboard == 3 ? "misns704.wav" : aboard == 2 ? "misns705.wav" : "misns706.wav");
        i[kPilots] = aboard;
        // Delivery checks for the recycler, factory and supply depot start 1, 2 and 3 s from now.
        for (int k = 0; k < 3; ++k) f[kDeliveryCheck + k] = now + 1.0f + static_cast<float>(k);
        f[kDeliveryVoice] = now;
        b[kDelivery] = true;
    }
}

void Misns7Mission::Convert(int slot, const char* className) {
    // The marker holds the position after the original is removed. The replacement is built at it
    // on team 1, and then the marker is removed.
    h[kMarker] = BuildObjectAtObject("svmine", 0, h[slot]);
    Defend(h[kMarker], 1);
    RemoveObject(h[slot]);
    h[slot] = BuildObjectAtObject(className, 1, h[kMarker]);
    RemoveObject(h[kMarker]);
    h[kMarker] = 0;
}

void Misns7Mission::Converted(int which, float now) {
    const auto objectives = [&](std::initializer_list<std::pair<const char*, MissionColour>> lines) {
        RefreshObjectives(lines);
    };
    if (which == 0) {
        b[kRecyclerTaken] = true;
        // The objective lines shown depend on which of the other installations have already been
        // taken.
        if (!b[kFactoryTaken]) objectives({{"misns708.otf", MissionColour::White}});
        else if (b[kSupplyTaken])
            objectives({{"misns708.otf", MissionColour::White}, {"misns704.otf", MissionColour::Green},
                        {"misns706.otf", MissionColour::Green}});
        else
            objectives({{"misns708.otf", MissionColour::White}, {"misns704.otf", MissionColour::Green},
                        {"misns705.otf", MissionColour::White}});
        PlayVoice("misns727.wav");
        AddScrap(1, 20);
        SetAIP("misns7a.aip");
        Refresh();
    } else if (which == 1) {
        b[kFactoryTaken] = true;
        AddScrap(1, 20);
        // The factory voice changes if the supply voice was heard near the depot.
        PlayVoice(b[kSupplyVoice] ? "misns709.wav" : "misns714.wav");
        if (!b[kRecyclerTaken])
            objectives({{"misns703.otf", MissionColour::Green}, {"misns701.otf", MissionColour::White},
                        {"misns704.otf", MissionColour::Green}, {"misns705.otf", MissionColour::White}});
    } else {
        b[kSupplyTaken] = true;
        if (b[kRecyclerTaken])
            objectives({{"misns708.otf", MissionColour::White}, {"misns704.otf", MissionColour::Green},
                        {"misns706.otf", MissionColour::Green}});
        else
            objectives({{"misns703.otf", MissionColour::Green}, {"misns701.otf", MissionColour::White},
                        {"misns704.otf", MissionColour::Green}, {"misns706.otf", MissionColour::Green}});
        PlayVoice("misns707.wav");
        // The supply convoy arrives 15 s after the depot is taken.
        f[kConvoyTime] = now + 15.0f;
    }
}

void Misns7Mission::Deliveries(float now) {
    if (!b[kDelivery]) return;
    // The delivery voices and objectives, once the APC has no enemy near.
    if (!b[kDeliveryVoices] && now > f[kDeliveryVoice]) {
        f[kDeliveryVoice] = now + 3.0f;
        i[kNearApc2] = CountUnitsNearObject(h[kApc], 200.0f, 2, nullptr);
        if (i[kNearApc2] == 0) {
            int aboard = 0;
            for (int k = 0; k < 3; ++k) aboard += b[kAboard + k] ? 1 : 0;
            PlayVoice(aboard == 3 ? "misns724.wav" : "misns725.wav");
            PlayVoice(aboard == 3 ? "misns717.wav" : aboard == 2 ? "misns718.wav" : "misns708.wav");
            RefreshObjectives({{"misns703.otf", MissionColour::Green}, {"misns701.otf", MissionColour::White}});
            b[kDeliveryVoices] = true;
            // The third objective line is added 30 s after the delivery voices.
            f[kObjectivesTime] = now + 30.0f;
        }
    }
    if (b[kDeliveryVoices] && !b[kDeliveryObjectives] && now > f[kObjectivesTime]) {
        RefreshObjectives({{"misns703.otf", MissionColour::Green}, {"misns701.otf", MissionColour::White},
                           {"misns702.otf", MissionColour::White}});
        b[kDeliveryObjectives] = true;
    }
    // The factory is skipped for good once the user built one after taking the recycler.
    if (b[kRecyclerTaken] && !b[kFactoryTaken] && !b[kArrived + 1] && IsAlive(h[kOwnFactory])) b[kFactorySkipped] = true;
    bool busy = false;
    // busy is true while an installation has been reached but its handover has not finished. It
    // stops a second delivery from starting.
    for (int k = 0; k < 3; ++k) busy = busy || (b[kArrived + k] && !(k == 0 ? b[kRecyclerTaken] : k == 1 ? b[kFactoryTaken] : b[kSupplyTaken]));
    for (int k = 0; k < 3; ++k) {
        const Installation& in = kInstallations[k];
        const bool taken = k == 0 ? b[kRecyclerTaken] : k == 1 ? b[kFactoryTaken] : b[kSupplyTaken];
        if (taken) continue;
        if (!b[kArrived + k]) {
            // One scene at a time: none while the jail's camera runs or another delivery is on.
            if (busy || b[kJailCamera] || i[kPilots] <= 0 || now <= f[kDeliveryCheck + k]) continue;
            if (k == 1 && b[kFactorySkipped]) continue;
            // The depot waits for the factory. Once the factory is skipped, the depot never opens.
            if (k == 2 && !b[kFactoryTaken]) continue;
            f[kDeliveryCheck + k] = now + 3.0f;
            // Example: the recycler is reached within 50 m, the factory within 40 m, the depot
            // within 70 m.
            if (GetDistance(h[kApc], h[in.slot]) >= in.reach) continue;
            CameraReady();
            Stop(h[kApc], 0);
            --i[kPilots];
            b[kArrived + k] = true;
            f[kCourierTime] = now + 2.0f;
            busy = true;
            continue;
        }
        // The camera is re-aimed each step until the handover ends.
        CameraObject(h[in.slot], in.x, in.y, in.z, h[in.slot]);
        if (!b[kCourierOut + k]) {
            if (now <= f[kCourierTime]) continue;
            h[kCourier] = BuildObjectAtObject("sssold", 1, h[kApc]);
            // The depot's courier walks "con_path"; the others walk to their installation. Each
            // courier takes one pilot from team 1.
            if (k == 2) Retreat(h[kCourier], "con_path", 1);
            else RetreatToObject(h[kCourier], h[in.slot], 1);
            AddPilot(1, -1);
            b[kCourierOut + k] = true;
            continue;
        }
        uint32_t& goal = h[k == 2 ? int(kConGeyser) : in.slot];
        const bool there = IsAlive(h[kCourier]) && GetDistance(h[kCourier], goal) < in.courierGone;
        // The handover ends when the courier is within courierGone of its goal (25, 20 or 30 m,
        // with the depot's goal being "con_geyser"), or when the camera is cancelled.
        if (!there && !CameraCancelled()) continue;
        CameraFinish();
        if (h[kCourier]) RemoveObject(h[kCourier]);
        h[kCourier] = 0;
        if (in.becomes) Convert(in.slot, in.becomes);
        Converted(k, now);
    }
    if (b[kSupplyTaken] && !b[kConvoyBuilt] && now > f[kConvoyTime]) {
        struct Part {
            const char* cls;
            const char* at;
        };
        static const Part kParts[9] = {{"svscav", "supply1"}, {"svturr", "supply2"}, {"svturr", "supply3"},
                                       {"svscav", "supply4"}, {"spammo", "supply5"}, {"spammo", "supply6"},
                                       {"spammo", "supply7"}, {"sprepa", "supply8"}, {"sprepa", "supply9"}};
        for (int k = 0; k < 9; ++k) h[kConvoy + k] = BuildObject(kParts[k].cls, 1, kParts[k].at);
        Stop(h[kConvoy], 0);
        Stop(h[kConvoy + 3], 0);
        PlayVoice("misns721.wav");
        Stop(h[kConvoy], 0);
        Stop(h[kConvoy + 3], 0);
        b[kConvoyBuilt] = true;
    }
}

void Misns7Mission::TowerChain(float now) {
    // Opened when the jail falls below half health, and closed once the rig is removed.
    if (!b[kTowerChain] || b[kRigRemoved]) return;
    if (!b[kChainPowerOrdered]) {
        // This waits for the second tower slot, filled by AddObject when the tower dropped at
        // "tower1_spot" appears.
        if (!IsAlive(h[kTower + 1])) return;
        BuildAt(h[kRig], "abwpow", 1);
        b[kChainPowerOrdered] = true;
        f[kChainTime] = now + 5.0f;
    }
    if (!b[kChainPowerScrap]) {
        // Each build-and-drop order is spaced 5 s after the one before it.
        if (now <= f[kChainTime]) return;
        AddScrap(2, 20);
        Dropoff(h[kRig], "power1_spot", 1);
        b[kChainPowerScrap] = true;
    }
    if (!b[kChainPowerDropped]) {  // the second power plant stands
        if (!IsAlive(h[kPower + 1])) return;
        b[kChainPowerDropped] = true;
        f[kChainTime] = now + 5.0f;
    }
    if (!b[kChainTowerOrdered]) {
        if (now <= f[kChainTime]) return;
        BuildAt(h[kRig], "abtowe", 1);
        b[kChainTowerOrdered] = true;
        f[kChainTime] = now + 5.0f;
    }
    if (!b[kChainTowerDropped]) {
        if (now <= f[kChainTime]) return;
        Dropoff(h[kRig], "tower2_spot", 1);
        b[kChainTowerDropped] = true;
        f[kChainTime] = now + 5.0f;
    }
    // The rig leaves only when the third tower stands, the player is more than 400 m from it and 5
    // s have passed. The barracks stage begins 5 s later.
    if (IsAlive(h[kTower + 2]) && GetDistance(h[kUser], h[kRig]) > 400.0f && now > f[kChainTime]) {
        RemoveObject(h[kRig]);
        h[kRig] = 0;
        b[kRigRemoved] = true;
        f[kBarracksTime] = now + 5.0f;
    }
}

void Misns7Mission::Barracks(float now) {
    if (!b[kRigRemoved]) return;
    if (!b[kBarracksRigBuilt]) {
        if (now <= f[kBarracksTime]) return;
        f[kBarracksTime] = now + 5.0f;
        // Re-checked every 5 s until the player comes within 400 m of the enemy recycler.
        if (GetDistance(h[kUser], h[kAvRecycle]) >= 400.0f) return;
        h[kBarracksRig] = BuildObject("avcns7", 2, "barrack_spot");
        Defend(h[kBarracksRig], 1);
        BuildAt(h[kBarracksRig], "abbarr", 1);
        b[kBarracksRigBuilt] = true;
        f[kBarracksTime] = now + 20.0f;
        return;
    }
    if (!b[kBarracksDropped]) {
        if (now <= f[kBarracksTime]) return;
        Dropoff(h[kBarracksRig], "barrack_spot", 1);
        h[kBarracksTurret] = BuildObject("bvturr", 2, "muf_point");
        Goto(h[kBarracksTurret], "base_turret_spot1", 1);
        b[kBarracksDropped] = true;
        f[kBarracksTime] = now + 60.0f;
        return;
    }
    if (!b[kBarracksDefend]) {
        if (now <= f[kBarracksTime]) return;
        Defend(h[kBarracksTurret], 1);
        Defend(h[kBarracksRig], 1);
        b[kBarracksDefend] = true;
    }
    // Rebuilding the base's power plant and tower, each re-armed when its building stands.
    if (!IsAlive(h[kPower])) {
        // The power plant is rebuilt each time it is lost: build now, drop off 10 s later. The
        // flag clears once a plant is alive again.
        if (!b[kPowerRebuild]) {
            BuildAt(h[kBarracksRig], "abwpow", 1);
            b[kPowerRebuild] = true;
            b[kPowerDropped] = false;
            f[kPowerDropTime] = now + 10.0f;
        } else if (!b[kPowerDropped] && now > f[kPowerDropTime]) {
            Dropoff(h[kBarracksRig], "main_power", 1);
            b[kPowerDropped] = true;
        }
    } else {
        b[kPowerRebuild] = false;
    }
    if (!IsAlive(h[kTower])) {
        if (!b[kTowerRebuild]) {
            BuildAt(h[kBarracksRig], "abtowe", 1);
            Dropoff(h[kBarracksRig], "main_tower", 1);
            b[kTowerRebuild] = true;
        }
    } else {
        b[kTowerRebuild] = false;
    }
}

void Misns7Mission::EnemyReactions(float now) {
    // The silo response.
    if (!b[kSiloResponse]) {
        const bool nearSupply = !b[kFactoryTaken] && GetDistance(h[kUser], h[kSupply]) < 70.0f;
        // This fires on the player coming within 70 m of the depot before the factory is taken, or
        // on the factory being taken, whichever comes first.
        if (nearSupply || b[kFactoryTaken]) {
            if (nearSupply) {
                PlayVoice("misns715.wav");
                b[kSupplyVoice] = true;
            }
            GotoObject(h[kScav], h[kAvSilo], 1);
            GotoObject(h[kScav + 1], h[kAvSilo], 1);
            Goto(h[kTurret], "avsilo_spot1", 1);
            Goto(h[kTurret + 1], "avsilo_spot2", 1);
            GotoObject(h[kRaider], h[kAvSilo], 0);
            GotoObject(h[kRaider + 1], h[kAvSilo], 0);
            SetAIP("misns7b.aip");
            Refresh();
            Defend(h[kRig], 1);
            b[kSiloResponse] = true;
        }
    }
    // The factory watch, over the user's factory: one the user built, else the one taken.
    if (!b[kWatchStopped] && now > f[kFactoryWatch]) {
        f[kFactoryWatch] = now + 3.0f;
        // The watched factory is the one the player built while it lives or while no factory has
        // been taken; otherwise it is the taken "svmuf".
        uint32_t& factory = IsAlive(h[kOwnFactory]) || !b[kFactoryTaken] ? h[kOwnFactory] : h[kSvMuf];
        i[kNearFactory] = IsAlive(factory) ? CountUnitsNearObject(factory, 200.0f, 2, nullptr) : 0;
        // Every 3 s the walker is either parked at the silo or, once any team-2 unit is within 200
        // m of the factory, sent against it. The attack ends the watch.
        if (i[kNearFactory] > 0) {
            b[kWatchStopped] = true;
            Attack(h[kWalker], factory, 1);
        } else {
            GotoObject(h[kWalker], h[kAvSilo], 0);
        }
    }
    // The enemy factory lost, and a new one.
    if (!IsAlive(h[kEnemyFactory])) {
        // A loss counts only after the factory chain has begun. The scrap and plan "misns7c.aip"
        // come only on the first loss.
        if (b[kFactorySent] && !b[kFactoryDown]) {
            b[kFactoryDown] = true;
            if (!b[kFactoryDownOnce]) {
                AddScrap(2, 20);
                SetAIP("misns7c.aip");
                Refresh();
                b[kFactoryDownOnce] = true;
            }
        }
    } else if (b[kFactoryDown]) {
        // A replacement enemy factory restores the plan that fits the current phase and returns to
        // geyser 1.
        SetAIP(b[kSiloResponse] ? "misns7a.aip" : "misns7.aip");
        Refresh();
        GotoObject(h[kEnemyFactory], h[kGeyser1], 1);
        b[kFactoryDown] = false;
    }
    // The user's silo.
    if (!b[kSvSiloVoice] && now > f[kSvSiloCheck] && IsAlive(h[kSvSilo])) {
        f[kSvSiloCheck] = now + 5.0f;
        if (GetDistance(h[kUser], h[kSvSilo]) < 90.0f) {
            PlayVoice("misns720.wav");
            b[kSvSiloVoice] = true;
        }
    }
}

void Misns7Mission::Ends(float now) {
    if (b[kEnded]) return;
    // The win is tested first. Each ending is issued once, 10 s after it is found.
    if (!IsAlive(h[kAvRecycle])) {
        PlayVoice("misns712.wav");
        SucceedMission(now + 10.0f, "misns7w1.des");
        b[kEnded] = true;
    } else if (b[kLostPrisoner] && b[kLostPrisoner + 1] && b[kLostPrisoner + 2]) {
        PlayVoice("misns711.wav");
        FailMission(now + 10.0f, "misns7f1.des");
        b[kEnded] = true;
    } else if (!IsAlive(h[kApc]) && !b[kRecyclerTaken] && !b[kFactoryTaken]) {
        PlayVoice("misns716.wav");
        FailMission(now + 10.0f, "misns7f2.des");
        b[kEnded] = true;
    }
}

void Misns7Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    if (now > f[kTurretRefresh]) {
        f[kTurretRefresh] = now + 180.0f;
        // Every 180 s the two turrets are re-ordered to defend, if alive.
        for (int slot : {kBTurret1, kBTurret2})
            if (IsAlive(h[slot])) Defend(h[slot], 1);
    }
    if (!b[kJailVoice] && GetDistance(h[kUser], h[kJail]) < 150.0f) {
        PlayVoice("misns722.wav");
        // Coming within 150 m of the jail starts the 120 s alarm timer.
        f[kAlarmTime] = now + 120.0f;
        b[kJailVoice] = true;
    }
    if (!b[kScavengersSent] && now > f[kScavengerTime]) {
        for (int k = 0; k < 2; ++k) GotoObject(BuildObject("bvscav", 2, "muf_point"), h[kGetumStarted], 0);
        // The player's silo is first checked 10 s after the scavengers leave.
        f[kSvSiloCheck] = now + 10.0f;
        b[kScavengersSent] = true;
    }
    Alarm(now);
    if (!b[kTowerChain] && IsAlive(h[kJail]) && GetHealth(h[kJail]) < 0.5f) {
        Dropoff(h[kRig], "tower1_spot", 1);
        b[kTowerChain] = true;
    }
    JailBroken(now);
    // The APC-damage voice needs raider 2 to be out, the APC below 80% and the recycler not yet
    // taken.
    if (!b[kApcDamageVoice] && b[kRaider2Sent] && now > f[kRaider2Due] && !b[kRecyclerTaken] && Below(h[kApc], 0.8f)) {
        PlayVoice("misns723.wav");
        b[kApcDamageVoice] = true;
    }
    Prisoners(now);
    Deliveries(now);
    EnemyReactions(now);
    TowerChain(now);
    Barracks(now);
    // Ends runs last, so it sees the flags that every stage set in this step.
    Ends(now);
}

void Missions_InstallMisns7() {
    Registration_SetCreate("Misns7Mission", []() -> sObject* { return new Misns7Mission; });
}
