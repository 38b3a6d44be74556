// Text another machine chose (a player's or a game's name, a chat line) as this one shows or logs
// it. A control character in such a text could start a line that reads as another player's chat,
// ring the terminal's bell or move its cursor; it becomes a blank. Every name shown or logged and
// every chat text goes through this one filter.
#pragma once
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

// The text up to its first zero, at most length bytes, with control characters as blanks.
inline std::string Text_Printable(const char* text, size_t length) {
    std::string out(text, strnlen(text, length));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// Whether two names read as one: equal once blanks are left out and case is folded ("Ann",
// " ann", "A nn"), so that a name that differs from another only in these passes for no one.
inline bool Text_SameName(const std::string& a, const std::string& b) {
    auto folded = [](const std::string& name) {
        std::string out;
        for (const char c : name)
            if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return folded(a) == folded(b);
}
