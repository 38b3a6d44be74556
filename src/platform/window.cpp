/*
 * Keeps every window, top-level and child, as a record in one handle-keyed map, and runs a message
 * queue, timers and key state over those records. Changes to a top-level window are passed on to
 * the backend, while a child window exists only as a record placed inside its parent. Messages are
 * added by posts, by timers and by the backend. Before any peek looks at the queue, it takes in
 * backend events, due timers and movie servicing, then hands out a copy through the optional
 * router. Send and dispatch call the window's procedure directly, and a state reset clears the
 * count of forced creation failures.
 */
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/draw.h"
#include "platform/movie.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/statereset.h"
#include "platform/system.h"

namespace {

// A registered class holds only its procedure, which is copied into each window created from it.
struct WindowClass {
    WindowProc proc = nullptr;
};

// One record per handle. A child's x and y are relative to its parent, and the backend never sees
// a child.
struct Window {
    std::string className;
    std::string caption;
    WindowProc proc = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The last show command given; new windows start hidden.
    int showState = SW_HIDE;
    bool bordered = true;
    // Child windows (dialogs and controls) have no native window: they live in their top-level
    // window's client area, placed relative to their parent.
    WindowHandle parent = 0;
    bool child = false;
    bool enabled = true;
    uint32_t style = 0;
    int id = 0;
    intptr_t data = 0;
};

// next is the absolute millisecond time of the next post, and period is re-added each time the
// timer fires.
struct Timer {
    WindowHandle window;
    uint32_t id;
    uint32_t period;
    uint32_t next;
};

// Function-local statics build each container on first use, so its construction order relative to
// other files' statics does not matter.
std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}
std::map<WindowHandle, Window>& Windows() {
    static std::map<WindowHandle, Window> windows;
    return windows;
}
std::deque<PlatMsg>& Queue() {
    static std::deque<PlatMsg> queue;
    return queue;
}
std::vector<Timer>& Timers() {
    static std::vector<Timer> timers;
    return timers;
}

// Handles rise from 1 and are never reused, since 0 names no window. Because the map is ordered by
// handle, iterating it visits older windows first.
WindowHandle g_nextWindow = 1;
// The number of remaining top-level creations to refuse; child creation never reads it.
int g_failWindowCreations = 0;
WindowHandle g_focus = 0;
WindowHandle g_capture = 0;
// Indexed by virtual key code, 0..255.
bool g_keyDown[256] = {};
PlatMessageRouter g_router = nullptr;

bool IsChild(WindowHandle handle) {
    auto found = Windows().find(handle);
    return found != Windows().end() && found->second.child;
}

std::string Lower(const std::string& text) {
    std::string out = text;
    // Converts each char to unsigned char before tolower, because passing a negative char value is
    // undefined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void PostTimers() {
    uint32_t now = Plat_Milliseconds();
    for (Timer& timer : Timers()) {
        // The signed difference survives wraparound of the 32-bit millisecond clock: now 5 and
        // next 0xFFFFFFF0 give 21, so the timer fires.
        if (static_cast<int32_t>(now - timer.next) >= 0) {
            Plat_PostMessage(timer.window, WM_TIMER, timer.id, 0);
            // Rescheduled from now rather than from next, so after a late poll a timer posts once
            // and does not catch up on missed periods.
            timer.next = now + timer.period;
        }
    }
}

// Every peek and Plat_RemoveMessages call this first, so backend events and due timers are already
// queued when the queue is examined.
void TakeInEvents() {
    Plat_Backend()->pollEvents();
    Plat_ServiceQuitSignal(false);
    PostTimers();
    PlatMovie_Service();
}

}  // namespace

void Plat_FailWindowCreations(int count) { g_failWindowCreations = count; }

namespace {
void WindowFaultsStart() { Plat_FailWindowCreations(0); }
}  // namespace
// Each state reset clears any pending forced creation failures.
GV_STATE_RESET(State, WindowFaultsStart);

bool Plat_RegisterClass(const char* className, WindowProc proc) {
    if (!className || !*className || !proc) return false;
    // Keys are lower-cased, so a later lookup with any letter case finds the class.
    auto& classes = Classes();
    // Registering a class again replaces its procedure (tests start the program many times).
    classes[Lower(className)].proc = proc;
    return true;
}

