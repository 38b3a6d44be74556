/*
 * Runs one mission script frame by frame. Step reads the clock and the player, clears the siege
 * and tank-follow flags of units that are dead, then calls the phase methods in a fixed order.
 * Each phase is guarded by flags in b and deadlines in f, so an order goes out once or once per
 * polling period. Setup fills h by label and AddObject fills it by class as units appear, and
 * Siege and Artillery read the slots AddObject fills. StartUp runs on the first Step and arms the
 * first-attack and artillery timers; the recycler and factory checks at the end of Step end the
 * mission and set kEnded.
 */
#include "missions/campaign1/misn13mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {

// The first empty slot of the run takes the handle.
void FillFirst(uint32_t* slots, int count, uint32_t handle) {
    // Scans slots[0] to slots[count-1] in order. A handle that arrives when every slot is taken is
    // dropped, and no slot is compared with the incoming handle.
    for (int k = 0; k < count; ++k)
        if (!slots[k]) {
            slots[k] = handle;
            return;
        }
}

}  // namespace

Misn13Mission::Misn13Mission() {
    // Hands b, f, h and i to the base class, with an empty fourth group, before Reset is called.
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misn13Mission::GetFactory() const { return Factory_Find("Misn13Mission"); }

// A start from the mission file: every timer unarmed but the scavenger swap's first test at 60 s
// of game time, the enemy's scrap at the swap test 100, the handles by label.
void Misn13Mission::Setup() {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kRecycler, "avrecycle"}, {kCameraPod, "apcamr20_camerapod"}, {kGunTower, "svguntower1"},
        {kFactoryB, "svmuf"}, {kCommTower, "svcom_tower"}, {kSilo1, "svsilo1"}, {kSilo1 + 1, "svsilo2"},
        {kSilo1 + 2, "svsilo3"}, {kSilo1 + 3, "svsilo4"}, {kSpawnGeyser1, "spawn_geyser1"},
        {kSpawnGeyser2, "spawn_geyser2"}, {kFactory, "svmuf"}, {kSlf, "svslf"}, {kTurret1, "turret1"},
        {kTurret1 + 1, "turret2"}, {kTurret1 + 2, "turret3"}, {kTurret1 + 3, "turret4"}, {kTurret1 + 4, "turret5"},
        {kTurret1 + 5, "turret6"}, {kArtil1, "artil1"}, {kArtil1 + 1, "artil2"}, {kArtil1 + 2, "artil3"},
        {kArtil1 + 3, "artil4"}, {kFighter1, "fighter1"}, {kFighter1 + 1, "fighter2"}, {kFighter1 + 2, "fighter3"},
        {kFighter1 + 3, "fighter4"}, {kFighter1 + 4, "fighter5"}, {kFighter1 + 5, "fighter6"}, {kTank1, "tank1"},
        {kTank1 + 1, "tank2"}, {kTank1 + 2, "tank3"}, {kTank1 + 3, "tank4"}, {kKeyGeyser1, "key_geyser1"},
        {kKeyGeyser2, "key_geyser2"}, {kSplitGeyser, "split_geyser"}, {kCenterGeyser, "center_geyser"},
        {kCenter, "center"}, {kScav, "svscav1"}, {kScav + 1, "svscav2"}, {kScav + 2, "svscav3"},
        {kScav + 3, "svscav4"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    // Swap tests at this time and then every 60 s; Swap overwrites the 100 with team 2's real
    // scrap at its first test.
    f[kSwapTime] = 60.0f;
    i[kSwapScrap] = 100;
}

void Misn13Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        // The slot counts match the header ranges. Only the first two svapc13 and svhr13, the
        // first four svtk13 and the first three avscav are kept; later ones of a full kind are
        // ignored.
        if (IsClass(object, "svapc13")) FillFirst(&h[kApc1], 2, handle);
        else if (IsClass(object, "svhr13")) FillFirst(&h[kHowitzer1], 2, handle);
        else if (IsClass(object, "svtk13")) FillFirst(&h[kSiegeTank], 4, handle);
        else if (IsClass(object, "abcomm")) FillFirst(&h[kComm], 1, handle);
        else if (IsClass(object, "avmuf")) FillFirst(&h[kUserFactory], 1, handle);
        else if (IsClass(object, "avcnst")) FillFirst(&h[kRig], 1, handle);
        else if (IsClass(object, "avscav")) FillFirst(&h[kUserScav], 3, handle);
        else if (IsClass(object, "abtowe")) h[kTower] = handle;
    }
    // Reached for a null object too, so the base class gets every call.
    ScriptMission::AddObject(object);
}

