// Loopback port blocks of a test process's own. Test processes run side by side (ctest -j, two
// builds at once), so a range picked from the process id can meet another's. A block here is
// claimed by an exclusive lock on its file in the temporary folder, held until the process ends
// (the system lets go of it however the process ends), and taken only while no socket of any
// program holds one of its ports: two test processes never get the same block, and a program
// outside the tests that sits on a port only moves the claim on to the next block.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace testports {

// Ports a block holds: the session library's range (16) at an offset of up to 16 (tests keep
// their ranges apart within the block that way), and room to spare.
constexpr uint16_t kBlockSize = 64;
// The blocks lie from 20000 up to below 32768, where the system's own ephemeral ports begin.
constexpr uint16_t kFirstPort = 20000;
constexpr int kBlockCount = (32768 - kFirstPort) / kBlockSize;

// Whether a socket of the type can be bound to the port on every address right now.
inline bool PortFree(int type, uint16_t port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return bound;
}

// The first port of a block no other test process holds and nobody listens in; another call
// claims another block. 0 when every block is taken.
inline uint16_t ClaimBlock() {
    const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/gravenholt-test-ports";
    }();
    mkdir(folder.c_str(), 0777);
    // Processes started together begin their search at different blocks: fewer locks tried.
    const int start = static_cast<int>(getpid() % kBlockCount);
    for (int i = 0; i < kBlockCount; ++i) {
        const int block = (start + i) % kBlockCount;
        const std::string path = folder + "/" + std::to_string(block);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        const uint16_t first = static_cast<uint16_t>(kFirstPort + block * kBlockSize);
        bool free = true;
        for (uint16_t port = first; free && port < first + kBlockSize; ++port)
            free = PortFree(SOCK_DGRAM, port) && PortFree(SOCK_STREAM, port);
        if (free) return first;  // the descriptor stays open: the lock is the claim
        close(fd);
    }
    return 0;
}

// This process's block, claimed on the first call.
inline uint16_t ProcessBlock() {
    static const uint16_t first = ClaimBlock();
    return first;
}

}  // namespace testports
