#include "shell/shellstandins.h"

#include "shell/shelldriver.h"
#include "shell/shellservices.h"

// PENDING(12.142) the connection set-up screen leads back to the main menu.
int32_t Shell_RunConnectionScreen() {
    Shell_State().nextScreen = kScreenMain;
    return 1;
}
