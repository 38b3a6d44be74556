/*
 * Runs the outpost-raid script one frame at a time. Step reads the clock and the user's handle,
 * runs StartUp once, then works through numbered stages, each guarded by flags in b so its
 * one-time effects happen only once. Float timers in f compare against game seconds, while the
 * check intervals in i compare against whole seconds. Defenders, hunters, escorts, patrols and
 * mines are built as the user or the bomb carriers come near named paths. Destroying the recycler
 * and getting home wins; the deadline or the inner warning path fails the mission.
 */
#include "missions/campaign2/misns3mission.h"

#include <string>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {


// Three of the script's timers count whole seconds.
int32_t WholeSeconds(float now) { return static_cast<int32_t>(now); }

}  // namespace

Misns3Mission::Misns3Mission() {
    // The arrays must be bound before Reset so that Reset works on this script's state.
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns3Mission::GetFactory() const { return Factory_Find("Misns3Mission"); }

void Misns3Mission::StartUp(float now) {
    PlayVoice("misns301.wav");
    h[kRecycler] = GetHandle("avrecy1_recycler");
    // The four carriers are named "bomb1" to "bomb4", stored at kBomb1 to kBomb1+3.
    for (int k = 0; k < 4; ++k) h[kBomb1 + k] = GetHandle(("bomb" + std::to_string(k + 1)).c_str());
    h[kBaseNav] = GetHandle("basenav");
    h[kOutpost] = GetHandle("avrecy");
    b[kRedraw] = true;
    // The deadline is ten minutes after start-up; the three reminders follow at 120, 280 and 380
    // s.
    f[kDeadline] = now + 600.0f;
    f[kVoiceTime307] = now + 120.0f;
    f[kVoiceTime307 + 1] = now + 280.0f;
    f[kVoiceTime307 + 2] = now + 380.0f;
    // The whole-second checks start 5 s and 15 s on; for example, now 12.7 gives 12 + 5, so the
    // first patrol check waits until now reaches 17.0.
    i[kPatrolCheck] = WholeSeconds(now) + 5;
    i[kAlertCheck] = WholeSeconds(now) + 5;
    i[kDefenderOrder] = WholeSeconds(now) + 15;
    SetLabelSprite(h[kBaseNav], "Home Base");
    SetLabelSprite(h[kOutpost], "Black Dog Outpost");
    b[kStarted] = true;
}

void Misns3Mission::Objectives() {
    if (!b[kRecyclerDestroyed]) RefreshObjectives({{"misns301.otf", MissionColour::White}});
    else RefreshObjectives({{"misns302.otf", MissionColour::White}, {"misns301.otf", MissionColour::Green}});
    // Clearing the flag makes Step redraw only when something sets it again.
    b[kRedraw] = false;
}

void Misns3Mission::BuildDefenders() {
    static const char* const kClasses[5] = {"avtank", "avtank", "avtank", "avfigh", "avfigh"};
    // The last build overwrites the five handles each time, so older defenders stop being tracked.
    for (int k = 0; k < 5; ++k) h[kDefender1 + k] = BuildObject(kClasses[k], 2, "bdspawn1");
}

// The patrols, sent once when a bomb carrier or the user comes near a patrol trigger; then the
// alert when a patrol craft meets an enemy. Each checked every 3 s.
void Misns3Mission::Patrols(float now) {
    const bool recyclerAlive = IsAlive(h[kRecycler]);
    // The patrols are never sent once the defenders are active or the recycler is gone.
    if (!b[kPatrolSent] && !b[kDefendersActive] && recyclerAlive && WholeSeconds(now) >= i[kPatrolCheck]) {
        i[kPatrolCheck] = WholeSeconds(now) + 3;
        static const char* const kTriggers[2] = {"patroltrig1", "patroltrig2"};
        static const char* const kSpawns[2] = {"patrolspawn1", "patrolspawn2"};
        static const char* const kPaths[2] = {"patrolpath1", "patrolpath2"};
        for (int t = 0; t < 2; ++t) {
            bool near = GetDistanceToPath(h[kUser], kTriggers[t], 0) < 100.0f;
            // The bomb loop runs only while the user is not already near, stopping at the first
            // carrier within 100.
            for (int k = 0; k < 4 && !near; ++k) near = GetDistanceToPath(h[kBomb1 + k], kTriggers[t], 0) < 100.0f;
            if (!near) continue;
            // Both triggers may hold in one check: the second pair takes the handles.
            for (int k = 0; k < 2; ++k) {
                // Both triggers can hold in one check; the second pair then overwrites the first
                // pair's handles.
                h[kPatrol1 + k] = BuildObject("bvraz", 2, kSpawns[t]);
                Goto(h[kPatrol1 + k], kPaths[t], 1);
                SetIndependence(h[kPatrol1 + k], 0);
            }
            PlayVoice("misns219.wav");
            b[kPatrolSent] = true;
        }
    }
    // The alert check keeps running every 3 s until a patrol engages, since that also sets
    // kDefendersActive.
    if (b[kPatrolSent] && !b[kDefendersActive] && WholeSeconds(now) >= i[kAlertCheck]) {
        i[kAlertCheck] = WholeSeconds(now) + 3;
        for (int k = 0; k < 2; ++k) {
            if (!IsAlive(h[kPatrol1 + k])) continue;
            h[kPatrolEnemy + k] = GetNearestEnemy(h[kPatrol1 + k]);
            // A zero enemy handle or one 180 or more away skips this patrol; the break then stops
            // at the first engagement.
            if (!h[kPatrolEnemy + k] || !(GetDistance(h[kPatrolEnemy + k], h[kPatrol1 + k]) < 180.0f)) continue;
            Attack(h[kPatrol1], h[kPatrolEnemy + k], 1);
            Attack(h[kPatrol1 + 1], h[kPatrolEnemy + k], 1);
            b[kPatrolEngaged] = true;
            // Setting this flag also starts the defender cycle, which builds the five at its next
            // 8 s check when none of their handles is alive.
            b[kDefendersActive] = true;
            if (!b[kPatrolAlerted]) {
                PlayVoice("misns220.wav");
                b[kPatrolAlerted] = true;
            }
            break;
        }
    }
}

void Misns3Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    if (b[kRedraw]) Objectives();
    // The reminders and warnings below run only while the recycler both lives and has not been
    // counted destroyed.
    const bool standing = !b[kRecyclerDestroyed] && IsAlive(h[kRecycler]);

    // 1. The reminders while the recycler stands.
    if (standing)
        for (int k = 0; k < 3; ++k) {
            if (b[kVoice307 + k] || !(now > f[kVoiceTime307 + k])) continue;
            // For example, k = 1 plays "misns308.wav", due at f[kVoiceTime307 + 1].
            PlayVoice(("misns30" + std::to_string(7 + k) + ".wav").c_str());
            b[kVoice307 + k] = true;
        }

    // 2. The defenders, when the user comes near the outpost's gate.
    if (!b[kDefendersActive] && standing && GetDistanceToPath(h[kUser], "bdspawntrig", 0) < 200.0f) {
        BuildDefenders();
        for (int k = 0; k < 5; ++k) Attack(h[kDefender1 + k], h[kUser], 1);
        b[kDefendersActive] = true;
        PlayVoice("misns310.wav");
    }

    // 3. The defender cycle: ordered again every 8 s, replaced once all five are down.
    if (b[kDefendersActive] && WholeSeconds(now) >= i[kDefenderOrder]) {
        i[kDefenderOrder] = WholeSeconds(now) + 8;
        bool anyAlive = false;
        // This checks every one of the five, so anyAlive is true if any of them lives.
        for (int k = 0; k < 5; ++k) anyAlive = IsAlive(h[kDefender1 + k]) || anyAlive;
        if (!anyAlive) BuildDefenders();
        for (int k = 0; k < 5; ++k)
            if (IsAlive(h[kDefender1 + k])) Attack(h[kDefender1 + k], h[kUser], 1);
    }

    // 4. The recycler destroyed: the hunters go out along their paths.
    if (!b[kRecyclerDestroyed] && !IsAlive(h[kRecycler])) {
        b[kRecyclerDestroyed] = true;
        PlayVoice("misns302.wav");
        if (!b[kHuntersSent]) {
            static const char* const kClasses[4] = {"avtank", "avfigh", "avfigh", "avtank"};
            for (int k = 0; k < 4; ++k) {
                h[kHunter1 + k] = BuildObject(kClasses[k], 2, "bdspawn1");
                Goto(h[kHunter1 + k], ("bdpath" + std::to_string(k + 1)).c_str(), 1);
                // Only an armed hunter can call its escort in stage 5.
                b[kArmed1 + k] = true;
            }
            b[kHuntersSent] = true;
        }
        // Clearing the flag stops the defender cycle and reopens the patrol checks, though they
        // also need the recycler alive.
        b[kDefendersActive] = false;
        Objectives();
    }

    // 5. A hunter the user comes near calls its escort.
    static const char* const kEscorts[4][2] = {
        {"avtank", "avtank"}, {"avfigh", "avfigh"}, {"avfigh", "avtank"}, {"avtank", "avtank"}};
    for (int k = 0; k < 4; ++k) {
        if (!b[kArmed1 + k] || b[kEscorted1 + k] || !IsAlive(h[kHunter1 + k])) continue;
        if (!(GetDistance(h[kUser], h[kHunter1 + k]) < 410.0f)) continue;
        for (int e = 0; e < 2; ++e) {
            // The escorts of hunter k take slots 2k and 2k+1; for example, hunter 3's second
            // escort lands at kEscort1 + 7, which is 24.
            h[kEscort1 + 2 * k + e] = BuildObjectAtObject(kEscorts[k][e], 2, h[kHunter1 + k]);
            Follow(h[kEscort1 + 2 * k + e], h[kHunter1 + k], 1);
        }
        b[kEscorted1 + k] = true;
    }

    // 6. Home.
    if (b[kRecyclerDestroyed] && !b[kHome] && GetDistanceToPath(h[kUser], "homesweethome", 0) < 200.0f) {
        i[kHomeVoice] = PlayVoice("misns303.wav");
        b[kHome] = true;
    }
    // Success waits until the homecoming voice has finished.
    if (b[kHome] && VoiceDone(i[kHomeVoice])) SucceedMission(now, "misns3w1.des");

    // 7. The deadline, and 8. the warnings: only while the recycler stands.
    if (!b[kRecyclerDestroyed]) {
        if (standing && !b[kDeadlineVoice] && now > f[kDeadline]) {
            i[kDeadlineVoiceId] = PlayVoice("misns304.wav");
            b[kDeadlineVoice] = true;
        }
        // The deadline failure likewise waits for its voice; the whole block stops once the
        // recycler is destroyed.
        if (b[kDeadlineVoice] && VoiceDone(i[kDeadlineVoiceId])) FailMission(now, "misns3l1.des");
        if (standing && !b[kWarnedNear] && GetDistanceToPath(h[kUser], "don'tgohere", 0) < 50.0f) {
            PlayVoice("misns305.wav");
            b[kWarnedNear] = true;
        }
        if (standing && !b[kWarnedInside] && GetDistanceToPath(h[kUser], "iwarnedyou", 0) < 50.0f) {
            i[kWarnVoiceId] = PlayVoice("misns306.wav");
            b[kWarnedInside] = true;
        }
        // Only the inner path fails the mission; the outer path just warns once.
        if (b[kWarnedInside] && VoiceDone(i[kWarnVoiceId])) FailMission(now, "misns3l2.des");
    }

    // 9. and 10. The patrols.
    Patrols(now);

    // 11. The mine fields, each laid once.
    struct Field {
        const char* trigger;
        const char* other;
        int first, last;
    };
    static const Field kFields[3] = {
        {"minetrig1", "minetrig1b", 1, 11}, {"minetrig2", "minetrig2b", 12, 22}, {"minetrig3", "minetrig3b", 23, 34}};
    for (int k = 0; k < 3; ++k) {
        const Field& field = kFields[k];
        if (b[kMineField1 + k]) continue;
        // The user within 200 of either of a field's two trigger paths lays that field.
        if (!(GetDistanceToPath(h[kUser], field.trigger, 0) < 200.0f) &&
            !(GetDistanceToPath(h[kUser], field.other, 0) < 200.0f))
            continue;
        for (int n = field.first; n <= field.last; ++n) BuildObject("proxmine", 2, ("path_" + std::to_string(n)).c_str());
        b[kMineField1 + k] = true;
    }
}

void Missions_InstallMisns3() {
    // The registered function creates a new script each time it is called.
    Registration_SetCreate("Misns3Mission", []() -> sObject* { return new Misns3Mission; });
}
