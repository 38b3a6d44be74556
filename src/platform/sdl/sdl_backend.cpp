// The real backend: SDL2 windows, events and message boxes.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/input.h"
#include "platform/scriptwindow.h"
#include "platform/system.h"
#include "platform/mousespeed.h"
#include "platform/presentpacer.h"
#include "platform/viewfit.h"

// The OpenGL window's full-colour picture (gl_device.cpp).
bool Plat_GlShowFrame(void* nativeWindow, const uint32_t* xrgb, int width, int height);
// Whether the current OpenGL context draws on the processor (gl_device.cpp).
bool Plat_GlContextRunsOnProcessor();

namespace {

// Wide enough for a file name in a sentence, narrow enough for any screen the game runs on.
constexpr size_t kMessageBoxColumns = 72;

// Every present to a window, the software surface's and the OpenGL window's alike, keeps to the
// display's rate (the hardware device also asks for the display's vertical sync, which not every
// display gives).
PresentPacer g_pacer;

}  // namespace

void Plat_SdlPacePresent(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display >= 0 ? display : 0, &mode) == 0) g_pacer.SetRate(mode.refresh_rate);
    const double now = double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency());
    const double wait = g_pacer.WaitBefore(now);
    // Slept whole, to the microsecond: the monotonic clock's sleep wakes within a few tens of
    // microseconds of its time, where spinning out the last millisecond kept a core busy.
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(wait * 1000.0)));
}

namespace {

WParam WheelDelta(int notches) { return static_cast<WParam>(static_cast<uint16_t>(notches * 120)) << 16; }

LParam MousePoint(int x, int y) { return static_cast<LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

class SdlBackend final : public PlatBackend {
public:
    SdlBackend() {
        if (const char* text = std::getenv("GRAVENHOLT_HOLD_FRAME"); text && *text) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            if (*end == '\0' && value > 0) holdFrame_ = value;
        }
        // A scripted run in a window (GRAVENHOLT_EVENTS, the event script's format): its events
        // come in at their frames beside the real ones, so a held frame can show what keys made.
        if (const char* script = std::getenv("GRAVENHOLT_EVENTS"); script && *script) {
            std::string error;
            scripted_ = Plat_LoadEventScript(script, &error);
            if (!scripted_) std::fprintf(stderr, "gravenholt: event script not used: %s\n", error.c_str());
        }
    }
    ~SdlBackend() override {
        for (auto& [index, haptic] : haptics_) SDL_HapticClose(haptic);
        for (auto& [id, stick] : sticks_) SDL_JoystickClose(stick);
        for (auto& [handle, surface] : surfaces_) releaseSurface(surface);
        for (auto& [handle, window] : windows_) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    bool createWindow(WindowHandle handle, const std::string& caption, int width, int height) override {
        // Ready for OpenGL where the display offers it, so the hardware device draws into this very
        // window; a plain one elsewhere.
        // The native window is the game's size times the player's whole scale (at most what the
        // desktop's usable area holds); the game keeps seeing its own size.
        const int gameW = width > 0 ? width : 640, gameH = height > 0 ? height : 480;
        const int scale = openingScale(gameW, gameH);
        const int w = gameW * scale, h = gameH * scale;
        const uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        SDL_Window* window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                              flags | SDL_WINDOW_OPENGL);
        if (!window)
            window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!window) return false;
        windows_[handle] = window;
        scales_[handle] = scale;
        return true;
    }

    void destroyWindow(WindowHandle handle) override {
        surfaceClose(handle);
        glWindows_.erase(handle);
        scales_.erase(handle);
        auto found = windows_.find(handle);
        if (found == windows_.end()) return;
        SDL_DestroyWindow(found->second);
        windows_.erase(found);
    }

    void showWindow(WindowHandle handle, int command) override {
        SDL_Window* window = find(handle);
        if (!window) return;
        switch (command) {
            case SW_HIDE: SDL_HideWindow(window); break;
            case SW_MINIMIZE: SDL_MinimizeWindow(window); break;
            case SW_RESTORE: SDL_ShowWindow(window); SDL_RestoreWindow(window); break;
            default: SDL_ShowWindow(window); break;
        }
    }

