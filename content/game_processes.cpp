#include "game_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace content {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

}  // namespace

GameProcesses::GameProcesses(std::string program, std::string dataRoot, uint16_t portBase)
    : program_(std::move(program)), dataRoot_(std::move(dataRoot)), portBase_(portBase) {}

GameProcesses::~GameProcesses() { EndAll(10000); }

int GameProcesses::Start(const GameProcessSpec& spec, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(spec.profileDir, ec);
    if (ec) {
        if (error) *error = spec.name + ": no profile directory " + spec.profileDir + ": " + ec.message();
        return -1;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = spec.name + ": no pipe";
        return -1;
    }
    // Everything the child needs is made before the fork: it only calls what is safe there.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        // The game's own variables are the runner's and the spec's alone: no peers, no LAN
        // broadcast, no faults, no clock or frame limit of the caller's.
        if (key.compare(0, 11, "GRAVENHOLT_") == 0) continue;
        bool replaced = false;
        for (const auto& [k, v] : spec.env) replaced = replaced || k == key;
        if (!replaced) env.push_back(entry);
    }
    env.push_back("GRAVENHOLT_PROFILE=" + std::filesystem::absolute(spec.profileDir).string());
    env.push_back("GRAVENHOLT_NET_PORT_BASE=" + std::to_string(portBase_));
    for (const auto& [k, v] : spec.env) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program_};
    args.insert(args.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        if (error) *error = spec.name + ": fork failed";
        return -1;
    }
    if (pid == 0) {
        // A runner that dies takes its games with it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        if (chdir(dataRoot_.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    Process p;
    p.name = spec.name;
    p.pid = pid;
    p.fd = fds[0];
    processes_.push_back(std::move(p));
    return static_cast<int>(processes_.size()) - 1;
}

bool GameProcesses::Ended(Process& p) {
    if (p.pid > 0) {
        int status = 0;
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
            p.exitCode = ExitCodeOf(status);
            p.pid = -1;
        }
    }
    return p.pid <= 0;
}

void GameProcesses::Pump(int waitMs) {
    std::vector<pollfd> polled;
    for (const Process& p : processes_)
        if (p.fd >= 0) polled.push_back(pollfd{p.fd, POLLIN, 0});
    if (polled.empty()) {
        if (waitMs > 0) usleep(static_cast<useconds_t>(std::min(waitMs, 20)) * 1000);
    } else if (poll(polled.data(), polled.size(), waitMs) > 0) {
        for (Process& p : processes_) {
            if (p.fd < 0) continue;
            const auto found = std::find_if(polled.begin(), polled.end(), [&](const pollfd& f) { return f.fd == p.fd; });
            if (found == polled.end() || !(found->revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(p.fd);
                p.fd = -1;
                if (!p.pending.empty()) p.lines.push_back(p.pending);
                p.pending.clear();
                continue;
            }
            p.pending.append(buffer, static_cast<size_t>(n));
            for (size_t at; (at = p.pending.find('\n')) != std::string::npos;) {
                std::string line = p.pending.substr(0, at);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                p.lines.push_back(std::move(line));
                p.pending.erase(0, at + 1);
            }
        }
    }
    for (Process& p : processes_) Ended(p);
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
            if (prefix ? line.compare(0, text.size(), text) == 0 : line == text) {
                if (found) *found = line;
                return true;
            }
        }
        const bool gone = p.pid <= 0 && p.fd < 0;
        if (gone || MsLeft(deadline) == 0) {
            if (error) {
                *error = p.name + ": waited " + std::to_string(timeoutMs) + " ms for the line \"" + text + "\"" +
                         (prefix ? " (the start of a line)" : "") +
                         (gone ? "; the process ended first with code " + std::to_string(p.exitCode) : "; not seen") +
                         "; its last lines:\n" + Tail(i);
            }
            return false;
        }
        Pump(std::min(MsLeft(deadline), 50));
    }
}

const std::vector<std::string>& GameProcesses::Lines(int i) const { return processes_.at(static_cast<size_t>(i)).lines; }

bool GameProcesses::HasLine(int i, const std::string& text) const {
    const auto& lines = Lines(i);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

std::string GameProcesses::Tail(int i, size_t count) const {
    const auto& lines = Lines(i);
    std::string tail;
    for (size_t k = lines.size() > count ? lines.size() - count : 0; k < lines.size(); ++k) tail += "  " + lines[k] + "\n";
    return tail.empty() ? "  (none)\n" : tail;
}

bool GameProcesses::Signal(int i, int sig) {
    Process& p = processes_.at(static_cast<size_t>(i));
    return !Ended(p) && kill(p.pid, sig) == 0;
}

int GameProcesses::WaitForExit(int i, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Process& p = processes_.at(static_cast<size_t>(i));
    while (!Ended(p) && MsLeft(deadline) > 0) Pump(std::min(MsLeft(deadline), 50));
    return Ended(p) ? p.exitCode : -1;
}

std::vector<int> GameProcesses::EndAll(int timeoutMs) {
    for (Process& p : processes_)
        if (!Ended(p)) kill(p.pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto running = [&] {
        return std::any_of(processes_.begin(), processes_.end(), [](const Process& p) { return p.pid > 0 || p.fd >= 0; });
    };
    while (running() && MsLeft(deadline) > 0) Pump(std::min(MsLeft(deadline), 50));
    std::vector<int> codes;
    for (Process& p : processes_) {
        if (p.pid > 0) {
            kill(p.pid, SIGKILL);
            int status = 0;
            if (waitpid(p.pid, &status, 0) == p.pid) p.exitCode = ExitCodeOf(status);
            p.pid = -1;
        }
        if (p.fd >= 0) {
            close(p.fd);
            p.fd = -1;
        }
        codes.push_back(p.exitCode);
    }
    return codes;
}

}  // namespace content
