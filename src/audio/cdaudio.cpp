/*
 * Drives the game's music on top of the disc layer, keeping one static state: whether the drive is
 * open, the track chosen, and the play and pause flags. CDAudio_Open finds the drive, records the
 * output gain the first time and applies the player's music level, and CDAudio_PlayTrack closes
 * and reopens the drive before each start so a changed disc is read. CDAudio_Recheck must be
 * called regularly: it pumps the media output and, on a timer, polls the drive to notice a door
 * opened or a disc changed. CDAudio_Reset returns the state, the disc and the drive letter to
 * their defaults.
 */
#include "audio/cdaudio.h"

#include <algorithm>

#include "audio/cddisc.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/app.h"
#include "core/game.h"
#include "core/seams/shell.h"
#include "core/playerdef.h"
#include "platform/clock.h"
#include "platform/media.h"
#include "platform/statereset.h"

// 0 when there is no drive; set by CDAudio_Open and cleared by CDAudio_Reset.
char CDDriveLetter = 0;

namespace {

// Recheck intervals: the fast one is used when the play started while the game was in the modal
// shell state.
constexpr uint32_t kFastRecheckMs = 5000;
constexpr uint32_t kSlowRecheckMs = 60000;
constexpr int kShellModalState = kStateModalShell;

struct CdState {
    bool open = false;
    // The disc mode seen at the last start or re-read; a different mode at a recheck means the
    // disc changed.
    int lastMode = kCdNotReady;
    int track = -1;
    bool playing = false;
    bool paused = false;
    bool fast = false;
    uint32_t nextCheck = 0;
    bool gainSaved = false;
    // The gain found when it was first saved, put back by kCdVolumeRestore.
    uint32_t firstGain = 65535;
};

CdState& C() {
    static CdState state;
    return state;
}

// The player's music level (0 to 10); a new player's 2 when there is no record.
int MusicSetting() {
    const uint8_t* def = PlayerDef_Record();
    return def ? PlayerDef_ClampByteOf(def, kPlayerDefOffMusicVolume, 0, 10) : 2;
}

// Without sound output the gain is neither read nor set.
bool HasOutput() { return !CmdLine_Globals().noDirectSound; }

void SaveGain() {
    CdState& c = C();
    // Only the first call records the gain, so later level changes never overwrite the value to
    // restore.
    if (c.gainSaved || !HasOutput()) return;
    c.firstGain = PlatMedia_Gain();
    c.gainSaved = true;
}

// Tracks run from 1 to the last; a closed drive reports last 0, so nothing is in the table.
bool InTable(int track) { return track >= CdDisc_FirstTrack() && track <= CdDisc_LastTrack(); }

// Plays track a on: tracks below 15 run on to the start of 15, later ones end at the next. A
// disc that ends sooner ends the play at its end marker.
void PlayRange(int track) {
    const int last = CdDisc_LastTrack();
    // Example: track 3 ends at 15; track 20 ends at 21; with last 10, track 3's end 15 is cut to
    // 11, the end marker.
    int end = track < 15 ? 15 : track + 1;
    if (end > last + 1) end = last + 1;
    // A play already running is stopped before the new range starts.
    if (CdDisc_Mode() == kCdPlaying) CdDisc_Stop();
    CdDisc_Play(CdDisc_TrackStart(track), CdDisc_TrackStart(end));
}

}  // namespace

int CDAudio_Open() {
    CdState& c = C();
    CDDriveLetter = CdDisc_DriveLetter();
    if (!CDDriveLetter) return 0;
    c.open = CdDisc_Open();
    if (!c.open) return 0;
    // An open door counts as no drive: the drive is closed again and 0 returned.
    if (CdDisc_Mode() == kCdDoorOpen) {
        CDAudio_Close();
        return 0;
    }
    SaveGain();
    CDAudio_SetVolume(uint32_t(MusicSetting()));
    return 1;
}

void CDAudio_Close() {
    CdDisc_Close();
    C().open = false;
}

void CDAudio_SetTrack(int track) { C().track = track; }