WindowHandle Plat_CreateWindow(const char* className, const char* caption, int width, int height) {
    // The class lookup ignores case. A null name looks up the empty string, which registration
    // never stores, so the call fails.
    auto found = Classes().find(Lower(className ? className : ""));
    if (found == Classes().end()) return 0;
    // Checked after the class lookup, so a call with an unknown class does not use up a forced
    // failure.
    if (g_failWindowCreations > 0) {
        --g_failWindowCreations;
        return 0;
    }
    WindowHandle handle = g_nextWindow++;
    Window window;
    // Stored as given rather than lower-cased; Plat_FindWindow lowers it when comparing.
    window.className = className;
    window.caption = caption ? caption : "";
    window.proc = found->second.proc;
    window.width = width;
    window.height = height;
    // Recorded before the backend call so that the backend and WM_CREATE can already find the
    // handle. It is erased again if the backend refuses.
    Windows()[handle] = window;
    if (!Plat_Backend()->createWindow(handle, window.caption, width, height)) {
        Windows().erase(handle);
        return 0;
    }
    // A procedure that returns -1 for WM_CREATE refuses the creation. Destroying the window also
    // sends it WM_DESTROY.
    if (window.proc(handle, WM_CREATE, 0, 0) == -1) {
        Plat_DestroyWindow(handle);
        return 0;
    }
    // The procedure may have destroyed the window during WM_CREATE, so the handle is checked
    // again.
    return Plat_IsWindow(handle) ? handle : 0;
}

void Plat_DestroyWindow(WindowHandle handle) {
    auto found = Windows().find(handle);
    if (found == Windows().end()) return;
    // Children go first, newest first, while their parent still exists.
    std::vector<WindowHandle> children = Plat_GetChildren(handle);
    for (auto it = children.rbegin(); it != children.rend(); ++it) Plat_DestroyWindow(*it);
    // The children's procedures ran during their destruction, so the record is looked up again and
    // may already be gone.
    found = Windows().find(handle);
    if (found == Windows().end()) return;
    // These fields are copied out before WM_DESTROY, because the record is erased afterwards.
    WindowProc proc = found->second.proc;
    const bool child = found->second.child;
    const WindowHandle parent = found->second.parent;
    proc(handle, WM_DESTROY, 0, 0);
    // Only top-level windows have a canvas, a surface and a backend window to release.
    if (!child) {
        Plat_CanvasForget(handle);
        Plat_SurfaceForget(handle);
        Plat_Backend()->destroyWindow(handle);
    }
    Windows().erase(handle);
    // A child's focus falls back to its top-level window, as the window it lived in.
    if (g_focus == handle) g_focus = child ? Plat_GetTopLevel(parent) : 0;
    if (g_capture == handle) g_capture = 0;
    auto& timers = Timers();
    // Removes this window's timers so that none post to the dead handle.
    std::erase_if(timers, [handle](const Timer& t) { return t.window == handle; });
}

bool Plat_IsWindow(WindowHandle window) { return Windows().count(window) != 0; }

WindowHandle Plat_FindWindow(const char* className) {
    std::string key = Lower(className ? className : "");
    for (auto& [handle, window] : Windows())
        if (Lower(window.className) == key) return handle;
    return 0;
}

void Plat_ShowWindow(WindowHandle handle, int command) {
    auto found = Windows().find(handle);
    if (found == Windows().end()) return;
    found->second.showState = command;
    // For a child, only the record changes; the visible result comes from Plat_IsWindowVisible
    // walking up to its parent.
    if (!found->second.child) Plat_Backend()->showWindow(handle, command);
}

int Plat_GetShowState(WindowHandle handle) {
    auto found = Windows().find(handle);
    return found == Windows().end() ? SW_HIDE : found->second.showState;
}

void Plat_SetWindowCaption(WindowHandle handle, const char* caption) {
    auto found = Windows().find(handle);
    if (found == Windows().end()) return;
    found->second.caption = caption ? caption : "";
    if (!found->second.child) Plat_Backend()->setCaption(handle, found->second.caption);
}

