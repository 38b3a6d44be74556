#include "interface/inputmap.h"

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "core/inputsinks.h"
#include "core/playerdef.h"
#include "core/textentry.h"
#include "fun3d/proginput.h"
#include "interface/camera.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudelement.h"
#include "interface/inputdevices.h"
#include "platform/durable.h"
#include "platform/paths.h"
#include "platform/statereset.h"

// ---- the sink table ----------------------------------------------------------------------

#define GV_ANALOG(name, def, lo, hi, rate, shift) {#name, &InputSink.name, kSinkAnalog, def, lo, hi, rate, shift}
#define GV_HOLD(name) {#name, &InputSink.name, kSinkHold, 0, 0, 0, 0, 0}
#define GV_PRESS(name) {#name, &InputSink.name, kSinkPress, 0, 0, 0, 0, 0}
#define GV_PRESS_AT(name, field, i) {#name, &InputSink.field[i], kSinkPress, 0, 0, 0, 0, 0}

const SinkRow SinkTable[kSinkRows] = {
    GV_ANALOG(cmd_x, 1, 0, 2, 1, 1),
    GV_ANALOG(cmd_y, 1, 0, 2, 1, 1),
    GV_ANALOG(menu_pos, 0, -1, 1, 0, 0),
    GV_ANALOG(strafe, 0, -1, 1, 6, 0),
    GV_ANALOG(throttle, 0, -1, 1, 6, 0),
    GV_ANALOG(steer, 0, -1, 1, 6, 0),
    GV_ANALOG(pitch, 0, -1, 1, 6, 0),
    GV_ANALOG(menu_item, 0, -1, 1, 4, 0),
    GV_ANALOG(menu_value, 0, -1, 1, 4, 0),
    GV_ANALOG(track_pitch_delta, 0, -10, 10, 3, 16),
    GV_ANALOG(track_yaw_delta, 0, -10, 10, 3, 16),
    GV_HOLD(cmd_lhold), GV_HOLD(cmd_rhold), GV_HOLD(cmd_multi), GV_HOLD(menu_cycle),
    GV_HOLD(strafe_right), GV_HOLD(strafe_left), GV_HOLD(throttle_up), GV_HOLD(throttle_down),
    GV_HOLD(steer_right), GV_HOLD(steer_left), GV_HOLD(pitch_up), GV_HOLD(pitch_down),
    GV_HOLD(weapon_fire), GV_HOLD(weapon_special), GV_HOLD(turbo), GV_HOLD(jump),
    GV_HOLD(menu_item_reset), GV_HOLD(menu_value_reset), GV_HOLD(track_pitch_plus),
    GV_HOLD(track_pitch_minus), GV_HOLD(track_yaw_plus), GV_HOLD(track_yaw_minus),
    GV_HOLD(zoom_factor_plus), GV_HOLD(zoom_factor_minus), GV_HOLD(zoom_factor_reset),
    GV_HOLD(edit_lmouse), GV_HOLD(edit_rmouse), GV_HOLD(edit_shift), GV_HOLD(edit_control),
    GV_HOLD(edit_alt), GV_HOLD(edit_left), GV_HOLD(edit_right), GV_HOLD(edit_up), GV_HOLD(edit_down),
    GV_HOLD(edit_eyedropper), GV_HOLD(edit_rotate), GV_HOLD(edit_vertflip), GV_HOLD(edit_horizflip),
    GV_HOLD(edit_paint), GV_HOLD(edit_solid), GV_HOLD(edit_cap), GV_HOLD(edit_diag),
    GV_HOLD(edit_alternate),
    GV_PRESS(cmd_lclick), GV_PRESS(cmd_rclick), GV_PRESS(cmd_delete), GV_PRESS(center_player),
    GV_PRESS(center_recycler),
    GV_PRESS_AT(mode_select_0, mode_select, 0), GV_PRESS_AT(mode_select_1, mode_select, 1),
    GV_PRESS_AT(mode_select_2, mode_select, 2), GV_PRESS_AT(mode_select_3, mode_select, 3),
    GV_PRESS_AT(mode_select_4, mode_select, 4), GV_PRESS_AT(mode_select_5, mode_select, 5),
    GV_PRESS_AT(mode_select_6, mode_select, 6), GV_PRESS_AT(mode_select_7, mode_select, 7),
    GV_PRESS_AT(mode_select_8, mode_select, 8), GV_PRESS_AT(mode_select_9, mode_select, 9),
    GV_PRESS(menu_up), GV_PRESS(menu_down), GV_PRESS(menu_next), GV_PRESS(menu_back), GV_PRESS(menu_press),
    GV_PRESS(alt_press),
    GV_PRESS_AT(group_select_0, group_select, 0), GV_PRESS_AT(group_select_1, group_select, 1),
    GV_PRESS_AT(group_select_2, group_select, 2), GV_PRESS_AT(group_select_3, group_select, 3),
    GV_PRESS_AT(group_select_4, group_select, 4), GV_PRESS_AT(group_select_5, group_select, 5),
    GV_PRESS_AT(group_select_6, group_select, 6), GV_PRESS_AT(group_select_7, group_select, 7),
    GV_PRESS_AT(group_select_8, group_select, 8), GV_PRESS_AT(group_select_9, group_select, 9),
    GV_PRESS(weapon_cycle), GV_PRESS(weapon_link),
    GV_PRESS_AT(weapon_select_0, weapon_select, 0), GV_PRESS_AT(weapon_select_1, weapon_select, 1),
    GV_PRESS_AT(weapon_select_2, weapon_select, 2), GV_PRESS_AT(weapon_select_3, weapon_select, 3),
    GV_PRESS_AT(weapon_select_4, weapon_select, 4),
    GV_PRESS(eject), GV_PRESS(deploy), GV_PRESS(abandon), GV_PRESS(frontal_target), GV_PRESS(cycle_beacon),
    GV_PRESS(drop_beacon), GV_PRESS(menu_enter), GV_PRESS(menu_abort), GV_PRESS(edit_undo),
    GV_PRESS(edit_wireframe), GV_PRESS(edit_copy), GV_PRESS(edit_paste), GV_PRESS(edit_wirecolor),
    GV_PRESS(edit_maptype),
};

