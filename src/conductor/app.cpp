/*
 * Starts the program, runs it and ends it, and routes the main window's messages into game input,
 * activation and movie handling. App_Main works through its numbered steps in order: registries,
 * fresh globals, the string table, the one-copy check by window and by instance lock, the profile
 * directory, a memory probe, the command line, graphics, files and fonts, the intro movie, phase
 * hooks and audio. It then hands control to Game_OuterLoop and runs Shutdown when that loop
 * returns. Every function here shares the App() globals record. App_WindowProc and PlayMovie read
 * and write its screenMode (1 in play, 32 while a movie runs), inGame, active and quit fields.
 * Conductor_InstallSeam puts the game's start, background-frame and closing-movie entry points
 * into the core seam.
 */
#include "conductor/app.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/exitcodes.h"
#include "conductor/game.h"
#include "core/phasehook.h"
#include "core/filesys.h"
#include "core/playerdef.h"
#include "core/registration.h"
#include "audio/audiosys.h"
#include "audio/cdaudio.h"
#include "audio/movie.h"
#include "conductor/steps.h"
#include "core/seams/audio.h"
#include "core/seams/core.h"
#include "core/seams/net.h"
#include "core/seams/render.h"
#include "interface/inputdevices.h"
#include "net/netglobals.h"
#include "render/display.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "shell/loading.h"
#include "shell/messagewindow.h"
#include "shell/screenmode.h"
#include "shell/shellservices.h"
#include "core/sysprobe.h"
#include "core/textentry.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/instance.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/system.h"
#include "platform/viewfit.h"

