// Shared by the display tests that drive the real program as a player does: a game's window as
// the screen shows it (read from the root window: an OpenGL window's own read-back need not hold
// its picture), keys through the X test extension, and the comparisons of a shot with the
// 640 x 480 pictures the content generator draws for the shell's screens.
#pragma once
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

// The content headers before X11's: its macros (None) clash with their names.
#include "content.h"

#include "gl_support.h"
#include "platform/viewfit.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// A game's window on the screen and the keys sent to it.
struct ScreenWindow {
    Display* display = nullptr;
    Window window = 0;
    int x = 0, y = 0, width = 640, height = 480;  // the window on the screen
    // How long a pressed key is held, and the pause after it is let go.
    std::chrono::milliseconds keyHeld{100}, keyPause{200};

    virtual ~ScreenWindow() = default;

    // Where the window is now (a full-screen window moves and grows; a game places its window
    // anew when it changes the display mode).
    virtual void Locate() {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes)) return;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        width = attributes.width;
        height = attributes.height;
    }
    // The window's pixels as the screen shows them.
    WindowPicture Shot() {
        Locate();
        WindowPicture picture;
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                                  ZPixmap);
        if (!image) return picture;
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) mask >>= 1, ++shift;
            return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
        };
        picture.width = width;
        picture.height = height;
        picture.pixels.reserve(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(image, col, row);
                picture.pixels.push_back({channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
            }
        XDestroyImage(image);
        return picture;
    }
    // A 640 x 480 screen point on the window, whatever its size: the game shows its picture at a
    // whole multiple of its size, centred.
    int ScreenX(int px) const {
        const PlatViewRect place = Plat_PlaceFrame(width, height, 640, 480);
        return x + place.x + (px * place.width + place.width / 2) / 640;
    }
    int ScreenY(int py) const {
        const PlatViewRect place = Plat_PlaceFrame(width, height, 640, 480);
        return y + place.y + (py * place.height + place.height / 2) / 480;
    }

    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
        XSync(display, False);
    }
    // A key pressed and let go, with the modifiers held around it.
    void Press(KeySym key, std::initializer_list<KeySym> held = {}) {
        for (KeySym h : held) Key(h, true);
        Key(key, true);
        std::this_thread::sleep_for(keyHeld);
        Key(key, false);
        for (KeySym h : held) Key(h, false);
        std::this_thread::sleep_for(keyPause);
    }
    void Type(const std::string& letters) {
        for (char c : letters) Press(XStringToKeysym(std::string(1, c).c_str()));
    }
};

// The shot's pixel that shows the 640 x 480 point (the picture sits at a whole multiple of its
// size, centred in the window).
inline Rgb AtGame(const WindowPicture& shot, int px, int py) {
    const PlatViewRect place = Plat_PlaceFrame(shot.width, shot.height, 640, 480);
    return shot.At(place.x + px * place.width / 640, place.y + py * place.height / 480);
}

inline bool Near(const Rgb& a, uint32_t b, int tolerance) {
    return std::abs(a.r - int((b >> 16) & 255)) <= tolerance && std::abs(a.g - int((b >> 8) & 255)) <= tolerance &&
           std::abs(a.b - int(b & 255)) <= tolerance;
}

// The share of a grid of points where the window shows the 640 x 480 picture (the points within
// the skipped band of rows left out: the main menu's clip strip). With lit, only the picture's
// lit points (not near black) count: the screens are dark in large parts, so a window still black
// between two screens matches a good share of all their points.
inline double ShowsShare(const WindowPicture& shot, const content::RgbPicture& picture, bool lit, int skipTop,
                         int skipBottom) {
    if (shot.width <= 0 || picture.width != 640) return 0.0;
    const PlatViewRect place = Plat_PlaceFrame(shot.width, shot.height, 640, 480);
    int seen = 0, same = 0;
    for (int py = 6; py < 480; py += 12)
        for (int px = 6; px < 640; px += 12) {
            if (py >= skipTop && py < skipBottom) continue;
            const uint32_t p = picture.pixels[size_t(py) * 640 + size_t(px)];
            if (lit && Near(Rgb{0, 0, 0}, p, 24)) continue;
            ++seen;
            const int sx = place.x + (px * place.width + place.width / 2) / 640;
            const int sy = place.y + (py * place.height + place.height / 2) / 480;
            same += Near(shot.At(sx, sy), p, 12);
        }
    return seen ? double(same) / seen : 0.0;
}
inline double Shows(const WindowPicture& shot, const content::RgbPicture& picture, int skipTop = 0, int skipBottom = 0) {
    return ShowsShare(shot, picture, false, skipTop, skipBottom);
}
inline double ShowsLit(const WindowPicture& shot, const content::RgbPicture& picture, int skipTop = 0,
                       int skipBottom = 0) {
    return ShowsShare(shot, picture, true, skipTop, skipBottom);
}

// Whether two shots of one size differ within a 640 x 480 rectangle (shots of two sizes do not
// compare: false).
inline bool Differs(const WindowPicture& a, const WindowPicture& b, int left, int top, int right, int bottom) {
    if (a.width != b.width || a.height != b.height || a.width <= 0) return false;
    const PlatViewRect place = Plat_PlaceFrame(a.width, a.height, 640, 480);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
            const int sx = place.x + px * place.width / 640, sy = place.y + py * place.height / 480;
            if (!(a.At(sx, sy) == b.At(sx, sy))) return true;
        }
    return false;
}

inline std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}
