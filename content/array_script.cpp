/*
 * Registers factory entries for a test mission script and its event process and sets up the
 * script's state arrays and counters. The event's count goes through the field archive in the same
 * order on load and save. WriteArrayScriptMission loads a mission, saves it as a text mission
 * file, then rewrites that text so the mission section names ArrayScript.
 */
#include "array_script.h"

#include <fstream>
#include <iterator>

#include "ai/aimission.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "conductor/savegame.h"
#include "core/savegame.h"

namespace content {

namespace {

// ArrayScript_Register checks Factory_Find first, so repeated calls add each entry at most once.
FactoryReg g_scriptReg{"ArrayScript", 0, []() -> sObject* { return new ArrayScript; }};
FactoryReg g_eventReg{"ArrayEvent", 0, []() -> sObject* { return new ArrayEvent; }};

}  // namespace

ArrayScript::ArrayScript() {
    UseArrays(flags, floats, handles, paths, ints);
    KeepSlot(kVoiceSlot);
    Reset();
}

const FactoryReg* ArrayScript::GetFactory() const { return &g_scriptReg; }

void ArrayScript::Setup() {
    ++setups;
    floats[1] = 40.0f;
    ints[0] = 1;
}

void ArrayScript::Step() {
    ++steps;
    eventsSeen = 0;
    // eventsSeen is rebuilt every frame from the ArrayEvent processes alone; with none present it
    // is 0.
    for (AiProcess* process : processes)
        if (auto* event = dynamic_cast<ArrayEvent*>(process)) eventsSeen += event->count;
}

// Base fields come first and count after, the same order Save writes them; a failure in either
// makes the call false.
bool ArrayEvent::Load() { return AiProcess::Load() && Field_ReadInt("count", &count); }

bool ArrayEvent::Save(FILE* stream) { return AiProcess::Save(stream) && Field_WriteInt(stream, count, "count"); }

const FactoryReg* ArrayEvent::GetFactory() const { return &g_eventReg; }

void ArrayScript_Register() {
    if (Factory_Find(g_scriptReg.name) != &g_scriptReg) Factory_Register(&g_scriptReg);
    if (Factory_Find(g_eventReg.name) != &g_eventReg) Factory_Register(&g_eventReg);
}

bool WriteArrayScriptMission(const char* mission, const std::string& path, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!SaveGame_Load(mission)) return fail(std::string("cannot load ") + mission);
    const AiMission* current = AiMission::GetCurrent();
    if (!current || !current->GetFactory()) return fail(std::string(mission) + " runs no mission");
    SaveGame_SetMissionFile(true);
    Field_SetBinary(false);
    const bool written = SaveGame_Write(path.c_str(), 0);
    // The mission-file flag is cleared before the result is checked, so a failed write also leaves
    // it off.
    SaveGame_SetMissionFile(false);
    if (!written) return fail("cannot write " + path);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The mission section's class name, just ahead of its save id.
    const std::string from = std::string("\r\nname = ") + current->GetFactory()->name + "\r\nsObject";
    const size_t at = text.find(from);
    if (at == std::string::npos) return fail("no mission section in " + path);
    // Only the first match is replaced, and the save id that follows it stays as it was.
    text.replace(at, from.size(), "\r\nname = ArrayScript\r\nsObject");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.flush() ? true : fail("cannot write " + path);
}

}  // namespace content
