// The texture cache over a scratch data root with the hardware driver up on the recording
// device: the images the cache decodes get real device copies through the texture manager.
#pragma once
#include "d3d_fixture.h"
#include "texture_fixture.h"

class HardwareTextureTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        ResetHardwareDriver();
        Plat_RegisterClass("Gravenholt", Plat_DefWindowProc);
        CmdLine_ResetGlobals();
        CmdLine_Globals().fullScreen = false;
        GraphicD3DFlags = 1;
        Render_ChooseDriver("Gravenholt");
    }
    void TearDown() override {
        ResetHardwareDriver();
        CmdLine_ResetGlobals();
        TextureTest::TearDown();
    }
};
