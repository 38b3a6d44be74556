#include "tools/editors.h"

#include "core/seams/tools.h"
#include "tools/editterrain.h"
#include "tools/missioneditor.h"

void Editors_InstallToolsSeam() {
    ToolsSeam& tools = Seam_Tools();
    tools.editorIsOn = [] { return EditTerrain_IsOn() || MissionEditor_IsOn(); };
    tools.editorLeave = [] {
        if (EditTerrain_IsOn()) EditTerrain_Leave();
        MissionEditor_Leave();
    };
}
