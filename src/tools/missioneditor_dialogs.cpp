#include "tools/missioneditor_dialogs.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/app.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/inputdevices.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/surface.h"
#include "shell/shelldriver.h"

namespace {

constexpr uint32_t kWingSignature = Signature("WING");

struct PathDialog {
    AiPath* subject = nullptr;
    PathAreaFields fields;
    void Fill(WindowHandle dialog);
    bool Store(WindowHandle dialog);
};
struct ObjectDialog {
    GameObject* subject = nullptr;
    ObjectSettingsValues values;
    void Fill(WindowHandle dialog);
    bool Store(WindowHandle dialog);
};

int LowWord(WParam w) { return int(w & 0xFFFF); }

std::string Cut(std::string text, size_t most) {
    if (text.size() > most) text.resize(most);
    return text;
}

void SetNumber(WindowHandle dialog, int id, int32_t value) {
    Plat_SetDlgItemText(dialog, id, std::to_string(value).c_str());
}

// One of a pair of radio buttons checked: the second when `second`.
void CheckPair(WindowHandle dialog, int first, int second, bool checkSecond) {
    Plat_CheckRadioButton(dialog, first, second, checkSecond ? second : first);
}

bool Checked(WindowHandle dialog, int id) { return Plat_IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool IsWingman(const GameObject* object) {
    return object && object->objClass && object->objClass->signature == kWingSignature;
}

UnitProcess* UnitAi(const GameObject* object) {
    return object ? dynamic_cast<UnitProcess*>(object->aiProcess) : nullptr;
}

// The mission's last frame on the window's dialog canvas, so the map stays in view round the
// dialog (nothing else draws there while it is up).
void ShowLastFrameBehind(WindowHandle window) {
    PlatFrame frame;
    if (!Plat_SurfaceLastFrame(window, &frame) || frame.width <= 0 || frame.height <= 0) return;
    const size_t width = size_t(frame.width), height = size_t(frame.height);
    if (frame.rgb.size() < width * height * 3) return;
    const size_t stride = (width * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bits(stride * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* from = &frame.rgb[(y * width + x) * 3];
            uint8_t* to = &bits[y * stride + x * 3];
            to[0] = from[2], to[1] = from[1], to[2] = from[0];
        }
    PlatDib dib;
    dib.width = frame.width;
    dib.height = -frame.height;  // top row first
    dib.bitCount = 24;
    dib.bits = bits.data();
    dib.bitsSize = bits.size();
    const PlatDC dc = Plat_GetDC(window);
    if (!dc) return;
    Plat_StretchDIBits(dc, 0, 0, kPlatCanvasWidth, kPlatCanvasHeight, 0, 0, frame.width, frame.height, dib,
                       DIB_RGB_COLORS, SRCCOPY);
    Plat_ReleaseDC(window, dc);
}

// Runs a template over the main window with the mouse given back to the pointer meanwhile; true
// when the dialog ended with OK.
bool RunModal(int templateId, PlatDialogProc proc, void* state) {
    if (!Plat_HasDialogTemplate(templateId)) Shell_RegisterTemplates();
    const WindowHandle window = App_Globals().mainWindow;
    Mouse_Release();
    ShowLastFrameBehind(window);
    const LResult result = Plat_DialogBoxParam(templateId, window, proc, reinterpret_cast<LParam>(state));
    Mouse_Capture();
    return result == IDOK;
}

// The procedure both dialogs share: State::Fill shows the values when the dialog opens; on OK
// State::Store reads them back and answers whether it stored anything, which ends the dialog with
// OK or Cancel; Cancel ends it at once. One dialog is open at a time: its state is kept from
// WM_INITDIALOG (whose parameter it is) to WM_DESTROY.
template <typename State>
LResult SharedProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    static State* open = nullptr;
    if (message == WM_INITDIALOG) open = reinterpret_cast<State*>(lParam);
    State* state = open;
    if (message == WM_DESTROY) open = nullptr;
    if (!state) return 0;
    if (message == WM_INITDIALOG) {
        state->Fill(dialog);
        return 1;
    }
    if (message != WM_COMMAND || (LowWord(wParam) != IDOK && LowWord(wParam) != IDCANCEL)) return 0;
    const bool stored = LowWord(wParam) == IDOK && state->Store(dialog);
    Plat_EndDialog(dialog, stored ? IDOK : IDCANCEL);
    return 1;
}

// Opens the dialog on what it edits; nothing to edit opens nothing.
template <typename State, typename Subject>
bool Open(int templateId, Subject* subject) {
    if (!subject) return false;
    State state;
    state.subject = subject;
    return RunModal(templateId, SharedProc<State>, &state);
}

}  // namespace

int32_t MissionEditor_ReadNumber(const std::string& text, int32_t old) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) return old;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (*first == '+') ++first;  // from_chars takes a minus only
    int32_t value = 0;
    const auto [at, error] = std::from_chars(first, last, value);
    return error == std::errc() && at == last && first != last ? value : old;
}