void Misn13Mission::StartUp(float now) {
    PlayVoice("misn1300.wav");
    RefreshObjectives({{"misn1300.otf", MissionColour::White}});
    // Team 1 gets 10 and 40 in these two calls and team 2 gets 40 and 200.
    SetPilot(1, 10);
    SetPilot(2, 40);
    SetScrap(1, 40);
    SetScrap(2, 200);
    for (int slot : {int(kTank1), int(kTank1 + 1), int(kArtil1), int(kArtil1 + 1), int(kArtil1 + 2), int(kArtil1 + 3)})
        Defend(h[slot], 1);
    // This team-2 svtank starts at the first artillery piece and later travels with the artillery
    // in Artillery.
    h[kExtraTank] = BuildObjectAtObject("svtank", 2, h[kArtil1]);
    Defend(h[kExtraTank], 1);
    SetLabelSprite(h[kCameraPod], "Drop Zone");
    // The first attack comes 5 s after start and the artillery moves out 900 s after start.
    f[kFirstAttackTime] = now + 5.0f;
    f[kArtilleryTime] = now + 900.0f;
    // Set last so StartUp runs only on the first Step.
    b[kStarted] = true;
}

// Each silo lost lowers the ceiling of the enemy's scrap; a cap never raises it.
void Misn13Mission::ScrapCaps() {
    // Counts dead silos fresh on each call. A cap sets its flag only when it actually lowers the
    // scrap. With two silos dead and 180 scrap, the 150 cap and then the 100 cap both fire in one
    // pass, leaving 100. With one silo dead and 120 scrap, the 150 cap stays open and fires later
    // if scrap climbs past 150.
    int dead = 0;
    for (int k = 0; k < 4; ++k)
        if (!IsAlive(h[kSilo1 + k])) ++dead;
    struct Cap {
        int lost, flag;
        int32_t scrap;
    };
    static const Cap kCaps[4] = {{1, kCap150, 150}, {2, kCap100, 100}, {3, kCap50, 50}, {4, kScrapZero, 0}};
    for (const Cap& cap : kCaps)
        if (dead >= cap.lost && !b[cap.flag] && GetScrap(2) > cap.scrap) {
            SetScrap(2, cap.scrap);
            b[cap.flag] = true;
        }
}

void Misn13Mission::Turrets(float now) {
    // t views the six turret slots, h[21] to h[26].
    uint32_t* const t = &h[kTurret1];
    // First call only: turrets 1 and 2 take turret_path1, turrets 5 and 6 take turret_path2,
    // turrets 3 and 4 hold, and the svslf moves along slf_path. It arms a 3 s poll and a 120 s
    // check.
    if (!b[kTurretsPlaced]) {
        Retreat(t[0], "turret_path1", 1);
        Retreat(t[1], "turret_path1", 1);
        Retreat(t[4], "turret_path2", 1);
        Retreat(t[5], "turret_path2", 1);
        Defend(t[2], 1);
        Defend(t[3], 1);
        Goto(h[kSlf], "slf_path", 1);
        f[kTurretCheck] = now + 120.0f;
        f[kTurretPoll] = now + 3.0f;
        b[kTurretsPlaced] = true;
    }
    // Everything below runs at most once per 3 s.
    if (now <= f[kTurretPoll]) return;
    f[kTurretPoll] = now + 3.0f;
    // Turrets 5 and 6 switch to defending only once both are within 60 of the first silo.
    if (!b[kSiloTurrets] && GetDistance(t[4], h[kSilo1]) < 60.0f && GetDistance(t[5], h[kSilo1]) < 60.0f) {
        Defend(t[4], 1);
        Defend(t[5], 1);
        b[kSiloTurrets] = true;
    }
    // kTurretCheck is not rearmed, so after the 120 s mark the geyser tests run on every poll
    // until each turret has been sent.
    if (now <= f[kTurretCheck]) return;
    if (!b[kTurret1Sent] && GetDistance(t[0], h[kKeyGeyser1]) < 100.0f) {
        GotoObject(t[0], h[kKeyGeyser1], 1);
        b[kTurret1Sent] = true;
    }
    // Turret 2 waits for the first geyser, then goes on to the second.
    if (!b[kTurret2Sent] && GetDistance(t[1], h[kKeyGeyser1]) < 100.0f) {
        GotoObject(t[1], h[kKeyGeyser2], 1);
        b[kTurret2Sent] = true;
    }
}

