#include "core/seams/shell.h"

#include <cstdio>

#include "core/cmdline.h"
#include "core/seams/registry.h"

#include "core/app.h"
#include "core/exitcodes.h"
#include "core/game.h"
#include "core/savegame.h"
#include "core/sysprobe.h"

namespace {

// Until the shell is built its services do nothing; the player settings record is real.
void Nothing() {}
void NothingInt(int) {}

ShellSeam MakeDefault() {
    ShellSeam seam{};
    seam.restoreMouseSettings = Nothing;
    seam.pauseToggle = Nothing;
    seam.saveScreenshot = Nothing;
    // Until the shell installs its driver (the loop's own tests run without it), the menu starts
    // the sample mission (or the map already chosen) straight away, unless the window was closed
    // meanwhile. With no menu to go back to, a mission that failed to load ends the program
    // instead of being retried.
    seam.mainMenu = [] {
        if (Game_GetState() == 10) return 0;
        if (SaveGame_Globals().lastLoadFailed) {
            App_Globals().exitCode = kExitLoadFailed;
            Game_SetState(10);
            return 0;
        }
        CmdLineGlobals& switches = CmdLine_Globals();
        if (switches.mapName.empty()) switches.mapName = "sample.qmn";
        Game_SetState(5);
        return 0;
    };
    seam.loadingProgress = NothingInt;
    seam.startupWarningTexts = [](std::string*, std::string*, std::string*, std::string*) {};
    return seam;
}

}  // namespace

ShellSeam& Seam_Shell() { return SeamTableInstance<ShellSeam, MakeDefault>(); }

namespace {
const SeamRegistration<ShellSeam, MakeDefault> kRegistration("ShellSeam");
}  // namespace
