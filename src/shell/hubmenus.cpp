/*
 * Builds the shell's hub menus on one shared ShellScreen base. Each dialog procedure creates its
 * screen object at WM_INITDIALOG, and a map keyed by window handle finds that object for every
 * later message. Shell_ScreenMessage counts the messages being handled, so a screen whose dialog
 * is destroyed during one of its own actions is deleted only after that handling returns. A screen
 * collects buttons, labels and clips: a mouse move sets highlights, a press marks a button, and
 * the release runs its action. That action either runs a sub-screen modally, with the caller
 * hidden and disabled, or sets the next screen or game state and closes the dialog.
 */
#include "shell/hubmenus.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/app.h"
#include "core/game.h"
#include "core/filecache.h"
#include "render/palette.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "interface/objectivepanel.h"
#include "net/netglobals.h"
#include "net/netsession.h"
#include "platform/dialog.h"
#include "platform/movie.h"
#include "shell/loading.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "missions/scriptevents.h"
#include "platform/statereset.h"

// Fields follow ShellButtonStyle: normal, highlighted and pressed pictures, then x, y, width,
// height, then the caption rectangle.
const ShellButtonStyle kBackButton{259, 258, 260, 1, 0, 152, 34, {47, 4, 88, 23}};
const ShellButtonStyle kOptionsButton{199, 198, 200, 1, 445, 199, 34, {47, 452, 88, 23}};
const ShellButtonStyle kLowerLeftButton{199, 198, 200, 1, 445, 199, 34, {47, 454, 88, 23}};
const ShellButtonStyle kTopRightButton{202, 201, 203, 488, 0, 152, 34, {507, 4, 88, 23}};
const ShellButtonStyle kBottomRightButton{196, 195, 197, 441, 445, 199, 34, {507, 452, 88, 23}};
const ShellButtonStyle kMainMenuButton{281, 280, 282, 239, 0, 164, 30, {}};

// A large button has no normal picture and is 188 by 58; it has no caption rectangle, so the
// caption uses the button's own area.
ShellButtonStyle Shell_LargeButton(int y) { return ShellButtonStyle{0, 268, 269, 226, y, 188, 58, {}}; }

namespace {

// Each live screen, keyed by its dialog handle; entries are added by the constructor and removed
// at WM_DESTROY or destruction.
std::map<WindowHandle, ShellScreen*> g_screens;
// Shared with Shell_PosterState; reset by the single-player menu's constructor and by
// HubMenus_Reset.
PosterState g_posters;

void PlayShellSound(const char* name) { Shell_PlaySound(name, 100, 0, 0); }
// The panel draws in palette colours: the menu's RGB colour becomes the nearest entry.
void ObjectiveAdd(const char* name, uint32_t colour, float seconds) {
    // The colour is 0xRRGGBB, and each byte is scaled to 0..1. For example, 0xFFFFFF gives 1, 1,
    // 1, which is then matched to the nearest palette entry.
    const int index =
        Palette_FindNearest(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f);
    ScriptEvents_PostObjective(name, index, seconds);
}

// The cast to int16_t sign-extends the value, so a pointer left of or above the window gives a
// negative coordinate (0xFFFF becomes -1) rather than 65535.
int LowWord(LParam l) { return int(int16_t(l & 0xFFFF)); }
int HighWord(LParam l) { return int(int16_t((l >> 16) & 0xFFFF)); }

// A typed code's buffer: each key shifts it left by one and takes the key's character last.
template <size_t N>
void ShiftIn(char (&buffer)[N], char c) {
    // The buffer keeps N-1 characters plus a terminator. The oldest character drops off the front,
    // and the new one lands at N-2. A key that types no character shifts in a 0, which breaks any
    // run.
    std::memmove(buffer, buffer + 1, N - 2);
    buffer[N - 2] = c;
    buffer[N - 1] = '\0';
}

}  // namespace

