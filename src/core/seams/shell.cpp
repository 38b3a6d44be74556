/*
 * Builds the shell seam's default table, in which every service does nothing, and serves and
 * registers it under "ShellSeam" through the seam registry's templates.
 */
#include "core/seams/shell.h"

#include "core/seams/registry.h"

namespace {

// Until the shell is built its services do nothing.
void Nothing() {}
void NothingInt(int) {}

ShellSeam MakeDefault() {
    ShellSeam seam{};
    seam.restoreMouseSettings = Nothing;
    seam.pauseToggle = Nothing;
    seam.saveScreenshot = Nothing;
    seam.loadingProgress = NothingInt;
    // The warning texts are left untouched, so callers keep whatever strings they passed in.
    seam.startupWarningTexts = [](std::string*, std::string*, std::string*, std::string*) {};
    return seam;
}

}  // namespace

ShellSeam& Seam_Shell() { return SeamTableInstance<ShellSeam, MakeDefault>(); }

namespace {
const SeamRegistration<ShellSeam, MakeDefault> kRegistration("ShellSeam");
}  // namespace
