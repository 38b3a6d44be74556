/*
 * Keeps open movie devices under ids counted up from 1, each holding a loaded clip, its decoder,
 * the window it draws into and its play range. PlatMovie_Play records the start time, starts the
 * clip's sound on the media output and shows the first frame; PlatMovie_Service, called
 * repeatedly, turns elapsed time into the frame due and shows it, posting MM_MCINOTIFY once every
 * frame has had its period. Only the device in soundOwner has its sound playing, and it is stopped
 * by ticket, so a later play on the media output is left alone. A child window gets the frame
 * stretched through its DC; any other window gets it scaled into a 32-bit canvas that is
 * presented.
 */
#include "platform/movie.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/media.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/statereset.h"

namespace {

// One open movie: shown is the last frame decoded (-1 before any), and canvas and columns are kept
// between frames to avoid reallocating.
struct Device {
    AviClip clip;
    std::unique_ptr<AviDecoder> decoder;
    WindowHandle window = 0;
    bool destinationSet = false;
    int left = 0, top = 0, width = 0, height = 0;
    bool playing = false;
    int from = 0, to = 0;
    uint32_t startMs = 0;
    WindowHandle notify = 0;
    int shown = -1;
    std::vector<uint32_t> canvas;
    std::vector<int> columns;
};

struct MovieState {
    std::map<uint32_t, std::unique_ptr<Device>> devices;
    uint32_t next = 1;
    // soundTicket is the media ticket of that device's play, used to stop only that play.
    uint32_t soundOwner = 0;  // the device whose sound plays on the media output
    uint32_t soundTicket = 0;
};

MovieState& S() {
    static MovieState state;
    return state;
}

// Returns nullptr for an unknown id; 0 is never issued, since next starts at 1.
Device* Find(uint32_t device) {
    auto found = S().devices.find(device);
    return found == S().devices.end() ? nullptr : found->second.get();
}

void StopSound(uint32_t device) {
    if (S().soundOwner != device) return;
    PlatMedia_StopTicket(S().soundTicket);
    S().soundOwner = 0;
}

// A dialog's clip (a child window's) is drawn into its place on the dialog canvas, among the
// dialog's own pixels, and shows when the canvas is next presented.
bool ShowInDialog(Device& d) {
    const PlatDC dc = Plat_GetDC(d.window);
    if (!dc) return false;
    const int fw = d.clip.width, fh = d.clip.height;
    // Each 24-bit row is padded to a multiple of 4 bytes: 161 pixels take 483 bytes, padded to
    // 484.
    const size_t stride = (size_t(fw) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> rows(stride * size_t(fh), 0);
    const std::vector<uint32_t>& pixels = d.decoder->pixels();
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(fw) + size_t(x)];
            uint8_t* out = rows.data() + size_t(y) * stride + size_t(x) * 3;
            // The low byte of each pixel goes first in the BGR order a 24-bit DIB uses.
            out[0] = uint8_t(p);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p >> 16);
        }
    PlatDib dib;
    dib.width = fw;
    dib.height = -fh;  // top row first
    dib.bitCount = 24;
    dib.bits = rows.data();
    dib.bitsSize = rows.size();
    PlatRect client{0, 0, 0, 0};
    Plat_GetClientRect(d.window, &client);
    // Without a destination the frame is stretched over the whole client area.
    const int left = d.destinationSet ? d.left : 0, top = d.destinationSet ? d.top : 0;
    const int width = d.destinationSet ? d.width : client.right - client.left;
    const int height = d.destinationSet ? d.height : client.bottom - client.top;
    const bool drawn = width > 0 && height > 0 &&
                       Plat_StretchDIBits(dc, left, top, width, height, 0, 0, fw, fh, dib, DIB_RGB_COLORS, SRCCOPY) > 0;
    Plat_ReleaseDC(d.window, dc);
    return drawn;
}

bool Show(Device& d, int frame) {
    if (!d.decoder->decode(frame)) return false;
    d.shown = frame;
    if (Plat_GetParent(d.window)) return ShowInDialog(d);
    PlatRect client;
    if (!Plat_GetClientRect(d.window, &client)) return false;
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw <= 0 || ch <= 0) return false;
    int left = 0, top = 0, width = cw, height = ch;
    if (d.destinationSet) {
        left = d.left;
        top = d.top;
        width = d.width;
        height = d.height;
    }
    const size_t canvasSize = size_t(cw) * size_t(ch);
    // covers is true when the destination spans the whole client area, so every canvas pixel is
    // rewritten.
    const bool covers = left <= 0 && top <= 0 && left + width >= cw && top + height >= ch;
    // Only what the picture leaves uncovered is cleared.
    if (d.canvas.size() != canvasSize || !covers) d.canvas.assign(canvasSize, 0);
    const std::vector<uint32_t>& pixels = d.decoder->pixels();
    const int fw = d.clip.width, fh = d.clip.height;
    if (width > 0 && height > 0) {
        const int x0 = std::max(left, 0), x1 = std::min(left + width, cw);
        const int y0 = std::max(top, 0), y1 = std::min(top + height, ch);
        std::vector<int>& column = d.columns;
        column.resize(size_t(std::max(x1 - x0, 0)));
        // Nearest-neighbour scaling: a 320-wide frame in a 640-wide destination takes source
        // column (x - left) / 2, e.g. window column 101 at left 0 reads column 50.
        for (int x = x0; x < x1; ++x) column[size_t(x - x0)] = int(int64_t(x - left) * fw / width);
        int lastRow = -1;
        for (int y = y0; y < y1; ++y) {
            const int row = int(int64_t(y - top) * fh / height);
            uint32_t* out = d.canvas.data() + size_t(y) * size_t(cw);
            // lastRow is only set by a row written in this call, so the row above is already the
            // same picture row.
            if (row == lastRow) {
                // A picture row shown on more than one window row is scaled once.
                std::memcpy(out + x0, out - cw + x0, size_t(x1 - x0) * 4);
                continue;
            }
            lastRow = row;
            const uint32_t* in = pixels.data() + size_t(row) * size_t(fw);
            const int* col = column.data();
            for (int x = x0; x < x1; ++x) out[x] = in[col[x - x0]];
        }
    }
    const bool shown = Plat_SurfacePresent32Swap(d.window, d.canvas, cw, ch);
    // What comes back is an older frame: only a picture that covers the window overwrites it all.
    if (d.canvas.size() != canvasSize) d.canvas.assign(canvasSize, 0);
    return shown;
}

}  // namespace

