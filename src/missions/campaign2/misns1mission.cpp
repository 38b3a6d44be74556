/*
 * Runs the second campaign's convoy map: Step calls StartUp once, then Objectives, Convoy,
 * Outpost, Ends and Cavalry every frame in that order. Convoy sends the enemy recycler and its
 * escorts along one of three randomly chosen routes after 180 s, and turns the recycler back to
 * "retreat1" once an enemy comes within 200. Outpost sets up the base either when the retreating
 * recycler reaches the geyser or when it dies before that, and schedules reinforcements from a
 * table. Ends settles the win and the losses, each waiting for its voices before naming the end.
 * Cavalry brings three craft 180 s after the recycler dies.
 */
#include "missions/campaign2/misns1mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/random.h"

using namespace campaign;

namespace {

// Returns PlayVoice's id as uint32_t so it can sit in a handle slot; Ends later passes it to
// VoiceDone.
uint32_t Voice(const char* name) { return static_cast<uint32_t>(PlayVoice(name)); }

// The convoy's three ways through the passes: the path it takes, the pod at its pass exit and
// the voice the walker's camera gives when the recycler passes it.
struct Route {
    const char* path;
    int pod;  // a handle slot
    const char* walkerVoice;
    const char* halfway;
    const char* halfwayVoice;
};
// Indexed by i[kRoute]. The pod field is the h index of that pass's exit pod, built in StartUp in
// the same upper, middle, lower order. The halfway fields are tested for all three rows, whichever
// route was picked.
constexpr Route kRoutes[3] = {
    {"upperpath", Misns1Mission::kPodUpper, "misns117.wav", "halfwayupper", "misns102.wav"},
    {"midpath", Misns1Mission::kPodUpper + 1, "misns116.wav", "halfwaymid", "misns103.wav"},
    {"lowerpath", Misns1Mission::kPodUpper + 2, "misns115.wav", "halfwaylower", "misns104.wav"},
};

// The outpost's reinforcements: what is built, seconds after the deployment or after the
// recycler's early death. Rows 7 to 9 also need the silo.
struct Reinforcement {
    const char* cls;
    float deployed;
    float killed;
};
// Row k sets f[kReinforceTime1 + k] and is marked in b[kReinforced1 + k]. Zero-based rows 6 to 8
// are the silo-bound ones. Example: row 1, an "avfigh", comes 30 s after the deployment or 35 s
// after an early kill.
constexpr Reinforcement kReinforcementTable[Misns1Mission::kReinforcements] = {
    {"avtank", 25, 25},   {"avfigh", 30, 35},   {"avfigh", 35, 40},   {"avtank", 90, 90},
    {"avfigh", 95, 95},   {"avtank", 100, 100}, {"avtank", 190, 190}, {"avtank", 195, 195},
    {"avfigh", 200, 200}, {"avturr", 60, 60},   {"avturr", 75, 75},
};

// Loaded in order into h[kEscort1] onward; the first five follow the recycler when the convoy
// starts.
const char* const kEscortLabels[7] = {"avfigh3_wingman", "avfigh4_wingman", "avfigh5_wingman", "avtank5_wingman",
                                      "avtank6_wingman", "avtank7_wingman", "avtank8_wingman"};

}  // namespace

Misns1Mission::Misns1Mission() {
    UseArrays(b, f, h, {}, i);
    // Slots kWinVoice to kLossVoice2 (25 to 29) hold voice ids rather than object handles, and
    // each is passed to KeepSlot.
    for (int k = kWinVoice; k <= kLossVoice2; ++k) KeepSlot(static_cast<size_t>(k));
    Reset();
}

const FactoryReg* Misns1Mission::GetFactory() const { return Factory_Find("Misns1Mission"); }

void Misns1Mission::Setup() {}

