// Shared by the display tests: starting the real game on the display, waiting for it, and
// finding its window by caption and owner process (tests running side by side on one display
// never take each other's windows).
#pragma once
// gtest before X11: X11 defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// How long a display test waits for one stage of the game's run (its window in view, a picture,
// its 20th frame, its exit). Each wait ends as soon as its progress shows, so the limit only says
// when a run that is stuck is given up: far above what the slowest machine takes (two cores busy
// with other builds, the game under the sanitizers, where a stage can take a minute).
inline constexpr std::chrono::seconds kStageLimit{300};

// The display tests read windows at the game's own size: their windows (the game's and their own)
// open at scale 1 unless a test asks for another.
inline const bool kGlWindowsAtScaleOne = setenv("GRAVENHOLT_WINDOW_SCALE", "1", 0) == 0;

// Starts gravenholt with its data root and profile in dir and the given switches; with a trace
// file its trace output (GRAVENHOLT_TRACE=1) goes there, with an output file its standard output.
// The game dies with the test process: a test that fails or is killed mid-way never leaves a
// window behind on the shared display (nor a process holding the test runner's output open).
inline pid_t StartGravenholt(const std::string& dir, std::vector<const char*> switches,
                             const std::string& traceFile = "", const std::string& outFile = "") {
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child != 0) return child;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(89);
    if (chdir(dir.c_str()) != 0) _exit(90);
    if (!traceFile.empty()) {
        if (!freopen(traceFile.c_str(), "w", stderr)) _exit(92);
        setenv("GRAVENHOLT_TRACE", "1", 1);
    }
    if (!outFile.empty() && !freopen(outFile.c_str(), "w", stdout)) _exit(93);
    setenv("GRAVENHOLT_PROFILE", dir.c_str(), 1);
    unsetenv("GRAVENHOLT_HEADLESS");
    unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
    // The display libraries (X11, D-Bus, Mesa) keep allocations to the end of the process;
    // our own code's leaks are checked by the headless tests.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("gravenholt"));
    for (const char* s : switches) argv.push_back(const_cast<char*>(s));
    argv.push_back(nullptr);
    execv(GRAVENHOLT_EXE, argv.data());
    _exit(91);
}

// Opens the display for a test. X errors are tolerated rather than ending the process (the
// library's default): the game's windows come and go while a test walks the window tree.
inline Display* OpenTestDisplay(const char* name = nullptr) {
    Display* display = XOpenDisplay(name);
    if (display) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return display;
}

inline bool WaitForExit(pid_t child, int* status, std::chrono::seconds limit = kStageLimit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(child, status, WNOHANG) == child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

inline bool WindowBelongsTo(Display* display, Window window, pid_t pid) {
    if (pid == 0) return true;
    Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool match = false;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        match = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    return match;
}

// The window's name as its WM_NAME property holds it, whatever its encoding (SDL's message boxes
// name theirs in UTF-8, which XFetchName does not read).
inline std::string WindowName(Display* display, Window window) {
    XTextProperty property{};
    if (!XGetWMName(display, window, &property) || !property.value) return std::string();
    std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return name;
}

// The first window of the tree under `window` (itself included) that the test accepts, 0 for none.
inline Window FindWindow(Display* display, Window window, const std::function<bool(Window)>& accepts) {
    if (accepts(window)) return window;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(display, children[i], accepts);
        if (children) XFree(children);
    }
    return found;
}

inline Window FindByName(Display* display, Window window, const char* name, pid_t pid = 0) {
    return FindWindow(display, window, [&](Window w) {
        return WindowName(display, w) == name && WindowBelongsTo(display, w, pid);
    });
}

// What a held run needs in the environment: one seed, a virtual clock of frameMs a frame, and
// the game stopped once `frame` frames were presented. Set before StartGravenholt (the child
// inherits it), taken back by the destructor.
class HeldFrameEnvironment {
public:
    HeldFrameEnvironment(long frame, int frameMs = 33, unsigned seed = 5150) {
        setenv("GRAVENHOLT_HOLD_FRAME", std::to_string(frame).c_str(), 1);
        setenv("GRAVENHOLT_FRAME_MS", std::to_string(frameMs).c_str(), 1);
        setenv("GRAVENHOLT_SEED", std::to_string(seed).c_str(), 1);
    }
    ~HeldFrameEnvironment() {
        unsetenv("GRAVENHOLT_HOLD_FRAME");
        unsetenv("GRAVENHOLT_FRAME_MS");
        unsetenv("GRAVENHOLT_SEED");
    }
    HeldFrameEnvironment(const HeldFrameEnvironment&) = delete;
    HeldFrameEnvironment& operator=(const HeldFrameEnvironment&) = delete;
};

