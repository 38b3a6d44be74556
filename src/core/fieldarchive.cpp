/*
 * Reads and writes an object's fields either as text lines or as binary records, depending on a
 * process-wide switch, and checks every real number it reads against a bound chosen by the field's
 * name. Each writer formats one field's bytes and writes them straight to the stream. Readers
 * instead work through the single global read state: Field_BeginRead opens a buffer, each reader
 * consumes its lines or records at the cursor in the order the writers produced them, and
 * Field_EndRead closes it. A failed real-number check leaves its reason for Field_ValueError, and
 * an optional observer is shown every real value as it is read.
 */
#include "core/fieldarchive.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/fixup.h"

namespace {

// Chooses the form for every writer and reader. Because it is shared, it must be set before a
// whole object is written or read and left unchanged until the end.
bool g_binary = false;
// The version of the stream being read. Only Field_ReadVector2D looks at it here.
int32_t g_version = kSaveVersionCurrent;

// The one read state.
struct ReadState {
    const char* start = nullptr;
    size_t length = 0;
    // The next unread byte. Readers advance it past what they consume; end marks the first byte
    // past the buffer.
    const char* cursor = nullptr;
    const char* end = nullptr;
    bool open = false;
};
// Only one buffer can be read at a time: opening a new one discards the old cursor.
ReadState g_read;

// ---- Bounds of real numbers ----
// Every real number a stream holds is finite and within what its field can hold in play. The one
// table below gives each field that holds more or less than a plain quantity its bound; a field
// it does not name (a new one included) is a plain quantity. Names are the readers' field names.
struct RealBound {
    // Any value whose magnitude is at most this passes.
    double limit;  // the magnitude the field may reach
    // A mark passes only when its value, narrowed to float, equals 1e30f exactly, even though that
    // is beyond the limit.
    bool marks;    // it may also hold exactly +-1e30, the "never" and "until ordered" marks
};
constexpr RealBound kPlain{1e6, false};          // ratios, factors, angles, distances, amounts
constexpr RealBound kPlace{1e6, false};          // metres from the world's origin: no map is wider
constexpr RealBound kPlaceOrMark{1e6, true};     // a place, or a mark that says "none"
constexpr RealBound kSpeed{5000.0, false};       // metres a second: the physics never goes faster
constexpr RealBound kSpin{100.0, false};         // radians a second
constexpr RealBound kAccel{1e5, false};          // metres a second squared, collisions included
constexpr RealBound kTime{1e7, true};            // seconds of game time (four months), or a mark
constexpr RealBound kSquared{1e12, false};       // squared distances
constexpr RealBound kMass{1e12, false};          // masses and inertia
// Wide enough for any finite float, so this only rules out infinities and NaN.
constexpr RealBound kInverse{3.4e38, false};     // inverses (1e30 for "none"): any finite float
constexpr RealBound kScript{1e30, true};         // a mission script's own numbers
constexpr RealBound kOrientation{1e3, false};    // a matrix's rows (rebuilt when not orthonormal)
constexpr RealBound kRetired{3.4e38, false};     // fields of older forms, read and dropped

struct NamedBound {
    const char* name;
    RealBound bound;
};
// Searched in order with an exact, case-sensitive match. Names with a leading blank are the
// physics sub-field names of kPhysicsFloatNames and kPhysicsVectorNames, so " v" and "v" are
// different entries. The empty name gives the retired bound.
constexpr NamedBound kRealBounds[] = {
    {"", kRetired},
    // positions
    {"pos", kPlace}, {"transform", kPlace}, {"dropMat", kPlace}, {"points", kPlace}, {"center", kPlace},
    {"destPoint", kPlace}, {"gotoPoint", kPlace}, {"lastStuck", kPlace}, {"dropoffPoint", kPlace},
    {"lastRecyclerPos", kPlace}, {"tugLocation", kPlace}, {"where", kPlaceOrMark},
    // motion
    {" mass", kMass}, {" I", kMass}, {" mass_inv", kInverse}, {" v_mag_inv", kInverse}, {" k_i", kInverse},
    {" v_mag", kSpeed}, {" v", kSpeed}, {" omega", kSpin}, {" Accel", kAccel},
    // squared distances
    {"attackRangeSq", kSquared}, {"buildDistSq", kSquared}, {"nearSq", kSquared}, {"waitRangeSq", kSquared},
    // times and timers
    {"start_time", kTime}, {"timeOut", kTime}, {"waitStart", kTime}, {"waitDeployTime", kTime},
    {"playerShot", kTime}, {"playerCollide", kTime}, {"friendShot", kTime}, {"friendCollide", kTime},
    {"enemyShot", kTime}, {"groundCollide", kTime}, {"delayTimer", kTime}, {"wait_time", kTime},
    {"nextStuck", kTime}, {"lastStopped", kTime}, {"attackStart", kTime}, {"noHitTime", kTime},
    {"nextEnemyCheck", kTime}, {"nextRepair", kTime}, {"nextCheck", kTime}, {"nearTime", kTime},
    {"lifeTimer", kTime}, {"respawnTime", kTime}, {"shutdownTime", kTime}, {"searchTimer", kTime},
    {"buildDoneTime", kTime}, {"deadline", kTime}, {"nextScream", kTime}, {"objectiveLast", kTime},
    {"timeDeploy", kTime}, {"timeUndeploy", kTime}, {"waitToSetup", kTime}, {"lastHit", kTime},
    {"madTime", kTime}, {"nextAttackTime", kTime}, {"delay", kTime}, {"attacked", kTime},
    {"lastScrap", kTime}, {"undeffloat", kTime},
    // the scripts' own
    {"f_array", kScript},
};

// Returns the bound of the first entry named exactly name, else kPlain. For example "timeOut"
// gives kTime, " mass" gives kMass and "speed" gives kPlain, since it is not listed.
RealBound BoundOf(const char* name) {
    // A null name becomes "", which matches the first entry and so takes the retired bound.
    const std::string_view wanted(name ? name : "");
    for (const NamedBound& entry : kRealBounds)
        if (wanted == entry.name) return entry.bound;
    return kPlain;
}

// The reason for the last failed real-number check. It is cleared only when a read is opened.
std::string g_valueError;
// Optional hook, given each real value read along with its name, byte offset from the start of the
// buffer, and byte length.
FieldRealObserver g_realObserver = nullptr;

// Builds the field name used in error text. Leading blanks are dropped, so " mass" becomes 'mass'
// in quotes, and an empty or null name becomes "a retired field".
std::string FieldLabel(const char* name) {
    std::string_view text(name ? name : "");
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) return "a retired field";
    std::string label(1, '\'');
    label.append(text);
    label += '\'';
    return label;
}