#undef GV_ANALOG
#undef GV_HOLD
#undef GV_PRESS
#undef GV_PRESS_AT

const SinkRow* Sink_Find(const char* name) {
    for (const SinkRow& row : SinkTable)
        if (Text_CompareNoCase(row.name, name) == 0) return &row;
    return nullptr;
}

int32_t Sink_Output(const SinkRow& row, int32_t value) {
    if (value < -65536) value = -65536;
    if (value > 65536) value = 65536;
    const int32_t range = row.max - row.min;
    return (((value + 65536) * range) / 2 + row.min * 65536) >> row.outputShift;
}

int32_t Sink_DefaultValue(const SinkRow& row) {
    const int32_t range = row.max - row.min;
    return (row.defaultValue * 65536 - row.min * 65536) * 2 / range - 65536;
}

int32_t Sink_Inverse(const SinkRow& row, int32_t output) {
    const double range = row.max - row.min;
    const double scaled = static_cast<double>(output) * static_cast<double>(int64_t{1} << row.outputShift);
    double v = (scaled - row.min * 65536.0) * 2.0 / range - 65536.0;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

// ---- the mapping's state -----------------------------------------------------------------

namespace {

struct DeviceState {
    int32_t analog[kInputAnalogValues];
    uint32_t discrete[kInputDiscreteWords];
};

struct DeviceEntry {
    char name[kInputDeviceNameChars + 1];
    const InputDevice* kind;
    bool enabled;
    InputDeviceRecord record;
    DeviceState state;
};

struct ChordTerm {
    const uint32_t* word;
    uint32_t mask;
    bool negate;
};

struct Chord {
    ChordTerm terms[kInputChordTerms];
    int count;
};

struct AnalogSink {
    int32_t* output;
    int32_t* ramp;  // the value itself for "_delta" sinks, else rampValue
    const SinkRow* row;
    int32_t range;
    int32_t min16;
    int32_t defaultValue;
    uint8_t outputShift;
    uint8_t touched;
    int32_t rampValue;
    int32_t value;
    int32_t rateShift;
    bool isDelta;
    uint8_t* plus;
    uint8_t* minus;
    uint8_t* reset;
    uint8_t* set;
};

struct AnalogControl {
    int device;
    int channel;
    const int32_t* deviceValue;
    int32_t last;
    int32_t direction;
    AnalogSink* sink;
    Chord chord;
    bool menu;
};

struct DiscreteControl {
    uint8_t* output;
    uint8_t edge;
    uint8_t last;
    Chord chord;
    bool menu;
    // A weapon's trigger on a mouse button: in the command view the mouse's buttons select and
    // give orders, so there the binding does not fire.
    bool mouseTrigger;
};

struct MappingState {
    DeviceEntry devices[kInputMaxDevices];
    int deviceCount;
    int keyboardDevice;
    AnalogSink sinks[kInputMaxAnalogSinks];
    int sinkCount;
    AnalogControl analog[kInputMaxAnalogControls];
    int analogCount;
    DiscreteControl discrete[kInputMaxDiscreteControls];
    int discreteCount;
};

MappingState g_map{};
int g_line = 0;  // the line counter of the file being parsed

// A left click on a row of the command menu presses that row, in every view that shows the
// menu: the mouse's gun trigger does not fire with it. The cursor is where the display's last step
// put it.
bool CursorOnMenuRow() {
    const HudContext& ctx = Hud_Context();
    if (!ctx.buffer || !Hud_IsOn()) return false;
    for (const MenuRect& row : CommandMenu_Instance().rows)
        if (row.right > row.left && Rect_ContainsPoint(ctx.cursorX, ctx.cursorY, row)) return true;
    return false;
}

// The key map being parsed. A bad line or block costs that line or block only: its message names
// the file, the lines skipped and what stays, and reading goes on after it. A limit is told once
// per file; the further blocks it refuses go without another box.
struct ParsedFile {
    std::string path;  // as the player finds it on disk
    std::string name;  // its file name, the messages' first word
    bool defaults = false;
    bool clean = true;
    bool toldDiscreteLimit = false, toldAnalogLimit = false;
};
ParsedFile g_file;
// A line read ahead: a known block's header met while a broken block was skipped starts the
// next block, so a missing closing brace costs one block, not two.
bool g_pushedBack = false;
char g_pushedLine[kKeyMapLineChars + 1];
int g_pushedNumber = 0, g_lineBefore = 0;

std::string Formatted(const char* format, ...) GV_PRINTF(1, 2);
std::string Formatted(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The parse message, then the file, what is skipped and what stays.
void TellSkipped(const std::string& message, const std::string& skipped) {
    g_file.clean = false;
    Error_Warning("%s\n%s: %s; every other binding in it and %s stay in force.", message.c_str(),
                  g_file.path.c_str(), skipped.c_str(),
                  g_file.defaults ? "those of input.map" : "the world's default keys");
}

std::string LinesSkipped(int first, int last) {
    return last > first ? Formatted("lines %d to %d are skipped", first, last) : Formatted("line %d is skipped", first);
}

// Devices the player disabled with OK on a device warning. Kept across missions for the
// program's run, so a key map naming an absent joystick warns once, not at every mission start.
constexpr int kInputMaxDisabledDevices = 16;
char g_disabled[kInputMaxDisabledDevices][kInputDeviceNameChars + 1] = {};
int g_disabledCount = 0;

bool DisabledThisSession(const char* name) {
    for (int i = 0; i < g_disabledCount; ++i)
        if (Text_CompareNoCase(g_disabled[i], name) == 0) return true;
    return false;
}

// Whether the file being parsed is the joystick map chosen on the options' JOYSTICK page.
bool g_readingJoystickMap = false;

// Reached only when the player pushed OK: CANCEL ends the mission inside the warning.
void DisableForSession(const char* name) {
    if (DisabledThisSession(name) || g_disabledCount >= kInputMaxDisabledDevices) return;
    std::snprintf(g_disabled[g_disabledCount++], sizeof g_disabled[0], "%s", name);
}

// OK on a device the chosen joystick map names: the JOYSTICK page's "Disable Joystick" becomes
// the choice, kept in the player's settings, so that the page shows what is in force and the
// next program start does not warn again.
void DisableDevice(const char* name) {
    DisableForSession(name);
    if (!g_readingJoystickMap) return;
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffJoystickMap, 0);
    PlayerDef_Write();
    Input_SetControllerProfileName("NULL");
}

// The way out a device warning offers: the JOYSTICK page for a device the joystick map chosen
// there names, the key bindings for one the player's own key map names.
const char* DeviceRemedy() {
    return g_readingJoystickMap
               ? "choose another joystick map, or \"Disable Joystick\", on the JOYSTICK page of the options "
                 "(OPTIONS, INPUT CONFIGURATION, JOYSTICK)"
               : "bind those controls to other keys in OPTIONS, INPUT CONFIGURATION";
}
// What OK does, as the box says it.
const char* DeviceOk() {
    return g_readingJoystickMap ? "Push OK to choose \"Disable Joystick\" there and continue"
                                : "Push OK to disable this device for this run and continue";
}

const InputDevice* const kKinds[] = {&KeyboardDevice, &MouseDevice, &JoystickDevice, &ProgramInputDevice};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The first word of a line ("%s {": any word will do); false when the line holds none.
bool ReadHeader(const char* line, char* name, size_t size) {
    while (IsBlank(*line)) ++line;
    if (!*line) return false;
    size_t n = 0;
    while (line[n] && !IsBlank(line[n])) ++n;
    if (n >= size) n = size - 1;
    std::memcpy(name, line, n);
    name[n] = 0;
    return true;
}

// A binding line: a sign '+' or '-', a device name and a channel name.
struct BindingLine {
    char sign;
    char device[kInputDeviceNameChars + 1];
    char channel[kKeyMapLineChars + 1];
};

bool ReadBindingLine(const char* line, BindingLine* out) {
    char sign[2] = {};
    if (std::sscanf(line, " %1[+-] %39s %254s", sign, out->device, out->channel) != 3) return false;
    out->sign = sign[0];
    return true;
}

bool IsBlockEnd(const char* line) { return line[0] == '}'; }

void CloseDevice(DeviceEntry& entry) {
    if (entry.enabled && entry.kind && entry.kind->close) entry.kind->close(&entry.record);
}

// ---- devices and channels ----------------------------------------------------------------

DeviceEntry* ListDevice(const char* name) {
    DeviceEntry& entry = g_map.devices[g_map.deviceCount++];
    entry = DeviceEntry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    return &entry;
}

int FindDevice(const char* name) {
    for (int i = 0; i < g_map.deviceCount; ++i)
        if (Text_CompareNoCase(g_map.devices[i].name, name) == 0) return g_map.devices[i].enabled ? i : -1;
    if (g_map.deviceCount >= kInputMaxDevices) {
        Error_Warning("Too many input devices specified");
        return -1;
    }
    if (DisabledThisSession(name)) {
        ListDevice(name);
        return -1;
    }
    for (const InputDevice* kind : kKinds) {
        const int count = kind->count ? kind->count() : 0;
        for (int i = 0; i < count; ++i) {
            InputDeviceRecord record{};
            if (kind->describe(i, &record) != 0) continue;
            if (Text_CompareNoCase(record.name, name) != 0) {
                if (kind->close) kind->close(&record);
                continue;
            }
            DeviceEntry* entry = ListDevice(name);
            entry->kind = kind;
            if (kind->open && kind->open(&record) != 0) {
                if (kind->close) kind->close(&record);
                Error_Warning(
                    "The input device \"%s\" is not connected properly.\nTo eliminate the problem, check that your "
                    "joystick is plugged in correctly, or %s.\n\n%s, or push CANCEL to abort the mission.\n",
                    name, DeviceRemedy(), DeviceOk());
                DisableDevice(name);
                return -1;
            }
            entry->record = record;
            entry->enabled = true;
            return static_cast<int>(entry - g_map.devices);
        }
    }
    ListDevice(name);
    Error_Warning(
        "The input device \"%s\" does not exist or is not configured properly.\nTo eliminate the problem, check "
        "that your joystick is plugged in, or %s.\n\n%s, or push CANCEL to abort the mission.\n",
        name, DeviceRemedy(), DeviceOk());
    DisableDevice(name);
    return -1;
}

void MissingChannel(const char* channel, int device) {
    Error_Warning(
        "The input channel \"%s\" on device \"%s\" does not exist.\nIf you have changed your joystick, choose "
        "its map on the JOYSTICK page of the options (OPTIONS, INPUT CONFIGURATION, JOYSTICK).\n\nPush OK to "
        "disable this control and continue, or push CANCEL to abort the mission.\n",
        channel, device >= 0 ? g_map.devices[device].name : "");
}

// The channel index, or -1. A number is the index itself, as long as the device state has it.
int ResolveChannel(int device, const char* name, bool analog) {
    const int limit = analog ? kInputAnalogValues : kInputDiscreteChannels;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        if (device < 0) return -1;
        char* end = nullptr;
        const long index = std::strtol(name, &end, 10);
        if (index >= limit) {
            MissingChannel(name, device);
            return -1;
        }
        return static_cast<int>(index);
    }
    if (device < 0) return -1;
    const InputDeviceRecord& record = g_map.devices[device].record;
    const int count = analog ? record.analogCount : record.discreteCount;
    const char* const* names = analog ? record.analogShortNames : record.discreteShortNames;
    if (count <= 0 || !names) {
        if (analog)
            Error_Warning("No analog input channel named \"%s\". Line %d of %s.", name, g_line, g_file.path.c_str());
        else
            Error_Warning("No discrete input channel named \"%s\". Line %d of %s", name, g_line, g_file.path.c_str());
        return -1;
    }
    for (int i = 0; i < count && i < limit; ++i)
        if (names[i] && Text_CompareNoCase(names[i], name) == 0) return i;
    MissingChannel(name, device);
    return -1;
}

// ---- parsing -----------------------------------------------------------------------------

// The parser's next line (the line read ahead first); false at the end of the file.
bool NextLine(FILE* file, char (&line)[kKeyMapLineChars + 1]) {
    g_lineBefore = g_line;
    if (g_pushedBack) {
        g_pushedBack = false;
        std::memcpy(line, g_pushedLine, sizeof line);
        g_line = g_pushedNumber;
        return true;
    }
    return KeyMapLine_Read(file, line, false, &g_line);
}

void PushBack(const char (&line)[kKeyMapLineChars + 1]) {
    std::memcpy(g_pushedLine, line, sizeof g_pushedLine);
    g_pushedNumber = g_line;
    g_pushedBack = true;
    g_line = g_lineBefore;
}

// "name {" with a name of the sink table.
bool IsKnownHeader(const char* line) {
    char name[kKeyMapLineChars + 1];
    return std::strchr(line, '{') && ReadHeader(line, name, sizeof name) && Sink_Find(name);
}

// Skips the rest of a broken block: up to its closing brace, or up to the header of a known
// block (which is read next). The number of the block's last line.
int SkipBlock(FILE* file) {
    char line[kKeyMapLineChars + 1];
    while (NextLine(file, line)) {
        if (IsBlockEnd(line)) return g_line;
        if (IsKnownHeader(line)) {
            PushBack(line);
            return g_line;
        }
    }
    return g_line;
}

enum class ChordResult { Ok, MissingLast, Error };

// Reads chord lines up to the closing brace. A line whose channel does not resolve is left out;
// MissingLast tells that the last line was such a line. On Error the message is in *error and
// the rest of the block has been skipped.
ChordResult ReadChord(FILE* file, Chord* chord, const char* blockName, std::string* error) {
    char line[kKeyMapLineChars + 1];
    chord->count = 0;
    bool lastMissing = false;
    while (NextLine(file, line)) {
        if (IsBlockEnd(line)) return lastMissing ? ChordResult::MissingLast : ChordResult::Ok;
        BindingLine binding{};
        if (!ReadBindingLine(line, &binding)) {
            *error = Formatted("%s error: line %d, read error - \"%s\"", g_file.name.c_str(), g_line, blockName);
            // The next block's header: this one lost its closing brace.
            if (IsKnownHeader(line))
                PushBack(line);
            else
                SkipBlock(file);
            return ChordResult::Error;
        }
        if (chord->count >= kInputChordTerms) {
            *error = Formatted("%s error: line %d, chord too big - \"%s\"", g_file.name.c_str(), g_line, blockName);
            SkipBlock(file);
            return ChordResult::Error;
        }
        const int device = FindDevice(binding.device);
        const int channel = ResolveChannel(device, binding.channel, false);
        if (channel < 0) {
            lastMissing = true;
            continue;
        }
        lastMissing = false;
        ChordTerm& term = chord->terms[chord->count++];
        term.word = &g_map.devices[device].state.discrete[channel / 32];
        term.mask = 1u << (channel % 32);
        term.negate = binding.sign == '-';
    }
    return lastMissing ? ChordResult::MissingLast : ChordResult::Ok;
}

uint8_t* ByteOfRow(const std::string& name) {
    const SinkRow* row = Sink_Find(name.c_str());
    return row && row->kind != kSinkAnalog ? static_cast<uint8_t*>(row->output) : nullptr;
}

// The analog tables are full: said once per file, with the lines of the block that needed room.
void TellAnalogLimit(bool controls, int line, int first, int last) {
    if (g_file.toldAnalogLimit) {
        g_file.clean = false;
        return;
    }
    g_file.toldAnalogLimit = true;
    TellSkipped(controls ? Formatted("Too many analog controls: line %d", line)
                         : Formatted("Too many analog sinks: line %d", line),
                LinesSkipped(first, last) + ", and so is every further block of the file that needs another");
}

// Null when the table is full; the caller tells it.
AnalogSink* FindOrCreateSink(const SinkRow& row) {
    for (int i = 0; i < g_map.sinkCount; ++i)
        if (g_map.sinks[i].output == row.output) return &g_map.sinks[i];
    if (g_map.sinkCount >= kInputMaxAnalogSinks) return nullptr;
    AnalogSink& sink = g_map.sinks[g_map.sinkCount++];
    sink = AnalogSink{};
    sink.output = static_cast<int32_t*>(row.output);
    sink.row = &row;
    sink.range = row.max - row.min;
    sink.min16 = row.min * 65536;
    sink.defaultValue = Sink_DefaultValue(row);
    sink.outputShift = static_cast<uint8_t>(row.outputShift);
    sink.rateShift = row.rateShift;
    sink.value = sink.defaultValue;
    sink.isDelta = std::strstr(row.name, "_delta") != nullptr;
    sink.ramp = sink.isDelta ? &sink.value : &sink.rampValue;
    std::string base = row.name;
    const size_t delta = base.find("_delta");
    if (delta != std::string::npos) base.erase(delta, 6);
    sink.plus = ByteOfRow(base + "_plus");
    sink.minus = ByteOfRow(base + "_minus");
    sink.reset = ByteOfRow(base + "_reset");
    sink.set = ByteOfRow(base + "_set");
    return &sink;
}

// Null when a table is full, after telling it (line: the binding's, first..last: its block's).
AnalogControl* FindOrCreateControl(const SinkRow& row, int device, int channel, int line, int first, int last) {
    for (int i = 0; i < g_map.analogCount; ++i) {
        AnalogControl& control = g_map.analog[i];
        if (control.sink->output != row.output) continue;
        if (device < 0) return &control;
        if (control.device < 0) {
            control.device = device;
            control.channel = channel;
            control.deviceValue = &g_map.devices[device].state.analog[channel];
            return &control;
        }
    }
    if (g_map.analogCount >= kInputMaxAnalogControls) {
        TellAnalogLimit(true, line, first, last);
        return nullptr;
    }
    AnalogSink* sink = FindOrCreateSink(row);
    if (!sink) {
        TellAnalogLimit(false, line, first, last);
        return nullptr;
    }
    AnalogControl& control = g_map.analog[g_map.analogCount++];
    control = AnalogControl{};
    control.device = device;
    control.channel = channel;
    control.deviceValue = device >= 0 ? &g_map.devices[device].state.analog[channel] : nullptr;
    control.direction = 1;
    control.sink = sink;
    control.menu = StartsWith(row.name, "menu_");
    return &control;
}

bool IsWeaponTrigger(const SinkRow& row) {
    return row.output == &InputSink.weapon_fire || row.output == &InputSink.weapon_special;
}

bool ReadsMouse(const Chord& chord) {
    for (int i = 0; i < chord.count; ++i)
        for (int d = 0; d < g_map.deviceCount; ++d) {
            const DeviceEntry& entry = g_map.devices[d];
            if (entry.kind == &MouseDevice && chord.terms[i].word >= entry.state.discrete &&
                chord.terms[i].word < entry.state.discrete + kInputDiscreteWords && !chord.terms[i].negate)
                return true;
        }
    return false;
}

// One block after its header line (the line number of which is header).
void ParseBlock(FILE* file, const SinkRow& row, int header) {
    std::string error;
    if (row.kind != kSinkAnalog) {
        if (g_map.discreteCount >= kInputMaxDiscreteControls) {
            const int last = SkipBlock(file);
            if (g_file.toldDiscreteLimit) {
                g_file.clean = false;
                return;
            }
            g_file.toldDiscreteLimit = true;
            TellSkipped(Formatted("%s error: too many discrete controls: line %d.", g_file.name.c_str(), header),
                        LinesSkipped(header, last) + ", and so is every further key block of the file");
            return;
        }
        DiscreteControl& control = g_map.discrete[g_map.discreteCount];
        control = DiscreteControl{};
        const ChordResult result = ReadChord(file, &control.chord, row.name, &error);
        if (result == ChordResult::Error) {
            TellSkipped(error, LinesSkipped(header, g_line));
            return;
        }
        if (result == ChordResult::Ok) {
            control.output = static_cast<uint8_t*>(row.output);
            control.edge = row.kind == kSinkPress ? 1 : 0;
            control.menu = StartsWith(row.name, "menu_");
            control.mouseTrigger = IsWeaponTrigger(row) && ReadsMouse(control.chord);
            ++g_map.discreteCount;
        }
        if (row.kind == kSinkHold) {
            std::string base = row.name;
            size_t cut = base.find("_plus");
            if (cut == std::string::npos) cut = base.find("_minus");
            if (cut != std::string::npos) {
                base.erase(cut);
                const SinkRow* target = Sink_Find(base.c_str());
                if (!target) target = Sink_Find((base + "_delta").c_str());
                // Without room for the analog sink it moves, the key would do nothing: it goes.
                if (target && target->kind == kSinkAnalog && !FindOrCreateControl(*target, -1, 0, g_line, header, g_line) &&
                    result == ChordResult::Ok)
                    --g_map.discreteCount;
            }
        }
        return;
    }
    char line[kKeyMapLineChars + 1];
    if (!NextLine(file, line)) {
        TellSkipped(Formatted("%s error: line %d, unexpected EOF.", g_file.name.c_str(), g_line),
                    LinesSkipped(header, header));
        return;
    }
    const int first = g_line;
    BindingLine binding{};
    if (!ReadBindingLine(line, &binding)) {
        error = Formatted("%s error: line %d, read error - \"%s\".", g_file.name.c_str(), g_line, row.name);
        if (IsKnownHeader(line))
            PushBack(line);
        else if (!IsBlockEnd(line))
            SkipBlock(file);
        TellSkipped(error, LinesSkipped(header, g_line));
        return;
    }
    const int device = FindDevice(binding.device);
    const int channel = ResolveChannel(device, binding.channel, true);
    if (channel < 0) {
        SkipBlock(file);
        return;
    }
    // The gating chord is read first, so that a broken block leaves no control behind.
    Chord chord{};
    if (ReadChord(file, &chord, row.name, &error) == ChordResult::Error) {
        TellSkipped(error, LinesSkipped(header, g_line));
        return;
    }
    AnalogControl* control = FindOrCreateControl(row, device, channel, first, header, g_line);
    if (!control) return;
    control->direction = binding.sign == '-' ? -1 : 1;
    control->chord = chord;
}

bool ChordHolds(const Chord& chord) {
    for (int i = 0; i < chord.count; ++i) {
        const ChordTerm& term = chord.terms[i];
        const bool down = (*term.word & term.mask) != 0;
        if (down == term.negate) return false;
    }
    return true;
}

void ResetSink(AnalogSink& sink, const AnalogControl& control) {
    if (control.device >= 0) {
        DeviceEntry& entry = g_map.devices[control.device];
        if (entry.enabled && entry.kind->resetChannel) entry.kind->resetChannel(entry.record.privateData, control.channel);
    }
    sink.value = sink.defaultValue;
    *sink.ramp = 0;
}

// The sink's requests and keyboard ramp; whether anything was applied.
bool ApplyRequests(AnalogSink& sink, const AnalogControl& control) {
    if (sink.reset && *sink.reset) {
        ResetSink(sink, control);
        *sink.reset = 0;
        sink.touched = 1;
        return true;
    }
    if (sink.set && *sink.set) {
        *sink.ramp = 0;
        sink.value = Sink_Inverse(*sink.row, *sink.output);
        *sink.set = 0;
        sink.touched = 1;
        return true;
    }
    if (sink.touched) {
        sink.touched = 0;
        return false;
    }
    bool applied = false;
    const double t = Clock_GetFrameTime();
    if (sink.plus && *sink.plus) {
        if (*sink.ramp < 0) *sink.ramp = 0;
        const int64_t step = *sink.ramp + static_cast<int64_t>(t * 182.0 * (3 << sink.rateShift));
        *sink.ramp = static_cast<int32_t>(step > kInputRampCap ? kInputRampCap : step);
        const int64_t value = int64_t{sink.value} + *sink.ramp;
        sink.value = static_cast<int32_t>(value > 65536 ? 65536 : value);
        *sink.plus = 0;
        applied = true;
    } else if (sink.minus && *sink.minus) {
        if (*sink.ramp > 0) *sink.ramp = 0;
        const int64_t step = *sink.ramp + static_cast<int64_t>(t * 182.0 * (-3 * (1 << sink.rateShift)));
        *sink.ramp = static_cast<int32_t>(step < -kInputRampCap ? -kInputRampCap : step);
        const int64_t value = int64_t{sink.value} + *sink.ramp;
        sink.value = static_cast<int32_t>(value < -65536 ? -65536 : value);
        *sink.minus = 0;
        applied = true;
    } else {
        *sink.ramp = 0;
    }
    sink.touched = applied ? 1 : 0;
    return applied;
}

// The input page of the debug text screen: the throttle, the steering and the camera's track
// values with the keys that move them.
DebugScreenPage* g_page = nullptr;

void DrawInputPage(DebugScreenPage*) {}

bool InputPageShown() { return g_page && g_page->draw == DrawInputPage && DebugScreen_IsPageShown(g_page); }

void RefreshInputPage() {
    if (!InputPageShown()) return;
    const InputSinks& k = InputSink;
    DebugScreen_Printf(g_page, 0, 5, 7, "      throttle = %09ld         ", static_cast<long>(k.throttle));
    DebugScreen_Printf(g_page, 0, 6, 7, "   throttle up = %04d          ", k.throttle_up);
    DebugScreen_Printf(g_page, 0, 7, 7, "   throttle dn = %04d          ", k.throttle_down);
    DebugScreen_Printf(g_page, 0, 8, 7, "      steering = %09ld         ", static_cast<long>(k.steer));
    DebugScreen_Printf(g_page, 0, 9, 7, "   steering lt = %04d          ", k.steer_left);
    DebugScreen_Printf(g_page, 0, 10, 7, "   steering rt = %04d          ", k.steer_right);
    const struct {
        int32_t value;
        uint8_t up, down;
    } tracks[] = {{k.track_pitch_delta, k.track_pitch_plus, k.track_pitch_minus},
                  {k.track_yaw_delta, k.track_yaw_plus, k.track_yaw_minus}};
    int row = 1;
    for (const auto& track : tracks) {
        DebugScreen_Printf(g_page, 40, row++, 7, "     track yaw = %09ld         ", static_cast<long>(track.value));
        DebugScreen_Printf(g_page, 40, row++, 7, "  track yaw up = %04d          ", track.up);
        DebugScreen_Printf(g_page, 40, row++, 7, "  track yaw dn = %04d          ", track.down);
    }
}

// The player's "input.map" in the profile directory when there is one, else the world's; *path
// gets the one chosen.
FILE* OpenInputMap(std::string* path = nullptr) {
    const std::string profile = Plat_ProfilePath("input.map");
    const std::string chosen = Plat_FileExists(profile) ? profile : Plat_DataPath("input.map");
    if (path) *path = Plat_ResolvePath(chosen);
    return Plat_OpenFile(chosen, "r");
}

// The defaults file of a device or profile name: "tovak\<name without trailing digits>.std".
std::string DefaultsPath(const char* name) {
    std::string base = name;
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    return Plat_DataPath("tovak\\" + base + ".std");
}

void ParseDefaults(const char* name) {
    const std::string path = DefaultsPath(name);
    if (FILE* file = Plat_OpenFile(path, "r")) {
        InputMap_ParseFile(file, Plat_ResolvePath(path), true);
        std::fclose(file);
    }
}

}  // namespace

