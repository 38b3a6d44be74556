#include "interface/keptview.h"

#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/gamekeys.h"
#include "interface/objectivepanel.h"
#include "platform/statereset.h"

namespace {

struct KeptView {
    CameraKept camera;
    CommandCursorKept cursor;
    bool radarShown = true;
    uint8_t infoMode = 0;
};

bool g_held = false;
KeptView g_kept;

}  // namespace

bool KeptView_Save(FILE* stream) {
    // A game saved between its load and its start (at once after the load) is the loaded game:
    // its view is the block still held, not the view of the game before.
    if (g_held)
        return Camera_WriteKept(stream, g_kept.camera) && CommandCursor_WriteKept(stream, g_kept.cursor) &&
               GameKey_WriteKept(stream, g_kept.radarShown) && ObjectivePanel::WriteView(stream, g_kept.infoMode);
    return Camera_WriteKept(stream, Camera_Kept()) && CommandCursor_WriteKept(stream, CommandCursor_Kept()) &&
           GameKey_WriteKept(stream, GameKey_RadarShown()) &&
           ObjectivePanel::WriteView(stream, ObjectivePanel_Instance().infoMode);
}

bool KeptView_Load() {
    g_held = false;
    KeptView kept;
    if (!Camera_ReadKept(&kept.camera) || !CommandCursor_ReadKept(&kept.cursor) || !GameKey_ReadKept(&kept.radarShown) ||
        !ObjectivePanel::ReadView(&kept.infoMode))
        return false;
    g_kept = kept;
    g_held = true;
    return true;
}

void KeptView_Forget() { g_held = false; }

void KeptView_Take() {
    if (!g_held) return;
    g_held = false;
    GameKey_SetRadarShown(g_kept.radarShown);
    ObjectivePanel_Instance().infoMode = g_kept.infoMode;
    // The view needs the player's object; without one the camera stays where the reset put it.
    if (GameObject* user = GameObject_GetUser()) Camera_TakeKept(g_kept.camera, user);
    // After the camera: entering the command view puts the cursor over the user.
    CommandCursor_TakeKept(g_kept.cursor);
}

bool KeptView_Held() { return g_held; }

namespace {
void KeptView_Reset() {
    g_held = false;
    g_kept = KeptView{};
}
}  // namespace
GV_STATE_RESET(State, KeptView_Reset);