// A gun tower or comm building of the user's draws the howitzers and the APC, each with a tank.
void Misn13Mission::Siege() {
    // A siege can start only while no factory defence runs. kSiegePlan keeps Step's periodic
    // misn13.aip switch from replacing misn13a.aip while the orders are handed out.
    if (!b[kSiege] && !b[kFactoryDefence] && (IsAlive(h[kTower]) || IsAlive(h[kComm]))) {
        SetAIP("misn13a.aip");
        b[kSiegePlan] = true;
        b[kSiege] = true;
    }
    if (b[kSiege] && !b[kSiegeOrdered]) {
        const bool tower = IsAlive(h[kTower]);
        const bool factory = IsAlive(h[kUserFactory]);
        const bool comm = IsAlive(h[kComm]);
        // Targets are chosen again on each pass. The howitzers prefer the tower, then the user's
        // factory, then the comm building; the APC prefers the comm building, then the tower, then
        // the factory. Example: with no tower and both the factory and comm alive, the howitzers
        // take the factory and the APC takes the comm.
        const uint32_t howitzerTarget = tower ? h[kTower] : factory ? h[kUserFactory] : h[kComm];
        const uint32_t apcTarget = comm ? h[kComm] : tower ? h[kTower] : h[kUserFactory];
        if (!b[kHowitzer2Target] && IsAlive(h[kHowitzer2])) {
            Attack(h[kHowitzer2], howitzerTarget, 1);
            // A siege tank escorts a howitzer only when no tower is alive. The APC always gets its
            // escort.
            if (!tower) Follow(h[kSiegeTank], h[kHowitzer2], 1);
            b[kHowitzer2Target] = true;
        }
        if (!b[kApc1Target] && IsAlive(h[kApc1])) {
            Attack(h[kApc1], apcTarget, 1);
            Follow(h[kSiegeTank + 1], h[kApc1], 1);
            b[kApc1Target] = true;
        }
        if (!b[kHowitzer1Target] && IsAlive(h[kHowitzer1])) {
            Attack(h[kHowitzer1], howitzerTarget, 1);
            if (!tower) Follow(h[kSiegeTank + 2], h[kHowitzer1], 1);
            b[kHowitzer1Target] = true;
        }
        // Until all three units have orders, kSiegePlan stays set and this block repeats each
        // frame. A unit that never appears keeps it open.
        if (b[kApc1Target] && b[kHowitzer2Target] && b[kHowitzer1Target]) {
            b[kSiegeOrdered] = true;
            b[kSiegePlan] = false;
        }
    }
    // After the orders are out, the tower's loss retargets all three once, at the comm building if
    // alive, else the user's factory.
    if (b[kSiegeOrdered] && !b[kSiegeRenewed] && !IsAlive(h[kTower])) {
        const uint32_t target = IsAlive(h[kComm]) ? h[kComm] : h[kUserFactory];
        for (int slot : {int(kApc1), int(kHowitzer1), int(kHowitzer2)}) Attack(h[slot], target, 1);
        b[kSiegeRenewed] = true;
    }
}

void Misn13Mission::SiloAlarm(float now) {
    // Any live silo below 0.95 health arms the alarm 2 s later. kSiloDamaged is never cleared, so
    // from then on the alarm repeats every 120 s.
    if (!b[kSiloDamaged]) {
        for (int k = 0; k < 4; ++k)
            if (IsAlive(h[kSilo1 + k]) && GetHealth(h[kSilo1 + k]) < 0.95f) {
                f[kSiloAlarmTime] = now + 2.0f;
                b[kSiloDamaged] = true;
                break;
            }
    }
    if (!b[kSiloDamaged] || now <= f[kSiloAlarmTime]) return;
    f[kSiloAlarmTime] = now + 120.0f;
    // Only the live tanks and the moving turrets 1, 2, 5 and 6 are recalled to silo_spot; the
    // siege units join only once their orders are out.
    for (int slot : {int(kTank1), int(kTank1 + 1), int(kTank1 + 2), int(kTank1 + 3), int(kTurret1), int(kTurret1 + 1),
                     int(kTurret1 + 4), int(kTurret1 + 5)})
        if (IsAlive(h[slot])) Goto(h[slot], "silo_spot", 1);
    if (b[kSiegeOrdered])
        for (int slot : {int(kApc1), int(kHowitzer1), int(kHowitzer2)})
            if (IsAlive(h[slot])) Goto(h[slot], "silo_spot", 1);
}