// ---- lines -------------------------------------------------------------------------------

bool KeyMapLine_Read(FILE* file, char (&line)[kKeyMapLineChars + 1], bool keepComments, int* lineNumber) {
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF) return false;
        size_t n = 0;
        while (c != EOF && c != '\n') {
            if (n < kKeyMapLineChars) line[n++] = static_cast<char>(c);
            c = std::fgetc(file);
        }
        line[n] = 0;
        if (lineNumber) ++*lineNumber;
        if (keepComments) return true;
        if (char* hash = std::strchr(line, '#')) *hash = 0;
        for (const char* p = line; *p; ++p)
            if (!IsBlank(*p)) return true;
    }
}

// ---- the input layer ---------------------------------------------------------------------

bool InputMap_ParseFile(FILE* file, const std::string& path, bool defaults) {
    g_line = 0;
    g_pushedBack = false;
    g_file = ParsedFile{};
    g_file.path = path;
    const size_t slash = path.find_last_of("\\/");
    g_file.name = slash == std::string::npos ? path : path.substr(slash + 1);
    g_file.defaults = defaults;
    char line[kKeyMapLineChars + 1];
    while (NextLine(file, line)) {
        char name[kKeyMapLineChars + 1];
        if (!ReadHeader(line, name, sizeof name)) continue;
        const int header = g_line;
        if (const SinkRow* row = Sink_Find(name)) {
            ParseBlock(file, *row, header);
            continue;
        }
        const std::string message =
            Formatted("%s error: line %d, bad field \"%s\".", g_file.name.c_str(), header, name);
        // A header opens a block, which goes whole; a stray line goes alone.
        const int last = std::strchr(line, '{') ? SkipBlock(file) : header;
        TellSkipped(message, LinesSkipped(header, last));
    }
    return g_file.clean;
}

