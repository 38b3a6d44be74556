/*
 * Builds a two-column Markdown table of player actions and their default controls from the key-map
 * texts that keymaps.h declares. HowToPlayTable parses the binding texts with ReadBindings and the
 * game-key text with ReadGameKeys into one map from sink or game-key name to the chords bound to
 * it, kept in the order the texts list them. Each Action names the sinks whose chords fill its
 * row. PlayerName turns each chord's channel names into what is printed on the keys. Paired
 * actions set two sinks' lists side by side before any further sinks are appended.
 */
#include "howtoplay.h"

#include <map>
#include <sstream>
#include <vector>

#include "keymaps.h"

namespace content {

namespace {

// The bindings of every sink in a key map text: "sink {" opens a block, "+ device channel" lines
// form one chord of channels held together; "-" lines are channels that must not be held, or
// alone in a block, an axis read inverted.
void ReadBindings(const std::string& text, std::map<std::string, std::vector<std::string>>* out) {
    // These carry state across lines: sink is set on a block's opening line and cleared at its
    // "}", and chord and inverted collect that block's "+" and "-" channels until then.
    std::istringstream in(text);
    std::string line, sink, chord, inverted;
    while (std::getline(in, line)) {
        // Comment lines, and the blank lines that Blocks leaves between blocks, carry nothing.
        if (line.empty() || line[0] == '#') continue;
        // An opening line such as "throttle_up {" gives sink "throttle_up" and starts a fresh
        // chord and inverted list.
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " {") == 0) {
            sink = line.substr(0, line.size() - 2);
            chord.clear();
            inverted.clear();
            continue;
        }
        if (line == "}") {
            // A block of "-" lines alone is an inverted axis: it is still the sink's binding.
            if (chord.empty()) chord = inverted;
            // Each closed block adds one chord, so a sink bound in several blocks (steer_left
            // twice in the input map) gets one entry per block, in text order. A block with
            // neither "+" nor "-" lines adds nothing. For mode_select_1 ("+ keyboard One", "-
            // keyboard Control") the chord is "One" and the inverted list is dropped.
            if (!sink.empty() && !chord.empty()) (*out)[sink].push_back(chord);
            sink.clear();
            continue;
        }
        std::istringstream words(line);
        std::string sign, device, channel;
        // Lines are split on whitespace, so the tab that Blocks indents them with is skipped.
        // Anything other than a "+" or "-" sign followed by a device and a channel is ignored.
        if (!(words >> sign >> device >> channel) || (sign != "+" && sign != "-")) continue;
        std::string name = channel;
        // Keyboard channels keep their bare name, while mouse and joystick channels get the device
        // in front, so PlayerName can tell "mouse LeftBtn" from a key.
        if (device == "mouse") name = "mouse " + channel;
        else if (device.rfind("joystick", 0) == 0) name = device + " " + channel;
        std::string& into = sign == "+" ? chord : inverted;
        // Each new channel goes in front. group_select_1's "+ keyboard One" then "+ keyboard
        // Control" build "One", then "Control+One", which PlayerName shows as "Ctrl + 1".
        into = into.empty() ? name : name + "+" + into;
    }
}

// Game keys: a name and its key sequence, one per line.
void ReadGameKeys(const std::string& text, std::map<std::string, std::vector<std::string>>* out) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, keys;
        // Only the first two words are kept, so a key sequence must have no spaces.
        // "TOGGLE_FRAMERATE  Control+F12" stores "Control+F12" under TOGGLE_FRAMERATE, in the same
        // map as the sinks.
        if (words >> name >> keys) (*out)[name].push_back(keys);
    }
}

