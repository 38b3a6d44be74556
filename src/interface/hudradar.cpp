// The radar: a small tilted view around the player's craft with a dot relief of the terrain,
// blips with height stalks, own-unit icons, compass letters and the camera's field of view.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudelement.h"
#include "interface/hudcolors.h"
#include "missions/scriptmission.h"
#include "platform/clock.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/graphicdriver.h"
#include "render/sprite.h"

namespace {

constexpr float kTilt = 0.5235988f;  // 30 degrees

const char* const kIconNames[8] = {"circ_O", "circ_D", "circ_U", "circ_B", "circ_R", "circ_F", "circ_A", "circ_C"};
// Team slot ranges of the icons, in the order above.
const int kIconSlots[8][2] = {{5, 14}, {15, 24}, {25, 34}, {35, 44}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
// For each ping frame, the row of HudShadeTable that Start uses to shade the green of that frame.
const int kPingLevels[14] = {3, 9, 8, 7, 6, 5, 4, 3, 3, 3, 3, 3, 3, 3};

// The frame's screen: the display's drawing buffer once a step has set it, else the driver's.
GraphicBuffer* Screen() {
    if (Hud_Context().buffer) return Hud_Context().buffer;
    return Graphic_IsValid(&g_graphicDriver.screen) ? &g_graphicDriver.screen : nullptr;
}

bool RadarOn() { return Hud_IsOn() && GameKey_RadarShown(); }

// The frame loop's average milliseconds per frame.
float AverageFrameMs() {
    const float rate = Clock_GetFrameRate();
    // A rate of 0 or below gives 0 ms, which Radar_IntervalFor treats as fast.
    return rate > 0.0f ? 1000.0f / rate : 0.0f;
}

}  // namespace

// The refresh interval in milliseconds, with a dead band. An average over 56 ms (fewer than about
// 18 frames a second) refreshes every 200 ms, and one under 40 ms refreshes every frame. Anything
// from 40 to 56 keeps the current interval, so it does not flip back and forth near a single
// threshold.
uint32_t Radar_IntervalFor(float averageMs, uint32_t current) {
    if (averageMs > 56.0f) return 200;
    if (averageMs < 40.0f) return 0;
    return current;
}

Radar::Radar() { PlaceLayers(); }

void Radar::PlaceLayers() {
    // Update and draw lists of five layers at priority 2; RadarInThisView relies on these draw
    // entries.
    for (int layer : {0, 2, 1, 7, 3}) SetLayer(layer, 2);
}

void Radar::Layout(int H) {
    // The layout is computed as for a screen at most 480 rows high. H 768 gives c 480, radius 110
    // and centre (120, 688). H 240 halves everything: radius 55, centre (60, 200).
    const int c = std::min(H, 480);
    radius = c * 110 / 480;
    centreX = c * 120 / 480;
    centreY = H - c * 80 / 480;
    frameDx = -112 * c / 480;
    frameDy = -46 * c / 480;
}

void Radar::Init() {
    frameLeft = Sprite_Find("radar_left");
    frameRight = Sprite_Find("radar_right");
    frame5 = Sprite_Find("radar5");
    frame6 = Sprite_Find("radar6");
    for (int i = 0; i < 8; ++i) icons[i] = Sprite_Find(kIconNames[i]);
    for (int i = 0; i < 10; ++i) {
        char name[24];
        // Index i holds the digit (i + 1) % 10, so numbers[0] is the "1" sprite and numbers[9] the
        // "0" sprite.
        std::snprintf(name, sizeof name, "circ_%d", (i + 1) % 10);
        numbers[i] = Sprite_Find(name);
    }
    for (int i = 0; i < 14; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "ping.%d", i);
        pings[i] = Sprite_Find(name);
    }
    const char* const letters[4] = {"compas_E", "compas_N", "compas_W", "compas_S"};
    for (int i = 0; i < 4; ++i) compass[i] = Sprite_Find(letters[i]);
    ping = 0;
    // lastGrowl starts far in the past so the first hit on an own object sounds. The interval
    // starts at 200 ms until Update measures the frame rate.
    lastGrowl = -1e30f;
    interval = 200;
    lastRefresh = 0;
    relief.clear();
    reliefPending = 0;
}