void Misn13Mission::FactoryDefence(float now) {
    static const int kDefenders[4] = {kTurret1, kTurret1 + 1, kTurret1 + 4, kTurret1 + 5};
    // kFactoryDefenceOver makes this a one-time response. Once a defence has ended, further damage
    // to the factory starts no new one.
    if (!b[kFactoryDefence] && !b[kFactoryDefenceOver] && IsAlive(h[kFactory]) && GetHealth(h[kFactory]) < 0.9f) {
        for (int slot : kDefenders) GotoObject(h[slot], h[kFactory], 1);
        AddScrap(2, 40);
        f[kDefenceCheck] = now + 120.0f;
        SetAIP("misn13c.aip");
        b[kFactoryDefence] = true;
    }
    if (!b[kFactoryDefence]) return;
    // kFactoryTurret + k pairs with kDefenders[k]. Each turret switches to defending once, on
    // coming within 60 of the factory.
    for (int k = 0; k < 4; ++k)
        if (!b[kFactoryTurret + k] && IsAlive(h[kDefenders[k]]) && GetDistance(h[kDefenders[k]], h[kFactory]) < 60.0f) {
            Defend(h[kDefenders[k]], 1);
            b[kFactoryTurret + k] = true;
        }
    if (b[kEnded] || now <= f[kDefenceCheck]) return;
    // kDefenceCheck is not rearmed, so after 120 s this count runs every frame. A count below 2
    // ends the defence, which lets Step's plan switch and a new siege happen again.
    i[kUnitsNearFactory] = CountUnitsNearObject(h[kFactory], 400.0f, 1, nullptr);
    if (i[kUnitsNearFactory] < 2) {
        b[kFactoryDefenceOver] = true;
        b[kFactoryDefence] = false;
    }
}

void Misn13Mission::Artillery(float now) {
    uint32_t* const a = &h[kArtil1];
    // After 900 s the four pieces and the extra tank retreat along artil_path1. Arrival is then
    // polled every 5 s.
    if (!b[kArtilleryOut] && now > f[kArtilleryTime]) {
        for (int k = 0; k < 4; ++k) Retreat(a[k], "artil_path1", 1);
        Retreat(h[kExtraTank], "artil_path1", 1);
        f[kArtilleryPoll] = now + 5.0f;
        b[kArtilleryOut] = true;
    }
    if (b[kArtilleryOut] && !b[kArtilleryInPlace] && now > f[kArtilleryPoll]) {
        f[kArtilleryPoll] = now + 5.0f;
        // Arrival is judged only by the fourth piece, within 20 of the split geyser.
        if (GetDistance(a[3], h[kSplitGeyser]) < 20.0f) {
            static const char* const kPoints[4] = {"artil_point1", "artil_point2", "artil_point3", "artil_point4"};
            for (int k = 0; k < 4; ++k) {
                Goto(a[k], kPoints[k], 1);
                SetIndependence(a[k], 1);
            }
            Follow(h[kExtraTank], a[0], 1);
            b[kArtilleryInPlace] = true;
            f[kTargetTime] = now + 120.0f;
        }
    }
    // 120 s after arrival, piece 1 targets the first live user scavenger in slot order and piece 2
    // the last. With two or more alive they pick different ones. With none alive no order goes
    // out, but the flag still closes this step.
    if (b[kArtilleryInPlace] && !b[kArtilleryTargets] && now > f[kTargetTime]) {
        uint32_t* const s = &h[kUserScav];
        for (int k : {0, 1, 2})
            if (IsAlive(s[k])) {
                Attack(a[0], s[k], 1);
                break;
            }
        for (int k : {2, 1, 0})
            if (IsAlive(s[k])) {
                Attack(a[1], s[k], 1);
                break;
            }
        b[kArtilleryTargets] = true;
    }
    // Checked every frame after arrival until the voice plays. It plays once the recycler, the
    // user's factory or a user scavenger was last shot by one of the four pieces.
    if (b[kArtilleryInPlace] && !b[kArtilleryVoice]) {
        for (int slot : {int(kRecycler), int(kUserFactory), int(kUserScav), int(kUserScav + 1), int(kUserScav + 2)}) {
            GameObject* hit = GameObject::FromHandle(h[slot]);
            if (!hit || !hit->lastShooter) continue;
            bool byArtillery = false;
            // An empty artillery slot holds 0 and is excluded by the a[k] test, so it never
            // matches.
            for (int k = 0; k < 4; ++k) byArtillery = byArtillery || (a[k] && hit->lastShooter == a[k]);
            if (!byArtillery) continue;
            PlayVoice("misn1302.wav");
            b[kArtilleryVoice] = true;
            break;
        }
    }
}