void InputMap_Load() {
    std::string path;
    FILE* file = OpenInputMap(&path);
    if (!file) {
        Error_Warning("input.map error: can't open file.");
        return;
    }
    InputMap_ParseFile(file, path);
    std::fclose(file);
    for (int i = 0; i < g_map.deviceCount; ++i)
        if (g_map.devices[i].enabled) ParseDefaults(g_map.devices[i].name);
    const char* profile = Input_ControllerProfileName();
    if (Text_CompareNoCase(profile, "NULL") != 0) {
        g_readingJoystickMap = true;
        ParseDefaults(profile);
        g_readingJoystickMap = false;
    }
}

void Input_Init() {
    // The page slot is empty again after the debug screen was reset.
    if (!g_page || g_page->draw != DrawInputPage) g_page = DebugScreen_AddPage(DrawInputPage);
    InputMap_Load();
    GameKey_LoadMap();
    g_map.keyboardDevice = FindDevice("keyboard");
    if (g_map.keyboardDevice >= 0) {
        const InputDevice* kind = g_map.devices[g_map.keyboardDevice].kind;
        if (kind->flush) kind->flush();
    }
}

void InputMap_ForgetDisabledDevices() { g_disabledCount = 0; }
GV_STATE_RESET(State, InputMap_ForgetDisabledDevices);

