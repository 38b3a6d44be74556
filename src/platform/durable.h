// Durable replacement of a file: the new bytes are written beside the target, made to reach the
// disk, renamed over the target, and then the directory's entry is made to reach the disk too, so
// that a power cut leaves either the old file or the new one, whole.
#pragma once
#include <cstdio>
#include <string>

#include "platform/paths.h"

// Has the system write the directory's entries (a file renamed into it, say) to the disk. path
// names the directory (a host path); false when it cannot be opened or synced.
bool Plat_SyncDirectory(const std::string& path);
// The directory part of a host path ("." when it has none).
std::string Plat_DirectoryOf(const std::string& path);

// The system's reason for the first failed step of a write, for the message that tells the
// player why his file was not written. Each step's result goes through Check in order; errno is
// cleared before the first step and after each, so a reason left over from an earlier call is
// never blamed.
class PlatWriteReason {
public:
    PlatWriteReason();
    template <class T>
    T Check(T result) {
        Note(static_cast<bool>(result));
        return result;
    }
    void Note(bool good);
    bool Failed() const { return failed_; }
    // "No space left on device", "Read-only file system", ...; a step that failed without a
    // system error gives "the system gave no reason".
    std::string Text() const;

private:
    bool failed_ = false;
    int error_ = 0;
};

// Replaces the file at path (a path as Plat_OpenFile takes it) durably: write(FILE*) puts the new
// bytes into "PATH.new" and says whether they all went; the file reaches the disk, is renamed over
// the target, and the directory's entry reaches the disk too. On any failure the target keeps what
// it held, the temporary file is gone, reason names the first failed step, and false comes back.
template <class Write>
bool Plat_ReplaceFile(const std::string& path, Write&& write, PlatWriteReason& reason) {
    const std::string temporary = path + ".new";
    FILE* file = reason.Check(Plat_OpenFile(temporary, "wb"));
    if (!file) return false;
    bool ok = reason.Check(static_cast<bool>(write(file)));
    ok = reason.Check(Plat_SyncFile(file)) && ok;
    ok = reason.Check(std::fclose(file) == 0) && ok;
    if (ok) ok = reason.Check(Plat_RenameFile(temporary, path));
    if (!ok) {
        Plat_RemoveFile(temporary);
        return false;
    }
    Plat_SyncDirectory(Plat_DirectoryOf(Plat_ResolvePath(path)));
    return true;
}
