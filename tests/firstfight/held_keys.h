// Keys of the default maps pressed and let go through the window's key messages, as the event
// script does, for the fight tests that play at the keys while the game runs.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/app.h"
#include "interface/inputdevices.h"
#include "platform/input.h"

// Remembers which keys are down, so that a key is pressed or let go only once.
class HeldKeys {
public:
    void Hold(const char* name, bool down) {
        if (held_.count(name) == size_t(down)) return;
        int scan = 0;
        bool extended = false;
        PlatKey key;
        ASSERT_TRUE(Keyboard_KeyOfName(name, &scan, &extended) && Plat_KeyOfScanCode(scan, extended, &key)) << name;
        Plat_PostKey(App_Globals().mainWindow, key, down, false);
        if (down) held_.insert(name);
        else held_.erase(name);
    }
    // Holds `more` when the value is below the wanted one by over `slack`, `less` when above.
    void Toward(float value, float wanted, float slack, const char* more, const char* less) {
        Hold(more, value < wanted - slack);
        Hold(less, value > wanted + slack);
    }
    void ReleaseAll() {
        const std::set<std::string> held = held_;
        for (const std::string& name : held) Hold(name.c_str(), false);
    }

private:
    std::set<std::string> held_;
};