std::string Plat_GetWindowCaption(WindowHandle handle) {
    auto found = Windows().find(handle);
    return found == Windows().end() ? std::string() : found->second.caption;
}

bool Plat_GetClientRect(WindowHandle handle, PlatRect* rect) {
    auto found = Windows().find(handle);
    if (found == Windows().end() || !rect) return false;
    *rect = PlatRect{0, 0, found->second.width, found->second.height};
    return true;
}

bool Plat_GetWindowRect(WindowHandle handle, PlatRect* rect) {
    // Our windows have no frame of their own: the window rectangle is the client rectangle at
    // the window's place.
    auto found = Windows().find(handle);
    if (found == Windows().end() || !rect) return false;
    const Window& window = found->second;
    *rect = PlatRect{window.x, window.y, window.x + window.width, window.y + window.height};
    return true;
}

void Plat_SetWindowPosition(WindowHandle handle, int x, int y) {
    auto found = Windows().find(handle);
    if (found == Windows().end()) return;
    found->second.x = x;
    found->second.y = y;
    if (!found->second.child) Plat_Backend()->setPosition(handle, x, y);
}

// Records a move reported by the backend without calling the backend back; children are ignored.
void Plat_NoteWindowMoved(WindowHandle handle, int x, int y) {
    auto found = Windows().find(handle);
    if (found == Windows().end() || found->second.child) return;
    found->second.x = x;
    found->second.y = y;
}

void Plat_SetWindowBordered(WindowHandle handle, bool bordered) {
    auto found = Windows().find(handle);
    if (found == Windows().end()) return;
    found->second.bordered = bordered;
    Plat_Backend()->setBordered(handle, bordered);
}

bool Plat_IsWindowBordered(WindowHandle handle) {
    auto found = Windows().find(handle);
    return found != Windows().end() && found->second.bordered;
}

void Plat_SetWindowSize(WindowHandle handle, int width, int height) {
    auto found = Windows().find(handle);
    if (found == Windows().end()) return;
    found->second.width = width;
    found->second.height = height;
    if (!found->second.child) Plat_Backend()->setSize(handle, width, height);
}

WindowHandle Plat_SetFocus(WindowHandle window) {
    WindowHandle previous = g_focus;
    // A handle that is not a window leaves the focus unchanged, while 0 clears the focus.
    if (window != 0 && !Plat_IsWindow(window)) return previous;
    g_focus = window;
    // Dialogs and controls hear that the focus moved (top-level windows get their activation
    // messages from the backend instead).
    if (previous != window) {
        if (IsChild(previous)) Plat_SendMessage(previous, WM_KILLFOCUS, window, 0);
        // Checks g_focus again because the WM_KILLFOCUS handler may have moved the focus.
        if (IsChild(window) && g_focus == window) Plat_SendMessage(window, WM_SETFOCUS, previous, 0);
    }
    return previous;
}

WindowHandle Plat_GetFocus() { return g_focus; }

void Plat_CaptureMouse(WindowHandle window, bool capture) {
    // A release needs no valid window; g_capture becomes 0 and the backend is still told.
    if (capture && !Plat_IsWindow(window)) return;
    g_capture = capture ? window : 0;
    Plat_Backend()->captureMouse(window, capture);
}

bool Plat_IsMouseCaptured() { return g_capture != 0; }

bool Plat_PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // Handle 0 posts a thread message; a handle that is not a window is refused.
    if (window != 0 && !Plat_IsWindow(window)) return false;
    Queue().push_back(PlatMsg{window, message, wParam, lParam, Plat_Milliseconds()});
    return true;
}

void Plat_PostQuitMessage(int exitCode) {
    // The exit code is sign-extended into wParam, so -1 becomes all ones.
    Queue().push_back(PlatMsg{0, WM_QUIT, static_cast<WParam>(static_cast<int64_t>(exitCode)), 0, Plat_Milliseconds()});
}

LResult Plat_SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    auto found = Windows().find(window);
    // Sending to an unknown window returns 0 without calling any procedure.
    if (found == Windows().end()) return 0;
    return found->second.proc(window, message, wParam, lParam);
}

