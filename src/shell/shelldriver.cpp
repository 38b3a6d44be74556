/*
 * Runs the shell between and over missions: a screen number picks an opener, each opener runs a
 * modal dialog through Shell_RunDialog, and the outer loops keep opening Shell_State().nextScreen
 * until a dialog procedure or the runner sets it to kScreenNone. Shell_RunDialog can nest. It
 * restores the outer current dialog on return and records each running dialog in g_running with
 * the screen number that Shell_RunScreen set just before, so only a screen's first dialog carries
 * that number. Templates are registered on each shell pass, and on demand when one is missing. The
 * in-game menu and the two result screens wrap the same screen loop in steps that pause the
 * mission's clock, sound and display and later restore them.
 */
#include "shell/shelldriver.h"

#include <cstdio>
#include <vector>

#include "audio/audiosys.h"
#include "audio/cdaudio.h"
#include "audio/radiovoice.h"
#include "core/seams/core.h"
#include "core/app.h"
#include "core/cmdline.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/exitcodes.h"
#include "core/playerdef.h"
#include "core/savegame.h"
#include "core/inputdevice.h"
#include "net/netglobals.h"
#include "interface/gamekeys.h"
#include "interface/inputdevices.h"
#include "net/netglobals.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "render/display.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "shell/hubmenus.h"
#include "shell/loading.h"
#include "shell/resultscreens.h"
#include "shell/shellservices.h"
#include "platform/statereset.h"

