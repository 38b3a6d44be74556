// The seven fields a turret tank saves ahead of the hover craft's, for the tests that feed a
// load the turret tank's part of the saved form alone.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/fieldarchive.h"

// Every field zero but the deploy state (whatever number is given, in range or not).
inline bool WriteTurretTankFields(FILE* f, int32_t deployState) {
    const float z = 0.0f;
    const bool b = false;
    return Field_WriteFloat(f, z, "undeffloat") && Field_WriteFloat(f, z, "undeffloat") &&
           Field_WriteFloat(f, z, "undeffloat") && Field_WriteFloat(f, z, "undeffloat") &&
           Field_WriteBytes(f, &deployState, sizeof deployState, "undefraw") &&
           Field_WriteFloat(f, z, "undeffloat") && Field_WriteBool(f, b, "undefbool");
}