    void setCaption(WindowHandle handle, const std::string& caption) override {
        if (SDL_Window* window = find(handle)) SDL_SetWindowTitle(window, caption.c_str());
    }

    void setSize(WindowHandle handle, int width, int height) override {
        SDL_Window* window = find(handle);
        if (!window) return;
        const int scale = openingScale(width, height);
        scales_[handle] = scale;
        SDL_SetWindowSize(window, width * scale, height * scale);
    }

    // The game places its window by its own size; a scaled window keeps the centre the game
    // meant and stays on the usable area.
    void setPosition(WindowHandle handle, int x, int y) override {
        SDL_Window* window = find(handle);
        PlatRect client;
        if (!window || !Plat_GetClientRect(handle, &client)) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        x += (client.right - w) / 2;
        y += (client.bottom - h) / 2;
        SDL_Rect usable;
        if (w != client.right && SDL_GetDisplayUsableBounds(displayOf(window), &usable) == 0) {
            x = std::max(x, usable.x);
            y = std::max(y, usable.y);
        }
        SDL_SetWindowPosition(window, x, y);
    }

    void setBordered(WindowHandle handle, bool bordered) override {
        if (SDL_Window* window = find(handle)) SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
    }

    bool desktopSize(int* width, int* height) override {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
        *width = mode.w;
        *height = mode.h;
        return true;
    }

