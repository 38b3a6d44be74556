#include "shell/shellstandins.h"

#include <cstdio>

#include "core/app.h"
#include "core/cmdline.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// The stand-in campaign: the sample mission, so a player can still play from the menu.
int32_t LaunchSample() {
    CmdLine_Globals().mapName = "sample.qmn";
    Shell_State().loadingSavedGame = false;
    Game_SetState(5);
    Shell_State().nextScreen = kScreenNone;
    return 1;
}

// The mission ends and the shell takes over: the result is told in one line.
int32_t EndMission(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
    Game_SetState(2);
    Shell_State().nextScreen = kScreenNone;
    return 1;
}

}  // namespace

// PENDING(11.122) the campaign screens and the mission archive launch the sample mission.
int32_t Shell_RunCampaign1() { return LaunchSample(); }
int32_t Shell_RunCampaign2() { return LaunchSample(); }
int32_t Shell_RunTraining() { return LaunchSample(); }
int32_t Shell_RunMissionArchive(LParam) { return LaunchSample(); }

// PENDING(11.123) the load screen goes straight back to the screen it came from; saving does
// nothing.
int32_t Shell_RunLoadGame(LParam returnScreen) {
    Shell_State().nextScreen = static_cast<uint32_t>(returnScreen);
    return 1;
}
int32_t Shell_RunSaveGame(LParam) { return 1; }

// PENDING(11.126) the result screens end the mission.
int32_t Shell_RunFailedScreen() { return EndMission("Mission lost\n"); }
int32_t Shell_RunWonScreen() { return EndMission("Mission won\n"); }

// PENDING(12.142) the connection set-up screen leads back to the main menu.
int32_t Shell_RunConnectionScreen() {
    Shell_State().nextScreen = kScreenMain;
    return 1;
}
// PENDING(12.141) the lobby leads back to the main menu.
int32_t Shell_RunLobbyScreen() {
    Shell_State().nextScreen = kScreenMain;
    return 1;
}
