// The lobby's small modal questions and notices, drawn like the rest of the shell (a picture,
// green text on black, shell buttons) and run by the shell's dialog runner: the error notice,
// yes/no, a password, a new game, a new room, a player name, a phone number, the map filter and
// the modem's wait. Each answers 1 for OK and 0 for Cancel or Abort.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "platform/window.h"

class NameList;
class PhoneList;

enum class LobbyPopupKind { Error, YesNo, Password, CreateGame, CreateRoom, PlayerName, Phone, MapFilter, Modem };

// Templates (237 x 94 at (220, 190) of the main window's client area; the map filter 100 x 180)
// and their controls.
constexpr int kTemplatePopupFirst = 150;  // + the kind
constexpr int kControlPopupLabel1 = 1200, kControlPopupLabel2 = 1201;
constexpr int kControlPopupEdit1 = 1202, kControlPopupEdit2 = 1203;
constexpr int kControlPopupText = 1204;
inline int LobbyPopup_Template(LobbyPopupKind kind) { return kTemplatePopupFirst + int(kind); }
void LobbyPopups_RegisterTemplates();

// The error notice: the text formatted (at most 1024 characters), "Error" when empty. The owner
// is disabled while it runs. While it is open a timer (10 ms in a mission, 50 ms outside) runs
// the network background frame whenever a mission exists.
int Shell_ErrorPopup(WindowHandle owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
int LobbyPopup_YesNo(WindowHandle owner, const char* question);
// The typed password (at most 10 characters) for the caller on OK.
int LobbyPopup_Password(WindowHandle owner, std::string* password);
// Game name (31) and password (10) into the settings record on OK.
int LobbyPopup_CreateGame(WindowHandle owner);
// Room name and password: opens the room on OK (below).
int LobbyPopup_CreateRoom(WindowHandle owner, WindowHandle roomsList);
// A new player profile of the name (up to 100 characters), selected.
int LobbyPopup_PlayerName(WindowHandle owner, NameList* names);
// A phone entry (filled from the selection when the list is editing), stored and saved when
// both fields hold text.
int LobbyPopup_Phone(WindowHandle owner, PhoneList* phones);
// The chosen filter's code (0, 1, 2, 3, 6, 7, 8) and its caption.
int LobbyPopup_MapFilter(WindowHandle owner, int* code, std::string* caption);
// Waits for the transport worker (NetTransport_Start) with a 100 ms timer: opened, the handle
// becomes the session's, "network.def" is saved when asked, 1; failed, 0 and the modem error of
// the result code. Abort (or Enter or Escape) ends the wait with 0.
int LobbyPopup_Modem(WindowHandle owner, bool dialing, bool saveSettings);

// What the OK buttons do, apart from their dialogs.
// Creates the room: false (and the reminder in the lobby chat) for an empty name.
bool LobbyPopup_CreateRoomNow(const char* roomName, const char* password, WindowHandle roomsList);
bool LobbyPopup_PhoneNow(PhoneList* phones, const char* name, const char* number);
// The modem error shown for a result code: the key and English text of section "multi_error";
// false for the codes that show nothing (0 and 17 to 21).
bool LobbyPopup_ModemError(int code, const char** key, const char** english);

// The map filter's buttons, in order.
struct MapFilterChoice {
    const char* key;
    const char* english;
    int code;
};
constexpr int kMapFilterChoices = 7;

void LobbyPopups_Reset();
