#include "shell/shellstandins.h"

#include "shell/shelldriver.h"
#include "shell/shellservices.h"

// PENDING(12.141) the lobby leads back to the main menu.
int32_t Shell_RunLobbyScreen() {
    Shell_State().nextScreen = kScreenMain;
    return 1;
}
