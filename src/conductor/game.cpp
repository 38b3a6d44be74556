#include "conductor/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Objkr/animobj.h"
#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/avoidance.h"
#include "audio/audiosys.h"
#include "audio/cdaudio.h"
#include "audio/movie.h"
#include "audio/radiovoice.h"
#include "collision/collision.h"
#include "conductor/app.h"
#include "conductor/savegame.h"
#include "conductor/steps.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/exitcodes.h"
#include "core/phasehook.h"
#include "core/playerdef.h"
#include "core/savegame.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/core.h"
#include "core/seams/net.h"
#include "core/seams/render.h"
#include "core/seams/world.h"
#include "core/shake.h"
#include "core/textentry.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/scrap.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudelement.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "lobby/netdialogs.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/statereset.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/blit.h"
#include "render/d3ddevice.h"
#include "render/display.h"
#include "render/drawpass.h"
#include "render/graphicdriver.h"
#include "render/light.h"
#include "render/palette.h"
#include "render/renderqueue.h"
#include "render/renderstats.h"
#include "render/sky.h"
#include "render/sprite.h"
#include "render/terraindraw.h"
#include "render/texmgr.h"
#include "shell/loading.h"
#include "shell/messagewindow.h"
#include "shell/screenmode.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "tools/editors.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"

