/*
 * Implements the screen tint and the mission timer, builds every display element once in a fixed
 * order, and hands out the built instances. The tint gathers a one-frame white amount and a
 * decaying tinted level from Flash and AddLevel. Its Draw turns both into 0..224 parts and shows
 * them as a translucent rectangle on the hardware driver, or otherwise as a tinted copy of the
 * driver palette. The timer is set by MissionTimer_Start, ticks once a second in Update, and is
 * drawn only while Show has put it in its draw layers; Save, Load and Start keep a restored clock
 * listed. Each instance accessor calls Hud_CreateElements first, so asking for any one instance
 * builds them all.
 */
#include "interface/hudbasic.h"
#include "interface/lockdisplay.h"

#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/mappanel.h"
#include "interface/objectivepanel.h"

#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/seams/net.h"
#include "interface/gamekeys.h"
#include "interface/lensflare.h"
#include "interface/resourcepanel.h"
#include "render/d3dbatch.h"
#include "render/draw2d.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/view.h"

// ---- screen tint ----------------------------------------------------------------------------

namespace {

bool HardwareDriver() { return g_graphicDriver.driverKind == kDriverHardware; }

// One translucent rectangle over the view (colour 0xAARRGGBB) at the 2-D depth 0.1.
void FillOverView(uint32_t argb, int left, int top, int right, int bottom) {
    const float depth = OverlayDepth;
    OverlayDepth = 0.1f;
    D3D_FillRect(argb, float(left), float(top), float(right + 1), float(bottom + 1), true);
    OverlayDepth = depth;
}

// The palette through the brightness curve, shown.
void ShowPalette(uint8_t* rgb) {
    // A driver without an ApplyPalette entry shows nothing, though the gamma step has still
    // changed rgb in place.
    Palette_ApplyGamma(rgb, 0, 256, 0);
    if (g_graphicDriver.ApplyPalette) g_graphicDriver.ApplyPalette(&g_graphicDriver, rgb);
}

// 0 at or below 0, 224 above 1, else round(value x 224).
int Part(float value) {
    // For example 0.5 gives 112, and exactly 1 gives 224 through the rounding branch.
    if (value <= 0) return 0;
    if (value > 1) return 224;
    return static_cast<int>(std::lround(value * 224.0f));
}

}  // namespace

ScreenTint::ScreenTint() { PlaceLayers(); }

void ScreenTint::PlaceLayers() {
    // Priority 5 in both the update and the draw list of each layer 0..8; a second call adds a
    // second entry to every one of those lists.
    for (int layer = 0; layer <= 8; ++layer) SetLayer(layer, 5);
}

void ScreenTint::Start() {
    white = 0;
    level = 0;
}

void ScreenTint::Flash(float amount, float newRate, int red, int green, int blue) {
    // The level accumulates, so repeated flashes stack, while the rate and colour are replaced by
    // the latest call.
    level += amount;
    rate = newRate;
    colour[0] = static_cast<uint8_t>(red);
    colour[1] = static_cast<uint8_t>(green);
    colour[2] = static_cast<uint8_t>(blue);
}

// The white amount lasts a single frame, because Draw zeroes it after reading it.
void ScreenTint::AddLevel(float amount) { white += amount; }

void ScreenTint::Reset() {
    level = 0;
    rate = 0;
    colour[0] = colour[1] = colour[2] = 0;
}

// The two coverages combine as a + b - ab/255. For example, white 224 and tint 112 give 224 + 112
// - 98 = 238.
int ScreenTint_Alpha(int white, int tint) { return white + tint - white * tint / 255; }

void ScreenTint_TintPalette(uint8_t* rgb, int white, int tint, const uint8_t colour[3]) {
    // The 768 bytes are 256 RGB entries, and i % 3 picks the colour channel to move toward. White
    // moves each byte toward 255 by white/256 of the gap, so 0 with white 224 becomes 223. The
    // tint then moves it toward its colour by tint/256, and a negative gap truncates toward zero.
    for (int i = 0; i < 768; ++i) {
        int x = rgb[i];
        if (white > 0) x += ((255 - x) * white) / 256;
        if (tint > 0) x += ((colour[i % 3] - x) * tint) / 256;
        rgb[i] = static_cast<uint8_t>(x);
    }
}

