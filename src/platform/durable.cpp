/*
 * Helpers for the durable file replacement: finding the directory part of a path, syncing a
 * directory's entries to disk, and keeping the errno of a write's first failed step.
 */
#include "platform/durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// For example "saves/a.sav" gives "saves", "/a.sav" gives "/" and "a.sav" gives ".".
std::string Plat_DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Plat_SyncDirectory(const std::string& path) {
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

PlatWriteReason::PlatWriteReason() { errno = 0; }

// Only the first failure keeps its errno. errno is cleared after every step so that the next
// step's reason is its own.
void PlatWriteReason::Note(bool good) {
    if (!good && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    errno = 0;
}

std::string PlatWriteReason::Text() const {
    if (error_ == 0) return "the system gave no reason";
    return std::strerror(error_);
}
