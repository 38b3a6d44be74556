/*
 * Runs game processes as children and gathers each one's output into a list of lines that callers
 * can wait on. Start builds a trimmed environment and the command line, then appends a Process
 * whose position in processes_ is its index. Pump is the one reader: it drains every child's
 * pipes, splits the bytes at newlines and reaps children that have ended. WaitForLine, WaitForExit
 * and EndAll call Pump in slices of at most 50 ms until their condition holds or the deadline
 * passes, so waiting on one process keeps reading all of them.
 */
#include "game_processes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>

namespace content {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds to the deadline, clamped at 0, so callers can treat 0 as expired.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A negative fd marks a pipe read to its end. Ended and WaitForLine also need pid <= 0, so lines
// written just before exit are scanned before a process counts as gone.
bool OutputEnded(const PlatChild& child) { return child.fd < 0 && child.errFd < 0; }

}  // namespace

GameProcesses::GameProcesses(std::string program, std::string dataRoot, uint16_t portBase)
    : program_(std::move(program)), dataRoot_(std::move(dataRoot)), portBase_(portBase) {}

GameProcesses::~GameProcesses() { EndAll(10000); }

int GameProcesses::Start(const GameProcessSpec& spec, std::string* error) {
    std::error_code ec;
    // An existing directory is not an error; only a failure reported in ec stops the start.
    std::filesystem::create_directories(spec.profileDir, ec);
    if (ec) {
        if (error) *error = spec.name + ": no profile directory " + spec.profileDir + ": " + ec.message();
        return -1;
    }
    std::vector<std::string> env;
    for (const std::string& entry : Plat_Environment()) {
        // The name before the first '='. An entry without '=' becomes its own key, since find
        // gives npos and substr then takes the whole entry.
        const std::string key = entry.substr(0, entry.find('='));
        // The game's own variables come from the runner and this game's settings alone: no peers,
        // no LAN broadcast, no faults, no clock or frame limit of the caller's.
        if (key.compare(0, 11, "GRAVENHOLT_") == 0) continue;
        // A variable the spec sets is dropped here, so the spec's value, appended last, is the
        // only one.
        bool replaced = false;
        for (const auto& [k, v] : spec.env) replaced = replaced || k == key;
        if (!replaced) env.push_back(entry);
    }
    // Made absolute because the child starts in dataRoot_, where a relative path would point
    // elsewhere.
    env.push_back("GRAVENHOLT_PROFILE=" + std::filesystem::absolute(spec.profileDir).string());
    env.push_back("GRAVENHOLT_NET_PORT_BASE=" + std::to_string(portBase_));
    for (const auto& [k, v] : spec.env) env.push_back(k + "=" + v);
    std::vector<std::string> args{program_};
    args.insert(args.end(), spec.args.begin(), spec.args.end());
    Process p;
    p.name = spec.name;
    std::string why;
    if (!Plat_ChildStart(args, dataRoot_, env, &p.child, &why, spec.errorsApart)) {
        if (error) *error = spec.name + ": " + why;
        return -1;
    }
    processes_.push_back(std::move(p));
    return static_cast<int>(processes_.size()) - 1;
}

void GameProcesses::Pump(int waitMs) {
    std::vector<PlatChild*> children;
    for (Process& p : processes_) children.push_back(&p.child);
    // One trailing '\r' is removed, so CRLF output equals plain text; lines and fromErrors always
    // grow together.
    auto add = [](Process& p, std::string line, bool errors) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        p.lines.push_back(std::move(line));
        p.fromErrors.push_back(errors);
    };
    // The callback's index is into children, which was filled in processes_ order, so it indexes
    // processes_ too.
    Plat_ChildRead(children, waitMs, [&](size_t index, bool errors, const char* data, size_t size) {
        Process& p = processes_[index];
        // Each pipe keeps its own unfinished line. For example, 'ab' then 'c', newline, 'd' on
        // output yields the line 'abc' and leaves 'd' pending.
        std::string& pending = errors ? p.pendingErrors : p.pending;
        pending.append(data, size);
        for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
            add(p, pending.substr(0, at), errors);
            pending.erase(0, at + 1);
        }
    });
    for (Process& p : processes_) {
        // The last line without its end, once its pipe has ended.
        if (p.child.fd < 0 && !p.pending.empty()) {
            add(p, p.pending, false);
            p.pending.clear();
        }
        if (p.child.errFd < 0 && !p.pendingErrors.empty()) {
            add(p, p.pendingErrors, true);
            p.pendingErrors.clear();
        }
        // Called for every process on each pump, so a child that has exited gets reaped.
        Plat_ChildEnded(&p.child);
    }
}

