#include "shell/shellinstall.h"

#include "core/app.h"
#include "core/seams/shell.h"
#include "shell/loading.h"
#include "shell/messagewindow.h"
#include "shell/shellservices.h"

void Shell_InstallServices() {
    ShellSeam& seam = Seam_Shell();
    seam.setCursor = [](int kind) { Shell_SetCursor(kind); };
    seam.selectSavedCursor = [] { Shell_SetCursor(0); };
    seam.isSoundPlaying = Shell_IsSoundPlaying;
    seam.stopSound = [] { Shell_StopVoice(); };
    seam.saveMouseSettings = Shell_SaveMouseSettings;
    seam.restoreMouseSettings = Shell_RestoreMouseSettings;
    seam.setupFont = [] { Shell_SetupFont(0); };
    seam.copyStartupText = Shell_CopyJoystickMapName;
    seam.messageWindowsSetup = MessageWindow_Init;
    seam.messageWindowsDraw = MessageWindow_DrawAll;
    seam.messageWindowsFree = MessageWindow_DestroyAll;
    seam.loadingShowScreen = [] { Loading_ShowScreen(); };
    seam.loadingProgress = [](int percent) { Loading_DrawProgress(App_Globals().mainWindow, percent); };
    seam.startupWarningTexts = Shell_StartupWarningTexts;
}