bool Plat_PeekMessage(PlatMsg* msg, bool remove) {
    TakeInEvents();
    auto& queue = Queue();
    if (queue.empty()) return false;
    if (msg) {
        *msg = queue.front();
        // The router rewrites only the caller's copy; the queued message is unchanged.
        if (g_router) g_router(msg);
    }
    if (remove) {
        // The unrouted message goes to Plat_NoteKeyMessage only when it is removed, so a peek
        // without removal does not pass it.
        Plat_NoteKeyMessage(queue.front());
        queue.pop_front();
    }
    return true;
}

bool Plat_PeekMessageRange(PlatMsg* msg, uint32_t first, uint32_t last, bool remove) {
    TakeInEvents();
    auto& queue = Queue();
    auto found = std::find_if(queue.begin(), queue.end(),
                              [&](const PlatMsg& m) { return m.message >= first && m.message <= last; });
    if (found == queue.end()) return false;
    if (msg) {
        *msg = *found;
        if (g_router) g_router(msg);
    }
    if (remove) {
        Plat_NoteKeyMessage(*found);
        // Erasing from the middle keeps the remaining messages in their order.
        queue.erase(found);
    }
    return true;
}

bool Plat_GetMessage(PlatMsg* msg) {
    PlatMsg local;
    while (!Plat_PeekMessage(&local, true)) Plat_Backend()->waitEvents(10);
    if (msg) *msg = local;
    // The WM_QUIT message is still copied out, with the exit code in its wParam.
    return local.message != WM_QUIT;
}

bool Plat_TranslateMessage(const PlatMsg* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    // Only the low byte of wParam is taken as the virtual key.
    int vk = static_cast<int>(msg->wParam & 0xFF);
    int ch = Plat_UsKeyCharacter(vk, Plat_IsKeyDown(VK_SHIFT));
    if (ch == 0) return false;
    // A key-down becomes WM_CHAR and a system key-down becomes WM_SYSCHAR, keeping the key
    // message's lParam and time.
    uint32_t kind = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character comes next, ahead of anything posted later.
    Queue().push_front(PlatMsg{msg->window, kind, static_cast<WParam>(ch), msg->lParam, msg->time});
    return true;
}

LResult Plat_DispatchMessage(const PlatMsg* msg) {
    if (!msg || msg->window == 0) return 0;
    return Plat_SendMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}

LResult Plat_DefWindowProc(WindowHandle window, uint32_t message, WParam, LParam) {
    // WM_CLOSE is the only message with a default action; every message returns 0.
    if (message == WM_CLOSE) Plat_DestroyWindow(window);
    return 0;
}

size_t Plat_PendingMessages() { return Queue().size(); }
void Plat_ClearMessages() { Queue().clear(); }

size_t Plat_RemoveMessages(uint32_t message) {
    TakeInEvents();
    // erase_if returns the number of messages removed.
    return std::erase_if(Queue(), [message](const PlatMsg& msg) { return msg.message == message; });
}

bool Plat_SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
    if (!Plat_IsWindow(window) || periodMs == 0) return false;
    // Setting an id that is already running restarts it with the new period instead of adding a
    // second timer.
    Plat_KillTimer(window, id);
    // The first post is due one period from now.
    Timers().push_back(Timer{window, id, periodMs, Plat_Milliseconds() + periodMs});
    return true;
}

bool Plat_KillTimer(WindowHandle window, uint32_t id) {
    auto& timers = Timers();
    size_t before = timers.size();
    std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    // True only when a timer was removed.
    return timers.size() != before;
}

bool Plat_IsKeyDown(int virtualKey) { return virtualKey >= 0 && virtualKey < 256 && g_keyDown[virtualKey]; }

void Plat_SetKeyState(int virtualKey, bool down) {
    if (virtualKey >= 0 && virtualKey < 256) g_keyDown[virtualKey] = down;
}

std::vector<WindowHandle> Plat_AllWindows() {
    std::vector<WindowHandle> out;
    for (auto& [handle, window] : Windows()) out.push_back(handle);
    return out;
}

