/*
 * Points three of the shell seam's hooks at the shell: restoring pointer settings, drawing loading
 * progress on the main window, and supplying the startup warning texts.
 */
#include "shell/shellinstall.h"

#include "core/app.h"
#include "core/seams/shell.h"
#include "shell/loading.h"
#include "shell/messagewindow.h"
#include "shell/shellservices.h"

void Shell_InstallServices() {
    ShellSeam& seam = Seam_Shell();
    seam.restoreMouseSettings = Shell_RestoreMouseSettings;
    seam.loadingProgress = [](int percent) { Loading_DrawProgress(App_Globals().mainWindow, percent); };
    seam.startupWarningTexts = Shell_StartupWarningTexts;
}
