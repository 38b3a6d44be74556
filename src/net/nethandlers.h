// What the message dispatch and the send functions hand on to the rest of the multiplayer code:
// the session and its player records, object replication, ping and bandwidth, chat, scores and
// the lobby. One table, filled by each of those modules as it is built; until then an entry is
// a stand-in that does what a game on one machine needs (see nethandlers.cpp).
#pragma once
#include <cstdint>

struct DpHandle;
struct DpOutputMark;

using NetMessageReader = void (*)(uint16_t sender, const uint8_t* data, int size);

struct NetHandlers {
    // The session: its state (6 in play, 7 waiting for the spawn point, 4 player ready) and the
    // host's rewrite of the session description when the host role moves here.
    int (*sessionState)();
    void (*setSessionState)(int state);
    void (*rewriteDescription)();
    bool (*missionRunning)();

    // Player records: known players, their names and the lowest id among them.
    bool (*hasPlayer)(uint16_t id);
    void (*addPlayer)(uint16_t id, const char* name);
    void (*removePlayer)(uint16_t id);
    const char* (*playerName)(uint16_t id);  // null when there is no record
    uint16_t (*lowestPlayerId)();            // kNetNoPlayer when there is none
    // An object update ('*', '_') or "PO" from a sender without a record: the record may be
    // made from it (a player heard from before its "d1"). The dispatch goes on when the sender
    // has a record afterwards.
    void (*playerPacket)(uint16_t sender, const uint8_t* data, int size);
    NetMessageReader spawnMessage;  // "PS", "SS", "KA"

    // Object replication.
    NetMessageReader objectUpdate;  // '*', '_' and "PO", in play
    void (*objectRecord)(uint16_t player, uint16_t key, const uint8_t* data, int size);
    void (*claimObjects)(uint16_t departedMaster);
    void (*setObjectSession)(DpHandle* handle);

    // Ping and bandwidth.
    NetMessageReader pingMessage;  // "PP", "GA", "PR", "PB"
    void (*bandwidthToMinimum)();

    // Chat: a received "PC" or "pS" (always terminated within size), and a line of the chat
    // window from sender 0.
    NetMessageReader chatMessage;
    void (*chatLine)(const char* text);

    // Scores.
    NetMessageReader scoreMessage;  // "MK", "CS"
    void (*sendScoresTo)(uint16_t player);
    void (*recordKill)(uint16_t victimOwner, uint16_t killer);
    void (*countPK)();     // one more in the local player's key 15
    void (*lifeUsed)();    // the local player lost a life
    void (*sendKillMessage)(uint16_t victimOwner, uint16_t killer, int kind, bool flagged);

    // The lobby: its messages, the value the session sends a joining player in "SL", and the
    // callbacks it installs (null when none).
    NetMessageReader lobbyMessage;  // "NL", "SL"
    uint32_t (*lobbyValue)();
    // The staging room: whether one is up (the game's session is then the room's), and the
    // messages it kept for the game, read before the library's (the oldest first; false when
    // none is left), or dropped.
    bool (*lobbyRoomActive)();
    // The joined game's mute flags, which the lobby keeps.
    bool (*isMuted)(uint16_t player);
    void (*mute)(uint16_t player);
    void (*unmute)(uint16_t player);
    bool (*lobbyTakeKept)(uint16_t* from, uint16_t* to, void* buffer, uint32_t* size);
    void (*lobbyForgetKept)();
    void (*lobbyKick)();
    void (*lobbyAutoKick)();
    void (*lobbyClose)();
    void (*lobbyChat)(uint16_t sender, const char* name, const char* text, int length);
    void (*lobbyWhisper)(uint16_t sender, const char* name, const char* text, int length);

    // Name tags rebuild their pictures.
    void (*nameTagsInvalidate)();

    // The shell: the in-game menu and whether the shell is already running.
    int (*runInGameMenu)();
    bool (*shellActive)();
};

NetHandlers& Net_Handlers();
// Back to the built-in entries (the player records emptied), the session library's own calls
// back in the door's table.
void Net_ResetHandlers();