namespace {

// A reference to the one shared globals record; App_Main overwrites it with defaults before
// anything reads it.
AppGlobals& App() { return App_Globals(); }
// Allocated and freed at once in App_Main only to learn whether the system can supply this much;
// failure ends the program with exit code 151.
constexpr size_t kMemoryProbeSize = 0x1E00000;  // 30 MB
constexpr const char* kInstanceLockName = "gravenholt.lock";

// Does nothing when the movie cannot be opened. Otherwise it sets screenMode 32, which lets Escape
// or a close request end the movie in App_WindowProc. It then pumps messages, sleeping 1 ms when
// none is waiting, until the movie stops or quit is set. Lowered priority and mouse capture stay
// in force; each caller undoes them.
void PlayMovie(const char* name) {
    if (!Conductor_OpenMovie(name)) return;
    PlatRect client;
    Plat_GetClientRect(App().mainWindow, &client);
    Plat_SetFocus(App().mainWindow);
    Plat_CaptureMouse(App().mainWindow, true);
    Conductor_PlayOpenMovie(client);
    Plat_SetThreadPriority(THREAD_PRIORITY_LOWEST);
    App().screenMode = 32;
    const std::string shownBefore = App().showing;
    App().showing = std::string("the movie \"") + name + "\"";
    while (movie_is_playing() && !App().quit) {
        if (!App_PumpMessage()) Plat_Sleep(1);
    }
    // The earlier description comes back only when the program is not quitting; on quit the
    // movie's description stays.
    if (!App().quit && Game_GetState() != kStateQuit) App().showing = shownBefore;
}

// A player who resized the window to another whole scale finds it at that scale next time.
void KeepWindowScale() {
    const int scale = Plat_WindowScalePreference();
    uint8_t* record = PlayerDef_Record();
    // Writes the player file only when the preferred scale is positive and differs from the stored
    // one, so repeated size messages at the same scale cost nothing.
    if (scale <= 0 || !record || Bytes_I32(record + kPlayerDefOffWindowScale) == scale) return;
    Bytes_SetU32(record + kPlayerDefOffWindowScale, static_cast<uint32_t>(scale));
    PlayerDef_Write();
}

// The audio system is shut down around the movie and started again on the main window afterwards.
// The priority and mouse capture that PlayMovie left are restored here.
void PlayClosingMovie(const char* name) {
    AudioSys_Shutdown();
    PlayMovie(name);
    App_ResetDriverMode(kBlackIndex);
    Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
    Plat_CaptureMouse(App().mainWindow, false);
    AudioSys_Init(App().mainWindow);
}

// The message table is destroyed and cleared before the display closes. The instance lock is
// released last, so until then another copy on the same profile directory still finds it held.
void Shutdown() {
    // 1-2: give the system its settings back; the task bar needs nothing here.
    Shell_RestoreMouseSettings();
    MessageWindow_DestroyAll();
    Mouse_Release();
    Conductor_RestoreMusicVolume();
    // 3
    PhaseHook_RunShutdown();
    // 4
    movie_driver_close();
    Sprite_FreeTable();
    // 5
    App_ReleaseWorkBuffers();
    // 6
    Font_FreeMain();
    // 7
    Data_Close();
    Save_Graphic_Options();
    ForceFeedback_Close();
    PlayerDef_Free();
    // 8
    Plat_StrTableDestroy(App().messageTable);
    App().messageTable = nullptr;
    // 9
    App_CloseDisplay();
    DebugScreen_Reset();
    Plat_ReleaseInstanceLock();
}

// The profile directory as the player can find it: a whole path, "." made the directory it names.
std::string ProfileDirShown() {
    // The error_code overload does not throw; if the path cannot be made absolute, the directory
    // is shown as configured.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(Plat_ResolvePath(Plat_ProfileDir()), ec);
    if (ec) return Plat_ProfileDir();
    std::string shown = whole.lexically_normal().string();
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown;
}

// Builds a text such as: The profile directory "p" cannot be created: reason, truncated to 1023
// characters. It frees the message table itself because Plat_Exit does not return to Shutdown,
// then shows the box and exits with kExitProfileDir.
[[noreturn]] void ProfileDirFailure(const char* what, const char* reason) {
    char text[1024];
    std::snprintf(text, sizeof text, "The profile directory \"%s\" cannot be %s: %s", Plat_ProfileDir().c_str(), what,
                  reason);
    Plat_StrTableDestroy(App().messageTable);
    App().messageTable = nullptr;
    Plat_MessageBox(0, text, "Gravenholt", MB_ICONERROR);
    Plat_Exit(kExitProfileDir);
}

bool InGame() { return App().inGame; }

// A display that covers the whole desktop steps aside while another window has the focus; a framed
// window (the software driver's windowed mode among them) stays in sight, as other windows do.
bool CoversTheDesktop(WindowHandle window) { return App().fullScreen && !Plat_IsWindowBordered(window); }

// A repeated activation while already active does nothing. In a network game the CD audio and the
// clock are neither paused nor resumed. Key state is cleared on return so keys released while away
// do not stay down. Focus saved at deactivation is restored only outside the game.
void OnActivateApp(WindowHandle window, bool becomingActive) {
    const bool network = Net_IsNetworkGame();
    if (becomingActive) {
        if (App().active) return;
        App().active = true;
        if (CoversTheDesktop(window)) Plat_ShowWindow(window, SW_RESTORE);
        if (InGame()) {
            Plat_SetFocus(window);
            if (!network) {
                CDAudio_Resume();
                Clock_Resume();
            }
            Keyboard_ClearState();
            if (App().screenMode == 1) {
                Conductor_EnableForceFeedback(true);
                Mouse_Capture();
            }
        } else if (App().savedFocus) {
            Plat_SetFocus(App().savedFocus);
        }
        return;
    }
    App().active = false;
    App().savedFocus = Plat_GetFocus();
    if (CoversTheDesktop(window)) Plat_ShowWindow(window, SW_MINIMIZE);
    if (InGame()) {
        if (!network) {
            CDAudio_Pause();
            Clock_Pause();
        }
        // Losing activation in game drops both process and thread priority back to normal.
        Plat_SetPriorityClass(NORMAL_PRIORITY_CLASS);
        Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
        if (App().screenMode == 1) {
            Conductor_EnableForceFeedback(false);
            Mouse_Release();
        }
    }
}

// Only the messages named here are traced by App_WindowProc; any other message gives null and is
// not logged.
const char* MessageName(uint32_t message) {
    switch (message) {
        case WM_ACTIVATE: return "WM_ACTIVATE";
        case WM_SETFOCUS: return "WM_SETFOCUS";
        case WM_KILLFOCUS: return "WM_KILLFOCUS";
        case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
        case WM_CHAR: return "WM_CHAR";
        case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP: return "WM_SYSKEYUP";
        case WM_SYSCHAR: return "WM_SYSCHAR";
        default: return nullptr;
    }
}

}  // namespace