void Input_Close() {
    for (int i = g_map.deviceCount - 1; i >= 0; --i) CloseDevice(g_map.devices[i]);
    g_map = MappingState{};
    g_map.keyboardDevice = -1;
    InputSinks_Clear();
}

void Input_Update() {
    // 1. Reset and set requests; nothing applied yet this frame.
    for (int i = 0; i < g_map.analogCount; ++i) {
        AnalogControl& control = g_map.analog[i];
        AnalogSink& sink = *control.sink;
        if (sink.reset && *sink.reset) {
            ResetSink(sink, control);
            control.last = 0;
        } else if (sink.set && *sink.set) {
            *sink.ramp = 0;
            sink.value = Sink_Inverse(*sink.row, *sink.output);
        }
        sink.touched = 0;
    }
    // 2.
    for (const SinkRow& row : SinkTable)
        if (row.kind != kSinkAnalog) *static_cast<uint8_t*>(row.output) = 0;
    // 3.
    if (TextField_GetFocused()) {
        Keyboard_ClearState();
    } else {
        // 4.
        for (int i = 0; i < g_map.deviceCount; ++i) {
            DeviceEntry& entry = g_map.devices[i];
            if (entry.enabled && entry.kind->read)
                entry.kind->read(entry.record.privateData, entry.state.analog, entry.state.discrete);
        }
        const bool user = Input_IsUserControlEnabled();
        const bool commandView = Camera_ViewKind() == kViewKindOverview;
        const bool onMenuRow = !commandView && CursorOnMenuRow();
        // 5.
        for (int i = 0; i < g_map.discreteCount; ++i) {
            DiscreteControl& control = g_map.discrete[i];
            if (!user && !control.menu) continue;
            if (control.mouseTrigger && (commandView || (onMenuRow && control.output == &InputSink.weapon_fire))) {
                control.last = 0;
                continue;
            }
            const bool holds = ChordHolds(control.chord);
            if (holds && (!control.edge || !control.last)) *control.output |= 1;
            control.last = holds ? 1 : 0;
        }
        // 6.
        for (int i = 0; i < g_map.analogCount; ++i) {
            AnalogControl& control = g_map.analog[i];
            if (!user && !control.menu) continue;
            AnalogSink& sink = *control.sink;
            if (!ApplyRequests(sink, control) && control.deviceValue) {
                const int32_t contribution = ChordHolds(control.chord) ? control.direction * *control.deviceValue : 0;
                if (contribution != control.last || sink.isDelta) sink.value = contribution;
                control.last = contribution;
            }
            *sink.output = Sink_Output(*sink.row, sink.value);
        }
    }
    // 7.
    InputKeyEvent = 0;
    if (g_map.keyboardDevice >= 0 && g_map.devices[g_map.keyboardDevice].enabled) {
        const InputDevice* kind = g_map.devices[g_map.keyboardDevice].kind;
        if (kind->nextKey) kind->nextKey(&InputKeyEvent);
    }
    // 8.
    RefreshInputPage();
}

