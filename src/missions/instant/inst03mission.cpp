/*
 * Keeps objects coming back at the map's labelled paths: PlayEvent's constructor turns each label
 * into a spawn with PlayEvent_ParseLabel, and Execute builds every spawn on its first call, then
 * rebuilds any spawn its delay after its object disappears. Save writes started, the count and
 * each spawn's fields in a fixed order that Load reads back in the same order. PostLoad then maps
 * the saved handles onto the loaded objects. Inst03Mission attaches one PlayEvent to itself,
 * reusing one already among its processes.
 */
#include "missions/instant/inst03mission.h"

#include <cctype>
#include <cstring>

#include "ai/aipath.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"

namespace {

bool BeginsNoCase(const char* text, const char* prefix) {
    // If text is shorter than prefix, its terminator fails to match the prefix's next character,
    // so the loop never reads past the end of text.
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// With equal lengths the prefix match becomes a whole match: "EDGE_PATH" equals "edge_path".
bool EqualsNoCase(const char* a, const char* b) { return BeginsNoCase(a, b) && std::strlen(a) == std::strlen(b); }

// A decimal number with an optional sign and fraction, read the same whatever the locale; 0 for
// text that starts with no number.
float ParseNumber(const char* text, const char* end) {
    bool negative = false;
    // The sign is consumed either way, but only '-' makes the value negative.
    if (text < end && (*text == '-' || *text == '+')) negative = *text++ == '-';
    double value = 0.0, scale = 1.0;
    bool fraction = false;
    for (; text < end; ++text) {
        // Only the first dot starts the fraction; a second dot falls to the break and ends the
        // number.
        if (*text == '.' && !fraction) {
            fraction = true;
        } else if (*text >= '0' && *text <= '9') {
            if (fraction) {
                scale /= 10.0;
                value += (*text - '0') * scale;
            } else if (value < 1e9) {
                value = value * 10.0 + (*text - '0');
            }
        } else {
            break;
        }
    }
    return static_cast<float>(negative ? -value : value);
}

}  // namespace

bool PlayEvent_ParseLabel(const char* label, char cls[9], float* delay) {
    // On a false result cls and delay are left untouched.
    if (!label || !label[0] || EqualsNoCase(label, "edge_path") || BeginsNoCase(label, "path_")) return false;
    const char* first = std::strchr(label, '_');
    const size_t length = first ? static_cast<size_t>(first - label) : std::strlen(label);
    std::memset(cls, 0, 9);
    // The memset leaves cls terminated, whether the class name is shorter than 8 or cut at 8.
    std::memcpy(cls, label, length < 8 ? length : 8);
    float value = 0.0f;
    if (first) {
        const char* second = std::strchr(first + 1, '_');
        // For "apammo_20_1" the class is "apammo" and the text "20" between the underscores gives
        // 20; "apammo" alone gives 0, and so kPlayDefaultDelay.
        value = ParseNumber(first + 1, second ? second : first + 1 + std::strlen(first + 1));
    }
    *delay = value > 0.0f ? value : kPlayDefaultDelay;
    return true;
}

// ---- the event ----------------------------------------------------------------------------

PlayEvent::PlayEvent() {
    for (const AiPath* path : AiPaths()) {
        if (static_cast<int>(spawns.size()) >= kPlaySpawnMax) break;
        if (!path->HasLabel()) continue;
        PlaySpawn spawn;
        if (!PlayEvent_ParseLabel(path->label.c_str(), spawn.cls, &spawn.delay)) continue;
        // The path array holds kPathField+1 zeroed bytes, so a label kPathField characters or
        // longer still ends with a terminator.
        std::strncpy(spawn.path, path->label.c_str(), kPathField);
        spawns.push_back(spawn);
    }
}

const FactoryReg* PlayEvent::GetFactory() const { return Factory_Find("PlayEvent"); }

void PlayEvent::Build(PlaySpawn& spawn) {
    spawn.handle = BuildObject(spawn.cls, 0, spawn.path);
    spawn.waiting = false;
}

void PlayEvent::Execute() {
    if (!started) {
        started = true;
        // The first call only builds; nothing is checked for being gone until the next call.
        for (PlaySpawn& spawn : spawns) Build(spawn);
        return;
    }
    const float now = Clock_GetTime();
    for (PlaySpawn& spawn : spawns) {
        if (spawn.waiting) {
            if (now >= spawn.respawnTime) Build(spawn);
        } else if (!GameObject::FromHandle(spawn.handle)) {
            // The delay counts from the frame in which the object is first found missing.
            spawn.waiting = true;
            spawn.respawnTime = now + spawn.delay;
        }
    }
}

bool PlayEvent::Save(FILE* stream) {
    int32_t count = static_cast<int32_t>(spawns.size());
    if (!AiProcess::Save(stream) || !Field_WriteBool(stream, &started, 1, "started") ||
        !Field_WriteInt(stream, count, "count"))
        return false;
    for (PlaySpawn& spawn : spawns) {
        if (!Field_WriteInt(stream, &spawn.handle, 4, "handle") ||
            !Field_WriteFloat(stream, spawn.respawnTime, "respawnTime") ||
            !Field_WriteFloat(stream, spawn.delay, "delay") ||
            !Field_WriteString(stream, spawn.path, kPathField, "path") ||
            !Field_WriteString(stream, spawn.cls, 8, "odf") || !Field_WriteBool(stream, &spawn.waiting, 1, "waiting"))
            return false;
    }
    return true;
}

bool PlayEvent::Load() {
    int32_t count = 0;
    if (!AiProcess::Load() || !Field_ReadBool("started", &started, 1) || !Field_ReadInt("count", &count)) return false;
    // A negative count, or one over kPlaySpawnMax, is refused before anything is allocated.
    if (count < 0 || count > kPlaySpawnMax) return false;
    std::vector<PlaySpawn> loaded(static_cast<size_t>(count));
    for (PlaySpawn& spawn : loaded) {
        if (!Field_ReadInt("handle", &spawn.handle, 4) || !Field_ReadFloat("respawnTime", &spawn.respawnTime, 4) ||
            !Field_ReadFloat("delay", &spawn.delay, 4) || !Field_ReadString("path", spawn.path, kPathField) ||
            !Field_ReadString("odf", spawn.cls, 8) || !Field_ReadBool("waiting", &spawn.waiting, 1))
            return false;
        // Terminators are forced after reading, since a read may fill the whole field.
        spawn.path[kPathField] = 0;
        spawn.cls[8] = 0;
    }
    // The spawns are replaced only after every record has been read, so a failed load keeps the
    // old list.
    spawns = std::move(loaded);
    return true;
}

bool PlayEvent::PostLoad() {
    // The saved values are replaced with handles resolved through Field_ResolveHandle.
    for (PlaySpawn& spawn : spawns) spawn.handle = Field_ResolveHandle(spawn.handle);
    return AiProcess::PostLoad();
}

// ---- the mission --------------------------------------------------------------------------

const FactoryReg* Inst03Mission::GetFactory() const { return Factory_Find("Inst03Mission"); }

void Inst03Mission::Execute() {
    // After a load the pointer is null, so the event is searched for among the processes; if
    // several match, the last one is used.
    if (!event) {
        for (AiProcess* process : processes)
            if (auto* found = dynamic_cast<PlayEvent*>(process)) event = found;
    }
    if (!event) {
        event = new PlayEvent;
        event->Attach(this, nullptr);
    }
    AiMission::Execute();
}

void Missions_InstallPlay() {
    Registration_SetCreate("PlayEvent", []() -> sObject* { return new PlayEvent; });
    Registration_SetCreate("Inst03Mission", []() -> sObject* { return new Inst03Mission; });
}