// Lower-case letters are raised, so the typed codes compare in upper case only. Numeric-keypad
// digits type the same digits as the main row.
char Shell_KeyCharacter(WParam key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return char(key);
    if (key >= 'a' && key <= 'z') return char(key - 'a' + 'A');
    if (key >= WParam(VK_NUMPAD0) && key <= WParam(VK_NUMPAD0 + 9)) return char('0' + (key - WParam(VK_NUMPAD0)));
    if (key == WParam(VK_SPACE)) return ' ';
    if (key == WParam(VK_OEM_PERIOD) || key == WParam(VK_DECIMAL)) return '.';
    return 0;
}

std::string Shell_DescriptionText(const char* name) {
    // The buffer is zeroed first, so the returned string ends at the first NUL that
    // Shell_ReadDescription leaves.
    std::vector<char> text(kShellDescriptionSize, '\0');
    Shell_ReadDescription(name, text.data());
    return text.data();
}

std::string Shell_TypeFileName(char (&typed)[kTypedNameBuffer], WParam key) {
    const char c = Shell_KeyCharacter(key);
    // The space itself is shifted in too, at index kTypedNameBuffer-2, so the run being read ends
    // just before it.
    ShiftIn(typed, c);
    if (c != ' ') return {};
    const auto nameCharacter = [](char k) {
        return (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || (k >= '0' && k <= '9') || k == '.';
    };
    // This walks back from the space over letters, digits and dots. The '_' fill and any 0 from a
    // non-typing key stop the walk. For example, keys M, A, P, 1, space after a blank buffer give
    // "MAP1".
    int start = int(kTypedNameBuffer) - 2;
    while (start > 0 && nameCharacter(typed[start - 1])) --start;
    std::string name(typed + start, typed + kTypedNameBuffer - 2);
    // Blanking all fourteen characters with '_' means the next name starts fresh. Two spaces in a
    // row therefore give an empty run and an empty result.
    std::memset(typed, '_', kTypedNameBuffer - 1);
    return name;
}

// ---- the common screen ------------------------------------------------------------------------

namespace {

// A screen in words, for the line a headless run ends with.
std::string ScreenInWords(const std::string& section) {
    static const std::map<std::string, const char*> kWords = {
        {"main", "the main menu"},
        {"single", "the single-player menu"},
        {"escape", "the escape menu"},
        {"options", "the options menu"},
        {"input_config", "the input configuration screen"},
        {"graphic_options", "the graphic options"},
        {"audio_options", "the audio options"},
        {"play_options", "the play options"},
        {"joystick", "the joystick options"},
        {"missions", "a campaign screen"},
        {"fail_mission", "the mission failed screen"},
        {"win_mission", "the mission won screen"},
        {"multi_one", "the multiplayer connection screen"},
        {"multi_popup", "a multiplayer popup"},
    };
    // A section missing from the table is named from its own text; for example, "load" gives the
    // "load" screen.
    const auto found = kWords.find(section);
    return found != kWords.end() ? found->second : "the \"" + section + "\" screen";
}

}  // namespace

ShellScreen::ShellScreen(WindowHandle d, const char* pictureName, const char* sectionName, const char* shownAs)
    : dialog(d), picture(pictureName, 0, 0), section(sectionName) {
    // Registration comes before any widget is made, so messages sent while the constructor builds
    // widgets already find this screen.
    g_screens[dialog] = this;
    // The previous name is saved so the destructor can restore it, which handles nesting: options
    // over the escape menu put back "the escape menu".
    shownBefore = App_Globals().showing;
    App_Globals().showing = shownAs ? std::string(shownAs) : ScreenInWords(section);
}

ShellScreen::~ShellScreen() {
    // A program that ends keeps naming the screen it ended on.
    if (Game_GetState() != kStateQuit) App_Globals().showing = shownBefore;
    // Shell_ScreenMessage erases the entry at WM_DESTROY. The check keeps a later screen that
    // reused the same handle from losing its entry.
    if (Shell_ScreenOf(dialog) == this) g_screens.erase(dialog);
    clips.clear();
    labels.clear();
    buttons.clear();
    Shell_FreeBackdrop();
}

std::string ShellScreen::Text(const char* key, const char* english) const { return TextIn(section.c_str(), key, english); }

std::string ShellScreen::TextIn(const char* otherSection, const char* key, const char* english) {
    // The buffer starts as the English text truncated to kLabelMaxChars, and the extra zeroed byte
    // keeps it terminated, so the English text is the answer unless LabelMap_GetLabel writes over
    // it.
    char text[kLabelMaxChars + 1] = {};
    std::strncpy(text, english, kLabelMaxChars);
    LabelMap_GetLabel(otherSection, key, text);
    return text;
}

ShellButton* ShellScreen::AddButton(const ShellButtonStyle& s, const char* key, const char* english,
                                    std::function<void()> action) {
    const bool captioned = english != nullptr;
    // With no English text the button is uncaptioned and carries "NULL". With English text but no
    // key, the text is used as given without a label-map lookup.
    const std::string caption = !captioned ? std::string("NULL") : key ? Text(key, english) : std::string(english);
    auto widget = std::make_unique<ShellButton>(dialog, nullptr, s.normal, s.highlighted, s.pressed, s.x, s.y, s.width,
                                                s.height, captioned, caption.c_str());
    // A caption rectangle is applied only when its width field (right) is positive; otherwise the
    // widget keeps its default text area.
    if (captioned && s.caption.right > 0) widget->SetTextRect(s.caption.left, s.caption.top, s.caption.right, s.caption.bottom);
    // The widget is owned by buttons through unique_ptr, so this pointer stays valid when the
    // vector grows, for as long as the screen lives.
    ShellButton* raw = widget.get();
    // A null key is stored as an empty string, so Button::key is always a valid string.
    buttons.push_back(Button{std::move(widget), key ? key : "", std::move(action)});
    return raw;
}

ShellText* ShellScreen::AddLabel(const char* key, const char* english, int x, int y, int width, int height) {
    labels.push_back(std::make_unique<ShellText>(dialog, Text(key, english).c_str(), x, y, width, height, 0));
    return labels.back().get();
}

AnimButton* ShellScreen::AddClip(const char* clip, int frames, int x, int y, int width, int height, int mode) {
    clips.push_back(std::make_unique<AnimButton>(dialog, clip, frames, x, y, width, height, mode));
    return clips.back().get();
}

void ShellScreen::Paint() {
    PlatPaint paint;
    // Beginning and ending the paint validates the update region, so WM_PAINT is not sent again.
    // The drawing itself goes through a separate DC.
    Plat_BeginPaint(dialog, &paint);
    Plat_EndPaint(dialog, &paint);
    if (const PlatDC dc = Plat_GetDC(dialog)) {
        DrawPicture(dc);
        Plat_ReleaseDC(dialog, dc);
    }
    // The backdrop is taken after the picture but before the widgets, so it holds only the bare
    // picture.
    Shell_CaptureBackdrop(dialog, Shown());
    for (Button& b : buttons) b.widget->Draw();
    for (auto& label : labels) label->Draw(nullptr, false);
    // The picture covers the clips, so each clip with a valid position redraws its current frame
    // without moving on.
    for (auto& clip : clips)
        if (clip->device && PlatMovie_Position(clip->device) >= 0)
            PlatMovie_ShowFrame(clip->device, PlatMovie_Position(clip->device));
}

void ShellScreen::MouseMove(int x, int y) {
    for (Button& b : buttons) {
        // A pressed button (state 2) keeps its pressed look while the pointer moves, until the
        // release.
        if (b.widget->state == 2) continue;
        // State 1 means the button is highlighted because the pointer is over it; state 0 means
        // normal.
        b.widget->SetState(b.widget->HitTest(x, y) ? 1 : 0, true, false);
    }
}

void ShellScreen::MouseDown(int x, int y) {
    for (Button& b : buttons)
        if (b.widget->HitTest(x, y)) {
            // Only the first button under the pointer is pressed. A press that hits no button
            // leaves pressing false, so the matching release does nothing.
            b.widget->SetState(2, true, false);
            pressing = true;
            break;
        }
}

void ShellScreen::MouseUp(int x, int y) {
    // A release acts only after a press on this screen: the release of a click that opened it
    // belongs to the screen before.
    const bool pressed = pressing;
    pressing = false;
    Button* hit = nullptr;
    for (Button& b : buttons) {
        // Only the first button under the pointer counts as hit, matching MouseDown's choice.
        if (!hit && b.widget->HitTest(x, y)) hit = &b;
        // Every pressed button is released: the one under the pointer becomes highlighted and any
        // other goes back to normal, so dragging off a button before release cancels it.
        if (b.widget->state == 2) b.widget->SetState(hit == &b ? 1 : 0, false, false);
    }
    if (pressed && hit && hit->action) {
        // Running a copy keeps the callable alive even if the action changes or destroys the
        // buttons vector.
        const std::function<void()> action = hit->action;  // the action may close the screen
        action();
    }
}

bool ShellScreen::Handle(uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_PAINT: Paint(); return true;
        case WM_MOUSEMOVE: MouseMove(LowWord(lParam), HighWord(lParam)); return true;
        // A quick second click on the same spot comes from the window as a double-click: on a
        // menu it is one more click (BACK, then the next screen's button in the same place).
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: MouseDown(LowWord(lParam), HighWord(lParam)); return true;
        case WM_LBUTTONUP: MouseUp(LowWord(lParam), HighWord(lParam)); return true;
        case WM_KEYDOWN: KeyDown(wParam); return true;
        case WM_TIMER: Timer(); return true;
        // MCI notifications go to every clip, and each clip decides in OnNotify whether the notice
        // is its own.
        case MM_MCINOTIFY:
            for (auto& clip : clips) clip->OnNotify(uint32_t(wParam), uint32_t(lParam));
            return true;
        default: return false;
    }
}

