#include "support/state_reset.h"

#include <algorithm>
#include <iterator>

#include "missions/instant/inst4xmission.h"
#include "missions/scriptcamera.h"
#include "missions/scriptevents.h"
#include "missions/scriptmission.h"
#include "missions/scriptstate.h"
#include "missions/services.h"
#include "lobby/connectscreen.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "lobby/netinstall.h"

#include "Terrain/terraintex.h"
#include "Terrain/terrenv.h"
#include "collision/colshape.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/configfile.h"
#include "core/datafile.h"
#include "core/debug.h"
#include "core/fixup.h"
#include "core/game.h"
#include "core/gamesettings.h"
#include "core/paramfile.h"
#include "core/savegame.h"
#include "core/seams/registry.h"
#include "core/seams/shell.h"
#include "core/shake.h"
#include "core/sysprobe.h"
#include "core/textentry.h"
#include "fun3d/building.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/listedobject.h"
#include "fun3d/spawnlist.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "fun3d/craftservices.h"
#include "fun3d/objectnet.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/powerup.h"
#include "fun3d/particlebuffer.h"
#include "fun3d/proginput.h"
#include "fun3d/producer.h"
#include "fun3d/scrap.h"
#include "fun3d/visibility.h"
#include "interface/camera.h"
#include "interface/hudelement.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/objload.h"
#include "Objkr/rendersettings.h"
#include "core/playerdef.h"
#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/dialog.h"
#include "platform/document.h"
#include "platform/draw.h"
#include "platform/durable.h"
#include "platform/exit.h"
#include "platform/filedialog.h"
#include "platform/gpu_recording.h"
#include "platform/msgbox.h"
#include "platform/netlib/netlib.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "render/billboard.h"
#include "render/blit.h"
#include "render/clip.h"
#include "render/d3dbatch.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "render/groundsprite.h"
#include "render/light.h"
#include "render/raster.h"
#include "render/renderqueue.h"
#include "render/sky.h"
#include "render/terraindraw.h"
#include "render/renderstats.h"
#include "render/sprite.h"
#include "render/texcache.h"
#include "shell/screenmode.h"
#include "shell/shellbitmap.h"
#include "shell/loading.h"
#include "shell/messagewindow.h"
#include "shell/shellservices.h"
#include "shell/shelldriver.h"
#include "shell/hubmenus.h"
#include "shell/optionscreens.h"
#include "tools/debugvalues.h"
#include "tools/missioneditor.h"
#include "tools/telemetry.h"
#include "tools/tuninglist.h"
#include "tools/editterrain.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/avoidance.h"
#include "ai/avoidsettings.h"
#include "ai/neighbourgrid.h"
#include "ai/attacktask.h"
#include "ai/followtask.h"
#include "ai/scavprocess.h"
#include "ai/unittask.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/supportprocess.h"
#include "ai/pathgrid.h"
#include "ai/pathregions.h"
#include "ai/pathplanner.h"
#include "weapons/bullet.h"
#include "weapons/ordnance.h"
#include "platform/random.h"
#include "weapons/chunkeffect.h"
#include "weapons/effects.h"
#include "weapons/explosion.h"
#include "weapons/launcher.h"
#include "weapons/sceneeffects.h"
#include "weapons/spriteeffects.h"
#include "weapons/weapon.h"
#include "audio/audiosys.h"
#include "audio/radiovoice.h"
#include "audio/audiomessage.h"
#include "audio/cdaudio.h"
#include "audio/movie.h"
#include "platform/media.h"
#include "platform/movie.h"
#include "interface/bettyvoice.h"
#include "core/drdebug.h"
#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/basebuild.h"
#include "Schedule/schedglue.h"
#include "Schedule/grassfire.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/regionlabel.h"

// The modules whose whole state their own interface reaches: the fixture holds their resets, so
// the game carries none.

