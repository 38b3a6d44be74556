/*
 * Builds the graphics, audio, play and joystick option dialogs on the shared OptionScreen base.
 * Each choice row is a right-aligned label, an option box and an arrow button whose click steps
 * the box and writes the value straight into the player-definition record at a fixed offset.
 * Sliders write the record through their store callbacks on mouse-down. The back button writes the
 * record to storage and closes. read_video_mode fills the resolution list from the display-mode
 * table for the renderer kind held in the 3D-card byte. The Run functions open each dialog from
 * its template with a proc that passes messages to Shell_ScreenProc for the screen's class.
 */
#include "shell/optionscreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/audiosys.h"
#include "audio/radiovoice.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/debug.h"
#include "core/playerdef.h"
#include "interface/inputmap.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "render/d3dtextures.h"
#include "render/graphicdriver.h"
#include "shell/hubmenus.h"
#include "shell/optionscreens_internal.h"
#include "shell/shellbitmap.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"

namespace {

uint8_t* Record() { return PlayerDef_Record(); }
// StoreByte keeps only the low 8 bits, while StoreInt writes all 32 bits through Bytes_SetU32.
void StoreByte(int offset, int value) { Record()[offset] = static_cast<uint8_t>(value); }
void StoreInt(int offset, int32_t value) { Bytes_SetU32(Record() + offset, static_cast<uint32_t>(value)); }

// The option-box text of the key (loaded when the screen opens), the key itself without one.
const char* OptionText(const char* key) {
    OptionLabel* labels = OptionBox_Labels();
    for (int i = 0; i < kOptionLabelCount; ++i)
        if (std::strcmp(labels[i].key, key) == 0) return labels[i].text;
    return key;
}

// The two-entry off/on list shared by the toggle rows; its values are stored as 0 and 1.
const OptionScreen::Choice kOffOn{{"off", 0}, {"on", 1}};

}  // namespace

// ---- the common option screen -----------------------------------------------------------------

OptionScreen::OptionScreen(WindowHandle d, const char* pictureName, const char* sectionName)
    : ShellScreen(d, pictureName, sectionName) {
    // Labels are loaded in the base constructor, which runs before the derived constructors add
    // their rows, so OptionText finds them.
    OptionBox_LoadLabels();
}

OptionScreen::~OptionScreen() = default;

void OptionScreen::AddBackButton(const char* key, const char* english) {
    // The record is written before the dialog closes, so every change made on the screen is kept.
    AddButton(kBackButton, key, english, [this] {
        PlayerDef_Write();
        Close();
    });
}

void OptionScreen::AddRowLabel(const char* key, const char* english, int y) {
    // The label spans x 135 to 285, ending just left of the arrow at 292 and the box at 351.
    ShellText* label = AddLabel(key, english, 135, y, 150, 19);
    label->format = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
}

ShellOptionBox* OptionScreen::AddChoice(const char* key, const char* english, int y, Choice entries,
                                        std::function<void(ShellOptionBox*)> step) {
    AddRowLabel(key, english, y);
    auto box = std::make_unique<ShellOptionBox>(dialog, 0, 351, y, 70, 19);
    ShellOptionBox* raw = box.get();
    int index = 0;
    // Entries keep the order given, each with localized text and its stored value.
    for (const auto& [text, value] : entries) raw->SetEntry(index++, OptionText(text), value);
    // The arrow button's click runs the row's step with the box; ArrowOf finds it later through
    // the row.
    ShellButton* arrow = AddButton({0, 159, 160, 292, y, 57, 17, {}}, key, nullptr,
                                   [raw, step = std::move(step)] { step(raw); });
    arrow->SetSounds(kOptionRollOverSound, kOptionClickSound);
    rows.push_back(Row{std::move(box), arrow});
    return raw;
}

ShellOptionBox* OptionScreen::AddByteChoice(const char* key, const char* english, int y, Choice entries, int offset) {
    // The value Next returns is written to the record byte, and the box opens on the value the
    // byte holds now.
    ShellOptionBox* box = AddChoice(key, english, y, entries, [offset](ShellOptionBox* b) { StoreByte(offset, b->Next()); });
    box->SelectValue(Record()[offset]);
    return box;
}

