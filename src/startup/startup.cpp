/*
 * Startup_InstallAll wires the built subsystems together in two steps. It first runs every
 * installer in kInstallers, one after another, and each fills its subsystem's seams. It then hands
 * the kMembers table to the phase-hook registry. The installers' order matters, because a later
 * one may overwrite a seam an earlier one filled, and some depend on tables an earlier one built.
 * The order of the member rows does not matter, since the registry joins them in its own table's
 * order. The seams and the registry live outside this file and are the only state the two steps
 * share.
 */
#include "startup/startup.h"

#include <cstddef>

#include "Objkr/entity.h"
#include "Schedule/schedglue.h"
#include "ai/aiinstall.h"
#include "ai/aipath.h"
#include "ai/processinstall.h"
#include "ai/scavprocess.h"
#include "missions/campaign1/misn07mission.h"
#include "missions/campaign1/misn08mission.h"
#include "missions/campaign1/misn09mission.h"
#include "missions/campaign1/misn10mission.h"
#include "missions/campaign1/misn11mission.h"
#include "missions/campaign1/misn12mission.h"
#include "missions/campaign1/misn13mission.h"
#include "missions/campaign1/misn17mission.h"
#include "missions/campaign1/misn18mission.h"
#include "missions/campaign2/misns1mission.h"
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
#include "missions/instant/inst03mission.h"
#include "missions/instant/inst4xmission.h"
#include "missions/training/tran02mission.h"
#include "missions/training/tran03mission.h"
#include "missions/training/tran04mission.h"
#include "missions/training/tran05mission.h"
#include "missions/missioninstall.h"
#include "missions/scriptstate.h"
#include "missions/selectors.h"
#include "Terrain/terramap.h"
#include "collision/collision.h"
#include "core/phasehook.h"
#include "conductor/app.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectseam.h"
#include "fun3d/scrap.h"
#include "interface/camera.h"
#include "interface/inputdevices.h"
#include "render/drawpass.h"
#include "render/billboard.h"
#include "render/graphicdriver.h"
#include "render/sky.h"
#include "render/terraindraw.h"
#include "shell/screenmode.h"
#include "shell/shelldriver.h"
#include "shell/shellinstall.h"
#include "weapons/chunkeffect.h"
#include "weapons/effects.h"
#include "weapons/explosion.h"
#include "weapons/sceneeffects.h"
#include "weapons/spriteeffects.h"
#include "weapons/weaponsinstall.h"
#include "interface/groundmarker.h"
#include "interface/hudelement.h"
#include "interface/combathud.h"
#include "interface/bettyvoice.h"
#include "interface/mappanel.h"
#include "audio/audiomessage.h"
#include "audio/audiosys.h"
#include "missions/demo/demomission.h"
#include "missions/instructional/inst01mission.h"
#include "missions/multiplayer/mult01mission.h"
#include "missions/multiplayer/multstmission.h"
#include "missions/multiplayer/multgmission.h"
#include "missions/multiplayer/mult02mission.h"
#include "missions/multiplayer/multdmmission.h"
#include "missions/campaign1/misn01mission.h"
#include "missions/campaign1/misn03mission.h"
#include "missions/campaign1/misn04mission.h"
#include "missions/campaign1/misn05mission.h"
#include "missions/campaign1/misn06mission.h"
#include "tools/debugvalues.h"
#include "tools/missioneditor.h"
#include "tools/telemetry.h"
#include "tools/tuninglist.h"
#include "tools/editterrain.h"
#include "net/nametags.h"
#include "lobby/netinstall.h"

namespace {

// Each built subsystem fills its seams, in this order (a later installer may overwrite an
// entry an earlier one filled). One installer a line: subsystems add theirs at the end.
using Installer = void (*)();
// The array takes its length from its initializer and has no terminating null entry, so the loop
// in Startup_InstallAll picks up a new line without any count to update. A subsystem's place in
// this list decides which entries it may overwrite and which it may rely on. For example,
// Net_InstallSeam sits last so that the shell's and the game keys' tables already exist when it
// runs.
const Installer kInstallers[] = {
    Objkr_InstallWorldSeam,
    Terrain_InstallSeam,
    Collision_InstallSeam,
    Render_InstallSeam,
    GameObjects_InstallSeam,
    Interface_InstallSeam,
    SaveGame_InstallSeam,
    Conductor_InstallSeam,
    Render_InstallTerrainDrawing,
    Camera_InstallSeam,
    Shell_InstallScreenModes,
    Weapons_InstallSeam,
    Render_InstallBillboards,
    TuningList_InstallSeam,  // before the display elements are built: the list stands among them
    MissionEditor_InstallSeam,  // the same for the editors
    EditTerrain_InstallSeam,
    Hud_InstallSeam,
    CombatHud_InstallSeam,
    CommandMenu_InstallSeam,
    MapPanel_InstallSeam,
    Ai_InstallSeam,
    Ai_InstallProcesses,
    Missions_InstallScripts,  // every script, the selectors last
    ScriptState_InstallSeam,
    Audio_InstallSeam,
    BettyVoice_InstallSeam,
    DebugValues_InstallSeam,
    Shell_InstallServices,
    ScheduleGlue_Install,
    Shell_InstallDriver,
    Net_InstallSeam,  // after the shell's and the game keys' tables exist
};

// The registry's members by the name the subsystem-member registration table gives them; the
// registry joins them in that table's order, so the order of these rows does not matter.
// One member a line: modules add theirs at the end.
const PhaseHookMember kMembers[] = {
    {"GameObjectPool", GameObjectPool_Member},
    {"ExplosionManager", ExplosionManager_Member},
    {"SmokeEffect", SmokeEffect_Member},
    {"DustEffect", DustEffect_Member},
    {"ChunkEffect", ChunkEffect_Member},
    {"ParticleEffect", ParticleEffect_Member},
    {"ShockWave", ShockwaveEffect_Member},
    {"GroundMarkerSprites", GroundMarker_Member},
    {"ConstructionBlobEffect", CnstBlobEffect_Member},
    {"EngineFlame", EngineFlameEffect_Member},
    {"EngineSplash", EngineSplashEffect_Member},
    {"Fireball", FireballEffect_Member},
    {"EarthquakeShake", QuakeEffect_Member},
    {"Lightning", LightningEffect_Member},
    {"AimingSight", AimSight_Member},
    {"AudioMessageQueue", AudioMessageQueue_Member},
    {"CockpitWarningVoice", CockpitWarningVoice_Member},
    {"MapBoundsAiWorld", PathWorldListener_Member},
    {"TelemetryGraph", TelemetryGraph_Member},
    {"ScrapPickup", DropoffTableHook_Member},
    {"ScrapFields", ScrapFieldHook_Member},
    {"RecycleScavengeTasks", RecycleScavengeTasks_Member},
    {"PlannerGlue", ScheduleGlue_Member},
    {"NameTags", NameTags_Member},
};

}  // namespace

// The members are registered only after the last installer has returned, so any seam a member
// reaches is already filled by then. The count passed with kMembers is computed as the array's
// byte size over one row's size; with the 24 rows shown this gives 24. A row added to the table is
// therefore counted without further change.
void Startup_InstallAll() {
    // Each of the 31 installers is called exactly once, in array order. An installer takes no
    // argument and returns nothing, so the loop checks no result and goes straight on to the next
    // one.
    for (Installer install : kInstallers) install();
    PhaseHook_SetMembers(kMembers, sizeof kMembers / sizeof kMembers[0]);
}