// Formats with %g, so 1e7 prints as "1e+07" and 0.5 as "0.5".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// One real number read: at and length are its text line or its bytes. False, with the reason
// kept for Field_ValueError, when it is not finite or lies outside its field's bound.
bool CheckReal(const char* name, const RealBound& bound, double value, const char* at, size_t length) {
    // The observer runs before the value is judged, so it also sees values that will be rejected.
    // A pointer before the buffer's start gives no offset, so the observer is skipped.
    if (g_realObserver && at >= g_read.start)
        g_realObserver(name ? name : "", static_cast<size_t>(at - g_read.start), length, value);
    // Infinities and NaN fail for every bound, including the marks.
    if (!std::isfinite(value)) {
        g_valueError = "the field " + FieldLabel(name) + " holds " + Number(value) + ", not a finite number";
        return false;
    }
    // Example: the field "timeOut" (kTime) holding 2e7 passes neither this test nor the mark test,
    // so its error reads "the field 'timeOut' holds 2e+07, outside -1e+07 to 1e+07".
    if (std::fabs(value) <= bound.limit) return true;
    // The comparison is made in float, so a double that rounds to 1e30f also counts as the mark.
    if (bound.marks && std::fabs(static_cast<float>(value)) == 1e30f) return true;
    g_valueError = "the field " + FieldLabel(name) + " holds " + Number(value) + ", outside -" + Number(bound.limit) +
                   " to " + Number(bound.limit);
    return false;
}

// The reals of a binary record just read into dest (the record's bytes end at the cursor).
template <class T>
bool CheckRecord(const char* name, const RealBound& bound, const void* dest, size_t length) {
    // ReadRecord has just moved the cursor past the record's data, so stepping back by length
    // finds the stored bytes. The observer is given their offsets.
    const char* bytes = g_read.cursor - length;
    // Checks only whole elements. A tail shorter than sizeof(T) is skipped.
    for (size_t i = 0; i + sizeof(T) <= length; i += sizeof(T)) {
        T value;
        std::memcpy(&value, static_cast<const uint8_t*>(dest) + i, sizeof value);
        if (!CheckReal(name, bound, value, bytes + i, sizeof value)) return false;
    }
    return true;
}

// ---- Byte order ----
// Stored numbers are little-endian. Each kind is a run of scalars of one width, except the
// matrix: nine floats, the 4-byte gap (kept as bytes), three doubles.
enum class Layout { Bytes, Scalar2, Scalar4, Scalar8, Matrix };

// Reverses the bytes of each width-sized unit in place. For example, width 4 turns 01 02 03 04
// into 04 03 02 01. Trailing bytes that do not fill a unit are left alone.
void SwapRun(uint8_t* p, size_t length, size_t width) {
    for (size_t i = 0; i + width <= length; i += width)
        for (size_t a = i, b = i + width - 1; a < b; ++a, --b) std::swap(p[a], p[b]);
}

// Turns host bytes into stored bytes or back (the same operation both ways).
void ConvertOrder(uint8_t* p, size_t length, Layout layout) {
    // On a little-endian host the stored order and the host order are the same, so there is
    // nothing to convert.
    if (std::endian::native == std::endian::little) return;
    switch (layout) {
        case Layout::Bytes: return;
        case Layout::Scalar2: SwapRun(p, length, 2); return;
        case Layout::Scalar4: SwapRun(p, length, 4); return;
        case Layout::Scalar8: SwapRun(p, length, 8); return;
        case Layout::Matrix:
            // Each matrix element converts its float rows as 4-byte units and its position as
            // 8-byte units. The bytes between kFieldMatrixGapOffset and kFieldMatrixPositOffset
            // stay as they are.
            for (size_t e = 0; e + kFieldMatrixSize <= length; e += kFieldMatrixSize) {
                SwapRun(p + e, kFieldMatrixGapOffset, 4);
                SwapRun(p + e + kFieldMatrixPositOffset, kFieldMatrixSize - kFieldMatrixPositOffset, 8);
            }
            return;
    }
}

// ---- Writing ----
bool WriteRaw(FILE* stream, const void* data, size_t length) {
    if (!stream) return false;
    return length == 0 || std::fwrite(data, 1, length, stream) == length;
}

bool WriteText(FILE* stream, std::string_view text) { return WriteRaw(stream, text.data(), text.size()); }

