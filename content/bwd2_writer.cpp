/*
 * Serializes model definitions into a chunked byte stream. Each chunk is a 4-byte tag, a u32 size
 * that counts the 8-byte header, then its data. A file is a "BWD2" chunk, a "REV" chunk, the body
 * chunks and an "EXIT" chunk. ModelFileBytes picks the chunk list by model.vehicle and builds each
 * chunk's data with the helpers here: part records, locators, lights and collision values. The
 * animation helpers build "ANIM" data. AnimationAtRest and AnimationRenamed patch existing "ANIM"
 * data in place, using the fixed offsets AnimationData writes.
 */
#include "bwd2_writer.h"

#include <cmath>
#include <cstring>

#include "core/bytes.h"

namespace content {

namespace {

// A placement: identity rotation and the position.
void PutPlacement(std::string& out, const Vector& position) {
    // Nine floats row by row for an identity rotation, then the 12-byte position, so every
    // placement is 48 bytes.
    for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) Bytes_AppendF32(out, f);
    Bytes_AppendVec(out, position);
}

// The "ANIM" block's layout as AnimationData writes it: the counts of sequences and tracks, the
// sequences from kAnimSequencesAt on, then the tracks, each with its rest rotation and position.
constexpr size_t kAnimSequenceCountAt = 8, kAnimTrackCountAt = 12, kAnimSequencesAt = 56;
// These follow AnimationData: a sequence is padded to 132 bytes and then gets four 4-byte fields
// (148). A track is padded to 124 bytes and then gets two zero words (132). Its 36 rotation bytes
// start at 60, which puts the position at 96.
constexpr size_t kAnimSequenceSize = 148, kAnimTrackSize = 132;
constexpr size_t kAnimTrackRotationAt = 60, kAnimTrackPositionAt = 96;

// Overwrites the four bytes at at with f in Bytes_AppendF32's encoding; callers check first that
// the track holding them lies inside out.
void SetF32(std::string& out, size_t at, float f) {
    std::string bytes;
    Bytes_AppendF32(bytes, f);
    out.replace(at, 4, bytes);
}

}  // namespace

std::string Bwd2ChunkBytes(const Bwd2Chunk& chunk) {
    std::string out;
    Bytes_AppendFixed(out, chunk.tag, 4);
    // The size counts the header, so a "REV" chunk with its 4 revision bytes records 12.
    Bytes_AppendU32(out, static_cast<uint32_t>(chunk.data.size() + 8));
    return out + chunk.data;
}

std::string Bwd2FileBytes(uint32_t revision, const std::vector<Bwd2Chunk>& body) {
    std::string revisionData;
    Bytes_AppendU32(revisionData, revision);
    // "BWD2" carries no data, so it is a bare 8-byte header; the revision travels as the u32 data
    // of "REV".
    std::string out = Bwd2ChunkBytes({"BWD2", ""}) + Bwd2ChunkBytes({"REV", revisionData});
    for (const Bwd2Chunk& chunk : body) out += Bwd2ChunkBytes(chunk);
    return out + Bwd2ChunkBytes({"EXIT", ""});
}

std::string PartRecordBytes(const PartRecord& r, size_t size) {
    std::string out;
    Bytes_AppendFixed(out, r.name, 8);
    for (float f : r.rotation) Bytes_AppendF32(out, f);
    Bytes_AppendVec(out, r.position);
    Bytes_AppendFixed(out, r.parent, 8);
    Bytes_AppendVec(out, r.centre);
    Bytes_AppendF32(out, r.radius);
    Bytes_AppendVec(out, r.half);
    Bytes_AppendU32(out, static_cast<uint32_t>(r.type));
    Bytes_AppendU32(out, r.flags);
    // The common fields come to exactly 100 bytes (8+36+12+8+12+4+12+4+4). The spin value, the
    // three rates and a zero word add 20 bytes, reaching 120.
    if (size >= 120) {
        Bytes_AppendF32(out, r.spinValue);
        for (float f : r.spinRate) Bytes_AppendF32(out, f);
        Bytes_AppendU32(out, 0);
    }
    // Zero-pads up to size, or cuts the record at size when fewer bytes were asked for than were
    // written.
    out.resize(size, '\0');
    return out;
}

