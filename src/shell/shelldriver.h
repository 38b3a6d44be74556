// The engine that runs every shell screen: the modal dialog runner, the dialog templates, the
// table of screen openers, the screen selector, the shell driver that the outer loop calls
// between missions (with its campaign continuation), and the three hand-overs between a running
// mission and the shell (the escape menu, mission failed, mission won).
//
// The shell's state (screen numbers, campaign position, flags) is Shell_State()
// (shell/shellservices.h).
#pragma once
#include <cstdint>

#include "platform/dialog.h"
#include "platform/window.h"

// Screen numbers (values of ShellState::nextScreen).
constexpr uint32_t kScreenNone = 0;
constexpr uint32_t kScreenMain = 1;
constexpr uint32_t kScreenSinglePlayer = 2;
constexpr uint32_t kScreenCampaign1 = 7;
constexpr uint32_t kScreenCampaign2 = 8;
constexpr uint32_t kScreenTraining = 9;
constexpr uint32_t kScreenEscape = 11;
constexpr uint32_t kScreenArchive = 12;
constexpr uint32_t kScreenConnection = 13;
constexpr uint32_t kScreenLobby = 14;
constexpr uint32_t kScreenLoadGame = 18;
constexpr uint32_t kScreenFailed = 19;

// Dialog templates, by id.
constexpr int kTemplateLobby = 103;
constexpr int kTemplateMainMenu = 104;
constexpr int kTemplateConnection = 105;
constexpr int kTemplateSinglePlayer = 115;
constexpr int kTemplateOptionsMenu = 116;
constexpr int kTemplateEscapeMenu = 117;
constexpr int kTemplateCampaign1 = 118;
constexpr int kTemplateCampaign2 = 119;
constexpr int kTemplateTraining = 120;
constexpr int kTemplateGraphicOptions = 121;
constexpr int kTemplateAudioOptions = 124;
constexpr int kTemplatePlayOptions = 125;
constexpr int kTemplateFailed = 129;
constexpr int kTemplateWon = 130;
constexpr int kTemplateInputConfig = 131;
constexpr int kTemplateArchive = 264;
constexpr int kTemplateJoystickOptions = 272;
constexpr int kTemplateSaveLoad = 273;
constexpr int kTemplateStartupWarning = 290;

// Control ids the screens' templates carry.
constexpr int kControlArchiveList = 1065;  // also the joystick maps
constexpr int kControlSaveEdit = 1063;
constexpr int kControlCampaign1List = 1115;
constexpr int kControlCampaign2List = 1118;
constexpr int kControlTrainingList = 1122;
// The connection set-up screen (template 105): its owner-drawn lists (characters, transports,
// phone numbers, lobby servers) and its edits (a character's e-mail, web page and multi-line
// description, the modem's init string).
constexpr int kControlConnectCharacters = 2009, kControlConnectTransports = 1055;
constexpr int kControlConnectPhones = 2023, kControlConnectServers = 2080;
constexpr int kControlConnectEmail = 2017, kControlConnectWeb = 2015;
constexpr int kControlConnectDescription = 1065, kControlConnectInitString = 2001;
// The rooms and games lobby (103): its four owner-drawn lists, the chat window and the chat entry.
constexpr int kControlLobbyRooms = 2064, kControlLobbyRoomPlayers = 1079, kControlLobbyGames = 1036,
              kControlLobbyGamePlayers = 1078, kControlLobbyChat = 1020, kControlLobbyEntry = 1021;
// The lobby's left column (the rooms and their players) is wide enough for the longest name a
// player may choose with " (2)" beside a ping and a loss; the chat between the columns is what is
// left of the screen's middle. The right column (games, their players) keeps its place.
constexpr int kLobbyLeftX = 16, kLobbyLeftWidth = 226, kLobbyChatX = 252, kLobbyChatRight = 432,
              kLobbyEntryRight = 439;

// The mission editor's two dialogs (smaller than a screen, over the running mission) and their
// controls: radio buttons in pairs, edits for the texts and numbers.
constexpr int kTemplatePathOptions = 101;
constexpr int kTemplateObjectSettings = 102;
constexpr int kControlPathName = 1000;
constexpr int kControlPathKindPath = 1001, kControlPathKindArea = 1002;
constexpr int kControlInteresting = 1003, kControlBoring = 1004;
constexpr int kControlInside = 1006, kControlOutside = 1007;
constexpr int kControlAreaValue = 1008;
constexpr int kControlAreaForce = 1009;
constexpr int kControlObjectLabel = 1010;
constexpr int kControlDefend = 1012, kControlAttack = 1013;
constexpr int kControlIndependence = 1015;

