// The widgets every shell screen is built from: bitmap buttons, one-line labels, option boxes
// that cycle through values, scrolling text panels, sliders and buttons that play a short clip.
// A widget owns no window: it draws into its dialog's drawing context, over the screen's
// backdrop (shell/shellbitmap.h), and the screen forwards mouse moves, presses and releases to
// it by hit test. Pictures are "res<id>.bmp" in the data; a missing one is a black placeholder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/window.h"

constexpr PlatColour kShellGreen = 0x00FF00;

// A resource picture as a bitmap made for the context (a black 16 x 16 one when it is missing).
PlatGdiObj Shell_LoadResourceBitmap(PlatDC like, int id);

class ShellButton {
public:
    // A normal id of 0 makes an invisible hot zone: a blank bitmap of the button's size that
    // leaves the backdrop showing, with its highlighted and pressed pictures.
    ShellButton(WindowHandle window, void* instance, int normalId, int highlightedId, int pressedId, int x, int y,
                int width, int height, bool hasCaption, const char* caption);
    ~ShellButton();
    ShellButton(const ShellButton&) = delete;
    ShellButton& operator=(const ShellButton&) = delete;

    void Draw();
    // 0 normal, 1 highlighted, 2 pressed; the background behind the picture is the backdrop, or
    // with overWindow the window's own pixels. True when the state changed.
    bool SetState(int state, bool playSound, bool overWindow);
    bool HitTest(int x, int y) const;
    void Enable() { enabled = true; }
    void Disable() { enabled = false; }
    void Show(bool redraw);
    int RestoreBackground(bool redraw);
    // Takes the button off the screen: no longer shown nor pressed, and the backdrop back over its
    // place and its caption's. (RestoreBackground draws the normal picture there, which for a
    // button with a picture of its own leaves a blank button without its caption.)
    void Hide();
    void SetSounds(const char* rollOver, const char* click);
    void SetCaption(const char* text);  // at most 63 characters are kept
    void DrawCaption(const char* text);
    void SetTextRect(int x, int y, int width, int height);
    // The caption's colour; with redraw the button is drawn again at once.
    void SetColor(PlatColour colour, bool redraw);

    WindowHandle window = 0;
    void* instance = nullptr;
    PlatGdiObj bitmaps[3] = {};
    PlatColour colour = kShellGreen;
    PlatGdiObj font = 0;
    bool hasCaption = false;
    char caption[64] = {};
    int state = 0;
    PlatRect rect;
    PlatRect captionRect;
    bool visible = true;
    bool enabled = true;
    bool customSounds = false;
    char rollOverSound[64] = {};
    char clickSound[64] = {};

private:
    void Blit(int which, bool overWindow);
};

class ShellText {
public:
    static constexpr uint32_t kDefaultFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_EDITCONTROL;
    // Format 0 takes the default.
    ShellText(WindowHandle window, const char* text, int x, int y, int width, int height, uint32_t format);
    ~ShellText();
    ShellText(const ShellText&) = delete;
    ShellText& operator=(const ShellText&) = delete;

    void SetText(const char* text);  // at most 255 characters; "NULL" shows nothing
    void SetFont(const char* face, int size);
    // Puts the label's background back (the backdrop's, or with overWindow the window's own)
    // and, when visible, draws the text (or the one given). 0 without a backdrop, unless
    // overWindow, or without the window.
    int Draw(const char* text, bool overWindow);
    void Show(bool redraw);
    void Hide(bool redraw);

    WindowHandle window = 0;
    char text[256] = {};
    PlatGdiObj mask = 0;
    PlatGdiObj font = 0;
    PlatRect rect;
    uint32_t format = kDefaultFormat;
    PlatColour colour = kShellGreen;
    bool visible = true;
};

class ShellOptionBox {
public:
    static constexpr int kMaxEntries = 50;
    ShellOptionBox(WindowHandle window, int count, int x, int y, int width, int height);
    ~ShellOptionBox();
    ShellOptionBox(const ShellOptionBox&) = delete;
    ShellOptionBox& operator=(const ShellOptionBox&) = delete;

    // Stores an entry; an index equal to the count appends one. -1 below 0, past the count or
    // at 50.
    int SetEntry(int index, const char* text, int32_t value);
    void Clear();
    int32_t Select(int index);
    int32_t SelectValue(int32_t value);
    int32_t Next();
    int32_t Refresh();
    int32_t GetValue() const;
    int GetIndex() const;
    void Enable(bool redraw);
    void Disable(bool redraw);