void ShellScreen::Close() { Shell_DestroyDialog(dialog, 1); }

// The sub-screen runs modally inside run(), so this method returns only after it closes.
void ShellScreen::RunSubScreen(const std::function<void()>& run) {
    // A clip draws straight onto the window whether its screen shows or not: the playing ones
    // stop while the other screen runs, and the looping ones go on from where they were after.
    std::vector<std::pair<AnimButton*, int>> stopped;
    for (auto& clip : clips)
        if (clip->device && PlatMovie_IsPlaying(clip->device)) {
            stopped.emplace_back(clip.get(), PlatMovie_Position(clip->device));
            clip->movie_stop();
        }
    Plat_ShowWindow(dialog, SW_HIDE);
    Plat_EnableWindow(dialog, false);
    run();
    // If the sub-screen's action destroyed this dialog, the remaining steps are skipped; the clips
    // stay stopped and the window stays hidden.
    if (!Plat_IsWindow(dialog)) return;
    for (const auto& [clip, position] : stopped)
        if (clip->mode == 2) clip->movie_play(std::max(position, 0), clip->endFrame);
    // The backdrop is taken again before showing the window, because the sub-screen drew over the
    // same area.
    Shell_CaptureBackdrop(dialog, Shown());
    Plat_EnableWindow(dialog, true);
    Plat_ShowWindow(dialog, SW_SHOW);
    // The whole window is invalidated without erasing, so Paint redraws the picture and every
    // widget.
    Plat_InvalidateRect(dialog, nullptr, false);
}