bool WriteRecord(FILE* stream, uint8_t tag, const void* data, size_t length, Layout layout) {
    // The length must fit in the header's two length bytes, which limits it to kFieldMaxLength.
    if (length > kFieldMaxLength) return false;
    // The header is four bytes: the tag, a zero byte, then the length low byte first. A 12-byte
    // vector therefore starts with tag, 0, 12, 0.
    std::string bytes(4 + length, '\0');
    bytes[0] = static_cast<char>(tag);
    bytes[1] = 0;
    bytes[2] = static_cast<char>(length & 0xFF);
    bytes[3] = static_cast<char>((length >> 8) & 0xFF);
    if (length) std::memcpy(bytes.data() + 4, data, length);
    // The payload is converted in the copy, so the caller's data keeps host byte order.
    ConvertOrder(reinterpret_cast<uint8_t*>(bytes.data() + 4), length, layout);
    return WriteText(stream, bytes);
}

// Example: HeaderLine("pos", 2) gives "pos [2] =\r\n". A null name gives " [2] =\r\n".
std::string HeaderLine(const char* name, size_t count) {
    return std::string(name ? name : "") + " [" + std::to_string(count) + "] =\r\n";
}

// Shortest general form with at most six significant digits, independent of locale. For example,
// 1234567 gives "1.23457e+06" and 0.25 gives "0.25".
std::string FormatG(double value) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

template <class T>
T LoadAt(const void* data, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void StoreAt(void* data, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(data) + offset, &value, sizeof value);
}

// An array field: the record, or the header line and one line per element.
template <class Format>
bool WriteArray(FILE* stream, const void* data, size_t length, const char* name, uint8_t tag, size_t elemSize,
                Layout layout, Format format) {
    if (g_binary) return WriteRecord(stream, tag, data, length, layout);
    // Integer division: bytes left over after the last whole element are not written in the text
    // form, while the binary record holds all length bytes.
    const size_t count = length / elemSize;
    std::string text = HeaderLine(name, count);
    for (size_t i = 0; i < count; ++i) {
        text += format(static_cast<const uint8_t*>(data) + i * elemSize);
        text += "\r\n";
    }
    return WriteText(stream, text);
}

// A single float or double sub-field of a vector, matrix or physics state, in the text form.
std::string FloatSubField(const char* name, float value) { return HeaderLine(name, 1) + FormatG(value) + "\r\n"; }
// Each sub-field is a complete one-element array, with its own header line and value line, so that
// the readers can read it back with ReadSubField.
std::string DoubleSubField(const char* name, double value) { return HeaderLine(name, 1) + FormatG(value) + "\r\n"; }

// Every vector element becomes three sub-fields, "  x", "  y" and "  z". Two vectors therefore
// give one header line followed by twelve lines.
std::string VectorText(const char* name, const void* data, size_t length) {
    const size_t count = length / kFieldVectorSize;
    std::string text = HeaderLine(name, count);
    for (size_t i = 0; i < count; ++i) {
        const size_t base = i * kFieldVectorSize;
        text += FloatSubField("  x", LoadAt<float>(data, base));
        text += FloatSubField("  y", LoadAt<float>(data, base + 4));
        text += FloatSubField("  z", LoadAt<float>(data, base + 8));
    }
    return text;
}

// The leading blanks are part of the names as written. The readers never compare these names,
// because ReadHeaderCount only takes the count.
const char* const kMatrixFloatNames[9] = {"  right_x", "  right_y", "  right_z", "  up_x",   "  up_y",
                                          "  up_z",    "  front_x", "  front_y", "  front_z"};
const char* const kMatrixDoubleNames[3] = {"  posit_x", "  posit_y", "  posit_z"};
// The physics block's sub-field names. Field_ReadPhysics passes them to the readers, which look up
// their bounds through BoundOf.
const char* const kPhysicsFloatNames[6] = {" mass", " mass_inv", " v_mag", " v_mag_inv", " I", " k_i"};
const char* const kPhysicsVectorNames[3] = {" v", " omega", " Accel"};

// ---- Reading ----
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipSpace(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    return s.substr(i);
}

bool IsBlank(std::string_view s) { return SkipSpace(s).empty(); }

// Takes the next line: up to CR LF (or a lone CR or LF, or the buffer's end for a last line
// without a line end). False when the cursor stands at the end.
bool NextLine(std::string_view* line) {
    // A closed read state, or a cursor already at the end, yields no line, so a last empty line
    // cannot be produced.
    if (!g_read.open || g_read.cursor >= g_read.end) return false;
    const char* p = g_read.cursor;
    while (p < g_read.end && *p != '\r' && *p != '\n') ++p;
    *line = std::string_view(g_read.cursor, static_cast<size_t>(p - g_read.cursor));
    // CR LF is consumed as one line end. A lone CR or a lone LF also ends the line, so "a\rb"
    // gives two lines.
    if (p < g_read.end && *p == '\r') {
        ++p;
        if (p < g_read.end && *p == '\n') ++p;
    } else if (p < g_read.end) {
        ++p;
    }
    g_read.cursor = p;
    return true;
}

// A binary record of the expected tag and length. A wrong tag or length leaves the cursor in
// place; bytes running past the end fail after the header.
bool ReadRecord(uint8_t tag, void* dest, size_t length, Layout layout) {
    if (!g_read.open) return false;
    // Too few bytes for a header fails without moving the cursor.
    if (g_read.end - g_read.cursor < 4) return false;
    const auto* header = reinterpret_cast<const uint8_t*>(g_read.cursor);
    const size_t stored = static_cast<size_t>(header[2]) | (static_cast<size_t>(header[3]) << 8);
    // A tag or length that differs from the caller's also fails without moving the cursor, so the
    // caller can try another reading at the same place.
    if (header[0] != tag || stored != length) return false;
    // From here on the header is consumed. Data that runs past the end fails with the cursor left
    // just after the header.
    g_read.cursor += 4;
    if (static_cast<size_t>(g_read.end - g_read.cursor) < length) return false;
    if (length) {
        std::memcpy(dest, g_read.cursor, length);
        ConvertOrder(static_cast<uint8_t*>(dest), length, layout);
    }
    g_read.cursor += length;
    return true;
}

