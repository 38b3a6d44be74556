// The mission section of saved games and mission files is outside input: any bytes, in either
// form, must load cleanly or fail cleanly, and whatever loads must save and tear down without
// touching memory it does not own.
//
// Input: a flags byte (bit 0 binary form, bit 1 a mission file), then the section. Among the
// processes read are the planner's send-point finder's records ("row", "col", "i", "n",
// "sendPoints"), and the script base reads the test script's five state arrays and its event
// process; the instant-action, play and training scripts read their own sections (the play
// script's event with its spawns), and so do the campaign scripts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_scratch.h"
#include "platform/paths.h"
#include "Schedule/sendpoints.h"
#include "ai/aiinstall.h"
#include "ai/aimission.h"
#include "ai/aiprocess.h"
#include "ai/processinstall.h"
#include "ai/unitprocess.h"
#include "array_script.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "missions/instant/inst03mission.h"
#include "missions/instant/inst4xmission.h"
#include "missions/training/tran02mission.h"
#include "missions/training/tran03mission.h"
#include "missions/training/tran04mission.h"
#include "fun3d/aicmdinfo.h"
#include "missions/campaign1/misn01mission.h"
#include "missions/campaign1/misn03mission.h"
#include "missions/campaign1/misn04mission.h"
#include "missions/campaign1/misn05mission.h"
#include "missions/campaign1/misn06mission.h"
#include "missions/campaign1/tran05mission.h"
#include "missions/campaign1/misn07mission.h"
#include "missions/campaign1/misn17mission.h"
#include "missions/campaign1/misn18mission.h"
#include "missions/campaign2/misns1mission.h"
#include "missions/campaign1/misn08mission.h"
#include "missions/campaign1/misn09mission.h"
#include "missions/campaign1/misn10mission.h"
#include "missions/campaign1/misn11mission.h"
#include "missions/campaign1/misn12mission.h"
#include "missions/campaign1/misn13mission.h"
#include "missions/campaign2/misns2mission.h"
#include "missions/campaign2/misns3mission.h"
#include "missions/campaign2/misns4mission.h"
#include "missions/campaign2/misns5mission.h"
#include "missions/campaign2/misns6mission.h"
#include "missions/campaign2/misns7mission.h"
#include "missions/campaign2/misns8mission.h"
#include "missions/campaign1/misn14mission.h"
#include "missions/campaign1/misn15mission.h"
#include "missions/campaign1/misn16mission.h"

namespace {

// A process carrying a command record in the saved form game objects use, so that the
// records behind processes are read as the game reads them.
class FuzzProcess : public AiProcess {
public:
    bool Load() override {
        uint8_t what[4] = {};
        return AiProcess::Load() && Field_ReadInt("priority", &command.priority) && Field_ReadBytes("what", what, 4) &&
               Field_ReadInt("who", &command.who, 4) &&
               Field_ReadPointerFixup("where", &command.where, FixupKind::Path, "AiCmdInfo where") &&
               Field_ReadInt("param", &command.param);
    }
    bool Save(FILE* stream) override {
        uint8_t what[4] = {};
        return AiProcess::Save(stream) && Field_WriteInt(stream, command.priority, "priority") &&
               Field_WriteBytes(stream, what, 4, "what") && Field_WriteInt(stream, &command.who, 4, "who") &&
               Field_WritePointer(stream, nullptr, "where") && Field_WriteInt(stream, command.param, "param");
    }
    const FactoryReg* GetFactory() const override;
    void Execute() override {}
    AiCmdInfo command{};
};

FactoryReg g_fuzzProcess{"FuzzProcess", 0, []() -> sObject* { return new FuzzProcess; }};
const FactoryReg* FuzzProcess::GetFactory() const { return &g_fuzzProcess; }

// A unit process with every state handler and the enemy check, as the unit kinds derive it.
class FuzzCraft : public CraftProcess {
public:
    const FactoryReg* GetFactory() const override;
};
FactoryReg g_fuzzCraft{"FuzzCraft", 0, []() -> sObject* { return new FuzzCraft; }};
const FactoryReg* FuzzCraft::GetFactory() const { return &g_fuzzCraft; }

bool Init() {
    // What the game writes on the way (the file cache's log of missing names) goes to a scratch
    // folder under $TMPDIR, not into the working folder.
    Plat_SetProfileDir(FuzzScratchDir("mission"));
    Registration_Init();
    Ai_InstallSeam();
    Ai_InstallProcesses();  // "UserProcess" and "NetProcess"
    SendPoints_Register();  // "FindSendPoints"
    Factory_Register(&g_fuzzProcess);
    Factory_Register(&g_fuzzCraft);
    content::ArrayScript_Register();
    // The campaign scripts whose saved games are among the seeds.
    Missions_InstallMisn01();
    Missions_InstallTran05();
    Missions_InstallMisn03();
    Missions_InstallMisn04();
    Missions_InstallMisn05();
    Missions_InstallMisn06();
    Missions_InstallInstantAction();
    Missions_InstallPlay();
    Missions_InstallTran02();
    Missions_InstallTran03();
    Missions_InstallTran04();
    Missions_InstallMisn07();
    Missions_InstallMisn08();
    Missions_InstallMisn09();
    Missions_InstallMisn10();
    Missions_InstallMisn11();
    Missions_InstallMisn12();
    Missions_InstallMisn13();
    Missions_InstallMisn17();
    Missions_InstallMisn18();
    Missions_InstallMisns1();
    Missions_InstallMisns2();
    Missions_InstallMisns3();
    Missions_InstallMisns4();
    Missions_InstallMisns5();
    Missions_InstallMisns6();
    Missions_InstallMisns7();
    Missions_InstallMisns8();
    Missions_InstallMisn14();
    Missions_InstallMisn15();
    Missions_InstallMisn16();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Init();
    static FILE* sink = std::fopen("/dev/null", "wb");
    (void)ready;
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    // The section gets a buffer of its own exact size, so that any read past it is caught.
    std::vector<char> stream(data + 1, data + size);
    Field_SetBinary(flags & 1);
    Field_SetVersion(kSaveVersionCurrent);
    SaveGame_SetMissionFile(flags & 2);
    Field_BeginRead(stream.data(), stream.size());
    const bool loaded = Mission_LoadSaved();
    Field_EndRead();
    // A fix-up that names the wrong kind fails as a damaged section does: nothing is resolved,
    // and the queued fields are taken back before the mission goes.
    if (loaded && Field_ResolvePointers()) {
        Mission_StartAfterLoad();
        Field_ResetSaveIds();
        if (sink) Mission_SaveCurrent(sink);
        Field_ResetSaveIds();
    } else {
        Field_ClearUnresolved();
        Field_DiscardFixups();
    }
    Mission_Shutdown();
    Field_SetBinary(false);
    SaveGame_SetMissionFile(false);
    return 0;
}
