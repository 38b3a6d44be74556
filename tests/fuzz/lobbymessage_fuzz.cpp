// Lobby messages come from other machines: whatever their sender and bytes (0 to 1024), the rooms
// lobby's and the staging room's readers stay within them. No session exists, so nothing is sent;
// the first two bytes are the sender id, the next one picks the room and whether the sender is
// muted.
#include <cstddef>
#include <cstdint>

#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "platform/msgbox.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Plat_Init(BackendKind::Headless);
        return true;
    }();
    (void)ready;
    if (size < 3 || size > 1024 + 3) return 0;
    const uint16_t from = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint8_t mode = data[2];
    for (LobbyPlayerList* list : {&Lobby_RoomPlayers(), &Lobby_StagingPlayers()}) {
        list->Add(40, "A");
        list->Add(44, "B");
        if (mode & 2) list->Mute(44);
    }
    Lobby_SetSystemMessages((mode & 4) == 0);
    Lobby_Client().chat = [](const std::string&) {};
    Lobby_Staging().chat = [](const std::string&) {};
    if (mode & 1) Lobby_StagingMessage(from, data + 3, static_cast<int>(size - 3));
    else Lobby_RoomMessage(from, data + 3, static_cast<int>(size - 3));
    LobbyCommands_Reset();
    LobbyClient_Reset();
    Plat_ClearMessageBoxLog();
    return 0;
}
