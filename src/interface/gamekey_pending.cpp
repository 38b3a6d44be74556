// The game keys' reach into the camera, the screen tint, the mission timer, the information
// panel, the user's object, the shell's escape menu (filled by the shell) and, until it is wired
// in, the network, in one table.
#include "interface/gamekeys.h"

#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "interface/hudbasic.h"
#include "interface/objectivepanel.h"

namespace {
void Nothing() {}
}  // namespace

const GameKeyActions& GameKey_PendingActions() {
    static const GameKeyActions actions = {
        [](int mode, GameObject* object) { Camera_SetMode(object, mode); },
        [] { return static_cast<int>(Camera_ModeId()); },
        ScreenTint_Flash,
        MissionTimer_Toggle,
        Nothing,                                  // the in-game menu: the shell fills it
        [] { ObjectivePanel_Instance().ToggleInfoMode(); },
        Nothing,                                  // the chat entry: the network layer fills it
        Nothing,                                  // chat to all: the network layer fills it
        Nothing,                                  // ally: the network layer fills it
        Nothing,                                  // end the alliance: the network layer fills it
        Nothing,                                  // the scoreboard: the network layer fills it
        Nothing,                                  // the network debug display: the network layer fills it
        [] {
            const GameObject* user = GameObject_GetUser();
            return user && user->objClass ? user->objClass->classFlags : uint32_t{0};
        },
        [] { return int32_t{0}; },                // the time limit: the network layer fills it
        GameObject_GetUser,
    };
    return actions;
}
