// Several game processes on one machine, as a network test or a network walkthrough runs them:
// each starts in one data root with a profile directory of its own, the network's port base and
// its own environment; everything it writes on standard output and standard error is read line
// by line as it comes (the two told apart when the process's settings ask); a caller waits for
// named lines with a limit, and ends the processes with SIGTERM (the game's normal shutdown) and
// collects their exit codes. Of the caller's environment every GRAVENHOLT_ variable is left out
// (so no peers, no LAN broadcast, no faults, no virtual clock): a process gets its profile
// directory, the port base and its spec's variables.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace content {

struct GameProcessSpec {
    std::string name;                // for the messages ("A")
    std::vector<std::string> args;   // the command line after the program
    std::string profileDir;          // made when missing
    std::vector<std::pair<std::string, std::string>> env;  // set after the runner's own
    // Standard error read apart from the output, so a caller can tell a process's log from its
    // diagnostics (a trace may repeat the log's words); either way both come into Lines.
    bool errorsApart = false;
};

class GameProcesses {
public:
    // The program to run, the data root every process starts in, and the network's port base
    // (GRAVENHOLT_NET_PORT_BASE) they all share.
    GameProcesses(std::string program, std::string dataRoot, uint16_t portBase);
    // Whatever still runs is ended (SIGTERM, then SIGKILL after 10 s).
    ~GameProcesses();
    GameProcesses(const GameProcesses&) = delete;
    GameProcesses& operator=(const GameProcesses&) = delete;

    // Starts one process; its index (0, 1, ...), or -1 with the reason in error.
    int Start(const GameProcessSpec& spec, std::string* error);

    // Reads every process's output until process i has written a line equal to text (or, with
    // prefix, a line beginning with it), for at most timeoutMs; the line in found. False when
    // the time ran out or the process ended first: error then names the process, what it waited
    // for and the last lines it wrote.
    bool WaitForLine(int i, const std::string& text, int timeoutMs, std::string* error, std::string* found = nullptr,
                     bool prefix = false);
    // Every line process i wrote so far, in order.
    const std::vector<std::string>& Lines(int i) const;
    // Whether line n of Lines(i) came from the standard error read apart (never without errorsApart).
    bool FromErrors(int i, size_t n) const;
    // Whether process i wrote a line equal to text.
    bool HasLine(int i, const std::string& text) const;

    // Sends the signal to process i while it runs; false when it has ended.
    bool Signal(int i, int sig);
    // Waits at most timeoutMs for process i to end (reading every process's output meanwhile);
    // its exit code as EndAll gives it, or -1 while it still runs.
    int WaitForExit(int i, int timeoutMs);

    // SIGTERM to every process still running, then each is waited for (at most timeoutMs in all;
    // one still running then gets SIGKILL). The exit codes in start order: the code of a
    // normal exit, or 128 + the signal that ended it.
    std::vector<int> EndAll(int timeoutMs);

    // Reads what the processes write for at most waitMs (less once something came).
    void Read(int waitMs) { Pump(waitMs); }
    // Whether process i has ended (its output read to the end), and then its exit code as EndAll
    // gives it.
    bool Ended(int i) const;
    int ExitCode(int i) const { return processes_.at(static_cast<size_t>(i)).child.exitCode; }
    // Process i's id while it runs (-1 once reaped): what its windows name as their owner.
    int32_t Pid(int i) const { return processes_.at(static_cast<size_t>(i)).child.pid; }

    // The last lines of process i, for a message.
    std::string Tail(int i, size_t count = 12) const;

private:
    struct Process {
        std::string name;
        PlatChild child;  // its standard output and error, together unless read apart
        std::string pending, pendingErrors;  // each pipe's line not yet ended
        std::vector<std::string> lines;
        std::vector<bool> fromErrors;  // one per line
    };
    // Reads what the processes wrote within waitMs; reaps those that ended.
    void Pump(int waitMs);

    std::string program_, dataRoot_;
    uint16_t portBase_;
    std::vector<Process> processes_;
};

}  // namespace content