// The result is null for a box that is not one of this screen's rows.
ShellButton* OptionScreen::ArrowOf(const ShellOptionBox* box) const {
    for (const Row& row : rows)
        if (row.box.get() == box) return row.arrow;
    return nullptr;
}

ShellSlider* OptionScreen::AddSlider(int x, int y, int steps, int position, std::function<void(int)> store) {
    auto slider = std::make_unique<ShellSlider>(dialog, nullptr, 270, x, y, 214, 38, 27, 0);
    slider->SetSteps(steps);
    // The starting position is clamped to 0 through steps; for example, a stored 12 on a 10-step
    // slider shows 10.
    slider->position = std::clamp(position, 0, steps);
    ShellSlider* raw = slider.get();
    sliders.push_back(Slider{std::move(slider), std::move(store)});
    return raw;
}

void OptionScreen::Paint() {
    ShellScreen::Paint();
    for (Row& row : rows) row.box->Refresh();
    for (Slider& s : sliders) s.widget->Redraw();
}

void OptionScreen::MouseDown(int x, int y) {
    ShellScreen::MouseDown(x, y);
    // Only the first slider whose Click returns a position of 0 or more stores it, so one click
    // changes at most one slider.
    for (Slider& s : sliders) {
        const int position = s.widget->Click(x, y);
        if (position >= 0) {
            s.store(position);
            break;
        }
    }
}

// ---- the resolution list ----------------------------------------------------------------------

int read_video_mode(ShellOptionBox* box, bool rebuild) {
    // Available modes from index 1 are counted, with word2 equal to 1 marking a hardware mode.
    int software = 0, hardware = 0;
    for (int i = 1; i < kDisplayModeCount; ++i) {
        if (!DisplayMode[i].available) continue;
        if (DisplayMode[i].word2 == 1) ++hardware;
        else ++software;
    }
    int kind;
    // With the card byte set, hardware modes are preferred and the byte is cleared when there are
    // none. Without it, software modes are preferred and the byte is set when there are none.
    // Either way the kind chosen has at least one mode.
    if (Record()[kPlayerDefOffCard] != 0) {
        kind = hardware > 0 ? 1 : 0;
        if (hardware == 0 && software == 0) {
            Error_Fatal("Gravenholt (read_video_mode) no res modes found!");
            return 0;
        }
        if (kind == 0) StoreByte(kPlayerDefOffCard, 0);
    } else {
        kind = software > 0 ? 0 : 1;
        if (hardware == 0 && software == 0) {
            Error_Fatal("Gravenholt (read_video_mode) no res modes found!");
            return 0;
        }
        if (kind == 1) StoreByte(kPlayerDefOffCard, 1);
    }
    box->Clear();
    int index = 0;
    for (int i = 1; i < kDisplayModeCount; ++i) {
        const DisplayModeEntry& mode = DisplayMode[i];
        // Only modes of the chosen kind are listed; each entry's value is its display-mode index.
        if (!mode.available || (mode.word2 == 1 ? 1 : 0) != kind) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", int(mode.width), int(mode.height));
        box->SetEntry(index++, text, i);
    }
    // On a rebuild the first mode is selected and stored. Because the chosen kind has a mode,
    // entries[0] exists.
    if (rebuild) {
        StoreByte(kPlayerDefOffResolution, box->entries[0].value);
        box->Select(0);
        return 1;
    }
    // The stored mode is selected when listed; otherwise the first entry is selected and stored,
    // and the result is 0.
    const int stored = Record()[kPlayerDefOffResolution];
    for (int i = 0; i < box->count; ++i)
        if (box->entries[i].value == stored) {
            box->Select(i);
            return 1;
        }
    box->Select(0);
    StoreByte(kPlayerDefOffResolution, box->entries[0].value);
    return 0;
}