    struct Entry {
        char text[256];
        int32_t value;
    };
    WindowHandle window = 0;
    PlatRect rect;
    ShellText* label = nullptr;
    int count = 0;
    int current = 0;
    bool enabled = true;
    Entry entries[kMaxEntries] = {};

private:
    void ShowCurrent();
};

class ShellTextPanel {
public:
    static constexpr uint32_t kDefaultFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL;
    static constexpr uint32_t kTabFormat = DT_EXPANDTABS | DT_TABSTOP;
    static constexpr int kTabLength = 25;
    static constexpr size_t kTextBytes = 128000;

    ShellTextPanel(WindowHandle window, const char* text, int x, int y, int width, int height);
    virtual ~ShellTextPanel();
    ShellTextPanel(const ShellTextPanel&) = delete;
    ShellTextPanel& operator=(const ShellTextPanel&) = delete;

    // Moves the text up by delta pixels, kept within 0..the overflow, and draws the panel.
    virtual int Scroll(int delta);
    // Draws the panel in the tab format (kept from then on) with a tab length of 25.
    virtual int Draw();
    void SetText(const char* text);  // at most 127999 characters are kept
    void SetColor(PlatColour colour, bool redraw);
    void Show(bool redraw);
    void Hide(bool redraw);
    // How much taller than the panel the formatted text is; 0 when it fits.
    int MeasureOverflow() const;

    WindowHandle window = 0;
    std::string text;
    uint32_t hash = 0;
    PlatRect rect;
    PlatGdiObj mask = 0;
    uint32_t format = kDefaultFormat;
    PlatColour colour = kShellGreen;
    PlatGdiObj font = 0;
    bool visible = true;
    int offset = 0;
    // Tab stops of their own for a table of columns (average character widths, ascending); the
    // tab length of 25 goes on after the last. None: a stop every 25.
    std::vector<int> tabStops;

protected:
    int Render(bool tabs);
};

// The lobby's panel: its mask goes before the rest of the panel.
class ShellLobbyTextPanel : public ShellTextPanel {
public:
    using ShellTextPanel::ShellTextPanel;
    ~ShellLobbyTextPanel() override;
};

class ShellSlider {
public:
    ShellSlider(WindowHandle window, void* instance, int bitmapId, int x, int y, int width, int height, int endWidth,
                int orientation);
    ~ShellSlider();
    ShellSlider(const ShellSlider&) = delete;
    ShellSlider& operator=(const ShellSlider&) = delete;

    bool SetSteps(int steps);  // refused at 0 or less
    // Draws the slider over the backdrop with its green bar at the position (kept within
    // 0..steps), 4 pixels high and position x pixels-per-step long. 0 without a backdrop.
    int Draw(int position);
    int Increment() { return Draw(position + 1); }
    int Decrement() { return Draw(position - 1); }
    int Redraw() { return Draw(position); }
    // A click in an end zone steps the slider and answers the new position; elsewhere -1.
    int Click(int x, int y);

    WindowHandle window = 0;
    void* instance = nullptr;
    PlatGdiObj bitmap = 0;
    PlatRect decrementZone;
    PlatRect incrementZone;
    PlatRect rect;
    PlatGdiObj mask = 0;
    int endWidth = 0;
    int trackLength = 0;
    int steps = 10;
    int position = 0;
    int pixelsPerStep = 0;
    bool clickSound = true;
};

constexpr uint32_t kAnimButtonNoPlay = 4;  // the mode that does not start playing at creation

class AnimButton {
public:
    AnimButton(WindowHandle window, const char* clip, int frames, int x, int y, int width, int height, int mode);
    ~AnimButton();
    AnimButton(const AnimButton&) = delete;
    AnimButton& operator=(const AnimButton&) = delete;

    int movie_open(const char* file);
    int movie_init(const PlatRect* rect);
    int movie_play(int from, int to);
    int movie_stop();
    int movie_seek(int frame);
    int movie_close();
    bool HitTest(int x, int y) const;
    // The dialog's MM_MCINOTIFY: a notice for another device answers that device.
    uint32_t OnNotify(uint32_t code, uint32_t device);
    void Hover(bool inside);

    WindowHandle window = 0;
    uint32_t device = 0;
    bool playing = false;
    PlatRect rect;
    char clip[256] = {};
    int frameCount = 0;
    int loopStart = 0;
    int endFrame = 0;
    int restartFrame = 0;
    int notifyState = 0;
    int mode = 0;
    bool hovering = false;
};

// An owner-drawn list row's ground: the selected fill (dark green unless given) with a thin green
// frame when selected, black otherwise. What the row shows is drawn on it.
void Shell_DrawRowGround(const PlatDrawItem* item, PlatColour selectedFill = Plat_RGB(0, 100, 0));
