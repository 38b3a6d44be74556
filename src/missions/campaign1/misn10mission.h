// Campaign map 10, the race for the relic: the user must bring an alien relic lying between seven
// geysers home to the user's recycler with a tug, while an enemy hauler picks its route by the
// geyser nearest to the relic, fetches it and heads for its own recycler, and everything the
// enemy has attacks whoever else carries it.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn10Mission : public ScriptMission {
public:
    Misn10Mission();
    const FactoryReg* GetFactory() const override;
    // A new "svhaul" (team 2), "svartl", "svturr", "svfigh" or "svltnk" fills the first empty
    // handle of its kind; then the base.
    void AddObject(GameObject* object) override;

    bool b[66] = {};
    float f[13] = {};
    uint32_t h[31] = {};
    int32_t i[1] = {};

    static constexpr int kRoutes = 7;

    // Flags.
    enum : int {
        kStarted = 0,
        kRouteChosen = 6,  // to 12: route 1 to 7
        kHaulerHolds = 13,
        kRelicFree = 14,
        kTugHolds = 15,
        kUnderWay = 16,  // to 22: on route 1 to 7
        kRecalled = 22,  // 24 to 29: route 2 to 7 (kRecalled + route)
        kSentHome = 31,
        kPickupOrdered = 32,
        kRelicMarked = 33,
        kEscortRelic = 35,
        kTurret1Sent = 40,
        kTurret2Sent = 41,
        kTurret3Defends = 42,
        kTurret1Defends = 43,
        kTurret2Defends = 44,
        kArtilleryDefends = 45,  // to 47
        kArtillerySent = 48,     // to 50
        kChoiceMade = 51,
        kFighterFollows = 52,  // and 53
        kTankFollows = 54,     // and 55
        kPlanA = 58,
        kEnded = 61,
        kCarrierAttack = 62,
        kHaulerLostVoice = 63,
    };
    // Timers (absolute game seconds).
    enum : int {
        kTurret1Poll = 0,
        kTurret2Poll = 1,
        kArtilleryPoll = 2,  // to 4
        kStrikeTime = 5,
        kHealTime = 6,
    };
    // Handles.
    enum : int {
        kUser = 0,
        kHauler = 1,
        kCarrier = 2,
        kRelic = 3,
        kCam1 = 4,
        kCam2 = 5,
        kCam3 = 6,
        kArtillery = 7,  // to 9
        kTurret = 10,    // to 12
        kEnemyRecycler = 13,
        kRecycler = 15,
        kFighter = 16,  // and 17
        kLightTank = 18,  // and 19
        kPost1Geyser = 20,
        kPost3Geyser = 21,
        kGeyser = 22,  // to 28: geyser 1 to 7
        kStrike1 = 29,
        kStrike2 = 30,
    };

    // The route of each geyser (1 to 7): the way out to the relic and the way home with it (no
    // path: straight to the enemy recycler).
    struct Route {
        const char* outbound;
        const char* home;
    };
    static const Route kRouteTable[kRoutes];

protected:
    void Setup() override;
    void Step() override;

private:
    void Fill(GameObject* object);
    void Carrier();
    void ClearDeadOrders();
    void ChooseRoute();
    void StartUp(float now);
    void Guards(float now);
    void Hauler();
    void Ends(float now);
    int ChosenRoute() const;  // the route chosen (1 to 7), 0 for none
};

// Registers the script's create function; start-up.
void Missions_InstallMisn10();