namespace {

constexpr int kSkyColour = 223;
constexpr uint32_t kScreenModeGameView = 1;
constexpr uint32_t kScreenModesHidingView = 0x3E;
constexpr uint32_t kPausedBannerFlags = 0x50005;  // centred both ways, single-colour draw mode
constexpr uint32_t kHostWaitMs = 5000;

const char* const kInitGraphicFailed = "Gravenholt Init_Graphic_System";


FrameObserver g_observer;
void ResetObserver() { g_observer = FrameObserver{}; }
GV_STATE_RESET(Tables, ResetObserver);

bool IsNetworkGame() { return Net_IsNetworkGame(); }
bool IsHardwareDriver() { return App_Globals().driverKind == 1; }

void InitialiseDriver(int mode) {
    if (!Graphic_Initialise(mode)) Error_Fatal("%s", kInitGraphicFailed);
}

void RestoreWindow(bool focus) {
    const WindowHandle window = App_Globals().mainWindow;
    Plat_ShowWindow(window, SW_RESTORE);
    if (focus) Plat_SetFocus(window);
}

// The frame hook: the first frames of a mission go through this step, which hands over to the
// steady one once the clock has counted more than 10 frames.
void SteadyFrameHook() {
    Plat_FrameTick();
    Game_Frame();
}

void StartingFrameHook() {
    Plat_FrameTick();
    Game_Frame();
    if (Clock_GetFrameCount() > 10) Game_Globals().frameHook = SteadyFrameHook;
}

// The network time limit: true when the frame must stop because the state left 5.
bool TimeLimitStopsFrame() {
    GameGlobals& g = Game_Globals();
    if (!IsNetworkGame() || !g.netTimeLimitArmed) return false;
    if (Clock_GetElapsed() <= g.netTimeLimit) return false;
    g.netTimeLimitArmed = false;
    Net_RespawnViaMission();
    return Game_GetState() != kStateRun;
}

// The network game's frame without drawing, once the clock has ticked for it.
void NetBackgroundStep(int32_t state);

void PlayIntroMovie() {
    AppGlobals& app = App_Globals();
    AudioSys_Shutdown();
    if (Conductor_OpenMovie("intro.avi")) {
        PlatRect rect;
        Plat_GetClientRect(app.mainWindow, &rect);
        Plat_SetFocus(app.mainWindow);
        Conductor_PlayOpenMovie(rect);
        Plat_SetThreadPriority(THREAD_PRIORITY_LOWEST);
        // The menu that asked for the intro is gone from the screen while it plays.
        const std::string shownBefore = app.showing;
        app.showing = "the movie \"intro.avi\"";
        while (movie_is_playing()) {
            app.screenMode = 32;
            if (!App_PumpMessage()) Plat_Sleep(1);
        }
        if (!app.quit && Game_GetState() != kStateQuit) app.showing = shownBefore;
        Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
    }
    AudioSys_Init(app.mainWindow);
}

// Step 1: the front-end shell, or the network shell with "gamesetup".
void RunShell() {
    AppGlobals& app = App_Globals();
    if (!app.gameSetup) {
        while ((Game_GetState() == kStateRun || Game_GetState() == kStateShell) && !app.noShell) {
            App_PumpAllMessages();
            InitialiseDriver(0);
            RestoreWindow(false);
            Plat_ShowWindow(app.mainWindow, SW_SHOW);
            App_ResetDriverMode(kBlackIndex);
            CDAudio_PlayTrack(12, true);
            const int ask = Shell_MainMenu();
            CDAudio_Stop();
            App_PumpAllMessages();
            if (ask == kShellAskCredits) {
                App_PlayCredits();
            } else if (ask == kShellAskIntro) {
                PlayIntroMovie();
            } else {
                break;
            }
        }
    } else if (Game_GetState() == kStateRun) {
        App_PumpAllMessages();
        RestoreWindow(false);
        if (!NetShell_Start()) Game_SetState(kStateQuit);
        App_PumpAllMessages();
    }
}

// Step 6: wait until every network player is synchronised.
void WaitForNetworkPlayers() {
    Net_CreateSession();
    while (Conductor_PlayersSyncPending()) {
        Clock_Tick();
        if (!Conductor_PollSession() || Conductor_LinkLost()) {
            Game_SetState(kStateShell);
            break;
        }
        Plat_Sleep(1);
    }
}

// Step 8: the shell's last sound plays out; only keyboard messages are taken meanwhile.
void WaitForShellSound() {
    while (Shell_IsSoundPlaying()) {
        PlatMsg msg;
        if (Plat_PeekMessage(&msg, false) && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            Plat_PeekMessage(&msg, true);
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        } else {
            Plat_Sleep(1);
        }
        Conductor_UpdateSound();
    }
}

// Step 9: the host keeps the session answered for 5 s (a poll each millisecond), or until every
// player a test run expects is in; then the mission's network start.
void StartNetworkMission() {
    if (Net_IsHost()) {
        const uint32_t start = Plat_Milliseconds();
        while (Plat_Milliseconds() - start < kHostWaitMs) {
            Clock_Tick();
            if (!Conductor_PollSession()) {
                Game_SetState(kStateShell);
                break;
            }
            if (Net_EveryExpectedPlayerIn()) break;
            Plat_Sleep(1);  // the session is answered as often as it needs, not with a whole core
        }
    }
    if (AiMission::GetCurrent()) {
        Conductor_StartNetworkPlayer();
    } else {
        std::string stem = Net_GetMissionFile();
        stem = stem.substr(0, stem.find('.'));
        AiMission_CreateByName(stem.c_str());
    }
}

// Step 14: the mission ends; returns the state it ended with.
int32_t EndMission() {
    const int32_t state = Game_GetState();
    uint8_t* playerDef = PlayerDef_Record();
    if (Editors_IsOn()) {
        Editors_Leave();
        Bytes_SetU32(playerDef + kPlayerDefFlags, Bytes_U32(playerDef + kPlayerDefFlags) & ~1u);
    }
    PlayerDef_Write();
    Plat_SetPriorityClass(NORMAL_PRIORITY_CLASS);
    Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
    CDAudio_Stop();
    Palette_FadeOut(0.01f, 32, 0, 0, 0);
    App_ResetDriverMode(Game_Globals().blackIndex);
    if (g_observer.missionEnd && !g_observer.missionEnd(state)) return state;
    if (state == kStateFailed || state == kStateFailedToo) {
        Shell_ShowMissionFailed();
    } else if (state == kStateWon) {
        Shell_ShowMissionWon();
    }
    return state;
}

void FormatFpsText(FpsCounter& fps) {
    if (IsHardwareDriver()) {
        char l[6];
        int depth = 0, count = 0;
        D3D_FrameInfo(l, &depth, &count);
        std::snprintf(fps.text, sizeof fps.text, "%4.1f-%c%c%c%c%c%c%d(%d)", static_cast<double>(fps.rate), l[0], l[1],
                      l[2], l[3], l[4], l[5], depth, count);
    } else {
        std::snprintf(fps.text, sizeof fps.text, "%4.1f", static_cast<double>(fps.rate));
    }
    fps.textWidth = Conductor_TextWidth(fps.text) + 4;
}

}  // namespace