namespace {

// ---- graphics options (121) -------------------------------------------------------------------

class GraphicOptions : public OptionScreen {
public:
    GraphicOptions(WindowHandle d, LParam) : OptionScreen(d, "bitmap\\goptions.bmp", "graphic_options") {
        AddBackButton("back", "BACK");
        // Shadow detail offers only off and on, so a larger stored value is lowered to 1.
        if (Record()[kPlayerDefOffShadowDetail] > 1) StoreByte(kPlayerDefOffShadowDetail, 1);
        card = AddChoice("hardware", "3D CARD", 71, kOffOn, [this](ShellOptionBox* b) { SwitchCard(b); });
        card->SelectValue(Record()[kPlayerDefOffCard]);
        resolution = AddChoice("screen_resolution", "SCREEN RESOLUTION", 111, {},
                               [](ShellOptionBox* b) { StoreByte(kPlayerDefOffResolution, b->Next()); });
        // read_video_mode may flip the card byte, so the card box is selected again after it.
        read_video_mode(resolution, false);
        card->SelectValue(Record()[kPlayerDefOffCard]);
        AddRowLabel("monitor_brightness", "MONITOR BRIGHTNESS", 150);
        AddSlider(288, 139, 10, Record()[kPlayerDefOffBrightness], [](int position) {
            StoreByte(kPlayerDefOffBrightness, position);
            TexMgr_ReleaseAll();
        });
        lineSkip = AddByteChoice("line_skip", "LINE SKIP", 191, kOffOn, kPlayerDefOffLineSkip);
        AddByteChoice("sky_detail", "SKY DETAIL", 231, {{"flat", 0}, {"smooth", 1}, {"textured", 2}, {"full", 3}},
                      kPlayerDefOffSkyDetail);
        AddByteChoice("terrain_detail", "TERRAIN DETAIL", 270,
                      {{"flat", 0}, {"smooth", 1}, {"low_res", 2}, {"hi_res", 3}}, kPlayerDefOffTerrainDetail);
        AddByteChoice("object_detail", "OBJECT DETAIL", 310,
                      {{"flat", 0}, {"mixed", 1}, {"textured", 2}, {"hi_res", 3}}, kPlayerDefOffObjectDetail);
        AddByteChoice("cockpit_detail", "COCKPIT DETAIL", 351, {{"off", 0}, {"solid", 1}, {"textured", 2}},
                      kPlayerDefOffCockpitDetail);
        AddByteChoice("shadow_detail", "SHADOW DETAIL", 392, kOffOn, kPlayerDefOffShadowDetail);
        // The restart notice is created hidden and appears only after the 3D card setting changes.
        message = AddLabel("message", "Exit and Restart the game for changes to take effect.", 158, 16, 335, 25);
        // The sentence is wider than its label in one line of the screen's font: it wraps into
        // two lines of the shell's smaller size, which together fit the label's height.
        const ShellFontState& fonts = Shell_FontState();
        message->SetFont(fonts.face, fonts.size2);
        message->format = DT_CENTER | DT_WORDBREAK | DT_NOCLIP;
        message->Hide(false);
        // The line-skip rule is applied when the screen opens, as well as after each card change.
        LineSkipRule();
    }

    // The card is stored first, then the resolution list is rebuilt for that card with its first
    // mode selected. The card box is selected again because the rebuild may have reversed the
    // choice.
    void SwitchCard(ShellOptionBox* b) {
        StoreByte(kPlayerDefOffCard, b->Next());
        resolution->Clear();
        read_video_mode(resolution, true);
        b->SelectValue(Record()[kPlayerDefOffCard]);
        message->Show(true);
        LineSkipRule();
    }
    // The hardware renderer draws every line: line skip is off while the 3D card is on.
    void LineSkipRule() {
        ShellButton* arrow = ArrowOf(lineSkip);
        if (Record()[kPlayerDefOffCard] != 0) {
            StoreByte(kPlayerDefOffLineSkip, 0);
            lineSkip->SelectValue(0);
            arrow->Disable();
        } else {
            arrow->Enable();
        }
    }