void ResetTerrainForTest() {
    // No map loaded: a map left by an earlier test would size the object grid and the bounds.
    Terrain_FreeAll();
    TerrainBounds = TerrainBoundsInfo{};
    // Nor its zones or base height (what the shadow pattern keeps to).
    for (auto& row : ZoneMap)
        for (uint8_t& zone : row) zone = kNoZone;
    Terrain_SetBaseHeight(0);
}

void ResetAvoidanceForTest() {
    Avoidance_DestroyGrid();
    Avoidance_ClearStuckPairs();
    Avoidance_ResetConfig();
}

void ResetPathRegionsForTest() {
    PathPlanner_FreeSectors();
    PathPlanner_SetRegionPoolLimit(0);
    PathPlanner_ResetIds();
}

void ResetSmokeForTest() {
    EffectList::Clear();
    for (ParticleKind*& k : Smoke_Effect().kinds) k = nullptr;
    HoverDust_Clear();
    HoverDust_Timing() = HoverDustTiming{};
}

void ResetSpriteEffectsForTest() {
    CnstBlob_Effect().Clear();
    EngineFlame_Effect().Clear();
    EngineSplash_Effect().Clear();
    Fireball_Effect().Clear();
    Fireball_Effect().ForgetTrail();
    Particle_Effect().Clear();
    Shockwave_Effect().Clear();
}

namespace {

// The hardware's light measures, taken from the shade tables at each hardware scene's start.
void ResetHardwareLight() {
    HardwareFullLight = 1.0f;
    std::fill(std::begin(HardwareFogShare), std::end(HardwareFogShare), 0.0f);
}

// No debris, quake or lightning left running.
void ResetSceneEffects() {
    Chunk_Effect().Forget();
    Quake_Effect().magnitude = 0.0f;
    Quake_Effect().rumble = nullptr;
    Lightning_Effect().Forget();
}

// The map and radar flags a mission's script sets.
void ResetMissionFlags() {
    Mission_SatelliteFlag = 0;
    Mission_RadarGreyFlag = 0;
}

}  // namespace

