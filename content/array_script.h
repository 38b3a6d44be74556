// A mission script with every kind of state array and no behaviour of its own, with an event
// process beside it: what the tests and the mission and saved-game fuzz targets reach the script
// base through. Its class names are not in the program's registry; ArrayScript_Register adds
// them (after Registration_Init, which empties the registry).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ai/aiprocess.h"
#include "missions/scriptmission.h"

namespace content {

class ArrayScript : public ScriptMission {
public:
    static constexpr size_t kVoiceSlot = 3;  // "h_array" slot 3 holds a voice id

    ArrayScript();
    const FactoryReg* GetFactory() const override;

    bool flags[4] = {};
    float floats[3] = {};
    uint32_t handles[4] = {};
    AiPath* paths[2] = {};
    int32_t ints[2] = {};

    // Not saved: the frames its Step ran, and what the event processes had counted when it last ran.
    int steps = 0;
    int32_t eventsSeen = -1;
    int setups = 0;

protected:
    // Its own set-up: a course radius of 40 m and stage 1.
    void Setup() override;
    void Step() override;
};

// An event process (it belongs to the mission and to no object) that counts the frames it ran.
class ArrayEvent : public AiProcess {
public:
    bool Load() override;
    bool Save(FILE* stream) override;
    const FactoryReg* GetFactory() const override;
    void Execute() override { ++count; }
    int32_t count = 0;
};

// Adds "ArrayScript" and "ArrayEvent" to the named-factory registry unless they are there.
void ArrayScript_Register();

// Over a headless world: loads the mission file and writes it again at path as a text mission
// file that names ArrayScript as its mission's class. False with a reason when it cannot.
bool WriteArrayScriptMission(const char* mission, const std::string& path, std::string* error);

}  // namespace content
