#include "support/profile_files.h"

#include <fstream>
#include <sstream>

std::string ProfileFile_Read(const std::string& profileDir, const std::string& name) {
    std::ifstream in(profileDir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string InputMapBlockOf(const std::string& map, const std::string& sink) {
    const size_t start = map.find(sink + " {");
    if (start == std::string::npos) return std::string();
    return map.substr(start, map.find('}', start) - start);
}
