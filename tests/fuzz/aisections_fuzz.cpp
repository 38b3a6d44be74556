// The AI's map and task sections of saved games and mission files are outside input: any bytes,
// in either form, must load cleanly or fail cleanly, and whatever loads must rebuild its grids,
// step, save and tear down without touching memory it does not own.
//
// Input: a flags byte (bit 0 binary form), then the sections in file order: "[AOIs]",
// "[AiPaths]", "[AiTasks]". The play script's event reads the loaded paths' labels as spawns.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/aiinstall.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/unittask.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "missions/instant/inst03mission.h"

namespace {

bool Init() {
    Registration_Init();
    Ai_InstallSeam();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Init();
    static FILE* sink = std::fopen("/dev/null", "wb");
    (void)ready;
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    // The sections get a buffer of their own exact size, so that any read past it is caught.
    std::vector<char> stream(data + 1, data + size);
    Field_SetBinary(flags & 1);
    Field_SetVersion(kSaveVersionCurrent);
    Field_BeginRead(stream.data(), stream.size());
    const bool loaded = AOIs_Load() && AiPaths_Load() && AiTasks_Load();
    Field_EndRead();
    if (loaded && Field_ResolvePointers()) {
        AiTasks_PostLoad();
        // Every label the play script would take for a spawn: at most its limit, each with a
        // class of at most 8 characters and a delay above 0.
        {
            PlayEvent event;
            if (event.spawns.size() > size_t(kPlaySpawnMax)) __builtin_trap();
            for (const PlaySpawn& spawn : event.spawns)
                if (std::strlen(spawn.cls) > 8 || !(spawn.delay > 0.0f)) __builtin_trap();
        }
        AOI_SetupGrid(0, 0, 256, 8, 8);
        for (int32_t team = 0; team < kAoiTeams; ++team) {
            AOI_GetValueGrid(team, true);
            AOI_GetForceGrid(team);
        }
        for (AiTask* task : std::vector<AiTask*>(AiTasks()))
            if (auto* unit = dynamic_cast<UnitTask*>(task)) unit->Update();
        Field_ResetSaveIds();
        if (sink) {
            AOIs_Save(sink);
            AiPaths_Save(sink);
            AiTasks_Save(sink);
        }
        Field_ResetSaveIds();
    } else {
        Field_ClearUnresolved();
        Field_DiscardFixups();
    }
    AiTasks_Clear();
    AOI_Clear();
    AiPaths_DeleteAll();
    Field_SetBinary(false);
    return 0;
}
