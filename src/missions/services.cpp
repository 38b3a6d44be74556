#include "missions/services.h"
#include "platform/statereset.h"

namespace {

MissionServices MakeStandIns() {
    // The table is value-initialised, so an entry not assigned below would be null. Captureless
    // lambdas convert to the plain function pointers.
    MissionServices s{};
    // Returns 1 rather than 0, so neither the "stack full" nor the "nothing saved" answer is ever
    // given.
    s.cameraSave = [] { return 1; };
    s.cameraRestore = [] { return 1; };
    s.cameraHasSaved = [] { return false; };
    s.cameraSetMode = [](GameObject*, int32_t) { return 1; };
    s.cameraTake = [] {};
    s.cameraSetMatrix = [](const Matrix&) {};
    s.timerStartUp = [](int32_t, int32_t, int32_t) {};
    s.timerStop = [] {};
    s.timerShow = [] {};
    s.timerHide = [] {};
    s.timerShown = [] { return false; };
    s.timerShowElapsed = [](int32_t) {};
    s.infoObject = []() -> GameObject* { return nullptr; };
    // Every display colour maps to palette index 0.
    s.colour = [](MissionColour) { return int32_t{0}; };
    s.commandMenuState = [] { return int32_t{0}; };
    // Nothing to save: an empty section is a whole one.
    s.unitGroupsSave = [](FILE*) { return true; };
    s.unitGroupsLoad = [] { return true; };
    s.audioQueueSave = [](FILE*) { return true; };
    s.audioQueueLoad = [] { return true; };
    s.netIsHost = [] { return true; };
    s.netLocalTeam = [] { return int32_t{1}; };
    s.netSetDeathmatch = [](int) {};
    s.netSetScoring = [](bool, bool) {};
    s.netSetOutOfLives = [](int) {};
    s.netHostTakeSpawnPoint = [] {};
    s.netSpawnPosition = [] { return Vector{0.0f, 0.0f, 0.0f}; };
    s.netPlaceUserAtSpawn = [] {};
    s.netLivesLeft = [] { return int32_t{0}; };
    s.netRunInGameShell = [] {};
    s.netHasSession = [] { return false; };
    s.netSetMessageHook = [](int (*)(const uint8_t*, int)) {};
    s.netAnnounce = [](const char*) {};
    s.netSetLocalTeam = [](int32_t) {};
    s.netClearSpawnMark = [] {};
    s.netPlayerPlaceKnown = [] { return true; };
    s.netIsNetworkGame = [] { return false; };
    s.netLocalPlayer = [] { return uint16_t{64001}; };
    s.netKillLimit = [] { return int32_t{0}; };
    s.netTimeLimit = [] { return int32_t{0}; };
    s.netTopKills = [] { return int32_t{0}; };
    s.netGameOver = [] {};
    s.netBroadcast = [](const uint8_t*, int) {};
    s.netAddLocalZoneTime = [](float) {};
    s.netAddPlayerZoneTime = [](uint16_t, float) {};
    return s;
}

MissionServices g_services = MakeStandIns();

}  // namespace

MissionServices& Mission_Services() { return g_services; }

void MissionServices_Reset() { g_services = MakeStandIns(); }
GV_STATE_RESET(State, MissionServices_Reset);
