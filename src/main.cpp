// The executable: picks the platform backend, starts the wiring and runs the program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app.h"
#include "platform/system.h"
#include "startup/startup.h"
#include "tools/headlessplay.h"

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

}  // namespace

int main(int argc, char** argv) {
    BackendKind kind = Plat_ChooseBackend();
    if (!Plat_Init(kind)) {
        std::fprintf(stderr, "gravenholt: no display could be opened; running headless\n");
        Plat_Init(BackendKind::Headless);
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    Startup_InstallAll();
    Plat_InstallQuitSignals();
    // A headless game that only needs to run (a run of several processes) draws nothing.
    const char* draw = std::getenv("GRAVENHOLT_HEADLESS_DRAW");
    if (Plat_IsHeadless() && draw && std::string(draw) == "0") HeadlessPlay_DrawNothing();
    int code = App_Main(commandLine.c_str());
    ReportHeadlessRun(code);
    Plat_Shutdown();
    return code;
}