// Number parsing in the manner of the C scanner, independent of the locale: leading white
// space, an optional sign, then the longest number; trailing characters are ignored.
template <class T>
bool ParseInteger(std::string_view s, T* out, int base = 10) {
    s = SkipSpace(s);
    // Drops one '+', because from_chars does not accept a plus sign. A '-' is handled by
    // from_chars, which rejects it for unsigned types.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // Skips a "0x" prefix only when a hex digit follows it. "0x" on its own therefore parses as 0
    // and ignores the "x".
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char c = s[2];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) s.remove_prefix(2);
    }
    T value{};
    // Parses the longest valid number and ignores the rest, so "  +42abc" gives 42. A value too
    // large for T returns an error and fails.
    auto result = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (result.ec != std::errc()) return false;
    *out = value;
    return true;
}

template <class T>
bool ParseReal(std::string_view s, T* out) {
    s = SkipSpace(s);
    // A '+' is dropped unless a '-' follows it, so "+-5" reaches from_chars unchanged and fails.
    if (!s.empty() && s[0] == '+' && s.size() > 1 && s[1] != '-') s.remove_prefix(1);
    T value{};
    // from_chars also accepts "inf" and "nan", which CheckReal then rejects. A value outside T's
    // range, such as 1e40 read as a float, fails here instead.
    auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (result.ec != std::errc()) return false;
    *out = value;
    return true;
}

// The count of an array header line "name [count] =". The name may hold blanks, so the count
// is taken from the last '['.
bool ReadHeaderCount(long long* count) {
    std::string_view line;
    if (!NextLine(&line)) return false;
    // Example: for "  right_x [1] =" the count is 1. Searching from the last '[' means brackets
    // inside the name cannot mislead it.
    const size_t open = line.rfind('[');
    if (open == std::string_view::npos) return false;
    std::string_view rest = line.substr(open + 1);
    long long value = 0;
    // A negative count parses and is returned, and the callers' loops then read no elements.
    if (!ParseInteger(rest, &value)) return false;
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    // After the ']' the next non-blank character must be '='. Otherwise the line is not an array
    // header.
    if (SkipSpace(rest.substr(close + 1)).substr(0, 1) != "=") return false;
    *count = value;
    return true;
}

// Reads a text array: the stream's count wins; elements beyond the destination's room are
// read and dropped so that the stream stays in step.
template <class Parse>
bool ReadArrayText(void* dest, size_t length, size_t elemSize, Parse parse) {
    long long count = 0;
    if (!ReadHeaderCount(&count)) return false;
    // Example: with length 8 and elemSize 4 there is room for 2. A stream count of 3 reads all
    // three lines and keeps the first two. A count of 1 fills only the first slot and leaves the
    // second unchanged.
    const size_t room = length / elemSize;
    // Scratch space for one element. Each caller's elemSize is at most 8, so it fits.
    uint8_t element[16];
    for (long long i = 0; i < count; ++i) {
        std::string_view line;
        if (!NextLine(&line)) return false;
        // Cleared for each element, so parsers that write only some bytes, such as the id reader,
        // leave zeros in the rest.
        std::memset(element, 0, sizeof element);
        if (!parse(line, element)) return false;
        // Elements past the room are still parsed, and may fail, but are not stored.
        if (static_cast<unsigned long long>(i) < room)
            std::memcpy(static_cast<uint8_t*>(dest) + static_cast<size_t>(i) * elemSize, element, elemSize);
    }
    return true;
}

template <class T>
bool ReadIntegers(uint8_t tag, void* dest, size_t length, int base = 10) {
    // In the binary form each 2-byte integer is converted in 2-byte units and every other integer
    // in 4-byte units.
    if (g_binary) return ReadRecord(tag, dest, length, sizeof(T) == 2 ? Layout::Scalar2 : Layout::Scalar4);
    return ReadArrayText(dest, length, sizeof(T), [base](std::string_view line, uint8_t* element) {
        T value{};
        if (!ParseInteger(line, &value, base)) return false;
        std::memcpy(element, &value, sizeof value);
        return true;
    });
}

// Reals of the named field, each checked against the bound.
template <class T>
bool ReadReals(const char* name, const RealBound& bound, uint8_t tag, void* dest, size_t length) {
    // The binary record is read whole before its values are checked. A bad value therefore still
    // leaves the cursor past the record, while the function returns false.
    if (g_binary)
        return ReadRecord(tag, dest, length, sizeof(T) == 4 ? Layout::Scalar4 : Layout::Scalar8) &&
               CheckRecord<T>(name, bound, dest, length);
    // In the text form each element is checked as it is parsed, and the first bad one stops the
    // read.
    return ReadArrayText(dest, length, sizeof(T), [name, &bound](std::string_view line, uint8_t* element) {
        T value{};
        if (!ParseReal(line, &value)) return false;
        if (!CheckReal(name, bound, value, line.data(), line.size())) return false;
        std::memcpy(element, &value, sizeof value);
        return true;
    });
}

// One float or double sub-field of the named field read into a scratch value (its own header
// and value line).
template <class T>
bool ReadSubField(const char* name, const RealBound& bound, T* value) {
    // The bound comes from the caller, not from the sub-field's own name in the stream. For
    // example, each coordinate of "pos" is checked against kPlace.
    return ReadReals<T>(name, bound, sizeof(T) == 4 ? kFieldTagFloat : kFieldTagDouble, value, sizeof(T));
}