LResult Shell_ScreenMessage(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        // Background erasing is suppressed because Paint covers the whole window with the picture.
        case WM_ERASEBKGND: return 1;
        // The brush and colour replies come before the screen lookup, so they work even for a
        // dialog with no registered screen.
        case WM_CTLCOLORDLG: return LResult(Plat_GetStockObject(BLACK_BRUSH));
        // The owner-drawn lists (campaign screens, archive) are green on black below their rows too.
        case WM_CTLCOLORLISTBOX: return LResult(Plat_GetStockObject(BLACK_BRUSH));
        case WM_CTLCOLOREDIT:
            // The save screen's description: green on black.
            Plat_SetTextColor(PlatDC(wParam), kShellGreen);
            Plat_SetBkColor(PlatDC(wParam), Plat_RGB(0, 0, 0));
            return LResult(Plat_GetStockObject(BLACK_BRUSH));
        default: break;
    }
    ShellScreen* screen = Shell_ScreenOf(dialog);
    // Messages that arrive before WM_INITDIALOG, or after the screen's entry is gone, are left to
    // the default handling.
    if (!screen) return 0;
    if (message == WM_DESTROY) {
        // A screen closed by its own action goes once that action has returned.
        g_screens.erase(dialog);
        // busy counts nested messages, including those pumped while a sub-screen runs. For
        // example, BACK's MouseUp calls Close, which triggers WM_DESTROY with busy at 1, so closed
        // is set; when Handle returns and busy falls to 0, the screen is deleted.
        if (screen->busy > 0) screen->closed = true;
        else delete screen;
        return 1;
    }
    ++screen->busy;
    const bool handled = screen->Handle(message, wParam, lParam);
    --screen->busy;
    // No member is read after this delete; handled was taken beforehand.
    if (screen->closed && screen->busy == 0) delete screen;
    return handled ? 1 : 0;
}