    ShellOptionBox* card = nullptr;
    ShellOptionBox* resolution = nullptr;
    ShellOptionBox* lineSkip = nullptr;
    ShellText* message = nullptr;
};

// ---- audio options (124) ----------------------------------------------------------------------

void ApplyVolumes() {
    const uint8_t* r = Record();
    // The three volume bytes are passed together, so changing any one slider reapplies all three.
    AudioSys_SetVolumes(r[kPlayerDefOffMusicVolume], r[kPlayerDefOffEffectsVolume], r[kPlayerDefOffVoiceVolume]);
}

class AudioOptions : public OptionScreen {
public:
    AudioOptions(WindowHandle d, LParam) : OptionScreen(d, "bitmap\\aoptions.bmp", "audio_options") {
        AddBackButton("back", "BACK");
        AddRowLabel("music_volume", "MUSIC VOLUME", 71);
        AddSlider(288, 60, 10, Record()[kPlayerDefOffMusicVolume], [](int position) {
            StoreByte(kPlayerDefOffMusicVolume, position);
            ApplyVolumes();
        });
        PreviewSlider("effects_volume", "EFFECTS VOLUME", 111, kPlayerDefOffEffectsVolume, Sound_PlayEffectsSample);
        PreviewSlider("voice_volume", "VOICE VOLUME", 150, kPlayerDefOffVoiceVolume, Sound_PlayVoiceSample);
        // Each step stores the count and applies it at once as the maximum number of 3-D sounds.
        ShellOptionBox* channels = AddChoice("sound_channels", "SOUND CHANNELS", 191,
                                             {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}},
                                             [](ShellOptionBox* b) {
                                                 const int count = b->Next();
                                                 StoreByte(kPlayerDefOffChannels, count);
                                                 AudioSys_SetMax3DSounds(count);
                                             });
        // The stored count is clamped to 1 through 8 and lowered by one to give the entry index; a
        // stored 4 selects entry 3, "4".
        channels->Select(PlayerDef_ClampedByte(kPlayerDefOffChannels, 1, 8) - 1);
        AddByteChoice("stereo_sound", "STEREO SOUND", 231, kOffOn, kPlayerDefOffStereo);
    }

    // The effects and voice sliders play their sample at the new volume instead of a click.
    void PreviewSlider(const char* key, const char* english, int labelY, int offset,
                       void (*preview)(int level)) {
        AddRowLabel(key, english, labelY);
        // The slider sits 11 pixels above its label row; after storing, it reapplies volumes,
        // plays the preview at the new level and updates the sound system.
        AddSlider(288, labelY - 11, 10, Record()[offset], [offset, preview](int position) {
            StoreByte(offset, position);
            ApplyVolumes();
            preview(position);
            AudioSys_Update(0);
        })->clickSound = false;
    }
};

// ---- play options (125) -----------------------------------------------------------------------

uint32_t Flags() { return Bytes_U32(Record() + kPlayerDefOffFlags); }

class PlayOptions : public OptionScreen {
public:
    // The dialog parameter is kept as inMission.
    PlayOptions(WindowHandle d, LParam parameter) : OptionScreen(d, "bitmap\\poptions.bmp", "play_options"), inMission(parameter) {
        AddBackButton("back", "BACK");
        // The record's difficulty is the running game's: a change applies to the mission under way.
        AddChoice("game_difficulty", "GAME DIFFICULTY", 111,
                  {{"veryeasy", 0}, {"easy", 1}, {"med", 2}, {"hard", 3}, {"veryhard", 4}},
                  [](ShellOptionBox* b) { StoreInt(kPlayerDefOffDifficulty, b->Next()); })
            ->Select(PlayerDef_ClampedInt(kPlayerDefOffDifficulty, 0, 4));
        Flag("special_item_trigger", "SPECIAL ITEM TRIGGER", 150, 0x400);
        Flag("automatic_leveling", "AUTOMATIC LEVELING", 191, 0x010);
        Flag("target_lead_position", "TARGET LEAD POSITION", 231, 0x020);
        Flag("reverse_mouse", "REVERSE MOUSE (UP//DOWN)", 270, 0x040);
        AddRowLabel("mouse_sensitivity", "MOUSE SENSITIVITY", 310);
        // Sensitivity is clamped to 0 through 6 for display, and each change applies the mouse
        // speed at once.
        AddSlider(289, 299, 6, PlayerDef_ClampedInt(kPlayerDefOffMouseSensitivity, 0, 6), [](int position) {
            StoreInt(kPlayerDefOffMouseSensitivity, position);
            Shell_SetMouseSpeed(position);
        });
        Flag("strategy_help", "STRATEGY HELP", 351, 0x080);
    }

