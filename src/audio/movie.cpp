/*
 * Plays one movie at a time through the platform movie device. movie_open searches the disc's two
 * movie folders, then the data root, and keeps the device of the first file that opens and seeks;
 * movie_play sets the destination, starts it and marks the movie open, meaning it plays into the
 * window. The platform's notification with code 1 ends that movie, or starts it again once when
 * replay is set. The device being loaded and the movie being open are tracked apart, and
 * movie_close releases the device only while open.
 */
#include "audio/movie.h"

#include <cstdio>
#include <string>

#include "audio/cddisc.h"
#include "core/app.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "platform/movie.h"
#include "platform/paths.h"
#include "platform/statereset.h"

namespace {

struct MovieState {
    uint32_t device = 0;
    bool open = false;  // playing into the window
    bool replay = false;
    // The mode last asked for; only modes 0 and 1 start playback.
    int mode = 0;
    // Inclusive corners of a 640 by 480 picture, used when no rectangle is given.
    PlatRect rect{0, 0, 639, 479};
    std::string path;
};

MovieState& M() {
    static MovieState state;
    return state;
}

uint64_t FileSize(const std::string& path) {
    FILE* file = Plat_OpenFile(path, "rb");
    if (!file) return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    // A failed ftell gives -1 and is reported as 0.
    return size > 0 ? uint64_t(size) : 0;
}

bool IsIntro(const char* name) { return Text_CompareNoCase(name, "intro.avi") == 0; }

}  // namespace

int movie_driver_open() { return 1; }

void movie_driver_close() { movie_close(); }

int movie_open(const char* name) {
    MovieState& m = M();
    if (!name || !*name) return 0;
    // A movie playing is closed, then a device opened but never played, which movie_close leaves
    // loaded.
    movie_close();
    if (m.device) {
        PlatMovie_Close(m.device);
        m.device = 0;
    }
    std::vector<std::string> places;
    if (CdDisc_DriveLetter()) {
        // Disc names use backslashes; CdDisc_Path turns them into host paths.
        places.push_back(CdDisc_Path(std::string("kolta\\movie\\") + name));
        places.push_back(CdDisc_Path(std::string("movie\\") + name));
    }
    // Places before this index are on the disc, where the intro size test applies.
    const size_t discPlaces = places.size();
    places.push_back(Plat_DataPath(std::string("movie\\") + name));
    const WindowHandle window = App_Globals().mainWindow;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string& path = places[i];
        // Disc paths are empty when there is no drive and are passed over.
        if (path.empty() || !Plat_FileExists(path)) continue;
        // A short intro on the disc is not the movie: it is passed over.
        if (i < discPlaces && IsIntro(name) && FileSize(path) <= kMovieDiscIntroMinBytes) continue;
        std::string reason;
        const uint32_t device = PlatMovie_Open(path, window, &reason);
        if (!device) {
            Debug_Trace("movie_open ( %s ) Error! %s\n", name, reason.c_str());
            // A file that will not open is traced and the next place is tried.
            continue;
        }
        // Seeking to the end and back to the start checks the file before it is kept.
        if (!PlatMovie_Seek(device, -1) || !PlatMovie_Seek(device, 0)) {
            PlatMovie_Close(device);
            Error_Fatal("Gravenholt (mcimovie) movie_seek error!");
        }
        m.device = device;
        m.path = path;
        return 1;
    }
    return 0;
}

int movie_play(int mode, const PlatRect* rect) {
    MovieState& m = M();
    if (!m.device) return 0;
    if (rect) {
        m.rect = *rect;
        // Width and height are the corner differences, so the default rectangle is never passed to
        // the device.
        if (!PlatMovie_SetDestination(m.device, rect->left, rect->top, rect->right - rect->left,
                                      rect->bottom - rect->top)) {
            Debug_Trace("movie_play(): %s  - Error!\n", "put destination");
            return 0;
        }
    } else {
        m.rect = PlatRect{0, 0, 639, 479};
    }
    m.mode = mode;
    const WindowHandle window = App_Globals().mainWindow;
    // Other modes mark the movie open without starting it here.
    if (mode == 0 || mode == 1) {
        if (!PlatMovie_Play(m.device, 0, -1, window)) {
            Debug_Trace("movie_play (): %s  - Error!\n", "play notify");
            return 0;
        }
    }
    m.open = true;
    return 1;
}

void movie_close() {
    MovieState& m = M();
    if (m.open && m.device) PlatMovie_Close(m.device);
    // The device is forgotten only after a play; a loaded, unplayed one stays for movie_play.
    if (m.open) m.device = 0;
    m.open = false;
}

void movie_on_notify(uint32_t code, uint32_t device) {
    MovieState& m = M();
    if (!m.open || code != 1) return;
    // Replay is one-shot: cleared here, then the movie starts again from its beginning.
    if (m.replay) {
        m.replay = false;
        PlatMovie_Play(m.device, 0, -1, App_Globals().mainWindow);
        return;
    }
    // A notification from another device leaves this movie open.
    if (device == m.device) movie_close();
}

bool movie_is_playing() { return M().open; }

void movie_set_replay(bool replay) { M().replay = replay; }

uint32_t Movie_Device() { return M().device; }
const char* Movie_OpenedPath() { return M().path.c_str(); }

void Movie_Reset() {
    // The device is closed whether or not it was playing.
    if (M().device) PlatMovie_Close(M().device);
    M() = MovieState{};
}
GV_STATE_RESET(Sound, Movie_Reset);