// The data is always 40 bytes: 20 zeros, then the five extra floats.
std::string SdfcData(const ModelDef& model) {
    std::string out(20, '\0');  // meaning left open; the reader takes bytes 20..39 of the data
    for (float f : model.extra) Bytes_AppendF32(out, f);
    return out;
}

// The data is always 48 bytes: 24 zeros, five extra floats, then the mass.
std::string VdfcData(const ModelDef& model) {
    std::string out(24, '\0');
    for (float f : model.extra) Bytes_AppendF32(out, f);  // data bytes 24..43
    Bytes_AppendF32(out, model.mass);                     // data bytes 44..47
    return out;
}

std::string NameData(const std::string& name) {
    std::string out;
    Bytes_AppendFixed(out, name.empty() ? "null" : name, 8);
    return out;
}

std::string GeoRecordsData(const ModelDef& model) {
    // A vehicle writes 7 levels by 4 states of 100-byte records, a structure 3 by 2 of 120-byte
    // records.
    const int levels = model.vehicle ? 7 : 3, states = model.vehicle ? 4 : 2;
    const size_t size = model.vehicle ? 100 : 120;
    std::string out;
    // The count is of parts, not records: a vehicle with 2 parts writes 2, then 7*4*2 = 56 records
    // (5600 bytes).
    Bytes_AppendU32(out, static_cast<uint32_t>(model.parts.size()));
    for (int level = 0; level < levels; ++level) {
        for (int state = 0; state < states; ++state) {
            for (const ModelPart& part : model.parts) {
                PartRecord record = part.record;
                // Only level 0, state 0 keeps the part's own record name. Every other slot copies
                // the record and swaps in the geometry name for that level and state.
                if (level || state) {
                    std::string name;
                    // Missing levels, missing states and empty names all come out as "null".
                    if (size_t(level) < part.geometry.size() && size_t(state) < part.geometry[size_t(level)].size())
                        name = part.geometry[size_t(level)][size_t(state)];
                    record.name = name.empty() ? "null" : name;
                }
                out += PartRecordBytes(record, size);
            }
        }
    }
    return out;
}

std::string LocatorData(const ModelLocator& locator) {
    std::string out;
    // Going through unsigned char keeps a kind above 127 in the range 128..255 instead of
    // sign-extending it into a huge u32.
    Bytes_AppendU32(out, static_cast<uint32_t>(static_cast<unsigned char>(locator.kind)));
    PutPlacement(out, locator.position);
    return out;
}

// The data is 68 bytes; the offsets noted below count from its start.
std::string LightData(const ModelLight& light) {
    std::string out;
    Bytes_AppendU32(out, static_cast<uint32_t>(light.kind));  // data 0
    out.append(24, '\0');                            // data 4..27
    Bytes_AppendVec(out, light.direction);                    // data 28
    Bytes_AppendVec(out, light.position);                     // data 40
    out.append(8, '\0');                             // data 52..59
    Bytes_AppendF32(out, light.cone);                         // data 60
    Bytes_AppendF32(out, light.range);                        // data 64
    return out;
}

// values must hold at least 12 floats; the data is 48 bytes.
std::string CollisionData(const float values[12]) {
    std::string out;
    for (int i = 0; i < 12; ++i) Bytes_AppendF32(out, values[i]);
    return out;
}