int Game_PausedBannerColour(uint32_t ms) {
    const uint32_t t = ms % 2048;
    if (t >= 1280) return 0;
    if (t >= 640) return static_cast<int>((1280 - t) / 32 + 1);
    return static_cast<int>(t / 32 + 1);
}

void Game_MissionSetup() {
    GameGlobals& g = Game_Globals();
    AppGlobals& app = App_Globals();

    g.simulationStarted = false;
    g.missionRunning = false;
    RadioVoice_Enable(true);
    Clock_Init();
    // The shared random table's cursor starts every mission where it starts a program: left where
    // the last mission stopped, the AI's draws (a craft's next look for enemies, say) would make a
    // replay, a restart or a peer that played another mission before see a different battle.
    RandomTable_SetIndex(0);
    Input_Init();
    EntityPairs_Reset();
    Entities_Reset();
    Conductor_LoadFonts();
    MessageWindow_Init();
    TextField_ClearList();
    if (!app.noShell) {
        InitialiseDriver(0);
        RestoreWindow(true);
        App_PumpMessage();
        Shell_SetCursor(2);
        Screen_EnterGame();
        app.loading = true;
    } else {
        // A mission named on the command line takes the player's keys and mouse too.
        Screen_EnterGame();
    }
    Palette_ClearRemap(255);
    Render_StatsBeginFrame();
    RenderQueue_BeginFrame();
    Terrain_ClearEntityList();
    GeomCache_Reset();
    Conductor_ResetTextures();
    Shadows_Load();
    AnimObj_Init();
    Sprite_ResetTables();
    Collision_Init();
    Classfnc_ResetLists();
    Conductor_InitHud();
    Mission_ClearMapName();
    PhaseHook_RunMissionSetup();
    Avoidance_LoadConfig();
}

void Game_MissionStart() {
    GameGlobals& g = Game_Globals();

    g.missionRunning = true;
    CommandMenu_Instance().Reset();
    Mission_TakeMapId();
    Classfnc_ActivatePending();
    Avoidance_CreateGrid();
    GameObject_CreateGrid();
    Scrap_CreateGrid();
    CmdLine_Globals().loadRequested = false;
    App_Globals().loadRequestAside = false;
    PhaseHook_RunPostLoad();
    HudElement_StartAll();
    Mission_ResaveIfOld();
    if (CmdLine_Globals().shellMap || CmdLine_Globals().largeMap) Conductor_WriteMapImages();
    Random_FillTable();
    Sky_Load();
    g.blackIndex = kBlackIndex;
    Game_InitFpsCounter();
    Mouse_Capture();
    Entities_ResetDetail();
    CDAudio_Stop();
    Keyboard_ClearState();
    Conductor_PlayMissionTrack();
    App_PumpMessage();
    InitialiseDriver(PlayerDef_Record()[kPlayerDefModeByte]);
    App_PumpMessage();
    RestoreWindow(true);
    Conductor_ResetCamera(1);
}

void Game_MissionTeardown() {

    // The network checkpoints' end block shows the world as the mission ends, before its objects go.
    NetObject_CheckpointEnd(Clock_GetTime());
    AudioSys_ReleaseWorldSounds();
    Entities_FreeAllCaches();
    Classfnc_CallSlot11();
    Mouse_Release();
    Conductor_EnableForceFeedback(false);
    Input_Close();
    Clock_Shutdown();
    Terrain_FreeTextures();
    HudElement_EndAll();
    Sky_Free();
    Terrain_ReleaseEntities();
    AnimObj_Reset();
    Classfnc_Clear();
    Avoidance_DestroyGrid();
    GameObject_FreeGrid();
    Scrap_FreeGrid();
    Ordnance_DeleteAll();
    PhaseHook_RunMissionEnd();
    GameObject_RemoveAll();
    Weapon_DeleteAll();
    Terrain_FreeAll();
    AudioSys_StopAll();
    RadioVoice_Enable(false);
    Entities_RemoveAll();
    Light_CloseWorld();
    Collision_Shutdown();
    TexAnim_FreeAll();
    Mission_Shutdown();
    PhaseHook_RunCleanup();
    ExplosionClass_FreeAll();
    OrdnanceClass_FreeAll();
    WeaponClass_FreeAll();
    GameObjectClass_FreeAll();
    EntityPairs_Reset();
    Shadows_Free();
    TexMap_FreeAll();
    GeomCache_FreeAll();
    RenderQueue_Close();
    EntityAlloc_FreeAll();
    if (IsNetworkGame()) Net_DestroySession();
    TextField_DestroyAll();
    MessageWindow_DestroyAll();
}

