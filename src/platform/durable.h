// Durable replacement of a file: the new bytes are written beside the target, made to reach the
// disk, renamed over the target, and then the directory's entry is made to reach the disk too, so
// that a power cut leaves either the old file or the new one, whole.
#pragma once
#include <string>

// Has the system write the directory's entries (a file renamed into it, say) to the disk. path
// names the directory (a host path); false when it cannot be opened or synced.
bool Plat_SyncDirectory(const std::string& path);
// The directory part of a host path ("." when it has none).
std::string Plat_DirectoryOf(const std::string& path);