int App_Main(const char* commandLine) {
    Registration_Init();  // every registry, from its ordered table, before anything else runs
    // 1. The floating-point exceptions stay masked: unmasking them would turn harmless NaNs
    // inside libraries into crashes.
    App_ReleaseResources();
    // Every App() field returns to its default after resources are released, so nothing from an
    // earlier run in this process is kept.
    App() = AppGlobals{};
    Game_SetState(0);
    // 2
    App().messageTable = Plat_StrTableCreate("lang.txt");
    // 3. Another copy: a window of ours in this process, or the lock held by another process.
    if (WindowHandle other = Plat_FindWindow(kAppClassName)) {
        // An existing window of this class means another copy: it is restored, and this one frees
        // its table and ends with 0.
        Plat_ShowWindow(other, SW_RESTORE);
        Plat_StrTableDestroy(App().messageTable);
        App().messageTable = nullptr;
        return 0;
    }
    // Everything the game writes goes to the profile directory: a player who names a new one
    // gets it made; one that cannot be made or written ends the start with the reason.
    std::string reason;
    // ProfileDirFailure never returns, so a directory that cannot be prepared ends the start here.
    if (!Plat_PrepareProfileDir(&reason)) ProfileDirFailure("created", reason.c_str());
    if (!Plat_AcquireInstanceLock(kInstanceLockName)) {
        // A nonzero lock error means the directory cannot be written; zero means another process
        // holds the lock.
        if (int error = Plat_InstanceLockError()) ProfileDirFailure("written", std::strerror(error));
        // Ends with 0 as a second copy should, but not in silence: the player started it.
        std::fprintf(stderr,
                     "gravenholt: another copy of the game is running on the profile directory \"%s\"; "
                     "this one ends\n",
                     ProfileDirShown().c_str());
        std::fflush(stderr);
        Plat_StrTableDestroy(App().messageTable);
        App().messageTable = nullptr;
        return 0;
    }
    // 4
    void* probe = Plat_AllocPages(kMemoryProbeSize);
    // Failure exits with 151 before any window, buffer or driver exists, so nothing needs
    // releasing.
    if (!probe) {
        Plat_MessageBox(0, App_Text("Not Enough Swap File Space"), "Gravenholt", MB_ICONERROR);
        Plat_Exit(151);
    }
    Plat_FreePages(probe, kMemoryProbeSize);
    // 5
    Sys_GetMemoryStatus(nullptr);
    DebugScreen_Reset();
    // 6. The parser reports a missing command line itself.
    CmdLine_ResetGlobals();
    // The command line is cut to 255 characters; a null one is passed on as null so the parser can
    // report it.
    std::string kept = commandLine ? std::string(commandLine).substr(0, 255) : std::string();
    char mapName[256] = {};
    CmdLine_Parse(commandLine ? kept.c_str() : nullptr, mapName, sizeof mapName);
    CmdLineGlobals& switches = CmdLine_Globals();
    // The program starts without the shell when the parsed switches name a map.
    App().noShell = !switches.mapName.empty();
    switches.noShell = App().noShell;
    App().fullScreen = switches.fullScreen;
    App().driverKind = switches.driverKind;
    App().gameSetup = switches.gameSetup;
    // The command line's load request waits for the first pass; the live flag starts clear.
    App().loadRequestAside = switches.loadRequested;
    switches.loadRequested = false;
    // 7
    Random_Seed(Random_StartSeed());
    // 8
    Palette_BuildGammaCurves();
    PlayerDef_Read();
    Shell_CopyJoystickMapName();
    MessageWindow_Init();
    if (switches.forceFeedback) Conductor_StartForceFeedback();
    // 9
    Plat_RegisterClass(kAppClassName, App_WindowProc);
    // 10
    App().workBuffer = static_cast<uint8_t*>(Plat_AllocPages(kWorkBufferSize));
    App().smallWorkBuffer = static_cast<uint8_t*>(Plat_AllocPages(kSmallWorkBufferSize));
    // Either allocation may have succeeded, so both are released before the fatal error.
    if (!App().workBuffer || !App().smallWorkBuffer) {
        App_ReleaseWorkBuffers();
        Error_Fatal("Unable Allocate Virtual Memory, aborting Program...");
    }
    // 11
    GraphicOptions_StartRun();
    if (!Render_ChooseDriver(kAppClassName) || !Graphic_Initialise(0))
        Error_Fatal("Gravenholt Init_Graphic_System");
    // 12. The driver choice may have fallen back to software: the archive index follows the
    // driver in use.
    const uint32_t displayFlags = GraphicD3DFlags;
    // 1 for hardware, 0 for software. Alt+Enter in App_WindowProc toggles full screen only when
    // this is 1.
    App().driverKind = (displayFlags & kDisplayHardware) ? 1 : 0;
    FileSys_Start(displayFlags);
    Lang_Detect();
    Conductor_LoadFonts();
    Sprite_LoadTable();
    Shell_SetupFont(0);
    Keyboard_InitKeyNames(nullptr, nullptr);
    Mouse_Capture();
    Shell_SaveMouseSettings();
    CDAudio_SaveVolume();
    // 13
    movie_driver_open();
    if (!switches.noIntro) {
        PlayMovie("intro.avi");
        Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
        // The movie hid and held the pointer; the menus that follow need it back.
        Plat_CaptureMouse(App().mainWindow, false);
    }
    // 14: the task bar needs nothing on this platform.
    // 15
    Game_SetState(5);
    App().screenMode = 1;
    PlayerDef_Read();
    // Sets bit 0 of byte 88 of the player record just re-read when the editor switch was given.
    if (switches.startInEditor) PlayerDef_Record()[88] |= 1;
    Screen_ResetMode();
    // 16
    PhaseHook_RegisterAll();
    PhaseHook_RunStartup();
    AudioSys_Init(App().mainWindow);
    // 17
    Game_OuterLoop();
    // Shutdown runs only when the outer loop returns, and the program's result is whatever
    // exitCode was set meanwhile.
    Shutdown();
    return App().exitCode;
}

