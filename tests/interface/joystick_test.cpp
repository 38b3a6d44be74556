// Joysticks on scripted sticks: curves, half-buttons, the hat, names and the unplugged stick.
#include <string>
#include <vector>

#include "interface/input_fixture.h"
#include "interface/inputdevices.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "support/exit_trap.h"
#include "core/debug.h"

namespace {

// Every record opened through Open is kept in opened_ so that TearDown can close each one before
// the base fixture's own teardown runs.
class JoystickTest : public InputFixture {
protected:
    void TearDown() override {
        for (InputDeviceRecord& record : opened_) JoystickDevice.close(&record);
        InputFixture::TearDown();
    }
    // Builds capabilities in which the first `axes` axes exist and every axis shares the range
    // min..max. With the default 0..254 range the centre is 127, so raw 191 sits 64 above the
    // centre.
    static PlatJoyCaps Caps(int axes, int buttons, bool hat, int32_t min = 0, int32_t max = 254) {
        PlatJoyCaps caps;
        for (int a = 0; a < kJoyAxisCount; ++a) {
            caps.hasAxis[a] = a < axes;
            caps.axisMin[a] = min;
            caps.axisMax[a] = max;
        }
        caps.buttons = buttons;
        caps.hasHat = hat;
        return caps;
    }
    // Describes and opens joystick id.
    InputDeviceRecord& Open(int id) {
        // The record is placed in opened_ before it is described, so the returned reference points
        // at the stored element. EXPECT rather than ASSERT lets a failed describe or open still
        // hand back that record.
        opened_.emplace_back();
        InputDeviceRecord& record = opened_.back();
        EXPECT_EQ(JoystickDevice.describe(id, &record), 0);
        EXPECT_EQ(JoystickDevice.open(&record), 0);
        return record;
    }
    // A fresh Reading is filled by the device's read, using the private data that open left in the
    // record.
    Reading Read(const InputDeviceRecord& record) {
        Reading reading;
        JoystickDevice.read(record.privateData, reading.analog, reading.discrete);
        return reading;
    }
    // The discrete channel's bit, by short name.
    static int BitOf(const InputDeviceRecord& record, const char* name) {
        // Searches the record's discrete short names in order and returns the index of the first
        // match.
        for (int i = 0; i < record.discreteCount; ++i)
            if (std::string(record.discreteShortNames[i]) == name) return i;
        // When no name matches, the test is marked failed but goes on using bit 0.
        ADD_FAILURE() << name;
        return 0;
    }
    // Open hands out references into this vector, so it must not reallocate while a test holds
    // them.
    std::vector<InputDeviceRecord> opened_ = std::vector<InputDeviceRecord>();