// The text after the first '=' of a "name = value" line; false when there is no '='.
bool ValueAfterEquals(std::string_view line, std::string_view* value) {
    // Splits at the first '=', so a value that itself contains '=' stays whole.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *value = line.substr(eq + 1);
    return true;
}

// Returns -1 for any character that is not a hex digit, which makes Field_ReadBytes fail.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// These set or report the process-wide form and version. They must be set before the first writer
// or reader of an object runs.
void Field_SetBinary(bool binary) { g_binary = binary; }
bool Field_IsBinary() { return g_binary; }
void Field_SetVersion(int32_t version) { g_version = version; }
int32_t Field_Version() { return g_version; }

// ---- Writers ----

bool Field_WriteBytes(FILE* stream, const void* data, size_t length, const char* name) {
    // The text form has no count header: a single line of the form "name = " followed by two
    // lowercase hex digits per byte. For example, bytes AB 01 give "name = ab01".
    if (g_binary) return WriteRecord(stream, kFieldTagBytes, data, length, Layout::Bytes);
    static const char kDigits[] = "0123456789abcdef";
    std::string text = std::string(name ? name : "") + " = ";
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    text += "\r\n";
    return WriteText(stream, text);
}

bool Field_WriteBool(FILE* stream, const void* data, size_t length, const char* name) {
    // Each element is a single byte, written as "true" when it is nonzero and "false" otherwise.
    return WriteArray(stream, data, length, name, kFieldTagBool, 1, Layout::Bytes,
                      [](const uint8_t* e) { return std::string(*e ? "true" : "false"); });
}

bool Field_WriteString(FILE* stream, const void* data, size_t length, const char* name) {
    if (g_binary) return WriteRecord(stream, kFieldTagString, data, length, Layout::Bytes);
    const char* text = static_cast<const char*>(data);
    // The text form stops at the first zero byte within length. The binary record keeps all length
    // bytes, including whatever follows that zero.
    const size_t used = text ? strnlen(text, length) : 0;
    return WriteText(stream, std::string(name ? name : "") + " = " + std::string(text, used) + "\r\n");
}

bool Field_WriteChar(FILE* stream, const void* data, size_t length, const char* name) {
    // Shares the string tag with Field_WriteString, so in binary form the two records differ only
    // in their contents.
    return WriteArray(stream, data, length, name, kFieldTagString, 1, Layout::Bytes,
                      [](const uint8_t* e) { return std::string(1, static_cast<char>(*e)); });
}

bool Field_WriteShort(FILE* stream, const void* data, size_t length, const char* name) {
    // Signed and unsigned shorts share one tag and one layout, and differ only in how the text
    // form prints them.
    return WriteArray(stream, data, length, name, kFieldTagShort, 2, Layout::Scalar2,
                      [](const uint8_t* e) { return std::to_string(LoadAt<int16_t>(e, 0)); });
}

bool Field_WriteUShort(FILE* stream, const void* data, size_t length, const char* name) {
    return WriteArray(stream, data, length, name, kFieldTagShort, 2, Layout::Scalar2,
                      [](const uint8_t* e) { return std::to_string(LoadAt<uint16_t>(e, 0)); });
}

bool Field_WriteInt(FILE* stream, const void* data, size_t length, const char* name) {
    return WriteArray(stream, data, length, name, kFieldTagInt, 4, Layout::Scalar4,
                      [](const uint8_t* e) { return std::to_string(LoadAt<int32_t>(e, 0)); });
}

bool Field_WriteLong(FILE* stream, const void* data, size_t length, const char* name) {
    // Written as a 4-byte int. Field_ReadLong reads it back the same way.
    return Field_WriteInt(stream, data, length, name);
}

bool Field_WriteHex(FILE* stream, const void* data, size_t length, const char* name) {
    // Lowercase hex with no prefix, so 255 gives "ff". Field_ReadHex reads it back in base 16.
    return WriteArray(stream, data, length, name, kFieldTagInt, 4, Layout::Scalar4, [](const uint8_t* e) {
        char buf[16];
        auto result = std::to_chars(buf, buf + sizeof buf, LoadAt<uint32_t>(e, 0), 16);
        return std::string(buf, result.ptr);
    });
}

bool Field_WriteFloat(FILE* stream, const void* data, size_t length, const char* name) {
    return WriteArray(stream, data, length, name, kFieldTagFloat, 4, Layout::Scalar4,
                      [](const uint8_t* e) { return FormatG(LoadAt<float>(e, 0)); });
}

bool Field_WriteDouble(FILE* stream, const void* data, size_t length, const char* name) {
    return WriteArray(stream, data, length, name, kFieldTagDouble, 8, Layout::Scalar8,
                      [](const uint8_t* e) { return FormatG(LoadAt<double>(e, 0)); });
}

bool Field_WriteId(FILE* stream, const void* data, size_t length, const char* name) {
    // Each id takes 8 bytes. The text form prints them up to the first zero byte, so an id without
    // a zero prints all 8 characters.
    return WriteArray(stream, data, length, name, kFieldTagId, 8, Layout::Bytes, [](const uint8_t* e) {
        const char* text = reinterpret_cast<const char*>(e);
        return std::string(text, strnlen(text, 8));
    });
}

bool Field_WriteVector(FILE* stream, const void* data, size_t length, const char* name) {
    // In binary a vector is just a run of floats, so it converts as plain 4-byte units.
    if (g_binary) return WriteRecord(stream, kFieldTagVector, data, length, Layout::Scalar4);
    return WriteText(stream, VectorText(name, data, length));
}