void Radar::Start() {
    GraphicBuffer* buffer = Screen();
    Layout(buffer ? Graphic_ClipHeight(buffer) : 480);
    colours[0] = HudColors.red;
    colours[1] = HudColors.white;
    colours[2] = HudColors.yellow;
    colours[3] = HudColors.green;
    colours[4] = HudColors.red;
    colours[5] = HudColors.grey6;
    // Each ping frame's colour is the player's green taken through that frame's shade row.
    for (int i = 0; i < 14; ++i) pingColour[i] = HudShadeTable[kPingLevels[i]][HudColors.green & 0xFF];
}

void Radar::BuildFrame(const Vector& front) {
    // The heading comes from the horizontal part of front; a vertical or zero front falls back to
    // +z.
    float fx = front.x, fz = front.z;
    const float length = std::sqrt(fx * fx + fz * fz);
    if (length > 1e-6f) {
        fx /= length;
        fz /= length;
    } else {
        fx = 0.0f, fz = 1.0f;
    }
    // rows[0] is the horizontal right. rows[1] and rows[2] are up and forward, tipped by kTilt
    // about that right axis, so the radar looks down at 30 degrees. The three rows stay
    // orthonormal.
    const float c = std::cos(kTilt), s = std::sin(kTilt);
    rows[0] = Vector{fz, 0.0f, -fx};
    rows[1] = Vector{fx * s, c, fz * s};
    rows[2] = Vector{fx * c, -s, fz * c};
}

Vector Radar::ToRadar(const DVector& world) const {
    // Offsets are taken in double before the rotation, so large world coordinates keep their
    // precision. The result has x to the right, y up and z as depth.
    const double dx = world.x - position.x, dy = world.y - position.y, dz = world.z - position.z;
    return Vector{float(dx * rows[0].x + dy * rows[0].y + dz * rows[0].z), float(dx * rows[1].x + dy * rows[1].y + dz * rows[1].z),
                  float(dx * rows[2].x + dy * rows[2].y + dz * rows[2].z)};
}

HudScreenPoint Radar::Project(const Vector& p) const {
    // A perspective from an eye 2000 units behind the centre: at depth 0, a point range away lands
    // radius pixels from the centre. With radius 110, range 500, x 250 and depth 0, s is 0.22, so
    // the point is 55 pixels right. y is negated because screen rows grow downward.
    const float s = float(radius) * 2000.0f / ((p.z + 2000.0f) * range);
    return HudScreenPoint{centreX + int(std::lround(s * p.x)), centreY - int(std::lround(s * p.y))};
}

void Radar::Update(float dt) {
    if (!RadarOn()) return;
    player = GameObject_GetUser();
    if (!player) return;
    // A ping request plays the sound and starts the ping at frame 14. It falls 20 frames a second,
    // so it runs for 0.7 seconds.
    if (CombatHud_TakePingRequest(player)) {
        CombatHud_PlaySound("ping.wav");
        ping = 14.0f;
    }
    ping = std::max(0.0f, ping - 20.0f * dt);
    interval = Radar_IntervalFor(AverageFrameMs(), interval);
    const uint32_t now = Plat_Milliseconds();
    // The difference is unsigned, so a wrap of the millisecond counter does not stall refreshes.
    // Between refreshes the last relief is marked to be drawn again.
    if (now - lastRefresh < interval) {
        reliefPending = 1;
        return;
    }
    lastRefresh = now;
    range = CombatHud_RadarRange(player);
    rangeSq = range * range;
    team = player->team;
    position = DVector{player->pos.x, player->pos.y, player->pos.z};
    // A craft without an entity is treated as facing +z.
    BuildFrame(player->entity ? player->entity->local.front : Vector{0, 0, 1});
    // The relief is only marked stale here; Relief rebuilds it lazily when the sweep draws.
    relief.clear();
    reliefPending = 1;
    // A craft without a positive range shows no radar.
    if (!(range > 0.0f)) {
        reliefStale = false;
        return;
    }
    GraphicBuffer* buffer = Screen();
    // Without a buffer, the relief bottom is the radar's lower edge.
    reliefBottom = buffer ? Graphic_ClipHeight(buffer) - 1 : centreY + radius;
    reliefStale = true;
}