// Waits until the game started with a trace file says it holds its frame.
inline bool WaitForHeldFrame(const std::string& traceFile, std::chrono::seconds limit) {
    auto held = [&] {
        FILE* in = std::fopen(traceFile.c_str(), "r");
        if (!in) return false;
        char line[512];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, in)) found = std::strstr(line, "gravenholt: holding frame") != nullptr;
        std::fclose(in);
        return found;
    };
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (held()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return held();
}

// A colour as the X server or the device gives it back.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

// One pixel of a window as the X server holds it.
inline Rgb ReadPixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    unsigned long pixel = XGetPixel(image, 0, 0);
    auto channel = [pixel](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return mask ? static_cast<int>(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    Rgb rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

// A whole window as the X server holds it.
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool SingleColour() const {
        for (const Rgb& p : pixels)
            if (!(p == pixels.front())) return false;
        return true;
    }
};

inline WindowPicture ReadWindowPicture(Display* display, Window window) {
    WindowPicture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return picture;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return picture;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return mask ? static_cast<int>(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.reserve(size_t(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            picture.pixels.push_back(
                {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
        }
    XDestroyImage(image);
    return picture;
}

// The checksum a pinned picture is compared by (its pixels' channels in order).
inline uint64_t Fnv1a64(const WindowPicture& picture) {
    uint64_t h = 1469598103934665603ull;
    for (const Rgb& p : picture.pixels)
        for (int c : {p.r, p.g, p.b}) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return h;
}

// Kept beside the test (in the build directory) to look at when a comparison fails.
inline void SavePicture(const WindowPicture& picture, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (const Rgb& p : picture.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                      static_cast<unsigned char>(p.b)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

// Polls until the check holds or the time is up (the X server and SDL work asynchronously).
inline bool Eventually(const std::function<bool()>& check, std::chrono::seconds limit = kStageLimit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return check();
}

// True while the process runs. It is not reaped: WaitForExit still sees its end and status.
inline bool StillRunning(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits for one stage of the game's run, up to the stage limit, and gives up at once when the game
// ended instead. A failure names the stage and how the wait ended.
inline ::testing::AssertionResult WaitForStage(pid_t child, const std::string& stage,
                                               const std::function<bool()>& reached,
                                               std::chrono::seconds limit = kStageLimit) {
    const auto start = std::chrono::steady_clock::now();
    bool ended = false;
    const bool done = Eventually(
        [&] {
            if (reached()) return true;
            ended = !StillRunning(child);
            return ended;
        },
        limit);
    if (done && !ended) return ::testing::AssertionSuccess();
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (ended) return ::testing::AssertionFailure() << "the game ended while the test waited for " << stage;
    return ::testing::AssertionFailure() << "waited " << waited.count() << " s for " << stage << ": never reached";
}

// The game's crash-detect record ("session.sts") in its profile directory; empty while there is none.
inline std::vector<char> ReadSessionRecord(const std::string& profile) {
    std::ifstream file(profile + "/session.sts", std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The game writes its crash-detect record with the clean mark at its 20th frame (from the start
// of the run until then it carries the running mark): the frame counter a test can see from
// outside. `mode`, unless negative, is the display mode the record must name.
inline bool PassedFrame20(const std::string& profile, int mode = -1) {
    const std::vector<char> record = ReadSessionRecord(profile);
    return record.size() == 8 && static_cast<uint8_t>(record[2]) == 0xAA &&
           (mode < 0 || static_cast<uint8_t>(record[5]) == mode);
}

// Waits until the game's window (named "Gravenholt", of the process child) is in view, at least
// 400 pixels wide, and `shows` accepts it; the window last found (0 for none) either way.
inline Window WaitForGameWindow(Display* display, pid_t child, const std::function<bool(Window)>& shows,
                                std::chrono::seconds limit = kStageLimit) {
    Window window = 0;
    Eventually(
        [&] {
            if (!StillRunning(child)) return true;
            window = FindByName(display, DefaultRootWindow(display), "Gravenholt", child);
            XWindowAttributes attributes{};
            if (!window || !XGetWindowAttributes(display, window, &attributes) ||
                attributes.map_state != IsViewable || attributes.width < 400)
                return false;
            return shows(window);
        },
        limit);
    return window;
}

// Closes a window the way a window manager's close button does.
inline void SendWindowClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// The 16 x 16 blocks of two pictures of one size whose mean colours lie further apart than the
// tolerance in a channel, within the rows first..last-1 (fractions of the height): a wrong colour
// over a region shows however the two drivers round their edges and filter their texels.
struct BlockDifference {
    int x, y;  // the block's top-left pixel
    Rgb a, b;  // the mean colours
};
inline std::vector<BlockDifference> DifferingBlocks(int width, int height, const std::function<Rgb(int, int)>& a,
                                                    const std::function<Rgb(int, int)>& b, int tolerance,
                                                    double first = 0.0, double last = 1.0) {
    constexpr int kBlock = 16;
    std::vector<BlockDifference> differing;
    for (int y0 = int(height * first) / kBlock * kBlock; y0 + kBlock <= int(height * last); y0 += kBlock)
        for (int x0 = 0; x0 + kBlock <= width; x0 += kBlock) {
            long sa[3] = {}, sb[3] = {};
            for (int y = y0; y < y0 + kBlock; ++y)
                for (int x = x0; x < x0 + kBlock; ++x) {
                    const Rgb p = a(x, y), q = b(x, y);
                    sa[0] += p.r, sa[1] += p.g, sa[2] += p.b;
                    sb[0] += q.r, sb[1] += q.g, sb[2] += q.b;
                }
            constexpr int n = kBlock * kBlock;
            const Rgb ma{int(sa[0] / n), int(sa[1] / n), int(sa[2] / n)}, mb{int(sb[0] / n), int(sb[1] / n), int(sb[2] / n)};
            if (std::abs(ma.r - mb.r) > tolerance || std::abs(ma.g - mb.g) > tolerance || std::abs(ma.b - mb.b) > tolerance)
                differing.push_back({x0, y0, ma, mb});
        }
    return differing;
}
inline std::string DescribeBlocks(const std::vector<BlockDifference>& blocks, size_t most = 12) {
    std::string text;
    for (size_t i = 0; i < blocks.size() && i < most; ++i)
        text += " (" + std::to_string(blocks[i].x) + "," + std::to_string(blocks[i].y) + ": " +
                std::to_string(blocks[i].a.r) + "," + std::to_string(blocks[i].a.g) + "," + std::to_string(blocks[i].a.b) +
                " vs " + std::to_string(blocks[i].b.r) + "," + std::to_string(blocks[i].b.g) + "," +
                std::to_string(blocks[i].b.b) + ")";
    return text;
}

// A part of the window in thousandths of its size, and its pixels as the X server holds them.
struct WindowArea {
    int x0, y0, x1, y1;
};
inline std::vector<uint32_t> ReadArea(Display* display, Window window, const WindowArea& area) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    const int x0 = attributes.width * area.x0 / 1000, x1 = attributes.width * area.x1 / 1000;
    const int y0 = attributes.height * area.y0 / 1000, y1 = attributes.height * area.y1 / 1000;
    XImage* image = XGetImage(display, window, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < y1 - y0; ++y)
        for (int x = 0; x < x1 - x0; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
}
// Whether the area shows more than one colour (something is drawn on its backdrop).
inline bool AreaIsDrawn(Display* display, Window window, const WindowArea& area) {
    const std::vector<uint32_t> pixels = ReadArea(display, window, area);
    for (uint32_t p : pixels)
        if (p != pixels.front()) return true;
    return false;
}
// The command menu's column: rows 0 to 12 of a 640 x 480 screen lie in x 10..156, y 26..181.
inline constexpr WindowArea kMenuColumn{15, 54, 245, 378};
