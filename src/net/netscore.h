// The scoreboard: every player's counters read from the session library's player data (kills 15,
// deaths 16, scoring time 18, lives 19; the kills no more than this copy counted), sorted into at most 32 coloured lines, drawn over the
// frame while visible, and the final standings handed to the library when the game ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The scoring mode, set by the multiplayer scripts: the fifth column is the scoring time, or the
// lives left (which also maps teams through the mission and marks a winner). Time wins when both
// are set.
extern bool ScoreByTime;
extern bool ScoreByLives;

constexpr int kScoreLineMax = 32;
constexpr int kScoreLineChars = 80;

// One player's numbers at a refresh.
struct ScoreRow {
    int32_t id = 0;
    int32_t team = 0;
    std::string teamText;
    int32_t kills = 0;
    int32_t deaths = 0;
    float scoreTime = 0.0f;
    int32_t lives = 0;
    std::string name;
    int32_t slot = 0;  // the player's own team slot (his blob's), 0 when it could not be read
};

struct ScoreLine {
    std::string text;    // tab-separated fields, at most 79 characters
    uint32_t colour = 0;  // 0x00BBGGRR
};

constexpr uint32_t kScoreColourLocal = 0x0000FF00u;
constexpr uint32_t kScoreColourAlly = 0x00FF0000u;
constexpr uint32_t kScoreColourOther = 0x000000FFu;
constexpr uint32_t kScoreColourNoTeam = 0x00999999u;
constexpr uint32_t kScoreColourHeader = 0x00FFFFFFu;

// Captions and kill texts from the label map, the six headers, and the board made visible.
void Scoreboard_LoadTexts();
// Every player's row from the library (the name, the team from the blob, the four counters).
std::vector<ScoreRow> Scoreboard_CollectRows();
// The team (0..7) the board shows for a player whose blob names the team slot: the mission's
// team for the slot; the local player's team is 1 unless the game is scored by lives.
int32_t Scoreboard_TeamFor(uint16_t id, int32_t slot);
// Orders rows by the scoring mode: time, lives, else kills minus deaths; largest first.
void Scoreboard_Sort(std::vector<ScoreRow>& rows);
// Whether a ranks above b by the game's scoring; two rows neither of which is ahead are level.
bool Scoreboard_Ahead(const ScoreRow& a, const ScoreRow& b);
// The board's lines from sorted rows (ping and loss from the player records); also the top
// kills and, in a lives game of two or more, the mission's local-team-leads flag.
void Scoreboard_BuildLines(const std::vector<ScoreRow>& rows);
void Scoreboard_Refresh();
void Scoreboard_Toggle();
void Scoreboard_SetVisible(bool on);
void Scoreboard_Hide();
bool Scoreboard_IsVisible();
int32_t Scoreboard_GetTopKills();
const std::vector<ScoreLine>& Scoreboard_Lines();
// The header the lines go under (ping columns once any line shows a ping).
const std::string& Scoreboard_Header();
void Net_DrawScoreboard();
// The final standings: _dax7, then rank, kills, deaths and the winner mark for each row, _dax9.
void Scoreboard_ReportResults();
// Lines, flags and the top kills back to a new session's (texts kept).
void Scoreboard_Reset();
