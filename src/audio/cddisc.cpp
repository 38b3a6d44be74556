/*
 * Stands in for a CD drive with a directory of wave files. Opening lists the directory, loads each
 * track's PCM into memory and builds a table of start positions from the track lengths. A play
 * only records its range and the clock time at its start and hands the overlapping clips to the
 * media output; the position is worked out from the clock, and a play that ran past its end is
 * turned into a stopped one lazily, by Advance, whenever the mode, the pause or the current track
 * is asked. Each mode query lists the directory again, so a removed directory reads as an open
 * door.
 */
#include "audio/cddisc.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "audio/wave.h"
#include "core/debug.h"
#include "platform/clock.h"
#include "platform/media.h"
#include "platform/paths.h"

namespace {

struct Track {
    // Whole frames of the file converted to milliseconds; 0 for a track that could not be read.
    uint32_t lengthMs = 0;
    PlatMediaClip clip;
};

struct Disc {
    std::string setDir;
    bool open = false;
    // The directory actually opened, kept while setDir or the environment may change.
    std::string dir;
    // The highest track number found; 0 when there is no track file.
    int last = 0;
    std::vector<Track> tracks;      // index = track number
    std::vector<uint32_t> starts;   // index = track number, last + 1 the end marker
    int mode = kCdStopped;
    // from is the play's start and, when stopped, the position held there.
    uint32_t from = 0, to = 0;      // the play
    // Clock reading when the play began; the position is from plus the time since.
    uint32_t startMs = 0;
    uint32_t pausedAt = 0;
    // Handle of the sound playing now; 0 when none.
    uint32_t ticket = 0;
};

Disc& D() {
    static Disc disc;
    return disc;
}

std::string TrackName(int track) {
    char name[24];  // room for any int, so the name is never cut
    // Example: track 7 gives "track07.wav".
    std::snprintf(name, sizeof name, "track%02d.wav", track);
    return name;
}

// The highest-numbered track file in the directory; 0 when none. The directory is listed once
// and only the names it holds are looked up: each name looked up and missing read the whole
// directory again, some fifty times whenever the disc's mode is asked.
int HighestTrack(const std::string& dir) {
    // The cache is dropped so the listing reflects the directory as it is now.
    Plat_ForgetDirectoryCache();
    std::set<std::string> names;  // lower case, as the lookup matches them
    for (std::string name : Plat_ListDirectory(dir)) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');  // ASCII, as the lookup folds case
        names.insert(std::move(name));
    }
    // Searched from kCdMaxTrack down, so the first name found is the highest.
    for (int t = kCdMaxTrack; t >= 2; --t)
        if (names.count(TrackName(t)) && Plat_FileExists(Plat_ResolvePath(dir + "/" + TrackName(t)))) return t;
    return 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = Plat_OpenFile(path, "rb");
    if (!file) return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
        // Reading stops once more than 64 MiB is held; what was read so far is still returned with
        // true.
        if (bytes->size() > (size_t(64) << 20)) break;
    }
    std::fclose(file);
    return true;
}

bool ReadTable(Disc& d) {
    d.last = HighestTrack(d.dir);
    // Sized last + 2 so index last + 1 holds the end marker; track 1 keeps an empty entry.
    d.tracks.assign(size_t(d.last) + 2, Track{});
    d.starts.assign(size_t(d.last) + 2, 0);
    for (int t = 2; t <= d.last; ++t) {
        std::vector<uint8_t> bytes;
        WaveInfo info;
        if (!ReadFile(Plat_ResolvePath(d.dir + "/" + TrackName(t)), &bytes) ||
            !Wave_Parse(bytes.data(), bytes.size(), &info)) {
            Debug_Trace("CD: track %d cannot be read\n", t);
            // An unreadable track keeps length 0 and so takes no time on the disc.
            continue;
        }
        Track& track = d.tracks[size_t(t)];
        // Example: 2 channels of 16 bits give 4 bytes a frame.
        const uint32_t frameBytes = uint32_t(info.format.channels * info.format.bits / 8);
        const uint64_t frames = info.bytes / frameBytes;
        // Example: 441000 frames at 44100 Hz give 10000 ms.
        track.lengthMs = uint32_t(frames * 1000 / uint64_t(info.format.rate));
        track.clip.format = info.format;
        // The sample data is trimmed to whole frames.
        track.clip.data.assign(info.samples, info.samples + size_t(frames) * frameBytes);
    }
    uint32_t at = 0;
    // Running sum: track 1 is empty, so starts[1] = starts[2] = 0; tracks 2 and 3 of 10000 and
    // 5000 ms give starts[3] = 10000 and the marker starts[4] = 15000.
    for (int t = 1; t <= d.last + 1; ++t) {
        d.starts[size_t(t)] = at;
        if (t <= d.last) at += d.tracks[size_t(t)].lengthMs;
    }
    return true;
}

// Brings the play up to the clock: a play that reached its end stops.
void Advance(Disc& d) {
    if (d.mode != kCdPlaying) return;
    if (CdDisc_Position() >= d.to) {
        d.mode = kCdStopped;
        // from is set to the end so the stopped position stays there.
        d.from = d.to;
        PlatMedia_StopTicket(d.ticket);
    }
}

