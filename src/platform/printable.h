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

// How many bytes of a blank start the text at i: an ASCII one, a lone byte 0xA0 (the no-break
// space of the 8-bit code pages), or one of Unicode's blanks and invisible joiners in UTF-8
// (U+00A0, U+1680, U+180E, U+2000..U+200D, U+2028, U+2029, U+202F, U+205F, U+2060, U+3000,
// U+FEFF); 0 when none does.
inline size_t Text_BlankAt(const std::string& text, size_t i) {
    const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned c = at(i);
    if (c < 0x80) return std::isspace(static_cast<int>(c)) ? 1 : 0;
    if (c == 0xC2 && at(i + 1) == 0xA0) return 2;
    if (c == 0xE1 && ((at(i + 1) == 0x9A && at(i + 2) == 0x80) || (at(i + 1) == 0xA0 && at(i + 2) == 0x8E))) return 3;
    if (c == 0xE2 && at(i + 1) == 0x80 && ((at(i + 2) >= 0x80 && at(i + 2) <= 0x8D) || at(i + 2) == 0xA8 ||
                                           at(i + 2) == 0xA9 || at(i + 2) == 0xAF))
        return 3;
    if (c == 0xE2 && at(i + 1) == 0x81 && (at(i + 2) == 0x9F || at(i + 2) == 0xA0)) return 3;
    if (c == 0xE3 && at(i + 1) == 0x80 && at(i + 2) == 0x80) return 3;
    if (c == 0xEF && at(i + 1) == 0xBB && at(i + 2) == 0xBF) return 3;
    // A lone 0xA0, not the last byte of a UTF-8 character.
    if (c == 0xA0 && (i == 0 || at(i - 1) < 0xC0)) return 1;
    return 0;
}

// A name as it reads: its blanks of any kind left out and its ASCII letters in one case.
inline std::string Text_FoldedName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (const size_t blank = Text_BlankAt(name, i)) {
            i += blank;
            continue;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        ++i;
    }
    return out;
}

// Whether two names read as one: equal once blanks of any kind are left out and case is folded
// ("Ann", " ann", "A nn", "Ann" with a no-break space), so that a name that differs from another
// only in these passes for no one.
inline bool Text_SameName(const std::string& a, const std::string& b) { return Text_FoldedName(a) == Text_FoldedName(b); }

// The name without the numbers the session gives a second "NAME" ("NAME (2)"), however many
// trail it: a name chosen with such a number would pass for the second of another's. A name
// that is nothing but numbers keeps them.
inline std::string Text_WithoutNumber(std::string name) {
    for (;;) {
        size_t end = name.size();
        while (end > 0 && Text_BlankAt(name, end - 1) == 1 && static_cast<unsigned char>(name[end - 1]) < 0x80) --end;
        if (end < 3 || name[end - 1] != ')') return name;
        size_t open = end - 1;
        while (open > 0 && std::isdigit(static_cast<unsigned char>(name[open - 1]))) --open;
        if (open == end - 1 || open == 0 || name[open - 1] != '(') return name;
        const std::string rest = name.substr(0, open - 1);
        if (Text_FoldedName(rest).empty()) return name;
        name = rest;
        while (!name.empty() && Text_BlankAt(name, name.size() - 1) == 1 && static_cast<unsigned char>(name.back()) < 0x80)
            name.pop_back();
    }
}

// Whether two names of games read as one: the same name once blanks, case and a trailing
// " (N)" are set aside, so that "g4 (2)" or "G 4" passes for no listed "g4".
inline bool Text_SameGameName(const std::string& a, const std::string& b) {
    return Text_SameName(Text_WithoutNumber(a), Text_WithoutNumber(b));
}
