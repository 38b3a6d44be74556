/*
 * Exits the process through std::exit, calling the hook first when one is set. The state reset
 * clears the hook back to none.
 */
#include "platform/exit.h"
#include "platform/statereset.h"

#include <cstdlib>

namespace {
ExitHook g_exitHook = nullptr;
}

void Plat_Exit(int exitCode) {
    if (g_exitHook) g_exitHook(exitCode);
    std::exit(exitCode);
}

ExitHook Plat_SetExitHook(ExitHook hook) {
    ExitHook previous = g_exitHook;
    g_exitHook = hook;
    return previous;
}

namespace {
void ExitHookStart() { Plat_SetExitHook(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, ExitHookStart);