// Short of scrap, the enemy trades its scavengers for new ones sent to the centre geyser.
void Misn13Mission::Swap(float now) {
    if (b[kSwapped] || now <= f[kSwapTime]) return;
    f[kSwapTime] = now + 60.0f;
    // Records team 2's scrap at each test. With 40 or more the swap waits another 60 s.
    i[kSwapScrap] = GetScrap(2);
    if (i[kSwapScrap] >= 40) return;
    for (int k = 0; k < 4; ++k) {
        // Empty slots are skipped. Each new svscav is built at the old one's place before the old
        // one is removed and its slot cleared.
        if (!h[kScav + k]) continue;
        h[kNewScav + k] = BuildObjectAtObject("svscav", 2, h[kScav + k]);
        RemoveObject(h[kScav + k]);
        h[kScav + k] = 0;
        GotoObject(h[kNewScav + k], h[kCenterGeyser], 1);
    }
    b[kSwapped] = true;
}

void Misn13Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    // Once orders are out, a dead APC or howitzer reopens its order in Siege. With both howitzers
    // dead the whole siege resets, so a live tower or comm building can draw a new one.
    if (b[kSiegeOrdered]) {
        if (!IsAlive(h[kApc1])) b[kApc1Target] = false;
        if (!IsAlive(h[kHowitzer2])) b[kHowitzer2Target] = false;
        if (!IsAlive(h[kHowitzer1])) b[kHowitzer1Target] = false;
        if (!IsAlive(h[kHowitzer1]) && !IsAlive(h[kHowitzer2])) b[kSiege] = b[kSiegeOrdered] = b[kSiegeRenewed] = false;
    }
    for (int k = 0; k < 4; ++k)
        if (!IsAlive(h[kTank1 + k])) b[kTankFollow + k] = false;
    // Runs inside Step so its timers are based on the current clock.
    if (!b[kStarted]) StartUp(now);
    ScrapCaps();
    Turrets(now);
    // Tanks 3 and 4 and fighters 5 and 6 attack the user's recycler. Fighters 1 to 4 take their
    // posts 5 s later.
    if (!b[kFirstAttack] && now > f[kFirstAttackTime]) {
        for (int slot : {int(kTank1 + 2), int(kTank1 + 3), int(kFighter1 + 4), int(kFighter1 + 5)})
            Attack(h[slot], h[kRecycler], 1);
        f[kFighterTime] = now + 5.0f;
        b[kFirstAttack] = true;
    }
    if (b[kFirstAttack] && !b[kFighters] && now > f[kFighterTime]) {
        Goto(h[kFighter1], "choke_point1", 1);
        Goto(h[kFighter1 + 1], "choke_point1", 1);
        GotoObject(h[kFighter1 + 2], h[kKeyGeyser1], 1);
        GotoObject(h[kFighter1 + 3], h[kKeyGeyser2], 1);
        f[kPlanTime] = now + 60.0f;
        b[kFighters] = true;
    }
    // Every 240 s, team 2's plan returns to misn13.aip unless a siege or factory defence holds its
    // own plan. The fighters step pulls this switch to 60 s after they move.
    if (!b[kSiegePlan] && !b[kFactoryDefence] && now > f[kPlanTime]) {
        f[kPlanTime] = now + 240.0f;
        SetAIP("misn13.aip");
    }
    // This also runs on the first Step. Tanks 1 and 2 drop StartUp's Defend to follow team 2's
    // factory. Tanks 3 and 4 follow the centre until the first attack overrides them, and their
    // set flags keep that attack from being replaced.
    for (int k = 0; k < 4; ++k) {
        if (b[kTankFollow + k] || !IsAlive(h[kTank1 + k])) continue;
        Follow(h[kTank1 + k], k < 2 ? h[kFactory] : h[kCenter], 1);
        b[kTankFollow + k] = true;
    }
    Siege();
    SiloAlarm(now);
    FactoryDefence(now);
    Artillery(now);
    Swap(now);
    // Loss of the recycler is tested first, so if both buildings fall in one frame the mission
    // fails.
    if (!b[kEnded] && !IsAlive(h[kRecycler])) {
        PlayVoice("misn1304.wav");
        FailMission(now + 15.0f, "misn13f1.des");
        b[kEnded] = true;
    }
    if (!b[kEnded] && !IsAlive(h[kFactory])) {
        PlayVoice("misn1303.wav");
        SucceedMission(now + 15.0f, "misn13w1.des");
        b[kEnded] = true;
    }
}

void Missions_InstallMisn13() {
    Registration_SetCreate("Misn13Mission", []() -> sObject* { return new Misn13Mission; });
}
