#include "tools/missioneditor_dialogs.h"

// PENDING(13.120) the dialogs are not built yet: both behave as a cancel.
bool MissionEditor_PathOptions(AiPath*) { return false; }
bool MissionEditor_ObjectSettings(GameObject*) { return false; }
