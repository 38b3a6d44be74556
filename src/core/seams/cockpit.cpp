#include "core/seams/cockpit.h"

#include "core/seams/registry.h"

namespace {

// Until the cockpit installs its input layer, game keys and force feedback, nothing happens
// (no sinks, no key events, no cheats).
void Nothing() {}
bool g_hudOn = true;

CockpitSeam MakeDefault() {
    CockpitSeam seam{};
    seam.mouseCapture = Nothing;
    seam.mouseRelease = Nothing;
    seam.inputClose = Nothing;
    seam.mouseRequestReset = Nothing;
    // Until the display installs its own (Hud_InstallSeam): no elements, and the "render.cfg"
    // switch alone.
    g_hudOn = true;
    seam.hudSwitch = [] { return g_hudOn; };
    seam.hudSetOn = [](bool on) { g_hudOn = on; };
    seam.screenTintFlash = [](float, float, int, int, int) {};
    seam.screenTintAddLevel = [](float) {};
    seam.groundMarkerSet = [](const float*, const Matrix&, int) {};
    seam.missionTimerSave = [](FILE*) { return true; };  // no timer: nothing to write
    seam.missionTimerLoad = [] { return true; };
    // Without a timer nothing counts down: the time shown never runs out.
    seam.missionTimerStart = [](int32_t, int32_t, int32_t) {};
    seam.missionTimerTime = [] { return int32_t(0x7fffffff); };
    // Without the panel there is nothing to show, nor to save.
    seam.objectiveAdd = [](const char*, int32_t, float) {};
    seam.objectivesClear = [] {};
    seam.objectivesSave = [](FILE*) { return true; };
    seam.objectivesLoad = [] { return true; };
    seam.viewSave = [](FILE*) { return true; };  // no camera nor HUD: nothing to keep
    seam.viewLoad = [] { return true; };
    // Until the camera installs its own (Camera_InstallSeam): the cockpit view with no step,
    // the user's entity left out of the world pass and no cockpit drawn.
    seam.cameraReset = [](int) {};
    seam.cameraViewState = [] { return 0; };
    seam.cameraOwnEntitySwitch = [] { return true; };
    seam.cameraInsideViewSwitch = [] { return false; };
    // Until the warning voice installs its own (BettyVoice_InstallSeam): nothing is spoken.
    seam.voiceReportBuilding = [](GameObject*) {};
    seam.voiceReportTower = [] {};
    seam.cameraTargetPosition = [](float*) { return false; };
    seam.cheatFlags = [] { return uint32_t{0}; };
    seam.unitGroupsDropHandle = [](uint32_t) {};  // filled by CommandMenu_InstallSeam
    seam.reportUnderAttack = [](GameObject*) {};
    seam.queueWarning = [](int) {};
    seam.unitDisplayRefresh = [] {};  // filled by CommandMenu_InstallSeam
    seam.cameraPosition = [](Vector*) { return false; };
    seam.cameraTarget = []() -> GameObject* { return nullptr; };
    seam.userAimPoint = [](Vector*) { return false; };  // filled by CombatHud_InstallSeam
    seam.floatingNumberAdd = [](const Vector&, float) {};  // filled by CombatHud_InstallSeam
    return seam;
}

}  // namespace

CockpitSeam& Seam_Cockpit() { return SeamTableInstance<CockpitSeam, MakeDefault>(); }

namespace {
const SeamRegistration<CockpitSeam, MakeDefault> kRegistration("CockpitSeam");
}  // namespace
