/*
 * Sends every platform time query and sleep through one swappable ClockSource pointer. It starts
 * at a steady-clock source that counts from its first call, and it can be switched to a virtual
 * clock whose sleeps only move a counter forward. A state reset puts the real clock back. A
 * separate keep-alive hook lets long main-thread work call one registered function.
 */
#include "platform/clock.h"
#include "platform/statereset.h"

#include <chrono>
#include <thread>

namespace {

uint32_t RealNow() {
    using namespace std::chrono;
    // The start is taken on the first call, so the real clock reads 0 then. The 32-bit cast wraps
    // after about 49.7 days of uptime.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void RealSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const ClockSource kRealClock{RealNow, RealSleep};
const ClockSource* g_clock = &kRealClock;

uint32_t g_virtualNow = 0;
uint32_t g_virtualSlept = 0;
uint32_t VirtualNow() { return g_virtualNow; }
// Sleeping on the virtual clock returns at once. It moves the time forward and adds to the slept
// total; Plat_AdvanceVirtualClock moves the time but leaves that total alone.
void VirtualSleep(uint32_t ms) {
    g_virtualNow += ms;
    g_virtualSlept += ms;
}
const ClockSource kVirtualClock{VirtualNow, VirtualSleep};

}  // namespace

uint32_t Plat_Milliseconds() { return g_clock->now(); }
void Plat_Sleep(uint32_t ms) { g_clock->sleep(ms); }
// A null source falls back to the real clock, so g_clock is never null.
void Plat_SetClockSource(const ClockSource* source) { g_clock = source ? source : &kRealClock; }

void Plat_UseVirtualClock(uint32_t startMs) {
    g_virtualNow = startMs;
    g_virtualSlept = 0;
    g_clock = &kVirtualClock;
}
void Plat_AdvanceVirtualClock(uint32_t ms) { g_virtualNow += ms; }
uint32_t Plat_VirtualSleepTotal() { return g_virtualSlept; }
void Plat_UseRealClock() { g_clock = &kRealClock; }

namespace {
KeepAliveHook g_keepAlive = nullptr;
}  // namespace

// Returns the hook it replaces, so a caller can put it back afterwards.
KeepAliveHook Plat_SetKeepAliveHook(KeepAliveHook hook) {
    const KeepAliveHook previous = g_keepAlive;
    g_keepAlive = hook;
    return previous;
}

void Plat_KeepAlive() {
    if (g_keepAlive) g_keepAlive();
}

namespace {
void ClockSourceStart() { Plat_SetClockSource(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, ClockSourceStart);
