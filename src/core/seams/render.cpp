#include "core/seams/render.h"

#include "core/seams/registry.h"

#include <cstring>

#include "core/app.h"
#include "platform/window.h"

namespace {

// The defaults until the renderer installs its own (Render_InstallSeam): the display hooks do
// nothing.
void StandInNothing() {}
void StandInSetMode(int) {}
void StandInSaveOptions(bool) {}

// Until the renderer installs its overlay depth, the bias is kept here.
float g_depthBias = 0.0f;
float StandInGetDepthBias() { return g_depthBias; }
void StandInSetDepthBias(float bias) { g_depthBias = bias; }

RenderSeam MakeDefault() {
    RenderSeam seam{};
    seam.driverRelease = StandInNothing;
    seam.driverPause = StandInNothing;
    seam.driverResume = StandInNothing;
    seam.driverPresent = StandInNothing;
    seam.driverSetMode = StandInSetMode;
    seam.saveGraphicOptions = StandInSaveOptions;
    seam.getDepthBias = StandInGetDepthBias;
    seam.setDepthBias = StandInSetDepthBias;
    // No view until the camera installs its own (Camera_InstallSeam).
    seam.mainView = []() -> RenderView* { return nullptr; };
    seam.paletteRemapIdentity255 = StandInNothing;  // filled by Render_InstallSeam
    // The renderer fills these at start-up (Render_InstallSeam).
    seam.applyWorldPalette = [](const uint8_t*, const uint8_t*) {};
    seam.setTranslucencyTable = [](const uint8_t*) {};
    seam.setAlphaTable = [](const uint8_t*) {};
    seam.lightInitWorld = [](int) {};
    seam.sunDirection = [](float out[3]) { out[0] = 0.0f, out[1] = 1.0f, out[2] = 0.0f; };
    seam.separateDraw = [] { return 0; };
    seam.setSeparateDraw = [](int) {};
    // The statistics overlay fills these three at start-up (Render_InstallSeam).
    // The render queue fills these three at start-up (Render_InstallSeam).
    // The texture binder fills these four at start-up (TexMgr_InstallServices).
    // The display elements draw straight into the frame's buffer: no buffer of theirs to free.
    // The hardware driver fills these six at start-up (Render_InstallSeam).
    seam.screenClip = [] { return PlatRect{0, 0, 639, 479}; };  // filled by Render_InstallSeam
    seam.paletteFindNearest = [](float, float, float) { return 0; };  // filled by Render_InstallSeam
    seam.fontHeight = [] { return 8; };
    seam.textWidth = [](const char* text) { return 8 * static_cast<int>(std::strlen(text)); };
    seam.drawText = [](int, int, const char*, int) {};
    seam.fillRect = [](int, int, int, int, int) {};  // Render_InstallSeam fills it
    seam.spriteFind = [](const char*) { return 0; };
    seam.spriteName = [](int, char out[33]) { out[0] = 0; };
    seam.queueBillboard = [](RenderView*, const float*, float, int) {};
    seam.sphereViewDepth = [](const RenderView*, const float*, float, float*) { return false; };
    seam.queueQuad = [](RenderView*, const float (*)[3], int, uint32_t) {};
    seam.queueLine = [](RenderView*, const float*, const float*, float, uint32_t) {};
    seam.smokeQueuePuff = [](const float*, float) {};
    seam.queueBillboardFlags = [](RenderView*, const float*, float, int, uint32_t) {};
    seam.viewEye = [](const RenderView*, float*, float*) { return false; };
    seam.viewPoint = [](const RenderView*, const float*, float*) { return false; };
    seam.viewSphereSeen = [](const RenderView*, const float*, float) { return false; };
    seam.queueBillboardSeen = [](RenderView*, const float*, float, int) {};
    seam.queuePointSprite = [](const float*, float, int, uint32_t) {};
    seam.simpleSprites = [] { return false; };
    return seam;
}

}  // namespace

RenderSeam& Seam_Render() { return SeamTableInstance<RenderSeam, MakeDefault>(); }

namespace {
const SeamRegistration<RenderSeam, MakeDefault> kRegistration("RenderSeam");
}  // namespace