void ScreenTint::Draw() {
    const float dt = Clock_GetFrameTime();
    const int w = Part(white);
    white = 0;  // a flash lasts one frame
    // The tint part is read before the decay, so a flash shows at full strength on its first
    // frame. Each frame then scales the level by (1 - dt x rate), and values under 0.01 drop to 0
    // so the fade ends.
    const int t = Part(level);
    if (level > 0) {
        level -= dt * level * rate;
        if (level < 0.01f) level = 0;
    }
    lastWhite = w;
    lastTint = t;
    if (HardwareDriver()) {
        // Nothing is drawn when both parts are 0 or when no view buffer exists.
        const int a = ScreenTint_Alpha(w, t);
        const GraphicBuffer* buffer = Hud_Context().buffer;
        if (a <= 0 || !buffer) return;
        uint32_t argb = uint32_t(a) << 24;
        for (int c = 0; c < 3; ++c) {
            // Each channel blends the tint colour with white in proportion to the two parts. With
            // no tint it is w x 255 / w = 255, plain white. Red lands in bits 16..23, green in
            // 8..15 and blue in 0..7.
            const int channel = (t * colour[c] + w * (255 - t)) / a;
            argb |= uint32_t(channel & 0xFF) << (16 - 8 * c);
        }
        FillOverView(argb, buffer->clipLeft, buffer->clipTop, buffer->clipRight, buffer->clipBottom);
        return;
    }
    // The palette is shown every frame, so a faded tint leaves the plain palette behind.
    uint8_t rgb[768];
    std::memcpy(rgb, g_graphicDriver.palette, sizeof rgb);
    ScreenTint_TintPalette(rgb, w, t, colour);
    ShowPalette(rgb);
}

// ---- mission timer --------------------------------------------------------------------------

namespace {
// These are the five layers the timer is drawn in while shown. Its update entries cover all of
// 0..8, so it ticks even where it is not drawn.
constexpr int kTimerDrawLayers[] = {0, 2, 1, 7, 3};
}

MissionTimer::MissionTimer() { PlaceLayers(); }

void MissionTimer::PlaceLayers() {
    // Only the update lists are filled, at priority 0; the draw entries come and go with Show and
    // Hide.
    for (int layer = 0; layer <= 8; ++layer) AddToUpdateLayer(layer, 0);
}

void MissionTimer::Init() {
    labelSprite = Sprite_Find("Mission Time");
    digitSprites[0] = Sprite_Find("bignum_G.0");
    digitSprites[1] = Sprite_Find("bignum_Y.0");
    digitSprites[2] = Sprite_Find("bignum_R.0");
    // A timer still shown from a mission whose teardown never ran would be listed twice at its
    // next show: leave the draw lists first.
    for (int layer : kTimerDrawLayers) RemoveFromLayer(layer);
    frac = 0;
    timer = 0;
    // With INT32_MIN thresholds, a countdown stays green for any time above INT32_MIN.
    warn = alert = INT32_MIN;
    countdown = 1;
    active = 0;
    show = 0;
}

void MissionTimer::Show() {
    // The show flag guards against a second insertion, because AddToLayer adds a duplicate entry
    // on each call.
    if (show) return;
    show = 1;
    for (int layer : kTimerDrawLayers) AddToLayer(layer, 0);
}

void MissionTimer::Hide() {
    if (!show) return;
    show = 0;
    for (int layer : kTimerDrawLayers) RemoveFromLayer(layer);
}

// Load may restore show as 1 after Init removed the draw entries, so a shown timer has to be
// inserted again here.
void MissionTimer::Start() {
    if (!show) return;
    // A loaded game: list the restored clock again.
    show = 0;
    Show();
}

void MissionTimer::End() {
    active = 0;
    Hide();
}

void MissionTimer::Update(float dt) {
    if (!active) return;
    // The remainder counts down the current second, and at most one second is ticked per call. For
    // example, frac 0.3 with dt 0.5 gives -0.2, which becomes 0.8 while the timer moves one
    // second.
    frac -= dt;
    if (frac >= 0) return;
    frac += 1.0f;
    if (countdown) {
        timer -= 1;
        if (timer == 0) active = 0;  // stops on 0; a start at 0 or below runs on
    } else {
        timer += 1;
    }
}