InputMapCounts InputMap_Counts() {
    return {g_map.deviceCount, g_map.sinkCount, g_map.analogCount, g_map.discreteCount};
}

bool InputMap_SinkState(const char* name, int32_t* value, int32_t* ramp) {
    const SinkRow* row = Sink_Find(name);
    if (!row) return false;
    for (int i = 0; i < g_map.sinkCount; ++i) {
        const AnalogSink& sink = g_map.sinks[i];
        if (sink.output != row->output) continue;
        if (value) *value = sink.value;
        if (ramp) *ramp = *sink.ramp;
        return true;
    }
    return false;
}

bool InputMap_DeviceInfo(int index, bool* enabled, const char** name) {
    if (index < 0 || index >= g_map.deviceCount) return false;
    if (enabled) *enabled = g_map.devices[index].enabled;
    if (name) *name = g_map.devices[index].name;
    return true;
}

namespace {
char g_controllerProfile[64] = "NULL";
}

const char* Input_ControllerProfileName() { return g_controllerProfile; }

void Input_SetControllerProfileName(const char* name) {
    std::snprintf(g_controllerProfile, sizeof g_controllerProfile, "%s", name && *name ? name : "NULL");
}

// ---- rewriting a keyboard binding --------------------------------------------------------

namespace {

// A key map read whole for rewriting: its comment lines and its blocks in file order (blank
// lines dropped, '#' kept). A line the load would skip is kept as it is: rewriting one key never
// costs the player another line of his file.
struct MapBlock {
    std::string header, end;
    std::vector<std::string> lines;  // comments inside the block included
    char name[kKeyMapLineChars + 1] = {};
};
struct MapItem {
    bool comment = false;
    std::string text;  // the comment line
    MapBlock block;
};

bool IsCommentLine(const char* text) {
    while (IsBlank(*text)) ++text;
    return *text == '#';
}
bool IsBlankLine(const char* text) {
    while (IsBlank(*text)) ++text;
    return *text == 0;
}

void ReadMap(FILE* in, std::vector<MapItem>* items) {
    char line[kKeyMapLineChars + 1];
    int number = 0;
    while (KeyMapLine_Read(in, line, true, &number)) {
        if (IsBlankLine(line)) continue;
        MapItem item;
        if (IsCommentLine(line)) {
            item.comment = true;
            item.text = line;
            items->push_back(std::move(item));
            continue;
        }
        MapBlock& block = item.block;
        block.header = line;
        if (IsBlockEnd(line)) {
            // A stray closing brace: kept as it is, like a comment.
            item.comment = true;
            item.text = line;
            items->push_back(std::move(item));
            continue;
        }
        ReadHeader(line, block.name, sizeof block.name);
        while (KeyMapLine_Read(in, line, true, &number)) {
            if (IsBlankLine(line)) continue;
            if (IsBlockEnd(line)) {
                block.end = line;
                break;
            }
            block.lines.push_back(line);  // a line that is no binding too: the load tells it
        }
        if (block.end.empty()) block.end.assign(1, '}');  // the file ended inside the block
        items->push_back(std::move(item));
    }
}

bool IsKeyboardPress(const std::string& line, BindingLine* binding) {
    return !IsCommentLine(line.c_str()) && ReadBindingLine(line.c_str(), binding) && binding->sign == '+' &&
           Text_CompareNoCase(binding->device, "keyboard") == 0;
}

// The block a key-binding row stands for: the sink's first block that holds a "+ keyboard"
// line (its other blocks are further ways to the same action: the keypad's arrows beside the
// arrow keys). The item's index, or -1 when no block does.
int RowBlock(const std::vector<MapItem>& items, const char* sink) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MapItem& item = items[i];
        if (item.comment || Text_CompareNoCase(item.block.name, sink) != 0) continue;
        BindingLine binding{};
        for (const std::string& line : item.block.lines)
            if (IsKeyboardPress(line, &binding)) return int(i);
    }
    return -1;
}

