// Child processes of this program, for the tools that run several copies of the game: each starts
// with its command line, working directory and whole environment, and its standard output and
// error come back through one pipe, or through two when the caller asks to tell them apart. A
// child dies with the process that started it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlatChild {
    int32_t pid = -1;  // -1 once it has been reaped
    int fd = -1;       // its output; -1 once it ended
    int errFd = -1;    // its standard error when read apart from its output; -1 otherwise or once it ended
    int exitCode = -1;  // once reaped: the code of a normal exit, or 128 + the signal that ended it
};

// Ends this process at once by SIGKILL, as a crash would: nothing flushed, saved or said to anyone.
[[noreturn]] void Plat_KillSelf();
// The environment of this process, "NAME=VALUE" each.
std::vector<std::string> Plat_Environment();
// Starts args[0] with the arguments; false with the reason in error. With errorsApart its standard
// error comes through a pipe of its own (errFd), else with its output.
bool Plat_ChildStart(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env,
                     PlatChild* child, std::string* error, bool errorsApart = false);
// Waits at most waitMs for output of any of the children and hands each piece read to got (the
// child's index, whether it came from the standard error read apart, and the bytes); a pipe that
// ended is closed (-1).
void Plat_ChildRead(std::vector<PlatChild*>& children, int waitMs,
                    const std::function<void(size_t index, bool errors, const char* data, size_t size)>& got);
// Whether the child has ended (reaping it, and taking its exit code, when it has).
bool Plat_ChildEnded(PlatChild* child);
// Sends the signal (SIGTERM, SIGINT, SIGKILL...) to a child that still runs; false when it has ended.
bool Plat_ChildSignal(PlatChild* child, int signal);
// Kills the child (SIGKILL) if it still runs, reaps it and closes its pipes.
void Plat_ChildKill(PlatChild* child);
