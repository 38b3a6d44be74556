// Copies of the developer tool find each other on loopback: one hosts, others join and talk; the
// host dies and the others go on; the lobby server gathers clients in its room.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_ports.h"

namespace {

// A child process whose standard output is read line by line.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& portBase, const char* timeoutMs = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("GRAVENHOLT_NET_PORT_BASE", portBase.c_str(), 1);
            unsetenv("GRAVENHOLT_NET_FAULTS");
            unsetenv("GRAVENHOLT_NET_PEERS");
            unsetenv("GRAVENHOLT_NET_BROADCAST");
            if (timeoutMs) setenv("GRAVENHOLT_NET_TIMEOUT_MS", timeoutMs, 1);
            else unsetenv("GRAVENHOLT_NET_TIMEOUT_MS");
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Reads what is there within waitMs; false at the end of the output.
    bool Read(int waitMs) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return true;
        char buffer[512];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        for (size_t at; (at = pending_.find('\n')) != std::string::npos;) {
            lines_.push_back(pending_.substr(0, at));
            pending_.erase(0, at + 1);
        }
        return true;
    }
    // Waits for the end; the exit code (-1 when it did not exit normally).
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Has(const std::string& line) const {
        for (const auto& l : lines_)
            if (l == line) return true;
        return false;
    }
    std::string All() const {
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    int Index(const std::string& line) const {
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i] == line) return static_cast<int>(i);
        return -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// Reads both until done() holds or the bound passes.
template <class Done>
bool ReadUntil(Child& a, Child* b, Done done, int boundMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        a.Read(20);
        if (b) b->Read(20);
    }
    return true;
}

TEST(NetTransportPair, ToolHostAndJoinerOnLoopbackHearOfEachOtherAndTalk) {
    const std::string base = std::to_string(testports::ClaimBlock());
    Child host({GVTOOL_EXE, "dp", "-host", "g1", "-name", "A", "-seconds", "30"}, base);
    ASSERT_TRUE(ReadUntil(host, nullptr, [&] { return host.Has("joined g1"); }, 15000)) << host.All();
    Child joiner({GVTOOL_EXE, "dp", "-join", "g1", "-name", "B", "-say", "hello", "-seconds", "30"}, base);
    // Meanwhile another looks for a game nobody hosts.
    Child lonely({GVTOOL_EXE, "dp", "-join", "nothere", "-name", "C", "-seconds", "10"}, base);
    const bool done = ReadUntil(host, &joiner, [&] {
        return host.Has("d1 44 B") && host.Has("msg 44 hello") && joiner.Has("id 44") && joiner.Has("d1 40 A");
    }, 20000);
    ASSERT_TRUE(done) << "host:\n" << host.All() << "joiner:\n" << joiner.All();
    EXPECT_TRUE(host.Has("id 40"));
    EXPECT_LT(host.Index("d1 44 B"), host.Index("msg 44 hello"));
    EXPECT_LT(joiner.Index("id 44"), joiner.Index("d1 40 A"));
    EXPECT_TRUE(joiner.Has("joined g1"));

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (lonely.Read(100) && std::chrono::steady_clock::now() < until) {
    }
    EXPECT_EQ(lonely.Wait(), 1);
    EXPECT_TRUE(lonely.Has("no session nothere")) << lonely.All();
}

// Reads every child until done() holds or the bound passes.
template <class Done>
bool ReadAll(const std::vector<Child*>& children, Done done, int boundMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        for (Child* c : children) c->Read(10);
    }
    return true;
}

TEST(NetLibProcesses, WhenTheHostIsKilledTheLowestIdTakesOverAfterTheTimeOut) {
    const std::string base = std::to_string(testports::ClaimBlock());
    const char* timeout = "2000";
    Child a({GVTOOL_EXE, "dp", "-host", "g2", "-name", "A", "-seconds", "30"}, base, timeout);
    ASSERT_TRUE(ReadUntil(a, nullptr, [&] { return a.Has("id 40"); }, 15000)) << a.All();
    // B and C join together; whichever is first gets 44 and takes over when A goes.
    Child b({GVTOOL_EXE, "dp", "-join", "g2", "-name", "B", "-seconds", "30"}, base, timeout);
    Child c({GVTOOL_EXE, "dp", "-join", "g2", "-name", "C", "-seconds", "30", "-data", "19=alive"}, base, timeout);
    auto together = [&] {
        if (!b.Has("id 44") && !c.Has("id 44")) return false;
        const bool bFirst = b.Has("id 44");
        const std::string cId = bFirst ? "48" : "44";
        return a.Has(bFirst ? "d1 44 B" : "d1 44 C") && a.Has(bFirst ? "d1 48 C" : "d1 48 B") &&
               b.Has("d1 " + cId + " C") && b.Has("d8 " + cId + " 19 alive");
    };
    ASSERT_TRUE(ReadAll({&a, &b, &c}, together, 15000))
        << "a:\n" << a.All() << "b:\n" << b.All() << "c:\n" << c.All();
    Child& low = b.Has("id 44") ? b : c;
    Child& high = b.Has("id 44") ? c : b;
    const auto killed = std::chrono::steady_clock::now();
    a.Kill();
    ASSERT_TRUE(ReadAll({&b, &c}, [&] { return low.Has("d7") && high.Has("d2 40 A") && low.Has("d2 40 A"); }, 10000))
        << "b:\n" << b.All() << "c:\n" << c.All();
    // Not before the time-out (A could not say goodbye; its last keep-alive may have left up to a
    // second before it died), and not long after it.
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
    RecordProperty("takeover_ms", static_cast<int>(waited));
    EXPECT_GE(waited, 900);
    EXPECT_LE(waited, 6000);
    EXPECT_FALSE(high.Has("d7"));
    EXPECT_FALSE(high.Has("d9"));
}

TEST(NetServerProcesses, TwoClientsOfTheLobbyServerMeetInItsRoom) {
    const std::string base = std::to_string(testports::ClaimBlock());
    Child server({GVTOOL_EXE, "netserver", "-name", "Alpha"}, base);
    ASSERT_TRUE(ReadUntil(server, nullptr, [&] { return server.Has("server Alpha port " + base); }, 15000))
        << server.All();
    Child x({GVTOOL_EXE, "dp", "-server", "Alpha", "-name", "X", "-seconds", "30"}, base);
    Child y({GVTOOL_EXE, "dp", "-server", "Alpha", "-name", "Y", "-seconds", "30"}, base);
    ASSERT_TRUE(ReadAll({&x, &y}, [&] { return (x.Has("d1 44 Y") && y.Has("d1 40 X")) || (x.Has("d1 40 Y") && y.Has("d1 44 X")); },
                        15000))
        << "x:\n" << x.All() << "y:\n" << y.All();
    EXPECT_TRUE(x.Has("joined Alpha"));

    // A name with a blank is refused at start.
    Child bad({GVTOOL_EXE, "netserver", "-name", "two words"}, base);
    EXPECT_EQ(bad.Wait(), 2);
}

}  // namespace
