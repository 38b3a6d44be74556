#include "platform/system.h"

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "platform/statereset.h"

namespace {
std::unique_ptr<PlatBackend> g_backend;
bool g_headless = true;
bool g_initialised = false;
int g_failAllocations = 0;
size_t g_failSize = 0;
int g_threadPriority = THREAD_PRIORITY_NORMAL;
int g_priorityClass = NORMAL_PRIORITY_CLASS;
uint32_t g_frameStepMs = 0;  // GRAVENHOLT_FRAME_MS; 0: the real clock
long g_frameTicks = 0;       // frames since Plat_Init, whoever ran them

volatile sig_atomic_t g_quitSignal = 0;
bool g_quitPosted = false;

// A box the window system shows may be drawn by a child process the window library forks (its
// X11 box does) while the game waits for that child. The child inherits the game's handlers,
// which only set a flag: a quit signal would wait on the box, and a game killed outright would
// leave the box on the screen. So a child forked by the thread that shows the box dies with the
// game and writes its id where the signal handler finds it, on a page the two processes share.
struct BoxChild {
    std::atomic<pid_t> pid;
    std::atomic<int> quit;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
BoxChild* g_boxChild = nullptr;
volatile sig_atomic_t g_boxUp = 0;
pthread_t g_boxThread{};
pid_t g_boxParent = 0;

void OnQuitSignal(int) {
    g_quitSignal = 1;
    if (!g_boxUp || !g_boxChild) return;
    // Told before the id is read: a child that writes its id after this read sees the flag.
    g_boxChild->quit.store(1);
    const pid_t child = g_boxChild->pid.load();
    if (child > 0) kill(child, SIGKILL);
}

void InForkedChild() {
    if (!g_boxUp || !g_boxChild || !pthread_equal(pthread_self(), g_boxThread)) return;
    g_boxUp = 0;
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    g_boxChild->pid.store(getpid());
    // The game quit, or died, before the lines above took hold.
    if (g_boxChild->quit.load() || getppid() != g_boxParent) _exit(1);
}

// A whole number of milliseconds from 1 to 1000 in the variable, else 0.
uint32_t FrameStepFromEnvironment() {
    const char* text = std::getenv("GRAVENHOLT_FRAME_MS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= 1000 ? static_cast<uint32_t>(value) : 0;
}
}  // namespace

BackendKind Plat_ChooseBackend() {
    const char* headless = std::getenv("GRAVENHOLT_HEADLESS");
    if (headless && std::strcmp(headless, "0") != 0 && *headless) return BackendKind::Headless;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) return BackendKind::Sdl;
    return BackendKind::Headless;
}

bool Plat_Init(BackendKind kind) {
    g_backend.reset();
    Plat_ResetInput();
    g_frameTicks = 0;
    if (kind == BackendKind::Sdl) {
        g_backend = Plat_MakeSdlBackend();
        if (!g_backend) return false;
        g_headless = false;
    } else {
        g_backend = Plat_MakeHeadlessBackend();
        g_headless = true;
    }
    g_frameStepMs = FrameStepFromEnvironment();
    if (g_frameStepMs > 0) Plat_UseVirtualClock(0);
    g_initialised = true;
    return true;
}

void Plat_Shutdown() {
    g_backend.reset();
    if (g_frameStepMs > 0) Plat_UseRealClock();
    g_frameStepMs = 0;
    g_headless = true;
    g_initialised = false;
}

bool Plat_IsHeadless() { return g_headless; }
bool Plat_IsInitialised() { return g_initialised; }

PlatBackend* Plat_Backend() {
    if (!g_backend) {
        g_backend = Plat_MakeHeadlessBackend();
        g_headless = true;
    }
    return g_backend.get();
}

std::string Plat_ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0) return std::string();
        if (static_cast<size_t>(got) < path.size()) {
            path.resize(static_cast<size_t>(got));
            return path;
        }
        if (path.size() >= 65536) return std::string();
        path.resize(path.size() * 2);  // the link may have been cut: try a larger buffer
    }
}

