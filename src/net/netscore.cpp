/*
 * Builds the multiplayer scoreboard from each player's counters in the session library's player
 * data. Scoreboard_CollectRows enumerates the session through OnPlayer into ScoreRows.
 * Scoreboard_Sort orders them by the mode flags ScoreByTime and ScoreByLives.
 * Scoreboard_BuildLines turns them into tab-separated coloured lines, kept in one file-wide board
 * together with the top kills and whether ping columns show. Net_DrawScoreboard paints the header
 * chosen from those flags, then the lines, while the board is visible. Scoreboard_ReportResults
 * sorts a fresh collection and hands each row's rank and counters to the library.
 */
#include "net/netscore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai/aimission.h"
#include "core/bytes.h"
#include "core/sysprobe.h"
#include "fun3d/teamrecord.h"
#include "interface/hudelement.h"
#include "interface/inputmap.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netplayers.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "render/palette.h"

bool ScoreByTime = false;
bool ScoreByLives = false;

namespace {

// Longest caption kept from the label map; a longer label is cut to its first 255 characters.
constexpr int kCaptionMax = 255;

// Indices into kCaptions and into the per-caption array in BuildHeaders; kCaptionCount sizes both.
enum { kTeam, kPlayer, kDied, kKill, kTime, kLife, kPing, kLoss, kCaptionCount };

struct Caption {
    const char* key;
    const char* english;
};
constexpr Caption kCaptions[kCaptionCount] = {
    {"team", "Team"}, {"player", "Player"}, {"died", "Died"}, {"kill", "Kill"},
    {"time", "Time"}, {"life", "Life"},     {"ping", "Ping"}, {"loss", "%Loss"},
};

// The single board every function here shares. headers is indexed by HeaderIndex: 0 to 2 carry
// ping and loss columns and 3 to 5 do not, and within each group the fifth column is time, lives,
// or absent. pingShown is set once any other player has a record, and topKills spans every row,
// not only the drawn ones.
struct Board {
    std::string headers[6];
    std::vector<ScoreLine> lines;
    bool pingShown = false;
    bool visible = false;
    int32_t topKills = 0;
};
Board g_board;

// Puts a tab between strings and none before the first: Team and Player give "Team\tPlayer", and
// the tabs line up with the stops set when drawing.
std::string Join(std::initializer_list<const std::string*> parts) {
    std::string out;
    for (const std::string* p : parts) {
        if (!out.empty()) out += '\t';
        out += *p;
    }
    return out;
}

// Each caption falls back to its English text when the label map has no entry for its key.
void BuildHeaders() {
    std::string c[kCaptionCount];
    for (int i = 0; i < kCaptionCount; ++i) {
        char text[kLabelMaxChars + 1];
        c[i] = LabelMap_GetLabel("multi_common", kCaptions[i].key, text) ? std::string(text).substr(0, kCaptionMax)
                                                                         : kCaptions[i].english;
    }
    g_board.headers[0] = Join({&c[kTeam], &c[kPlayer], &c[kDied], &c[kKill], &c[kTime], &c[kPing], &c[kLoss]});
    g_board.headers[1] = Join({&c[kTeam], &c[kPlayer], &c[kDied], &c[kKill], &c[kLife], &c[kPing], &c[kLoss]});
    g_board.headers[2] = Join({&c[kTeam], &c[kPlayer], &c[kDied], &c[kKill], &c[kPing], &c[kLoss]});
    g_board.headers[3] = Join({&c[kTeam], &c[kPlayer], &c[kDied], &c[kKill], &c[kTime]});
    g_board.headers[4] = Join({&c[kTeam], &c[kPlayer], &c[kDied], &c[kKill], &c[kLife]});
    g_board.headers[5] = Join({&c[kTeam], &c[kPlayer], &c[kDied], &c[kKill]});
}

// A 4-byte counter of a player, or nothing when it cannot be read whole.
bool ReadCounter(uint16_t id, uint16_t key, uint8_t out[4]) {
    // A read that fails, or that returns other than exactly 4 bytes, counts as unreadable, so a
    // shorter value is never taken as a counter.
    uint32_t size = 4;
    return NetLib().getPlayerData(Net_GetSessionHandle(), id, key, out, &size, 0) == kDpOk && size == 4;
}

int32_t CounterOr(uint16_t id, uint16_t key, int32_t fallback) {
    uint8_t v[4];
    if (!ReadCounter(id, key, v)) return fallback;
    const int32_t value = Bytes_I32(v);
    // Values outside 0 to 99999 are treated as unreadable: a counter of -3 or of 150000 yields the
    // fallback.
    return value >= 0 && value <= 99999 ? value : fallback;
}

int32_t ConfiguredLives() {
    const NetGlobals& g = Net_Globals();
    // Lives come from the host's settings record once it is known, else from the default the
    // session starts with.
    return g.gameSettingsKnown ? Bytes_I32(g.gameSettings + kSettingsLivesAt) : kNetDefaultLives;
}

void OnPlayer(void* context, const DpPlayerRecord* player) {
    // The enumeration may hand a null record or the no-player id; both are skipped.
    if (!player || player->id == kDpNoPlayer) return;
    auto* rows = static_cast<std::vector<ScoreRow>*>(context);
    // A session can list more players than the board shows; the rows stay bounded all the same.
    if (rows->size() >= 256) return;
    DpHandle* handle = Net_GetSessionHandle();
    ScoreRow row;
    row.id = player->id;
    char name[kDpMaxName + 1] = {};
    if (NetLib().getPlayerName(handle, player->id, name, sizeof name) == kDpOk) row.name.assign(name, strnlen(name, kDpMaxName));
    uint8_t blob[kDpBlobSize] = {};
    uint32_t size = sizeof blob;
    AiMission* mission = AiMission::GetCurrent();
    int32_t team;
    // An unreadable or empty blob leaves slot 0 and shows '?' for the team. The team itself is
    // then the mission's team for slot 0, or 0 without a mission.
    if (NetLib().getPlayerBlob(handle, player->id, blob, &size) != kDpOk || size == 0) {
        team = mission ? mission->TeamForPlayer(0) : 0;
        row.teamText.assign(1, '?');
    } else {
        team = Scoreboard_TeamFor(player->id, static_cast<int8_t>(blob[0]));
        row.slot = static_cast<int8_t>(blob[0]);
    }
    // Only three bits are kept, so a team of 9 shows as 1; teamText takes this number only when no
    // '?' was set above.
    row.team = team & 7;
    if (row.teamText.empty()) row.teamText = std::to_string(row.team);
    // A player writes its own kill counter, to any value it likes: the board shows no more kills
    // than this copy counted for it from the kills it judged (the host ends the game on these).
    row.kills = std::min(CounterOr(player->id, kKeyKills, 0), NetStats_CountedKills(player->id));
    row.deaths = CounterOr(player->id, kKeyDeaths, 0);
    uint8_t v[4];
    // An unreadable time leaves the row's 0.
    if (ReadCounter(player->id, kKeyScoreTime, v)) {
        const float t = Bytes_F32(v);
        // Read with the bound the owner adds within: a total it keeps shows here too.
        row.scoreTime = t >= 0.0f && t <= kZoneTimeMax ? t : 0.0f;
    }
    // A player without a readable lives counter shows the configured lives.
    row.lives = CounterOr(player->id, kKeyLives, ConfiguredLives());
    rows->push_back(row);
}

uint32_t LineColour(const TeamRecord* local, int32_t team) {
    // Grey when the local team is unknown; the local colour for the same record; the ally colour
    // for an ally; otherwise the other colour.
    if (!local) return kScoreColourNoTeam;
    const TeamRecord* theirs = TeamRecord::Get(team);
    if (theirs == local) return kScoreColourLocal;
    if (local->IsAlly(team)) return kScoreColourAlly;
    return kScoreColourOther;
}

// The local player's team, as the chat colours it.
const TeamRecord* LocalTeamRecord() { return TeamRecord::Get(Net_GetTeamSlot()); }

int HeaderIndex() {
    // Example: with no ping shown and only ScoreByLives set, the index is 3 + 1 = 4, the header
    // with a Life column and no ping columns.
    const int base = g_board.pingShown ? 0 : 3;
    if (ScoreByTime) return base;
    if (ScoreByLives) return base + 1;
    return base + 2;
}

}  // namespace

