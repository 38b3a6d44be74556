// The base of every mission script.
//
// A script keeps its whole state in five fixed arrays of its own object: flags ("b_array", one
// byte each), deadlines and distances ("f_array", floats), the objects it tracks ("h_array",
// object handles), the paths it follows ("p_array", one pointer field per path) and counters
// ("i_array", ints). A saved game carries them in that order ahead of the base mission's
// section; a mission file carries only the base section, and loading one sets the arrays to
// their defaults and runs the script's own set-up.
//
// Each frame the base mission's step runs first, then the script's Step; once the base step has
// set the end state the script's Step runs no more, not even in that frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "ai/aimission.h"

class AiPath;

// A deadline or a distance that is not armed.
constexpr float kScriptNotArmed = 99999.0f;

// The flag word the scripts set to let the player use the satellite view from the command menu
// (0: not offered). It lives as long as the script that set it: a new script starts with it
// clear, and it clears when the script goes.
extern uint32_t Mission_SatelliteFlag;
// The flag word a script sets to show the icons of the player's own units on the radar in grey
// instead of green (0: green). It lives as the satellite flag does.
extern uint32_t Mission_RadarGreyFlag;

class ScriptMission : public AiMission {
public:
    ScriptMission();
    ~ScriptMission() override;

    // Saved game: the five arrays, then the base section. Mission file: the defaults and the
    // script's set-up, then the base section.
    bool Load() override;
    // Saved game: each handle of "h_array" becomes the handle of the live object it named (0
    // when the object is gone), slots kept by KeepSlot excepted; then the base.
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    // The base step, then the script's Step unless the base step set the end state.
    void Execute() override;

    std::span<const bool> Flags() const { return flags_; }
    std::span<const float> Floats() const { return floats_; }
    std::span<const uint32_t> Handles() const { return handles_; }
    std::span<AiPath* const> Paths() const { return paths_; }
    std::span<const int32_t> Ints() const { return ints_; }

protected:
    // The script's arrays: its constructor calls this once with its own members (an empty span
    // for an array it does not keep), then Reset. The lengths are fixed from then on.
    void UseArrays(std::span<bool> flags, std::span<float> floats, std::span<uint32_t> handles,
                   std::span<AiPath*> paths, std::span<int32_t> ints);
    // The "h_array" slot holds no handle (a voice id): the fix-up after a load leaves it alone.
    void KeepSlot(size_t index);
    // The defaults (flags, handles, paths and ints 0, every float kScriptNotArmed), then Setup.
    void Reset();
    // The script's own set-up after the defaults.
    virtual void Setup() {}
    // The script's own step.
    virtual void Step() {}

private:
    std::span<bool> flags_;
    std::span<float> floats_;
    std::span<uint32_t> handles_;
    std::span<AiPath*> paths_;
    std::span<int32_t> ints_;
    std::vector<bool> kept_;  // by "h_array" slot
};