int CDAudio_PlayTrack(int track, bool force) {
    CdState& c = C();
    // A play in progress is never restarted; CDAudio_Stop must come first.
    if (c.playing) return 0;
    // Reopening re-reads the track table, so a disc changed since the last play is picked up.
    CDAudio_Close();
    CDAudio_Open();
    // -1 keeps the track set by CDAudio_SetTrack.
    if (track != -1) c.track = track;
    if (c.open && CdDisc_Mode() != kCdDoorOpen && InTable(c.track)) {
        // At music level 0 nothing starts unless forced, so the mode is not playing and 0 is
        // returned.
        if (MusicSetting() != 0 || force) PlayRange(c.track);
        const int mode = CdDisc_Mode();
        if (mode == kCdPlaying) {
            c.playing = true;
            c.paused = false;
            c.lastMode = mode;
            // The return is 1 only for a play started in the modal shell state, which also gets
            // the fast recheck.
            c.fast = Game_GetState() == kShellModalState;
            c.nextCheck = Plat_Milliseconds() + (c.fast ? kFastRecheckMs : kSlowRecheckMs);
            return c.fast ? 1 : 0;
        }
        return 0;
    }
    // A track that cannot be played is forgotten.
    c.track = -1;
    return 0;
}

void CDAudio_Stop() {
    CdState& c = C();
    if (c.playing && c.track != -1 && c.open) {
        // Stop is asked up to eight times, ending as soon as the disc is neither playing nor
        // paused.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int mode = CdDisc_Mode();
            if (mode != kCdPlaying && mode != kCdPaused) break;
            CdDisc_Stop();
        }
    }
    c.playing = false;
    c.paused = false;
}

void CDAudio_Pause() {
    CdState& c = C();
    if (!c.playing || c.paused) return;
    // The disc is paused only when music is audible, but the pause flag is set in any case.
    if (c.track != -1 && MusicSetting() != 0 && c.open) CdDisc_Pause();
    c.paused = true;
}

void CDAudio_Resume() {
    CdState& c = C();
    if (!c.playing || !c.paused) return;
    if (c.open) {
        const int mode = CdDisc_Mode();
        // A paused disc resumes in place; a stopped one (never paused because the level was 0, or
        // ended) is played again from its track's start.
        if (mode == kCdPaused)
            CdDisc_Resume();
        else if (mode == kCdStopped && InTable(c.track))
            PlayRange(c.track);
    }
    c.paused = false;
}

void CDAudio_Recheck() {
    CdState& c = C();
    // The media output is pumped on every call, whether or not music plays.
    PlatMedia_Pump();
    if (!c.playing) return;
    const uint32_t now = Plat_Milliseconds();
    // Signed difference keeps the timer right across clock wrap: now 0x100 against nextCheck
    // 0xFFFFFF00 gives 0x200, due.
    if (int32_t(now - c.nextCheck) < 0) return;
    c.nextCheck = now + (c.fast ? kFastRecheckMs : kSlowRecheckMs);
    // A closed drive counts as not ready and ends the play.
    const int mode = c.open ? CdDisc_Mode() : kCdNotReady;
    if (mode == kCdDoorOpen || mode == kCdNotReady) {
        c.playing = false;
        c.paused = false;
        return;
    }
    // Only an audible, unpaused play whose mode differs from the last one seen is taken as a
    // changed disc.
    if (c.paused || MusicSetting() <= 1 || mode == c.lastMode || c.track == -1) return;
    // A changed disc is read again; a failed read is traced and tried up to three times.
    bool read = false;
    for (int attempt = 0; attempt < 3 && !read; ++attempt) {
        read = CdDisc_Open();
        if (!read) Debug_Trace("CD: the disc could not be read again\n");
    }
    c.open = read;
    if (!read) return;
    // After a change the fast play goes on with its own track; otherwise track 2 is started.
    const int track = c.fast ? c.track : 2;
    if (InTable(track)) PlayRange(track);
    // The new mode is recorded so the same change is not handled again.
    c.lastMode = CdDisc_Mode();
}

int CDAudio_SetVolume(uint32_t level) {
    CdState& c = C();
    if (!HasOutput()) return 0;
    SaveGain();
    // Either sentinel still records the first gain before returning.
    if (level == kCdVolumeUnchanged) return 1;
    if (level == kCdVolumeRestore) {
        PlatMedia_SetGain(c.firstGain);
        return 1;
    }
    const uint32_t clamped = std::min<uint32_t>(level, 10);
    // Example: level 5 gives 5 * 65535 / 10 = 32767; levels above 10 are treated as 10.
    PlatMedia_SetGain(clamped * 65535 / 10);
    return 1;
}

void CDAudio_SaveVolume() { SaveGain(); }

CdMusicState CDAudio_State() {
    const CdState& c = C();
    return CdMusicState{c.track, c.playing, c.paused, c.fast, c.nextCheck, c.open};
}

void CDAudio_Reset() {
    CdDisc_Reset();
    C() = CdState{};
    CDDriveLetter = 0;
}
GV_STATE_RESET(Sound, CDAudio_Reset);
