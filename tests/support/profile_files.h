// Reading back what the game wrote into a profile directory.
#pragma once
#include <string>

// A file, whole (empty when it is not there), and a file written whole (replacing it).
std::string File_ReadAll(const std::string& path);
void File_WriteAll(const std::string& path, const std::string& bytes);

// A file of the directory, whole (empty when it is not there).
std::string ProfileFile_Read(const std::string& profileDir, const std::string& name);

// The block of a sink in an "input.map" text, from its name to its closing brace (empty when the
// map has none).
std::string InputMapBlockOf(const std::string& map, const std::string& sink);
