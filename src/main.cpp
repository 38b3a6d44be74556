// The executable: picks the platform backend, starts the wiring and runs the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "conductor/app.h"
#include "platform/draw.h"
#include "platform/scriptwindow.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "shell/shelldriver.h"
#include "startup/startup.h"
#ifdef GV_AUTOMATION
#include "automation/headlessplay.h"
#include "automation/walkthrough.h"
#endif

namespace {

// A run without a display that its frame limit ended says what it did: nobody saw it.
void ReportHeadlessRun(int code) {
    const char* limitText = std::getenv("GRAVENHOLT_HEADLESS_FRAMES");
    const long limit = limitText ? std::strtol(limitText, nullptr, 10) : 0;
    if (!Plat_IsHeadless() || code != 0 || limit <= 0 || Plat_FrameTicks() < limit) return;
    const std::string& showing = App_Globals().showing;
    std::printf("gravenholt: ran %ld frames without a display and stopped on %s; to play in a window, start it "
                "where DISPLAY names your X display\n",
                Plat_FrameTicks(), showing.empty() ? "a black screen" : showing.c_str());
    std::fflush(stdout);
}

#ifdef GV_AUTOMATION
// A build for tests and tools (GV_AUTOMATION) can be driven from outside; the game a player
// builds has none of this and reads none of these variables.
//
// GRAVENHOLT_WALKTHROUGH=FILE: the walkthrough plays on the missions of this run, its log on
// stdout. A file that cannot be read or does not parse ends the program before it starts.
// GRAVENHOLT_WALKTHROUGH_LIMIT=S: the game seconds played after its last step before the result
// "running" (120 when unset; a runner of several games sets 0 and ends them itself).
// The network walk runner's copies alone (the switch -walkdecrees) obey a walk's decrees in a
// network game.
bool AttachWalkthrough(bool decrees) {
    const char* path = std::getenv("GRAVENHOLT_WALKTHROUGH");
    if (!path || !*path) return true;
    std::ifstream in(path, std::ios::binary);
    std::string error = "cannot be read";
    if (in) {
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        double limit = 120.0;
        if (const char* l = std::getenv("GRAVENHOLT_WALKTHROUGH_LIMIT"); l && *l) {
            char* end = nullptr;
            limit = std::strtod(l, &end);
            if (*end != '\0' || !(limit >= 0.0 && limit <= 1e6)) {
                std::fprintf(stderr, "gravenholt: GRAVENHOLT_WALKTHROUGH_LIMIT %s: not a number of seconds\n", l);
                return false;
            }
        }
        Walk_AllowNetworkDecrees(decrees);
        if (Walk_Attach(text, stdout, &error, limit)) {
            // Its key steps come in through the event script, in a window too.
            Plat_SetWindowPlaysEventScript(true);
            return true;
        }
    }
    std::fprintf(stderr, "gravenholt: GRAVENHOLT_WALKTHROUGH %s: %s\n", path, error.c_str());
    return false;
}

// A headless game that only needs to run (a run of several processes) draws nothing.
void DrawNothingWhenAsked() {
    const char* draw = std::getenv("GRAVENHOLT_HEADLESS_DRAW");
    if (Plat_IsHeadless() && draw && std::string(draw) == "0") {
        HeadlessPlay_DrawNothing();
        Plat_SetCanvasPresents(false);
    }
}
#else
// The game a player builds has no walk runner: a walk given to it (GRAVENHOLT_WALKTHROUGH, which
// `gvtool netwalk` sets for each of its copies) is refused at once rather than left unplayed
// while the game runs on, its caller waiting for a log that never comes.
bool RefuseWalkthrough() {
    const char* path = std::getenv("GRAVENHOLT_WALKTHROUGH");
    if (!path || !*path) return true;
    std::fprintf(stderr,
                 "gravenholt: GRAVENHOLT_WALKTHROUGH %s: this build has no walk runner; build the game with "
                 "-DGV_AUTOMATION=ON (on with -DGV_TESTS=ON; see docs/architecture.md)\n",
                 path);
    std::fflush(stderr);
    return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Nothing in the program reads the sound record: the headless mixer and the media output
    // without a device move their sounds on without mixing a sample.
    PlatSound_KeepRecord(false);
#ifndef GV_AUTOMATION
    if (!RefuseWalkthrough()) return 1;
#endif
    BackendKind kind = Plat_ChooseBackend();
    if (!Plat_Init(kind)) {
        std::fprintf(stderr, "gravenholt: no display could be opened; running headless\n");
        Plat_Init(BackendKind::Headless);
    }
    std::string commandLine;
    [[maybe_unused]] bool walkDecrees = false;
    bool first = true;
    for (int i = 1; i < argc; ++i) {
#ifdef GV_AUTOMATION
        if (std::strcmp(argv[i], "-walkdecrees") == 0) {
            walkDecrees = true;
            continue;
        }
#endif
        if (!first) commandLine += ' ';
        commandLine += argv[i];
        first = false;
    }
    Startup_InstallAll();
#ifdef GV_AUTOMATION
    if (!AttachWalkthrough(walkDecrees)) {
        Plat_Shutdown();
        return 1;
    }
#endif
    Plat_InstallQuitSignals();
    // Nobody can leave a result screen of a run without a display that no event script drives.
    const char* events = std::getenv("GRAVENHOLT_HEADLESS_EVENTS");
    Shell_SetResultsUnattended(Plat_IsHeadless() && !(events && *events));
#ifdef GV_AUTOMATION
    DrawNothingWhenAsked();
#endif
    int code = App_Main(commandLine.c_str());
#ifdef GV_AUTOMATION
    Walk_Detach();
#endif
    ReportHeadlessRun(code);
    Plat_Shutdown();
    return code;
}