bool MissionTimer::Save(FILE* stream) const {
    // The && chain stops at the first failed write; Load reads the same names in the same order.
    return Field_WriteFloat(stream, &frac, sizeof frac, "frac") &&
           Field_WriteLong(stream, &timer, sizeof timer, "timer") &&
           Field_WriteLong(stream, &warn, sizeof warn, "warn") &&
           Field_WriteLong(stream, &alert, sizeof alert, "alert") &&
           Field_WriteBool(stream, &countdown, sizeof countdown, "countdown") &&
           Field_WriteBool(stream, &active, sizeof active, "active") &&
           Field_WriteBool(stream, &show, sizeof show, "show");
}

bool MissionTimer::Load() {
    const bool ok = Field_ReadFloat("frac", &frac, sizeof frac) && Field_ReadLong("timer", &timer, sizeof timer) &&
                    Field_ReadLong("warn", &warn, sizeof warn) && Field_ReadLong("alert", &alert, sizeof alert) &&
                    Field_ReadBool("countdown", &countdown, sizeof countdown) &&
                    Field_ReadBool("active", &active, sizeof active) && Field_ReadBool("show", &show, sizeof show);
    // A damaged remainder would move the clock a second every frame: keep it within one second.
    if (!(frac >= 0.0f)) frac = 0.0f;
    if (frac > 1.0f) frac = 1.0f;
    return ok;
}

int MissionTimer::ColourSet() const {
    // For example, warn 60, alert 10 and 30 seconds left give 1, yellow; counting up reverses the
    // comparisons.
    if (countdown) return timer > warn ? 0 : timer > alert ? 1 : 2;
    return timer < warn ? 0 : timer < alert ? 1 : 2;
}

void MissionTimer::Digits(int out[4]) const {
    const int32_t t = timer;
    // Non-positive times show 00:00. 754 seconds gives 1, 2, 3, 4, that is 12:34, and the minutes
    // are taken modulo 60.
    if (t <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = (t / 600) % 6;
    out[1] = (t / 60) % 10;
    out[2] = (t / 10) % 6;
    out[3] = t % 10;
}

void MissionTimer::Draw() {
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!buffer) return;
    const int base = digitSprites[ColourSet()];
    int digits[4];
    Digits(digits);
    const int screenWidth = Graphic_ClipWidth(buffer);
    int g = 0, h = 0, c = 0, ch = 0, m = 0, mh = 0;
    Sprite_GetSize(base, &g, &h);
    Sprite_GetSize(base + 10, &c, &ch);
    Sprite_GetSize(labelSprite, &m, &mh);
    // The row is c + 4g + 9 wide: digits at x and x+g+2, the +10 sprite at x+2g+4, then two digits
    // 3 and 5 pixels further on. x centres that width.
    const int x = (screenWidth - c - 4 * g - 9) / 2;
    if (screenWidth > 400) {
        const float depth = OverlayDepth;
        // The background box is drawn only on screens wider than 400, at the overlay depth raised
        // by 0.01.
        OverlayDepth = depth + 0.01f;
        Graphic_FillRect(buffer, x - 2, 8, x + c + 4 * g + 11, h + 22, 0, 0);
        OverlayDepth = depth;
    }
    Sprite_Draw(buffer, labelSprite, (screenWidth - m) / 2, 10, 1);
    Sprite_Draw(buffer, base + digits[0], x, 20, 4);
    Sprite_Draw(buffer, base + digits[1], x + g + 2, 20, 4);
    const int xc = x + 2 * g + 4;
    // The +10 sprite is drawn twice, centred at a quarter and at three quarters of the digit
    // height.
    Sprite_Draw(buffer, base + 10, xc, 20 + h / 4, 4 | kSpriteCentreY);
    Sprite_Draw(buffer, base + 10, xc, 20 + 3 * h / 4, 4 | kSpriteCentreY);
    Sprite_Draw(buffer, base + digits[2], xc + c + 3, 20, 4);
    Sprite_Draw(buffer, base + digits[3], xc + c + g + 5, 20, 4);
}

