// The lobby's files in the data root: the saved player profiles "netnam2.txt" and phone numbers
// "netpho.txt" (two entries each), and the popups' pictures "bitmap\popup.bmp", "popup2.bmp" to
// "popup5.bmp" (237 x 94) and "bitmap\filterdn.bmp" (100 x 180): flat colours with dark boxes
// where the fields and the buttons go. "network.def" is the player's own: a first run writes it.
#pragma once
#include <string>

#include "shell_pictures.h"

namespace content {

// The picture of a popup by its file's stem ("popup", "popup2" .. "popup5", "filterdn").
RgbPicture LobbyPopupPicture(const std::string& stem);
bool WriteLobbyWorld(const std::string& dir, std::string* error);

}  // namespace content

namespace content {

// `gvtool popups DATA`: the lobby's nine popups one after another in a window over DATA (the
// modem's wait on a transport that does not exist, so its error follows); each answer is
// printed ("error 1"). Closing the window ends it.
int RunLobbyPopups(const std::string& dataDir, std::string* error);

}  // namespace content