// A channel as the player finds it on the device: the keypad's keys by their keypad number and
// the arrow printed on them, the arrow cluster and the six keys above it by their own labels,
// mouse and stick movements by the way they are moved. Names without an entry read as they are
// ("Q", "F1", "Pause").
std::string PlayerName(const std::string& channel) {
    // Built once on the first call. It is looked up with each whole '+'-separated part, so
    // "GreyPlus" is matched as a single part because it contains no '+'.
    static const std::map<std::string, std::string> kNames = {
        {"LeftArrow", "Keypad 4 (Left)"},
        {"RightArrow", "Keypad 6 (Right)"},
        {"UpArrow", "Keypad 8 (Up)"},
        {"DownArrow", "Keypad 2 (Down)"},
        {"Home", "Keypad 7 (Home)"},
        {"End", "Keypad 1 (End)"},
        {"PageUp", "Keypad 9 (PgUp)"},
        {"PageDown", "Keypad 3 (PgDn)"},
        {"Insert", "Keypad 0 (Ins)"},
        {"Delete", "Keypad . (Del)"},
        {"KeypadEnter", "Keypad Enter"},
        {"GreyPlus", "Keypad +"},
        {"GreyMinus", "Keypad -"},
        {"GreyStar", "Keypad *"},
        {"GreySlash", "Keypad /"},
        {"GreyLeftArrow", "Left arrow"},
        {"GreyRightArrow", "Right arrow"},
        {"GreyUpArrow", "Up arrow"},
        {"GreyDownArrow", "Down arrow"},
        {"GreyInsert", "Insert"},
        {"GreyDelete", "Delete"},
        {"GreyHome", "Home"},
        {"GreyEnd", "End"},
        {"GreyPageUp", "Page Up"},
        {"GreyPageDown", "Page Down"},
        {"LeftBracket", "["},
        {"RightBracket", "]"},
        {"mouse LeftBtn", "left mouse button"},
        {"mouse RightBtn", "right mouse button"},
        {"mouse HorizVel", "the mouse"},
        {"mouse VertVel", "the mouse"},
        {"joystick1 HorizPos", "the joystick"},
        {"joystick1 VertPos", "the joystick"},
        {"joystick1 Button1", "joystick button 1"},
        {"LeftShift", "Left Shift"},
        {"Control", "Ctrl"},
        {"One", "1"},
    };
    std::string readable;
    size_t from = 0;
    // A chord's channels are joined by '+'.
    for (;;) {
        // Each pass takes the text up to the next '+' or the end and looks it up. "Control+F12"
        // yields "Ctrl", then "F12" unchanged, joined as "Ctrl + F12".
        const size_t plus = channel.find('+', from);
        const std::string part = channel.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        const auto found = kNames.find(part);
        readable += found == kNames.end() ? part : found->second;
        if (plus == std::string::npos) break;
        readable += " + ";
        from = plus + 1;
    }
    return readable;
}

// One table row: its text and the sinks whose bindings fill the Default column. When paired is
// set, sinks must hold at least two names, because HowToPlayTable indexes the first two without a
// check.
struct Action {
    const char* text;
    std::vector<const char*> sinks;  // their bindings are listed in this order
    // The first two sinks are the two ways of one movement (left and right): their bindings are
    // shown in pairs, "Left arrow / Right arrow".
    bool paired = false;
};

}  // namespace