std::string AnimationData(const std::vector<std::string>& trackNames, const std::vector<AnimSequence>& sequences) {
    const uint32_t tracks = static_cast<uint32_t>(trackNames.size());
    // Each sequence gives every track two rotation keys, one at its first frame and one at its
    // last.
    const uint32_t keysPerTrack = 2 * static_cast<uint32_t>(sequences.size());
    // Offsets of the block count from the chunk's tag: the data starts at chunk byte 8, the
    // counts sit at chunk bytes 16..32 and the arrays start at chunk byte 64.
    std::string out(8, '\0');
    Bytes_AppendU32(out, static_cast<uint32_t>(sequences.size()));  // sequences
    Bytes_AppendU32(out, tracks);                                   // tracks
    // The total rotation key count: for example, 3 sequences and 4 tracks give 6 keys a track and
    // 24 in all.
    Bytes_AppendU32(out, keysPerTrack * tracks);                    // rotation keys
    Bytes_AppendU32(out, 0);                                        // fourth keys
    Bytes_AppendU32(out, 0);                                        // position keys
    // Pads the header to 56 data bytes (chunk byte 64); the five counts occupy data bytes 8..27.
    out.resize(64 - 8, '\0');
    std::vector<uint32_t> firsts;
    // frame is the running start frame; firsts keeps each sequence's start for its keys below.
    uint32_t frame = 0;
    for (const AnimSequence& s : sequences) {
        firsts.push_back(frame);
        std::string sequence;
        Bytes_AppendU32(sequence, static_cast<uint32_t>(s.key));
        // The key sits at byte 0 and zeros run to 132; the first frame, length, loops and speed
        // then fill 132..147.
        sequence.resize(132, '\0');
        Bytes_AppendU32(sequence, frame);
        Bytes_AppendU32(sequence, static_cast<uint32_t>(s.length));
        Bytes_AppendU32(sequence, static_cast<uint32_t>(s.loops));
        Bytes_AppendF32(sequence, s.speed);
        out += sequence;
        // A sequence of length 0 or less still takes one frame, so starts keep rising: lengths 5,
        // 0 and 3 start at 0, 5 and 6.
        frame += static_cast<uint32_t>(s.length > 0 ? s.length : 1);
    }
    for (uint32_t t = 0; t < tracks; ++t) {
        std::string track;
        Bytes_AppendFixed(track, trackNames[t], 8);
        // The name takes bytes 0..7 and zeros run to 60. The identity rotation fills 60..95 and
        // the zero position 96..107. The first key and key count fill 108..115, then zeros and two
        // zero words reach 132.
        track.resize(60, '\0');
        for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) Bytes_AppendF32(track, f);
        Bytes_AppendVec(track, Vector{0, 0, 0});
        // Track t's keys start at keysPerTrack * t, matching the key array below, which runs track
        // by track.
        Bytes_AppendU32(track, keysPerTrack * t);  // first rotation key
        Bytes_AppendU32(track, keysPerTrack);      // rotation keys
        track.resize(124, '\0');
        Bytes_AppendU32(track, 0);
        Bytes_AppendU32(track, 0);
        out += track;
    }
    // Each key is 20 bytes, a u32 frame and a w, x, y, z quaternion; the keys are grouped by
    // track, then by sequence.
    for (uint32_t t = 0; t < tracks; ++t) {
        for (size_t i = 0; i < sequences.size(); ++i) {
            const AnimSequence& s = sequences[i];
            Bytes_AppendU32(out, firsts[i]);
            for (float f : {1.f, 0.f, 0.f, 0.f}) Bytes_AppendF32(out, f);  // w, x, y, z
            // The closing key falls on the sequence's last frame; a length of 1 or less puts both
            // keys on its first frame.
            Bytes_AppendU32(out, firsts[i] + static_cast<uint32_t>(s.length > 1 ? s.length - 1 : 0));
            // The quaternion (cos(a/2), 0, sin(a/2), 0) turns by angle a, in radians, about y.
            for (float f : {float(std::cos(s.angle / 2)), 0.f, float(std::sin(s.angle / 2)), 0.f})
                Bytes_AppendF32(out, f);
        }
    }
    return out;
}

