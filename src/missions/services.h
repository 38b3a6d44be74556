// What the scripts reach above their layer that no core seam carries: the camera stack and the
// script camera's view, the mission timer beyond its start, the information panel's object, the
// display's colours, the command menu's unit groups and the audio message queue's save. The
// owners (the cockpit interface and the audio) fill their entries at start-up; until then each
// entry is a quiet stand-in. Tests replace entries to watch calls.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/mathlib.h"

class GameObject;

// The colours objectives and marks are shown in.
enum class MissionColour : int { White, Green, Red, Yellow };

struct MissionServices {
    // The camera stack: 0 when it is full / holds nothing.
    int (*cameraSave)();
    int (*cameraRestore)();
    // The current camera record's view kind (the script camera sets 5).
    // Something is saved on the camera stack (a scene holds the view).
    bool (*cameraHasSaved)();
    // The camera in mode `mode` on the object; 0 when refused.
    int (*cameraSetMode)(GameObject* object, int32_t mode);
    // The script camera takes the current record: its window applied to the view again, the
    // scripted view kind (mode changes are refused) and a step that does nothing.
    void (*cameraTake)();
    // The current record's view is drawn from the placement.
    void (*cameraSetMatrix)(const Matrix& camera);
    // The mission timer: counting up from a start, stopped (the time freezes on screen), shown
    // and hidden.
    void (*timerStartUp)(int32_t seconds, int32_t warn, int32_t alert);
    void (*timerStop)();
    void (*timerShow)();
    void (*timerHide)();
    // The timer on screen; and, unannounced, counting up from the seconds with no colour
    // thresholds (the network games' elapsed-time display).
    bool (*timerShown)();
    void (*timerShowElapsed)(int32_t seconds);
    // The object the information panel names, or null.
    GameObject* (*infoObject)();
    // The command menu's state (1: the list of build menus, shown while the game is paused).
    int32_t (*commandMenuState)();
    // The palette index of a display colour.
    int32_t (*colour)(MissionColour colour);
    // The command menu's unit groups and the audio message queue, in the script state of a
    // saved game.
    bool (*unitGroupsSave)(FILE* stream);
    bool (*unitGroupsLoad)();
    bool (*audioQueueSave)(FILE* stream);
    bool (*audioQueueLoad)();
    // The network session, for the multiplayer scripts (the stand-ins: no session, this machine
    // hosts, team 1, the spawn position at the origin).
    bool (*netIsHost)();
    int32_t (*netLocalTeam)();  // the team the local player's objects take
    void (*netSetDeathmatch)(int value);
    void (*netSetScoring)(bool byTime, bool byLives);
    // The session's out-of-lives flag (the lives game sets it as its player's last life goes).
    void (*netSetOutOfLives)(int value);
    // On the host: a random spawn point becomes the session's spawn position, claimed by the
    // local player, whose spawn mark is cleared.
    void (*netHostTakeSpawnPoint)();
    Vector (*netSpawnPosition)();
    // The user's craft goes to the session's spawn position once it is known (at once if it is).
    void (*netPlaceUserAtSpawn)();
    // The local player's lives left (a lives game's counter).
    int32_t (*netLivesLeft)();
    // The in-game shell (the multiplayer dialog) opens, unless the shell is already up.
    void (*netRunInGameShell)();
    // The flag game's (stand-ins: no session, nothing sent or shown): whether a session exists;
    // the session's message hook (null: none), which sees each player message first and
    // consumes it by answering non-zero; a text broadcast to every player and shown here among
    // the network lines; the local player's team number changed; the local player's spawn mark
    // cleared, so that the host hands out spawn points to the joiners.
    bool (*netHasSession)();
    void (*netSetMessageHook)(int (*hook)(const uint8_t* message, int size));
    void (*netAnnounce)(const char* text);
    void (*netSetLocalTeam)(int32_t team);
    void (*netClearSpawnMark)();
    // Whether this machine can place its player: the local team is set and the spawn position
    // is known (on the host: its own record exists, so it can take a point itself).
    bool (*netPlayerPlaceKnown)();
    bool (*netIsNetworkGame)();
    uint16_t (*netLocalPlayer)();
    // The host's game settings: the kill limit (0: none) and the time limit in minutes (0: none).
    int32_t (*netKillLimit)();
    int32_t (*netTimeLimit)();
    // The highest kill count of the session's player list (at its last refresh).
    int32_t (*netTopKills)();
    // The game is over for everyone: at the session's next poll the game-over flag is set and the
    // in-game shell runs unless the shell is already up. Once only.
    void (*netGameOver)();
    // Reliably to every other player.
    void (*netBroadcast)(const uint8_t* data, int size);
    // Time scored in a zone: the local player's published total, and (host) a player's total in
    // the host's statistics.
    void (*netAddLocalZoneTime)(float seconds);
    void (*netAddPlayerZoneTime)(uint16_t player, float seconds);
};

MissionServices& Mission_Services();
// Every entry back to its stand-in (tests).
void MissionServices_Reset();