const std::vector<Radar::Point>& Radar::Relief() {
    if (!reliefStale) return relief;
    reliefStale = false;
    // Every other 10-unit cell is sampled, giving a 20-unit grid. & ~1 rounds the start down to an
    // even index, negatives included, so the grid stays fixed as the craft moves. For example, x
    // 1234 with range 100 gives i0 = 113 & ~1 = 112 and i1 = 133, so columns 112..132 are taken in
    // steps of 2.
    const int i0 = int(std::floor((position.x - range) / 10.0)) & ~1, i1 = int(std::floor((position.x + range) / 10.0));
    const int k0 = int(std::floor((position.z - range) / 10.0)) & ~1, k1 = int(std::floor((position.z + range) / 10.0));
    relief.reserve(kRadarReliefMax);
    for (int k = k0; k <= k1; k += 2) {
        for (int i = i0; i <= i1; i += 2) {
            const double wx = i * 10.0, wz = k * 10.0;
            const double dx = wx - position.x, dz = wz - position.z;
            if (dx * dx + dz * dz > rangeSq) continue;
            const Vector p = ToRadar(DVector{wx, double(CombatHud_CellHeight(i, k)), wz});
            // Points at or behind the eye plane are skipped, since their projection would divide
            // by zero or flip.
            if (!(p.z + 2000.0f > 0.0f)) continue;
            HudScreenPoint q = Project(p);
            // Points are clamped to reliefBottom, and their screen coordinates are stored as
            // 16-bit values.
            q.y = std::min(q.y, reliefBottom);
            relief.push_back(Point{int16_t(q.x), int16_t(q.y)});
            // The relief holds a bounded number of points; a long range stops filling there.
            if (relief.size() >= size_t(kRadarReliefMax)) return relief;
        }
    }
    return relief;
}