// Registers every shell template (borderless 640 x 480 dialogs with the controls above) with the
// platform dialogs. Idempotent.
void Shell_RegisterTemplates();

// Runs one screen: makes the dialog from the template as a child of the owner, makes it the
// current dialog, and hands out messages until it is closed (Shell_DestroyDialog). Enter becomes
// IDOK to the current dialog; Alt+Enter flips the hardware driver's windowed mode and is never
// dispatched; in key capture mode keyboard messages go to the dialog itself. A shut-down display
// or game state 10 closes the dialog with result 1 and ends the shell (next screen 0, state 10).
// Returns the dialog's result; the outer current dialog is restored. A template that cannot be
// made is a fatal error: the shell cannot do without its screens.
int32_t Shell_RunDialog(void* instance, int templateId, WindowHandle owner, PlatDialogProc proc, LParam param);

// The openers: each runs its screen over the main window and returns the dialog's result.
int32_t Shell_RunSinglePlayer();
int32_t Shell_RunOptionsMenu(LParam inMission);
int32_t Shell_RunCampaign1();
int32_t Shell_RunCampaign2();
int32_t Shell_RunTraining();
int32_t Shell_RunGraphicOptions();
int32_t Shell_RunAudioOptions();
int32_t Shell_RunPlayOptions(LParam inMission);
int32_t Shell_RunInputConfig();
int32_t Shell_RunMissionArchive(LParam side);
int32_t Shell_RunJoystickOptions();
int32_t Shell_RunSaveGame(LParam kind);
int32_t Shell_RunLoadGame(LParam returnScreen);

// Sets the next screen to the number, opens it, then remembers it as the previous screen. Any
// number not in the table ends the shell (next screen 0).
void Shell_RunScreen(uint32_t screen);

// The shell driver, between missions: chooses the first screen (the lobby, the main menu, the
// archive after a replay, or the campaign's continuation) and runs screens until one ends the
// shell; then, unless a movie was asked for, applies the graphics settings to the display.
void Shell_Run();
// Between missions, the main menu as the outer loop runs it: a saved game named on the command
// line goes straight in (or ends the program when it could not be loaded); else the shell runs,
// and the answer says whether the player asked for the credits or the intro movie.
constexpr int kShellAskNothing = 0;
constexpr int kShellAskCredits = 1;
constexpr int kShellAskIntro = 2;
int Shell_MainMenu();
// The first screen Shell_Run opens, with the continuation's changes to the state (step 4).
uint32_t Shell_ChooseFirstScreen();

// The escape menu over a running mission; returns the game state it leaves (5: the mission goes on).
int32_t Shell_RunInGameMenu();
// After the game loop: the failed screen (states 0 and 11) and the won screen (state 1).
// The program run without a display and without an event script: a mission named on the
// command line then ends with its result said on the output, not on a screen nobody could leave.
void Shell_SetResultsUnattended(bool on);
void Shell_ShowMissionFailed();
void Shell_ShowMissionWon();

// What the shell reaches that tests watch or that later subsystems fill.
struct ShellDriverServices {
    // Each 1/30 s frame of the runner that passes without a message (after the frame tick).
    void (*frame)();
    // One graphics setting of the player settings record to the display: the record's byte
    // (64 resolution, 65 sky, 73 objects, 71 terrain, 67 cockpit, 66 line skip, 68 3D card,
    // 70 shadows) and its value.
    void (*applyGraphicOption)(int byte, int value);
    // The in-game multiplayer dialog, which the escape key's screen runs in a network game in
    // place of the escape menu (null: the escape menu always).
    int32_t (*runNetGameDialog)();
    // The connection set-up screen, screen 13 (null: the main menu again).
    int32_t (*runConnectionScreen)();
    // The rooms and games lobby, screen 14 (null: the main menu comes next).
    int32_t (*runLobbyScreen)();
};
ShellDriverServices& ShellDriver_Services();

// The running screens, innermost last (for the test harness and the screen dumps): each one's
// screen number (0 for a sub-screen run by another screen) and dialog.
struct ShellRunning {
    uint32_t screen = 0;
    int templateId = 0;
    WindowHandle dialog = 0;
};
int Shell_RunningCount();
ShellRunning Shell_Running(int index);

// Fills the game key of the escape menu.
void Shell_InstallDriver();

// The driver's state back as at start (the shared test fixture).
void ShellDriver_Reset();