void Game_OuterLoop() {
    AppGlobals& app = App_Globals();
    GameGlobals& g = Game_Globals();
    CmdLineGlobals& cmd = CmdLine_Globals();
    for (;;) {
        RunShell();

        int32_t state = Game_GetState();
        // Once a window quit has been taken no message can end a mission any more: leave too.
        if (app.quit) return;
        if (state == kStateQuit || (state == kStateShell && (app.noShell || app.gameSetup))) return;
        if (state != kStateRun && state != kStateLoadGame && state != kStateLoadPath) {
            // Nothing here starts a mission from any other state (an end screen that left its
            // state alone); without a shell to go back to that ends the program.
            if (app.noShell || app.gameSetup) return;
            Game_SetState(kStateShell);
            continue;
        }
        if (state == kStateLoadGame) {
            cmd.loadPath = cmd.mapName;
            Game_SetState(kStateRun);
        } else if (state == kStateLoadPath) {
            Game_SetState(kStateRun);
        } else if (!app.loadRequestAside) {
            cmd.loadPath = cmd.mapName;
        }
        // (a saved game named by "-load" on the command line keeps its path for the first pass)

        Game_MissionSetup();
        cmd.loadRequested = app.loadRequestAside;
        RestoreWindow(true);
        if (IsNetworkGame()) WaitForNetworkPlayers();

        // The shell shows the loading picture and starts the narration while the mission loads.
        if (!app.noShell) Loading_ShowScreen();
        uint8_t* playerDef = PlayerDef_Record();
        const uint32_t keptDifficulty = Bytes_U32(playerDef + kPlayerDefDifficulty);
        const bool loaded = SaveGame_Load(cmd.loadPath.c_str());
        if (g_observer.loadEnd) g_observer.loadEnd(cmd.loadPath.c_str(), loaded);
        if (!loaded) {
            // Back to the shell through the same teardown as a mission's end, so that the next
            // set-up starts clean (the input map's controls, the map, the caches). Without a shell
            // to go back to the program ends, and says that the load failed.
            Game_MissionTeardown();
            if (app.noShell) app.exitCode = kExitLoadFailed;
            Game_SetState(kStateShell);
            continue;
        }
        Bytes_SetU32(playerDef + kPlayerDefDifficulty, keptDifficulty);
        // A saved game names the mission it was saved in: that is the mission being played now
        // (the shell's campaign continuation looks it up in the series).
        const SaveGameGlobals& saved = SaveGame_Globals();
        if (!saved.missionSave && saved.missionFile[0]) cmd.mapName = saved.missionFile;
        // A game saved between missions goes back to the shell, on the campaign position it
        // stores, without a frame of the mission it was saved after.
        if (Game_GetState() == kStateShell) {
            // The load is taken: the next launch from the shell starts the mission it names, not
            // this saved game again.
            cmd.loadRequested = false;
            app.loadRequestAside = false;
            Game_MissionTeardown();
            Game_SetState(kStateShell);
            continue;
        }
        if (!app.noShell) Loading_DrawProgress(app.mainWindow, 100);
        Plat_KeepAlive();

        WaitForShellSound();
        Shell_SetCursor(1);
        app.loading = false;
        App_ResetDriverMode(kBlackIndex);
        Conductor_SetWholePalette();
        // The terrain's settings (its sky among them) are read from the map the load went to:
        // a mission or a saved game names its map, and that need not be its own file's name.
        const char* loadedMap = SaveGame_Globals().terrainName;
        Terrain_SetFileName(loadedMap[0] ? loadedMap : cmd.mapName.c_str());
        Net_RegisterLoadedObjects();
        // Between the long steps to the first frame the session stays answered.
        Plat_KeepAlive();

        if (IsNetworkGame()) StartNetworkMission();

        Game_MissionStart();
        Plat_KeepAlive();
        Conductor_ResetBspCache();

        if (!IsNetworkGame())
            Game_StartPlay();
        else
            Net_StartPlayPhase();

        g.frameHook = StartingFrameHook;
        app.showing = "the mission \"" + cmd.mapName + "\"";
        while (Game_GetState() == kStateRun && !app.quit) g.frameHook();
        if (!app.quit && Game_GetState() != kStateQuit) app.showing.clear();

        const int32_t ended = EndMission();
        Game_MissionTeardown();

        if (app.noShell || ended == kStateLoadGame || ended == kStateLoadPath || ended == kStateQuit) continue;
        app.screenMode = 1;
        PlayerDef_Read();
    }
}