LResult App_WindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // 1
    if (message == WM_SYSKEYDOWN) {
        // Alt+Enter flips fullScreen and reinitialises graphics with 1 in game, 0 outside.
        // Alt+Escape and Alt+Space are swallowed; other Alt keys continue.
        if (wParam == static_cast<WParam>(VK_RETURN) && App().driverKind == 1) {
            App().fullScreen = !App().fullScreen;
            Graphic_Initialise(App().inGame ? 1 : 0);
        } else if (wParam == static_cast<WParam>(VK_ESCAPE) || wParam == static_cast<WParam>(VK_SPACE)) {
            return 0;
        }
    }
    // 2
    if (const char* name = MessageName(message))
        Debug_Trace("%s: hWnd(%x) wParam(%llx) lParam(%llx)\n", name, window,
                    static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
    // 3
    if (message == WM_GAME_START) {
        // WM_GAME_START sets state 5 and still receives default handling.
        Game_SetState(5);
        return Plat_DefWindowProc(window, message, wParam, lParam);
    }
    // 4
    if (Game_GetState() == 6) return Plat_DefWindowProc(window, message, wParam, lParam);
    // 5
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
        // In game every key message is swallowed. In modes other than 2 it goes to the focused
        // text field, or else to the keyboard; in mode 2 only Pause acts. Outside the game keys
        // fall through to default handling.
        if (App().inGame) {
            if (App().screenMode != 2) {
                if (TextField* field = TextField_GetFocused())
                    TextField_HandleKey(field, message, wParam);
                else
                    Keyboard_OnMessage(message, wParam, lParam);
            } else if (message == WM_KEYDOWN && wParam == static_cast<WParam>(VK_PAUSE)) {
                Pause_Toggle();
            }
            return 0;
        }
        if (message == WM_KEYDOWN && wParam == static_cast<WParam>(VK_SPACE)) Shell_StopVoice();
        // Escape ends a playing movie only in mode 32 and returns to mode 1.
        if (message == WM_KEYDOWN && wParam == static_cast<WParam>(VK_ESCAPE) && App().screenMode == 32 &&
            movie_is_playing()) {
            movie_close();
            App().screenMode = 1;
        }
    }
    // 6
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && App().inGame) {
        // Mouse messages reach the game only while in game; outside it they go to default
        // handling.
        Mouse_OnMessage(message, wParam, lParam);
        return 0;
    }
    switch (message) {
        case WM_ACTIVATEAPP:  // 7
            OnActivateApp(window, wParam != 0);
            return 0;
        case WM_SETCURSOR:  // 8
            Shell_SetCursor(0);
            return 0;
        case WM_PALETTECHANGED:
            // 0 when this window itself changed the palette, 1 when another one did.
            return static_cast<WindowHandle>(wParam) == window ? 0 : 1;
        case WM_QUERYNEWPALETTE:
            return 1;
        case MM_MCINOTIFY:  // 9
            movie_on_notify(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
            // The movie notice also returns screenMode to 1.
            App().screenMode = 1;
            return 0;
        case WM_CREATE:  // 10
            Error_SetWindow(window);
            App().mainWindow = window;
            return 0;
        case WM_DESTROY:
            Game_SetState(2);
            return 0;
        case WM_CLOSE:
            // A close during a movie ends the movie too, so the program does not wait it out.
            if (App().screenMode == 32 && movie_is_playing()) movie_close();
            // Closing only records state 10 and returns without default handling.
            Game_SetState(10);
            return 0;
        case WM_SIZE:  // 11
            if (!App().switchingModes) {
                PlatRect outer, inner;
                if (Plat_GetWindowRect(window, &outer) && Plat_GetClientRect(window, &inner)) {
                    // Frame size is the outer size minus the client size; an outer 816x639 with
                    // client 800x600 gives 16x39.
                    App().frameWidth = (outer.right - outer.left) - (inner.right - inner.left);
                    App().frameHeight = (outer.bottom - outer.top) - (inner.bottom - inner.top);
                }
                // Skipped while modes switch; the driver resizes only on a restore. The scale
                // preference below is still checked on every size message.
                if (wParam == SIZE_RESTORED) Graphic_Resize();
            }
            KeepWindowScale();
            return 0;
        case WM_ACTIVATE:  // 12
            // WM_ACTIVATE is swallowed outside the game and gets default handling in it.
            if (!App().inGame) return 0;
            break;
        case WM_SETFOCUS:
            Keyboard_ClearState();
            return 0;
        case WM_PAINT:  // 13
            // While loading, paint messages are dropped without default handling.
            if (App().loading) return 0;
            if (App().inGame) {
                // Presents only when one of bits 1 to 5 of the mode is set: 32 & 0x3E = 32
                // presents, 1 & 0x3E = 0 does not.
                if (App().active && (App().screenMode & 0x3E)) Graphic_PresentGameFrame();
                return 0;
            }
            break;
        default:
            break;
    }
    // 14
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// Both closing movies stop and restart the audio system around playback.
void App_PlayCredits() { PlayClosingMovie("credits.avi"); }
void App_PlayOutro() { PlayClosingMovie("outro.avi"); }

// Fills four core-seam entries with this module's closing movies and the game's start and
// background-frame functions.
void Conductor_InstallSeam() {
    CoreSeam& s = Seam_Core();
    s.startPlay = Game_StartPlay;
    s.netBackgroundFrame = Game_NetBackgroundFrame;
    s.playCredits = App_PlayCredits;
    s.playOutro = App_PlayOutro;
}