namespace {

// The running dialogs, outermost first. Shell_RunDialog pushes an entry when it creates a dialog
// and erases its own entry when its loop ends, so a nested run leaves the stack as it found it.
std::vector<ShellRunning> g_running;
uint32_t g_runningScreen = 0;  // the screen number Shell_RunScreen is opening (0 for sub-screens)
// True until the first Shell_Run. Shell_MainMenu reads it before Shell_Run clears it, so the saved
// game named on the command line is considered only on the very first call.
bool g_firstRun = true;

// The default frame hook: an idle frame of the dialog runner does nothing unless
// ShellDriverServices::frame is replaced.
void Nothing() {}

// Routes one player-settings byte, chosen by its offset in the record, to its display setter. An
// offset without a case is ignored.
void ApplyGraphicOption(int byte, int value) {
    switch (byte) {
        case 64: GraphicOptions_SetResolution(value); break;
        case 65: GraphicOptions_ApplyByte65(value); break;
        case 73: GraphicOptions_ApplyByte73(value); break;
        case 71: GraphicOptions_ApplyDetail(value); break;
        case 67: GraphicOptions_ApplyByte67(value); break;
        case 66: GraphicOptions_ApplyByte66(value); break;
        case 68: GraphicOptions_Set3DCard(value); break;
        case 70: GraphicOptions_ApplyByte70(value); break;
        default: break;
    }
}

// Only frame and applyGraphicOption get defaults. The three screen hooks start null, so the escape
// screen falls back to the escape menu and screens 13 and 14 fall back to the main menu.
ShellDriverServices MakeServices() {
    return ShellDriverServices{Nothing, ApplyGraphicOption, nullptr, nullptr, nullptr};
}
ShellDriverServices g_services = MakeServices();

WindowHandle MainWindow() { return App_Globals().mainWindow; }

// A failed initialisation is fatal, so no caller goes on with its later steps on a display that
// did not come up.
void InitGraphicSystem(int mode) {
    if (!Graphic_Initialise(mode)) Error_Fatal("Gravenholt Init_Graphic_System");
}

// The 3-D screen cleared to black and shown.
void BlankScreen() { App_ResetDriverMode(Palette_FindNearest(0.0f, 0.0f, 0.0f)); }

// The player settings' graphics bytes, in the order the display takes them.
void ApplyGraphicSettings() {
    static const int kOrder[] = {64, 65, 73, 71, 67, 66, 68, 70};
    const uint8_t* playerDef = PlayerDef_Record();
    // Every call goes through g_services, so a replaced applyGraphicOption sees each byte, offset
    // 64 first, with the record's current value.
    for (int byte : kOrder) g_services.applyGraphicOption(byte, playerDef[byte]);
}

// Every shell template: a borderless 640 x 480 dialog; the list and edit controls the screens
// fill, hidden until a screen shows them.
void RegisterTemplate(int id, std::vector<PlatControlTemplate> controls) {
    PlatDialogTemplate dialog;
    dialog.controls = std::move(controls);
    Plat_RegisterDialogTemplate(id, dialog);
}

// LBS_NOTIFY lets the list report selection changes to its dialog. LBS_OWNERDRAWFIXED leaves the
// painting of equal-height items to the dialog procedure. LBS_HASSTRINGS keeps each item's text
// readable.
PlatControlTemplate OwnerDrawnList(int id, PlatRect rect) {
    PlatControlTemplate control;
    control.id = id;
    control.kind = PlatControlKind::ListBox;
    control.rect = rect;
    control.style = LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    return control;
}

// The rooms and games lobby: four owner-drawn lists, the chat window (multi-line, read only)
// and the chat entry, in the shell's small face.
void RegisterLobbyTemplate() {
    using K = PlatControlKind;
    // Turns a position and a size into edges: at(454, 59, 152, 155) gives left 454, top 59, right
    // 606 and bottom 214.
    const auto at = [](int x, int y, int width, int height) { return PlatRect{x, y, x + width, y + height}; };
    PlatDialogTemplate dialog;
    dialog.fontFace = "Arial";
    dialog.fontHeight = 12;
    dialog.controls = {OwnerDrawnList(kControlLobbyRooms, at(kLobbyLeftX, 59, kLobbyLeftWidth, 122)),
                       OwnerDrawnList(kControlLobbyRoomPlayers, at(kLobbyLeftX, 302, kLobbyLeftWidth, 100)),
                       OwnerDrawnList(kControlLobbyGames, at(454, 59, 152, 155)),
                       OwnerDrawnList(kControlLobbyGamePlayers, at(454, 280, 152, 122))};
    // The chat window runs from kLobbyChatX to kLobbyChatRight. The entry below it reaches a
    // little further, to kLobbyEntryRight. Neither control has WS_VISIBLE.
    dialog.controls.push_back({kControlLobbyChat, K::Edit, at(kLobbyChatX, 60, kLobbyChatRight - kLobbyChatX, 344), "",
                               ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY});
    dialog.controls.push_back(
        {kControlLobbyEntry, K::Edit, at(kLobbyChatX, 420, kLobbyEntryRight - kLobbyChatX, 16), "", ES_LEFT | ES_AUTOHSCROLL});
    Plat_RegisterDialogTemplate(kTemplateLobby, dialog);
}

// The mission editor's dialogs: boxes in the middle of the screen in the shell's small face, a
// caption line at the top and OK and Cancel at the bottom.
constexpr int kNoId = -1;  // captions that nothing asks for
constexpr uint32_t kShown = WS_VISIBLE;
constexpr uint32_t kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr uint32_t kEdit = WS_VISIBLE | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;

// All positions are relative to the dialog's own width and height, so the same layout serves
// dialogs of any size.
void RegisterEditorTemplate(int id, PlatRect rect, const char* caption, std::vector<PlatControlTemplate> controls) {
    using K = PlatControlKind;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    PlatDialogTemplate dialog;
    dialog.rect = rect;
    dialog.fontFace = "Arial";
    dialog.fontHeight = 12;
    // The caption line spans the dialog's width less 8 at each side.
    dialog.controls.push_back({kNoId, K::Static, {8, 6, width - 8, 22}, caption, kShown | SS_CENTER});
    for (PlatControlTemplate& control : controls) dialog.controls.push_back(std::move(control));
    // For Path Options, {150, 100, 510, 380}: width 360 and height 280, so the buttons sit at y
    // 248..270. OK spans x 80..160 and Cancel 200..280, each 20 from the centre at 180.
    const int buttons = height - 32;
    dialog.controls.push_back({IDOK, K::Button, {width / 2 - 100, buttons, width / 2 - 20, buttons + 22}, "OK",
                               kShown | BS_DEFPUSHBUTTON});
    dialog.controls.push_back({IDCANCEL, K::Button, {width / 2 + 20, buttons, width / 2 + 100, buttons + 22},
                               "Cancel", kShown | BS_PUSHBUTTON});
    Plat_RegisterDialogTemplate(id, dialog);
}

void RegisterEditorTemplates() {
    using K = PlatControlKind;
    // A row: its caption at the left, then an edit or a pair of radio buttons.
    const auto label = [](int y, const char* text) {
        // Labels are 104 wide and sit 5 lower than their row, beside the 20-high edit or radio
        // button of the same row.
        return PlatControlTemplate{kNoId, K::Static, {10, y + 5, 114, y + 21}, text, kShown};
    };
    const auto edit = [](int id, int y, int right) {
        return PlatControlTemplate{id, K::Edit, {118, y, right, y + 20}, "", kEdit};
    };
    // Column 0 buttons start at x 118 and carry WS_GROUP, which opens a new group and so closes
    // the previous pair's. Column 1 buttons at x 236 join that group, so each auto-radio check
    // clears only its partner.
    const auto radio = [](int id, int column, int y, const char* text) {
        const int left = column == 0 ? 118 : 236;
        const uint32_t style = column == 0 ? kRadio | WS_GROUP : kRadio;  // each pair a group
        return PlatControlTemplate{id, K::Button, {left, y, left + 112, y + 20}, text, style};
    };
    // Text fields reach right 348 and number fields only right 200. Rows step down by about 28
    // pixels.
    RegisterEditorTemplate(kTemplatePathOptions, {150, 100, 510, 380}, "Path Options",
                           {label(30, "Name"), edit(kControlPathName, 30, 348),
                            label(58, "Kind"), radio(kControlPathKindPath, 0, 58, "Path"),
                            radio(kControlPathKindArea, 1, 58, "Area"),
                            label(84, "Interest"), radio(kControlInteresting, 0, 84, "Interesting"),
                            radio(kControlBoring, 1, 84, "Boring"),
                            label(110, "Side"), radio(kControlInside, 0, 110, "Inside"),
                            radio(kControlOutside, 1, 110, "Outside"),
                            label(138, "Value"), edit(kControlAreaValue, 138, 200),
                            label(166, "Force"), edit(kControlAreaForce, 166, 200),
                            label(194, "Units"), radio(kControlDefend, 0, 194, "Defend"),
                            radio(kControlAttack, 1, 194, "Attack")});
    RegisterEditorTemplate(kTemplateObjectSettings, {140, 170, 500, 310}, "Object Settings",
                           {label(30, "Label"), edit(kControlObjectLabel, 30, 348),
                            label(58, "Independence"), edit(kControlIndependence, 58, 200)});
}

// The connection set-up screen: its four owner-drawn lists and four edits, placed as the screen
// draws round them (the description wraps over several lines).
void RegisterConnectionTemplate() {
    using K = PlatControlKind;
    // Unlike the shell templates, every control here carries WS_VISIBLE, so the connection
    // screen's controls appear as soon as the dialog is created.
    constexpr uint32_t kLine = WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL;
    const auto at = [](int x, int y, int width, int height) { return PlatRect{x, y, x + width, y + height}; };
    const auto list = [&](int id, PlatRect rect) {
        PlatControlTemplate control = OwnerDrawnList(id, rect);
        control.style |= WS_VISIBLE;
        return control;
    };
    PlatDialogTemplate dialog;
    dialog.fontFace = "Arial";
    dialog.fontHeight = 12;
    dialog.controls = {
        list(kControlConnectCharacters, at(145, 65, 141, 156)),
        {kControlConnectEmail, K::Edit, at(164, 397, 143, 15), "", kLine},
        {kControlConnectWeb, K::Edit, at(164, 418, 143, 15), "", kLine},
        {kControlConnectDescription, K::Edit, at(46, 299, 261, 93), "", WS_VISIBLE | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL},
        list(kControlConnectTransports, at(334, 65, 258, 72)),
        list(kControlConnectPhones, at(334, 179, 237, 72)),
        list(kControlConnectServers, at(334, 201, 237, 226)),
        {kControlConnectInitString, K::Edit, at(470, 376, 121, 15), "", kLine},
    };
    Plat_RegisterDialogTemplate(kTemplateConnection, dialog);
}

}  // namespace