    void SetUp() override {
        InputFixture::SetUp();
        // Reserving eight slots keeps the references returned by Open valid when a test opens a
        // second stick, as ChannelsInTheirOrder does.
        opened_.reserve(8);
    }
};

// Curve 0 raises the position to the sixth power: 65536 * (64/127)^6 gives 1073. Curve 10 is
// straight: 65536 * 64 / 127 gives 33026. The sign follows the position, and positions past ±127
// read as full scale. Curve indices below 0 act as curve 0, and indices above 10 act as curve 10.
TEST_F(JoystickTest, CurvesFromSixthPowerToStraight) {
    struct Case {
        int curve;
        int position;
        int32_t value;
    };
    const Case cases[] = {{0, 64, 1073},      {0, -64, -1073},   {10, 64, 33026},   {10, -64, -33026},
                          {0, 127, 65536},    {0, -127, -65536}, {10, 127, 65536},  {5, 0, 0},
                          {0, 300, 65536},    {0, -300, -65536}, {-4, 64, 1073},    {99, 64, 33026}};
    for (const Case& c : cases)
        EXPECT_EQ(Joystick_CurveValue(c.curve, c.position), c.value) << c.curve << " at " << c.position;

    // Through a read: the range 0..254 puts position 191 at curve index 64.
    Plat_ScriptJoyConnect(0, Caps(2, 0, false), false);
    InputDeviceRecord& stick = Open(0);
    Plat_ScriptJoyAxis(0, kJoyAxisX, 191);
    Plat_ScriptJoyAxis(0, kJoyAxisY, 63);
    // The read takes its curve from settings[100]: with curve 10, raw 191 (127 + 64) gives 33026,
    // and raw 63 (127 - 64) gives -33026.
    settings[100] = 10;
    Reading reading = Read(stick);
    EXPECT_EQ(reading.analog[0], 33026);
    EXPECT_EQ(reading.analog[1], -33026);
    settings[100] = 250;  // out of range: the last curve
    EXPECT_EQ(Read(stick).analog[0], 33026);
}

// Over a 0..1000 range, raw values far outside it still read as ±65536. An axis whose minimum
// equals its maximum reads 0.
TEST_F(JoystickTest, OutOfRangeAndDegenerateAxesStayInsideTheCurve) {
    PlatJoyCaps caps = Caps(3, 0, false, 0, 1000);
    caps.axisMin[kJoyAxisZ] = caps.axisMax[kJoyAxisZ] = 500;
    Plat_ScriptJoyConnect(0, caps, false);
    InputDeviceRecord& stick = Open(0);
    Plat_ScriptJoyAxis(0, kJoyAxisX, 5000);
    Plat_ScriptJoyAxis(0, kJoyAxisY, -5000);
    Plat_ScriptJoyAxis(0, kJoyAxisZ, 700);
    const Reading reading = Read(stick);
    EXPECT_EQ(reading.analog[0], 65536);
    EXPECT_EQ(reading.analog[1], -65536);
    EXPECT_EQ(reading.analog[2], 0);  // max equal to min reads centred
}

// Both thresholds are strict. Over 0..1000, 249 sets HorizNeg but 250 does not, and 751 sets
// HorizPos but 750 does not.
TEST_F(JoystickTest, HalfButtonsBeyondTheQuarterThresholds) {
    Plat_ScriptJoyConnect(0, Caps(2, 0, false, 0, 1000), false);
    InputDeviceRecord& stick = Open(0);
    const int neg = BitOf(stick, "HorizNeg"), pos = BitOf(stick, "HorizPos");
    struct Case {
        int32_t position;
        bool negative;
        bool positive;
    };
    // (max + 3 min) / 4 = 250 and (3 max + min) / 4 = 750.
    const Case cases[] = {{0, true, false},   {249, true, false},  {250, false, false},
                          {500, false, false}, {750, false, false}, {751, false, true}};
    for (const Case& c : cases) {
        Plat_ScriptJoyAxis(0, kJoyAxisX, c.position);
        const Reading reading = Read(stick);
        EXPECT_EQ(reading.on(neg), c.negative) << c.position;
        EXPECT_EQ(reading.on(pos), c.positive) << c.position;
    }
}

// Hat angles are in hundredths of a degree. Each multiple of 4500 sets one bit, or two on the
// diagonals. The centred value sets none, and so does 1000. The hat bits come right after the
// buttons, so with 3 buttons HatUp is bit 3.
TEST_F(JoystickTest, HatDirections) {
    Plat_ScriptJoyConnect(0, Caps(2, 3, true), false);
    InputDeviceRecord& stick = Open(0);
    const int up = BitOf(stick, "HatUp"), right = BitOf(stick, "HatRight"), down = BitOf(stick, "HatDown"),
              left = BitOf(stick, "HatLeft");
    EXPECT_EQ(up, 3);  // after the buttons
    struct Case {
        uint32_t angle;
        std::vector<int> bits;
    };
    const Case cases[] = {{0, {up}},          {4500, {up, right}}, {9000, {right}},       {13500, {right, down}},
                          {18000, {down}},    {22500, {down, left}}, {27000, {left}},     {31500, {up, left}},
                          {kJoyHatCentred, {}}, {1000, {}}};
    for (const Case& c : cases) {
        Plat_ScriptJoyHat(0, c.angle);
        const Reading reading = Read(stick);
        std::vector<int> on;
        for (int bit : {up, right, down, left})
            if (reading.on(bit)) on.push_back(bit);
        EXPECT_EQ(on, c.bits) << c.angle;
    }
}

// A known word in the stick's name picks its type. With an empty name the type comes from the
// capabilities: 4 axes, 8 buttons and a hat give sidewind; 3 axes, 4 buttons and a hat give
// fltstick; R without Z gives tmaster. Anything else falls back to joystick.
TEST_F(JoystickTest, TypeNamesFromTheNameOrTheCapabilities) {
    struct Case {
        const char* name;
        int axes;  // 2: X Y, 3: + Z, 4: + R
        bool noZ;  // R without Z
        int buttons;
        bool hat;
        const char* type;
    };
    const Case cases[] = {
        {"Head Tracker 2", 2, false, 2, false, "tracker"},  {"My SideWinder", 2, false, 2, false, "sidewind"},
        {"", 4, false, 8, true, "sidewind"},                {"CH Flightstick Pro", 2, false, 2, false, "fltstick"},
        {"", 3, false, 4, true, "fltstick"},                {"Thrustmaster T1", 2, false, 2, false, "tmaster"},
        {"", 4, true, 4, true, "tmaster"},                  {"", 4, false, 6, true, "joystick"},
        {"Gamepad", 2, false, 4, true, "joystick"},
    };
    int id = 0;
    for (const Case& c : cases) {
        PlatJoyCaps caps = Caps(c.axes, c.buttons, c.hat);
        caps.name = c.name;
        if (c.noZ) caps.hasAxis[kJoyAxisZ] = false;
        Plat_ScriptJoyConnect(id, caps, false);
        // This record is not kept in opened_, so it is closed here before the next id is used.
        InputDeviceRecord record;
        ASSERT_EQ(JoystickDevice.describe(id, &record), 0);
        EXPECT_STREQ(record.typeName, c.type) << c.name << " " << c.axes;
        EXPECT_STREQ(record.name, ("joystick" + std::to_string(id + 1)).c_str());
        // The display name is the stick's own name. When that name is empty, the display name
        // becomes "Joystick" followed by id + 1.
        EXPECT_STREQ(record.displayName, *c.name ? c.name : ("Joystick " + std::to_string(id + 1)).c_str());
        JoystickDevice.close(&record);
        ++id;
    }
}

// Analog channels skip the missing Z axis. Discrete channels list the buttons first, then the four
// hat directions, then a negative and positive pair for each analog axis in analog order.
TEST_F(JoystickTest, ChannelsInTheirOrder) {
    PlatJoyCaps caps = Caps(6, 2, true);
    caps.hasAxis[kJoyAxisZ] = false;
    Plat_ScriptJoyConnect(0, caps, false);
    InputDeviceRecord& stick = Open(0);
    std::vector<std::string> analog, discrete;
    for (int i = 0; i < stick.analogCount; ++i) analog.push_back(stick.analogShortNames[i]);
    for (int i = 0; i < stick.discreteCount; ++i) discrete.push_back(stick.discreteShortNames[i]);
    EXPECT_EQ(analog, (std::vector<std::string>{"HorizPos", "VertPos", "Rudder", "USlider", "VSlider"}));
    EXPECT_EQ(discrete, (std::vector<std::string>{"Button1", "Button2", "HatUp", "HatRight", "HatDown", "HatLeft",
                                                  "HorizNeg", "HorizPos", "VertNeg", "VertPos", "RudderNeg",
                                                  "RudderPos", "USliderNeg", "USliderPos", "VSliderNeg",
                                                  "VSliderPos"}));
    EXPECT_STREQ(stick.discreteLongNames[1], "Button 2");
    EXPECT_STREQ(stick.analogLongNames[4], "V Slider Movement");
    // The tracker's Z is its head roll.
    PlatJoyCaps tracker = Caps(3, 0, false);
    tracker.name = "Tracker";
    Plat_ScriptJoyConnect(1, tracker, false);
    EXPECT_STREQ(Open(1).analogShortNames[2], "HeadRoll");
}

// Button 0 is pressed on stick 0 and button 2 on stick 2. Reading stick 2 gives only 0x4 (bit 2),
// so stick 0's press does not reach it. With three sticks connected, id 3 cannot be described.
TEST_F(JoystickTest, ThirdStickIsReadUnderItsOwnId) {
    for (int id = 0; id < 3; ++id) Plat_ScriptJoyConnect(id, Caps(2, 4, false), false);
    Plat_ScriptJoyButton(0, 0, true);
    Plat_ScriptJoyButton(2, 2, true);
    EXPECT_EQ(JoystickDevice.count(), 3);
    InputDeviceRecord& third = Open(2);
    EXPECT_STREQ(third.name, "joystick3");
    EXPECT_EQ(Read(third).discrete[0], 0x4u);
    InputDeviceRecord missing;
    EXPECT_NE(JoystickDevice.describe(3, &missing), 0);
}

// The reading is filled with nonzero values first, so the zero results show that read overwrites
// the output rather than leaving it untouched.
TEST_F(JoystickTest, WithoutFocusItReportsZeros) {
    Plat_ScriptJoyConnect(0, Caps(2, 4, false), false);
    InputDeviceRecord& stick = Open(0);
    Plat_ScriptJoyButton(0, 1, true);
    Plat_ScriptJoyAxis(0, kJoyAxisX, 254);
    Plat_SetFocus(0);
    Reading reading;
    reading.analog[0] = 5;
    reading.discrete[0] = reading.discrete[1] = 7;
    JoystickDevice.read(stick.privateData, reading.analog, reading.discrete);
    EXPECT_EQ(reading.analog[0], 0);
    EXPECT_EQ(reading.discrete[0], 0u);
    EXPECT_EQ(reading.discrete[1], 0u);
}

// Reading a stick that has been unplugged shows a message box and exits with code 112, which
// RunForExit catches. The box log is cleared first so that back() is the box from this read.
TEST_F(JoystickTest, PullingTheStickEndsTheGame) {
    Plat_ScriptJoyConnect(0, Caps(2, 4, false), false);
    InputDeviceRecord& stick = Open(0);
    Plat_ScriptJoyUnplug(0);
    Plat_ClearMessageBoxLog();
    const int code = RunForExit([&] { Read(stick); });
    EXPECT_EQ(code, 112);
    ASSERT_FALSE(Plat_MessageBoxLog().empty());
    EXPECT_EQ(Plat_MessageBoxLog().back().text, "Joystick may be unplugged");
    InputDeviceRecord again;
    EXPECT_NE(JoystickDevice.describe(0, &again), 0);  // an unplugged stick is not available
}

}  // namespace
