/*
 * Keeps a column of debug value lines, draws them in grey on the HUD buffer, and holds the text
 * cursor and ground-drawing helpers that the unit AI's debug hooks call. DebugValues_Begin must
 * run first on each frame. It takes the grey index, line pitch and target from the palette and HUD
 * context, and it clears the kept lines. Each DebugValues_* call then formats one line, draws it
 * one pitch below the previous line and keeps its text for DebugValues_Lines. DebugText_Print
 * moves a shared cursor in the HUD context and remembers the last line printed.
 * DebugValues_InstallSeam points the AI's print, line and circle hooks at these functions, and
 * DebugValues_Reset returns each of the file's globals to its start value.
 */
#include "tools/debugvalues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ai/unitservices.h"
#include "interface/hudelement.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/palette.h"
#include "platform/statereset.h"

namespace {

// The pitch, line count and target buffer. The count goes up even when nothing is drawn, so screen
// positions stay in step with g_lines.
DebugValueColumn g_column;
// The text of each line formatted since the last Begin, kept whether or not it was drawn.
std::vector<std::string> g_lines;
// The text of the latest DebugText_Print. A null text is stored as empty.
std::string g_lastPrinted;
int g_greyColour = 0;
// Not owned. Both ground-drawing helpers need it and do nothing while it is null.
const DebugProjection* g_projection = nullptr;

// Lines are formatted into a buffer of kDebugLineMax + 1 bytes: a longer line is cut there.
using LineBuffer = char[kDebugLineMax + 1];

// The line goes at y = pitch * count + kDebugValueTop, so with a pitch of 12 the third line (count
// 2) sits 24 pixels below the first. Without a font or a target the line is only counted and kept.
void DrawValueLine(const LineBuffer line) {
    BitmapFont* font = Hud_Context().textFont;
    if (font && g_column.target) {
        Font_SetColor(font, g_greyColour);
        Font_DrawText(font, g_column.target, kDebugValueX, g_column.pitch * g_column.count + kDebugValueTop, line);
    }
    ++g_column.count;
    g_lines.emplace_back(line);
}

// The AI's colours are 0xRRGGBB; the screen wants the nearest palette index.
int PaletteIndexOf(uint32_t rgb) {
    // Each 8-bit channel is scaled to 0..1: 0x80FF00 gives 128/255, 1 and 0 for red, green and
    // blue.
    return Palette_FindNearest(static_cast<float>(rgb >> 16 & 0xFF) / 255.0f,
                               static_cast<float>(rgb >> 8 & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f);
}

}  // namespace

float DebugValues_HelloValue = 1.0f;

const DebugValueColumn& DebugValues_Column() { return g_column; }
const std::vector<std::string>& DebugValues_Lines() { return g_lines; }

void DebugValues_Begin() {
    // The line functions read the colour, pitch and target taken here and do not look them up
    // again.
    g_greyColour = Palette_FindNearest(0.6f, 0.6f, 0.6f);
    const BitmapFont* font = Hud_Context().textFont;
    // Four pixels of spacing go on top of the font height. With no font the pitch is 4, so lines
    // still step down.
    g_column.pitch = (font ? font->height : 0) + 4;
    g_column.count = 0;
    g_column.target = Hud_Context().buffer;
    g_lines.clear();
}

void DebugValues_Float(const char* name, float value) {
    LineBuffer line;
    // Formats "name: value". A null name prints as empty, and snprintf cuts anything past
    // kDebugLineMax.
    std::snprintf(line, sizeof line, "%s: %f", name ? name : "", static_cast<double>(value));
    DrawValueLine(line);
}

void DebugValues_Int(const char* name, int value) {
    LineBuffer line;
    std::snprintf(line, sizeof line, "%s: %d", name ? name : "", value);
    DrawValueLine(line);
}

void DebugValues_Text(const char* name, const char* text) {
    LineBuffer line;
    std::snprintf(line, sizeof line, "%s: %s", name ? name : "", text ? text : "");
    DrawValueLine(line);
}

void DebugValues_Vector(const char* name, float x, float y, float z) {
    LineBuffer line;
    std::snprintf(line, sizeof line, "%s: (%f,%f,%f)", name ? name : "", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(z));
    DrawValueLine(line);
}

void DebugValues_Hello() {
    // Restarting the column makes the hello line the first line, until more lines are added.
    DebugValues_Begin();
    DebugValues_Float("Hello", DebugValues_HelloValue);
}

void DebugText_SetCursor(int x, int y) {
    Hud_Context().textX = x;
    Hud_Context().textY = y;
}

int DebugText_Print(const char* text, int textColour, int fillColour) {
    HudContext& context = Hud_Context();
    // bottom starts at the cursor y, so with neither a buffer nor a font the cursor moves down by
    // only 2.
    int right = 0, bottom = context.textY;
    if (context.buffer) {
        Hud_DrawTextLine(context.buffer, context.textX, context.textY, &right, &bottom, text ? text : "",
                         context.textFont, textColour, fillColour);
    } else if (context.textFont) {
        // No view to draw into: the cursor still moves as if the line had been drawn.
        int width = 0, height = 0;
        Font_MeasureText(context.textFont, text ? text : "", &width, &height);
        bottom = context.textY + height;
    }
    // The return value and the new cursor are both the bottom of the drawn or measured text plus
    // 2.
    context.textY = bottom + 2;
    g_lastPrinted = text ? text : "";
    return context.textY;
}

const std::string& DebugText_LastLine() { return g_lastPrinted; }
void DebugText_ForgetLast() { g_lastPrinted.clear(); }

void DebugText_SetProjection(const DebugProjection* projection) { g_projection = projection; }
const DebugProjection* DebugText_Projection() { return g_projection; }

void DebugText_DrawMarker(const float a[2], const float b[2], int colour) {
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!g_projection || !buffer) return;
    int ax = 0, ay = 0, bx = 0, by = 0;
    // Both ends must project onto the screen. If either end fails, nothing is drawn.
    if (!g_projection->GroundToScreen(a[0], a[1], &ax, &ay) || !g_projection->GroundToScreen(b[0], b[1], &bx, &by))
        return;
    Graphic_DrawLine(buffer, ax, ay, bx, by, colour, 0);
}

