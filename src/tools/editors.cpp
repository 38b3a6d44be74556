/*
 * Reports whether either editor is on and leaves both together.
 */
#include "tools/editors.h"

#include "tools/editterrain.h"
#include "tools/missioneditor.h"

bool Editors_IsOn() { return EditTerrain_IsOn() || MissionEditor_IsOn(); }

void Editors_Leave() {
    if (EditTerrain_IsOn()) EditTerrain_Leave();
    MissionEditor_Leave();
}