// Returns the live table, so any assignment takes effect the next time the runner or a screen
// reads a hook.
ShellDriverServices& ShellDriver_Services() { return g_services; }

void Shell_RegisterTemplates() {
    // These screens draw everything themselves and get an empty control list.
    for (int id : {kTemplateMainMenu, kTemplateSinglePlayer,
                   kTemplateOptionsMenu, kTemplateEscapeMenu, kTemplateGraphicOptions, kTemplateAudioOptions,
                   kTemplatePlayOptions, kTemplateFailed, kTemplateWon, kTemplateInputConfig, kTemplateStartupWarning})
        RegisterTemplate(id, {});
    RegisterLobbyTemplate();
    RegisterTemplate(kTemplateCampaign1, {OwnerDrawnList(kControlCampaign1List, {26, 240, 300, 420})});
    RegisterTemplate(kTemplateCampaign2, {OwnerDrawnList(kControlCampaign2List, {26, 240, 300, 420})});
    RegisterTemplate(kTemplateTraining, {OwnerDrawnList(kControlTrainingList, {26, 240, 300, 420})});
    RegisterTemplate(kTemplateArchive, {OwnerDrawnList(kControlArchiveList, {40, 80, 600, 420})});
    // The joystick screen reuses the archive list's control id, with its own placement.
    RegisterTemplate(kTemplateJoystickOptions, {OwnerDrawnList(kControlArchiveList, {200, 120, 440, 400})});
    // The save/load screen's single edit, without WS_VISIBLE like the other shell controls.
    PlatControlTemplate edit;
    edit.id = kControlSaveEdit;
    edit.kind = PlatControlKind::Edit;
    edit.rect = {200, 400, 440, 424};
    edit.style = ES_LEFT | ES_AUTOHSCROLL;
    RegisterTemplate(kTemplateSaveLoad, {edit});
    RegisterConnectionTemplate();
    RegisterEditorTemplates();
}