void Scoreboard_LoadTexts() {
    KillText_Load();
    BuildHeaders();
    // Loading the texts also shows the board.
    g_board.visible = true;
}

int32_t Scoreboard_TeamFor(uint16_t id, int32_t slot) {
    AiMission* mission = AiMission::GetCurrent();
    int32_t team;
    // Without a mission the slot itself is the team; in a game not scored by lives, the local
    // player always shows as team 1.
    if (!mission) team = slot;
    else if (id == Net_GetLocalPlayerId() && !ScoreByLives) team = 1;
    else team = mission->TeamForPlayer(slot);
    return team & 7;
}

std::vector<ScoreRow> Scoreboard_CollectRows() {
    std::vector<ScoreRow> rows;
    DpHandle* handle = Net_GetSessionHandle();
    // Without a session handle the list is empty, and a board built from it has no lines.
    if (!handle) return rows;
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    // The description read here is the filter passed to the enumeration, which calls OnPlayer for
    // each player with the rows vector as its context.
    NetLib().getSessionDesc(handle, desc, &size);
    NetLib().enumPlayers(handle, desc, OnPlayer, &rows, 0);
    return rows;
}

bool Scoreboard_Ahead(const ScoreRow& a, const ScoreRow& b) {
    if (ScoreByTime) return a.scoreTime > b.scoreTime;
    if (ScoreByLives) return a.lives > b.lives;
    // Kills minus deaths is taken in 64 bits, so the difference cannot overflow. Example: 5 kills
    // and 2 deaths (3) rank below 4 kills and 0 deaths (4).
    return int64_t{a.kills} - a.deaths > int64_t{b.kills} - b.deaths;
}