void StartSound(Disc& d, uint32_t from, uint32_t to) {
    std::vector<PlatMediaClip> clips;
    uint32_t offset = 0;
    for (int t = 1; t <= d.last; ++t) {
        const uint32_t start = d.starts[size_t(t)], end = d.starts[size_t(t) + 1];
        // Tracks wholly outside the play, and empty ones, get no clip.
        if (end <= from || start >= to || start == end) continue;
        // Only the first clip starts part way: a play from 12000 with that track starting at 10000
        // begins 2000 ms in.
        if (clips.empty()) offset = from > start ? from - start : 0;
        clips.push_back(d.tracks[size_t(t)].clip);
    }
    // The clips play on from the offset; the end of the range is enforced by Advance, not by the
    // media output.
    d.ticket = clips.empty() ? 0 : PlatMedia_Play(clips, offset);
}

}  // namespace

void CdDisc_SetDirectory(const std::string& dir) { D().setDir = dir; }

std::string CdDisc_Directory() {
    if (!D().setDir.empty()) return D().setDir;
    if (const char* env = std::getenv("GRAVENHOLT_CD"); env && *env) return env;
    const std::string local = Plat_DataPath("cd");
    if (Plat_IsDirectory(local)) return local;
    return "";
}

// Always 'D' whenever a directory is found.
char CdDisc_DriveLetter() { return CdDisc_Directory().empty() ? 0 : 'D'; }

std::string CdDisc_Path(const std::string& name) {
    const std::string dir = CdDisc_Directory();
    if (dir.empty()) return "";
    return Plat_ResolvePath(dir + "/" + name);
}

bool CdDisc_Open() {
    Disc& d = D();
    // Closing first makes a reopen re-read the table and stop any music.
    CdDisc_Close();
    d.dir = CdDisc_Directory();
    if (d.dir.empty() || !Plat_IsDirectory(Plat_ResolvePath(d.dir))) return false;
    ReadTable(d);
    d.open = true;
    d.mode = kCdStopped;
    return true;
}

void CdDisc_Close() {
    Disc& d = D();
    if (!d.open) return;
    PlatMedia_StopTicket(d.ticket);
    d.ticket = 0;
    d.open = false;
    d.mode = kCdStopped;
    d.last = 0;
    d.tracks.clear();
    d.starts.clear();
}

int CdDisc_Mode() {
    Disc& d = D();
    if (!d.open) return kCdNotReady;
    Plat_ForgetDirectoryCache();
    int gone = 0;
    // Each call checks the directory and lists it again: gone reads as the door open, present but
    // without a track file as not ready.
    if (!Plat_IsDirectory(Plat_ResolvePath(d.dir)))
        gone = kCdDoorOpen;
    else if (HighestTrack(d.dir) == 0)
        gone = kCdNotReady;
    if (gone) {
        PlatMedia_StopTicket(d.ticket);
        // The mode stays stopped afterwards, so a directory coming back does not resume the music.
        if (d.mode == kCdPlaying || d.mode == kCdPaused) d.mode = kCdStopped;
        return gone;
    }
    Advance(d);
    return d.mode;
}

int CdDisc_FirstTrack() { return 1; }
int CdDisc_LastTrack() { return D().open ? D().last : 0; }

uint32_t CdDisc_TrackStart(int track) {
    Disc& d = D();
    // The end marker last + 1 is a valid argument.
    if (!d.open || track < 1 || track > d.last + 1) return 0;
    return d.starts[size_t(track)];
}

bool CdDisc_Play(uint32_t from, uint32_t to) {
    Disc& d = D();
    // Empty or reversed ranges are refused.
    if (!d.open || from >= to) return false;
    PlatMedia_StopTicket(d.ticket);
    d.from = from;
    d.to = to;
    d.startMs = Plat_Milliseconds();
    d.mode = kCdPlaying;
    StartSound(d, from, to);
    return true;
}

void CdDisc_Stop() {
    Disc& d = D();
    if (!d.open) return;
    // The current position is kept so the stopped disc reports where it stopped.
    d.from = CdDisc_Position();
    PlatMedia_StopTicket(d.ticket);
    d.mode = kCdStopped;
}

void CdDisc_Pause() {
    Disc& d = D();
    // Advance first so a play that already ended is not paused.
    Advance(d);
    if (d.mode != kCdPlaying) return;
    d.pausedAt = CdDisc_Position();
    PlatMedia_StopTicket(d.ticket);
    d.mode = kCdPaused;
}

bool CdDisc_Resume() {
    Disc& d = D();
    if (d.mode != kCdPaused) return false;
    // Resuming is a fresh play from the paused position to the same end, with the clock restarted.
    return CdDisc_Play(d.pausedAt, d.to);
}

uint32_t CdDisc_Position() {
    Disc& d = D();
    if (d.mode == kCdPaused) return d.pausedAt;
    if (d.mode != kCdPlaying) return d.from;
    // Summed in 64 bits and held at the end of the play.
    const uint64_t at = uint64_t(d.from) + (Plat_Milliseconds() - d.startMs);
    return at >= d.to ? d.to : uint32_t(at);
}

int CdDisc_CurrentTrack() {
    Disc& d = D();
    Advance(d);
    if (d.mode != kCdPlaying) return 0;
    const uint32_t at = CdDisc_Position();
    for (int t = 1; t <= d.last; ++t)
        if (at >= d.starts[size_t(t)] && at < d.starts[size_t(t) + 1]) return t;
    return 0;
}

void CdDisc_Reset() {
    CdDisc_Close();
    D() = Disc{};
}