bool Field_WriteVector2D(FILE* stream, const void* data, size_t length, const char* name) {
    if (g_binary) return WriteRecord(stream, kFieldTagVector2D, data, length, Layout::Scalar4);
    const size_t count = length / kFieldVector2DSize;
    std::string text = HeaderLine(name, count);
    for (size_t i = 0; i < count; ++i) {
        text += FloatSubField("  x", LoadAt<float>(data, i * kFieldVector2DSize));
        // A 2D vector's components are named x and z, which are the first and second floats of
        // each element.
        text += FloatSubField("  z", LoadAt<float>(data, i * kFieldVector2DSize + 4));
    }
    return WriteText(stream, text);
}

bool Field_WriteMatrix(FILE* stream, const void* data, size_t length, const char* name) {
    if (g_binary) return WriteRecord(stream, kFieldTagMatrix, data, length, Layout::Matrix);
    const size_t count = length / kFieldMatrixSize;
    std::string text = HeaderLine(name, count);
    for (size_t i = 0; i < count; ++i) {
        const size_t base = i * kFieldMatrixSize;
        // Writes nine float sub-fields for the rows, then three double sub-fields for the position
        // read from kFieldMatrixPositOffset. The gap bytes are not written in the text form.
        for (int k = 0; k < 9; ++k) text += FloatSubField(kMatrixFloatNames[k], LoadAt<float>(data, base + 4 * k));
        for (int k = 0; k < 3; ++k)
            text += DoubleSubField(kMatrixDoubleNames[k], LoadAt<double>(data, base + kFieldMatrixPositOffset + 8 * k));
    }
    return WriteText(stream, text);
}

bool Field_WritePhysics(FILE* stream, const void* data, size_t length, const char* name) {
    // Accepts only one exact size. The layout is six floats followed by three 12-byte vectors
    // starting at byte 24.
    if (length != kFieldPhysicsSize) return false;
    // Only the text form writes a header line, "name =", with no count. The binary form is just
    // nine records in a row.
    bool ok = g_binary || WriteText(stream, std::string(name ? name : "") + " =\r\n");
    // The && stops at the first failed write, so nothing after it is written.
    for (int k = 0; k < 6; ++k) ok = ok && Field_WriteFloat(stream, static_cast<const uint8_t*>(data) + 4 * k, 4, kPhysicsFloatNames[k]);
    for (int k = 0; k < 3; ++k)
        ok = ok && Field_WriteVector(stream, static_cast<const uint8_t*>(data) + 24 + 12 * k, 12, kPhysicsVectorNames[k]);
    return ok;
}

bool Field_WritePointerValue(FILE* stream, uint32_t value, const char* name) {
    // In binary the id is stored as a single 4-byte record, converted as a scalar.
    if (g_binary) return WriteRecord(stream, kFieldTagPointer, &value, 4, Layout::Scalar4);
    char buf[16];
    // Eight uppercase hex digits, so 0x1A gives "0000001A".
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(value));
    return WriteText(stream, std::string(name ? name : "") + " = " + buf + "\r\n");
}

bool Field_WritePointer(FILE* stream, const void* object, const char* name) {
    // Writes the save id that Field_SaveId gives for the object, not the object's address.
    return Field_WritePointerValue(stream, Field_SaveId(object), name);
}

bool Field_WriteLabel(FILE* stream, const char* label) {
    // Labels exist only in the text form. Binary writes nothing and reports success, and
    // Field_ReadLabel matches that.
    if (g_binary) return true;
    return WriteText(stream, std::string(label ? label : "") + "\r\n");
}

// ---- Read state ----

const void* Field_BeginRead(const void* buffer, size_t length) {
    // Opening a read also clears the previous failure reason.
    g_valueError.clear();
    g_read.start = static_cast<const char*>(buffer);
    g_read.length = buffer ? length : 0;
    g_read.cursor = g_read.start;
    g_read.end = g_read.start + g_read.length;
    // A null buffer leaves the read state closed with length 0, so every reader fails until a real
    // buffer is opened.
    g_read.open = buffer != nullptr;
    return buffer;
}

const void* Field_EndRead() {
    const void* buffer = g_read.start;
    // Returns the buffer it was given, so the caller can release it, and resets every field so
    // that later readers fail.
    g_read = ReadState{};
    return buffer;
}

bool Field_IsReading() { return g_read.open; }

// The number of bytes consumed so far, or 0 when the read state is closed.
size_t Field_ReadOffset() { return g_read.open ? static_cast<size_t>(g_read.cursor - g_read.start) : 0; }

// ---- Readers ----