void Radar::Draw() {
    if (!RadarOn()) return;
    GraphicBuffer* buffer = Screen();
    // Both are cleared before any check, so drawn and chevrons describe this frame alone.
    drawn.clear();
    chevrons = 0;
    player = GameObject_GetUser();
    if (!buffer || !player || !(range > 0.0f)) return;
    RenderView* view = Camera_MainView();
    // Field of view.
    if (view) {
        const Matrix& m = view->viewMatrix;
        // Forward and right are built from the z and x components of the view matrix's axes. Each
        // edge of the field of view is forward turned by half the view angle to either side, drawn
        // from the centre out to the range.
        const Vector f{m.right.z, m.up.z, m.front.z}, r{m.right.x, m.up.x, m.front.x};
        const float half = view->fieldOfView / 2.0f, c = std::cos(half), sn = std::sin(half);
        for (int side : {-1, 1}) {
            const Vector d{f.x * c + side * r.x * sn, f.y * c + side * r.y * sn, f.z * c + side * r.z * sn};
            const HudScreenPoint q = Project(ToRadar(
                DVector{position.x + d.x * range, position.y + d.y * range, position.z + d.z * range}));
            Graphic_DrawLine(buffer, centreX, centreY, q.x, q.y, 10, 4);
        }
    }
    // Compass letters.
    const double dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The letters sit at range along +x, +z, -x and -z, at the player's height.
    for (int i = 0; i < 4; ++i) {
        const HudScreenPoint q =
            Project(ToRadar(DVector{position.x + dirs[i][0] * range, position.y, position.z + dirs[i][1] * range}));
        CombatHud_DrawSprite(buffer, compass[i], q.x, q.y, 0x250001, -1);
    }
    // Candidates, far to near.
    struct Blip {
        GameObject* object;
        int64_t key;
        Vector p;
        bool inRange;
    };
    std::vector<Blip> blips;
    for (GameObject* object : GameObject_List()) {
        if (!object || !(object->GetHealthRatio() > 0.0f)) continue;
        const double dx = object->pos.x - position.x, dz = object->pos.z - position.z;
        const bool inRange = dx * dx + dz * dz <= double(rangeSq);
        const int kind = CombatHud_ClassKind(object);
        const bool own = object->team == team;
        // Within the range every live object shows, sensed or not: an enemy player's craft that
        // no sensor of the team sees vanished from a radar it was well inside. Beyond it only
        // the team's own and what is sensed of the far-shown kinds.
        if (!own && !inRange && !(object->illumination > 0.0f)) continue;
        if (!(own || kind == 6 || kind == 1 || inRange)) continue;
        const Vector p = ToRadar(DVector{object->pos.x, object->pos.y, object->pos.z});
        // The key is the depth in 16.16 fixed point. Sorting it in descending order draws far
        // blips first so nearer ones cover them; the stable sort keeps list order for equal
        // depths.
        blips.push_back(Blip{object, std::llround(double(p.z) * 65536.0), p, inRange});
    }
    std::stable_sort(blips.begin(), blips.end(), [](const Blip& a, const Blip& b) { return a.key > b.key; });
    const float now = Clock_GetTime();
    // Bit 7 of the frame count flips every 128 frames.
    const bool blink = (Clock_GetFrameCount() & 0x80u) != 0;
    const uint32_t target = player->target;
    // The menu's ties: each colour's connectors are closed along the radar's top and left edges
    // up to the highest tied row.
    const CommandMenu& menu = CommandMenu_Instance();
    struct Tie {
        bool used = false;
        int left = 1 << 20, rowY = 1 << 20;
    };
    // Ties are indexed by the low byte of a tie colour. left and rowY start at 1 << 20 so the
    // first minimum sets them.
    Tie ties[256];
    const int top = centreY - radius, edge = centreX - radius;
    for (const Blip& b : blips) {
        GameObject* object = b.object;
        const bool own = object->team == team;
        // An own object hit within the last 2 seconds blinks between red and black.
        const bool recentlyHit = own && now - object->enemyShot < 2.0f;
        int colour;
        if (recentlyHit) {
            colour = blink ? colours[0] : HudColors.black;
        } else {
            // Health from 0 to 1 maps to shade 0..15; 0.5 gives lround(7.5) = 8.
            const int level = std::clamp(int(std::lround(object->GetHealthRatio() * 15.0f)), 0, 15);
            colour = HudShadeTable[level][CombatHud_ShownTeam(object) & 0xFF];
        }
        if (own && object != player && object->enemyShot > lastGrowl) {
            CombatHud_PlaySound("cgrowl.wav");
            // lastGrowl moves to one second past the shot, so no own object growls again until a
            // shot lands after that.
            lastGrowl = object->enemyShot + 1.0f;
        }
        HudScreenPoint q;
        if (b.inRange) {
            q = Project(b.p);
            const float ground = Terrain_GetHeight(object->pos.x, object->pos.z);
            const HudScreenPoint g = Project(ToRadar(DVector{object->pos.x, ground, object->pos.z}));
            // A height stalk to the ground point is drawn only when the two points are more than 2
            // pixels apart on either axis.
            if (std::abs(g.x - q.x) > 2 || std::abs(g.y - q.y) > 2) {
                const float depth = OverlayDepth;
                OverlayDepth = depth + 0.005f;
                Graphic_DrawLine(buffer, q.x, q.y, g.x, g.y, HudColors.white, 0);
                OverlayDepth = depth;
            }
        } else {
            // The edge in the object's direction.
            const double dx = object->pos.x - position.x, dz = object->pos.z - position.z;
            // Beyond the range, the point is scaled to exactly range along the horizontal
            // direction, at the player's height, so it sits on the edge of the radar.
            const double scale = double(range) / std::sqrt(dx * dx + dz * dz);
            q = Project(ToRadar(DVector{position.x + dx * scale, position.y, position.z + dz * scale}));
        }
        drawn.push_back(object);
        if (object == player) {
            const int frame = std::clamp(int(ping), 0, 13);
            CombatHud_DrawSprite(buffer, pings[frame], q.x, q.y, 0x250004, pingColour[frame]);
        } else if (b.inRange) {
            const int slot = object->teamSlot;
            int tieColour = 0;
            // RowOf gives the menu row the object is tied to and its colour; own objects that are
            // not tied, and all others, get -1.
            const int row = own ? menu.RowOf(object, &tieColour) : -1;
            if (row >= 0) {
                // Tied to a menu row: a connector up to the radar's top edge and the row's number.
                const float depth = OverlayDepth;
                OverlayDepth = depth + 0.005f;
                Graphic_DrawLine(buffer, q.x, q.y, q.x, top, tieColour, 0);
                OverlayDepth = depth;
                Tie& tie = ties[tieColour & 0xFF];
                tie.used = true;
                // The leftmost connector x and the smallest, highest, anchor y are kept for each
                // colour, for the closing lines after the loop.
                tie.left = std::min(tie.left, q.x);
                tie.rowY = std::min(tie.rowY, menu.anchorY[row]);
                if (menu.state == kMenuTop) {
                    for (int i = 0; i < 8; ++i)
                        if (slot >= kIconSlots[i][0] && slot <= kIconSlots[i][1])
                            CombatHud_DrawSprite(buffer, icons[i], q.x, q.y, 0x250005, tieColour);
                } else {
                    CombatHud_DrawSprite(buffer, numbers[row], q.x, q.y, 0x250005, tieColour);
                }
            } else if (own && slot >= 1 && slot <= 44) {
                // Green, or grey while the mission asks for it; red when hit lately either way.
                const int iconColour = recentlyHit ? colours[0] : Mission_RadarGreyFlag ? colours[5] : colours[3];
                for (int i = 0; i < 8; ++i)
                    if (slot >= kIconSlots[i][0] && slot <= kIconSlots[i][1])
                        CombatHud_DrawSprite(buffer, icons[i], q.x, q.y, 0x250005, iconColour);
            } else {
                const int kind = CombatHud_ClassKind(object);
                // Kinds 3, 4, 5 and 7 get 3x3 squares; every other kind gets 5x5.
                const int half = (kind == 3 || kind == 4 || kind == 5 || kind == 7) ? 1 : 2;
                Graphic_FillRect(buffer, q.x - half, q.y - half, q.x + half, q.y + half, colour, 0);
            }
        } else {
            ++chevrons;
            const double dx = object->pos.x - position.x, dz = object->pos.z - position.z;
            const double angle = std::atan2(dz, dx);
            // Two lines run from the edge point to points at 0.925 of the range, 0.05 radians to
            // either side, forming an arrowhead that points outward.
            for (double turn : {0.05, -0.05}) {
                const double a = angle + turn, reach = 0.925 * range;
                const HudScreenPoint e = Project(
                    ToRadar(DVector{position.x + std::cos(a) * reach, position.y, position.z + std::sin(a) * reach}));
                Graphic_DrawLine(buffer, q.x, q.y, e.x, e.y, colour, 0);
            }
        }
        if (object->isSelected || (target && object->GetObjHandle() == target))
            Graphic_DrawDiamond(buffer, q.x, q.y, 6, colour, 0);
    }
    // For each used colour, one line runs along the top edge from the leftmost connector to the
    // radar's left edge, then one runs along that edge to the highest tied row's anchor.
    for (int c = 0; c < 256; ++c) {
        if (!ties[c].used) continue;
        Graphic_DrawLine(buffer, ties[c].left, top, edge, top, c, 0);
        Graphic_DrawLine(buffer, edge, top, edge, ties[c].rowY, c, 0);
    }
}