FrameObserver Game_SetFrameObserver(const FrameObserver& observer) {
    const FrameObserver kept = g_observer;
    g_observer = observer;
    return kept;
}

FrameObserver Game_OverlayFrameObserver(const FrameObserver& own) {
    static_assert(sizeof(FrameObserver) == 6 * sizeof(FrameObserver::frameStart), "every hook is laid over below");
    FrameObserver observer = g_observer;
    auto over = [](auto& hook, auto mine) {
        if (mine) hook = mine;
    };
    over(observer.frameStart, own.frameStart);
    over(observer.beforeKeys, own.beforeKeys);
    over(observer.undrawn, own.undrawn);
    over(observer.frameEnd, own.frameEnd);
    over(observer.missionEnd, own.missionEnd);
    over(observer.loadEnd, own.loadEnd);
    return Game_SetFrameObserver(observer);
}

void Game_StartPlay() {
    Conductor_RunCameraStep();
    Conductor_SetWholePalette();
    App_ResetDriverMode(Game_Globals().blackIndex);
    Game_Globals().simulationStarted = true;
    Conductor_EnableForceFeedback(true);
    Clock_Resume();
}

void Game_Frame() {
    AppGlobals& app = App_Globals();
    const bool network = IsNetworkGame();

    if (Clock_GetFrameCount() == 20) Save_Graphic_Options();
    if (TimeLimitStopsFrame()) return;
    if (Graphic_WasShutDown()) Error_Fatal("ERROR, Device_Set_ShutDown has been called");
    Clock_Tick();
    if (g_observer.frameStart) g_observer.frameStart();
    Input_Update();

    if (!app.active || (static_cast<uint32_t>(app.screenMode) & kScreenModesHidingView)) {
        Game_InactiveFrame(app.active);
        return;
    }

    Plat_SetThreadPriority(THREAD_PRIORITY_HIGHEST);
    if (!Game_IsPaused()) Collision_ProcessFrame();
    if (g_observer.beforeKeys) g_observer.beforeKeys();
    GameKey_Process();
    PhaseHook_FrameAll();
    if (network && !Conductor_PollSession()) Game_SetState(kStateShell);
    if (!Game_IsPaused()) Mission_Tick();
    Game_Simulate();
    Game_PostUpdate();
    if (network) GameObject_SendNetUpdates();
    TexAnim_UpdateAll();

    Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
    Conductor_UpdateSound();

    if (static_cast<uint32_t>(app.screenMode) == kScreenModeGameView) {
        Plat_SetPriorityClass(REALTIME_PRIORITY_CLASS);
        Game_RenderFrame(Camera_MainView());
        Plat_SetPriorityClass(NORMAL_PRIORITY_CLASS);
        Plat_SetThreadPriority(THREAD_PRIORITY_NORMAL);
    } else {
        // No world is drawn in this screen mode: what the simulation queued goes with the frame.
        RenderQueue_BeginFrame();
    }

    Render_ShowCameraTarget();
    EntityPairs_Reset();
    if (g_observer.frameEnd) g_observer.frameEnd();
    App_PumpMessage();
}