ShellScreen* Shell_ScreenOf(WindowHandle dialog) {
    const auto found = g_screens.find(dialog);
    return found == g_screens.end() ? nullptr : found->second;
}

namespace {

// The choice only takes effect after the screen closes, when the code running the dialogs reads
// nextScreen.
void SetNext(uint32_t screen) { Shell_State().nextScreen = screen; }

// ---- main menu (104) --------------------------------------------------------------------------

class MainMenu : public ShellScreen {
public:
    MainMenu(WindowHandle d, LParam) : ShellScreen(d, "bitmap\\main.bmp", "main") {
        ShellState& s = Shell_State();
        // Entering the main menu clears any pending return-to-menu, intro replay or credits
        // request.
        s.toMainMenu = false;
        s.replayIntro = false;
        s.creditsMovie = false;
        AddButton(kBackButton, "exit", "EXIT GAME", [this] {
            Game_SetState(10);
            Shell_State().replayIntro = false;
            Shell_State().creditsMovie = false;
            SetNext(kScreenNone);
            Close();
        });
        AddButton(kOptionsButton, "options", "OPTIONS", [this] {
            RunSubScreen([] { Shell_RunOptionsMenu(0); });
            // Focus returns to the dialog after the options screen, so typed keys reach KeyDown
            // again.
            Plat_SetFocus(dialog);
        });
        Large(209, 208, 73, 67, "single_player", "SINGLE PLAYER", [this] {
            SetNext(kScreenSinglePlayer);
            Close();
        });
        Large(204, 210, 371, 67, "multi_player", "MULTI PLAYER", [this] {
            SetNext(kScreenConnection);
            Close();
        });
        Large(205, 211, 73, 328, "view_credits", "VIEW CREDITS", [this] { Movie(true); });
        Large(212, 206, 371, 328, "replay_intro", "REPLAY INTRO", [this] { Movie(false); });
        // The clip is created with mode 2, so it resumes after a sub-screen.
        AddClip("anims\\kolta.avi", 232, 42, 203, 558, 75, 2);
    }
    // The main window's background is drawn once the menu goes, so nothing of the menu is left
    // behind the next screen.
    ~MainMenu() override { Shell_DrawBackground(); }

