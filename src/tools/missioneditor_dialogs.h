#pragma once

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