    // The surface is a renderer on the window with one streaming texture of the frame's size;
    // the texture is stretched over the whole window. Where the only renderer there is draws on
    // the processor (SDL's software renderer, or OpenGL on one of Mesa's software rasterisers, as
    // under Xvfb) the frame is copied onto the window's own surface instead, each pixel repeated
    // over its scaled square: a plain copy costs a fraction of what the renderer spends sampling
    // a texture over the window.
    bool surfaceOpen(WindowHandle handle) override {
        if (surfaces_.count(handle)) return true;
        // A window the hardware device drew into carries its OpenGL set-up; the software surface
        // takes a fresh native window behind the same handle.
        SDL_Window* window = find(handle);
        if (window && glWindows_.erase(handle)) window = recreate(handle, 0);
        if (!window) return false;
        // Scaled pixels stay sharp: nearest neighbour.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (!rendererOnProcessor_) {
            SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
            if (renderer && !RendersOnProcessor(renderer)) {
                surfaces_[handle] = SdlSurface{renderer, nullptr, 0, 0, nullptr, {}};
                return true;
            }
            // Learnt once: every later window takes its own surface straight away.
            rendererOnProcessor_ = true;
            // The same native window takes its own surface once the renderer (and its OpenGL
            // context) is gone: the window system, and whoever holds its id (a window manager's
            // close), keep the window they know.
            if (renderer) SDL_DestroyRenderer(renderer);
        }
        // The window's surface is the window system's own image (SDL would otherwise put it
        // behind a renderer of its own, the cost this path avoids).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window)) return false;
        SdlSurface surface{nullptr, nullptr, 0, 0, nullptr, {}};
        surface.window = window;
        surfaces_[handle] = std::move(surface);
        return true;
    }

    void surfaceClose(WindowHandle handle) override {
        auto found = surfaces_.find(handle);
        if (found == surfaces_.end()) return;
        releaseSurface(found->second);
        surfaces_.erase(found);
    }

    bool surfaceShowsPixels() const override { return true; }

    bool surfacePresent(WindowHandle handle, const uint32_t* xrgb, int width, int height) override {
        auto found = surfaces_.find(handle);
        if (found == surfaces_.end()) return false;
        SdlSurface& surface = found->second;
        if (!surface.renderer) {
            // Kept to be shown again when the window is resized or uncovered.
            surface.frame.assign(xrgb, xrgb + size_t(width) * size_t(height));
            surface.width = width;
            surface.height = height;
            return redraw(surface);
        }
        if (!surface.texture || surface.width != width || surface.height != height) {
            if (surface.texture) SDL_DestroyTexture(surface.texture);
            surface.texture = SDL_CreateTexture(surface.renderer, SDL_PIXELFORMAT_RGB888,
                                                SDL_TEXTUREACCESS_STREAMING, width, height);
            surface.width = surface.texture ? width : 0;
            surface.height = surface.texture ? height : 0;
            if (!surface.texture) return false;
        }
        if (SDL_UpdateTexture(surface.texture, nullptr, xrgb, width * 4) != 0) return false;
        return redraw(surface);
    }

    bool presentFullColour(WindowHandle handle, const uint32_t* xrgb, int width, int height) override {
        if (glWindows_.count(handle)) return Plat_GlShowFrame(find(handle), xrgb, width, height);
        if (!surfaces_.count(handle) && !surfaceOpen(handle)) return false;
        return surfacePresent(handle, xrgb, width, height);
    }

    void* glWindow(WindowHandle handle) override {
        SDL_Window* window = find(handle);
        if (!window) return nullptr;
        surfaceClose(handle);
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) window = recreate(handle, SDL_WINDOW_OPENGL);
        if (window) glWindows_.insert(handle);
        return window;
    }

    void captureMouse(WindowHandle handle, bool capture) override {
        SDL_Window* window = find(handle);
        if (window) SDL_SetWindowGrab(window, capture ? SDL_TRUE : SDL_FALSE);
        SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
    }

    // While the cursor is clipped the mouse is in relative mode: the window manager need not
    // let us warp the pointer, and the position is the centre plus the motion since the last
    // re-centring.
    bool cursorPos(WindowHandle handle, int* x, int* y) override {
        PlatRect client;
        if (!Plat_GetClientRect(handle, &client)) return false;
        if (SDL_GetRelativeMouseMode()) {
            *x = client.right / 2 + relativeX_;
            *y = client.bottom / 2 + relativeY_;
            return true;
        }
        SDL_Window* window = find(handle);
        int nx = 0, ny = 0;
        pointerIn(window, &nx, &ny);
        toGame(window, handle, nx, ny, x, y);
        return true;
    }

    // Where the pointer is on the window, asked of the window system: the library's own idea is
    // the place of the last motion it heard, and none comes when the window moves (or is placed
    // anew) under a still pointer.
    static void pointerIn(SDL_Window* window, int* x, int* y) {
        int mx = 0, my = 0;
        SDL_GetGlobalMouseState(&mx, &my);
        int wx = 0, wy = 0;
        if (window) SDL_GetWindowPosition(window, &wx, &wy);
        *x = mx - wx;
        *y = my - wy;
    }

    void warpCursor(WindowHandle handle, int x, int y) override {
        PlatRect client;
        if (SDL_GetRelativeMouseMode() && Plat_GetClientRect(handle, &client)) {
            relativeX_ = x - client.right / 2;
            relativeY_ = y - client.bottom / 2;
            return;
        }
        SDL_Window* window = find(handle);
        if (!window || !Plat_GetClientRect(handle, &client)) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        int nx = x, ny = y;
        Plat_FrameToWindow(Plat_PlaceFrame(w, h, client.right, client.bottom), client.right, client.bottom, x, y, &nx, &ny);
        SDL_WarpMouseInWindow(window, nx, ny);
    }

    void clipCursor(WindowHandle handle) override {
        for (auto& [h, window] : windows_) SDL_SetWindowGrab(window, h == handle ? SDL_TRUE : SDL_FALSE);
        relativeX_ = relativeY_ = 0;
        SDL_SetRelativeMouseMode(handle ? SDL_TRUE : SDL_FALSE);
    }

    void showCursor(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

    // The layout's character at the key's position.
    int unshiftedChar(int virtualKey) override {
        const int usage = Plat_UsageOfVirtualKey(virtualKey);
        if (usage == 0) return 0;
        const SDL_Keycode code = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(usage));
        if (code <= 0 || code > 255) return 0;
        return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    }

    int joyCount() override { return std::max<int>(SDL_NumJoysticks(), sticks_.empty() ? 0 : sticks_.rbegin()->first + 1); }

    int joyCaps(int id, PlatJoyCaps* caps) override {
        SDL_Joystick* stick = joystick(id);
        if (!stick) return kJoyErrBadDeviceId;
        if (!SDL_JoystickGetAttached(stick)) return kJoyErrUnplugged;
        *caps = PlatJoyCaps{};
        const char* name = SDL_JoystickName(stick);
        caps->name = name ? name : "";
        const int axes = SDL_JoystickNumAxes(stick);
        for (int i = 0; i < kJoyAxisCount; ++i) caps->hasAxis[i] = i < axes;
        caps->buttons = std::min(SDL_JoystickNumButtons(stick), kJoyMaxButtons);
        caps->hasHat = SDL_JoystickNumHats(stick) > 0;
        return kJoyOk;
    }

    int joyPos(int id, PlatJoyPos* pos) override {
        SDL_Joystick* stick = joystick(id);
        if (!stick) return kJoyErrBadDeviceId;
        SDL_JoystickUpdate();
        if (!SDL_JoystickGetAttached(stick)) return kJoyErrUnplugged;
        *pos = PlatJoyPos{};
        const int axes = std::min(SDL_JoystickNumAxes(stick), static_cast<int>(kJoyAxisCount));
        for (int i = 0; i < axes; ++i) pos->axis[i] = SDL_JoystickGetAxis(stick, i) + 32768;
        const int buttons = std::min(SDL_JoystickNumButtons(stick), kJoyMaxButtons);
        for (int i = 0; i < buttons; ++i)
            if (SDL_JoystickGetButton(stick, i)) pos->buttons |= 1u << i;
        if (SDL_JoystickNumHats(stick) > 0) {
            switch (SDL_JoystickGetHat(stick, 0)) {
                case SDL_HAT_UP: pos->hat = 0; break;
                case SDL_HAT_RIGHTUP: pos->hat = 4500; break;
                case SDL_HAT_RIGHT: pos->hat = 9000; break;
                case SDL_HAT_RIGHTDOWN: pos->hat = 13500; break;
                case SDL_HAT_DOWN: pos->hat = 18000; break;
                case SDL_HAT_LEFTDOWN: pos->hat = 22500; break;
                case SDL_HAT_LEFT: pos->hat = 27000; break;
                case SDL_HAT_LEFTUP: pos->hat = 31500; break;
                default: pos->hat = kJoyHatCentred; break;
            }
        }
        return kJoyOk;
    }

    bool hapticOpen(int index) override {
        if (haptics_.count(index)) return true;
        SDL_Joystick* stick = joystick(index);
        if (!stick || SDL_JoystickIsHaptic(stick) != SDL_TRUE) return false;
        SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(stick);
        if (!haptic) return false;
        haptics_[index] = haptic;
        return true;
    }

    void hapticControl(int index, PlatHaptic command) override {
        auto found = haptics_.find(index);
        if (found == haptics_.end()) return;
        switch (command) {
            case PlatHaptic::Enable: SDL_HapticUnpause(found->second); break;
            case PlatHaptic::Disable: SDL_HapticPause(found->second); break;
            case PlatHaptic::Clear: SDL_HapticStopAll(found->second); break;
            case PlatHaptic::Close:
                SDL_HapticClose(found->second);
                haptics_.erase(found);
                break;
        }
    }

    void pollEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) translate(event);
        // A walk on the running game queues its key steps as events: they come in the same way.
        if ((scripted_ || Plat_WindowPlaysEventScript()) && !windows_.empty()) Plat_PlayEventScript(frames_, windows_.begin()->first);
    }

    // The frame's tick comes before it is drawn: the tick after the held frame stops the game
    // until the window is closed; what else comes meanwhile (keys, focus) is dropped, so the game
    // resumes from the very state it held.
    void frameTick() override {
        if (++frames_ != holdFrame_ + 1 || holdFrame_ <= 0) return;
        std::fprintf(stderr, "gravenholt: holding frame %ld (%ld presents in %.0f ms, at most %d a second)\n",
                     holdFrame_, g_pacer.Presents(), g_pacer.Span(), g_pacer.Rate());
        std::fflush(stderr);
        SDL_Event event;
        while (SDL_WaitEvent(&event)) {
            const bool closing = event.type == SDL_QUIT ||
                                 (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
            if (closing) {
                translate(event);
                return;
            }
        }
    }

    void waitEvents(uint32_t timeoutMs) override {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(timeoutMs))) translate(event);
    }

    int messageBox(const MessageBoxRecord& box) override {
        SDL_MessageBoxData data{};
        data.flags = (box.flags & 0xF0) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                     : (box.flags & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                            : SDL_MESSAGEBOX_INFORMATION;
        data.window = find(box.owner);
        data.title = box.caption.c_str();
        // The system's box breaks lines only where the text does: a long one would run off it.
        const std::string wrapped = Plat_WrapMessageText(box.text, kMessageBoxColumns);
        data.message = wrapped.c_str();
        std::vector<SDL_MessageBoxButtonData> buttons;
        if (!box.buttons.empty()) {
            for (size_t i = 0; i < box.buttons.size(); ++i)
                buttons.push_back({0, static_cast<int>(i), box.buttons[i].c_str()});
        } else if ((box.flags & 0x0F) == MB_OKCANCEL) {
            buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"});
            buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"});
        } else if ((box.flags & 0x0F) == MB_YESNO) {
            buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"});
            buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"});
        } else {
            buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                               IDOK, "OK"});
        }
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int answer = -1;
        Plat_BeginSystemBox();
        const int shown = SDL_ShowMessageBox(&data, &answer);
        Plat_EndSystemBox();
        // A quit signal closed the box: the game goes on as if nobody had seen it, to its end.
        if (shown != 0 || Plat_QuitSignalled()) return Plat_DefaultMessageBoxAnswer(box);
        // Closed from its title bar: the box's way out. A box with OK alone was only acknowledged
        // (an error's code must not become a cancelled warning's).
        if (answer < 0) {
            if (!box.buttons.empty()) return -1;
            if ((box.flags & 0x0F) == MB_YESNO) return IDNO;
            return (box.flags & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK;
        }
        return answer;
    }