std::string HowToPlayTable() {
    // Read order sets the order of each sink's chords and so of its "or" list: the input map
    // first, then the keyboard, mouse and joystick defaults, then the game keys. So steer shows
    // the mouse before the joystick.
    std::map<std::string, std::vector<std::string>> bindings;
    ReadBindings(InputMapText(), &bindings);
    ReadBindings(KeyboardDefaultsText(), &bindings);
    ReadBindings(MouseDefaultsText(), &bindings);
    ReadBindings(JoystickDefaultsText(), &bindings);
    ReadGameKeys(GameKeyMapText(), &bindings);

    const std::vector<Action> actions = {
        {"Thrust forward", {"throttle_up"}},
        {"Thrust back", {"throttle_down"}},
        {"Turbo", {"turbo"}},
        {"Turn left / right", {"steer_left", "steer_right", "steer"}, true},
        {"Pitch up / down", {"pitch_up", "pitch_down", "pitch"}, true},
        {"Strafe left / right", {"strafe_left", "strafe_right"}, true},
        {"Jump", {"jump"}},
        {"Fire", {"weapon_fire"}},
        {"Special weapon", {"weapon_special"}},
        {"Shift weapon", {"weapon_cycle"}},
        {"Target ahead", {"frontal_target"}},
        {"Drop a camera pod", {"drop_beacon"}},
        {"Deploy", {"deploy"}},
        {"Eject", {"eject"}},
        {"Hop out", {"abandon"}},
        {"Command menu: walk the rows (hold)", {"menu_cycle"}},
        {"Command menu: row up / down (while walking them)", {"menu_up", "menu_down"}, true},
        {"Command menu: scroll the rows (while walking them)", {"menu_pos"}},
        {"Command menu: press the highlighted row (while walking them)", {"menu_next"}},
        {"Command menu: press row 1 (2 to 9 and 0 alike)", {"mode_select_1"}},
        {"Give the aimed order", {"menu_press"}},
        {"Give the alternate order", {"alt_press"}},
        {"Command menu: back, clear the selection", {"menu_back"}},
        {"Add to the selection (hold)", {"cmd_multi"}},
        {"Recall unit group 1, or store it with Left Shift held (2 to 9 and 0 alike)", {"group_select_1"}},
        {"Cockpit view", {"COCKPIT_VIEW"}},
        {"View without cockpit", {"NO_COCKPIT_VIEW"}},
        {"View without HUD", {"NO_HUD_VIEW"}},
        {"Chase view", {"FRONT_VIEW"}},
        {"Track view", {"TRACK_VIEW"}},
        {"Free eye", {"FREE_EYE_VIEW"}},
        {"Command view", {"OVER_VIEW"}},
        {"Radar or overhead map", {"RADAR_TOGGLE"}},
        {"Command view: select, drag a band, give the order", {"cmd_lhold"}},
        {"Command view: clear the selection; while paused, turn the held object", {"cmd_rhold"}},
        {"Command view: back to the view before it", {"TOGGLE_OVERVIEW"}},
        {"Zoom in / out (cockpit; chase, track and command views)", {"zoom_factor_plus", "zoom_factor_minus"}, true},
        {"Zoom back to normal", {"zoom_factor_reset"}},
        {"Track view: swing the camera round the craft", {"track_yaw_minus", "track_yaw_plus"}, true},
        {"Track view: camera higher / lower", {"track_pitch_plus", "track_pitch_minus"}, true},
        {"Centre on the craft", {"center_player"}},
        {"Centre on the recycler", {"center_recycler"}},
        {"While paused: delete the object held in the command view", {"cmd_delete"}},
        {"Objectives panel: hide it, or show it until pressed again", {"TOGGLE_OBJECTIVES_DISPLAY"}},
        {"Information mode: name the object ahead, with a line to it", {"TOGGLE_INFO_DISPLAY"}},
        {"Repeat the last radio message", {"REPEAT_AUDIO"}},
        {"Show or hide the frame rate", {"TOGGLE_FRAMERATE"}},
        {"Screenshot", {"SAVE_SCREEN"}},
        {"Save a game to the file GRAVENHOLT_FILE_DIALOG names (the game in a window)", {"SAVE_GAME"}},
        {"Load a game from the file GRAVENHOLT_FILE_DIALOG names (the game in a window)", {"LOAD_GAME"}},
        {"Software drawing: skip every other line", {"SKIP_LINES"}},
        {"Pause", {"PAUSE_GAME"}},
        {"Escape menu (return to the game, restart, abort, options)", {"MAIN_MENU"}},
        {"Network game: open or close the chat entry (Up / Down choose who hears it)", {"CHAT_TOGGLE"}},
        {"Network game: chat to all players", {"CHAT_SENDTOALL"}},
        {"Network game: ally with a team (type its number, Enter)", {"ALLIE_TOGGLE"}},
        {"Network game: end an alliance with a team", {"UNALLIE_TOGGLE"}},
        {"Network game: show or hide the scoreboard", {"SCORE_TOGGLE"}},
    };
    std::string table = "| Action | Default |\n|---|---|\n";
    for (const Action& action : actions) {
        std::vector<std::string> ways;
        size_t next = 0;
        if (action.paired) {
            // operator[] inserts an empty list for an unbound sink, which shows as "-" on that
            // side. The reference in one stays valid across the second operator[], because
            // std::map insertion does not move existing elements.
            const std::vector<std::string>& one = bindings[action.sinks[0]];
            const std::vector<std::string>& other = bindings[action.sinks[1]];
            // The two lists are zipped by index. steer_left holds GreyLeftArrow then LeftArrow,
            // and steer_right the matching right keys, giving "Left arrow / Right arrow" and
            // "Keypad 4 (Left) / Keypad 6 (Right)". A side with fewer chords shows "-".
            for (size_t i = 0; i < one.size() || i < other.size(); ++i)
                ways.push_back((i < one.size() ? PlayerName(one[i]) : "-") + " / " +
                               (i < other.size() ? PlayerName(other[i]) : "-"));
            // The two paired sinks are done. Any third sink (steer, pitch) is listed alone, so
            // "Turn left / right" ends "or the mouse or the joystick".
            next = 2;
        }
        for (; next < action.sinks.size(); ++next) {
            // find rather than operator[], so a sink bound nowhere adds no entry.
            auto found = bindings.find(action.sinks[next]);
            if (found == bindings.end()) continue;
            for (const std::string& chord : found->second) ways.push_back(PlayerName(chord));
        }
        std::string keys;
        for (const std::string& way : ways) keys += (keys.empty() ? "" : " or ") + way;
        // A row whose sinks have no chords still appears, marked "(unbound)".
        if (keys.empty()) keys = "(unbound)";
        // Action text and keys go into the cell unescaped, so neither may contain '|'.
        table += "| " + std::string(action.text) + " | " + keys + " |\n";
    }
    return table;
}

}  // namespace content
