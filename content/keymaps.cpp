/*
 * Generates the text files that make up the game world's controls: the binding map, device
 * defaults, joystick maps, game keys and screen labels. Binding texts are lists of Block, each a
 * sink and its "+"/"-" channel lines, which Blocks renders in the layout that ReadBindings in
 * howtoplay.cpp reads back. WriteKeyMaps writes every file and stops at the first failed write.
 * input.map goes through WriteWorldInputMap, which replaces an existing file only when it matches
 * the copy saved beside it or is missing. The text builders share no state and may be called in
 * any order.
 */
#include "keymaps.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "textfiles.h"

namespace content {

namespace {

// One block per binding: the sink and its lines ("+ keyboard Q").
using Block = std::pair<std::string, std::vector<std::string>>;

// For {"throttle_up", {"+ keyboard Q"}} this emits "throttle_up {", a tab-indented "+ keyboard Q",
// "}" and a blank line. The heading is copied unchanged, so it must end in a newline, or the first
// block's opening line would run onto it.
std::string Blocks(const std::string& heading, const std::vector<Block>& blocks) {
    std::string text = heading;
    for (const Block& block : blocks) {
        text += block.first + " {\n";
        for (const std::string& line : block.second) text += "\t" + line + "\n";
        text += "}\n\n";
    }
    return text;
}

// The terrain editor's controls: the mouse buttons paint, keys away from the craft's own.
std::vector<Block> TerrainEditorBlocks() {
    // These are appended to input.map after the digit blocks. edit_shift here is a third block
    // beside the input map's LeftShift and RightShift ones, so that sink ends up with three
    // bindings.
    return {
        {"edit_lmouse", {"+ mouse LeftBtn"}},     {"edit_rmouse", {"+ mouse RightBtn"}},
        {"edit_undo", {"+ keyboard U"}},          {"edit_wireframe", {"+ keyboard G"}},
        {"edit_wirecolor", {"+ keyboard O"}},     {"edit_maptype", {"+ keyboard M"}},
        {"edit_copy", {"+ keyboard Y"}},          {"edit_paste", {"+ keyboard P"}},
        {"edit_control", {"+ keyboard Control"}}, {"edit_shift", {"+ keyboard Shift"}},
        {"edit_up", {"+ keyboard I"}},            {"edit_down", {"+ keyboard Comma"}},
        {"edit_left", {"+ keyboard J"}},          {"edit_right", {"+ keyboard L"}},
    };
}

}  // namespace

std::string InputMapText() {
    // A sink may appear in several blocks. Each block is one separate binding, and the order here
    // is the order in which HowToPlayTable lists a sink's keys.
    std::vector<Block> blocks = {
        {"throttle_up", {"+ keyboard Q"}},       {"throttle_down", {"+ keyboard S"}},
        {"strafe_left", {"+ keyboard A"}},       {"strafe_right", {"+ keyboard D"}},
        {"pitch_down", {"+ keyboard F"}},        {"pitch_up", {"+ keyboard C"}},
        // The keyboard's channels tell the keypad's arrows and Insert ("LeftArrow", "Insert") from
        // the arrow cluster's ("GreyLeftArrow", "GreyInsert"): a player reaches for either, so
        // both turn the craft and both fire.
        {"steer_left", {"+ keyboard GreyLeftArrow"}}, {"steer_left", {"+ keyboard LeftArrow"}},
        {"steer_right", {"+ keyboard GreyRightArrow"}}, {"steer_right", {"+ keyboard RightArrow"}},
        {"turbo", {"+ keyboard W"}},             {"jump", {"+ keyboard E"}},
        {"weapon_fire", {"+ keyboard GreyInsert"}}, {"weapon_fire", {"+ keyboard Insert"}},
        {"weapon_fire", {"+ mouse LeftBtn"}},
        {"weapon_cycle", {"+ keyboard KeypadEnter"}},
        {"menu_press", {"+ keyboard Space"}},    {"alt_press", {"+ keyboard Alt"}},
        {"frontal_target", {"+ keyboard T"}},    {"deploy", {"+ keyboard K"}},
        {"eject", {"+ keyboard B"}},             {"abandon", {"+ keyboard H"}},
        // The command menu: Z held walks the rows, X presses the highlighted one, Tab goes back
        // (the row's key label says so); Left Shift held adds to the selection and stores groups.
        {"menu_cycle", {"+ keyboard Z"}},        {"menu_next", {"+ keyboard X"}},
        {"menu_back", {"+ keyboard Tab"}},       {"cmd_multi", {"+ keyboard LeftShift"}},
        // The mission editor's fast modifier: either Shift steps its resources by ten.
        {"edit_shift", {"+ keyboard LeftShift"}}, {"edit_shift", {"+ keyboard RightShift"}},
    };
    // The index matches the number, so digits[3] is "Three" and mode_select_3 binds the key named
    // "Three".
    const char* const digits[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    for (int i = 0; i < 10; ++i)
        blocks.push_back({"mode_select_" + std::to_string(i), {std::string("+ keyboard ") + digits[i], "- keyboard Control"}});
    for (int i = 0; i < 10; ++i)
        blocks.push_back({"group_select_" + std::to_string(i), {std::string("+ keyboard ") + digits[i], "+ keyboard Control"}});
    // The terrain editor's blocks go last, after every game binding.
    for (const Block& block : TerrainEditorBlocks()) blocks.push_back(block);
    // The heading lines start with '#', so ReadBindings skips them.
    return Blocks("# Gravenholt controls: each block binds one sink to a chord of device channels.\n"
                  "# The key-binding screen rewrites the \"+ keyboard\" lines.\n\n",
                  blocks);
}

std::string KeyboardDefaultsText() {
    // These sinks live in their own file, so in the how-to-play table their keys come after any
    // that input.map gives the same sink.
    return Blocks("# Keyboard defaults, read after input.map whenever the keyboard is open.\n\n",
                  {
                      // The track view's orbit: keys the craft does not steer with, so the
                      // camera can be turned round a craft that flies straight on.
                      {"track_yaw_minus", {"+ keyboard LeftBracket"}},
                      {"track_yaw_plus", {"+ keyboard RightBracket"}},
                      {"track_pitch_plus", {"+ keyboard GreyPageUp"}},
                      {"track_pitch_minus", {"+ keyboard GreyPageDown"}},
                      {"zoom_factor_plus", {"+ keyboard GreyPlus"}},
                      {"zoom_factor_minus", {"+ keyboard GreyMinus"}},
                      {"menu_up", {"+ keyboard UpArrow"}},
                      {"menu_down", {"+ keyboard DownArrow"}},
                      {"menu_enter", {"+ keyboard Enter"}},
                      {"menu_abort", {"+ keyboard Backspace"}},
                      {"center_player", {"+ keyboard Home"}},
                      {"center_recycler", {"+ keyboard End"}},
                      {"zoom_factor_reset", {"+ keyboard GreyStar"}},
                      {"cmd_delete", {"+ keyboard GreyDelete"}},
                      {"drop_beacon", {"+ keyboard N"}},
                  });
}

std::string MouseDefaultsText() {
    // A channel may feed any number of sinks: LeftBtn drives cmd_lclick and cmd_lhold here and
    // weapon_fire in input.map. pitch's lone "-" line is the inverted-axis form that ReadBindings
    // keeps as the binding.
    return Blocks("# Mouse defaults: the mouse steers and aims, its buttons fire and command.\n\n",
                  {
                      {"steer", {"+ mouse HorizVel"}},
                      {"pitch", {"- mouse VertVel"}},
                      {"cmd_x", {"+ mouse HorizPos"}},
                      {"cmd_y", {"+ mouse VertPos"}},
                      {"weapon_special", {"+ mouse RightBtn"}},
                      {"cmd_lclick", {"+ mouse LeftBtn"}},
                      {"cmd_rclick", {"+ mouse RightBtn"}},
                      {"cmd_lhold", {"+ mouse LeftBtn"}},
                      {"cmd_rhold", {"+ mouse RightBtn"}},
                      // While the menu's rows are walked, the mouse scrolls them.
                      {"menu_pos", {"+ mouse VertVel"}},
                  });
}

std::string JoystickDefaultsText() {
    // The same three blocks as the common part of every map that JoystickMapText builds.
    return Blocks("# Joystick defaults: the first stick steers and pitches; its first button fires.\n\n",
                  {
                      {"steer", {"+ joystick1 HorizPos"}},
                      {"pitch", {"- joystick1 VertPos"}},
                      {"weapon_fire", {"+ joystick1 Button1"}},
                  });
}

std::string GameKeyMapText() {
    // Unlike the binding texts, this has one "NAME keys" line per game key and no blocks. Several
    // names here (TOGGLE_NETDEBUG, the developer, debug-screen and editor keys) have no Action in
    // HowToPlayTable, so they are written but not listed in its table.
    return "# Game keys: a game-key name and its key sequence (names joined by \"+\").\n"
           "COCKPIT_VIEW      F1\n"
           "NO_COCKPIT_VIEW   F2\n"
           "NO_HUD_VIEW       F3\n"
           "FRONT_VIEW        F4\n"
           "TRACK_VIEW        F5\n"
           "FREE_EYE_VIEW     F9\n"
           "OVER_VIEW         F10\n"
           "RADAR_TOGGLE      F12\n"
           "SAVE_SCREEN       F11\n"
           "PAUSE_GAME        Pause\n"
           "TOGGLE_OBJECTIVES_DISPLAY F7\n"
           "TOGGLE_INFO_DISPLAY       F8\n"
           "MAIN_MENU         Escape\n"
           "# The last radio message again, the frame-rate counter, and the command view's toggle\n"
           "# back to the view before it.\n"
           "REPEAT_AUDIO      R\n"
           "TOGGLE_FRAMERATE  Control+F12\n"
           "TOGGLE_OVERVIEW   Shift+F10\n"
           "# The saved-game dialogs (the game in a window, not in a network game).\n"
           "SAVE_GAME         Control+F2\n"
           "LOAD_GAME         Control+F3\n"
           "# The software renderer's line skip, kept with the player's settings.\n"
           "SKIP_LINES        Control+F11\n"
           "# In a network game: the chat entry (Up and Down choose who hears it), chat to all, and\n"
           "# the prompts that ally with a team or end the alliance (not in a deathmatch).\n"
           "CHAT_TOGGLE       Slash\n"
           "CHAT_SENDTOALL    Control+Slash\n"
           "ALLIE_TOGGLE      Control+Shift+F1\n"
           "UNALLIE_TOGGLE    Control+Shift+F2\n"
           "# The scoreboard (in a network game).\n"
           "SCORE_TOGGLE      Control+Shift+F3\n"
           "# The network statistics overlay (in a network game).\n"
           "TOGGLE_NETDEBUG   Control+Shift+F4\n"
           "# Developer keys: the run-time tuning list, and ending a single-player mission as failed\n"
           "# or won (the result screens).\n"
           "ADVANCE_VAR       Control+Shift+F6\n"
           "INC_VAR           Control+Shift+F7\n"
           "DEC_VAR           Control+Shift+F8\n"
           "EXIT_SIM_FAIL     Control+Shift+F9\n"
           "EXIT_SIM_SUCCEED  Control+Shift+F10\n"
           "# The debug text screen: on and off, its pages and scrolling.\n"
           "MONO_DEBUG_TOGGLE      Shift+F5\n"
           "MONO_DEBUG_PREV_SCREEN Shift+F6\n"
           "MONO_DEBUG_NEXT_SCREEN Shift+F7\n"
           "MONO_DEBUG_PAGE_UP     Shift+F8\n"
           "MONO_DEBUG_PAGE_DOWN   Shift+F9\n"
           "# The terrain editor, with \"edit\" or \"startedit\" on the command line.\n"
           "TOGGLE_EDITMODE   Control+Shift+F5\n"
           "# With \"-edit\": the mission editor's map from above, and the arcade setting.\n"
           "TWO_D_VIEW        F6\n"
           "TOGGLE_ARCADE_MODE Control+Shift+F11\n";
}

// The readable name of every keyboard channel whose own name is not what its key cap says.
std::string KeyboardLabels() {
    // Each row is a keyboard channel name and the label the key-binding screen shows for it.
    static const char* const kLabels[][2] = {
        {"Esc", "ESC"},           {"One", "1"},
        {"Two", "2"},             {"Three", "3"},
        {"Four", "4"},            {"Five", "5"},
        {"Six", "6"},             {"Seven", "7"},
        {"Eight", "8"},           {"Nine", "9"},
        {"Zero", "0"},            {"Minus", "-"},
        {"Equal", "="},           {"Backspace", "BACKSPACE"},
        {"Tab", "TAB"},           {"LeftBracket", "["},
        {"RightBracket", "]"},    {"Enter", "ENTER"},
        {"LeftControl", "LEFT CTRL"}, {"Semicolon", ";"},
        {"Quote", "'"},           {"BackQuote", "`"},
        {"LeftShift", "LEFT SHIFT"}, {"BackSlash", "\\"},
        {"Comma", ","},           {"Period", "."},
        {"Slash", "/"},           {"RightShift", "RIGHT SHIFT"},
        {"GreyStar", "PAD *"},    {"LeftAlt", "LEFT ALT"},
        {"Space", "SPACE"},       {"CAPSLock", "CAPS LOCK"},
        {"NUMLock", "NUM LOCK"},  {"ScrollLock", "SCROLL LOCK"},
        {"Home", "PAD 7"},        {"UpArrow", "PAD 8"},
        {"PageUp", "PAD 9"},      {"GreyMinus", "PAD -"},
        {"LeftArrow", "PAD 4"},   {"Keypad5", "PAD 5"},
        {"RightArrow", "PAD 6"},  {"GreyPlus", "PAD +"},
        {"End", "PAD 1"},         {"DownArrow", "PAD 2"},
        {"PageDown", "PAD 3"},    {"Insert", "PAD 0"},
        {"Delete", "PAD ."},      {"KeypadEnter", "PAD ENTER"},
        {"LeftBackSlash", "\\"},  {"GreySlash", "PAD /"},
        {"GreyHome", "HOME"},     {"GreyUpArrow", "UP ARROW"},
        {"GreyPageUp", "PAGE UP"}, {"GreyLeftArrow", "LEFT ARROW"},
        {"GreyRightArrow", "RIGHT ARROW"}, {"GreyEnd", "END"},
        {"GreyDownArrow", "DOWN ARROW"}, {"GreyPageDown", "PAGE DOWN"},
        {"GreyInsert", "INSERT"}, {"GreyDelete", "DELETE"},
        {"RightCtrl", "RIGHT CTRL"}, {"RightAlt", "RIGHT ALT"},
    };
    std::string text;
    // Each pair becomes a line like "\t+ Esc {ESC}". The label sits in braces, so it may hold
    // spaces ("LEFT CTRL").
    for (const auto& label : kLabels) text += std::string("\t+ ") + label[0] + " {" + label[1] + "}\n";
    return text;
}

std::string LabelMapText() {
    // Each section opens with "name {" and closes with "}", like a binding block, but its entries
    // are "+ name {text}". The keyboard section's closing brace is added after KeyboardLabels,
    // whose lines carry none.
    return "# Screen texts by section and entry; an entry replaces the built-in English text.\n"
           "option_box {\n"
           "\t+ flat {FLAT}\n"
           "\t+ low_res {LOW RES}\n"
           "\t+ veryhard {VERY HARD}\n"
           "}\n"
           "# The joystick screen's list is narrower than the longest built-in names: these fit it.\n"
           "joystick {\n"
           "\t+ jstickc {Standard 4 button 2 axis with Hat}\n"
           "\t+ jsticke {Standard 4 button 3 axis with Hat}\n"
           "\t+ sidewpro {Sidewinder Pro, Force Feedback Pro}\n"
           "}\n"
           "# Key names as the key-binding screen shows them: the keypad's keys and the arrow\n"
           "# cluster's have names of their own, so the screen never shows an internal one.\n"
           "keyboard {\n" +
           KeyboardLabels() + "}\n";
}

// The other joystick maps the options offer: each steers and pitches with the first stick and
// fires with its first button; maps for sticks with four buttons give the others a use.
std::string JoystickMapText(const std::string& key) {
    // These three blocks are the same as in JoystickDefaultsText.
    std::vector<std::pair<std::string, std::vector<std::string>>> blocks = {
        {"steer", {"+ joystick1 HorizPos"}},
        {"pitch", {"- joystick1 VertPos"}},
        {"weapon_fire", {"+ joystick1 Button1"}},
    };
    // Every key but "jsticka" gets the three extra buttons, so jsticka's map has three blocks and
    // each of the other nine has six.
    if (key != "jsticka") {
        blocks.push_back({"weapon_cycle", {"+ joystick1 Button2"}});
        blocks.push_back({"jump", {"+ joystick1 Button3"}});
        blocks.push_back({"turbo", {"+ joystick1 Button4"}});
    }
    // The key appears only in the heading. The file's name and place come from WriteKeyMaps.
    return Blocks("# Joystick map \"" + key + "\": the first stick steers and pitches.\n\n", blocks);
}

const std::vector<std::string>& JoystickMapKeys() {
    // Built once on the first call, and the returned reference stays valid for the rest of the
    // run. Its order is the order in which WriteKeyMaps writes the joystick maps.
    static const std::vector<std::string> keys = {"jsticka", "jstickb", "jstickc", "jstickd", "jsticke",
                                                  "wingw",   "wingwex", "sidew",   "sidewpro", "xbox"};
    return keys;
}

namespace {

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    // Binary mode, so the bytes compare exactly with InputMapText() with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reads to the end. An empty file gives an empty string and true.
    bytes->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// "input.map" is also the name of the player's own key bindings: where the world's directory is
// a profile as well (the game run by hand in it, or the player's files an earlier version left
// there), the file may be the player's. It is replaced only while it is the one this tool wrote
// last (kept as "input.map.generated") or already holds the new text; else it stays as it is.
bool WriteWorldInputMap(const std::string& dir, std::string* error) {
    const std::string path = dir + "/input.map";
    const std::string text = InputMapText();
    std::string present, generated;
    // There are three cases. If the file exists and differs from the new text, it is replaced only
    // when the saved copy matches it byte for byte; otherwise a warning is printed and it is kept.
    // If it is missing or cannot be opened, present stays empty and the file is written. If it
    // already equals the text, nothing is written.
    if (ReadWholeFile(path, &present) && present != text) {
        if (ReadWholeFile(dir + "/" + kGeneratedInputMap, &generated) && generated == present) {
            if (!WriteTextFile(path, text, error)) return false;
        } else {
            std::fprintf(stderr,
                         "gvtool: %s is not the key map this tool wrote (the player's own bindings): left as it is\n",
                         path.c_str());
        }
    } else if (present != text && !WriteTextFile(path, text, error)) {
        return false;
    }
    // Reached whether input.map was replaced, kept or already current, so the saved copy holds the
    // newest InputMapText. A kept player's file therefore still fails to match it on the next run.
    return WriteTextFile(dir + "/" + kGeneratedInputMap, text, error);
}

}  // namespace

bool WriteKeyMaps(const std::string& dir, std::string* error) {
    // The joystick maps go into the tovak folder first. The loop returns at the first write that
    // fails, leaving the rest unwritten.
    for (const std::string& key : JoystickMapKeys())
        if (!WriteTextFile(dir + "/tovak/" + key + ".std", JoystickMapText(key), error)) return false;
    // && stops at the first failing write, so the files after it are not written and error holds
    // whatever that WriteTextFile call left there.
    return WriteWorldInputMap(dir, error) &&
           WriteTextFile(dir + "/tovak/keyboard.std", KeyboardDefaultsText(), error) &&
           WriteTextFile(dir + "/tovak/mouse.std", MouseDefaultsText(), error) &&
           WriteTextFile(dir + "/tovak/joystick.std", JoystickDefaultsText(), error) &&
           WriteTextFile(dir + "/gamekey.map", GameKeyMapText(), error) &&
           WriteTextFile(dir + "/label.map", LabelMapText(), error);
}

}  // namespace content