void ResetProgramStateForTest() {
    // The sound layer closed, its queues empty (before the tables go back).
    BettyVoice_Reset();
    AudioMessage_Reset();
    RadioVoice_Reset();
    AudioSys_Reset();
    Movie_Reset();
    PlatMovie_Reset();
    CDAudio_Reset();
    PlatMedia_Reset();
    PlatSound_KeepRecord(true);
    // Every function table back to its stand-ins.
    Seams_ResetAll();
    PlayerDef_Free();
    Objkr_ResetServices();
    ObjLoad_ResetServices();
    Shake_SetServices(nullptr);
    Render_SetHardware2DTwins(nullptr);
    Render_SetRasteriserLookup(nullptr);
    Collision_SetFaceReader(nullptr);
    DataFile_SetLoader(nullptr);
    Cfg_Forget();  // the settings file held, and a miss remembered, came through the old loader
    Field_SetHandleFinder(nullptr);

    // The platform's hooks, fault injection and records.
    Plat_SetExitHook(nullptr);
    Plat_SetClockSource(nullptr);
    Clock_Clear();  // the game clock too, which the platform clock drives
    Plat_SetMessageBoxPolicy(nullptr);
    Plat_ClearMessageBoxLog();
    Plat_ClearOpenedDocuments();
    Plat_KeepDebugOutputRecord(false);
    Plat_ClearDebugOutputRecord();
    Plat_FailAllocationsOfSize(0, 0);
    Plat_DialogReset();
    Plat_DrawReset();
    Plat_SetFileObserver(nullptr);
    TexCache_FailNextAllocations(0);

    // Module settings, counters and caches.
    Diagnostics_Reset();
    DebugScreen_Reset();
    CmdLine_ResetGlobals();
    IParse_ResetId();
    Field_ResetSaveIds();
    Field_DiscardFixups();
    Shake_Reset();
    RandomTable_SetIndex(0);  // the shared random table's cursor starts a program at 0
    Random_Seed(1);           // and the generator as a program starts, before any seeding
    ProgramInput_Reset();
    InputMap_ForgetDisabledDevices();
    Craft_ResetList();
    Craft_ResetServices();
    PowerUp_ResetServices();
    Person_ResetServices();
    ObjectNet_Reset();
    GameObject_NotMadeReset();
    GameObject_ListChanged();  // the listed marks are made again at the next question
    Net_Reset();
    NetLib().setTraceHook(nullptr);
    Lobby_Reset();
    LobbyClient_Reset();
    LobbyCommands_Reset();
    LobbySettings_Reset();
    LobbyPopups_Reset();
    ParticleBuffer_Clear();
    ParticleKind_ResetCraftSmoke();
    ObjectSensor_ResetList();
    BuildingKinds_Reset();
    SpawnList_Reset();
    Producer_Reset();
    Scrap_Reset();
    Building_ObjectsChanged() = false;
    EntityCaches_ResetAll();
    Classfnc_ResetOwners();
    Classfnc_ResetLists();
    RenderQueue_Reset();
    TerrainEnv_Reset();
    TerrainTex_Reset();
    TerrainDraw_Reset();
    Sky_Reset();
    Raster_PixelDouble = 0;  // the terrain drawing mode sets it
    DisplayMode_Reset();
    TexCache_ResetStats();
    SaveGame_ResetGlobals();
    Game_Globals().fps = FpsCounter{};  // the frame-rate key turns the counter on for the process
    Plat_ResetFileDialog();
    Lang_Reset();
    TextField_DestroyAll();
    InputDevices_Reset();
    ScreenModes_Reset();
    ShellBitmap_Reset();
    Loading_Reset();
    ShellServices_Reset();
    ShellDriver_Reset();
    HubMenus_Reset();
    MessageWindow_Reset();
    Gpu_ResetRecording();
    Light_Reset();
    Blit_Reset();
    Sprite_Reset();
    Font_Reset();
    RenderSettings_Reset();
    Render_SetSimpleSprites(false);
    ResetTerrainForTest();
    Batch_ResetState();
    ResetHardwareLight();
    Camera_ResetAll();
    Hud_Reset();
    UnitAi_ResetServices();
    LayMines_ResetAreaTest();
    DebugValues_Reset();
    TuningList_Reset();
    Camera_ResetEditorSource();
    EditTerrain_Reset();
    MissionEditor_Reset();
    Camera_SetTwoDViewSource(nullptr);
    TelemetryGraph_Reset();
    PathPlanner_Reset();
    ResetPathRegionsForTest();
    PathGrid_Reset();
    UnitProcess_ResetSay();
    Objective_ResetList();
    Render_StatsReset();
    Ground_SetDrawers(nullptr);
    GameSettings_Reset();
    Weapon_Reset();
    Ordnance_Reset();
    Missile_Reset();
    MachineGun_TechnoCounter() = 0;
    ExplosionManager_Reset();
    ResetSmokeForTest();
    Mission_Reset();
    InstantAction_Reset();
    MissionServices_Reset();
    ScriptState_Reset();
    ScriptCamera_Reset();
    ResetMissionFlags();
    ScriptEvents_Reset();
    AiPaths_Reset();
    AOI_Reset();
    AiTasks_Clear();
    FollowRegistry_Reset();
    AttackRegistry_Reset();
    Scavenge_SetAllFlags();
    Avoidance_ResetSettings();
    ResetAvoidanceForTest();
    NeighbourGrid_Reset();
    ResetSceneEffects();
    ResetSpriteEffectsForTest();
    // The planner's modules.
    ScheduleGlue_Reset();
    AI_Reset();
    BaseBuild_Reset();
    if (AI_AIPIsInitialised()) AI_AIPClose();
    AIP_SetDirectories("", "");
    DR_Reset();
    PlannerLog_Reset();
    PREREQ_Done();
    RegionLabel_Reset();
    if (Grassfire_IsOpen()) Grassfire_Close();
}
