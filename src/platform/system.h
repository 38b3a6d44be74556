// Process services: backend choice, large allocations, priorities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class BackendKind { Sdl, Headless };

// sdl when a display is there, headless otherwise or with GRAVENHOLT_HEADLESS=1.
BackendKind Plat_ChooseBackend();
bool Plat_Init(BackendKind kind);
void Plat_Shutdown();
bool Plat_IsHeadless();
bool Plat_IsInitialised();

// The full path of the running program's own file; empty when the system cannot tell.
std::string Plat_ExecutablePath();

// Called once per game frame: the headless backend ends a run after
// GRAVENHOLT_HEADLESS_FRAMES frames by closing the first window, after writing its last
// presented frame to GRAVENHOLT_HEADLESS_SHOT when that names a file.
// With GRAVENHOLT_FRAME_MS=N (1 to 1000) the platform clock is virtual from Plat_Init on and each
// frame moves it N ms, so two runs with one seed reach the same game state at the same frame
// whatever the machine's speed. With GRAVENHOLT_HOLD_FRAME=N the window backend stops the game
// once N frames were presented: it prints "gravenholt: holding frame N" on stderr and keeps that
// picture in the window until the window is closed, which then ends the game as usual; with
// GRAVENHOLT_EVENTS naming an event script the window backend plays it at its frames too.
void Plat_FrameTick();
// The frames ticked since Plat_Init, by the movie, the dialogs and the game alike: the number the
// event script and the headless frame limit count by.
long Plat_FrameTicks();
// The virtual clock's step a frame (GRAVENHOLT_FRAME_MS), 0 on the real clock; a new step (1 to
// 1000 ms) holds from the next frame, and only while the clock is virtual.
uint32_t Plat_FrameStepMs();
void Plat_SetFrameStepMs(uint32_t ms);

// SIGTERM, SIGINT and SIGHUP (the terminal closed) end the game as closing its window does: from the next look for events on,
// every window is sent WM_CLOSE (again at each frame, so a close taken by no loop is not lost),
// and the game shuts down normally with its usual exit code. For the program's entry alone (a
// test process keeps the default signals).
void Plat_InstallQuitSignals();
// Called where events are taken in: the windows hear of a signal that came.
void Plat_ServiceQuitSignal(bool everyTime);
// Whether one of those signals came.
bool Plat_QuitSignalled();
// Around a box the window system shows while the game waits: a child process the window library
// forks to draw it dies with the game (even one killed outright), and a quit signal ends that
// child at once, so the wait returns and the box gives its default answer.
void Plat_BeginSystemBox();
void Plat_EndSystemBox();

// Reserve-and-commit memory; null on failure. Tests can make allocations of one size fail.
void* Plat_AllocPages(size_t bytes);
void Plat_FreePages(void* block, size_t bytes);
void Plat_FailAllocationsOfSize(size_t bytes, int count);  // count 0 stops the failures

// Thread and process priorities have no effect here; the values are only kept.
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int NORMAL_PRIORITY_CLASS = 0x20;
constexpr int REALTIME_PRIORITY_CLASS = 0x100;
void Plat_SetThreadPriority(int priority);
void Plat_SetPriorityClass(int priorityClass);

// ---- system probes ----------------------------------------------------------------------------
// The system's language as a locale id whose low 10 bits are the primary language (9 English,
// 7 German, 17 Japanese, 0 any other), from the first of LC_ALL, LC_MESSAGES and LANG that is
// set; "C", "POSIX" and no setting at all count as English.
uint32_t Plat_SystemLocaleId();
// The primary language of a locale name such as "de_DE.UTF-8" (as above).
uint32_t Plat_LocaleIdFromName(const char* name);
// The user's login name on this system (the account's name, else $USER); empty when neither
// can be had.
std::string Plat_UserLoginName();
// The keyboard's subtype: 0 (there is no other kind of keyboard to report here).
int Plat_KeyboardSubtype();
// Total physical memory and the memory still available for commits (free memory and free swap),
// in bytes, each clamped to 0xFFFFFFFF.
struct PlatMemoryInfo {
    uint32_t totalPhysical;
    uint32_t availableCommit;
};
PlatMemoryInfo Plat_MemoryInfo();