bool GameProcesses::WaitForLine(int i, const std::string& text, int timeoutMs, std::string* error, std::string* found,
                                bool prefix) {
    if (i < 0 || i >= static_cast<int>(processes_.size())) {
        if (error) *error = "no process " + std::to_string(i);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t checked = 0;
    for (;;) {
        const Process& p = processes_[static_cast<size_t>(i)];
        for (; checked < p.lines.size(); ++checked) {
            const std::string& line = p.lines[checked];
            // With prefix, any line starting with text matches, so an empty text matches the first
            // line; without prefix, only an equal line matches.
            if (prefix ? line.compare(0, text.size(), text) == 0 : line == text) {
                if (found) *found = line;
                return true;
            }
        }
        const bool gone = p.child.pid <= 0 && OutputEnded(p.child);
        if (gone || MsLeft(deadline) == 0) {
            if (error) {
                *error = p.name + ": waited " + std::to_string(timeoutMs) + " ms for the line \"" + text + "\"" +
                         (prefix ? " (the start of a line)" : "") +
                         (gone ? "; the process ended first with code " + std::to_string(p.child.exitCode)
                               : "; not seen") +
                         "; its last lines:\n" + Tail(i);
            }
            return false;
        }
        // With timeoutMs 0, the lines already read are checked and the call fails without pumping.
        Pump(std::min(MsLeft(deadline), 50));
    }
}

const std::vector<std::string>& GameProcesses::Lines(int i) const {
    return processes_.at(static_cast<size_t>(i)).lines;
}

bool GameProcesses::HasLine(int i, const std::string& text) const {
    const auto& lines = Lines(i);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

std::string GameProcesses::Tail(int i, size_t count) const {
    const auto& lines = Lines(i);
    std::string tail;
    for (size_t k = lines.size() > count ? lines.size() - count : 0; k < lines.size(); ++k)
        tail += "  " + lines[k] + "\n";
    return tail.empty() ? "  (none)\n" : tail;
}

bool GameProcesses::Ended(int i) const {
    const PlatChild& child = processes_.at(static_cast<size_t>(i)).child;
    return child.pid <= 0 && OutputEnded(child);
}

bool GameProcesses::FromErrors(int i, size_t n) const {
    const auto& from = processes_.at(static_cast<size_t>(i)).fromErrors;
    return n < from.size() && from[n];
}

bool GameProcesses::Signal(int i, int sig) { return Plat_ChildSignal(&processes_.at(static_cast<size_t>(i)).child, sig); }

int GameProcesses::WaitForExit(int i, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    PlatChild& child = processes_.at(static_cast<size_t>(i)).child;
    while (!Plat_ChildEnded(&child) && MsLeft(deadline) > 0) Pump(std::min(MsLeft(deadline), 50));
    return Plat_ChildEnded(&child) ? child.exitCode : -1;
}

std::vector<int> GameProcesses::EndAll(int timeoutMs) {
    // Every process is signalled before any waiting, so all of them shut down within the one
    // shared deadline.
    for (Process& p : processes_) Plat_ChildSignal(&p.child, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A process is still running while it is unreaped or while either pipe is open, so its final
    // output is read before any kill.
    auto running = [&] {
        return std::any_of(processes_.begin(), processes_.end(),
                           [](const Process& p) { return p.child.pid > 0 || !OutputEnded(p.child); });
    };
    while (running() && MsLeft(deadline) > 0) Pump(std::min(MsLeft(deadline), 50));
    std::vector<int> codes;
    for (Process& p : processes_) {
        // Whatever still runs past the deadline is killed here; the codes follow start order,
        // matching the indices.
        Plat_ChildKill(&p.child);
        codes.push_back(p.child.exitCode);
    }
    return codes;
}

}  // namespace content
