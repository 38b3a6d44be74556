// Internal to the sdl backend. The sound libraries tell the terminal what they tried and why it
// failed (OpenAL Soft, SDL's audio, and ALSA beneath them on a machine without a sound card); the
// game says once that it runs silent instead. While one of these objects lives, standard error
// goes to /dev/null.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};