void DebugText_DrawBar(const float point[2], float radius, int colour) {
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!g_projection || !buffer) return;
    int cx = 0, cy = 0, ex = 0, ey = 0;
    // The radius is projected through a second point, radius along ground x. The screen x distance
    // between the two points becomes the circle's radius in pixels.
    if (!g_projection->GroundToScreen(point[0], point[1], &cx, &cy) ||
        !g_projection->GroundToScreen(point[0] + radius, point[1], &ex, &ey))
        return;
    Graphic_DrawCircle(buffer, cx, cy, std::abs(ex - cx), 24, colour, 0);
}

void DebugValues_InstallSeam() {
    UnitAiServices& s = UnitAi_Services();
    // State dumps print white over no background, one line under the other.
    s.debugPrint = [](const char* line) { DebugText_Print(line, Palette_FindNearest(1.0f, 1.0f, 1.0f), -1); };
    s.debugLine = [](const Vector& from, const Vector& to, uint32_t colour) {
        // The AI's 3D vectors are laid on the ground by keeping x and z and dropping y.
        const float a[2] = {from.x, from.z}, b[2] = {to.x, to.z};
        DebugText_DrawMarker(a, b, PaletteIndexOf(colour));
    };
    s.debugCircle = [](const Vector& centre, float radius, uint32_t colour) {
        const float at[2] = {centre.x, centre.z};
        DebugText_DrawBar(at, radius, PaletteIndexOf(colour));
    };
}

void DebugValues_Reset() {
    // Also restores the hello value to 1 and drops the projection, so a reset run starts with
    // nothing to draw on the ground.
    g_column = DebugValueColumn{};
    g_lines.clear();
    g_lastPrinted.clear();
    g_greyColour = 0;
    g_projection = nullptr;
    DebugValues_HelloValue = 1.0f;
}
GV_STATE_RESET(State, DebugValues_Reset);
