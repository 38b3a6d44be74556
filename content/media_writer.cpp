/*
 * Assembles AVI movies as RIFF chunk trees in memory and writes the sample movies and music tracks
 * under a directory. Chunks are built with Open and Close: Open writes the tag and a zero size and
 * returns where that size sits, and Close patches it once the contents are in, so nested chunks
 * must be closed innermost first. AviBytes lays out a header list with one picture stream and an
 * optional sound stream, then the movie data with frames and sound slices interleaved, then an
 * index. WriteMediaWorld renders each sample and stops at the first file that fails.
 */
#include "media_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "music_tracks.h"
#include "sound_writer.h"

namespace content {

namespace {

// Little-endian, low byte first: 0x12345678 is pushed as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Copies exactly four bytes with no terminating zero, so tag must hold at least four characters.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}
// The size counts only what follows the four size bytes: a size field at offset 4 in a vector
// grown to 20 bytes gets 12.
void SetSize(std::vector<uint8_t>& out, size_t at) {
    const uint32_t size = uint32_t(out.size() - at - 4);
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(size >> (8 * i));
}
// Opens a chunk (or a list with its type); the size is filled in by Close.
size_t Open(std::vector<uint8_t>& out, const char* tag, const char* listType = nullptr) {
    PutTag(out, tag);
    const size_t at = out.size();
    Put32(out, 0);
    if (listType) PutTag(out, listType);
    return at;
}
// The size is patched before padding, so the pad byte that keeps the next chunk on an even offset
// is not counted in it.
void Close(std::vector<uint8_t>& out, size_t at) {
    SetSize(out, at);
    if (out.size() & 1) out.push_back(0);
}

// A failed open leaves the stream failed, so the one check after the write covers both opening and
// writing.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> ToUnsigned8(const std::vector<float>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size());
    for (float v : samples) out.push_back(uint8_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f) + 128));
    return out;
}

// Each run is a count byte then the colour, at most 255 long and never across a row: a row 5 5 5 7
// gives 3 5 1 7 then 0 0. The picture must hold at least width times height bytes.
std::vector<uint8_t> Rle8Bytes(const std::vector<uint8_t>& picture, int width, int height) {
    std::vector<uint8_t> out;
    for (int row = height - 1; row >= 0; --row) {
        const uint8_t* p = picture.data() + size_t(row) * size_t(width);
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 255 && p[x + run] == p[x]) ++run;
            out.push_back(uint8_t(run));
            out.push_back(p[x]);
            x += run;
        }
        out.push_back(0);
        out.push_back(row == 0 ? 1 : 0);  // end of line, or of the picture after the top row
    }
    return out;
}