std::string AnimationAtRest(const ModelDef& model) {
    std::string out = model.animation;
    // Data too short to hold the header comes back unchanged.
    if (out.size() < kAnimSequencesAt) return out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    // The sequence and track counts sit at data bytes 8 and 12.
    const size_t sequences = Bytes_U32(bytes + kAnimSequenceCountAt), tracks = Bytes_U32(bytes + kAnimTrackCountAt);
    const size_t first = kAnimSequencesAt + sequences * kAnimSequenceSize;
    // If the counted tracks would run past the end, nothing is patched.
    if (first + tracks * kAnimTrackSize > out.size()) return out;
    for (size_t t = 0; t < tracks; ++t) {
        const size_t at = first + t * kAnimTrackSize;
        // The track name is read up to 8 bytes and stops at the first zero byte.
        const std::string name(out.data() + at, strnlen(out.data() + at, 8));
        for (const ModelPart& part : model.parts) {
            // The first part with that name sets the rest placement; a track that matches no part
            // keeps its own.
            if (part.record.name != name) continue;
            for (int i = 0; i < 9; ++i) SetF32(out, at + kAnimTrackRotationAt + 4 * i, part.record.rotation[i]);
            const Vector& p = part.record.position;
            SetF32(out, at + kAnimTrackPositionAt, p.x);
            SetF32(out, at + kAnimTrackPositionAt + 4, p.y);
            SetF32(out, at + kAnimTrackPositionAt + 8, p.z);
            break;
        }
    }
    return out;
}

std::string AnimationRenamed(const std::string& animation, const std::map<std::string, std::string>& names) {
    std::string out = animation;
    if (out.size() < kAnimSequencesAt) return out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    const size_t sequences = Bytes_U32(bytes + kAnimSequenceCountAt), tracks = Bytes_U32(bytes + kAnimTrackCountAt);
    const size_t first = kAnimSequencesAt + sequences * kAnimSequenceSize;
    if (first + tracks * kAnimTrackSize > out.size()) return out;
    for (size_t t = 0; t < tracks; ++t) {
        const size_t at = first + t * kAnimTrackSize;
        // Tracks whose name is not a key of names are left as they are.
        const auto found = names.find(std::string(out.data() + at, strnlen(out.data() + at, 8)));
        if (found == names.end()) continue;
        // The new name is cut to 8 characters and zero-padded to 8, so the track keeps its size
        // and later offsets stay put.
        std::string name = found->second.substr(0, 8);
        name.resize(8, '\0');
        out.replace(at, 8, name);
    }
    return out;
}

std::string AnimationData(const std::vector<std::string>& trackNames, int key, int length, int loops, float speed,
                          float angle) {
    return AnimationData(trackNames, {AnimSequence{key, length, loops, speed, angle}});
}

// Vehicles write VDFC, SOBJ, one VLOC per locator, VGEO, ANIM, LOBJ and COLP at revision 7.
// Structures write SDFC, SOBJ, SGEO, LOBJ and then ANIM at revision 8.
std::string ModelFileBytes(const ModelDef& model) {
    std::vector<Bwd2Chunk> body;
    if (model.vehicle) {
        body.push_back({"VDFC", VdfcData(model)});
        body.push_back({"SOBJ", NameData(model.objectGeometry)});
        for (const ModelLocator& locator : model.locators) body.push_back({"VLOC", LocatorData(locator)});
        body.push_back({"VGEO", GeoRecordsData(model)});
        // model.animation is written as stored; empty data means no "ANIM" chunk at all.
        if (!model.animation.empty()) body.push_back({"ANIM", model.animation});
        for (const ModelLight& light : model.lights) body.push_back({"LOBJ", LightData(light)});
        if (model.collision) body.push_back({"COLP", CollisionData(model.collisionValues)});
        return Bwd2FileBytes(7, body);
    }
    body.push_back({"SDFC", SdfcData(model)});
    body.push_back({"SOBJ", NameData(model.objectGeometry)});
    body.push_back({"SGEO", GeoRecordsData(model)});
    for (const ModelLight& light : model.lights) body.push_back({"LOBJ", LightData(light)});
    if (!model.animation.empty()) body.push_back({"ANIM", model.animation});
    return Bwd2FileBytes(8, body);
}

}  // namespace content
