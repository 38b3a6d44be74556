// The two network dialogs drawn with the shell's widgets: the staging room (template 2029), where
// the players of one game gather, pick vehicles, ready and launch; and the in-game multiplayer
// dialog (template 2030) that Escape opens in a network game. Their logic is StagingModel and
// NetGameModel; these screens draw them and forward the player's input. The network shell start
// (the "gamesetup" switch) resumes the lobby's session and runs the staging room.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kTemplateStaging = 2029;
constexpr int kTemplateNetGame = 2030;

// Control ids of the two templates.
constexpr int kStagingMapList = 2201, kStagingPlayerList = 2202, kStagingChat = 2203, kStagingEntry = 2204;
constexpr int kNetGamePlayerList = 2301, kNetGameChat = 2302, kNetGameEntry = 2303;

void NetDialogs_RegisterTemplates();
// The staging room over the main window: 1 when the game starts, 0 otherwise.
int Staging_Run(bool host);
// The in-game multiplayer dialog: its result (1 when it closed itself).
int32_t NetGame_RunDialog();
// The tab stops of the in-game dialog's statistics table, in average character widths: the
// player's name, the deaths, the kills, the time in the zone or the lives, the ping and the loss
// each start at one.
const std::vector<int>& NetGame_StatsTabStops();
// The network shell start: resumes the lobby's live session ("freeze.dat", this process only)
// and runs the staging room. False after "Heat Connection failed" when there is none.
bool NetShell_Start();