void Plat_InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal: the game still shuts down in order (its settings and logs written).
    sigaction(SIGHUP, &action, nullptr);
}

bool Plat_QuitSignalled() { return g_quitSignal != 0; }

void Plat_BeginSystemBox() {
    if (!g_boxChild) {
        void* page = mmap(nullptr, sizeof(BoxChild), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return;
        g_boxChild = new (page) BoxChild{};
        pthread_atfork(nullptr, nullptr, InForkedChild);
    }
    g_boxChild->pid.store(0);
    g_boxChild->quit.store(0);
    g_boxThread = pthread_self();
    g_boxParent = getpid();
    g_boxUp = 1;
    // A signal before the line above found no box to close: its child is told here.
    if (g_quitSignal) g_boxChild->quit.store(1);
}

void Plat_EndSystemBox() {
    g_boxUp = 0;
    if (g_boxChild) g_boxChild->pid.store(0);
}

void Plat_ServiceQuitSignal(bool everyTime) {
    if (!g_quitSignal || (g_quitPosted && !everyTime)) return;
    g_quitPosted = true;
    for (WindowHandle window : Plat_AllWindows()) Plat_PostMessage(window, WM_CLOSE, 0, 0);
}

void Plat_FrameTick() {
    Plat_ServiceQuitSignal(true);
    ++g_frameTicks;
    if (g_frameStepMs > 0) Plat_AdvanceVirtualClock(g_frameStepMs);
    Plat_Backend()->frameTick();
}

long Plat_FrameTicks() { return g_frameTicks; }

uint32_t Plat_FrameStepMs() { return g_frameStepMs; }

void Plat_SetFrameStepMs(uint32_t ms) {
    if (g_frameStepMs > 0 && ms >= 1 && ms <= 1000) g_frameStepMs = ms;
}

void* Plat_AllocPages(size_t bytes) {
    if (g_failAllocations > 0 && bytes == g_failSize) {
        --g_failAllocations;
        return nullptr;
    }
    if (bytes == 0) return nullptr;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void Plat_FreePages(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
}

void Plat_FailAllocationsOfSize(size_t bytes, int count) {
    g_failAllocations = count;
    g_failSize = bytes;
}

void Plat_SetThreadPriority(int priority) { g_threadPriority = priority; }
void Plat_SetPriorityClass(int priorityClass) { g_priorityClass = priorityClass; }

// ---- system probes ----------------------------------------------------------------------------

uint32_t Plat_LocaleIdFromName(const char* name) {
    if (!name || !*name || std::strcmp(name, "C") == 0 || std::strncmp(name, "C.", 2) == 0 ||
        std::strcmp(name, "POSIX") == 0)
        return 9;
    const size_t length = std::strcspn(name, "_.@");
    const std::string language(name, length);
    if (language == "en") return 9;
    if (language == "de") return 7;
    if (language == "ja") return 17;
    return 0;
}

uint32_t Plat_SystemLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return Plat_LocaleIdFromName(value);
    }
    return Plat_LocaleIdFromName(nullptr);
}

std::string Plat_UserLoginName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

int Plat_KeyboardSubtype() { return 0; }

PlatMemoryInfo Plat_MemoryInfo() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return PlatMemoryInfo{0, 0};
    const auto clamp = [](unsigned long long bytes) {
        return static_cast<uint32_t>(std::min<unsigned long long>(bytes, 0xFFFFFFFFull));
    };
    const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    return PlatMemoryInfo{clamp(info.totalram * unit), clamp((info.freeram + info.freeswap) * unit)};
}

namespace {
void AllocationFaultsStart() { Plat_FailAllocationsOfSize(0, 0); }
}  // namespace
GV_STATE_RESET(State, AllocationFaultsStart);