// ---- the instances --------------------------------------------------------------------------

namespace {
// These stay null until Hud_CreateElements has run, and g_timer also tells whether the elements
// exist.
MissionTimer* g_timer = nullptr;
ScreenTint* g_tint = nullptr;
LensFlare* g_flare = nullptr;
// Optional makers; a null one leaves its element out of the order.
void (*g_tuningListMaker)() = nullptr;
void (*g_terrainEditorMaker)() = nullptr;
void (*g_missionEditorMaker)() = nullptr;
}  // namespace

void Hud_SetTuningListMaker(void (*make)()) { g_tuningListMaker = make; }
void Hud_SetTerrainEditorMaker(void (*make)()) { g_terrainEditorMaker = make; }
void Hud_SetMissionEditorMaker(void (*make)()) { g_missionEditorMaker = make; }

void Hud_CreateElements() {
    if (g_timer) return;
    // The display-element table's order: radar and markers, the timer, the tint, the command
    // menu, the terrain editor, the objectives panel, the developer tools' tuning list, the map,
    // the command cursor, the mission editor, the counters, the cockpit gauges and the scope, then
    // the lens flare.
    CombatHud_CreateFirst();
    // These statics are built on the first call. Each HudElement constructor registers its
    // element, so this construction order is the order that the Init, Start and End passes follow.
    static MissionTimer timer;
    static ScreenTint tint;
    static ResourcePanel counters;
    g_timer = &timer;
    g_tint = &tint;
    CommandMenu_Create();
    if (g_terrainEditorMaker) g_terrainEditorMaker();
    ObjectivePanel_Create();
    if (g_tuningListMaker) g_tuningListMaker();
    MapPanel_Create();
    CommandCursor_Create();
    if (g_missionEditorMaker) g_missionEditorMaker();
    ResourcePanel_Register(&counters);
    CombatHud_CreateLast();
    static LensFlare flare;
    g_flare = &flare;
    LockDisplay_Instance();
}

MissionTimer& MissionTimer_Instance() {
    // Each accessor builds the elements first, so the pointer it dereferences is set.
    Hud_CreateElements();
    return *g_timer;
}
ScreenTint& ScreenTint_Instance() {
    Hud_CreateElements();
    return *g_tint;
}
LensFlare& LensFlare_Instance() {
    Hud_CreateElements();
    return *g_flare;
}

void ScreenTint_Flash(float amount, float rate, int red, int green, int blue) {
    ScreenTint_Instance().Flash(amount, rate, red, green, blue);
}

void MissionTimer_Start(int32_t seconds, int32_t warn, int32_t alert) {
    MissionTimer& t = MissionTimer_Instance();
    t.timer = seconds;
    // A remainder of 1 gives the first second in full before the first tick. For example,
    // Start(90, 30, 10) counts down from 90, turns yellow at 30 and red at 10, and stops at 0.
    t.frac = 1.0f;
    t.warn = warn;
    t.alert = alert;
    t.countdown = 1;
    t.active = 1;
    t.Show();
}
void MissionTimer_Show() { MissionTimer_Instance().Show(); }
void MissionTimer_Hide() { MissionTimer_Instance().Hide(); }
void MissionTimer_Toggle() {
    // Only in a network game without a time limit (its first game setting 0 or less).
    if (!Seam_Net().isNetworkGame() || GameKey_Actions().firstGameSetting() > 0) return;
    MissionTimer& t = MissionTimer_Instance();
    if (t.show)
        t.Hide();
    else
        t.Show();
}

bool MissionTimer_Save(FILE* stream) { return MissionTimer_Instance().Save(stream); }
bool MissionTimer_Load() { return MissionTimer_Instance().Load(); }

void HudBasic_Reset() {
    // The resource panel is reset even before the elements exist; everything after the guard runs
    // only once they were built.
    ResourcePanel_Reset();
    if (!g_timer) return;
    // The layers were emptied: back to how the program starts.
    g_timer->Init();
    g_timer->PlaceLayers();
    g_tint->Reset();
    g_tint->Start();
    g_tint->PlaceLayers();
    for (int& sprite : g_flare->sprites) sprite = 0;
    g_flare->PlaceLayers();
}
