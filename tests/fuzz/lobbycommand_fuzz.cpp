// A lobby chat line is typed by a user and may name any player: whatever the line, the command
// handler prints bounded lines and the player parser's rest stays within the text. The first
// byte chooses whether this machine is the host; no session exists, so nothing is sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lobby/lobbycommands.h"
#include "net/netglobals.h"
#include "platform/msgbox.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Plat_Init(BackendKind::Headless);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    Net_SetHost((data[0] & 1) != 0);
    LobbyPlayerList list;
    list.Add(40, "A");
    list.Add(44, "Bob");
    list.Add(48, "Bo");
    list.Add(52, "");
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* rest = nullptr;
    const uint16_t id = Lobby_ParsePlayer(list, line.c_str(), &rest);
    if (!rest || rest < line.c_str() || rest > line.c_str() + std::strlen(line.c_str())) std::abort();
    if (id != 64001 && (id < 40 || (id - 40) % 4 != 0)) std::abort();
    std::string entry = line;
    Lobby_ChatCommand([](const std::string& out) { if (out.size() > 1024 * 2) std::abort(); }, entry, nullptr, 40, "A",
                      list);
    if (!entry.empty()) std::abort();
    LobbyCommands_Reset();
    Plat_ClearMessageBoxLog();
    return 0;
}