// A stable sort keeps tied rows in the library's enumeration order; Scoreboard_Ahead is the strict
// comparison that std::stable_sort requires.
void Scoreboard_Sort(std::vector<ScoreRow>& rows) { std::stable_sort(rows.begin(), rows.end(), Scoreboard_Ahead); }

void Scoreboard_BuildLines(const std::vector<ScoreRow>& rows) {
    // The headers are built here if Scoreboard_LoadTexts never ran.
    if (g_board.headers[0].empty()) BuildHeaders();
    g_board.topKills = 0;
    g_board.lines.clear();
    // pingShown is recomputed on every build, so it reflects only the current rows.
    g_board.pingShown = false;
    const TeamRecord* local = LocalTeamRecord();
    const uint16_t self = Net_GetLocalPlayerId();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ScoreRow& row = rows[i];
        g_board.topKills = std::max(g_board.topKills, row.kills);
        // In a lives game with at least two rows, the first sorted row being on the local team
        // record sets the mission's flag. The flag is never cleared here, and the same test marks
        // the winner in Scoreboard_ReportResults.
        if (i == 0 && rows.size() >= 2 && ScoreByLives && local && TeamRecord::Get(row.team) == local)
            if (AiMission* mission = AiMission::GetCurrent()) mission->localTeamLeads = true;
        uint32_t ping = 0, loss = 0;
        // The local player's own row keeps ping and loss at 0, so its line never carries those
        // columns.
        if (row.id != self) {
            if (const NetPlayer* p = Net_FindPlayer(static_cast<uint16_t>(row.id))) {
                ping = p->averagePing;
                loss = p->lossPercent;
                g_board.pingShown = true;
            }
        }
        // The board holds 32 lines; the rows past them still count for the top kills.
        if (static_cast<int>(g_board.lines.size()) >= kScoreLineMax) continue;
        char text[kScoreLineChars];
        const std::string kills = std::to_string(row.kills), deaths = std::to_string(row.deaths);
        char fifth[32] = {};
        if (ScoreByTime) {
            // Minutes come from the time divided by 60, and seconds from the remainder truncated:
            // 125.7 gives 2 and 5, printed "02:05".
            const int minutes = static_cast<int>(row.scoreTime * 0.016666668f);
            const int seconds = static_cast<int>(row.scoreTime - 60.0f * static_cast<float>(minutes));
            std::snprintf(fifth, sizeof fifth, "%02d:%02d", minutes, seconds);
        } else if (ScoreByLives) {
            std::snprintf(fifth, sizeof fifth, "%d", row.lives);
        }
        const char* t = row.teamText.c_str();
        const char* n = row.name.c_str();
        const bool hasFifth = ScoreByTime || ScoreByLives;
        // There are four layouts, by whether ping is non-zero and whether a fifth column applies.
        // Output is capped at kScoreLineChars, so snprintf cuts a longer line.
        if (ping == 0 && !hasFifth) std::snprintf(text, sizeof text, "%s\t%s\t%s\t%s", t, n, deaths.c_str(), kills.c_str());
        else if (ping == 0)
            std::snprintf(text, sizeof text, "%s\t%s\t%s\t%s\t%s", t, n, deaths.c_str(), kills.c_str(), fifth);
        else if (!hasFifth)
            std::snprintf(text, sizeof text, "%s\t%s\t%s\t%s\t%lu\t%lu", t, n, deaths.c_str(), kills.c_str(),
                          static_cast<unsigned long>(ping), static_cast<unsigned long>(loss));
        else
            std::snprintf(text, sizeof text, "%s\t%s\t%s\t%s\t%s\t%lu\t%lu", t, n, deaths.c_str(), kills.c_str(), fifth,
                          static_cast<unsigned long>(ping), static_cast<unsigned long>(loss));
        // The player's own row is his own colour, as his name tag is: its team is shown as 1 (the
        // local team of a game not scored by lives) whatever slot the game gave him, which is
        // not the record his alliances are on, so by team it read as an enemy's on every machine
        // but the host's. Another's row says whether he is the viewer's enemy, as his chat lines
        // do: by his own slot. The deathmatch shows every other player as team 2, so by the shown
        // team the player on slot 2 saw everyone in his own colour.
        const uint32_t colour = row.id == self && local ? kScoreColourLocal
                                                        : LineColour(local, row.slot > 0 ? row.slot : row.team);
        g_board.lines.push_back({text, colour});
    }
}

