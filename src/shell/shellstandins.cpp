#include "shell/shellstandins.h"

#include <cstdio>

#include "core/app.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// The mission ends and the shell takes over: the result is told in one line.
int32_t EndMission(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
    Game_SetState(2);
    Shell_State().nextScreen = kScreenNone;
    return 1;
}

}  // namespace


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
