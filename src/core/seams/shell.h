// What the floors below the shell call of it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

struct ShellSeam {
    void (*restoreMouseSettings)();
    void (*pauseToggle)();     // enters or leaves the pause state
    void (*saveScreenshot)();  // writes the screen as the next numbered picture file
    // The loading screen before a mission or saved game loads, and its progress bar (percent).
    void (*loadingProgress)(int percent);
    // The start-up warning's texts (message, the two buttons' captions, the box's title).
    void (*startupWarningTexts)(std::string* message, std::string* software, std::string* hardware, std::string* title);
};

ShellSeam& Seam_Shell();
