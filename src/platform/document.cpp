/*
 * Decides which targets may be handed to the desktop opener and opens them. Plat_OpenDocument
 * first runs Plat_DocumentAllowed, then records the target in g_opened, and only then either
 * prints a trace line (headless) or runs Launch. A target is therefore recorded even when the
 * launch fails. Plat_ClearOpenedDocuments empties the record and is registered with the state
 * reset.
 */
#include "platform/document.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "platform/statereset.h"

namespace {

constexpr size_t kTargetMax = 1024;
std::vector<std::string> g_opened;

// The prefix must be given in lower case; only the text's letters are folded.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Letters, digits and the few marks an address uses; nothing a shell or the opener reads as
// anything but the address.
bool AddressCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '@' ||
           c == '_' || c == '-' || c == '+';
}

// Runs "xdg-open TARGET" detached: the child starts the opener and ends at once, so nothing is
// left to reap and the game does not wait for the desktop.
bool Launch(const std::string& target) {
    // The first child forks the opener and exits at once. The parent reaps only that first child,
    // so the result reports the first child's exit and not whether xdg-open itself ran.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (fork() == 0) {
            // The opener gets /dev/null for stdin, stdout and stderr, so it cannot read from or
            // write to the game's terminal.
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            char* const args[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
            execvp("xdg-open", args);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // waitpid is retried only when a signal interrupted it; any other failure ends the loop.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool Plat_DocumentAllowed(const std::string& target) {
    // An empty target fails, and so does one longer than kTargetMax (1024) characters, whatever
    // its scheme.
    if (target.empty() || target.size() > kTargetMax) return false;
    if (StartsWithNoCase(target, "mailto:")) {
        const std::string address = target.substr(7);
        if (address.empty() || address[0] == '-' || address.find('@') == std::string::npos) return false;
        for (char c : address)
            if (!AddressCharacter(c)) return false;
        return true;
    }
    size_t rest = 0;
    if (StartsWithNoCase(target, "https://")) rest = 8;
    else if (StartsWithNoCase(target, "http://")) rest = 7;
    else return false;
    if (target.size() == rest) return false;
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

bool Plat_OpenDocument(const std::string& target) {
    if (!Plat_DocumentAllowed(target)) return false;
    g_opened.push_back(target);
    if (Plat_IsHeadless()) {
        if (std::getenv("GRAVENHOLT_TRACE")) std::fprintf(stderr, "document: open %s\n", target.c_str());
        return true;
    }
    return Launch(target);
}

const std::vector<std::string>& Plat_OpenedDocuments() { return g_opened; }
void Plat_ClearOpenedDocuments() { g_opened.clear(); }
GV_STATE_RESET(State, Plat_ClearOpenedDocuments);
