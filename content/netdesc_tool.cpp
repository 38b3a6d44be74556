/*
 * Parses the netdesc arguments into a request, builds a session description from it with the
 * host's setters, then reads each field back through the getters and prints them. The printed line
 * therefore shows what the description holds, not what was asked. Flag bit i maps to the
 * description byte kFlagBytes[i].
 */
#include "netdesc_tool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "net/sessiondesc.h"
#include "net/netwire.h"

namespace content {

namespace {

// Bits 0 to 4, one per entry of kFlagBytes.
constexpr unsigned kAllFlags = 0x1F;
const int kFlagBytes[5] = {kDescSyncStartAt, kDescGameLaunchedAt, kDescCommSatAt, kDescBarracksAt, kDescSplinterAt};

// Fails on overflow (errno), empty text, trailing characters or a value outside [lo, hi], leaving
// out untouched; e.g. "20" in base 16 is 32, above 0x1F, so it is rejected.
bool ParseNumber(const char* text, int base, long lo, long hi, long* out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, base);
    if (errno || end == text || *end || value < lo || value > hi) return false;
    *out = value;
    return true;
}

}  // namespace

bool ParseNetDescRequest(int argc, char** argv, NetDescRequest* out, std::string* error) {
    NetDescRequest r;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every argument takes a value, so a last name standing alone fails here before its name
        // is checked, even an unknown one.
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        long number = 0;
        if (arg == "-mission") {
            r.mission = value;
        } else if (arg == "-password") {
            r.password = value;
        } else if (arg == "-limit") {
            // The range fits the int16_t cast in RunNetDesc.
            if (!ParseNumber(value, 10, -32768, 32767, &number)) {
                *error = std::string("bad limit ") + value;
                return false;
            }
            r.limit = static_cast<int>(number);
        } else if (arg == "-flags") {
            if (!ParseNumber(value, 16, 0, kAllFlags, &number)) {
                *error = std::string("bad flags ") + value + " (hex, at most 1f)";
                return false;
            }
            r.flags = static_cast<unsigned>(number);
        } else {
            *error = "unknown argument " + arg;
            return false;
        }
    }
    *out = r;
    return true;
}

int RunNetDesc(const NetDescRequest& request, FILE* out) {
    uint8_t desc[kDescSize];
    Desc_FillForHost(desc, 0, "netdesc", request.mission.c_str(), 0);
    Desc_SetPlayerLimit(desc, static_cast<int16_t>(request.limit));
    // For example, flags 0x5 sets the bytes at kFlagBytes[0] and kFlagBytes[2].
    for (int i = 0; i < 5; ++i) Desc_SetFlag(desc, kFlagBytes[i], (request.flags >> i) & 1);
    char check[kDescPasswordSize + 1];
    Net_MakePasswordCheck(request.password.c_str(), check, nullptr);
    Desc_SetPasswordCheck(desc, check);

    // Rebuilt from the description's bytes so that the output reflects what was stored.
    unsigned flags = 0;
    for (int i = 0; i < 5; ++i)
        if (Desc_GetFlag(desc, kFlagBytes[i])) flags |= 1u << i;
    std::fprintf(out, "mission=%s limit=%d flags=%x check=%s\n", Desc_GetMissionName(desc).c_str(),
                 Desc_GetPlayerLimit(desc), flags, Desc_GetPasswordCheck(desc).c_str());
    return 0;
}

}  // namespace content