    // The step flips the bit with XOR and advances the two-entry box, so the bit and the box stay
    // in step. The box opens on "on" when the bit is set. For example, bit 0x020 on flags 0x030
    // leaves 0x010.
    void Flag(const char* key, const char* english, int y, uint32_t bit) {
        AddChoice(key, english, y, kOffOn, [bit](ShellOptionBox* b) {
            Bytes_SetU32(Record() + kPlayerDefOffFlags, Flags() ^ bit);
            b->Next();
        })->Select((Flags() & bit) ? 1 : 0);
    }

    LParam inMission = 0;
};

// ---- joystick options (272) -------------------------------------------------------------------

class JoystickOptions : public OptionScreen {
public:
    JoystickOptions(WindowHandle d, LParam) : OptionScreen(d, "bitmap\\poptions.bmp", "joystick") {
        // The back caption comes from the "missions" labels, with "BACK" when the lookup finds
        // none.
        char back[kLabelMaxChars + 1] = "BACK";
        LabelMap_GetLabel("missions", "back", back);
        AddBackButton("back", back);
        AddLabel("select", "Select Joystick Map file", 195, 55, 250, 30);
        AddRowLabel("sensitivity", "JOYSTICK SENSITIVITY", 310);
        AddSlider(288, 299, 10, PlayerDef_ClampedInt(kPlayerDefOffJoystickSensitivity, 0, 10),
                  [](int position) { StoreInt(kPlayerDefOffJoystickSensitivity, position); });
        // The archive-list control serves as the joystick map list: it is moved, shown, and given
        // its own font, which the destructor deletes.
        const WindowHandle list = Plat_GetDlgItem(dialog, kControlArchiveList);
        Plat_MoveWindow(list, 180, 100, 280, 200);
        Plat_ShowWindow(list, SW_SHOW);
        const ShellFontState& fonts = Shell_FontState();
        font = Shell_CreateFont(fonts.face, fonts.size1, 2);
        if (font) Plat_SendMessage(list, WM_SETFONT, WParam(font), 0);
        Plat_SendMessage(list, LB_SETITEMHEIGHT, 0, 16);
        JoystickMapEntry* maps = Shell_JoystickMaps();
        for (int i = 0; i < kJoystickMapCount; ++i) {
            // Each row starts as the map's own text, truncated to the label size; a label found
            // under the map's file name replaces it.
            char text[kLabelMaxChars + 1] = {};
            std::strncpy(text, maps[i].text, kLabelMaxChars);
            LabelMap_GetLabel("joystick", maps[i].file, text);
            Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(text));
        }
        const int32_t stored = Bytes_I32(Record() + kPlayerDefOffJoystickMap);
        // A stored index outside the map table is reset to 0 before it is used as the list
        // selection.
        if (stored < 0 || stored >= kJoystickMapCount) StoreInt(kPlayerDefOffJoystickMap, 0);
        Plat_SendMessage(list, LB_SETCURSEL, WParam(Bytes_I32(Record() + kPlayerDefOffJoystickMap)), 0);
        Shell_CopyJoystickMapName();
    }

    ~JoystickOptions() override {
        if (font) Plat_DeleteObject(font);
    }

    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        // WM_COMMAND carries the control id in the low word and the notification code in the high
        // word. Only a selection change in the map list is handled here.
        if (message == WM_COMMAND && (wParam & 0xFFFF) == WParam(kControlArchiveList) &&
            ((wParam >> 16) & 0xFFFF) == LBN_SELCHANGE) {
            const LResult index = Plat_SendDlgItemMessage(dialog, kControlArchiveList, LB_GETCURSEL, 0, 0);
            // The map index is stored only when the list returns a valid row.
            if (index >= 0 && index < kJoystickMapCount) {
                StoreInt(kPlayerDefOffJoystickMap, int32_t(index));
                Shell_CopyJoystickMapName();
                // A new map may name a device the player has since plugged in: ask again.
                InputMap_ForgetDisabledDevices();
            }
            return true;
        }
        // The list's rows are owner-drawn here; every other message goes to the base screen.
        if (message == WM_DRAWITEM) {
            DrawItem(*reinterpret_cast<const PlatDrawItem*>(lParam));
            return true;
        }
        return OptionScreen::Handle(message, wParam, lParam);
    }

    void Paint() override {
        OptionScreen::Paint();
        if (const PlatDC dc = Plat_GetDC(dialog)) {
            // After the base paint, the band from x 130 to 508 and y 343 to 373 is filled black.
            Plat_FillRect(dc, PlatRect{130, 343, 508, 373}, Plat_GetStockObject(BLACK_BRUSH));
            Plat_ReleaseDC(dialog, dc);
        }
    }

    // As the mission lists: their row ground (the selected line dark green in a frame), text
    // from x 5.
    static void DrawItem(const PlatDrawItem& item) {
        // Nothing is drawn for a negative item id or a missing device context.
        if (item.itemId < 0 || !item.dc) return;
        Shell_DrawRowGround(&item);
        // A negative text length means the row has no text, and the row is drawn with an empty
        // string.
        const std::string text = Plat_SendMessage(item.item, LB_GETTEXTLEN, WParam(item.itemId), 0) >= 0
                                     ? ListText(item.item, item.itemId)
                                     : std::string();
        Plat_SetBkMode(item.dc, TRANSPARENT);
        Plat_SetTextColor(item.dc, kShellGreen);
        PlatRect textRect{item.rect.left + 5, item.rect.top, item.rect.right, item.rect.bottom};
        Plat_DrawText(item.dc, text.c_str(), -1, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    static std::string ListText(WindowHandle list, int index) {
        // The buffer holds up to kLabelMaxChars characters plus the terminator.
        char text[kLabelMaxChars + 1] = {};
        Plat_SendMessage(list, LB_GETTEXT, WParam(index), reinterpret_cast<LParam>(text));
        return text;
    }

    PlatGdiObj font = 0;
};

}  // namespace