bool WriteMap(FILE* out, const std::vector<MapItem>& items) {
    bool ok = true;
    const auto put = [&](const std::string& text) { ok = ok && std::fputs(text.c_str(), out) >= 0; };
    for (const MapItem& item : items) {
        if (item.comment) {
            put(item.text + "\n");
            continue;
        }
        put(item.block.header + "\n");
        for (const std::string& line : item.block.lines) put(line + "\n");
        put(item.block.end + "\n\n");
    }
    return ok;
}

}  // namespace

bool InputMap_SaveBinding(const char* sink, const char* keyName) {
    if (!sink || !keyName || !*keyName) return false;
    FILE* in = OpenInputMap();
    if (!in) {
        Error_Warning("input.map error: can't open file.");
        return false;
    }
    std::vector<MapItem> items;
    ReadMap(in, &items);
    std::fclose(in);

    // The row's block gets the new key in place of its "+ keyboard" lines; the sink's other
    // blocks and everything else stay as they are.
    const std::string keyLine = std::string("\t+ keyboard ") + keyName;
    const int row = RowBlock(items, sink);
    if (row >= 0) {
        MapBlock& block = items[size_t(row)].block;
        std::vector<std::string> lines;
        bool placed = false;
        BindingLine binding{};
        for (const std::string& line : block.lines) {
            if (!IsKeyboardPress(line, &binding)) {
                lines.push_back(line);
            } else if (!placed) {
                lines.push_back(keyLine);
                placed = true;
            }
        }
        block.lines = std::move(lines);
        // A block that now says what another of the sink's blocks says goes: one way is enough.
        for (size_t i = 0; i < items.size(); ++i) {
            const MapItem& other = items[i];
            if (i == size_t(row) || other.comment || Text_CompareNoCase(other.block.name, sink) != 0) continue;
            if (other.block.lines == block.lines) {
                items.erase(items.begin() + row);
                break;
            }
        }
    } else {
        // Nothing bound the action from the keyboard: a block of its own.
        MapItem item;
        std::snprintf(item.block.name, sizeof item.block.name, "%s", sink);
        item.block.header = std::string(sink) + " {";
        item.block.lines.push_back(keyLine);
        item.block.end.assign(1, '}');
        items.push_back(std::move(item));
    }

    // Written whole into "temp.map", which then takes the old file's place: a failed write never
    // leaves the bindings half-written, and nothing is left beside the map. The file stays the
    // player's to edit.
    const std::string tempPath = Plat_ProfilePath("temp.map");
    const std::string mapPath = Plat_ProfilePath("input.map");
    PlatWriteReason reason;
    FILE* temp = reason.Check(Plat_OpenFile(tempPath, "w"));
    bool ok = temp != nullptr;
    if (temp) {
        ok = reason.Check(WriteMap(temp, items));
        ok = reason.Check(Plat_SyncFile(temp)) && ok;
        ok = reason.Check(std::fclose(temp) == 0) && ok;
        if (ok) ok = reason.Check(Plat_RenameFile(tempPath, mapPath));
        if (!ok) Plat_RemoveFile(tempPath);
    }
    Plat_ForgetDirectoryCache();
    if (!ok)
        Error_Warning("The key for \"%s\" could not be saved: %s: %s.\ninput.map keeps the keys it had.",
                      sink, Plat_ResolvePath(mapPath).c_str(), reason.Text().c_str());
    return ok;
}

bool InputMap_GetKeyboardBinding(const char* sink, char* out, size_t outSize) {
    const SinkRow* row = Sink_Find(sink);
    if (!row || !out || outSize == 0) return false;
    if (row->kind != kSinkHold && Text_CompareNoCase(row->name, "weapon_cycle") != 0) return false;
    FILE* file = OpenInputMap();
    if (!file) return false;
    std::vector<MapItem> items;
    ReadMap(file, &items);
    std::fclose(file);
    const int block = RowBlock(items, row->name);
    if (block < 0) return false;
    BindingLine binding{};
    std::string last;
    for (const std::string& line : items[size_t(block)].block.lines)
        if (IsKeyboardPress(line, &binding)) last = binding.channel;
    std::snprintf(out, outSize, "%s", last.c_str());
    return true;
}