private:
    long holdFrame_ = 0;  // GRAVENHOLT_HOLD_FRAME
    bool rendererOnProcessor_ = false;  // no renderer draws on the graphics card
    long frames_ = 0;
    bool scripted_ = false;  // GRAVENHOLT_EVENTS
    struct SdlSurface {
        SDL_Renderer* renderer;  // null: the window's own surface
        SDL_Texture* texture;
        int width;
        int height;
        SDL_Window* window = nullptr;  // of the window's own surface
        std::vector<uint32_t> frame;   // the last frame shown on it
    };

    static void releaseSurface(SdlSurface& surface) {
        if (surface.texture) SDL_DestroyTexture(surface.texture);
        if (surface.renderer) SDL_DestroyRenderer(surface.renderer);
        surface = SdlSurface{nullptr, nullptr, 0, 0, nullptr, {}};
    }

    // Whether a renderer draws on the processor: SDL's software renderer, or OpenGL on a
    // software rasteriser (the renderer's context is current right after it is made).
    static bool RendersOnProcessor(SDL_Renderer* renderer) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
        if (info.flags & SDL_RENDERER_SOFTWARE) return true;
        return info.name && std::strncmp(info.name, "opengl", 6) == 0 && Plat_GlContextRunsOnProcessor();
    }

    // The frame on the window's own surface at its place (a whole multiple of its size, centred
    // on black; or fitted into a smaller window), each window pixel the nearest frame pixel.
    static bool presentOnWindowSurface(SDL_Window* window, const uint32_t* xrgb, int width, int height) {
        SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!target || !xrgb || width <= 0 || height <= 0) return false;
        const PlatViewRect place = Plat_PlaceFrame(target->w, target->h, width, height);
        const SDL_Rect picture{place.x, place.y, place.width, place.height};
        const SDL_PixelFormat* f = target->format;
        const bool sameLayout = f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u &&
                                f->Bmask == 0xFFu && f->Amask == 0;
        if (!sameLayout) {
            // Another pixel layout: SDL converts and scales (nearest neighbour too).
            SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(xrgb), width, height, 32,
                                                                   width * 4, SDL_PIXELFORMAT_RGB888);
            if (!from) return false;
            SDL_FillRect(target, nullptr, SDL_MapRGB(f, 0, 0, 0));
            SDL_Rect to = picture;
            const bool ok = SDL_BlitScaled(from, nullptr, target, &to) == 0;
            SDL_FreeSurface(from);
            if (!ok) return false;
        } else {
            if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
            FillBorders(target, picture);
            CopyScaled(xrgb, width, height, static_cast<uint8_t*>(target->pixels), target->pitch, picture);
            if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        }
        Plat_SdlPacePresent(window);
        return SDL_UpdateWindowSurface(window) == 0;
    }

    // Black around the picture (the window surface keeps whatever was last put there).
    static void FillBorders(SDL_Surface* target, const SDL_Rect& picture) {
        const SDL_Rect bands[4] = {
            {0, 0, target->w, picture.y},
            {0, picture.y + picture.h, target->w, target->h - picture.y - picture.h},
            {0, picture.y, picture.x, picture.h},
            {picture.x + picture.w, picture.y, target->w - picture.x - picture.w, picture.h}};
        for (const SDL_Rect& band : bands)
            if (band.w > 0 && band.h > 0) SDL_FillRect(target, &band, 0);
    }

    // Nearest-neighbour copy of the width x height frame over the picture's rectangle of a
    // 32-bit image: each window row is built once from its frame row and copied to the rows
    // below that show the same frame row.
    static void CopyScaled(const uint32_t* xrgb, int width, int height, uint8_t* pixels, int pitch,
                           const SDL_Rect& picture) {
        if (picture.w <= 0 || picture.h <= 0) return;
        const int wholeScale = picture.w % width == 0 ? picture.w / width : 0;
        std::vector<int> column(wholeScale ? 0 : size_t(picture.w));
        for (size_t x = 0; x < column.size(); ++x) column[x] = int(int64_t(x) * width / picture.w);
        int builtFrom = -1;
        const uint32_t* built = nullptr;
        for (int y = 0; y < picture.h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(picture.y + y) * size_t(pitch)) + picture.x;
            const int sourceRow = int(int64_t(y) * height / picture.h);
            if (sourceRow == builtFrom) {
                std::memcpy(row, built, size_t(picture.w) * 4);
                continue;
            }
            const uint32_t* from = xrgb + size_t(sourceRow) * size_t(width);
            if (wholeScale == 1) {
                std::memcpy(row, from, size_t(picture.w) * 4);
            } else if (wholeScale == 2) {
                // Two window pixels a store.
                for (int x = 0; x < width; ++x) {
                    const uint64_t pair = uint64_t(from[x]) * 0x100000001ull;
                    std::memcpy(row + 2 * x, &pair, sizeof pair);
                }
            } else if (wholeScale > 1) {
                uint32_t* to = row;
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < wholeScale; ++k) *to++ = from[x];
            } else {
                for (int x = 0; x < picture.w; ++x) row[x] = from[column[size_t(x)]];
            }
            builtFrom = sourceRow;
            built = row;
        }
    }

    // The frame at a whole multiple of its size, centred on black.
    static bool redraw(SdlSurface& surface) {
        if (!surface.renderer) {
            if (surface.frame.empty()) return false;
            return presentOnWindowSurface(surface.window, surface.frame.data(), surface.width, surface.height);
        }
        if (SDL_SetRenderDrawColor(surface.renderer, 0, 0, 0, 255) != 0 || SDL_RenderClear(surface.renderer) != 0)
            return false;
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(surface.renderer, &outW, &outH);
        const PlatViewRect place = Plat_PlaceFrame(outW, outH, surface.width, surface.height);
        const SDL_Rect target{place.x, place.y, place.width, place.height};
        if (surface.texture && SDL_RenderCopy(surface.renderer, surface.texture, nullptr, &target) != 0) return false;
        Plat_SdlPacePresent(SDL_RenderGetWindow(surface.renderer));
        SDL_RenderPresent(surface.renderer);
        return true;
    }

    SDL_Joystick* joystick(int id) {
        auto found = sticks_.find(id);
        if (found != sticks_.end()) return found->second;
        if (id < 0 || id >= SDL_NumJoysticks()) return nullptr;
        SDL_Joystick* stick = SDL_JoystickOpen(id);
        if (stick) sticks_[id] = stick;
        return stick;
    }

    // A new native window with the old one's caption, size, place, frame and visibility.
    SDL_Window* recreate(WindowHandle handle, uint32_t extraFlags) {
        SDL_Window* old = find(handle);
        if (!old) return nullptr;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(old, &x, &y);
        SDL_GetWindowSize(old, &w, &h);
        const uint32_t flags = SDL_GetWindowFlags(old);
        const std::string caption = SDL_GetWindowTitle(old);
        uint32_t keep = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | extraFlags;
        if (flags & SDL_WINDOW_BORDERLESS) keep |= SDL_WINDOW_BORDERLESS;
        SDL_Window* window = SDL_CreateWindow(caption.c_str(), x, y, w, h, keep);
        if (!window) return nullptr;
        SDL_DestroyWindow(old);
        windows_[handle] = window;
        if (flags & SDL_WINDOW_SHOWN) SDL_ShowWindow(window);
        return window;
    }

    static int displayOf(SDL_Window* window) {
        const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
        return display >= 0 ? display : 0;
    }

    // The whole scale a window of the game's size opens at: the player's, or the largest the
    // usable area of the desktop (without panels) holds.
    // GRAVENHOLT_WINDOW_SCALE=N (a whole number from 1) wins over the player's scale: a script or
    // test that reads the window's pixels asks for a size it knows.
    static int openingScale(int gameW, int gameH) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
        int preferred = Plat_WindowScalePreference();
        if (const char* text = std::getenv("GRAVENHOLT_WINDOW_SCALE"); text && *text) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            if (*end == '\0' && value >= 1 && value <= 16) preferred = int(value);
        }
        return Plat_OpeningScale(usable.w, usable.h, gameW, gameH, preferred);
    }

    // A native window point to the game's pixel under it.
    static void toGame(SDL_Window* window, WindowHandle handle, int nx, int ny, int* x, int* y) {
        PlatRect client;
        int w = 0, h = 0;
        if (window) SDL_GetWindowSize(window, &w, &h);
        if (!window || !Plat_GetClientRect(handle, &client) || client.right <= 0 || client.bottom <= 0) {
            *x = nx;
            *y = ny;
            return;
        }
        Plat_WindowToFrame(Plat_PlaceFrame(w, h, client.right, client.bottom), client.right, client.bottom, nx, ny, x, y);
    }

    // A window the player resized to show the game at another whole scale makes that scale the
    // one the next window opens at.
    void noteResize(WindowHandle handle, int width, int height) {
        PlatRect client;
        if (!Plat_GetClientRect(handle, &client) || client.right <= 0 || client.bottom <= 0) return;
        const PlatViewRect place = Plat_PlaceFrame(width, height, client.right, client.bottom);
        if (place.width < client.right) return;
        const int scale = place.width / client.right;
        auto known = scales_.find(handle);
        if (known == scales_.end() || known->second == scale) return;
        known->second = scale;
        Plat_SetWindowScalePreference(scale);
    }

    // The window moved on the desktop (by the player, through the window manager, or by the game's
    // own placing): the game's record of its place follows, in the game's terms, so that the
    // game's next placing for a mode of the same size leaves it where it stands instead of
    // putting it back where the game last put it. The inverse of setPosition's centring.
    void noteMoved(WindowHandle handle, int x, int y) {
        SDL_Window* window = find(handle);
        PlatRect client;
        if (!window || !Plat_GetClientRect(handle, &client)) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        Plat_NoteWindowMoved(handle, x - (client.right - w) / 2, y - (client.bottom - h) / 2);
    }

    SDL_Window* find(WindowHandle handle) {
        auto found = windows_.find(handle);
        return found == windows_.end() ? nullptr : found->second;
    }

    WindowHandle handleOf(uint32_t windowId) {
        SDL_Window* window = SDL_GetWindowFromID(windowId);
        for (auto& [handle, w] : windows_)
            if (w == window) return handle;
        return windows_.empty() ? 0 : windows_.begin()->first;
    }

    void translate(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                for (auto& [handle, window] : windows_) Plat_PostMessage(handle, WM_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT: {
                WindowHandle handle = handleOf(event.window.windowID);
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: Plat_PostMessage(handle, WM_CLOSE, 0, 0); break;
                    // The game's keyboard focus follows the window's, as in the headless backend:
                    // an inactive game that still took itself for focused would go on reading
                    // the pointer and putting it back in its own window's middle.
                    case SDL_WINDOWEVENT_FOCUS_GAINED: Plat_PostActivation(handle, true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: Plat_PostActivation(handle, false); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        noteResize(handle, event.window.data1, event.window.data2);
                        auto surface = surfaces_.find(handle);
                        if (surface != surfaces_.end()) redraw(surface->second);
                        Plat_PostMessage(handle, WM_SIZE, SIZE_RESTORED,
                                         MousePoint(event.window.data1, event.window.data2));
                        break;
                    }
                    case SDL_WINDOWEVENT_MOVED: noteMoved(handle, event.window.data1, event.window.data2); break;
                    case SDL_WINDOWEVENT_MINIMIZED: Plat_PostMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0); break;
                    case SDL_WINDOWEVENT_EXPOSED: {
                        // The window shows its last frame again at once; the game may repaint later.
                        auto surface = surfaces_.find(handle);
                        if (surface != surfaces_.end()) redraw(surface->second);
                        Plat_PostMessage(handle, WM_PAINT, 0, 0);
                        break;
                    }
                    default: break;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                PlatKey key;
                if (!Plat_KeyOfUsage(event.key.keysym.scancode, &key)) break;
                Plat_PostKey(handleOf(event.key.windowID), key, event.type == SDL_KEYDOWN, event.key.repeat != 0);
                break;
            }
            case SDL_MOUSEMOTION:
                if (SDL_GetRelativeMouseMode()) {
                    relativeX_ += Plat_AccelerateMouse(event.motion.xrel);
                    relativeY_ += Plat_AccelerateMouse(event.motion.yrel);
                }
            {
                const WindowHandle handle = handleOf(event.motion.windowID);
                int x = 0, y = 0;
                toGame(find(handle), handle, event.motion.x, event.motion.y, &x, &y);
                Plat_PostMessage(handle, WM_MOUSEMOVE, 0, MousePoint(x, y));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = event.type == SDL_MOUSEBUTTONDOWN;
                uint32_t message = 0;
                WParam flags = 0;
                switch (event.button.button) {
                    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
                    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
                    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
                    case SDL_BUTTON_X1:
                    case SDL_BUTTON_X2:
                        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
                        flags = (event.button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2) << 16;
                        break;
                    default: break;
                }
                if (message == 0) break;
                if (down && event.button.clicks == 2) message += 2;  // the double-click message
                // A click lands where the pointer is, as the player sees it: after the window
                // moved under a still pointer the library's place for it is the old one.
                const WindowHandle handle = handleOf(event.button.windowID);
                int nx = event.button.x, ny = event.button.y;
                if (!SDL_GetRelativeMouseMode()) pointerIn(SDL_GetWindowFromID(event.button.windowID), &nx, &ny);
                int x = 0, y = 0;
                toGame(find(handle), handle, nx, ny, &x, &y);
                Plat_PostMessage(handle, message, flags, MousePoint(x, y));
                break;
            }
            case SDL_MOUSEWHEEL: {
                const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                const WindowHandle handle = handleOf(event.wheel.windowID);
                if (event.wheel.y != 0)
                    Plat_PostMessage(handle, WM_MOUSEWHEEL, WheelDelta(sign * event.wheel.y), 0);
                if (event.wheel.x != 0)
                    Plat_PostMessage(handle, WM_MOUSEHWHEEL, WheelDelta(sign * event.wheel.x), 0);
                break;
            }
            default: break;
        }
    }

    std::map<WindowHandle, SDL_Window*> windows_;
    std::map<WindowHandle, SdlSurface> surfaces_;
    std::map<int, SDL_Joystick*> sticks_;
    std::map<int, SDL_Haptic*> haptics_;
    int relativeX_ = 0;
    int relativeY_ = 0;
    std::set<WindowHandle> glWindows_;  // native windows made for the hardware device
    std::map<WindowHandle, int> scales_;  // the whole scale each window was last given or resized to
};

}  // namespace

std::unique_ptr<PlatBackend> Plat_MakeSdlBackend() {
    // SIGTERM and SIGINT are the platform's own (Plat_InstallQuitSignals), alike in both backends.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // No pointer grab of the library's own while a button is held: the window system already
    // sends a held button's motion and release to the window it was pressed in, and a grab taken
    // when the game reads the press outlives the release until the game reads again, so that a
    // game busy with what a click asked for would take the clicks meant for other windows.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    // Joysticks and haptics are optional: without them the game sees no sticks.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
    return std::make_unique<SdlBackend>();
}
