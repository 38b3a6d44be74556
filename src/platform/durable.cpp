#include "platform/durable.h"
#include "platform/statereset.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
PlatFileObserver g_observer = nullptr;
}  // namespace

void Plat_SetFileObserver(PlatFileObserver observer) { g_observer = observer; }

void Plat_NotifyFileStep(PlatFileStep step, const std::string& path) {
    if (g_observer) g_observer(step, path);
}

std::string Plat_DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Plat_SyncDirectory(const std::string& path) {
    Plat_NotifyFileStep(PlatFileStep::SyncDirectory, path);
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

namespace {
void FileObserverStart() { Plat_SetFileObserver(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, FileObserverStart);
