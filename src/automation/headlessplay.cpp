#include "automation/headlessplay.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "conductor/app.h"
#include "conductor/game.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/system.h"
#include "render/graphicdriver.h"

namespace {

struct PlayState {
    bool running = false;
    int frameMs = 33;
    std::function<void()> frameStart;
    std::function<bool(const std::string&)> keepEvent;
    FrameObserver kept;  // the frame observer the run found: each frame start goes on to it
    // Events of the run's script and those queued while it runs, not yet played: frame and
    // the event's words.
    std::vector<std::pair<long, std::string>> queued;
};
PlayState g_play;

// Every frame, paused or not, starts right after its clock tick: the caller looks there, then
// the virtual clock moves on by one step for the next tick, before the frame reads its input.
void FrameStart() {
    if (g_play.frameStart) g_play.frameStart();
    Plat_AdvanceVirtualClock(static_cast<uint32_t>(g_play.frameMs));
    if (g_play.kept.frameStart) g_play.kept.frameStart();
}

}  // namespace

HeadlessPlayResult HeadlessPlay_Run(const HeadlessPlay& play) {
    HeadlessPlayResult result;
    const std::string frames = std::to_string(play.frames);
    const std::string seed = std::to_string(play.seed);
    if (play.frames > 0) {
        setenv("GRAVENHOLT_HEADLESS_FRAMES", frames.c_str(), 1);
    } else {
        unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
    }
    setenv("GRAVENHOLT_SEED", seed.c_str(), 1);
    Plat_Init(BackendKind::Headless);  // the backend reads the frame limit when it starts
    unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
    Plat_UseVirtualClock(1000);
    if (!play.events.empty() && !Plat_ParseEventScript(play.events, &result.scriptError)) {
        unsetenv("GRAVENHOLT_SEED");
        Plat_UseRealClock();
        return result;
    }

    if (play.install) play.install();
    g_play = PlayState{};
    g_play.running = true;
    g_play.frameMs = play.frameMs;
    g_play.frameStart = play.frameStart;
    g_play.keepEvent = play.keepEvent;
    // The run's own script stays under events queued later.
    std::istringstream script(play.events);
    for (std::string line; std::getline(script, line);) {
        std::istringstream words(line);
        long frame = 0;
        std::string rest;
        if (words >> frame && std::getline(words, rest)) g_play.queued.emplace_back(frame, rest);
    }
    if (play.drawNothing) HeadlessPlay_DrawNothing();
    if (play.prepare) play.prepare();
    g_play.kept = Game_OverlayFrameObserver({.frameStart = FrameStart});
    result.exitCode = App_Main(play.commandLine.c_str());
    Game_SetFrameObserver(g_play.kept);
    if (play.finish) play.finish();
    if (play.drawNothing) {
        Graphic_SetFramesDrawn(true);
        Graphic_SetPresents(true);
    }
    g_play = PlayState{};
    unsetenv("GRAVENHOLT_SEED");
    Plat_UseRealClock();
    return result;
}

void HeadlessPlay_SetFrameMs(int ms) {
    if (ms < 1) ms = 1;
    if (ms > 1000) ms = 1000;
    g_play.frameMs = ms;
}

int HeadlessPlay_FrameMs() { return g_play.frameMs; }

bool HeadlessPlay_Queue(const std::string& events, std::string* error) {
    const long now = Plat_EventScriptFrame();
    std::vector<std::pair<long, std::string>> kept;
    for (const auto& e : g_play.queued)
        if (e.first > now) kept.push_back(e);
    std::istringstream in(events);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream words(line);
        long delay = 0;
        std::string rest;
        if (!(words >> delay) || delay < 1 || !std::getline(words, rest)) {
            if (error) *error = "expected a delay of 1 or more frames and an event: " + line;
            return false;
        }
        if (g_play.keepEvent && !g_play.keepEvent(rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')))))
            continue;
        kept.emplace_back(now + delay, rest);
    }
    std::string script;
    for (const auto& e : kept) script += std::to_string(e.first) + " " + e.second + "\n";
    if (!Plat_ParseEventScript(script, error)) return false;
    g_play.queued = std::move(kept);
    return true;
}

void HeadlessPlay_DrawNothing() {
    Graphic_SetFramesDrawn(false);
    Graphic_SetPresents(false);
}
