// A script of steps, one per frame of the shell's screen runner, that clicks and types into
// whatever screen is current, and a log the tests' stand-ins write to.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "platform/window.h"
#include "shell/shellservices.h"

namespace screen_script {

using Step = std::function<void()>;

struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    int idle = 0;
};
inline Script g_script;
inline std::vector<std::string> g_log;

// One step a frame; a script that has run out closes the program after a while, so a screen
// that does not close fails its test instead of hanging it.
inline void RunStep() {
    if (g_script.next < g_script.steps.size()) {
        const Step step = g_script.steps[g_script.next++];
        step();
    } else if (++g_script.idle > 60) {
        g_log.push_back("timed out");
        Game_SetState(10);
    }
}

inline LParam Point(int x, int y) { return LParam(uint32_t(y) << 16 | uint32_t(x)); }

inline Step Click(int x, int y) {
    return [x, y] {
        const WindowHandle d = Shell_GetCurrentDialog();
        Plat_PostMessage(d, WM_MOUSEMOVE, 0, Point(x, y));
        Plat_PostMessage(d, WM_LBUTTONDOWN, 1, Point(x, y));
        Plat_PostMessage(d, WM_LBUTTONUP, 0, Point(x, y));
    };
}
inline Step Move(int x, int y) {
    return [x, y] { Plat_PostMessage(Shell_GetCurrentDialog(), WM_MOUSEMOVE, 0, Point(x, y)); };
}
inline Step Key(int key) {
    return [key] { Plat_PostMessage(Shell_GetCurrentDialog(), WM_KEYDOWN, WParam(key), 0); };
}
inline Step Wait() {
    return [] {};
}


}  // namespace screen_script