    void Large(int highlighted, int pressed, int x, int y, const char* key, const char* english,
               std::function<void()> action) {
        // Large menu buttons are 198 by 84 and have no normal picture.
        ShellButton* b = AddButton({0, highlighted, pressed, x, y, 198, 84, {}}, key, english, std::move(action));
        b->SetSounds("shmroll.wav", "shmclick.wav");
    }
    void Movie(bool credits) {
        ShellState& s = Shell_State();
        // Credits and intro replay are mutually exclusive; the screen closes with no next screen,
        // leaving the movie choice to whoever reads the flags.
        s.creditsMovie = credits;
        s.replayIntro = !credits;
        s.missionStatus = 0;
        SetNext(kScreenNone);
        Close();
    }
    void MouseMove(int x, int y) override {
        // While a button is pressed here, highlights do not follow the pointer.
        if (!pressing) ShellScreen::MouseMove(x, y);
    }
    void KeyDown(WParam key) override {
        // typed holds the last eight characters; keys that type nothing shift in a 0.
        ShiftIn(typed, Shell_KeyCharacter(key));
        if (std::strncmp(typed, "TUNDRA", 6) == 0) PlayShellSound(kShellCodeSound);
    }

    char typed[9] = "________";
};

// ---- single-player menu (115) -----------------------------------------------------------------

class SinglePlayerMenu : public ShellScreen {
public:
    SinglePlayerMenu(WindowHandle d, LParam) : ShellScreen(d, "bitmap\\singlep.bmp", "single") {
        AddButton(kBackButton, "back", "BACK", [this] {
            SetNext(kScreenMain);
            Close();
        });
        AddButton(kOptionsButton, "options", "OPTIONS", [this] {
            RunSubScreen([] { Shell_RunOptionsMenu(0); });
            Close();  // the next screen is still this one: it opens again
        });
        // A null English text makes the campaign buttons uncaptioned; their key stays recorded.
        campaign1 = AddButton({0, 254, 256, 62, 57, 117, 198, {}}, "usa", nullptr, [this] { Campaign(kScreenCampaign1); });
        campaign2 = AddButton({0, 253, 255, 464, 57, 117, 198, {}}, "ussr", nullptr, [this] { Campaign(kScreenCampaign2); });
        campaign1->SetSounds("shmroll.wav", "shmclick.wav");
        campaign2->SetSounds("shmroll.wav", "shmclick.wav");
        AddLabel("usa", "STARS AND STRIPES", 41, 256, 157, 21);
        AddLabel("ussr", "THE RED BRIGADE", 444, 256, 157, 21);
        AddLabel("training", "COMBAT EXERCISES", 70, 398, 210, 20);
        AddLabel("load_saved_game", "LOAD SAVED GAME", 353, 398, 210, 20);
        training = AddClip("anims\\training.avi", 30, 42, 289, 140, 110, 2);
        load = AddClip("anims\\loadgme.avi", 30, 483, 289, 110, 110, 2);
        // The posters clip holds 60 frames: 0–29 are shown for the first campaign and 30–59 for
        // the second.
        posters = AddClip("anims\\posters.avi", 60, 252, 37, 139, 211, int(kAnimButtonNoPlay));
        // No campaign is highlighted yet: the posters rest rewound, their first frame shown, as
        // they do whenever the pointer leaves both campaigns.
        if (posters->device) posters->movie_seek(0);
        // The posters have just been rewound, so the shared state starts at range 0 with no
        // changes.
        g_posters = PosterState{};
    }

