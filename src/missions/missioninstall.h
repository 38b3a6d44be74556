// Every mission script the game can run or load, registered by its factory name.
#pragma once

// Registers every script, in the order the game relies on (the selectors last: their rows make
// what the scripts registered). The program runs it at start-up; the tools that load the game's
// saves run it too, so that they load every save the game loads.
void Missions_InstallScripts();
