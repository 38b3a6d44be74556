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