uint32_t PlatMovie_Open(const std::string& path, WindowHandle window, std::string* reason) {
    if (!Plat_IsWindow(window)) {
        if (reason) *reason = "no such window";
        return 0;
    }
    auto d = std::make_unique<Device>();
    if (!Avi_Load(Plat_ResolvePath(path), &d->clip, reason)) return 0;
    d->decoder = std::make_unique<AviDecoder>(d->clip);
    d->window = window;
    const uint32_t id = S().next++;
    S().devices[id] = std::move(d);
    return id;
}

bool PlatMovie_Close(uint32_t device) {
    if (!Find(device)) return false;
    StopSound(device);
    S().devices.erase(device);
    return true;
}

bool PlatMovie_IsOpen(uint32_t device) { return Find(device) != nullptr; }

bool PlatMovie_SetDestination(uint32_t device, int left, int top, int width, int height) {
    Device* d = Find(device);
    // A zero width or height is accepted; Show then draws no picture and leaves the canvas
    // cleared.
    if (!d || width < 0 || height < 0) return false;
    d->destinationSet = true;
    d->left = left;
    d->top = top;
    d->width = width;
    d->height = height;
    return true;
}

bool PlatMovie_Play(uint32_t device, int from, int to, WindowHandle notify) {
    Device* d = Find(device);
    if (!d) return false;
    const int last = int(d->clip.frames.size()) - 1;
    // A negative to means the last frame; the whole range must then lie inside the clip.
    if (to < 0) to = last;
    if (from < 0 || from > last || to < from || to > last) return false;
    d->from = from;
    d->to = to;
    d->notify = notify;
    d->startMs = Plat_Milliseconds();
    d->playing = true;
    if (d->clip.hasAudio) {
        PlatMediaClip sound{d->clip.audioFormat, d->clip.audio};
        // The sound starts at from's time in the clip: from 30 at a 66.67 ms period starts 2000 ms
        // in.
        S().soundTicket = PlatMedia_Play({sound}, uint32_t(double(from) * d->clip.periodMs()));
        S().soundOwner = device;
    }
    Show(*d, from);
    Plat_FrameTick();
    return true;
}

bool PlatMovie_Stop(uint32_t device) {
    Device* d = Find(device);
    if (!d) return false;
    d->playing = false;
    StopSound(device);
    return true;
}

bool PlatMovie_Seek(uint32_t device, int frame) {
    Device* d = Find(device);
    if (!d) return false;
    const int last = int(d->clip.frames.size()) - 1;
    // A negative frame means the last one. Seeking stops play and its sound first.
    if (frame < 0) frame = last;
    if (frame > last) return false;
    PlatMovie_Stop(device);
    // A dialog's clip shows the frame it was moved to (a button rewinding to its loop start);
    // a full-window movie shows nothing until it plays.
    if (Plat_GetParent(d->window) && d->decoder->decode(frame)) ShowInDialog(*d);
    d->shown = frame;
    return true;
}

int PlatMovie_FrameCount(uint32_t device) {
    Device* d = Find(device);
    return d ? int(d->clip.frames.size()) : -1;
}

int PlatMovie_Position(uint32_t device) {
    Device* d = Find(device);
    return d ? d->shown : -1;
}

bool PlatMovie_IsPlaying(uint32_t device) {
    Device* d = Find(device);
    return d && d->playing;
}

bool PlatMovie_ShowFrame(uint32_t device, int frame) {
    Device* d = Find(device);
    return d && Show(*d, frame);
}

void PlatMovie_Service() {
    // Ids are gathered first and each is looked up again, so a device closed while this loop runs
    // is skipped.
    std::vector<uint32_t> ids;
    for (auto& [id, d] : S().devices)
        if (d->playing) ids.push_back(id);
    for (uint32_t id : ids) {
        Device* d = Find(id);
        if (!d || !d->playing) continue;
        PlatMedia_Pump();
        const double elapsed = double(Plat_Milliseconds() - d->startMs);
        const double period = d->clip.periodMs();
        const int frames = d->to - d->from + 1;
        if (elapsed >= double(frames) * period) {
            // Every frame has had its period: the play is over.
            d->playing = false;
            if (d->notify) Plat_PostMessage(d->notify, MM_MCINOTIFY, 1, LParam(id));
            continue;
        }
        // Example: from 10, to 19, period 100 ms: at 250 ms frame 12 is due, and at 1000 ms the
        // play ends.
        const int due = d->from + int(elapsed / period);
        if (due != d->shown) {
            Show(*d, due);
            Plat_FrameTick();
        }
    }
}

// Clears devices without stopping sound through them; soundTicket keeps its last value.
void PlatMovie_Reset() {
    S().devices.clear();
    S().next = 1;
    S().soundOwner = 0;
}
GV_STATE_RESET(Sound, PlatMovie_Reset);
