/*
 * Picks and draws the loading picture for the mission about to load and starts its briefing
 * narration. It also keeps the file-scope state behind the shell background, the shell font and
 * the shell's sound samples. Shell_PlaySound locks a sample's cache bytes and records them in
 * g_held. Shell_ReleaseEndedSamples, which runs at the start of every play, and
 * Shell_ReleaseSample unlock those bytes again. Loading_Reset unlocks every held sample, frees the
 * background and font, and restores the recorded picture and narration names.
 */
#include "shell/loading.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audiosys.h"
#include "core/app.h"
#include "core/filecache.h"
#include "core/sysprobe.h"
#include "interface/inputmap.h"
#include "net/netglobals.h"
#include "platform/dialog.h"
#include "shell/shellbitmap.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"
#include "platform/statereset.h"

namespace {

constexpr const char* kAmer = "bitmap\\amerload.bmp";
constexpr const char* kSvt = "bitmap\\svtload.bmp";

// Each entry is a picture path, a player side and a mission index. Loading_ChoosePicture returns
// the first entry matching both. Entries 0 to 2 also serve as fallbacks. For example, side 1
// mission 2 gives entry 5 (mload) and side 2 mission 3 gives entry 23 (kSvt).
const LoadingPicture kPictures[kLoadingPictureCount] = {
    {kAmer, 0, 0}, {kAmer, 0, 0}, {kSvt, 0, 0},
    {"bitmap\\emload.bmp", 1, 0}, {kAmer, 1, 1}, {"bitmap\\mload.bmp", 1, 2}, {kAmer, 1, 3}, {kAmer, 1, 4},
    {"bitmap\\vload.bmp", 1, 5}, {kAmer, 1, 6}, {kAmer, 1, 7}, {"bitmap\\iload.bmp", 1, 8}, {kAmer, 1, 9},
    {"bitmap\\eload.bmp", 1, 10}, {kAmer, 1, 11}, {"bitmap\\tload.bmp", 1, 12}, {kAmer, 1, 13}, {kAmer, 1, 14},
    {"bitmap\\aload.bmp", 1, 15}, {kAmer, 1, 16},
    {"bitmap\\vload.bmp", 2, 0}, {kSvt, 2, 1}, {"bitmap\\iload.bmp", 2, 2}, {kSvt, 2, 3},
    {"bitmap\\tload.bmp", 2, 4}, {kSvt, 2, 5}, {kSvt, 2, 6}, {kSvt, 2, 7},
};

// Both names are kept only so Loading_LastPicture and Loading_LastNarration can report them;
// "none" means no narration started.
char g_lastPicture[256] = "";
char g_lastNarration[256] = "none";

ShellBitmap* g_background = nullptr;
PlatGdiObj g_font = 0;

// One locked sample: the playing address and the cache name needed to unlock it.
struct Held {
    const void* data;
    char name[64];
};
std::vector<Held> g_held;

}  // namespace

// The checks run in order: a saved game gives entry 0, and old mission mode gives entry 2 on side
// 2 and entry 1 otherwise. Failing a table match, side 3 gives entry 1 and every other side gives
// entry 0. For example, side 2 mission 9 has no entry and falls back to 0.
int Loading_ChoosePicture() {
    const ShellState& s = Shell_State();
    if (s.loadingSavedGame) return 0;
    if (s.oldMissionMode) return s.playerSide == 2 ? 2 : 1;
    for (int i = 0; i < kLoadingPictureCount; ++i)
        if (kPictures[i].side == s.playerSide && kPictures[i].index == s.missionIndex) return i;
    return s.playerSide == 3 ? 1 : 0;
}