    void Campaign(uint32_t screen) {
        Shell_State().missionIndex = 0;
        SetNext(screen);
        Close();
    }
    void MouseMove(int x, int y) override {
        ShellScreen::MouseMove(x, y);
        // Only a highlighted campaign (state 1) selects a range. A pressed one (state 2) counts as
        // neither, and neither does the pointer being elsewhere.
        const int range = campaign1->state == 1 ? 1 : campaign2->state == 1 ? 2 : 0;
        if (range != g_posters.range) {
            g_posters.range = range;
            // changes counts each switch, including the switches back to 0.
            ++g_posters.changes;
            if (range == 1) posters->movie_play(0, 29);
            else if (range == 2) posters->movie_play(30, 59);
            else if (posters->device) {
                posters->movie_stop();
                posters->movie_seek(0);
            }
        }
        Hover(training, trainingInside, x, y);
        Hover(load, loadInside, x, y);
    }
    // The clip plays while the pointer is over it and rewinds when it leaves.
    void Hover(AnimButton* clip, bool& inside, int x, int y) {
        const bool now = clip->HitTest(x, y);
        // The function acts only when the pointer crosses the clip's edge, so the sound plays once
        // per entry or exit.
        if (now == inside) return;
        inside = now;
        PlayShellSound("shmroll.wav");
        if (!clip->device) return;
        if (now) {
            // Entering the clip plays it from frame 0 to its last frame (frameCount-1).
            clip->movie_play(0, clip->frameCount - 1);
        } else {
            clip->movie_stop();
            clip->movie_seek(0);
        }
    }
    void MouseUp(int x, int y) override {
        // pressing is read before the base method clears it, so a clip click also needs a press on
        // this screen.
        const bool pressed = pressing;
        ShellScreen::MouseUp(x, y);
        // If a button action has already closed the screen, no clip is tested.
        if (closed || !pressed) return;
        if (training->HitTest(x, y)) {
            PlayShellSound("shmclick.wav");
            Campaign(kScreenTraining);
        } else if (load->HitTest(x, y)) {
            PlayShellSound("shmclick.wav");
            Shell_State().replayIntro = false;
            Shell_State().creditsMovie = false;
            SetNext(kScreenLoadGame);
            Close();
        }
    }
    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        // The posters stop at the end of their range: their end notice is not the clip's loop.
        if (message == MM_MCINOTIFY) {
            // Only training and load receive MCI notifications; the posters never do.
            training->OnNotify(uint32_t(wParam), uint32_t(lParam));
            load->OnNotify(uint32_t(wParam), uint32_t(lParam));
            return true;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }
    void MouseDown(int x, int y) override {
        ShellScreen::MouseDown(x, y);
        // The clips are not buttons, so a press on one sets pressing here for MouseUp to act on.
        if (training->HitTest(x, y) || load->HitTest(x, y)) pressing = true;
    }

    ShellButton* campaign1 = nullptr;
    ShellButton* campaign2 = nullptr;
    AnimButton* training = nullptr;
    AnimButton* load = nullptr;
    AnimButton* posters = nullptr;
    bool trainingInside = false;
    bool loadInside = false;
};

// ---- escape menu (117) ------------------------------------------------------------------------

class EscapeMenu : public ShellScreen {
public:
    EscapeMenu(WindowHandle d, LParam) : ShellScreen(d, "bitmap\\esc.bmp", "escape") {
        AddButton(kBackButton, "return_to_game", "RETURN TO GAME", [this] {
            SetNext(kScreenNone);
            Close();
        });
        AddButton(kOptionsButton, "options", "OPTIONS", [this] { RunSubScreen([] { Shell_RunOptionsMenu(1); }); });
        AddButton(Shell_LargeButton(92), "save_game", "SAVE GAME", [this] { RunSubScreen([] { Shell_RunSaveGame(0); }); });
        AddButton(Shell_LargeButton(171), "load_game", "LOAD GAME", [this] {
            Shell_State().replayIntro = false;
            Shell_State().creditsMovie = false;
            SetNext(kScreenLoadGame);
            Close();
        });
        AddButton(Shell_LargeButton(250), "restart_mission", "RESTART MISSION", [this] { End(7); });
        AddButton(Shell_LargeButton(329), "abort_mission", "ABORT MISSION", [this] {
            // The player goes back to the menus, also from a mission started by name on the
            // command line: only a mission's own end closes such a run.
            App_Globals().noShell = false;
            End(2);
        });
        // Fourteen '_' fill the buffer, and the zero-initialized last byte stays as the
        // terminator.
        std::memset(typed, '_', sizeof typed - 1);
        // Timer 1 fires every 100 ms while the menu is open, so the network session keeps polling
        // while the game waits behind the menu.
        Plat_SetTimer(dialog, 1, 100);
    }
    // The timer is killed with the screen, before the dialog handle becomes invalid.
    ~EscapeMenu() override { Plat_KillTimer(dialog, 1); }

