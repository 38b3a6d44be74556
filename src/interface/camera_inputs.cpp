// What the camera reads of its neighbours, in one place: the control sinks, the overview map's
// and the editors' cameras, and the seams it fills at start-up.
#include <cmath>

#include "Objkr/entity.h"
#include "ai/unitservices.h"
#include "core/cmdline.h"
#include "core/inputsinks.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "fun3d/craftservices.h"
#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/keptview.h"
#include "missions/services.h"
#include "platform/statereset.h"

namespace {

CameraControls ReadSinks() {
    CameraControls in{};
    in.zoomPlus = InputSink.zoom_factor_plus;
    in.zoomMinus = InputSink.zoom_factor_minus;
    in.zoomReset = InputSink.zoom_factor_reset;
    in.trackPitchDelta = InputSink.track_pitch_delta;
    in.trackYawDelta = InputSink.track_yaw_delta;
    return in;
}

bool NotThere() { return false; }
bool NotActive() { return false; }
void NoEnter(GameObject*) {}
void NoLeave() {}
Matrix NoMatrix() { return kIdentityMatrix; }
float NoZoom() { return 1.0f; }
bool There() { return true; }

// The command view looks down from the command cursor's camera, entered on the mode's object.
CameraViewSource g_overview = {There, NotActive, CommandCursor_Follow, NoLeave, CommandCursor_GetCameraMatrix,
                               CommandCursor_GetZoom};
// The terrain editor's camera, filled by the editor at start-up; until then there is none.
CameraViewSource g_editor = {NotThere, NotActive, NoEnter, NoLeave, NoMatrix, NoZoom};

// The two-dimensional editor view needs the mission editor as well as "edit".
bool (*g_twoDViewSource)() = NotThere;

}  // namespace

CameraControls Camera_ReadControls() { return ReadSinks(); }
CameraViewSource& Camera_OverviewSource() { return g_overview; }
CameraViewSource& Camera_EditorSource() { return g_editor; }
void Camera_ResetEditorSource() { g_editor = {NotThere, NotActive, NoEnter, NoLeave, NoMatrix, NoZoom}; }
GV_STATE_RESET(Tables, Camera_ResetEditorSource);
bool Camera_TwoDViewAvailable() { return CmdLine_Globals().editor && g_twoDViewSource(); }
void Camera_SetTwoDViewSource(bool (*there)()) { g_twoDViewSource = there ? there : NotThere; }

void Camera_InstallSeam() {
    MissionServices& missions = Mission_Services();
    missions.cameraSave = Camera_Save;
    missions.cameraRestore = Camera_Restore;
    missions.cameraHasSaved = Camera_HasSaved;
    missions.cameraSetMode = Camera_SetMode;
    // A scene holds the view still: no mode step moves it, and mode changes are refused.
    missions.cameraTake = [] {
        CameraState& current = Camera_Current();
        RenderView& view = current.view;
        if (view.buffer)
            View_SetViewport(&view, int32_t(view.windowLeft), int32_t(view.windowTop), int32_t(view.windowRight),
                             int32_t(view.windowBottom));
        current.viewKind = kViewKindScripted;
        current.step = [] {};
        // Seen from outside: the user's craft is drawn with the world (the saved record keeps
        // the player's own setting).
        current.ownEntity = 0;
    };
    missions.cameraSetMatrix = [](const Matrix& camera) {
        if (Camera_Current().view.buffer) View_SetCameraMatrix(&Camera_Current().view, camera);
    };

    RenderSeam& render = Seam_Render();
    render.mainView = Camera_MainView;

    CockpitSeam& cockpit = Seam_Cockpit();
    // The mission start's full reset enters the cockpit; a loaded game then takes back the view
    // it was saved in.
    cockpit.cameraReset = [](int full) {
        Camera_Reset(full);
        if (full) KeptView_Take();
    };
    cockpit.viewSave = KeptView_Save;
    cockpit.viewLoad = KeptView_Load;
    cockpit.cameraViewState = [] { return static_cast<int>(Camera_ViewKind()); };
    cockpit.cameraOwnEntitySwitch = [] { return Camera_Current().ownEntity != 0; };
    cockpit.cameraInsideViewSwitch = Camera_IsCockpitDrawn;
    cockpit.cameraPosition = [](Vector* out) {
        const RenderView* view = Camera_MainView();
        if (!view) return false;
        *out = Vector{float(view->cameraPosition.x), float(view->cameraPosition.y), float(view->cameraPosition.z)};
        return true;
    };
    cockpit.cameraTargetPosition = [](float out[3]) {
        GameObject* target = Camera_GetTarget();
        if (!target) return false;
        const Vector p = target->GetPosition();
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        return true;
    };
    cockpit.cameraTarget = Camera_GetTarget;

    // Units keep their voice replies back while a scripted camera runs.
    UnitAi_Services().scriptedCameraActive = Camera_HasSaved;

    CraftServices& craft = Craft_Services();
    // The wreck of the user's craft is watched from outside: back one saved camera, then the free
    // eye on the craft.
    craft.cameraFollowWreck = [](GameObject* object) {
        if (Camera_HasSaved()) Camera_Restore();
        Camera_SetMode(object, kCameraFreeEye);
    };
    // A sphere in the main view, and how large it looks there (radius over distance).
    craft.sphereInView = [](const Vector& centre, float radius, float* apparentSize) {
        const RenderView* view = Camera_MainView();
        if (!view) return false;
        Vector inView{};
        View_TransformPoint(&inView, view, centre.x, centre.y, centre.z);
        if (View_CullSphere(view, inView, radius) == 1) return false;
        const double distance = std::sqrt(double(inView.x) * inView.x + double(inView.y) * inView.y +
                                          double(inView.z) * inView.z);
        if (apparentSize) *apparentSize = distance > radius ? float(radius / distance) : 1.0f;
        return true;
    };

    EntityServices& entities = Objkr_Services();
    entities.cameraSetUser = [](EntityTableRecord* oldUser, EntityTableRecord* newUser) {
        auto objectOf = [](EntityTableRecord* r) { return r ? GameObject_FromEntity(r->entity) : nullptr; };
        Camera_ReplaceObject(objectOf(oldUser), objectOf(newUser));
    };
    entities.cameraReset = Camera_Reset;
}

namespace {
void TwoDViewSourceStart() { Camera_SetTwoDViewSource(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, TwoDViewSourceStart);
