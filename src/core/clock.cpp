/*
 * Keeps one ClockState that Clock_Tick advances once per frame and the getters read. In a
 * single-player game, game time adds the measured step of each unpaused tick. In a network game it
 * is recomputed from the platform clock, netBase and netOffset, and pausing is refused. Frame time
 * is the average of the new capped step and the previous frame time. Clock_Reset sets both times
 * and ticks once, while Clock_Clear zeroes everything without reading the clock.
 */
#include "core/clock.h"

#include <cmath>

#include "core/seams/net.h"
#include "platform/clock.h"
#include "platform/statereset.h"

namespace {

// A longer step counts as only 200 ms in the smoothed frame time, while elapsed time still takes
// the full step.
constexpr uint32_t kMaxSmoothedStepMs = 200;
// A floor on frame time, so the frame rate (its reciprocal) never divides by zero.
constexpr float kMinFrameTime = 1e-7f;
// A network tick sleeps until at least 10 ms have passed since the last one.
constexpr uint32_t kNetFramePeriodMs = 10;

struct ClockState {
    uint32_t lastTick = 0;
    bool paused = false;
    uint32_t pauseOffset = 0;
    uint32_t frameStep = 0;
    uint32_t gameMs = 0;
    float gameSeconds = 0.0f;
    uint32_t elapsedMs = 0;
    float elapsedSeconds = 0.0f;
    float frameTime = kMinFrameTime;
    float frameRate = 1.0f / kMinFrameTime;
    uint32_t frameCount = 0;
    // netSign picks whether netOffset is added to or subtracted from the platform time; netBase is
    // the platform time that network game time counts from.
    bool netSign = false;
    uint32_t netOffset = 0;
    uint32_t netBase = 0;
};

ClockState g_clock;

bool IsNetworkGame() { return Seam_Net().isNetworkGame(); }

}  // namespace

void Clock_Clear() { g_clock = ClockState{}; }
GV_STATE_RESET(State, Clock_Clear);

void Clock_Init() {
    // The platform clock already has millisecond resolution; nothing to raise.
    Clock_Clear();
    Clock_Reset(0);
}

void Clock_Shutdown() {}

void Clock_Reset(uint32_t ms) {
    g_clock.paused = false;
    // Starting from 0, the first tick's average is half its own step.
    g_clock.frameTime = 0.0f;
    g_clock.netOffset = 0;
    // netSign is left as it was; only the offset is cleared.
    g_clock.lastTick = g_clock.netBase = Plat_Milliseconds();
    g_clock.gameMs = g_clock.elapsedMs = ms;
    Clock_Tick();
}

void Clock_SetTime(float seconds) {
    // Saved times are never negative or beyond the 32-bit millisecond range; clamp what is.
    double ms = static_cast<double>(seconds) / 0.001;
    if (!(ms > 0.0)) ms = 0.0;
    if (ms > 4294967295.0) ms = 4294967295.0;
    Clock_Reset(static_cast<uint32_t>(ms));
}

void Clock_RestorePaused(float seconds) {
    Clock_SetTime(seconds);
    Clock_Pause();
    // Without the reset's own tick: the time is the saved one to the millisecond.
    double ms = std::nearbyint(static_cast<double>(seconds) * 1000.0);
    if (!(ms > 0.0)) ms = 0.0;
    if (ms > 4294967295.0) ms = 4294967295.0;
    g_clock.gameMs = g_clock.elapsedMs = static_cast<uint32_t>(ms);
    g_clock.gameSeconds = static_cast<float>(g_clock.gameMs * 0.001);
    g_clock.elapsedSeconds = static_cast<float>(g_clock.elapsedMs * 0.001);
}

void Clock_Tick() {
    const bool network = IsNetworkGame();
    if (network) {
        // Signed: a tick that comes late must not turn into a sleep of days.
        const int32_t wait = static_cast<int32_t>(g_clock.lastTick + kNetFramePeriodMs - Plat_Milliseconds());
        if (wait >= 0) Plat_Sleep(static_cast<uint32_t>(wait));
    } else {
        while (Plat_Milliseconds() == g_clock.lastTick) Plat_Sleep(1);
    }

    const uint32_t now = Plat_Milliseconds();
    ++g_clock.frameCount;

    uint32_t step = 0;
    // While paused in single player, lastTick stays put and the step is 0; Clock_Resume moves
    // lastTick forward.
    if (!g_clock.paused || network) {
        step = now - g_clock.lastTick;
        g_clock.lastTick = now;
    }
    g_clock.frameStep = step;

    if (!network) {
        g_clock.gameMs += step;
    } else if (g_clock.netSign) {
        // With now 5000, offset 200 and base 1000, game time is 4200; with the sign cleared it is
        // 5000 - 1200 = 3800.
        g_clock.gameMs = now + g_clock.netOffset - g_clock.netBase;
    } else {
        g_clock.gameMs = now - (g_clock.netBase + g_clock.netOffset);
    }

    g_clock.elapsedMs += step;
    const uint32_t capped = step > kMaxSmoothedStepMs ? kMaxSmoothedStepMs : step;
    g_clock.gameSeconds = static_cast<float>(g_clock.gameMs * 0.001);
    // A 300 ms step, capped to 200 ms, with a previous 0.016 s gives (0.2 + 0.016) / 2 = 0.108 s.
    float smoothed = static_cast<float>((capped * 0.001 + g_clock.frameTime) / 2.0);
    if (smoothed < kMinFrameTime) smoothed = kMinFrameTime;
    g_clock.frameTime = smoothed;
    g_clock.frameRate = 1.0f / smoothed;
    g_clock.elapsedSeconds = static_cast<float>(g_clock.elapsedMs * 0.001);
}

uint32_t Clock_GetFrameCount() { return g_clock.frameCount; }
float Clock_GetFrameTime() { return g_clock.frameTime; }
float Clock_GetTimeStep() { return g_clock.frameTime; }
float Clock_GetFrameRate() { return g_clock.frameRate; }
float Clock_GetTime() { return g_clock.gameSeconds; }
uint32_t Clock_GetTimeMs() { return g_clock.gameMs; }
float Clock_GetElapsed() { return g_clock.elapsedSeconds; }
uint32_t Clock_GetElapsedMs() { return g_clock.elapsedMs; }
uint32_t Clock_GetFrameStepMs() { return g_clock.frameStep; }

void Clock_Pause() {
    if (IsNetworkGame() || g_clock.paused) return;
    g_clock.paused = true;
    // Remembers how far past the last tick the pause came, so Resume puts lastTick that far behind
    // now and the time before the pause is kept.
    g_clock.pauseOffset = Plat_Milliseconds() - g_clock.lastTick;
}

void Clock_Resume() {
    if (!g_clock.paused) return;
    g_clock.paused = false;
    g_clock.lastTick = Plat_Milliseconds() - g_clock.pauseOffset;
}

bool Clock_IsPaused() { return g_clock.paused; }

void Clock_SetNetOffset(bool sign, uint32_t offsetMs, uint32_t baseMs) {
    g_clock.netSign = sign;
    g_clock.netOffset = offsetMs;
    g_clock.netBase = baseMs;
}

uint32_t Clock_GetNetBase() { return g_clock.netBase; }

uint32_t Clock_GetNetTime() {
    const uint32_t now = Plat_Milliseconds();
    // Unlike gameMs, netBase is not subtracted here.
    return g_clock.netSign ? now + g_clock.netOffset : now - g_clock.netOffset;
}