void Game_Simulate() {
    const float dt = Clock_GetFrameTime();
    if (Game_IsPaused()) {
        if (Entities_GetUser()) GameObject_StepUser(dt);
        Classfnc_Purge();
        Conductor_RunCameraStep();
        GameObject_UpdateGrid();
        Scrap_RefreshGrid();
        GameObject_RevealAll();
        AimSight_Instance().Simulate(dt);
    } else {
        Classfnc_UpdateAll();
        if (AnimObj_ActiveCount() > 0) AnimObj_Step();
        Classfnc_PostUpdateAll();
        Conductor_RunCameraStep();
        GameObject_UpdateGrid();
        Scrap_RefreshGrid();
        GameObject_UpdateVisibility();
        PhaseHook_SimulateAll(dt);
    }
    HudElement_UpdateLayer(Camera_ViewKind(), dt);
}

void Game_PostUpdate() {
    if (Game_IsPaused()) return;
    const float dt = Clock_GetFrameTime();
    Collision_TransformAll();
    Weapon_UpdateMountAll(dt);
    Ordnance_UpdateAll(dt);
    Weapon_UpdateAll(dt);
    if (IsNetworkGame()) Ordnance_SendNew();
    Ordnance_StepAll(dt);
}

void Game_InactiveFrame(bool active) {
    if (IsNetworkGame()) {
        // Game_Frame has ticked the clock for this frame already: a second tick would halve
        // the step the simulation is given, and a game in a background window would run slow.
        NetBackgroundStep(Game_GetState());
        Plat_Sleep(20);
    } else if (active) {
        Screen_HandleModeKeys();
        Conductor_UpdateSound();
        Game_DrawPausedScreen();
    } else {
        Plat_Sleep(16);
    }
    App_PumpMessage();
}

void Game_NetBackgroundFrame() {
    const int32_t state = Game_GetState();
    if (state == kStateRun) {
        if (TimeLimitStopsFrame()) return;
        Clock_Tick();
    }
    NetBackgroundStep(state);
}

namespace {

void NetBackgroundStep(int32_t state) {
    if (state == kStateRun) {
        if (!Game_IsPaused()) Collision_ProcessFrame();
        PhaseHook_FrameAll();
    }
    if (!Conductor_PollSession()) Game_SetState(kStateShell);
    if (state != kStateRun) return;
    if (!Game_IsPaused()) Mission_Tick();
    Game_Simulate();
    Game_PostUpdate();
    GameObject_SendNetUpdates();
    TexAnim_UpdateAll();
    Conductor_UpdateSound();
    EntityPairs_Reset();
    // Nothing is drawn in this frame: what the simulation queued for drawing goes with it.
    RenderQueue_BeginFrame();
}

}  // namespace

void Game_DrawPausedScreen() {
    const int sprite = Sprite_Find("<<< PAUSED >>>");
    const PlatRect clip = Conductor_ScreenClip();
    const int cx = (clip.left + clip.right) / 2;
    const int cy = (clip.top + clip.bottom) / 2;
    const bool hardware = IsHardwareDriver();
    if (hardware && !Graphic_BeginScene()) {
        // A lost device draws nothing; presenting runs its reset.
        Graphic_PresentGameFrame();
        return;
    }
    if (!hardware && !Graphic_LockGameFrame()) {
        if (g_observer.undrawn) g_observer.undrawn();
        return;
    }
    const float bias = OverlayDepth;
    OverlayDepth = bias + 0.1f;
    Conductor_FillRect(cx - 100, cy - 8, cx + 100, cy + 8, 0);
    TextColour = Game_PausedBannerColour(Plat_Milliseconds());
    OverlayDepth = bias;
    Conductor_DrawSprite(sprite, cx, cy, kPausedBannerFlags);
    if (hardware) {
        Graphic_EndScene();
    } else {
        Graphic_UnlockFrame();
    }
    Graphic_PresentGameFrame();
}