std::vector<uint8_t> AviBytes(const AviPicture& clip) {
    const bool sound = !clip.sound.empty();
    const uint32_t frames = uint32_t(clip.frames.size());
    // Rows of a raw 8-bit frame are padded to a multiple of four bytes: width 321 gives 324.
    const uint32_t stride = (uint32_t(clip.width) + 3) / 4 * 4;
    std::vector<uint8_t> out;
    const size_t riff = Open(out, "RIFF", "AVI ");
    const size_t hdrl = Open(out, "LIST", "hdrl");
    const size_t avih = Open(out, "avih");
    // Microseconds per frame: 15 frames a second gives 66666.
    Put32(out, uint32_t(1000000 / clip.framesPerSecond));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0x10);  // has an index
    Put32(out, frames);
    Put32(out, 0);
    Put32(out, sound ? 2 : 1);
    Put32(out, 0);
    Put32(out, uint32_t(clip.width));
    Put32(out, uint32_t(clip.height));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    Close(out, avih);

    const size_t strl = Open(out, "LIST", "strl");
    const size_t strh = Open(out, "strh");
    PutTag(out, "vids");
    PutTag(out, clip.runLength ? "RLE " : "DIB ");
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 1);                                // scale
    Put32(out, uint32_t(clip.framesPerSecond));   // rate
    Put32(out, 0);
    Put32(out, frames);
    Put32(out, 0);
    Put32(out, 0xFFFFFFFF);
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint16_t(clip.width));
    Put16(out, uint16_t(clip.height));
    Close(out, strh);
    const size_t strf = Open(out, "strf");
    // A 40-byte bitmap header: one plane, 8 bits, compression 1 for run-length or 0 for raw, and
    // an image size that is always the padded raw frame's.
    Put32(out, 40);
    Put32(out, uint32_t(clip.width));
    Put32(out, uint32_t(clip.height));
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, clip.runLength ? 1 : 0);
    Put32(out, stride * uint32_t(clip.height));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 256);
    Put32(out, 0);
    // The palette is held red, green, blue, but each entry is written blue, green, red and a zero
    // byte.
    for (int i = 0; i < 256; ++i) {
        out.push_back(clip.palette[i * 3 + 2]);
        out.push_back(clip.palette[i * 3 + 1]);
        out.push_back(clip.palette[i * 3]);
        out.push_back(0);
    }
    Close(out, strf);
    Close(out, strl);

    // The sound stream's rate over a scale of 1 gives samples a second, its length is the sample
    // count and its sample size one byte.
    if (sound) {
        const size_t astrl = Open(out, "LIST", "strl");
        const size_t ah = Open(out, "strh");
        PutTag(out, "auds");
        Put32(out, 0);
        Put32(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, 1);
        Put32(out, uint32_t(clip.soundRate));
        Put32(out, 0);
        Put32(out, uint32_t(clip.sound.size()));
        Put32(out, 0);
        Put32(out, 0xFFFFFFFF);
        Put32(out, 1);
        for (int i = 0; i < 4; ++i) Put16(out, 0);
        Close(out, ah);
        const size_t af = Open(out, "strf");
        // PCM, mono, soundRate samples and as many bytes a second, one-byte blocks, 8 bits and no
        // extra format bytes.
        Put16(out, 1);
        Put16(out, 1);
        Put32(out, uint32_t(clip.soundRate));
        Put32(out, uint32_t(clip.soundRate));
        Put16(out, 1);
        Put16(out, 8);
        Put16(out, 0);
        Close(out, af);
        Close(out, astrl);
    }
    Close(out, hdrl);

    struct Entry {
        char id[5];
        uint32_t offset, size;
    };
    std::vector<Entry> index;
    const size_t movi = Open(out, "LIST", "movi");
    // Index offsets are measured from the list's "movi" type, four bytes past the list's size
    // field.
    const size_t moviTag = movi + 4;
    // Sound per frame rounds up: 11025 samples over 15 frames gives 735. With no frames the
    // divisor is 1 and the loop below never runs.
    const size_t soundPerFrame = sound ? (clip.sound.size() + frames - 1) / std::max<uint32_t>(frames, 1) : 0;
    for (uint32_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> data;
        if (clip.runLength) {
            data = Rle8Bytes(clip.frames[f], clip.width, clip.height);
        } else {
            // Raw frames are flipped to bottom row first, each row copied into its padded slot
            // with zeros after it.
            data.assign(size_t(stride) * size_t(clip.height), 0);
            for (int row = 0; row < clip.height; ++row)
                std::copy_n(clip.frames[f].data() + size_t(clip.height - 1 - row) * size_t(clip.width),
                            size_t(clip.width), data.data() + size_t(row) * stride);
        }
        const char* id = clip.runLength ? "00dc" : "00db";
        // The offset points at the chunk's tag; the size excludes tag, size field and pad.
        index.push_back(Entry{{id[0], id[1], id[2], id[3], 0}, uint32_t(out.size() - moviTag), uint32_t(data.size())});
        const size_t chunk = Open(out, id);
        out.insert(out.end(), data.begin(), data.end());
        Close(out, chunk);
        // Each frame takes the next slice of sound; since slices round up, late frames can find
        // the sound used up and then get no sound chunk.
        if (sound) {
            const size_t from = std::min(clip.sound.size(), size_t(f) * soundPerFrame);
            const size_t to = std::min(clip.sound.size(), from + soundPerFrame);
            if (to > from) {
                index.push_back(Entry{{'0', '1', 'w', 'b', 0}, uint32_t(out.size() - moviTag), uint32_t(to - from)});
                const size_t a = Open(out, "01wb");
                out.insert(out.end(), clip.sound.begin() + long(from), clip.sound.begin() + long(to));
                Close(out, a);
            }
        }
    }
    Close(out, movi);
    const size_t idx = Open(out, "idx1");
    for (const Entry& e : index) {
        PutTag(out, e.id);
        // Every entry, picture or sound, is flagged 0x10 as a key frame.
        Put32(out, 0x10);
        Put32(out, e.offset);
        Put32(out, e.size);
    }
    Close(out, idx);
    // Closed last, so the outer size covers every chunk including the index.
    Close(out, riff);
    return out;
}

std::vector<uint8_t> SampleTrack(int track) {
    // Each track is its own tune: the track number is the composer's seed.
    return WaveBytes(ComposeTune(track, kMusicTrackSeconds, kMusicRate), kMusicRate, 8);
}

bool WriteMediaWorld(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir + "/movie", ec);
    std::filesystem::create_directories(dir + "/cd", ec);
    if (ec) {
        if (error) *error = "cannot create the movie and cd directories: " + ec.message();
        return false;
    }
    for (const char* which : {"intro", "outro", "credits"})
        if (!WriteBytes(dir + "/movie/" + which + ".avi", AviBytes(SampleClip(which)), error)) return false;
    // Fifteen tracks, 2 to 16; the zero-padded format makes track 2 "track02.wav".
    for (int track = 2; track <= 16; ++track) {
        char name[32];
        std::snprintf(name, sizeof name, "/cd/track%02d.wav", track);
        if (!WriteBytes(dir + name, SampleTrack(track), error)) return false;
    }
    return true;
}

}  // namespace content
