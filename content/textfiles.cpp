/*
 * OdfWriter and CfgWriter build text in memory as bracketed sections of "key = value" lines, and
 * WriteTextFile saves such text to disk. OdfWriter's typed setters all format through Value, and
 * KeyFor turns a hashed key into its text, keeping the first missing key as the error that Ok
 * later reports.
 */
#include "textfiles.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "odfkeys.h"

namespace content {

OdfWriter& OdfWriter::Section(const std::string& name) {
    m_text += "[" + name + "]\n";
    return *this;
}
OdfWriter& OdfWriter::Value(const std::string& key, const std::string& value) {
    m_text += key + " = " + value + "\n";
    return *this;
}
OdfWriter& OdfWriter::Int(const std::string& key, int value) { return Value(key, std::to_string(value)); }
OdfWriter& OdfWriter::Float(const std::string& key, float value) {
    char digits[32];
    // to_chars writes the shortest round-trip form, so 40.0f gives "40" and 0.5f gives "0.5".
    auto result = std::to_chars(digits, digits + sizeof digits, value);  // shortest form, no locale
    return Value(key, std::string(digits, result.ptr));
}
OdfWriter& OdfWriter::String(const std::string& key, const std::string& value) {
    return Value(key, "\"" + value + "\"");
}

std::string OdfWriter::KeyFor(uint32_t hash) {
    const std::string& text = KeyText(hash);
    // Only the first missing key is kept; "unknown_key" is returned so chained writes can go on.
    if (text.empty() && m_error.empty()) {
        m_error = MissingKeyText(hash);
    }
    return text.empty() ? "unknown_key" : text;
}

bool OdfWriter::Ok(std::string* error) const {
    // The caller's error is overwritten even on success, with an empty string.
    if (error) *error = m_error;
    return m_error.empty();
}

CfgWriter& CfgWriter::Section(const std::string& name) {
    m_text += "[" + name + "]\n";
    return *this;
}
CfgWriter& CfgWriter::Value(const std::string& key, const std::string& value) {
    m_text += key + " = " + value + "\n";
    return *this;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
    std::error_code ec;
    std::filesystem::path target(path);
    // A failure here is not reported itself; the open below then fails and is reported.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    // Checking after close catches failures to open, write and flush alike.
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace content