// Called once, from Step, while b[kStarted] is false.
void Misns1Mission::StartUp(float now) {
    PlayVoice("misns101.wav");
    h[kEnemyRecycler] = GetHandle("avrecy1_recycler");
    for (int k = 0; k < 7; ++k) h[kEscort1 + k] = GetHandle(kEscortLabels[k]);
    h[kSilo] = GetHandle("absilo1_m4qbuilding");
    h[kFactory] = GetHandle("avmuf1_factory");
    h[kRecycler] = GetHandle("svrecy2_recycler");
    h[kGeyser] = GetHandle("eggeizr10_geyser");
    h[kHomePod] = GetHandle("apcamr0_camerapod");
    h[kOutpost] = GetHandle("ambase");
    SetScrap(2, 50);
    SetScrap(1, 20);
    h[kWalker] = BuildObject("svwalk", 1, "spawnwalker1");
    h[kWalkCam] = BuildObject("apcamr", 1, "walkcam1");
    h[kPodUpper] = BuildObject("apcamr", 1, "hidcamupper");
    h[kPodUpper + 1] = BuildObject("apcamr", 1, "hidcammiddle");
    h[kPodUpper + 2] = BuildObject("apcamr", 1, "hidcamlower");
    SetLabelSprite(h[kWalkCam], "Walker Cut Off");
    SetLabelSprite(h[kOutpost], "American Outpost");
    SetLabelSprite(h[kPodUpper], "Upper Pass Exit");
    SetLabelSprite(h[kPodUpper + 1], "Middle Pass Exit");
    SetLabelSprite(h[kPodUpper + 2], "Lower Pass Exit");
    SetLabelSprite(h[kHomePod], "Home Base");
    RemoveObject(h[kEscort1 + 5]);
    RemoveObject(h[kEscort1 + 6]);
    BuildObject("svtank", 1, "tank1");
    BuildObject("svtank", 1, "tank2");
    BuildObject("svfigh", 1, "figh1");
    BuildObject("svturr", 1, "turr1");
    BuildObject("svturr", 1, "turr2");
    f[kConvoyStart] = now + 180.0f;
    // Convoy and Ends use row 0 if this value is outside 0 to 2.
    i[kRoute] = Random_Next() % 3;
    // Only its parity is used: 0 or 2 picks "cavpath1", and 1 or 3 picks "cavpath2".
    i[kCavalryRoute] = Random_Next() % 4;
    b[kRefresh] = true;
    b[kStarted] = true;
}

// The convoy line turns red on escape. Once the recycler has deployed it is green only on the win
// and red otherwise; it is green after an early kill and white before any of these. The targets
// line stays white while the factory or silo lives, or while the recycler lives after deploying.
void Misns1Mission::Objectives() {
    if (!b[kRefresh]) return;
    b[kRefresh] = false;
    const MissionColour white = MissionColour::White, green = MissionColour::Green, red = MissionColour::Red;
    MissionColour convoy = white;
    if (b[kEscaped]) convoy = red;
    else if (b[kDeployed]) convoy = b[kWon] ? green : red;
    else if (b[kKilledEarly]) convoy = green;
    const bool targetsLive = IsAlive(h[kFactory]) || IsAlive(h[kSilo]) || (b[kDeployed] && IsAlive(h[kEnemyRecycler]));
    MissionColour base = white;
    if (b[kOwnRecyclerLost]) base = red;
    else if (b[kWon]) base = green;
    RefreshObjectives({{"misns101.otf", convoy}, {"misns102.otf", targetsLive ? white : green}, {"misns103.otf", base}});
}

void Misns1Mission::Convoy(float now) {
    const Route& route = kRoutes[i[kRoute] >= 0 && i[kRoute] < 3 ? i[kRoute] : 0];
    // After 180 s, escorts 0 to 4 follow the recycler, and the recycler takes the chosen route's
    // path.
    if (!b[kConvoyStarted] && now > f[kConvoyStart]) {
        for (int k = 0; k < 5; ++k) Follow(h[kEscort1 + k], h[kEnemyRecycler], 1);
        Goto(h[kEnemyRecycler], route.path, 1);
        for (int k = 0; k < 5; ++k) SetIndependence(h[kEscort1 + k], 1);
        PlayVoice("misns125.wav");
        b[kConvoyStarted] = true;
    }
    // Plays once, before the pass exit, while the recycler lives and the walker is within 50 of
    // point 0 of "walkcam1".
    if (!b[kWalkerVoice] && !b[kPassExit] && IsAlive(h[kEnemyRecycler]) &&
        GetDistanceToPath(h[kWalker], "walkcam1", 0) < 50.0f) {
        PlayVoice("misns123.wav");
        b[kWalkerVoice] = true;
    }
    // The pass exit needs a halfway voice first, then the recycler within 70 of its route's pod.
    if (b[kHalfwayVoice] && !b[kPassExit] && GetDistance(h[kEnemyRecycler], h[route.pod]) < 70.0f) {
        PlayVoice("misns124.wav");
        b[kPassExit] = true;
    }
    // Until the pass exit or the first attack, the recycler's nearest enemy is checked every
    // frame; one within 200 counts as an attack.
    if (!b[kPassExit] && !b[kAttacked]) {
        h[kRecyclerEnemy] = GetNearestEnemy(h[kEnemyRecycler]);
        if (h[kRecyclerEnemy] && GetDistance(h[kRecyclerEnemy], h[kEnemyRecycler]) < 200.0f) {
            PlayVoice("misns114.wav");
            b[kAttacked] = true;
        }
    }
    // The retreat orders are given once: escort 0 attacks the enemy that set off the attack, and
    // escorts 1 and 5 follow it.
    if (b[kAttacked] && !b[kRetreat]) {
        Goto(h[kEnemyRecycler], "retreat1", 1);
        Attack(h[kEscort1], h[kRecyclerEnemy], 1);
        Follow(h[kEscort1 + 1], h[kEscort1], 1);
        Follow(h[kEscort1 + 5], h[kEscort1], 1);
        for (int k : {0, 1, 5}) SetIndependence(h[kEscort1 + k], 1);
        b[kRetreat] = true;
    }
}

