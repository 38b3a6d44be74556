// Saved games and savepoints: the walk's save and load through the game's own, and on the
// running game a savepoint taken the player's way, through the escape menu and the load screen.
#include "automation/walkrun.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "automation/headlessplay.h"
#include "core/app.h"
#include "core/cmdline.h"
#include "core/fieldarchive.h"
#include "core/game.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "platform/paths.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"

namespace walk {
namespace {

// The saved game's path, relative to the profile directory.
std::string SavePath(const std::string& file) { return "save\\" + file; }

}  // namespace

bool SaveGame(const std::string& file) {
    Plat_CreateDirectories(Plat_ProfilePath("save"));
    SaveGame_SetMissionFile(false);
    Field_SetBinary(CmdLine_Globals().binarySave);
    const bool ok = SaveGame_Write(SavePath(file).c_str(), 0);
    Field_SetBinary(false);
    if (ok) g_walk.saved[SavePath(file)] = g_walk.timeline;
    return ok;
}

namespace {

// The loaded game goes on from what was seen and heard when it was saved; a file the walk did
// not save brings nothing of the game left behind either.
void ResumeFrom(const std::string& path) {
    const auto kept = g_walk.saved.find(path);
    g_walk.resumed = kept == g_walk.saved.end() ? Run::Timeline{} : kept->second;
}

}  // namespace

// As the game's load dialog: the outer loop tears this mission down and loads the file.
void LoadGame(const std::string& file) {
    ResumeFrom(SavePath(file));
    CmdLine_Globals().loadPath = SavePath(file);
    CmdLine_Globals().loadRequested = false;
    App_Globals().loadRequestAside = true;
    Game_SetState(kStateLoadPath);
    g_walk.leaving = true;
}

// ---- savepoints through the shell -------------------------------------------------------------
// On the running game a savepoint can go the player's way: Escape, SAVE GAME into the walk's
// slot, BACK, LOAD GAME, the slot on the load screen. The walk holds its steps meanwhile and
// goes on in the first frame of the loaded game. Each screen is looked at in the shell runner's
// frames and answered with mouse and keys through the event script, as a player's input comes.

// Mission frames the Escape key may take to open the menu, and shell frames the whole round
// may take, before the walk counts as stuck on its savepoint.
constexpr int kEscapeFramesMax = 30;
constexpr int kShellFramesMax = 600;
// Shell frames after a click before the screen is looked at again: the click's three events
// have played and the screen it opens has come.
constexpr int kClickSettles = 6;
// The slot buttons' column on the save and load screens: slot i's top is at 80 + 30 (i - 1).
constexpr int kSlotLeft = 60, kSlotTop = 80, kSlotPitch = 30;

namespace {

void ShellFrame();

void StuckOnSavepoint(const std::string& why) {
    Step at;
    at.line = g_walk.savepointLine;
    g_walk.shelled = Run::Shelled::None;
    Stuck(at, why);
}

}  // namespace

void Unhook() {
    if (!g_walk.shellHooked) return;
    ShellDriverServices& services = ShellDriver_Services();
    if (services.frame == ShellFrame) services.frame = g_walk.shellFrame;
    g_walk.shellHooked = false;
}

namespace {

// The slot's description differs from the one it holds, so a save that did not happen shows.
std::string FreshDescription(int slot) {
    char held[kSaveDescriptionSize] = {};
    SaveSlot_ReadDescription(slot, held);
    return std::string(held) == "walka" ? "walkb" : "walka";
}

}  // namespace

void BeginShellSavepoint(const Step& s) {
    g_walk.savepointLine = s.line;
    g_walk.shelled = Run::Shelled::Escape;
    g_walk.shellDelay = 0;
    g_walk.shellFrames = 0;
    g_walk.typed = false;
    g_walk.description = FreshDescription(g_walk.shellSlot);
    if (!g_walk.shellHooked) {
        ShellDriverServices& services = ShellDriver_Services();
        g_walk.shellFrame = services.frame;
        services.frame = ShellFrame;
        g_walk.shellHooked = true;
    }
    HeadlessPlay_Queue("1 keydown Esc\n2 keyup Esc\n");
}

namespace {

void Click(const PlatRect& r) {
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    HeadlessPlay_Queue("1 mouseto " + std::to_string(x) + " " + std::to_string(y) +
                       "\n2 mousedown left\n3 mouseup left\n");
    g_walk.shellDelay = kClickSettles;
}

const ShellButton* Button(const ShellScreen& screen, const std::function<bool(const ShellScreen::Button&)>& which) {
    for (const ShellScreen::Button& b : screen.buttons)
        if (b.widget && b.widget->visible && which(b)) return b.widget.get();
    return nullptr;
}
const ShellButton* KeyedButton(const ShellScreen& screen, const char* key) {
    return Button(screen, [key](const ShellScreen::Button& b) { return b.key == key; });
}
const ShellButton* SlotButton(const ShellScreen& screen, int slot) {
    return Button(screen, [slot](const ShellScreen::Button& b) {
        return b.widget->rect.left == kSlotLeft && b.widget->rect.top == kSlotTop + kSlotPitch * (slot - 1);
    });
}

// The save screen: the slot, the description typed and Enter; Enter again while Ok still shows
// (the question whether to overwrite the slot's old game); once Ok has gone the save is read
// back from the slot and BACK returns to the escape menu.
void OnSaveScreen(const ShellScreen& screen) {
    if (!g_walk.typed) {
        const ShellButton* slot = SlotButton(screen, g_walk.shellSlot);
        if (!slot) return StuckOnSavepoint("the save screen shows no slot " + std::to_string(g_walk.shellSlot));
        Click(slot->rect);
        // The edit box comes with the slot's old description: it is rubbed out first.
        char held[kSaveDescriptionSize] = {};
        SaveSlot_ReadDescription(g_walk.shellSlot, held);
        std::string keys;
        int at = 5;
        for (char c : std::string(std::strlen(held), '\b') + g_walk.description + "\r") {
            const std::string name = c == '\r'   ? std::string("Enter")
                                     : c == '\b' ? std::string("Backspace")
                                                 : std::string(1, char(std::toupper(c)));
            // A key a frame, pressed and let go in it.
            keys += std::to_string(at) + " keydown " + name + "\n" + std::to_string(at) + " keyup " + name + "\n";
            ++at;
        }
        HeadlessPlay_Queue(keys);
        g_walk.shellDelay = at + 3;
        g_walk.typed = true;
        return;
    }
    const std::string ok = ShellScreen::TextIn("multi_popup", "ok_button", "Ok");
    if (Button(screen, [&](const ShellScreen::Button& b) { return ok == b.widget->caption; })) {
        HeadlessPlay_Queue("1 keydown Enter\n2 keyup Enter\n");
        g_walk.shellDelay = kClickSettles;
        return;
    }
    char saved[kSaveDescriptionSize] = {};
    if (!SaveSlot_ReadDescription(g_walk.shellSlot, saved) || g_walk.description != saved)
        return StuckOnSavepoint("the savepoint could not be saved into slot " + std::to_string(g_walk.shellSlot));
    g_walk.saved[SaveSlot_Path(g_walk.shellSlot)] = g_walk.timeline;
    const ShellButton* back = KeyedButton(screen, "back");
    if (!back) return StuckOnSavepoint("the save screen shows no BACK");
    Click(back->rect);
    g_walk.shelled = Run::Shelled::Saved;
}

// Each frame of the shell's screen runner while a savepoint is under way.
void ShellFrame() {
    if (g_walk.shellFrame) g_walk.shellFrame();
    if (g_walk.shelled == Run::Shelled::None || g_walk.shelled == Run::Shelled::Loading || g_walk.finished) return;
    if (++g_walk.shellFrames > kShellFramesMax)
        return StuckOnSavepoint("the savepoint did not get through the escape menu and the load screen");
    if (g_walk.shellDelay > 0) {
        --g_walk.shellDelay;
        return;
    }
    const int count = Shell_RunningCount();
    if (count <= 0) return;
    const ShellRunning top = Shell_Running(count - 1);
    const ShellScreen* screen = Shell_ScreenOf(top.dialog);
    if (!screen) return;
    const auto press = [&](const char* key, Run::Shelled then) {
        const ShellButton* button = KeyedButton(*screen, key);
        if (!button) return StuckOnSavepoint(std::string("the escape menu shows no ") + key);
        Click(button->rect);
        g_walk.shelled = then;
    };
    switch (g_walk.shelled) {
        case Run::Shelled::Escape:
            if (top.screen == kScreenEscape) press("save_game", Run::Shelled::Save);
            break;
        case Run::Shelled::Save:
            if (top.templateId == kTemplateSaveLoad && top.screen != kScreenLoadGame) OnSaveScreen(*screen);
            break;
        case Run::Shelled::Saved:
            if (top.screen == kScreenEscape) press("load_game", Run::Shelled::Load);
            break;
        case Run::Shelled::Load:
            if (top.screen == kScreenLoadGame) {
                const ShellButton* slot = SlotButton(*screen, g_walk.shellSlot);
                if (!slot) return StuckOnSavepoint("the load screen shows no slot " + std::to_string(g_walk.shellSlot));
                Click(slot->rect);
                ResumeFrom(SaveSlot_Path(g_walk.shellSlot));
                g_walk.shelled = Run::Shelled::Loading;
                // What the rest of the left game's frame does belongs to it.
                g_walk.leaving = true;
            }
            break;
        default:
            break;
    }
}

}  // namespace

// A mission frame while a savepoint is under way: the loaded game's first frame ends it; until
// the escape menu opens the old game plays on.
void MissionFrameDuringSavepoint() {
    switch (g_walk.shelled) {
        case Run::Shelled::None:
            return;
        case Run::Shelled::Loading:
            g_walk.shelled = Run::Shelled::None;
            Unhook();
            return;
        case Run::Shelled::Escape:
            if (++g_walk.shellFrames > kEscapeFramesMax) StuckOnSavepoint("Escape did not open the escape menu");
            return;
        default:
            StuckOnSavepoint("the game went on before the savepoint was loaded");
            return;
    }
}

}  // namespace walk