void Game_RenderFrame(RenderView* view) {
    const bool hardware = IsHardwareDriver();

    if (!Graphic_TextureReloadPending()) Graphic_PresentGameFrame();
    Render_StatsBeginFrame();
    // A lost device draws nothing until it is reset.
    if (hardware ? !Graphic_BeginScene() : !Graphic_LockGameFrame()) {
        if (!hardware && g_observer.undrawn) g_observer.undrawn();
        return;
    }

    const int viewState = Camera_ViewKind();
    EntityTableRecord* user = Entities_GetUser();
    if (viewState != 9) {
        const bool clearOnly = viewState == 3 || viewState == 10 || (hardware && Terrain_TypeMapPending());
        if (clearOnly) {
            Graphic_ClearBackground();
        } else {
            Sky_Draw(view, kSkyColour, PlayerDef_ClampByteOf(PlayerDef_Record(), kPlayerDefSkyDetail, 0, 3));
        }
        Terrain_Draw(view);
        // The command view is the field seen from above: the player finds and picks his units
        // and the enemy's buildings in it, so it draws every object as the other views do.
        if (viewState != 10) Entities_DrawWorld(view, Conductor_OwnEntityDrawn() ? user : nullptr);
        if (viewState != 10) {
            Ordnance_RenderAll(view);
            Shadows_Draw(view);
            PhaseHook_RenderAll(view);
        }
    }
    RenderQueue_Flush(Camera_MainView());

    const bool drawOwn = user && Camera_IsCockpitDrawn() && Conductor_OwnEntityDrawn();
    if (drawOwn) Entities_DrawSingle(view, user);
    if (!hardware) {
        TargetView_Render();
        SniperScope_Render();
    }
    if (!hardware) {
        Render_LineDoublingRestore();
        PhaseHook_OverlayAll();
        if (Shake_IsActive()) Shake_Apply(view, Clock_GetFrameTime());
        if (Hud_IsOn()) {
            if (GameKey_RadarShown()) {
                Radar_DrawFrame();
                Radar_DrawSweep();
            }
            HudElement_DrawLayer();
        }
    } else {
        if (Hud_IsOn()) {
            if (GameKey_RadarShown()) {
                // The frame's sprites draw in the scene; where the sweep goes is the driver's.
                Radar_DrawFrame();
                Graphic_DrawRadarSweep(Radar_DrawSweep);
            }
            HudElement_DrawLayer();
        }
        PhaseHook_OverlayAll();
    }
    Game_UpdateFpsCounter();
    Render_DrawOverlays();
    MessageWindow_DrawAll();
    TextField_DrawAll();
    if (IsNetworkGame()) Net_DrawScoreboard();
    if (hardware) {
        Net_DrawStats();
        Graphic_EndScene();
    } else {
        Graphic_UnlockFrame();
    }
}

void Game_InitFpsCounter() {
    FpsCounter& fps = Game_Globals().fps;
    fps.black = Palette_FindNearest(0.0f, 0.0f, 0.0f);
    fps.white = Palette_FindNearest(1.0f, 1.0f, 1.0f);
    fps.fontHeight = Conductor_FontHeight();
    fps.frames = 0;
    fps.lastTime = Plat_Milliseconds();
    const std::string file = Plat_ProfilePath("render.cfg");
    fps.draw = Plat_IniGetInt("Debug", "TrackFPS", fps.draw ? 1 : 0, file.c_str()) != 0;
    fps.rate = 1000.0f;
    FormatFpsText(fps);
}

void Game_UpdateFpsCounter() {
    FpsCounter& fps = Game_Globals().fps;
    ++fps.frames;
    const uint32_t now = Plat_Milliseconds();
    const uint32_t elapsed = now - fps.lastTime;
    if (elapsed > 1000) {
        fps.rate = static_cast<float>(fps.frames) * 1000.0f / static_cast<float>(elapsed);
        fps.frameTimeMs = 1000.0f / fps.rate;
        fps.frames = 0;
        fps.lastTime = now;
        if (fps.draw) FormatFpsText(fps);
    }
    if (!fps.draw) return;
    const PlatRect clip = Conductor_ScreenClip();
    const float bias = OverlayDepth;
    OverlayDepth = 0.1f;
    const int left = clip.right - fps.textWidth;
    Conductor_FillRect(left, clip.top, clip.right, clip.top + fps.fontHeight + 4, fps.black);
    Conductor_DrawText(left + 2, clip.top + 2, fps.text, fps.white);
    OverlayDepth = bias;
}