bool Field_ReadBytes(const char*, void* dest, size_t length) {
    // Fails on a blank line or a line without '='.
    if (g_binary) return ReadRecord(kFieldTagBytes, dest, length, Layout::Bytes);
    std::string_view line;
    if (!NextLine(&line) || IsBlank(line)) return false;
    std::string_view value;
    if (!ValueAfterEquals(line, &value)) return false;
    // Assumes exactly one blank after '=', as Field_WriteBytes writes it. Any other character
    // there is dropped in its place.
    if (!value.empty()) value.remove_prefix(1);  // the blank after '='
    // There must be at least two hex digits per byte. Digits beyond 2*length are ignored.
    if (value.size() < 2 * length) return false;
    auto* out = static_cast<uint8_t*>(dest);
    for (size_t i = 0; i < length; ++i) {
        const int hi = HexDigit(value[2 * i]), lo = HexDigit(value[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

bool Field_ReadBool(const char*, void* dest, size_t length) {
    if (g_binary) return ReadRecord(kFieldTagBool, dest, length, Layout::Bytes);
    // Any word starting with 't' or 'T' reads as 1, any other word as 0. A line with only blanks
    // fails.
    return ReadArrayText(dest, length, 1, [](std::string_view line, uint8_t* element) {
        const std::string_view word = SkipSpace(line);
        if (word.empty()) return false;
        *element = (word[0] == 't' || word[0] == 'T') ? 1 : 0;
        return true;
    });
}

bool Field_ReadString(const char*, void* dest, size_t length) {
    if (g_binary) return ReadRecord(kFieldTagString, dest, length, Layout::Bytes);
    auto* out = static_cast<char*>(dest);
    std::string_view line;
    if (!NextLine(&line)) return false;
    std::string_view value;
    // A line with no '=' still consumes the line. The destination gets an empty string, and the
    // read fails.
    if (!ValueAfterEquals(line, &value)) {
        if (length) out[0] = '\0';
        return false;
    }
    if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
    // Copies at most length characters and zero-fills the rest. One blank after '=' is dropped, to
    // match the writer.
    const size_t used = value.size() < length ? value.size() : length;
    if (used) std::memcpy(out, value.data(), used);
    if (used < length) std::memset(out + used, 0, length - used);
    return true;
}

bool Field_ReadChar(const char*, void* dest, size_t length) {
    // Takes the first character of each line as it is, including a blank. Only an empty line
    // fails.
    if (g_binary) return ReadRecord(kFieldTagString, dest, length, Layout::Bytes);
    return ReadArrayText(dest, length, 1, [](std::string_view line, uint8_t* element) {
        if (line.empty()) return false;
        *element = static_cast<uint8_t>(line[0]);
        return true;
    });
}

bool Field_ReadShort(const char*, void* dest, size_t length) { return ReadIntegers<int16_t>(kFieldTagShort, dest, length); }
bool Field_ReadUShort(const char*, void* dest, size_t length) { return ReadIntegers<uint16_t>(kFieldTagShort, dest, length); }
bool Field_ReadInt(const char*, void* dest, size_t length) { return ReadIntegers<int32_t>(kFieldTagInt, dest, length); }
bool Field_ReadLong(const char*, void* dest, size_t length) { return ReadIntegers<int32_t>(kFieldTagInt, dest, length); }
// Hex values use the int tag and 4-byte layout. The text form accepts an optional "0x".
bool Field_ReadHex(const char*, void* dest, size_t length) { return ReadIntegers<uint32_t>(kFieldTagInt, dest, length, 16); }
bool Field_ReadFloat(const char* name, void* dest, size_t length) {
    // The bound comes from the field's name. For example, "timeOut" allows up to 1e7 or a 1e30
    // mark, while an unlisted name allows up to 1e6.
    return ReadReals<float>(name, BoundOf(name), kFieldTagFloat, dest, length);
}
bool Field_ReadDouble(const char* name, void* dest, size_t length) {
    return ReadReals<double>(name, BoundOf(name), kFieldTagDouble, dest, length);
}

bool Field_ReadId(const char*, void* dest, size_t length) {
    if (g_binary) return ReadRecord(kFieldTagId, dest, length, Layout::Bytes);
    // Copies up to 8 characters, stopping at the first blank. The scratch element was zeroed, so a
    // shorter id is zero-padded. This parser accepts every line.
    return ReadArrayText(dest, length, 8, [](std::string_view line, uint8_t* element) {
        for (size_t i = 0; i < 8 && i < line.size() && !IsSpace(line[i]); ++i) element[i] = static_cast<uint8_t>(line[i]);
        return true;
    });
}

bool Field_ReadVector(const char* name, void* dest, size_t length) {
    // Every component of every element is checked against the field's bound. For example, "pos"
    // uses kPlace and " v" uses kSpeed.
    const RealBound bound = BoundOf(name);
    if (g_binary)
        return ReadRecord(kFieldTagVector, dest, length, Layout::Scalar4) && CheckRecord<float>(name, bound, dest, length);
    long long count = 0;
    if (!ReadHeaderCount(&count)) return false;
    const size_t room = length / kFieldVectorSize;
    // Each element is three sub-fields in a row: "  x", "  y" and "  z", as VectorText writes
    // them.
    for (long long i = 0; i < count; ++i) {
        float v[3] = {};
        for (float& c : v)
            if (!ReadSubField(name, bound, &c)) return false;
        // Elements beyond the destination's room are read and dropped so that the cursor stays in
        // step.
        if (static_cast<unsigned long long>(i) < room)
            std::memcpy(static_cast<uint8_t*>(dest) + static_cast<size_t>(i) * kFieldVectorSize, v, sizeof v);
    }
    return true;
}

bool Field_ReadVector2D(const char* name, void* dest, size_t length) {
    // For a stream version below 1003 the field is read as a raw-bytes field, in either form.
    if (g_version < 1003) return Field_ReadBytes(name, dest, length);
    const RealBound bound = BoundOf(name);
    if (g_binary)
        return ReadRecord(kFieldTagVector2D, dest, length, Layout::Scalar4) &&
               CheckRecord<float>(name, bound, dest, length);
    long long count = 0;
    if (!ReadHeaderCount(&count)) return false;
    const size_t room = length / kFieldVector2DSize;
    for (long long i = 0; i < count; ++i) {
        float v[2] = {};
        for (float& c : v)
            if (!ReadSubField(name, bound, &c)) return false;
        if (static_cast<unsigned long long>(i) < room)
            std::memcpy(static_cast<uint8_t*>(dest) + static_cast<size_t>(i) * kFieldVector2DSize, v, sizeof v);
    }
    return true;
}

// The rows are an orientation; the position takes the field's bound.
bool Field_ReadMatrix(const char* name, void* dest, size_t length) {
    // Only the position uses the field's bound. The nine row floats use kOrientation.
    const RealBound place = BoundOf(name);
    if (g_binary) {
        if (!ReadRecord(kFieldTagMatrix, dest, length, Layout::Matrix)) return false;
        // ReadRecord has moved the cursor just past the record, so this points at its stored bytes
        // for the observer's offsets.
        const char* bytes = g_read.cursor - length;
        for (size_t e = 0; e + kFieldMatrixSize <= length; e += kFieldMatrixSize) {
            const auto* element = static_cast<const uint8_t*>(dest) + e;
            // The row floats run from the start of the element up to the gap. The gap bytes are
            // not checked.
            for (size_t k = 0; k < kFieldMatrixGapOffset; k += 4) {
                float value;
                std::memcpy(&value, element + k, sizeof value);
                if (!CheckReal(name, kOrientation, value, bytes + e + k, sizeof value)) return false;
            }
            // Then the three position doubles, from kFieldMatrixPositOffset to the end of the
            // element.
            for (size_t k = kFieldMatrixPositOffset; k < kFieldMatrixSize; k += 8) {
                double value;
                std::memcpy(&value, element + k, sizeof value);
                if (!CheckReal(name, place, value, bytes + e + k, sizeof value)) return false;
            }
        }
        return true;
    }
    long long count = 0;
    if (!ReadHeaderCount(&count)) return false;
    const size_t room = length / kFieldMatrixSize;
    for (long long i = 0; i < count; ++i) {
        float rows[9] = {};
        double posit[3] = {};
        // Nine row sub-fields and then three position sub-fields, in the order Field_WriteMatrix
        // writes them.
        for (float& c : rows)
            if (!ReadSubField(name, kOrientation, &c)) return false;
        for (double& c : posit)
            if (!ReadSubField(name, place, &c)) return false;
        if (static_cast<unsigned long long>(i) < room) {
            uint8_t* element = static_cast<uint8_t*>(dest) + static_cast<size_t>(i) * kFieldMatrixSize;
            std::memcpy(element, rows, sizeof rows);  // the gap after the rows is left alone
            std::memcpy(element + kFieldMatrixPositOffset, posit, sizeof posit);
        }
    }
    return true;
}

bool Field_ReadPhysics(const char*, void* dest, size_t length) {
    // The size check matches Field_WritePhysics. A closed read state fails before anything is
    // consumed.
    if (length != kFieldPhysicsSize || !g_read.open) return false;
    // Consumes the header line "name =". Its contents are not checked, but it must not be blank.
    if (!g_binary) {
        std::string_view line;
        if (!NextLine(&line) || IsBlank(line)) return false;
    }
    auto* out = static_cast<uint8_t*>(dest);
    // The sub-field names give the bounds: " mass" uses kMass, " mass_inv" uses kInverse, " v"
    // uses kSpeed and " omega" uses kSpin.
    for (int k = 0; k < 6; ++k)
        if (!Field_ReadFloat(kPhysicsFloatNames[k], out + 4 * k, 4)) return false;
    for (int k = 0; k < 3; ++k)
        if (!Field_ReadVector(kPhysicsVectorNames[k], out + 24 + 12 * k, 12)) return false;
    return true;
}

bool Field_ReadPointer(const char*, uint32_t* value) {
    // Reads back the 4-byte id record. Turning the id into a pointer is left to the caller.
    if (g_binary) return ReadRecord(kFieldTagPointer, value, 4, Layout::Scalar4);
    std::string_view line, text;
    if (!NextLine(&line) || !ValueAfterEquals(line, &text)) return false;
    uint32_t parsed = 0;
    // Parsed in base 16, so "0000001A" gives 0x1A. A "0x" prefix is also accepted.
    if (!ParseInteger(text, &parsed, 16)) return false;
    *value = parsed;
    return true;
}

bool Field_ReadLabel(const char* label) {
    // In binary there is nothing to read, so this succeeds whenever a read is open.
    if (g_binary) return g_read.open;
    std::string_view line;
    if (!NextLine(&line)) return false;
    const std::string_view expected(label ? label : "");
    // The line only has to start with the label. Extra text after it is accepted.
    return line.substr(0, expected.size()) == expected;
}

bool Field_NextIsPointer(const char* name) {
    if (!g_read.open || g_read.cursor >= g_read.end) return false;
    // Looks ahead without consuming anything. In binary only the tag byte is compared, and there
    // must be at least a full 4-byte header.
    if (g_binary) return g_read.end - g_read.cursor >= 4 && static_cast<uint8_t>(g_read.cursor[0]) == kFieldTagPointer;
    const std::string_view rest(g_read.cursor, static_cast<size_t>(g_read.end - g_read.cursor));
    const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
    const std::string_view wanted(name ? name : "");
    // In text the next line must start with the name, followed only by blanks and then '='.
    if (line.substr(0, wanted.size()) != wanted) return false;
    // Example: for name "target", "target = 0000001A" matches, while "targets = ..." leaves "s =
    // ..." here and fails.
    const std::string_view after = SkipSpace(line.substr(wanted.size()));
    return !after.empty() && after[0] == '=';
}

// Empty unless a real-number check has failed since the read was opened.
const std::string& Field_ValueError() { return g_valueError; }
// Passing null turns the observer off.
void Field_SetRealObserver(FieldRealObserver observer) { g_realObserver = observer; }
// The limit alone, without the marks. A null or empty name gives the retired limit and an unlisted
// name gives 1e6.
double Field_RealLimit(const char* name) { return BoundOf(name).limit; }