void Scoreboard_Refresh() {
    std::vector<ScoreRow> rows = Scoreboard_CollectRows();
    Scoreboard_Sort(rows);
    Scoreboard_BuildLines(rows);
}

void Scoreboard_SetVisible(bool on) {
    g_board.visible = on;
    // On a narrow screen the board covers the chat window, which gives way while the board shows.
    const bool narrow = g_graphicDriver.screen.width > 0 && g_graphicDriver.screen.width < 640;
    // The chat window hides only while the board is on and the screen is under 640 wide; a zero
    // width counts as wide. Turning the board off restores whatever Chat_IsVisible reports.
    if (MessageWindow* w = Chat_Window()) Chat_WindowCalls().setVisible(w, Chat_IsVisible() && !(on && narrow));
}

void Scoreboard_Toggle() {
    // Rows are refreshed before the flip, so a board being shown is current.
    Scoreboard_Refresh();
    Scoreboard_SetVisible(!g_board.visible);
}

// Unlike Scoreboard_SetVisible, this clears the flag without touching the chat window.
void Scoreboard_Hide() { g_board.visible = false; }
bool Scoreboard_IsVisible() { return g_board.visible; }
int32_t Scoreboard_GetTopKills() { return g_board.topKills; }
const std::vector<ScoreLine>& Scoreboard_Lines() { return g_board.lines; }

const std::string& Scoreboard_Header() {
    // Built on first need, as in Scoreboard_BuildLines.
    if (g_board.headers[0].empty()) BuildHeaders();
    return g_board.headers[HeaderIndex()];
}

void Net_DrawScoreboard() {
    if (!g_board.visible) return;
    // Uses the main font for Japanese when there is one, else the HUD text font; nothing is drawn
    // without a font or a pixel buffer.
    BitmapFont* font = Lang_IsJapanese() && Font_Main() ? Font_Main() : Hud_Context().textFont;
    GraphicBuffer* screen = &g_graphicDriver.screen;
    if (!font || !screen->pixels) return;
    static const int kTabs[] = {30, 150, 180, 210, 240, 270};
    Font_SetTabStops(6, kTabs);
    const int x = screen->width > 400 ? 167 : 130;
    int y = 70;
    // Each text is drawn twice. First it goes in palette index 0, one pixel down and to the right.
    // Then it goes in the palette entry nearest the 0x00BBGGRR colour, whose low byte is red. y
    // advances by one font height per line.
    auto draw = [&](const std::string& text, uint32_t colour) {
        const int index = Palette_FindNearest(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                                           float((colour >> 16) & 0xFF) / 255.0f);
        Font_SetColor(font, 0);
        Font_DrawText(font, screen, x + 1, y + 1, text.c_str());
        Font_SetColor(font, index);
        Font_DrawText(font, screen, x, y, text.c_str());
        y += font->height;
    };
    draw(Scoreboard_Header(), kScoreColourHeader);
    for (const ScoreLine& line : g_board.lines) draw(line.text, line.colour);
    // The tab stops are reset so that later text drawing is not affected by them.
    Font_ResetTabStops();
}

void Scoreboard_ReportResults() {
    DpHandle* handle = Net_GetSessionHandle();
    // Results come from a fresh collection and sort, independent of the drawn lines. The rank is i
    // + 1 in that order, and rows past the 32 drawn lines are reported too.
    std::vector<ScoreRow> rows = Scoreboard_CollectRows();
    Scoreboard_Sort(rows);
    const TeamRecord* local = LocalTeamRecord();
    // dax7 is called before the rows and dax9 after them, also when there are no rows.
    NetLib().dax7(handle, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ScoreRow& row = rows[i];
        const uint16_t id = static_cast<uint16_t>(row.id);
        // This is the same test BuildLines uses for the mission's flag, so at most the first row
        // is marked.
        const bool winner = i == 0 && rows.size() >= 2 && ScoreByLives && local && TeamRecord::Get(row.team) == local;
        NetLib().dax8(handle, id, 4358, winner ? 1 : 0);
        NetLib().dax8(handle, id, 4355, static_cast<int32_t>(i + 1));
        NetLib().dax8(handle, id, 4356, row.kills);
        NetLib().dax8(handle, id, 4357, row.deaths);
    }
    NetLib().dax9(handle);
}

void Scoreboard_Reset() {
    // The headers are kept for the next session, and the visible flag is left as it is.
    g_board.lines.clear();
    g_board.pingShown = false;
    g_board.topKills = 0;
}