void Misns1Mission::Outpost(float now) {
    // Deploying needs the retreat and the recycler within 50 of the geyser; the reinforcement
    // times come from the deployed column.
    if (b[kAttacked] && !b[kDeployed] && GetDistance(h[kEnemyRecycler], h[kGeyser]) < 50.0f) {
        SetAIP("misn09.aip");
        SetObjectiveOn(h[kEnemyRecycler]);
        SetObjectiveOn(h[kSilo]);
        SetObjectiveOn(h[kFactory]);
        PlayVoice("misns106.wav");
        for (int k = 0; k < kReinforcements; ++k) f[kReinforceTime1 + k] = now + kReinforcementTable[k].deployed;
        b[kDeployed] = true;
        b[kRefresh] = true;
    }
    const bool recyclerAlive = IsAlive(h[kEnemyRecycler]);
    // Whether or not it deployed, the recycler's death sends escorts 0 to 2 to the factory, once.
    if (!recyclerAlive && !b[kEscortsHome]) {
        for (int k = 0; k < 3; ++k) GotoObject(h[kEscort1 + k], h[kFactory], 1000);
        b[kEscortsHome] = true;
    }
    // A recycler that dies before deploying brings two scavengers, and times come from the killed
    // column.
    if (!recyclerAlive && !b[kDeployed] && !b[kKilledEarly]) {
        SetAIP("misn14.aip");
        h[kScav1] = BuildObjectAtObject("avscav", 2, h[kFactory]);
        h[kScav1 + 1] = BuildObjectAtObject("avscav", 2, h[kFactory]);
        SetObjectiveOn(h[kSilo]);
        SetObjectiveOn(h[kFactory]);
        PlayVoice("misns105.wav");
        for (int k = 0; k < kReinforcements; ++k) f[kReinforceTime1 + k] = now + kReinforcementTable[k].killed;
        b[kKilledEarly] = true;
        b[kRefresh] = true;
    }
    const bool factoryAlive = IsAlive(h[kFactory]);
    const bool siloAlive = IsAlive(h[kSilo]);
    // Each row is built once, after its time. A row skipped because the factory or silo is gone
    // keeps its flag clear and is tested again each frame.
    for (int k = 0; k < kReinforcements; ++k) {
        if (b[kReinforced1 + k] || now <= f[kReinforceTime1 + k]) continue;
        // The factory gone, nothing more comes; rows 7 to 9 also stop with the silo.
        if (!factoryAlive || (k >= 6 && k <= 8 && !siloAlive)) continue;
        BuildObjectAtObject(kReinforcementTable[k].cls, 2, h[kFactory]);
        b[kReinforced1 + k] = true;
    }
    // The cavalry is timed from the recycler's death, once.
    if (!recyclerAlive && !b[kRecyclerDead]) {
        f[kCavalryTime] = now + 180.0f;
        b[kRecyclerDead] = true;
    }
    if (!factoryAlive && !b[kFactoryDead]) {
        PlayVoice("misns108.wav");
        b[kFactoryDead] = true;
    }
    if (!siloAlive && !b[kSiloDead]) {
        PlayVoice("misns107.wav");
        b[kSiloDead] = true;
    }
    if (b[kFactoryDead] && b[kSiloDead]) {
        b[kOutpostDead] = true;
        b[kRefresh] = true;
    }
}

