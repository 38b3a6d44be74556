/*
 * Runs child programs with their output captured, reads it by polling, and reaps or kills them.
 * Plat_ChildStart fills a PlatChild with the pid and the read ends of its pipes. Plat_ChildRead
 * delivers output until each pipe closes, and then sets its descriptor to -1. Plat_ChildEnded
 * reaps without blocking, and Plat_ChildKill reaps by force; both record exitCode and set pid to
 * -1. A pid of zero or less means the child has been reaped.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // As shells report it: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

}  // namespace

void Plat_KillSelf() {
    std::fflush(nullptr);  // what the process said before it went
    raise(SIGKILL);
    // Reached only if the signal somehow did not end the process.
    _exit(128 + SIGKILL);
}

std::vector<std::string> Plat_Environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

bool Plat_ChildStart(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env,
                     PlatChild* child, std::string* error, bool errorsApart) {
    if (args.empty()) {
        if (error) *error = "no program";
        return false;
    }
    int fds[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 below gives it fds 1 and 2
    // without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = "no pipe";
        return false;
    }
    int errFds[2] = {-1, -1};
    if (errorsApart && pipe2(errFds, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        if (error) *error = "no pipe";
        return false;
    }
    auto closeAll = [&] {
        for (int fd : {fds[0], fds[1], errFds[0], errFds[1]})
            if (fd >= 0) close(fd);
    };
    // Everything the child needs is made before the fork: it only calls what is safe there.
    std::vector<std::string> envCopy = env, argsCopy = args;
    std::vector<char*> envp, argv;
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before the fork: if the parent died before prctl took effect, the child's parent
    // differs and the child exits.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        closeAll();
        if (error) *error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // A parent that dies takes its children with it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
        dup2(fds[1], 1);
        dup2(errorsApart ? errFds[1] : fds[1], 2);
        // 125, 126 and 127 tell apart which step of the child's setup failed.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Without closing the parent's write ends, read would never see end of file when the child
    // exits.
    close(fds[1]);
    if (errFds[1] >= 0) close(errFds[1]);
    child->pid = pid;
    child->fd = fds[0];
    child->errFd = errFds[0];
    child->exitCode = -1;
    return true;
}

void Plat_ChildRead(std::vector<PlatChild*>& children, int waitMs,
                    const std::function<void(size_t, bool, const char*, size_t)>& got) {
    std::vector<pollfd> polled;
    for (const PlatChild* c : children)
        for (int fd : {c->fd, c->errFd})
            if (fd >= 0) polled.push_back(pollfd{fd, POLLIN, 0});
    if (polled.empty()) {
        // With nothing to poll, a short sleep keeps a caller's loop from spinning.
        if (waitMs > 0) usleep(static_cast<useconds_t>(std::min(waitMs, 20)) * 1000);
        return;
    }
    if (poll(polled.data(), polled.size(), waitMs) <= 0) return;
    for (size_t i = 0; i < children.size(); ++i) {
        PlatChild* c = children[i];
        for (int* fd : {&c->fd, &c->errFd}) {
            if (*fd < 0) continue;
            const auto found =
                std::find_if(polled.begin(), polled.end(), [&](const pollfd& f) { return f.fd == *fd; });
            // POLLHUP and POLLERR are read too, so a closed pipe yields 0 bytes and is closed
            // below.
            if (found == polled.end() || !(found->revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(*fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(*fd);
                *fd = -1;
                continue;
            }
            // The index into children, and whether the bytes came from the separate error pipe.
            got(i, fd == &c->errFd, buffer, static_cast<size_t>(n));
        }
    }
}

bool Plat_ChildEnded(PlatChild* child) {
    if (child->pid > 0) {
        int status = 0;
        if (waitpid(child->pid, &status, WNOHANG) == child->pid) {
            child->exitCode = ExitCodeOf(status);
            child->pid = -1;
        }
    }
    return child->pid <= 0;
}

bool Plat_ChildSignal(PlatChild* child, int signal) {
    // Checking first keeps the signal from going to a reaped pid that the system may have given to
    // another process.
    return !Plat_ChildEnded(child) && kill(child->pid, signal) == 0;
}

void Plat_ChildKill(PlatChild* child) {
    if (child->pid > 0) {
        kill(child->pid, SIGKILL);
        int status = 0;
        // Blocks, since SIGKILL cannot be caught and the child is sure to end.
        if (waitpid(child->pid, &status, 0) == child->pid) child->exitCode = ExitCodeOf(status);
        child->pid = -1;
    }
    for (int* fd : {&child->fd, &child->errFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}
