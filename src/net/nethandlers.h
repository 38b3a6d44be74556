// What the game's network reaches above itself: the lobby's staging room (its messages, its kept
// messages, its value for a joining player, the mute flags, its kick screens and its chat) and
// the shell (the in-game menu, whether the shell already runs). Those folders sit above this one,
// so their calls come through this table, which the network's installer (lobby/netinstall.cpp)
// and the lobby's dialogs fill; until then an entry is a stand-in for a game without them (see
// nethandlers.cpp). The network's own modules call each other directly.
#pragma once
#include <cstdint>

using NetMessageReader = void (*)(uint16_t sender, const uint8_t* data, int size);

struct NetHandlers {
    // The lobby: its messages, the value the session sends a joining player in "SL", and the
    // callbacks it installs (null when none).
    NetMessageReader lobbyMessage;  // "NL", "nn", "SL"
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
    // The in-game dialog's kick screens, the session's close, and the dialog's chat (the game's
    // lines and whispers go there instead of the chat window while it shows).
    void (*lobbyKick)();
    void (*lobbyAutoKick)();
    void (*lobbyClose)();
    void (*lobbyChat)(uint16_t sender, const char* name, const char* text, int length);
    void (*lobbyWhisper)(uint16_t sender, const char* name, const char* text, int length);

    // The shell: the in-game menu and whether the shell is already running.
    int (*runInGameMenu)();
    bool (*shellActive)();
};

NetHandlers& Net_Handlers();
// Back to the stand-ins (the player records emptied), the session library's own calls back in
// the door's table.
void Net_ResetHandlers();