int Loading_ShowScreen() {
    ShellState& s = Shell_State();
    const WindowHandle main = App_Globals().mainWindow;
    Plat_InvalidateRect(main, nullptr, false);
    const LoadingPicture& chosen = kPictures[Loading_ChoosePicture()];
    // The path is recorded even when no device context is available and nothing is drawn.
    std::snprintf(g_lastPicture, sizeof g_lastPicture, "%s", chosen.picture);
    if (const PlatDC dc = Plat_GetDC(main)) {
        // The bitmap is drawn at 0,0 and lives only for this block.
        const ShellBitmap picture(chosen.picture, 0, 0);
        picture.Draw(dc);
        Plat_ReleaseDC(main, dc);
        // The window shows it now: the mission's first frame replaces it once loaded.
        Plat_CanvasPresent(main);
    }
    std::snprintf(g_lastNarration, sizeof g_lastNarration, "none");
    // Narration plays only for side 1 in the current mission mode, outside saved games and network
    // games. The saved-game flag must still be set here, so it is cleared only afterwards.
    if (s.playerSide == 1 && !s.oldMissionMode && !s.loadingSavedGame && !Net_IsNetworkGame()) {
        int count = 0;
        const MissionEntry* series = Shell_MissionTable(1, &count);
        // The index is bounds-checked against the side 1 mission table, and the briefing text
        // "NULL" means the mission has no narration.
        if (s.missionIndex >= 0 && s.missionIndex < count && std::strcmp(series[s.missionIndex].briefing, "NULL") != 0) {
            const char* wave = series[s.missionIndex].briefing;
            Shell_RememberVoice(Shell_PlaySound(wave, 100, 0, -1));
            // The name is recorded only when a voice handle was actually kept, so a missing sound
            // file leaves "none".
            if (Shell_Voice()) std::snprintf(g_lastNarration, sizeof g_lastNarration, "%s", wave);
        }
    }
    // Clearing the flag lets the next load choose its picture by mission again.
    s.loadingSavedGame = false;
    return 1;
}

const char* Loading_LastPicture() { return g_lastPicture; }
const char* Loading_LastNarration() { return g_lastNarration; }

// ---- background ----------------------------------------------------------------------------

void Shell_LoadBackground(PlatDC) {
    // The old bitmap is deleted first, so repeated loads replace it without keeping two.
    delete g_background;
    g_background = new ShellBitmap("bitmap\\backgrnd.bmp", 0, 0);
}

void Shell_FreeBackground() {
    delete g_background;
    g_background = nullptr;
    Shell_FreeBackdrop();
}

void Shell_DrawBackground() {
    const WindowHandle main = App_Globals().mainWindow;
    // This does nothing until a background is loaded and the main window exists.
    if (!g_background || !main) return;
    if (const PlatDC dc = Plat_GetDC(main)) {
        g_background->Draw(dc);
        Plat_ReleaseDC(main, dc);
    }
}

bool Shell_HasBackground() { return g_background != nullptr; }

// ---- sounds --------------------------------------------------------------------------------

const void* Shell_PlaySound(const char* name, int volume, int pan, int) {
    // Pruning ended samples first keeps g_held from growing with every play.
    Shell_ReleaseEndedSamples();
    const void* data = Cache_UseItem(name);
    // A missing cache item plays nothing and holds nothing.
    if (!data) return nullptr;
    Sound_PlayData(data, Cache_GetItemSize(name), -1.0f, float(volume), float(pan));
    AudioSys_Update(0);
    // The bytes stay locked while they play: a purge must not take them from under the sound,
    // nor may a reused address come to stand for another sample.
    Held held{data, {}};
    std::snprintf(held.name, sizeof held.name, "%s", name);
    g_held.push_back(held);
    return data;
}

void Shell_ReleaseEndedSamples() {
    // The index advances only past kept entries, because erase moves the next entry into slot i.
    for (size_t i = 0; i < g_held.size();) {
        if (Sound_IsPlayingData(g_held[i].data)) {
            ++i;
            continue;
        }
        Cache_UnlockItem(g_held[i].name);
        g_held.erase(g_held.begin() + std::ptrdiff_t(i));
    }
}

// This stops the sample if it is still playing, then unlocks and removes the first held entry with
// this address.
void Shell_ReleaseSample(const void* sample) {
    if (!sample) return;
    if (Sound_IsPlayingData(sample)) Sound_StopData(sample);
    for (size_t i = 0; i < g_held.size(); ++i)
        if (g_held[i].data == sample) {
            Cache_UnlockItem(g_held[i].name);
            g_held.erase(g_held.begin() + std::ptrdiff_t(i));
            return;
        }
}