    void End(int32_t state) {
        Game_SetState(state);
        SetNext(kScreenNone);
        Close();
    }
    void Timer() override {
        if (Net_IsNetworkGame() && Net_GetSession()) Net_Poll();
    }
    void KeyDown(WParam key) override {
        const std::string name = Shell_TypeFileName(typed, key);
        if (!name.empty() && Cache_ItemExists(name.c_str())) {
            // A typed name that exists in the file cache replaces the panel's objectives with that
            // name for 8 seconds.
            ObjectivePanel_Instance().ClearObjectives();
            ObjectiveAdd(name.c_str(), kObjectiveColour, 8.0f);
        }
    }

    char typed[kTypedNameBuffer] = {};
};

// ---- options menu (116) -----------------------------------------------------------------------

class OptionsMenu : public ShellScreen {
public:
    // The init parameter tells whether the menu runs over a mission: the escape menu passes 1, and
    // the main and single-player menus pass 0.
    OptionsMenu(WindowHandle d, LParam parameter) : ShellScreen(d, "bitmap\\esc.bmp", "options"), inMission(parameter) {
        // BACK sets no next screen, because this menu always runs as a sub-screen of its caller.
        AddButton(kBackButton, "back", "BACK", [this] { Close(); });
        AddButton(Shell_LargeButton(92), "play_options", "PLAY OPTIONS",
                  [this] { RunSubScreen([this] { Shell_RunPlayOptions(inMission); }); });
        AddButton(Shell_LargeButton(171), "graphic_options", "GRAPHIC OPTIONS",
                  [this] { RunSubScreen([] { Shell_RunGraphicOptions(); }); });
        AddButton(Shell_LargeButton(250), "audio_options", "AUDIO OPTIONS",
                  [this] { RunSubScreen([] { Shell_RunAudioOptions(); }); });
        AddButton(Shell_LargeButton(329), "input_config", "INPUT CONFIGURATION", [this] { RunSubScreen([this] { InputConfiguration(); }); });
    }

    // During a mission the input devices close around the key binding, so that the new keys
    // drive the craft once the player is back.
    void InputConfiguration() const {
        if (inMission) Input_Close();
        Shell_RunInputConfig();
        // The mouse is released after every binding run, and again after the devices are reopened
        // during a mission.
        Mouse_Release();
        if (inMission) {
            Input_Init();
            Mouse_Release();
        }
    }

    LParam inMission = 0;
};

}  // namespace

// Each procedure creates its own screen type at WM_INITDIALOG and shares Shell_ScreenMessage for
// every other message.
LResult Shell_MainMenuProc(WindowHandle d, uint32_t m, WParam w, LParam l) { return Shell_ScreenProc<MainMenu>(d, m, w, l); }
LResult Shell_SinglePlayerProc(WindowHandle d, uint32_t m, WParam w, LParam l) {
    return Shell_ScreenProc<SinglePlayerMenu>(d, m, w, l);
}
LResult Shell_EscapeMenuProc(WindowHandle d, uint32_t m, WParam w, LParam l) { return Shell_ScreenProc<EscapeMenu>(d, m, w, l); }
LResult Shell_OptionsMenuProc(WindowHandle d, uint32_t m, WParam w, LParam l) { return Shell_ScreenProc<OptionsMenu>(d, m, w, l); }

int32_t Shell_RunSinglePlayer() {
    // The last argument reaches the screen's constructor as the WM_INITDIALOG parameter.
    return Shell_RunDialog(nullptr, kTemplateSinglePlayer, App_Globals().mainWindow, Shell_SinglePlayerProc, 0);
}
int32_t Shell_RunOptionsMenu(LParam inMission) {
    return Shell_RunDialog(nullptr, kTemplateOptionsMenu, App_Globals().mainWindow, Shell_OptionsMenuProc, inMission);
}

// A copy is returned; later changes are not seen through it.
PosterState Shell_PosterState() { return g_posters; }

void HubMenus_Reset() {
    // Restores range 0 and a change count of 0, the same as a fresh single-player menu.
    g_posters = PosterState{};
}
GV_STATE_RESET(State, HubMenus_Reset);