// ---- child windows --------------------------------------------------------------------------

WindowHandle Plat_CreateChildWindow(WindowHandle parent, WindowProc proc, const char* className, const char* text,
                                    const PlatRect& rect, uint32_t style, int id) {
    // Needs no registered class, and the forced creation failures do not apply.
    if (!Plat_IsWindow(parent) || !proc) return 0;
    WindowHandle handle = g_nextWindow++;
    Window window;
    window.className = className ? className : "";
    window.caption = text ? text : "";
    window.proc = proc;
    window.x = rect.left;
    window.y = rect.top;
    // Right and bottom are exclusive edges, so the rectangle 10,10,110,60 gives a size of 100x50.
    window.width = rect.right - rect.left;
    window.height = rect.bottom - rect.top;
    window.parent = parent;
    window.child = true;
    window.style = style;
    window.id = id;
    Windows()[handle] = window;
    if (proc(handle, WM_CREATE, 0, 0) == -1) {
        Plat_DestroyWindow(handle);
        return 0;
    }
    return Plat_IsWindow(handle) ? handle : 0;
}

bool Plat_IsChildWindow(WindowHandle window) { return IsChild(window); }

WindowHandle Plat_GetParent(WindowHandle window) {
    auto found = Windows().find(window);
    return found == Windows().end() ? 0 : found->second.parent;
}

WindowHandle Plat_GetTopLevel(WindowHandle window) {
    while (IsChild(window)) window = Plat_GetParent(window);
    return Plat_IsWindow(window) ? window : 0;
}

std::vector<WindowHandle> Plat_GetChildren(WindowHandle window) {
    std::vector<WindowHandle> out;
    // Scans every record, and the map's handle order lists the oldest children first.
    for (auto& [handle, record] : Windows())
        if (record.child && record.parent == window) out.push_back(handle);
    return out;
}

bool Plat_EnableWindow(WindowHandle window, bool enable) {
    auto found = Windows().find(window);
    if (found == Windows().end()) return false;
    const bool wasDisabled = !found->second.enabled;
    found->second.enabled = enable;
    // Returns the earlier disabled state, not the new one.
    return wasDisabled;
}

bool Plat_IsWindowEnabled(WindowHandle window) {
    auto found = Windows().find(window);
    return found != Windows().end() && found->second.enabled;
}

bool Plat_IsWindowVisible(WindowHandle window) {
    // Fails on the first window in the chain that is hidden, minimized or missing; it succeeds
    // when it reaches a shown top-level window.
    while (true) {
        auto found = Windows().find(window);
        if (found == Windows().end()) return false;
        const int state = found->second.showState;
        if (state == SW_HIDE || state == SW_MINIMIZE) return false;
        if (!found->second.child) return true;
        window = found->second.parent;
    }
}

void Plat_MoveWindow(WindowHandle window, int x, int y, int width, int height) {
    auto found = Windows().find(window);
    if (found == Windows().end()) return;
    // A top-level window goes through the setters, so the backend also moves and resizes it.
    if (!found->second.child) {
        Plat_SetWindowPosition(window, x, y);
        Plat_SetWindowSize(window, width, height);
        return;
    }
    found->second.x = x;
    found->second.y = y;
    found->second.width = width;
    found->second.height = height;
}

bool Plat_GetChildPlacement(WindowHandle window, PlatRect* rect) {
    auto found = Windows().find(window);
    // Only children have a placement; a top-level window gives false.
    if (found == Windows().end() || !found->second.child || !rect) return false;
    const Window& w = found->second;
    *rect = PlatRect{w.x, w.y, w.x + w.width, w.y + w.height};
    return true;
}

uint32_t Plat_GetWindowStyle(WindowHandle window) {
    auto found = Windows().find(window);
    return found == Windows().end() ? 0 : found->second.style;
}

int Plat_GetWindowId(WindowHandle window) {
    auto found = Windows().find(window);
    return found == Windows().end() ? 0 : found->second.id;
}

// Null turns routing off.
void Plat_SetMessageRouter(PlatMessageRouter router) { g_router = router; }
