/*
 * Reads and writes whole files in binary mode, and cuts one sink's block out of an input map text.
 */
#include "support/profile_files.h"

#include <fstream>
#include <sstream>

std::string File_ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened leaves the stream failed, and the result is the empty string.
    text << in.rdbuf();
    return text.str();
}

void File_WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ProfileFile_Read(const std::string& profileDir, const std::string& name) {
    return File_ReadAll(profileDir + "/" + name);
}

std::string InputMapBlockOf(const std::string& map, const std::string& sink) {
    const size_t start = map.find(sink + " {");
    if (start == std::string::npos) return std::string();
    // The block stops before the closing brace: for "a {x}" and sink "a" it is "a {x"; with no
    // brace after it, find gives npos and substr takes the rest.
    return map.substr(start, map.find('}', start) - start);
}
