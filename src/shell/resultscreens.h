// The two screens after a mission: mission failed (screen 19, template 129) and mission won
// (template 130). Both show the mission's debriefing, save a game of kind 1 and set how the
// campaign goes on (nMissionStatus 1 or 2, and the game state the outer loop acts on).
#pragma once
#include <cstdint>
#include <string>

// The openers: each runs its screen over the main window and returns the dialog's result.
int32_t Shell_RunFailedScreen();
int32_t Shell_RunWonScreen();

// The failed screen's title for a login name (compared without regard to case); null for none.
const char* Shell_LoginTitle(const std::string& login);

// A typed code of the won screen: the buffer's first `compared` characters against the code's
// first as many; its caption, note file (read as a description), small picture (null for none)
// and whether it pings.
struct TypedCode {
    const char* code;
    int compared;
    const char* caption;
    const char* note;
    const char* picture;
    bool ping;
};
constexpr int kTypedCodeCount = 13;
const TypedCode* Shell_TypedCodes();

// Where a code's small picture is drawn.
constexpr int kCodePictureX = 10, kCodePictureY = 10;