void Misns1Mission::Ends(float now) {
    // The win needs the recycler, factory and silo all dead, in any order.
    if (!b[kWon] && b[kRecyclerDead] && b[kFactoryDead] && b[kSiloDead]) {
        b[kRefresh] = true;
        h[kWinVoice] = Voice("misns110.wav");
        b[kVictoryVoice] = true;
        b[kWon] = true;
    }
    // The win waits for its voice, as the losses do.
    if (b[kVictoryVoice] && !b[kEnded] && VoiceDone(h[kWinVoice])) {
        SucceedMission(now, "misns1w1.des");
        b[kEnded] = true;
    }
    // The same bounds fallback as in Convoy.
    const Route& route = kRoutes[i[kRoute] >= 0 && i[kRoute] < 3 ? i[kRoute] : 0];
    // Plays the chosen route's walker voice once, when the recycler comes within 70 of "walkcam1".
    if (!b[kWalkerCameraVoice] && GetDistanceToPath(h[kEnemyRecycler], "walkcam1", 0) < 70.0f) {
        PlayVoice(route.walkerVoice);
        b[kWalkerCameraVoice] = true;
    }
    // The first halfway path the recycler comes within 100 of plays its row's voice. This sets
    // b[kHalfwayVoice], which Convoy's pass-exit check needs.
    for (int k = 0; k < 3 && !b[kHalfwayVoice]; ++k) {
        if (GetDistanceToPath(h[kEnemyRecycler], kRoutes[k].halfway, 0) >= 100.0f) continue;
        PlayVoice(kRoutes[k].halfwayVoice);
        b[kHalfwayVoice] = true;
    }
    // After the pass exit, the recycler within 60 of "safepoint" is an escape: two voices play,
    // and the camera follows the recycler until both voices end and the mission fails.
    if (b[kPassExit] && !b[kEscaped] && GetDistanceToPath(h[kEnemyRecycler], "safepoint", 0) < 60.0f) {
        h[kEscapeVoice1] = Voice("misns109.wav");
        h[kEscapeVoice2] = Voice("misns111.wav");
        b[kRefresh] = true;
        CameraReady();
        b[kEscaped] = true;
    }
    if (b[kEscaped]) {
        CameraObject(h[kEnemyRecycler], 1200, 500, 1200, h[kEnemyRecycler]);
        if (!b[kEnded] && VoiceDone(h[kEscapeVoice1]) && VoiceDone(h[kEscapeVoice2])) {
            FailMission(now, "misns1l1.des");
            b[kEnded] = true;
        }
    }
    // Losing the user's recycler plays two voices, and the failure waits until both are done.
    if (!b[kOwnRecyclerLost] && !IsAlive(h[kRecycler])) {
        h[kLossVoice1] = Voice("misns112.wav");
        h[kLossVoice2] = Voice("misns113.wav");
        b[kRefresh] = true;
        b[kOwnRecyclerLost] = true;
    }
    // kEnded is shared, so only the first end to clear its voices is named.
    if (b[kOwnRecyclerLost] && !b[kEnded] && VoiceDone(h[kLossVoice1]) && VoiceDone(h[kLossVoice2])) {
        FailMission(now, "misns1l2.des");
        b[kEnded] = true;
    }
}

void Misns1Mission::Cavalry(float now) {
    // Three craft are built at "cavspawn" once the cavalry time has passed.
    if (!b[kCavalryBuilt] && now > f[kCavalryTime]) {
        h[kCavalry1] = BuildObject("avfigh", 2, "cavspawn");
        h[kCavalry1 + 1] = BuildObject("avtank", 2, "cavspawn");
        h[kCavalry1 + 2] = BuildObject("avfigh", 2, "cavspawn");
        PlayVoice("misns122.wav");
        b[kCavalryBuilt] = true;
    }
    // The route orders are given once, and the flag set records which route's arrival voice to
    // watch for.
    if (b[kCavalryBuilt] && !b[kCavalryRouted]) {
        const bool first = i[kCavalryRoute] % 2 == 0;
        for (int k = 0; k < 3; ++k) Goto(h[kCavalry1 + k], first ? "cavpath1" : "cavpath2", 1);
        b[first ? kCavalryRoute1 : kCavalryRoute2] = true;
        b[kCavalryRouted] = true;
    }
    // Each route's arrival voice: near "walkcam1" on the first, near the second's end on it.
    for (int k = 0; k < 3; ++k) {
        if (b[kCavalryRoute1] && !b[kCavalryVoice1] && GetDistanceToPath(h[kCavalry1 + k], "walkcam1", 0) < 200.0f) {
            PlayVoice("misns118.wav");
            b[kCavalryVoice1] = true;
        }
        if (b[kCavalryRoute2] && !b[kCavalryVoice2] && GetDistanceToPath(h[kCavalry1 + k], "cavpath2", 9999) < 200.0f) {
            PlayVoice("misns119.wav");
            b[kCavalryVoice2] = true;
        }
    }
}

// Objectives runs first, so a refresh requested this frame is drawn on the next.
void Misns1Mission::Step() {
    const float now = Clock_GetTime();
    if (!b[kStarted]) StartUp(now);
    Objectives();
    Convoy(now);
    Outpost(now);
    Ends(now);
    Cavalry(now);
}

// Registers a factory that returns a new Misns1Mission under the name "Misns1Mission".
void Missions_InstallMisns1() {
    Registration_SetCreate("Misns1Mission", []() -> sObject* { return new Misns1Mission; });
}
