/*
 * Shows the lobby's popups one after another over a black screen, in a real window on the data
 * directory, and prints each popup's answer. The platform, file system and fonts start first, and
 * the chat box, name list and phone list the popups use live on the stack for the run. Each popup
 * opens only while the window still exists, so closing the window skips the rest. Teardown runs in
 * the reverse order of set-up.
 */
#include <cstdio>
#include <string>

#include "core/app.h"
#include "core/filesys.h"
#include "core/zfs.h"
#include "lobby_content.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "render/shellfonts.h"

namespace content {

namespace {

constexpr int kToolScreen = 9103;

LResult ToolMain(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}
// Answers the dialog's colour query with the black stock brush, so the screen paints black; every
// other message returns 0.
LResult ToolScreen(WindowHandle, uint32_t message, WParam, LParam) {
    return message == WM_CTLCOLORDLG ? LResult(Plat_GetStockObject(BLACK_BRUSH)) : 0;
}

}  // namespace

int RunLobbyPopups(const std::string& dataDir, std::string* error) {
    Plat_Init(Plat_ChooseBackend());
    Plat_SetDataRoot(dataDir);
    // On this failure only the platform is shut down; Data_Close is called only on the paths where
    // the file system started.
    if (!FileSys_TryStart(0)) {
        if (error) *error = Zfs_LastError();
        Plat_Shutdown();
        return 1;
    }
    ShellFonts_Register();
    Plat_RegisterClass("LobbyPopupsMain", ToolMain);
    const WindowHandle window = Plat_CreateWindow("LobbyPopupsMain", "Gravenholt lobby popups", kPlatCanvasWidth,
                                                  kPlatCanvasHeight);
    if (!window) {
        if (error) *error = "cannot open the window";
        Data_Close();
        Plat_Shutdown();
        return 1;
    }
    App_Globals().mainWindow = window;
    Plat_ShowWindow(window, SW_SHOW);
    // A black screen under the popups, as a lobby screen would lie under them: what a closed
    // popup covered is painted again.
    Plat_RegisterDialogTemplate(kToolScreen, PlatDialogTemplate{});
    const WindowHandle screen = Plat_CreateDialogParam(kToolScreen, window, ToolScreen, 0);
    Plat_ShowWindow(screen, SW_SHOW);
    ChatBox chat;
    // The global chat box pointer refers to this stack object and is cleared again before the
    // object goes out of scope.
    Lobby_ChatBox() = &chat;
    NameList names;
    names.Attach(0, 0, 0, 0, nullptr);
    PhoneList phones;
    phones.Load(0);
    std::string password;
    int code = -1;
    std::string caption;
    const auto say = [](const char* name, int answer) {
        std::printf("%s %d\n", name, answer);
        std::fflush(stdout);
    };
    const auto open = [&] { return Plat_IsWindow(window); };
    if (open()) say("error", Shell_ErrorPopup(screen, "Mission %s not found", "multdm09.qmn"));
    if (open()) say("yes/no", LobbyPopup_YesNo(screen, "Leave the game?"));
    if (open()) say("password", LobbyPopup_Password(screen, &password));
    if (open()) say("create game", LobbyPopup_CreateGame(screen));
    if (open()) say("create room", LobbyPopup_CreateRoom(screen, 0));
    if (open()) say("player name", LobbyPopup_PlayerName(screen, &names));
    if (open()) say("phone number", LobbyPopup_Phone(screen, &phones));
    if (open()) say("map filter", LobbyPopup_MapFilter(screen, &code, &caption));
    // The modem popup runs only when NetTransport_Start reports success.
    if (open() && NetTransport_Start("dll\\nothing.dll", nullptr)) say("modem", LobbyPopup_Modem(screen, true, false));
    if (!chat.Text().empty()) std::printf("chat: %s", chat.Text().c_str());
    Lobby_ChatBox() = nullptr;
    LobbySettings_Reset();
    // Cleared before the window it names is destroyed.
    App_Globals().mainWindow = 0;
    if (Plat_IsWindow(window)) Plat_DestroyWindow(window);
    Data_Close();
    Plat_Shutdown();
    return 0;
}

}  // namespace content