// ---- Path Options -----------------------------------------------------------------------------

void PathOptions_Apply(AiPath* path, PathAreaFields& fields) {
    if (!path) return;
    fields.name = Cut(fields.name, kPathNameMax);
    // An unnamed path is one that a command owns and frees: the map's path keeps its name.
    if (fields.name.empty()) fields.name = path->label;
    if (fields.unitType == "Attack" && fields.force > INT32_MAX - 100) fields.force = INT32_MAX - 100;
    MissionEditor_ConfirmPathArea(path, fields);
}

void PathDialog::Fill(WindowHandle dialog) {
    PathAreaFields& f = fields;
    f = MissionEditor_ReadPathArea(subject);
    Plat_SendDlgItemMessage(dialog, kControlPathName, EM_LIMITTEXT, kPathNameMax, 0);
    Plat_SetDlgItemText(dialog, kControlPathName, f.name.c_str());
    CheckPair(dialog, kControlPathKindPath, kControlPathKindArea, f.pathType == "Area");
    CheckPair(dialog, kControlInteresting, kControlBoring, f.interest != "Interesting");
    CheckPair(dialog, kControlInside, kControlOutside, f.side != "Inside");
    SetNumber(dialog, kControlAreaValue, f.value);
    SetNumber(dialog, kControlAreaForce, f.force);
    CheckPair(dialog, kControlDefend, kControlAttack, f.unitType == "Attack");
}

bool PathDialog::Store(WindowHandle dialog) {
    PathAreaFields& f = fields;
    f.name = Plat_GetDlgItemText(dialog, kControlPathName);
    f.pathType = Checked(dialog, kControlPathKindArea) ? "Area" : "Path";
    f.interest = Checked(dialog, kControlInteresting) ? "Interesting" : "Boring";
    f.side = Checked(dialog, kControlOutside) ? "Outside" : "Inside";
    f.value = MissionEditor_ReadNumber(Plat_GetDlgItemText(dialog, kControlAreaValue), f.value);
    f.force = MissionEditor_ReadNumber(Plat_GetDlgItemText(dialog, kControlAreaForce), f.force);
    f.unitType = Checked(dialog, kControlAttack) ? "Attack" : "Defend";
    PathOptions_Apply(subject, f);
    return true;
}

bool MissionEditor_PathOptions(AiPath* path) { return Open<PathDialog>(kTemplatePathOptions, path); }

// ---- Object Settings --------------------------------------------------------------------------

ObjectSettingsValues ObjectSettings_Read(const GameObject* object) {
    ObjectSettingsValues values;
    if (!object) return values;
    if (object->label) values.label = Cut(object->label, kObjectLabelMax);
    if (IsWingman(object)) {
        const UnitProcess* unit = UnitAi(object);
        values.independence = unit ? unit->independence : object->independence;
    }
    return values;
}

bool ObjectSettings_Apply(GameObject* object, const ObjectSettingsValues& values) {
    if (!object || values.label.empty()) return false;
    object->SetLabel(Cut(values.label, kObjectLabelMax).c_str());
    // Only a wingman's field shows its independence; any other unit keeps its own.
    if (IsWingman(object)) {
        // The object keeps the word too, so an AI made for it again starts from it.
        object->independence = values.independence;
        if (UnitProcess* unit = UnitAi(object)) unit->independence = values.independence;
    }
    return true;
}

void ObjectDialog::Fill(WindowHandle dialog) {
    values = ObjectSettings_Read(subject);
    Plat_SendDlgItemMessage(dialog, kControlObjectLabel, EM_LIMITTEXT, kObjectLabelMax, 0);
    Plat_SetDlgItemText(dialog, kControlObjectLabel, values.label.c_str());
    SetNumber(dialog, kControlIndependence, values.independence);
}

bool ObjectDialog::Store(WindowHandle dialog) {
    values.label = Plat_GetDlgItemText(dialog, kControlObjectLabel);
    const std::string independence = Plat_GetDlgItemText(dialog, kControlIndependence);
    values.independence = MissionEditor_ReadNumber(independence, values.independence);
    return ObjectSettings_Apply(subject, values);
}

bool MissionEditor_ObjectSettings(GameObject* object) { return Open<ObjectDialog>(kTemplateObjectSettings, object); }
