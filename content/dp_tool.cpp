#include "dp_tool.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"

namespace content {

namespace {

struct ToolState {
    FILE* out = nullptr;
    std::string game;
    bool opened = false, openAnswered = false;
    uint8_t desc[kDpDescSize] = {};
    uint16_t id = kDpNoPlayer;
    bool idAnswered = false;
    std::vector<std::vector<uint8_t>> sessions;
    bool enumerated = false;
};

void OnOpen(void* context, const uint8_t* desc) {
    auto* s = static_cast<ToolState*>(context);
    s->openAnswered = true;
    s->opened = desc != nullptr;
    if (desc) {
        std::memcpy(s->desc, desc, kDpDescSize);
        std::fprintf(s->out, "joined %s\n", s->game.c_str());
        std::fflush(s->out);
    }
}
void OnPlayer(void* context, uint16_t id) {
    auto* s = static_cast<ToolState*>(context);
    s->idAnswered = true;
    s->id = id;
    // Printed here: the notices that follow the answer come out of the same read.
    if (id != kDpNoPlayer) {
        std::fprintf(s->out, "id %u\n", unsigned(id));
        std::fflush(s->out);
    }
}
void OnSession(void* context, const uint8_t* desc) {
    auto* s = static_cast<ToolState*>(context);
    if (desc) s->sessions.emplace_back(desc, desc + kDpDescSize);
    else s->enumerated = true;
}

// The text of a message or a name field: up to its first NUL, unprintable bytes as '?'.
std::string Printable(const uint8_t* p, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && p[i]; ++i) text.push_back(p[i] >= 32 && p[i] < 127 ? static_cast<char>(p[i]) : '?');
    return text;
}

}  // namespace

bool ParseDpToolRequest(int argc, char** argv, DpToolRequest* out, std::string* error) {
    DpToolRequest r;
    bool roleGiven = false, nameGiven = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            *error = "dp: " + arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "-host" || arg == "-join") {
            r.host = arg == "-host";
            r.game = value;
            roleGiven = true;
        } else if (arg == "-name") {
            r.name = value;
            nameGiven = true;
        } else if (arg == "-say") {
            r.say = value;
            r.sayGiven = true;
        } else if (arg == "-seconds") {
            char* end = nullptr;
            r.seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(r.seconds > 0) || r.seconds > 86400) {
                *error = "dp: -seconds wants a number of seconds, not \"" + value + "\"";
                return false;
            }
        } else {
            *error = "dp: unknown option " + arg;
            return false;
        }
    }
    if (!roleGiven || !nameGiven) {
        *error = "dp: give -host GAME or -join GAME, and -name NAME";
        return false;
    }
    if (r.game.empty() || r.game.size() > 31) {
        *error = "dp: the game name has 1 to 31 characters";
        return false;
    }
    if (r.name.empty() || r.name.size() > static_cast<size_t>(kDpMaxName)) {
        *error = "dp: the player name has 1 to 24 characters";
        return false;
    }
    if (r.say.size() > static_cast<size_t>(kDpMaxMessage)) {
        *error = "dp: -say takes at most 1024 characters";
        return false;
    }
    *out = r;
    return true;
}

int RunDpTool(const DpToolRequest& request, FILE* out) {
    DpHandle* handle = nullptr;
    if (const int result = dpCreate(&handle, "dll\\wlan.dll", nullptr, nullptr); result != kDpOk) {
        std::fprintf(stderr, "gvtool: dp: the network transport did not start (%d)\n", result);
        return 1;
    }
    const uint32_t start = Plat_Milliseconds();
    const uint32_t end = start + static_cast<uint32_t>(request.seconds * 1000.0);
    ToolState state;
    state.out = out;
    state.game = request.game;
    auto expired = [&] { return static_cast<int32_t>(Plat_Milliseconds() - end) >= 0; };
    // Reads the queue, printing notices and messages.
    auto drain = [&] {
        for (;;) {
            uint16_t from = 0, to = 0;
            uint8_t buffer[kDpMaxMessage];
            uint32_t size = sizeof buffer;
            const int result = dpReceive(handle, &from, &to, 0, buffer, &size);
            if (result != kDpOk) return result;
            if (from == 0 && size >= 2 && buffer[0] == 'd') {
                if (size >= 17 && (buffer[1] == '1' || buffer[1] == '2'))
                    std::fprintf(out, "d%c %u %s\n", buffer[1], unsigned(buffer[2] | (buffer[3] << 8)),
                                 Printable(buffer + 16, size - 16).c_str());
                else std::fprintf(out, "%s\n", Printable(buffer, 2).c_str());
            } else if (from != 0) {
                std::fprintf(out, "msg %u %s\n", unsigned(from), Printable(buffer, size).c_str());
            }
            std::fflush(out);
        }
    };
    auto wait = [&](const bool& answered) {
        while (!answered && !expired()) {
            drain();
            if (!answered) Plat_Sleep(2);
        }
        return answered;
    };

    std::vector<uint8_t> desc(kDpDescSize, 0);
    if (request.host) {
        desc[0] = '_';
        desc[kDpDescLimit] = 8;
        desc[kDpDescFlags] = 65;
        std::memcpy(desc.data() + 23, request.game.data(), request.game.size());
    } else {
        std::vector<uint8_t> filter(kDpDescSize, 0);
        filter[0] = '_';
        dpEnumSessions(handle, filter.data(), 0, 0, OnSession, &state);
        wait(state.enumerated);
        desc.clear();
        for (const auto& s : state.sessions)
            if (Printable(s.data() + 23, 32) == request.game) desc = s;
    }
    if (!desc.empty()) {
        dpOpen(handle, desc.data(), OnOpen, &state);
        wait(state.openAnswered);
    }
    if (!state.opened) {
        std::fprintf(out, "no session %s\n", request.game.c_str());
        dpDestroy(handle, 0);
        return 1;
    }
    dpCreatePlayer(handle, OnPlayer, &state, request.name.c_str());
    wait(state.idAnswered);
    if (state.id == kDpNoPlayer) {
        std::fprintf(out, "no session %s\n", request.game.c_str());
        dpDestroy(handle, 0);
        return 1;
    }
    if (request.sayGiven && !request.say.empty())
        dpSend(handle, state.id, 0, 1, request.say.data(), static_cast<uint32_t>(request.say.size()));
    int code = 0;
    while (!expired()) {
        if (drain() == kDpSessionLost) {
            code = 1;
            break;
        }
        Plat_Sleep(2);
    }
    dpDestroy(handle, 0);
    return code;
}

}  // namespace content
