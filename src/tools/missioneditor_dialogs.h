#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ai/aoi.h"
#include "platform/window.h"

// The mission editor's two modal dialogs. Each releases the mouse before it opens and captures it
// again after it closes; while one is open only the editor's own input waits.

class AiPath;
class GameObject;

// "Path Options" over a path and its area of interest. True when OK applied the dialog's values;
// Cancel changes nothing.
bool MissionEditor_PathOptions(AiPath* path);

// "Object Settings": the object's label and a wingman's independence. True when OK stored them;
// Cancel, or OK with an empty label, changes nothing.
bool MissionEditor_ObjectSettings(GameObject* object);

// ---- what the dialogs show and store --------------------------------------------------------
// The longest texts kept; longer input is cut.
constexpr size_t kPathNameMax = 39;
constexpr size_t kObjectLabelMax = 45;

// The Path Options values (filled by MissionEditor_ReadPathArea) go back to the path: "Attack"
// adds 100 to the force, the path takes the name (cut; an empty one keeps the old name), its area
// is made, changed or deleted, and the AI's area tables are rebuilt for their next reader.
void PathOptions_Apply(AiPath* path, PathAreaFields& fields);

struct ObjectSettingsValues {
    std::string label;         // "" for an object without a label of its own
    int32_t independence = 0;  // a wingman's; 0 for every other object
};
ObjectSettingsValues ObjectSettings_Read(const GameObject* object);
// Stores the label (cut) and, for a wingman, the independence in the object and its unit AI.
// False, with nothing changed, for an empty label.
bool ObjectSettings_Apply(GameObject* object, const ObjectSettingsValues& values);

// The number an edit holds, or the old value when its text is not a whole number.
int32_t MissionEditor_ReadNumber(const std::string& text, int32_t old);
