/*
 * Funnels every message box through Ask. Both entry points fill a MessageBoxRecord and hand it to
 * Ask. Ask writes the box as one line to standard error, takes the answer from the backend (or
 * from Plat_DefaultMessageBoxAnswer once a quit is signalled) and appends the answered record to a
 * process-wide log. The default answer asks the installed policy first, then falls back to fixed
 * rules. State-reset hooks empty the log and remove the policy.
 */
#include "platform/msgbox.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/statereset.h"
#include "platform/system.h"

namespace {
MessageBoxPolicy g_policy;
std::vector<MessageBoxRecord>& Log() {
    static std::vector<MessageBoxRecord> log;
    return log;
}

int Ask(MessageBoxRecord box) {
    // Written before the box opens: the answer may end the program, and the box may not open.
    std::fprintf(stderr, "gravenholt: %s\n", Plat_MessageBoxLine(box).c_str());
    std::fflush(stderr);
    // Once the game is asked to quit, nobody waits on a box: it gives its default answer.
    box.answer = Plat_QuitSignalled() ? Plat_DefaultMessageBoxAnswer(box) : Plat_Backend()->messageBox(box);
    Log().push_back(box);
    return box.answer;
}
}  // namespace

// A blank is written only before a word that follows another word, so leading and trailing
// whitespace vanish: "  Disk\n\n full " gives "Disk full".
std::string Plat_MessageBoxLine(const MessageBoxRecord& box) {
    std::string text;
    bool blank = false;
    for (char c : box.text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space) {
            blank = !text.empty();
            continue;
        }
        if (blank) text += ' ';
        blank = false;
        text += c;
    }
    return box.caption.empty() ? text : box.caption + ": " + text;
}

// Each input line breaks at its last blank at or before columns, and that blank is dropped. With
// no blank there, the line is cut hard. With columns 5, "aaa bbb ccc" gives "aaa", "bbb", "ccc",
// and "abcdefgh" gives "abcde", "fgh".
std::string Plat_WrapMessageText(const std::string& text, size_t columns) {
    if (columns == 0) return text;
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (line.size() > columns) {
            size_t cut = line.find_last_of(' ', columns);
            size_t next;
            if (cut == std::string::npos || cut == 0) {
                cut = columns;  // one word longer than the line
                next = cut;
            } else {
                next = cut + 1;
            }
            out.append(line, 0, cut);
            out += '\n';
            line.erase(0, next);
        }
        out += line;
        if (end == text.size()) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// The low four flag bits hold the button kind, so MB_YESNO | MB_ICONQUESTION masks to MB_YESNO and
// answers IDYES. Custom buttons answer index 0 and anything else answers IDOK.
int Plat_DefaultMessageBoxAnswer(const MessageBoxRecord& box) {
    if (g_policy) return g_policy(box);
    if (!box.buttons.empty()) return 0;
    return (box.flags & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

int Plat_MessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    MessageBoxRecord box;
    box.owner = owner;
    box.text = text ? text : "";
    box.caption = caption ? caption : "";
    box.flags = flags;
    return Ask(box);
}

int Plat_MessageBoxButtons(WindowHandle owner, const char* text, const char* caption,
                           const std::vector<std::string>& buttons) {
    MessageBoxRecord box;
    box.owner = owner;
    box.text = text ? text : "";
    box.caption = caption ? caption : "";
    box.buttons = buttons;
    return Ask(box);
}

void Plat_SetMessageBoxPolicy(MessageBoxPolicy policy) { g_policy = std::move(policy); }
const std::vector<MessageBoxRecord>& Plat_MessageBoxLog() { return Log(); }
void Plat_ClearMessageBoxLog() { Log().clear(); }
GV_STATE_RESET(State, Plat_ClearMessageBoxLog);

namespace {
void MessageBoxPolicyStart() { Plat_SetMessageBoxPolicy(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, MessageBoxPolicyStart);