// Any previous music is stopped first; the result is 1 even when the file was not found.
int Shell_PlayMusicSample(const char* name) {
    Shell_StopMusicSample();
    Shell_RememberMusic(Shell_PlaySound(name, 100, 0, -1));
    return 1;
}

// ---- fonts ---------------------------------------------------------------------------------

int Shell_SetupFont(WindowHandle window) {
    const int dpi = Shell_GetScreenDpi();
    // When the language is not Japanese and the screen is at 96 dpi, no font is set. Otherwise the
    // shell font goes to the window and the screen dpi is returned.
    if (!Lang_IsJapanese() && dpi == 96) return 96;
    if (!window) return dpi;
    if (const PlatGdiObj font = Shell_MakeFont()) Plat_SendMessage(window, WM_SETFONT, WParam(font), 1);
    return dpi;
}

// The settings are reloaded on every call, but the font is created only while g_font is 0, so
// later setting changes take effect only after Loading_Reset deletes it.
PlatGdiObj Shell_MakeFont() {
    Shell_LoadFontSettings();
    if (!g_font) {
        const ShellFontState& font = Shell_FontState();
        g_font = Shell_CreateFont(font.face, font.size1, 2);
    }
    return g_font;
}

void Shell_ApplyFont(WindowHandle dialog) {
    Shell_SetupFont(dialog);
    // The font is applied to the dialog itself and then to each of its child windows.
    for (WindowHandle child : Plat_GetChildren(dialog)) Shell_SetupFont(child);
}

PlatGdiObj Shell_Font() { return g_font; }

int Shell_ShowButtonHelp(ShellButton* button, ShellText* label, const char* english, const char* key) {
    if (!button || !label) return 0;
    char text[256];
    // The localized text from the "multi_help" section is used when the key finds one; otherwise
    // the English text is used, or an empty string when that is null.
    if (!key || !LabelMap_GetLabel("multi_help", key, text)) std::snprintf(text, sizeof text, "%s", english ? english : "");
    // State 1 shows the text, rewriting the label only when its text differs or it is hidden.
    // State 0 blanks the label to "NULL" only if it still shows this button's text, so another
    // button's help is left alone.
    if (button->state == 1) {
        if (std::strcmp(label->text, text) != 0 || !label->visible) {
            label->SetText(text);
            label->Show(true);
        }
        return 1;
    }
    if (button->state == 0 && label->visible && std::strcmp(label->text, text) == 0) label->SetText("NULL");
    return 0;
}

PlatGdiObj Shell_DrawPicture(WindowHandle window, const char* name) {
    uint8_t palette[1024];
    ShellBitmapHeader header;
    std::vector<uint8_t> bits;
    // The file is first read only to check that it is readable; the ShellBitmap below loads the
    // picture for drawing.
    if (!name || !Read_Shell_Bitmap(name, palette, &header, &bits)) return 0;
    const ShellBitmap picture(name, 0, 0);
    const PlatDC like = Plat_GetDC(window);
    if (!like) return 0;
    // The bitmap matches the window's display format and the picture's size.
    const PlatGdiObj bitmap = Plat_CreateCompatibleBitmap(like, picture.Width(), picture.Height());
    const PlatDC memory = Plat_CreateCompatibleDC(like);
    if (bitmap && memory) {
        // The previous object is selected back before the memory context is deleted, leaving the
        // bitmap free for the caller to own.
        const PlatGdiObj old = Plat_SelectObject(memory, bitmap);
        picture.Draw(memory);
        Plat_SelectObject(memory, old);
    }
    if (memory) Plat_DeleteDC(memory);
    Plat_ReleaseDC(window, like);
    return bitmap;
}

void Loading_Reset() {
    // Every held sample is unlocked before the list is emptied, so no cache item stays locked
    // after a reset.
    for (const Held& held : g_held) Cache_UnlockItem(held.name);
    g_held.clear();
    delete g_background;
    g_background = nullptr;
    if (g_font) Plat_DeleteObject(g_font);
    g_font = 0;
    std::snprintf(g_lastPicture, sizeof g_lastPicture, "%s", "");
    std::snprintf(g_lastNarration, sizeof g_lastNarration, "none");
}
GV_STATE_RESET(State, Loading_Reset);