// The instance argument is not used.
int32_t Shell_RunDialog(void*, int templateId, WindowHandle owner, PlatDialogProc proc, LParam param) {
    ShellState& s = Shell_State();
    // Kept so that a dialog run from inside another dialog's procedure hands currentDialog back to
    // the outer one on return.
    const WindowHandle outer = s.currentDialog;
    // Cleared before the run. Shell_DestroyDialog writes the result that this call returns.
    s.dialogResult = 0;
    // Registers all templates on demand, for a caller that runs a dialog before any shell pass has
    // registered them.
    if (!Plat_HasDialogTemplate(templateId)) Shell_RegisterTemplates();
    const WindowHandle dialog = Plat_CreateDialogParam(templateId, owner, proc, param);
    // The screen loop would reopen a screen that cannot be made without end.
    if (!dialog) Error_Fatal("Gravenholt (Shell_RunDialog) cannot create the dialog of template %d!", templateId);
    // The entry takes the screen number Shell_RunScreen stored. Clearing it at once means further
    // dialogs of the same screen record 0.
    g_running.push_back(ShellRunning{g_runningScreen, templateId, dialog});
    g_runningScreen = 0;
    s.currentDialog = dialog;
    Plat_ShowWindow(dialog, SW_SHOW);
    Plat_SetFocus(dialog);
    // The loop ends only when currentDialog becomes null, which Shell_DestroyDialog does when it
    // destroys the current dialog. A nested run keeps its own loop going inside a dispatch from
    // this one.
    while (s.currentDialog) {
        // A shut-down display or game state 10 ends the whole shell: no next screen, this dialog
        // closed with result 1, and state 10 set so that every outer runner's loop takes the same
        // exit on its next pass.
        if (Graphic_WasShutDown() || Game_GetState() == 10) {
            s.nextScreen = kScreenNone;
            Shell_DestroyDialog(s.currentDialog, 1);
            Game_SetState(10);
            break;
        }
        PlatMsg msg;
        // When Plat_DialogWait yields no message, the frame hook runs and the loop waits again.
        if (!Plat_DialogWait(&msg)) {
            g_services.frame();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // A thread's quit means nothing here; a window's quit ends the program.
            if (msg.window) {
                App_Globals().quit = true;
                // The quit message's wParam becomes the program's exit code.
                App_Globals().exitCode = static_cast<int32_t>(msg.wParam);
                Game_SetState(10);
            }
            continue;
        }
        // Character 13 is Enter. It goes to the current dialog as IDOK whichever control has the
        // focus, and is never dispatched.
        if (msg.message == WM_CHAR && msg.wParam == 13) {
            Plat_SendMessage(s.currentDialog, WM_COMMAND, IDOK, 0);
            continue;
        }
        if (msg.message == WM_SYSKEYDOWN && msg.wParam == static_cast<WParam>(VK_RETURN)) {
            // Only driver kind 1 flips between windowed and full screen, re-initialising in
            // CurrentDisplayMode. For other kinds Alt+Enter is simply swallowed.
            if (App_Globals().driverKind == 1) {
                App_Globals().fullScreen = !App_Globals().fullScreen;
                Graphic_Initialise(CurrentDisplayMode);
            }
            continue;
        }
        if (s.keyCapture && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            // The key-binding screen sees every key itself, whichever control has the focus.
            msg.window = s.currentDialog;
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
            continue;
        }
        // Plat_IsDialogMessage handles the dialog's own keyboard navigation. Any message it does
        // not take is translated and dispatched normally.
        if (!Plat_IsDialogMessage(s.currentDialog, &msg)) {
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        }
    }
    // Searches from the innermost end, where this run's entry is found first, and removes only
    // that entry.
    for (size_t i = g_running.size(); i-- > 0;)
        if (g_running[i].dialog == dialog) {
            g_running.erase(g_running.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    s.currentDialog = outer;
    // The screen beneath takes the keys again (the closed one gave the focus to the main window,
    // where keys would reach the paused mission's devices instead).
    if (outer && Plat_IsWindow(outer)) Plat_SetFocus(outer);
    return s.dialogResult;
}

// Each opener's dialog procedure sets s.nextScreen to choose what follows. If a screen leaves it
// as set here, the outer loop opens the same screen again.
void Shell_RunScreen(uint32_t screen) {
    ShellState& s = Shell_State();
    s.nextScreen = screen;
    // Read by the first Shell_RunDialog call this screen makes.
    g_runningScreen = screen;
    switch (screen) {
        case kScreenMain: Shell_RunDialog(nullptr, kTemplateMainMenu, MainWindow(), Shell_MainMenuProc, 0); break;
        case kScreenSinglePlayer: Shell_RunSinglePlayer(); break;
        case kScreenCampaign1: Shell_RunCampaign1(); break;
        case kScreenCampaign2: Shell_RunCampaign2(); break;
        case kScreenTraining: Shell_RunTraining(); break;
        case kScreenEscape:
            // The network dialog replaces the escape menu only when its hook is set and the game
            // is networked.
            if (g_services.runNetGameDialog && Net_IsNetworkGame()) g_services.runNetGameDialog();
            else Shell_RunDialog(nullptr, kTemplateEscapeMenu, MainWindow(), Shell_EscapeMenuProc, 0);
            break;
        case kScreenArchive: Shell_RunMissionArchive(s.playerSide); break;
        case kScreenConnection:
            if (g_services.runConnectionScreen) g_services.runConnectionScreen();
            else s.nextScreen = kScreenMain;
            break;
        case kScreenLobby:
            if (g_services.runLobbyScreen) g_services.runLobbyScreen();
            else s.nextScreen = kScreenMain;
            break;
        // prevScreen still holds the screen opened before this one, because it is updated only
        // after the opener returns. The load screen gets it as the screen to return to.
        case kScreenLoadGame: Shell_RunLoadGame(static_cast<LParam>(s.prevScreen)); break;
        case kScreenFailed: Shell_RunFailedScreen(); break;
        // An unknown number ends the shell loop on its next check.
        default: s.nextScreen = kScreenNone; break;
    }
    g_runningScreen = 0;
    s.prevScreen = screen;
}

// Example: series 2 at index 3 with missionStatus 2 moves index to 4, sets ussrIndex to 4 and
// opens Campaign2. Series 1 at index 16 with status 2 reaches 17, the series' length, so
// missionIndex becomes 0, usaIndex advances and the main menu opens.
uint32_t Shell_ChooseFirstScreen() {
    ShellState& s = Shell_State();
    // The lobby takes precedence over every other choice and is asked for only once.
    if (s.toNetScreen) {
        s.toNetScreen = false;
        return kScreenLobby;
    }
    // With status 0 the campaign fields are left untouched.
    if (s.missionStatus == 0) return kScreenMain;
    // The archive flag is cleared as it is used, so it applies to one pass only.
    if (s.oldMissionMode) {
        s.oldMissionMode = 0;
        return kScreenArchive;
    }
    const int side = Shell_GetMissionSeries();
    int index = Shell_GetMissionIndex();
    // A map outside the three series gives index -1, clamped to 0. Its series 0 matches no
    // campaign below, so the main menu follows.
    if (index < 0) index = 0;
    if (s.missionStatus == 2) ++index;
    s.missionIndex = index;
    uint32_t screen = kScreenMain;
    struct Campaign {
        int32_t& position;
        int length;
        uint32_t screen;
    };
    // The lengths equal the sizes of the mission tables in shellservices.cpp (17, 8, 4). An index
    // equal to the length means the series has no next mission.
    const Campaign campaigns[] = {{s.usaIndex, 17, kScreenCampaign1},
                                  {s.ussrIndex, 8, kScreenCampaign2},
                                  {s.trainingIndex, 4, kScreenTraining}};
    if (side >= 1 && side <= 3) {
        const Campaign& c = campaigns[side - 1];
        if (index == c.length) {
            s.missionIndex = 0;
            ++c.position;
        } else {
            c.position = index;
            screen = c.screen;
        }
    }
    // toMainMenu overrides a campaign screen once and is then cleared. It stays set when the
    // choice was the main menu anyway.
    if (screen != kScreenMain && s.toMainMenu) {
        s.toMainMenu = false;
        screen = kScreenMain;
    }
    return screen;
}

void Shell_Run() {
    ShellState& s = Shell_State();
    // A pass heading for the lobby keeps the network flag. Every other pass starts as a
    // single-player shell.
    if (!s.toNetScreen) Net_SetNetworkGame(false);
    if (g_firstRun) {
        g_firstRun = false;
        Shell_LoadFontSettings();
    }
    Shell_RegisterTemplates();
    App_Globals().inGame = false;
    BlankScreen();
    Shell_LoadBackground(0);
    // The pointer is released for the dialogs and captured again only after the last screen
    // closes.
    Mouse_Release();
    // Pending messages are drained before the first screen is chosen and opened.
    Shell_PumpMessages();
    const uint32_t first = Shell_ChooseFirstScreen();
    s.prevScreen = first;
    s.nextScreen = first;
    while (s.nextScreen != kScreenNone) Shell_RunScreen(s.nextScreen);
    // Skipped when the player asked for the credits or the intro, whose movies Shell_MainMenu's
    // caller runs next.
    if (!s.replayIntro && !s.creditsMovie) ApplyGraphicSettings();
    Shell_PumpMessages();
    Mouse_Capture();
    Shell_FreeBackground();
}

// Pauses input, display, clock and sound, then runs the escape screen loop. It undoes those steps
// in reverse order only when the game state afterwards is 5.
int32_t Shell_RunInGameMenu() {
    ShellState& s = Shell_State();
    const bool network = Net_IsNetworkGame();
    // Pending keyboard input is flushed before the shell takes the keys.
    KeyboardDevice.flush();
    Mouse_Release();
    App_Globals().inGame = false;
    BlankScreen();
    Shell_PumpMessages();
    App_ResetDriverMode(Palette_FindNearest(0.0f, 0.0f, 0.0f));
    InitGraphicSystem(0);
    Shell_PumpMessages();
    // A network game keeps its clock running. Only a local game is paused here and resumed below.
    if (!network) Clock_Pause();
    Audio_Suspend();
    Shell_LoadBackground(0);
    Shell_RegisterTemplates();
    s.prevScreen = kScreenEscape;
    s.nextScreen = kScreenEscape;
    while (s.nextScreen != kScreenNone) Shell_RunScreen(s.nextScreen);
    Shell_FreeBackground();
    const int32_t state = Game_GetState();
    // Any state other than 5 returns here without the resume steps below.
    if (state != 5) return state;
    AudioSys_SetVolumes(-1, -1, -1);
    Audio_Resume();
    CDAudio_PlayTrack(-1, false);
    if (!network) Clock_Resume();
    ApplyGraphicSettings();
    Shell_PumpMessages();
    // The display mode comes from the player record's byte 64, the first byte in
    // ApplyGraphicSettings' order.
    InitGraphicSystem(PlayerDef_Record()[64]);
    Shell_PumpMessages();
    Shell_PumpMessages();
    App_Globals().inGame = true;
    Plat_SetFocus(MainWindow());
    Graphic_SetPalette(0, 256);
    Mouse_Capture();
    return state;
}

namespace {

// Steps 1 and 7 of both hand-overs after a mission, around the screen itself.
struct AfterMission {
    int mode = 0;
    // A negative CurrentDisplayMode is stored as 0. The mode is captured before
    // InitGraphicSystem(0) changes the display, so Finish can return to the mission's mode.
    AfterMission() : mode(CurrentDisplayMode < 0 ? 0 : CurrentDisplayMode) {
        App_Globals().inGame = false;
        BlankScreen();
        Shell_PumpMessages();
        InitGraphicSystem(0);
        Clock_Pause();
        AudioSys_PauseAll();
    }
    // Not a destructor: the caller must call it, after its screen loop.
    void Finish() const {
        AudioSys_SetVolumes(-1, -1, -1);
        // Sounds resume only in game state 5. The clock, display, palette and pointer are restored
        // in any state.
        if (Game_GetState() == 5) AudioSys_ResumeAll();
        Clock_Resume();
        InitGraphicSystem(mode);
        Graphic_SetPalette(0, 256);
        Shell_PumpMessages();
        Mouse_Capture();
    }
};

// A mission named on the command line without a display: nobody could leave a result screen,
// so the result is said on the output and the program ends as the mission did.
bool g_resultsUnattended = false;

// All three must hold: the unattended flag, a start without the shell, and a headless platform.
// Otherwise the screen is shown. The line names the command line's map, and stdout is flushed so
// that the line is out before the program ends.
bool ResultUnattended(bool won) {
    if (!g_resultsUnattended || !App_Globals().noShell || !Plat_IsHeadless()) return false;
    std::printf("gravenholt: the mission \"%s\" was %s\n", CmdLine_Globals().mapName.c_str(), won ? "won" : "lost");
    std::fflush(stdout);
    return true;
}

}  // namespace

void Shell_SetResultsUnattended(bool on) { g_resultsUnattended = on; }

void Shell_ShowMissionFailed() {
    if (ResultUnattended(false)) return;
    // Constructed before the background and templates load, so the mission is paused first.
    const AfterMission handOver;
    Shell_LoadBackground(0);
    Mouse_Release();
    Shell_RegisterTemplates();
    ShellState& s = Shell_State();
    s.prevScreen = kScreenFailed;
    s.nextScreen = kScreenFailed;
    while (s.nextScreen != kScreenNone) Shell_RunScreen(s.nextScreen);
    Shell_FreeBackground();
    handOver.Finish();
}

void Shell_ShowMissionWon() {
    if (ResultUnattended(true)) return;
    const AfterMission handOver;
    const ShellState& s = Shell_State();
    const int side = Shell_GetMissionSeries();
    const int index = Shell_GetMissionIndex();
    // Index 16 is the last of series 1's 17 missions, so the outro plays before the won screen.
    if (side == 1 && index + 1 == 17) Seam_Core().playOutro();
    Shell_LoadBackground(0);
    Mouse_Release();
    Shell_RegisterTemplates();
    Shell_RunWonScreen();
    Shell_FreeBackground();
    // Credits follow only when missionStatus is 2 and the mission was the last of series 1 (index
    // 16) or series 2 (index 7). Training has none.
    const bool completed = s.missionStatus == 2 && ((side == 1 && index + 1 == 17) || (side == 2 && index + 1 == 8));
    if (completed) Seam_Core().playCredits();
    handOver.Finish();
}

int Shell_RunningCount() { return static_cast<int>(g_running.size()); }
ShellRunning Shell_Running(int index) {
    // An index outside the stack gives a default ShellRunning: screen 0, template 0, null dialog.
    return index >= 0 && index < Shell_RunningCount() ? g_running[static_cast<size_t>(index)] : ShellRunning{};
}

int Shell_MainMenu() {
    // After state 10 the shell is not run at all.
    if (Game_GetState() == 10) return kShellAskNothing;
    // A saved game named on the command line goes straight in, as a map does; when it could
    // not be loaded the program ends and says so.
    if (g_firstRun && App_Globals().loadRequestAside) {
        // Reached only on the first call, since Shell_Run clears g_firstRun. A failed load chooses
        // state 10 with kExitLoadFailed, and a good one state 5.
        if (SaveGame_Globals().lastLoadFailed) {
            App_Globals().exitCode = kExitLoadFailed;
            Game_SetState(10);
        } else {
            Game_SetState(5);
        }
        return kShellAskNothing;
    }
    Shell_Run();
    ShellState& s = Shell_State();
    // Credits are answered before the intro. If both flags are set, replayIntro stays set for a
    // later call.
    if (s.creditsMovie) {
        s.creditsMovie = false;
        return kShellAskCredits;
    }
    if (s.replayIntro) {
        s.replayIntro = false;
        return kShellAskIntro;
    }
    return kShellAskNothing;
}

void Shell_InstallDriver() {
    // The game state the menu returns is discarded here.
    GameKey_Actions().inGameMenu = [] { Shell_RunInGameMenu(); };
}

// Also restores g_services, which drops any hooks that tests or later subsystems installed.
void ShellDriver_Reset() {
    g_running.clear();
    g_runningScreen = 0;
    g_firstRun = true;
    g_services = MakeServices();
}
GV_STATE_RESET(State, ShellDriver_Reset);