LResult Shell_GraphicOptionsProc(WindowHandle d, uint32_t m, WParam w, LParam l) {
    return Shell_ScreenProc<GraphicOptions>(d, m, w, l);
}
LResult Shell_AudioOptionsProc(WindowHandle d, uint32_t m, WParam w, LParam l) {
    return Shell_ScreenProc<AudioOptions>(d, m, w, l);
}
LResult Shell_PlayOptionsProc(WindowHandle d, uint32_t m, WParam w, LParam l) {
    return Shell_ScreenProc<PlayOptions>(d, m, w, l);
}
LResult Shell_JoystickOptionsProc(WindowHandle d, uint32_t m, WParam w, LParam l) {
    // The list's rows below the last entry stay black like the screen.
    if (m == WM_CTLCOLORLISTBOX) return LResult(Plat_GetStockObject(BLACK_BRUSH));
    return Shell_ScreenProc<JoystickOptions>(d, m, w, l);
}

int32_t Shell_RunGraphicOptions() {
    // Each Run function opens its dialog modally, owned by the main window. Only the play options
    // pass a parameter, inMission, through to the screen.
    return Shell_RunDialog(nullptr, kTemplateGraphicOptions, App_Globals().mainWindow, Shell_GraphicOptionsProc, 0);
}
int32_t Shell_RunAudioOptions() {
    return Shell_RunDialog(nullptr, kTemplateAudioOptions, App_Globals().mainWindow, Shell_AudioOptionsProc, 0);
}
int32_t Shell_RunPlayOptions(LParam inMission) {
    return Shell_RunDialog(nullptr, kTemplatePlayOptions, App_Globals().mainWindow, Shell_PlayOptionsProc, inMission);
}
int32_t Shell_RunJoystickOptions() {
    return Shell_RunDialog(nullptr, kTemplateJoystickOptions, App_Globals().mainWindow, Shell_JoystickOptionsProc, 0);
}

