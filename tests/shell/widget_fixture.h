// A headless window with one 640 x 480 dialog over a scratch data root, the tiny font registered
// as the shell's face and hand-built BMP files; the widgets' sounds, where a test puts them in the
// data, are heard on the headless mixer.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audiosys.h"
#include "core/filecache.h"
#include "core/seams/cockpit.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/system.h"
#include "platform/tiny_font.h"
#include "shell/shellbitmap.h"
#include "shell/shellwidgets.h"
#include "sound_writer.h"
#include "support/data_root_fixture.h"

namespace widgets_test {

// A tone of the seconds, as a sound file's bytes in an archive record.
inline std::string ToneFile(float seconds) {
    const std::vector<uint8_t> wave =
        content::WaveBytes(std::vector<float>(size_t(seconds * 11025.0f), 0.25f), 11025, 16);
    return std::string(wave.begin(), wave.end());
}

// Opens the sound layer on the headless mixer, its listener at the origin.
inline void OpenAudio() {
    Seam_Cockpit().cameraPosition = [](Vector* out) {
        *out = Vector{0, 0, 0};
        return true;
    };
    ASSERT_EQ(AudioSys_Init(0), 1);
}

// The in-memory sounds playing now by file name (the bytes a sound plays are its file's in the
// cache), in the mixer's order.
inline std::vector<std::string> PlayingFiles() {
    std::vector<std::string> names;
    for (const SoundInstance* i = AudioSys_First(); i; i = i->next)
        if (!(i->state & kSoundStateFreed) && (i->state & kSoundStateInMemory))
            if (const char* name = Cache_GetItemName(i->data)) names.push_back(name);
    return names;
}

// The in-memory sounds playing now, by file name in order of name: what a player hears of the
// widgets (each plays its file once; a long tone keeps playing while the test looks).
inline std::vector<std::string> Heard() {
    std::vector<std::string> names = PlayingFiles();
    std::sort(names.begin(), names.end());
    return names;
}
// Every sound stops: what is heard after this is new.
inline void Quiet() { AudioSys_StopAll(); }
// The widgets' own sounds as records of the data (ten-second tones), for the tests that hear them.
inline std::vector<content::ArchiveRecord> WidgetSoundFiles() {
    std::vector<content::ArchiveRecord> records;
    for (const char* name : {"cornron.wav", "cornrclk.wav", "cfigon.wav", "cfigclk.wav", "arrowclk.wav"})
        records.push_back(content::ArchiveRecord{name, ToneFile(10.0f), false, 0});
    return records;
}

// A list box's rows as it holds them.
inline std::vector<std::string> ListRows(WindowHandle list) {
    std::vector<std::string> rows;
    const LResult count = Plat_SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < count; ++i) {
        char text[256] = {};
        Plat_SendMessage(list, LB_GETTEXT, WParam(i), reinterpret_cast<LParam>(text));
        rows.push_back(text);
    }
    return rows;
}

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The two headers of a BMP: file header (its data offset as given) and info header.
inline std::vector<uint8_t> BmpHeaders(int32_t width, int32_t height, int bitCount, uint32_t dataOffset = 54) {
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, 0);  // the file size: not read
    Put32(out, 0);
    Put32(out, dataOffset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bitCount));
    for (int i = 0; i < 6; ++i) Put32(out, 0);
    return out;
}

// A 24-bit picture of 0x00RRGGBB words, top row first.
inline std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out = BmpHeaders(width, height, 24);
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    for (int row = height - 1; row >= 0; --row) {
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixels[size_t(row) * size_t(width) + size_t(x)];
            line[size_t(x) * 3] = uint8_t(c);
            line[size_t(x) * 3 + 1] = uint8_t(c >> 8);
            line[size_t(x) * 3 + 2] = uint8_t(c >> 16);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// 0x00RRGGBB to the drawing layer's 0x00BBGGRR.
constexpr PlatColour Colour(uint32_t rgb) { return Plat_RGB(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }

class WidgetTest : public DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(1000);
        ASSERT_TRUE(Plat_RegisterFont(TinyFont("Arial", 3)));
        ASSERT_TRUE(Plat_RegisterClass("WidgetTestMain", MainProc));
        main = Plat_CreateWindow("WidgetTestMain", "widgets", 640, 480);
        ASSERT_NE(main, 0u);
        Plat_ShowWindow(main, SW_SHOW);
        ASSERT_TRUE(Plat_RegisterDialogTemplate(700, PlatDialogTemplate{}));
        dialog = Plat_CreateDialogParam(700, main, DialogProc, 0);
        ASSERT_NE(dialog, 0u);
        Plat_ShowWindow(dialog, SW_SHOW);
        Plat_DialogFlush();
    }
    void TearDown() override {
        Shell_FreeBackdrop();
        if (Plat_IsWindow(main)) Plat_DestroyWindow(main);
        Plat_ClearMessages();
        Plat_DialogReset();
        Plat_DrawReset();
        Plat_UseRealClock();
        Plat_Shutdown();
        DataRootTest::TearDown();
    }
    static LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
        return Plat_DefWindowProc(window, message, wParam, lParam);
    }
    static LResult DialogProc(WindowHandle, uint32_t message, WParam, LParam) {
        if (message == WM_CTLCOLORDLG) return LResult(Plat_GetStockObject(BLACK_BRUSH));
        return 0;
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(root + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A resource picture "res<id>.bmp".
    void WriteResource(int id, int width, int height, const std::vector<uint32_t>& pixels) {
        WriteFile("res" + std::to_string(id) + ".bmp", Bmp24(width, height, pixels));
    }
    // Fills the dialog with the colour and takes it as the backdrop.
    void SolidBackdrop(PlatColour colour) {
        const PlatDC dc = Plat_GetDC(dialog);
        const PlatGdiObj brush = Plat_CreateSolidBrush(colour);
        Plat_FillRect(dc, PlatRect{0, 0, 640, 480}, brush);
        Plat_DeleteObject(brush);
        Plat_ReleaseDC(dialog, dc);
        Shell_CaptureBackdrop(dialog, nullptr);
    }
    // Paints a rectangle of the dialog without touching the backdrop.
    void Paint(const PlatRect& rect, PlatColour colour) {
        const PlatDC dc = Plat_GetDC(dialog);
        const PlatGdiObj brush = Plat_CreateSolidBrush(colour);
        Plat_FillRect(dc, rect, brush);
        Plat_DeleteObject(brush);
        Plat_ReleaseDC(dialog, dc);
    }
    PlatColour At(int x, int y) const { return Plat_CanvasPixels(main)[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; }
    // How many pixels of the rectangle have the colour.
    int CountIn(const PlatRect& r, PlatColour colour) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += At(x, y) == colour;
        return n;
    }

    WindowHandle main = 0;
    WindowHandle dialog = 0;
};

}  // namespace widgets_test