namespace {
// The ring and the sweep go with the radar itself: only in the views that draw it (not over a
// scene of the script camera, nor the map views).
bool RadarInThisView(Radar& radar) { return HudElement_CountInDraw(&radar, Camera_ViewKind()) > 0; }
}  // namespace

void Radar_DrawFrame() {
    Radar& radar = Radar_Instance();
    GraphicBuffer* buffer = Screen();
    if (!buffer || !RadarInThisView(radar)) return;
    const int W = Graphic_ClipWidth(buffer);
    // The layout is recomputed from the current clip height on each call. The hardware path draws
    // two halves; the software path draws only on screens wider than 400, using frame5 up to 512
    // wide.
    radar.Layout(Graphic_ClipHeight(buffer));
    if (CombatHud_Hardware()) {
        const float depth = OverlayDepth;
        OverlayDepth = depth + 0.015f;
        CombatHud_DrawSprite(buffer, radar.frameLeft, radar.centreX, radar.centreY + 10, 0x60001, -1);
        CombatHud_DrawSprite(buffer, radar.frameRight, radar.centreX - 1, radar.centreY + 10, 0x140001, -1);
        OverlayDepth = depth;
    } else if (W > 400) {
        CombatHud_DrawSprite(buffer, W <= 512 ? radar.frame5 : radar.frame6, radar.centreX + radar.frameDx,
                     radar.centreY + radar.frameDy, 1, -1);
    }
}

void Radar_DrawSweep() {
    Radar& radar = Radar_Instance();
    // The relief is drawn once per pending mark. The mark is cleared in either case, so a view
    // without the radar never leaves it set.
    if (!radar.reliefPending) return;
    if (!RadarInThisView(radar)) {
        radar.reliefPending = 0;
        return;
    }
    GraphicBuffer* buffer = Screen();
    if (buffer) {
        const float depth = OverlayDepth;
        OverlayDepth = depth + 0.01f;
        const int colour = HudColors.darkGreen;
        const int w = Graphic_ClipWidth(buffer), h = Graphic_ClipHeight(buffer);
        // Each relief point is filled as a single pixel, and points off the clip are skipped.
        for (const Radar::Point& p : radar.Relief())
            if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) Graphic_FillRect(buffer, p.x, p.y, p.x, p.y, colour, 0);
        OverlayDepth = depth;
    }
    radar.reliefPending = 0;
}
