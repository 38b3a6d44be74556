// The input fixture with a scratch data root and profile directory for key-map files, and
// helpers that drive the real devices: scripted sticks of the headless platform and the cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "interface/input_fixture.h"

class KeyMapFixture : public InputFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the data root / the profile directory.
    void WriteData(const std::string& name, const std::string& text);
    void WriteProfile(const std::string& name, const std::string& text);
    std::string ReadProfile(const std::string& name);
    // Parses text as a key map.
    bool Parse(const std::string& text);
    // Connects stick id (named "joystick<id+1>") with these buttons and its first axes (X and Y
    // always), each running -127..127 so that a position is the response curve's own position.
    void ConnectStick(int id, int buttons, int axes);
    // What the stick's axis at this position reads at the fixture's curve (0: 127 is 65536).
    static int32_t StickValue(int position);
    // Puts the cursor dx, dy pixels from the window's centre, where each frame's sample leaves
    // it; at 20 ms a frame every frame samples it, one pixel worth 100.
    void MoveCursor(int dx, int dy);
    // The texts of the boxes shown since the last call.
    std::vector<std::string> Boxes();

    std::string dataDir;
    std::string profileDir;

private:
    std::string scratch_;
    size_t boxesSeen_ = 0;
};
