#include "missions/scriptmission.h"

#include <algorithm>

#include "ai/aipath.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/savegame.h"
#include "missions/scriptcamera.h"
#include "platform/statereset.h"

uint32_t Mission_SatelliteFlag = 0;
uint32_t Mission_RadarGreyFlag = 0;

// The script camera's motion names a path of the map: it never outlives the script.
ScriptMission::ScriptMission() {
    Mission_SatelliteFlag = 0;
    Mission_RadarGreyFlag = 0;
    ScriptCamera_Reset();
}

ScriptMission::~ScriptMission() {
    Mission_SatelliteFlag = 0;
    Mission_RadarGreyFlag = 0;
    ScriptCamera_Reset();
}

void ScriptMission::UseArrays(std::span<bool> flags, std::span<float> floats, std::span<uint32_t> handles,
                              std::span<AiPath*> paths, std::span<int32_t> ints) {
    flags_ = flags;
    floats_ = floats;
    handles_ = handles;
    paths_ = paths;
    ints_ = ints;
    kept_.assign(handles.size(), false);
}

void ScriptMission::KeepSlot(size_t index) {
    if (index < kept_.size()) kept_[index] = true;
}

void ScriptMission::Reset() {
    std::fill(flags_.begin(), flags_.end(), false);
    std::fill(floats_.begin(), floats_.end(), kScriptNotArmed);
    std::fill(handles_.begin(), handles_.end(), 0u);
    std::fill(paths_.begin(), paths_.end(), nullptr);
    std::fill(ints_.begin(), ints_.end(), 0);
    Setup();
}

bool ScriptMission::Save(FILE* stream) {
    if (!SaveGame_IsMissionFile()) {
        // The flags as bytes of 0 and 1 whatever the compiler keeps in a bool.
        std::vector<uint8_t> bytes(flags_.size() + 1);
        for (size_t k = 0; k < flags_.size(); ++k) bytes[k] = flags_[k] ? 1 : 0;
        if (!Field_WriteBool(stream, bytes.data(), flags_.size(), "b_array") ||
            !Field_WriteFloat(stream, floats_.data(), floats_.size_bytes(), "f_array") ||
            !Field_WriteInt(stream, handles_.data(), handles_.size_bytes(), "h_array"))
            return false;
        for (AiPath* path : paths_)
            if (!Field_WritePointer(stream, path, "p_array")) return false;
        if (!Field_WriteInt(stream, ints_.data(), ints_.size_bytes(), "i_array")) return false;
    }
    return AiMission::Save(stream);
}

bool ScriptMission::Load() {
    if (SaveGame_IsMissionFile()) {
        Reset();
        return AiMission::Load();
    }
    std::vector<uint8_t> bytes(flags_.size() + 1);
    if (!Field_ReadBool("b_array", bytes.data(), flags_.size())) return false;
    for (size_t k = 0; k < flags_.size(); ++k) flags_[k] = bytes[k] != 0;
    if (!Field_ReadFloat("f_array", floats_.data(), floats_.size_bytes()) ||
        !Field_ReadInt("h_array", handles_.data(), handles_.size_bytes()))
        return false;
    // The paths are read after the mission: each field holds its path's save id until the
    // pointer fix-up that follows the paths' section puts the live path (or null) in its place.
    for (AiPath*& path : paths_)
        if (!Field_ReadPointerFixup("p_array", &path, FixupKind::Path, "mission p_array")) return false;
    return Field_ReadInt("i_array", ints_.data(), ints_.size_bytes()) && AiMission::Load();
}

bool ScriptMission::PostLoad() {
    if (!SaveGame_IsMissionFile()) {
        for (size_t k = 0; k < handles_.size(); ++k)
            if (!kept_[k]) handles_[k] = Field_ResolveHandle(handles_[k]);
    }
    return AiMission::PostLoad();
}

void ScriptMission::Execute() {
    AiMission::Execute();
    if (EndStateSet()) return;
    Step();
}

namespace {
// The map and radar flags a mission's script sets.
void MissionFlagsStart() {
    Mission_SatelliteFlag = 0;
    Mission_RadarGreyFlag = 0;
}
}  // namespace
GV_STATE_RESET(State, MissionFlagsStart);
