/*
 * Gives each test a headless platform, a fresh temporary profile directory holding a copy of the
 * sample world as its data root, and emptied message, text-field, language, input and save-game
 * state. SetUp saves the render, shell, audio, cockpit and net seams so that TearDown can put back
 * whatever a test rewired. TearDown releases the app's resources before it restores the seams and
 * shuts the platform down, then removes the profile directory.
 */
#include "support/app_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/app.h"
#include "core/debug.h"
#include "core/savegame.h"
#include "core/sysprobe.h"
#include "core/textentry.h"
#include "interface/inputdevices.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/light_maps.h"
#include "support/sample_world.h"

// The names of calls a test records; SetUp empties the list, so each test sees only its own.
std::vector<std::string>& RecordedCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void AppFixture::SetUp() {
    Plat_Init(BackendKind::Headless);
    Plat_ClearMessages();
    Plat_ClearMessageBoxLog();
    Plat_SetMessageBoxPolicy(nullptr);
    TextField_DestroyAll();
    Lang_Reset();
    InputDevices_Reset();
    SaveGame_ResetGlobals();
    Plat_ResetFileDialog();
    RecordedCalls().clear();
    char pattern[] = "/tmp/gvtest-XXXXXX";
    // mkdtemp replaces the six X's in the writable array with a unique name and creates that
    // directory.
    profileDir = mkdtemp(pattern);
    Plat_SetProfileDir(profileDir);
    // The program reads its data through the index: the sample world serves as the data root.
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(profileDir + "/data", &error)) << error;
    Plat_SetDataRoot(profileDir + "/data");
    if (LightMaps_Kept()) LightMaps_Seed(profileDir);
    render_ = Seam_Render();
    shell_ = Seam_Shell();
    audio_ = Seam_Audio();
    cockpit_ = Seam_Cockpit();
    net_ = Seam_Net();
}

void AppFixture::TearDown() {
    App_ReleaseResources();
    TextField_DestroyAll();
    Lang_Reset();
    Seam_Render() = render_;
    Seam_Shell() = shell_;
    Seam_Audio() = audio_;
    Seam_Cockpit() = cockpit_;
    Seam_Net() = net_;
    for (WindowHandle window : {Plat_FindWindow("Gravenholt")})
        if (window) Plat_DestroyWindow(window);
    Plat_ClearMessages();
    Plat_FailAllocationsOfSize(0, 0);
    Plat_Shutdown();
    Plat_SetDataRoot(".");
    if (LightMaps_Kept()) LightMaps_Keep(profileDir);
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing out of TearDown.
    std::filesystem::remove_all(profileDir, ec);
}
