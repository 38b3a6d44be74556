/*
 * Checks that each field kind's writer produces exact bytes in both the text form (CRLF lines) and
 * the binary form, and that its reader restores the value. A parameterized test writes each
 * KindCase through CaptureFields and compares the output byte for byte. It then reads the bytes
 * back inside a FieldReadScope and reads a trailing int field, which proves the cursor stopped
 * exactly at the end of the first field. The remaining tests cover pointer and label fields,
 * mismatched and cut input, count and parsing rules, stream-version handling of 2-D vectors, the
 * reading state, refused writes, and the per-field bounds on real values.
 */
#include "core/fieldarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/field_stream.h"

namespace {

// In-memory bytes of the given values, one after another.
template <class... T>
std::string Mem(T... values) {
    // The fold expression appends each argument's object bytes in argument order, in host layout,
    // so Mem(int32_t{-3}, int32_t{2147483647}) yields 8 bytes holding the two ints back to back.
    std::string bytes;
    (bytes.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
    return bytes;
}

// Builds a zero-padded buffer of exactly length bytes with no terminator added, so Str("avrecy",
// 8) is six letters plus two zero bytes. text must be no longer than length.
std::string Str(const char* text, size_t length) {
    std::string bytes(length, '\0');
    std::memcpy(bytes.data(), text, std::strlen(text));
    return bytes;
}

using Writer = bool (*)(FILE*, const void*, size_t, const char*);
using Reader = bool (*)(const char*, void*, size_t);

// One row per field kind: the writer and reader under test, the value's bytes as the destination
// holds them, and the exact output expected from each form.
struct KindCase {
    const char* kind;
    Writer write;
    Reader read;
    std::string value;   // the field in memory
    std::string text;    // exactly what the text form writes
    std::string binary;  // exactly what the binary form writes
    // Set only for the matrix row: its text form carries no gap bytes, so a text read leaves that
    // part of the destination as it was.
    bool textSkipsMatrixGap = false;
};

// Filler placed between the matrix's nine floats and its three doubles; the binary row expects it
// copied through, while the text row never shows it.
const std::string kGap = "\xAA\xAA\xAA\xAA";

// Array kinds write a header "f [count] =" and then one value per line, with count equal to the
// value's size divided by the element size, e.g. 8 bytes of int32 give "[2]". String and raw-bytes
// kinds write a single "f = ..." line with no count.
std::vector<KindCase> Cases() {
    std::vector<KindCase> cases;
    cases.push_back({"int", Field_WriteInt, Field_ReadInt, Mem(int32_t{7}), CrLfLines({"f [1] =", "7"}),
                     std::string("\x04\x00\x04\x00\x07\x00\x00\x00", 8)});
    cases.push_back({"int array", Field_WriteInt, Field_ReadInt, Mem(int32_t{-3}, int32_t{2147483647}),
                     CrLfLines({"f [2] =", "-3", "2147483647"}),
                     std::string("\x04\x00\x08\x00\xFD\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 12)});
    cases.push_back({"long", Field_WriteLong, Field_ReadLong, Mem(int32_t{-5}), CrLfLines({"f [1] =", "-5"}),
                     FieldRecord(4, Le(int32_t{-5}))});
    cases.push_back({"hex", Field_WriteHex, Field_ReadHex, Mem(uint32_t{0xDEADBEEF}), CrLfLines({"f [1] =", "deadbeef"}),
                     std::string("\x04\x00\x04\x00\xEF\xBE\xAD\xDE", 8)});
    cases.push_back({"short", Field_WriteShort, Field_ReadShort, Mem(int16_t{-2}, int16_t{300}),
                     CrLfLines({"f [2] =", "-2", "300"}), std::string("\x03\x00\x04\x00\xFE\xFF\x2C\x01", 8)});
    cases.push_back({"ushort", Field_WriteUShort, Field_ReadUShort, Mem(uint16_t{65535}),
                     CrLfLines({"f [1] =", "65535"}), std::string("\x03\x00\x02\x00\xFF\xFF", 6)});
    // The bool value is two bytes, so the count is 2: one byte per element, with 1 printed as true
    // and 0 as false.
    cases.push_back({"bool", Field_WriteBool, Field_ReadBool, std::string("\x01\x00", 2),
                     CrLfLines({"f [2] =", "true", "false"}), std::string("\x01\x00\x02\x00\x01\x00", 6)});
    // The text form writes the whole buffer on one line as lower-case hex, two digits per byte,
    // with no count.
    cases.push_back({"raw bytes", Field_WriteBytes, Field_ReadBytes, std::string("\xAB\x01\x00", 3),
                     CrLfLines({"f = ab0100"}), std::string("\x00\x00\x03\x00\xAB\x01\x00", 7)});
    // The text form stops at the first zero byte, but the binary payload keeps all 16 bytes,
    // padding included.
    cases.push_back({"fixed string", Field_WriteString, Field_ReadString, Str("SW Geyser", 16),
                     CrLfLines({"f = SW Geyser"}), FieldRecord(2, Str("SW Geyser", 16))});
    // Each char is a line of its own, so the blank element appears as a line holding a single
    // space.
    cases.push_back({"char array", Field_WriteChar, Field_ReadChar, std::string("a b", 3),
                     CrLfLines({"f [3] =", "a", " ", "b"}), FieldRecord(2, "a b")});
    // Reals print with six significant digits, which is why -1e6 below appears as -1e+06.
    cases.push_back({"float", Field_WriteFloat, Field_ReadFloat, Mem(1.5f), CrLfLines({"f [1] =", "1.5"}),
                     std::string("\x05\x00\x04\x00\x00\x00\xC0\x3F", 8)});
    // (-1e6: a plain field holds at most a million; the bounds have a test of their own)
    cases.push_back({"double", Field_WriteDouble, Field_ReadDouble, Mem(0.25, -1e6),
                     CrLfLines({"f [2] =", "0.25", "-1e+06"}), FieldRecord(6, Le(0.25) + Le(-1e6))});
    // Ids occupy 8 bytes each: a shorter id is zero-padded in memory and printed without its
    // padding, while an 8-letter id fills its slot with no terminator.
    cases.push_back({"id", Field_WriteId, Field_ReadId, Str("avrecy", 8) + "abtowe2x",
                     CrLfLines({"f [2] =", "avrecy", "abtowe2x"}), FieldRecord(7, Str("avrecy", 8) + "abtowe2x")});
    // Each vector element is written as nested x, y and z sub-fields, each indented two blanks and
    // carrying a count of 1.
    cases.push_back({"vector", Field_WriteVector, Field_ReadVector, Mem(1.f, 2.f, 3.f, -0.5f, 0.f, 1e6f),
                     CrLfLines({"f [2] =", "  x [1] =", "1", "  y [1] =", "2", "  z [1] =", "3", "  x [1] =", "-0.5",
                                "  y [1] =", "0", "  z [1] =", "1e+06"}),
                     FieldRecord(9, Le(1.f) + Le(2.f) + Le(3.f) + Le(-0.5f) + Le(0.f) + Le(1e6f))});
    // A 2-D vector element holds two floats, named x and z in the text form.
    cases.push_back({"vector2d", Field_WriteVector2D, Field_ReadVector2D, Mem(4.f, -1.f),
                     CrLfLines({"f [1] =", "  x [1] =", "4", "  z [1] =", "-1"}),
                     std::string("\x0A\x00\x08\x00", 4) + Le(4.f) + Le(-1.f)});
    {
        // Nine floats, the gap, then three doubles. The binary payload copies every byte including
        // the gap, and the text form names the twelve components.
        std::string value = Mem(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f) + kGap + Mem(10.5, -20.0, 1e6);
        std::string binary = Le(1.f) + Le(2.f) + Le(3.f) + Le(4.f) + Le(5.f) + Le(6.f) + Le(7.f) + Le(8.f) + Le(9.f) +
                             kGap + Le(10.5) + Le(-20.0) + Le(1e6);
        cases.push_back({"matrix", Field_WriteMatrix, Field_ReadMatrix, value,
                         CrLfLines({"f [1] =", "  right_x [1] =", "1", "  right_y [1] =", "2", "  right_z [1] =", "3",
                                    "  up_x [1] =", "4", "  up_y [1] =", "5", "  up_z [1] =", "6", "  front_x [1] =", "7",
                                    "  front_y [1] =", "8", "  front_z [1] =", "9", "  posit_x [1] =", "10.5",
                                    "  posit_y [1] =", "-20", "  posit_z [1] =", "1e+06"}),
                         FieldRecord(11, binary), true});
    }
    {
        // Six floats and then three 3-float vectors, in declaration order. The binary form is one
        // record per member rather than a single record. The text form is a bare "f =" header
        // followed by one-blank-indented members, with the vectors' components nested one level
        // deeper.
        const PhysicsState p{2.f, 0.5f, 4.f, 0.25f, 8.f, 0.125f, {1.f, 2.f, 3.f}, {0.f, -1.f, 0.f}, {0.5f, 0.f, -0.5f}};
        std::string value(reinterpret_cast<const char*>(&p), sizeof p);
        std::string binary = FieldRecord(5, Le(2.f)) + FieldRecord(5, Le(0.5f)) + FieldRecord(5, Le(4.f)) +
                             FieldRecord(5, Le(0.25f)) + FieldRecord(5, Le(8.f)) + FieldRecord(5, Le(0.125f)) +
                             FieldRecord(9, Le(1.f) + Le(2.f) + Le(3.f)) + FieldRecord(9, Le(0.f) + Le(-1.f) + Le(0.f)) +
                             FieldRecord(9, Le(0.5f) + Le(0.f) + Le(-0.5f));
        cases.push_back({"physics", Field_WritePhysics, Field_ReadPhysics, value,
                         CrLfLines({"f =", " mass [1] =", "2", " mass_inv [1] =", "0.5", " v_mag [1] =", "4",
                                    " v_mag_inv [1] =", "0.25", " I [1] =", "8", " k_i [1] =", "0.125", " v [1] =",
                                    "  x [1] =", "1", "  y [1] =", "2", "  z [1] =", "3", " omega [1] =", "  x [1] =", "0",
                                    "  y [1] =", "-1", "  z [1] =", "0", " Accel [1] =", "  x [1] =", "0.5", "  y [1] =",
                                    "0", "  z [1] =", "-0.5"}),
                         binary});
    }
    return cases;
}

// Runs the round trip below once for each row that Cases returns.
class FieldKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FieldKinds, WritesExactBytesInBothFormsAndReadsThemBack) {
    const KindCase& c = GetParam();
    // The same row is checked in text and then in binary, and SCOPED_TRACE names the form in any
    // failure.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        bool ok = false;
        // CaptureFields runs the writer on a stream in the chosen form and returns everything
        // written; ok receives the writer's own result.
        const std::string written =
            CaptureFields(binary, [&](FILE* f) { return c.write(f, c.value.data(), c.value.size(), "f"); }, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(written, binary ? c.binary : c.text);

        // A second field behind it shows that the read consumed exactly its own bytes.
        const std::string stream = written + (binary ? FieldRecord(4, Le(int32_t{99})) : CrLfLines({"next [1] =", "99"}));
        // For the lifetime of the scope, the stream is the buffer that the Field_Read functions
        // consume.
        FieldReadScope scope(stream, binary);
        // The filler shows which bytes the read left alone; in the text form this is the matrix
        // gap.
        std::string dest(c.value.size(), '\x5A');
        ASSERT_TRUE(c.read("f", dest.data(), dest.size()));
        std::string expected = c.value;
        if (!binary && c.textSkipsMatrixGap) expected.replace(kFieldMatrixGapOffset, 4, "\x5A\x5A\x5A\x5A");
        EXPECT_EQ(dest, expected);
        // The read must have consumed exactly the bytes its own writer produced, neither stopping
        // short nor running into the next field.
        EXPECT_EQ(scope.Offset(), written.size());
        int32_t next = 0;
        EXPECT_TRUE(Field_ReadInt("next", &next));
        EXPECT_EQ(next, 99);
    }
}

// Test names may hold only letters, digits and underscores, so "int array" becomes int_array.
INSTANTIATE_TEST_SUITE_P(AllKinds, FieldKinds, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             std::string name = info.param.kind;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(FieldArchive, PointerIsEightUpperCaseHexDigitsInTextAndTagEightInBinary) {
    // The text form is "name = " followed by eight upper-case hex digits with leading zeros.
    const std::string text = CaptureFields(false, [](FILE* f) { return Field_WritePointerValue(f, 0x00AB12CD, "undefptr"); });
    EXPECT_EQ(text, CrLfLines({"undefptr = 00AB12CD"}));
    // In binary the pointer is a fixed record whose header and value are compared byte for byte.
    const std::string binary = CaptureFields(true, [](FILE* f) { return Field_WritePointerValue(f, 0x00AB12CD, "undefptr"); });
    EXPECT_EQ(binary, std::string("\x08\x00\x04\x00\xCD\x12\xAB\x00", 8));
    for (bool isBinary : {false, true}) {
        FieldReadScope scope(isBinary ? binary : text, isBinary);
        uint32_t value = 0;
        ASSERT_TRUE(Field_ReadPointer("undefptr", &value));
        EXPECT_EQ(value, 0x00AB12CDu);
    }
    // Values written by another printer ("0x" prefix, lower case) parse too; junk does not.
    for (auto [line, ok] : {std::pair{"p = 0xab12cd", true}, {"p = deadBEEF", true}, {"p = zz", false}, {"p 1234", false},
                            {"p = 123456789", false}}) {
        // "123456789" has nine hex digits, too many for 32 bits, and "p 1234" lacks the '='; both
        // must fail.
        SCOPED_TRACE(line);
        FieldReadScope scope(CrLfLines({line}), false);
        uint32_t value = 0;
        EXPECT_EQ(Field_ReadPointer("p", &value), ok);
    }
}

// A label is a plain line in the text form and writes nothing in binary.
TEST(FieldArchive, LabelIsALineInTextAndNothingInBinary) {
    EXPECT_EQ(CaptureFields(false, [](FILE* f) { return Field_WriteLabel(f, "[AOIs]"); }), "[AOIs]\r\n");
    EXPECT_EQ(CaptureFields(true, [](FILE* f) { return Field_WriteLabel(f, "[AOIs]"); }), "");
    {
        // The first line matches even with text after the label, so the comparison covers only the
        // label's length.
        FieldReadScope scope(CrLfLines({"[AOIs] trailing", "[AiPaths]"}), false);
        EXPECT_TRUE(Field_ReadLabel("[AOIs]"));
        EXPECT_FALSE(Field_ReadLabel("[AiTasks]"));  // the wrong label fails but its line is consumed
        EXPECT_EQ(scope.Offset(), scope.Size());
        EXPECT_FALSE(Field_ReadLabel("[AOIs]"));  // nothing left
    }
    {
        FieldReadScope scope(CrLfLines({"[AO"}), false);
        EXPECT_FALSE(Field_ReadLabel("[AOIs]"));  // a shorter line never matches
    }
    // In binary, a label read succeeds without consuming anything, which leaves the following int
    // record to be read.
    FieldReadScope scope(FieldRecord(4, Le(int32_t{1})), true);
    EXPECT_TRUE(Field_ReadLabel("[AOIs]"));
    EXPECT_EQ(scope.Offset(), 0u);
}

// The record holds two ints. Each refused read leaves the cursor at 0, so a retry with the
// matching kind and length still succeeds.
TEST(FieldArchive, BinaryMismatchesFailAndKeepTheCursor) {
    const std::string record = FieldRecord(4, Le(int32_t{5}) + Le(int32_t{6}));
    FieldReadScope scope(record, true);
    int32_t values[2] = {};
    EXPECT_FALSE(Field_ReadInt("f", values, 4));  // length differs
    EXPECT_EQ(scope.Offset(), 0u);
    EXPECT_FALSE(Field_ReadFloat("f", values, 8));  // tag differs
    EXPECT_EQ(scope.Offset(), 0u);
    EXPECT_TRUE(Field_ReadInt("f", values, 8));
    EXPECT_EQ(values[1], 6);
}

// Every prefix shorter than the whole record is tried, from an empty buffer through a cut inside
// the header to a cut one byte short of the payload's end.
TEST(FieldArchive, BinaryRecordsPastTheEndFail) {
    const std::string whole = FieldRecord(6, Le(1.0));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // The loop variable names the failing prefix length.
        SCOPED_TRACE(cut);
        FieldReadScope scope(whole.substr(0, cut), true);
        double value = 7.0;
        EXPECT_FALSE(Field_ReadDouble("d", &value, 8));
        EXPECT_EQ(value, 7.0);  // nothing stored from a cut record
        EXPECT_LE(scope.Offset(), cut);
    }
}

// The text count wins over the destination size, but only as many elements as fit are stored.
TEST(FieldArchive, TextCountWinsWithoutStoringPastTheDestination) {
    // Two ints read into room for one: the first is kept, both lines are consumed.
    FieldReadScope scope(CrLfLines({"f [2] =", "11", "22", "g [1] =", "33"}), false);
    // one[1] is a sentinel: it stays -1 only if nothing was stored past the 4 bytes the read was
    // given.
    int32_t one[2] = {0, -1};
    EXPECT_TRUE(Field_ReadInt("f", one, 4));
    EXPECT_EQ(one[0], 11);
    EXPECT_EQ(one[1], -1);
    int32_t g = 0;
    EXPECT_TRUE(Field_ReadInt("g", &g));
    EXPECT_EQ(g, 33);
}

// A count of 0 or a negative count reads no value lines, yet the read succeeds and consumes only
// the header; v keeps 9 until h.
TEST(FieldArchive, TextCountsOfZeroOrLessReadNothing) {
    FieldReadScope scope(CrLfLines({"f [0] =", "g [-4] =", "h [1] =", "5"}), false);
    int32_t v = 9;
    EXPECT_TRUE(Field_ReadInt("f", &v));
    EXPECT_TRUE(Field_ReadInt("g", &v));
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(Field_ReadInt("h", &v));
    EXPECT_EQ(v, 5);
}

TEST(FieldArchive, TextElementsThatDoNotParseFail) {
    struct Bad {
        Reader read;
        size_t length;
        const char* line;
    };
    // The failing lines, in order: no leading digits, int32 overflow, short overflow, a negative
    // ushort, a non-hex digit, a non-number, an empty real, a blank-only bool and an empty char
    // line. The 8-byte dest is large enough for every length used.
    for (const Bad& bad : {Bad{Field_ReadInt, 4, "x12"}, Bad{Field_ReadInt, 4, "99999999999"},
                           Bad{Field_ReadShort, 2, "40000"}, Bad{Field_ReadUShort, 2, "-1"}, Bad{Field_ReadHex, 4, "g"},
                           Bad{Field_ReadFloat, 4, "abc"}, Bad{Field_ReadDouble, 8, ""}, Bad{Field_ReadBool, 1, "  "},
                           Bad{Field_ReadChar, 1, ""}}) {
        SCOPED_TRACE(bad.line);
        FieldReadScope scope(CrLfLines({"f [1] =", bad.line}), false);
        uint8_t dest[8] = {};
        EXPECT_FALSE(bad.read("f", dest, bad.length));
    }
    // A header without a count is no array field.
    FieldReadScope scope(CrLfLines({"f = 3", "3"}), false);
    int32_t v = 0;
    EXPECT_FALSE(Field_ReadInt("f", &v));
}

// Leading blanks and tabs and a '+' sign are accepted, and anything after the number, such as "
// apples", is ignored.
TEST(FieldArchive, NumbersParseLikeTheScannerWithLeadingBlanksAndTrailingText) {
    FieldReadScope scope(CrLfLines({"f [3] =", "  +12", "-7 apples", "\t4"}), false);
    int32_t v[3] = {};
    ASSERT_TRUE(Field_ReadInt("f", v, sizeof v));
    EXPECT_EQ(v[0], 12);
    EXPECT_EQ(v[1], -7);
    EXPECT_EQ(v[2], 4);
}

// Leading blanks are skipped, and a word counts as true when its first letter is t or T: "tomato"
// is true, while "Yes" and "false" are false.
TEST(FieldArchive, BoolWordsAreTrueWhenTheyBeginWithT) {
    FieldReadScope scope(CrLfLines({"b [6] =", "T", "true false", "Yes", "false", "tomato", "  TRUE"}), false);
    uint8_t b[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(Field_ReadBool("b", b, sizeof b));
    const uint8_t expected[6] = {1, 1, 0, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(b, expected, sizeof b));
}

TEST(FieldArchive, FixedStringsKeepBlanksAndEmptyTextAndAreCutToTheField) {
    {
        // An empty text round trips (the written line ends right after "= ").
        const char empty[8] = {};
        // An all-zero buffer is written as "s = " with nothing after the blank.
        const std::string text = CaptureFields(false, [&](FILE* f) { return Field_WriteString(f, empty, 8, "s"); });
        EXPECT_EQ(text, "s = \r\n");
        FieldReadScope scope(text + CrLfLines({"t =", "u = x"}), false);
        // Pre-filled with 'q' so the check below shows that the empty text clears all 8 bytes, not
        // just the first.
        char dest[8] = {'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
        EXPECT_TRUE(Field_ReadString("s", dest, 8));
        EXPECT_EQ(std::string(dest, 8), std::string(8, '\0'));
        EXPECT_TRUE(Field_ReadString("t", dest, 8));  // no blank after '=' either
        EXPECT_STREQ(dest, "");
        EXPECT_TRUE(Field_ReadString("u", dest, 8));
        EXPECT_STREQ(dest, "x");
    }
    {
        // A longer text is cut to the 6-byte field and is left without a terminator, so all six
        // bytes are letters.
        FieldReadScope scope(CrLfLines({"s = a much longer name", "s has no equals sign"}), false);
        char dest[6];
        EXPECT_TRUE(Field_ReadString("s", dest, sizeof dest));
        EXPECT_EQ(std::string(dest, 6), "a much");
        // A line without '=' fails, but dest[0] is still zeroed.
        EXPECT_FALSE(Field_ReadString("s", dest, sizeof dest));
        EXPECT_EQ(dest[0], '\0');
    }
}

TEST(FieldArchive, RawBytesTextMustHoldEveryByteAsHex) {
    for (auto [line, ok] : {std::pair{"r = 0a0B", true}, {"r = 0a0", false}, {"r = 0x0b", false}, {"r 0a0b", false},
                            {"", false}, {"r = 0a0b0c", true}}) {
        // With a 2-byte dest: mixed-case hex parses, an odd digit count or an 'x' fails, a missing
        // '=' or an empty line fails, and extra bytes beyond the destination are accepted with
        // only the first two stored.
        SCOPED_TRACE(line);
        FieldReadScope scope(CrLfLines({line}), false);
        uint8_t dest[2] = {};
        EXPECT_EQ(Field_ReadBytes("r", dest, 2), ok);
        if (ok) {
            EXPECT_EQ(dest[0], 0x0A);
            EXPECT_EQ(dest[1], 0x0B);
        }
    }
}

// No CRLF follows 42, so the value runs to the end of the buffer and the cursor lands exactly on
// Size; a second read then finds nothing.
TEST(FieldArchive, LastLineWithoutLineEndReadsToTheBufferEnd) {
    FieldReadScope scope("f [1] =\r\n42", false);
    int32_t v = 0;
    ASSERT_TRUE(Field_ReadInt("f", &v));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(scope.Offset(), scope.Size());
    EXPECT_FALSE(Field_ReadInt("f", &v));
}

// The 16 floats fill the 64 bytes the matrix read expects.
TEST(FieldArchive, TruncatedTextFailsAtEveryCut) {
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11, 0, 12, 0, 13, 0};
    const std::string text = CaptureFields(false, [&](FILE* f) { return Field_WriteMatrix(f, m, 64, "m"); });
    // Cutting anywhere before the last value line's digits must fail (never read past the end).
    const size_t lastDigits = text.rfind("\r\n", text.size() - 3) + 2;
    // lastDigits is the index just after the line end that precedes the final value line.
    // Searching from size-3 steps over the final CRLF, so every cut that stops short of the final
    // value's first digit must fail.
    for (size_t cut = 0; cut < lastDigits; ++cut) {
        FieldReadScope scope(text.substr(0, cut), false);
        uint8_t dest[64];
        EXPECT_FALSE(Field_ReadMatrix("m", dest, 64)) << cut;
    }
}

// The text form keeps six significant digits, so 12.345678 comes back as 12.3457, while binary
// restores every bit.
TEST(FieldArchive, TextFloatsKeepSixDigitsAndBinaryKeepsEveryBit) {
    const double posit = 12.345678;
    const float right = 0.1f;
    for (bool binary : {false, true}) {
        const std::string stream = CaptureFields(binary, [&](FILE* f) {
            return Field_WriteDouble(f, &posit, 8, "d") && Field_WriteFloat(f, &right, 4, "f");
        });
        FieldReadScope scope(stream, binary);
        double d = 0;
        float fl = 0;
        ASSERT_TRUE(Field_ReadDouble("d", &d, 8) && Field_ReadFloat("f", &fl, 4));
        EXPECT_EQ(d, binary ? posit : 12.3457);
        EXPECT_EQ(fl, right);  // 0.1 survives six digits
    }
}

// Eight raw bytes written as a bytes field are accepted by the 2-D vector reader when the scope's
// third argument is 1002, and refused when it is 1003.
TEST(FieldArchive, OldStreamsHoldTheTwoDVectorAsRawBytes) {
    const float v[2] = {3.f, -2.f};
    for (bool binary : {false, true}) {
        const std::string stream = CaptureFields(binary, [&](FILE* f) { return Field_WriteBytes(f, v, 8, "v2"); });
        {
            FieldReadScope scope(stream, binary, 1002);
            float back[2] = {};
            ASSERT_TRUE(Field_ReadVector2D("v2", back, 8));
            EXPECT_EQ(back[0], 3.f);
            EXPECT_EQ(back[1], -2.f);
        }
        FieldReadScope scope(stream, binary, 1003);  // from 1003 on the same bytes are no 2-D vector
        float back[2] = {};
        EXPECT_FALSE(Field_ReadVector2D("v2", back, 8));
    }
}

// Only the position in the stream matters: the reader never checks the stored name, so fields must
// be read in the order they were written.
TEST(FieldArchive, NamesInTheStreamAreNotCompared) {
    FieldReadScope scope(CrLfLines({"something else [1] =", "8"}), false);
    int32_t v = 0;
    EXPECT_TRUE(Field_ReadInt("count", &v));
    EXPECT_EQ(v, 8);
}

// With no read begun, readers fail in both forms, even the binary label read that succeeds inside
// a scope. The form is set back to text afterwards so later tests start from it.
TEST(FieldArchive, ReadersFailOutsideAReadAndBeginEndHandTheBufferBack) {
    int32_t v = 0;
    EXPECT_FALSE(Field_IsReading());
    EXPECT_FALSE(Field_ReadInt("f", &v));
    Field_SetBinary(true);
    EXPECT_FALSE(Field_ReadLabel("x"));
    EXPECT_FALSE(Field_ReadInt("f", &v));
    Field_SetBinary(false);
    const char buffer[] = "f [1] =\r\n1\r\n";
    // The length excludes the string's terminating zero. Both Begin and End return the buffer
    // pointer they were given.
    EXPECT_EQ(Field_BeginRead(buffer, sizeof buffer - 1), buffer);
    EXPECT_TRUE(Field_IsReading());
    EXPECT_EQ(Field_EndRead(), buffer);
    EXPECT_FALSE(Field_IsReading());
}

TEST(FieldArchive, WritersReportAStreamThatRefusesAndOversizedRecords) {
    // A stream opened only for reading refuses every write, so each writer must report false in
    // both forms.
    FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    const int32_t v = 1;
    for (bool binary : {false, true}) {
        Field_SetBinary(binary);
        EXPECT_FALSE(Field_WriteInt(readOnly, &v, 4, "f"));
        EXPECT_FALSE(Field_WritePointerValue(readOnly, 5, "undefptr"));
        EXPECT_FALSE(Field_WriteBytes(readOnly, &v, 4, "r"));
    }
    Field_SetBinary(false);
    std::fclose(readOnly);
    // One byte over kFieldMaxLength is refused, while exactly kFieldMaxLength is written; the
    // check after it covers the header of that largest record.
    std::vector<uint8_t> big(kFieldMaxLength + 1);
    bool ok = true;
    CaptureFields(true, [&](FILE* f) { return Field_WriteBytes(f, big.data(), big.size(), "big"); }, &ok);
    EXPECT_FALSE(ok);
    const std::string max = CaptureFields(true, [&](FILE* f) { return Field_WriteBytes(f, big.data(), kFieldMaxLength, "m"); }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(max.substr(0, 4), std::string("\x00\x00\xFF\xFF", 4));
}

// The binary matrix payload must equal what Matrix_WriteBytes produces for the same matrix.
TEST(FieldArchive, MatrixRecordIsTheMatrixSaveForm) {
    Matrix m = kIdentityMatrix;
    m.right = {0.5f, -0.25f, 2.f};
    // A non-zero gap shows that the gap survives the round trip too, as the memcmp below requires.
    m.gap = 0xA1B2C3D4;
    m.posit = {1234.5678901, -0.125, 1e-9};
    uint8_t saveForm[kMatrixSaveSize];
    Matrix_WriteBytes(m, saveForm);
    const std::string binary = CaptureFields(true, [&](FILE* f) { return Field_WriteMatrix(f, &m, sizeof m, "m"); });
    EXPECT_EQ(binary, FieldRecord(11, std::string(reinterpret_cast<const char*>(saveForm), sizeof saveForm)));
    FieldReadScope scope(binary, true);
    Matrix back{};
    ASSERT_TRUE(Field_ReadMatrix("m", &back, sizeof back));
    EXPECT_EQ(0, std::memcmp(&back, &m, sizeof m));  // every bit, the gap included
}

// Both 56 and 64 differ from sizeof(PhysicsState), so both the write and the read are refused, and
// the read consumes nothing.
TEST(FieldArchive, PhysicsNeedsItsWholeSize) {
    PhysicsState p{};
    EXPECT_FALSE(Field_WritePhysics(stdout, &p, 56, "p"));
    FieldReadScope scope(CrLfLines({"p ="}), false);
    EXPECT_FALSE(Field_ReadPhysics("p", &p, 64));
    EXPECT_EQ(scope.Offset(), 0u);
}

}  // namespace

// A real number read is finite and within its field's bound, or the read fails and the reason
// names the field. Cases in the text form, one value each.
TEST(FieldArchive, RealsOutsideTheirFieldsBoundsFailTheReadWithTheFieldNamed) {
    struct Case {
        const char* name;
        const char* value;
        bool taken;
    };
    // Each row gives the field name passed to the reader, the text value, and whether the read
    // must succeed; the bound applied depends on the name, and an unlisted name such as aNewField
    // gets the plain bound of a million.
    const Case cases[] = {
        {"timeOut", "1e+07", true},      {"timeOut", "-1e+30", true},    {"timeOut", "1e+30", true},
        {"timeOut", "2e+07", false},     {"timeOut", "nan", false},      {"timeOut", "inf", false},
        {"pos", "-999999", true},        {"pos", "1e+20", false},        {" v", "4999", true},
        {" v", "6000", false},           {" Accel", "1e+30", false},     {" mass_inv", "1e+30", true},
        {" mass_inv", "-inf", false},    {"f_array", "1e+29", true},     {"aNewField", "1e+06", true},
        {"aNewField", "1.5e+06", false}, {"aNewField", "1e+30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        FieldReadScope scope(CrLfLines({"f [1] =", c.value}), false);
        float value = 0.0f;
        // The name passed in, not the "f" in the stream, decides which bound applies.
        EXPECT_EQ(Field_ReadFloat(c.name, &value), c.taken);
        std::string shown = c.name;
        // Names that start with blanks, as indented sub-fields do, are passed unchanged, but the
        // error message shows the name without its leading blanks.
        shown.erase(0, shown.find_first_not_of(' '));
        if (c.taken)
            EXPECT_TRUE(Field_ValueError().empty()) << Field_ValueError();
        else
            EXPECT_NE(Field_ValueError().find("the field '" + shown + "' holds"), std::string::npos) << Field_ValueError();
    }
    // The binary form, and a vector: one bad component fails the whole field.
    FieldReadScope scope(FieldRecord(9, Le(1.f) + Le(std::numeric_limits<float>::quiet_NaN()) + Le(3.f)), true);
    // The NaN in the middle component fails the whole vector, and the error names the field along
    // with the value.
    Vector v{};
    EXPECT_FALSE(Field_ReadVector("destPoint", &v, sizeof v));
    EXPECT_NE(Field_ValueError().find("'destPoint' holds nan"), std::string::npos) << Field_ValueError();
}
