// The GL hardware device: an OpenGL 3.3 core context on the game's SDL window and one shader
// pair. The back buffer is a framebuffer object of the mode's size (colour, depth in the chosen
// format, the chosen samples); Present blits it onto the window (scaled when the window is larger)
// and swaps. Pretransformed vertices keep their pixel coordinates: pixel (i, j) is centred at
// (i, j), whatever the viewport, which only scissors drawing and clears.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/gpu.h"
#include "platform/viewfit.h"

// Waits until the display is due for the next present (sdl_backend.cpp).
void Plat_SdlPacePresent(SDL_Window* window);

namespace {

// createTexture refuses with OutOfVideoMemory once the level bytes of a new texture would pass
// what is left of this budget, and availableTextureMemory reports the same remainder. A 256x256
// texture with 9 levels costs 131,072 + 32,768 + 8,192 + 2,048 + 512 + 128 + 32 + 8 + 2 = 174,762
// bytes of it.
constexpr uint32_t kTextureMemory = 256u << 20;  // GL does not tell; a fixed figure

// Copies the bound read framebuffer's frameW x frameH picture into the window's framebuffer (bound
// for drawing) at a whole multiple of its size, centred on black, pixels kept sharp. flip: the
// picture's first row is its top (a texture filled from a frame in memory). The scissor must be
// off; the colour write mask is put back as it was.
void BlitPlaced(int frameW, int frameH, int windowW, int windowH, bool flip) {
    // The place is measured from the window's top-left corner with y running down, so the blit
    // below has to turn it into GL's bottom-up rows.
    const PlatViewRect place = Plat_PlaceFrame(windowW, windowH, frameW, frameH);
    // The array starts all true so that the mask put back at the end is sensible even if the query
    // wrote nothing; the game may have closed some channels, and the clear below must still write
    // all four.
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // When the placed picture covers the whole window, the blit writes every pixel and no black
    // bars are needed, so the clear is skipped.
    if (place.width != windowW || place.height != windowH) {
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, black);
    }
    // GL counts rows from the bottom.
    const int bottom = windowH - (place.y + place.height), top = bottom + place.height;
    // With flip, the destination's y0 and y1 are swapped (top, then bottom), so the blit mirrors
    // the picture vertically and its first row lands at the top of the window.
    glBlitFramebuffer(0, 0, frameW, frameH, place.x, flip ? top : bottom, place.x + place.width, flip ? bottom : top,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

// Positions arrive already transformed: x and y in target pixels, z from 0 to 1, and the fourth
// value holding 1/w, with 0 or less read as w = 1. Each output is multiplied by w so that GL's
// divide gives back the intended device coordinates and depth. For example, on a 640-wide target x
// = 0 becomes (0.5 / 640) * 2 - 1, about -0.9984, which is the centre of the first column. Fog is
// taken from the specular colour's alpha.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;  // x, y (pixels), z (0..1), rhw
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec4 specular;
layout(location = 3) in vec2 uv;
uniform vec2 targetSize;
// Colour and fog run straight across the screen, as the game's own rasteriser runs its light
// along edges and spans; only the texture coordinates are corrected for perspective. The
// straight run is built from perspective-corrected values (each value times w, and w itself,
// whose quotient is linear on the screen): the rasteriser's own screen-linear interpolation
// gave a triangle reaching far outside the target black colour words.
out vec4 vDiffuseW;
out float vFogW;
out float vW;
out vec2 vUv;
void main() {
    float w = position.w > 0.0 ? 1.0 / position.w : 1.0;
    // Pixel (i, j) is centred at (i, j). GL's rows run bottom up, so its rule for a centre lying
    // exactly on an edge keeps the bottom row rather than the top one: a nudge of 1/64 pixel
    // upwards (more than the rasteriser's sub-pixel step) settles such ties as the top-left rule
    // does (top row in, bottom row out).
    vec2 ndc = vec2((position.x + 0.5) / targetSize.x * 2.0 - 1.0,
                    1.0 - (position.y + 0.5 - 1.0 / 64.0) / targetSize.y * 2.0);
    gl_Position = vec4(ndc * w, (position.z * 2.0 - 1.0) * w, w);
    vDiffuseW = diffuse * w;
    vFogW = specular.a * w;
    vW = w;
    vUv = uv;
}
)";

// Only op values 2 and 3 are told apart; every other value modulates. Without a texture the texel
// is white, so modulate gives the diffuse colour unchanged. A fog factor of 1 keeps the colour,
// and 0 replaces it wholly with fogColour.
const char* const kFragmentShader = R"(#version 330 core
in vec4 vDiffuseW;
in float vFogW;
in float vW;
in vec2 vUv;
uniform sampler2D image;
uniform bool textured;
uniform int colourOp;  // 1 modulate, 2 texture, 3 diffuse
uniform int alphaOp;
uniform bool fog;
uniform vec3 fogColour;
out vec4 colour;
vec4 pick(int op, vec4 texel, vec4 diffuse) {
    if (op == 2) return texel;
    if (op == 3) return diffuse;
    return texel * diffuse;
}
void main() {
    vec4 vDiffuse = vDiffuseW / vW;
    float vFog = vFogW / vW;
    vec4 texel = textured ? texture(image, vUv) : vec4(1.0);
    vec4 c = vec4(pick(colourOp, texel, vDiffuse).rgb, pick(alphaOp, texel, vDiffuse).a);
    if (fog) c.rgb = mix(fogColour, c.rgb, vFog);
    colour = c;
}
)";

// Returns 0 when compiling fails, and deletes the failed shader so that it does not linger; init
// treats 0 as failure. No compile log is read.
GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// 0 means the format cannot serve as a depth buffer. checkDepthFormat and checkDepthMatch use it
// as a test, and buildTarget uses it to pick the storage. Only Depth24Stencil8 brings a stencil
// buffer.
GLenum DepthFormat(GpuFormat format) {
    switch (format) {
        case GpuFormat::Depth24Stencil8: return GL_DEPTH24_STENCIL8;
        case GpuFormat::Depth24: return GL_DEPTH_COMPONENT24;
        case GpuFormat::Depth16: return GL_DEPTH_COMPONENT16;
        default: return 0;
    }
}

// Only these two back-buffer formats are accepted by buildTarget, the mode list and
// checkDeviceType; both are stored as GL_RGBA8 or GL_RGB565 renderbuffers.
bool ColourFormatOk(GpuFormat format) { return format == GpuFormat::Xrgb8888 || format == GpuFormat::Rgb565; }

// Mesa's rasterisers that run on the processor (the usual device under Xvfb and in virtual
// machines) name themselves so in the renderer string.
bool SoftwareRasteriser(const std::string& renderer) {
    // The match is on a substring and is case-sensitive, so a renderer string such as one
    // containing "llvmpipe (LLVM ...)" qualifies.
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

// These settings affect the next context that SDL creates, so they are set just before each
// creation. The window's own framebuffer gets no depth and no multisampling because drawing goes
// to the device's framebuffer object and the window only receives blits of it.
void SetContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

// Each level image is kept in memory at w*h*2 bytes. lockTexture hands this memory out, and
// unlockTexture uploads the whole level from it.
struct GlTexture {
    GLuint name = 0;
    int32_t width = 0, height = 0, levels = 0;
    GpuFormat format = GpuFormat::Unknown;
    std::vector<std::vector<uint8_t>> bits;  // the level images as the game wrote them
};

// shadow is the copy the game writes into through lockBuffer. lockOffset and lockBytes remember
// only the latest lock, and discard remembers whether that lock asked for fresh storage.
struct GlBuffer {
    GLuint name = 0;
    GLenum target = 0;
    std::vector<uint8_t> shadow;
    uint32_t lockOffset = 0, lockBytes = 0;
    bool discard = false;
};

class GlDevice final : public GpuDevice {
public:
    // The device takes over the context: its destructor deletes it. The window stays the backend's
    // and is not destroyed here.
    GlDevice(SDL_Window* window, SDL_GLContext context, int32_t maxAnisotropy)
        : window_(window), context_(context), maxAnisotropy_(maxAnisotropy) {}

    // The context is made current first because every GL delete below acts on the current context.
    // Names of 0 in the target are skipped by GL. The window is taken out of fullscreen last, so
    // the game is left with a desktop window.
    ~GlDevice() override {
        SDL_GL_MakeCurrent(window_, context_);
        for (auto& [handle, texture] : textures_) glDeleteTextures(1, &texture.name);
        for (auto& [handle, buffer] : buffers_) glDeleteBuffers(1, &buffer.name);
        for (auto& [handle, query] : queries_) glDeleteQueries(1, &query);
        destroyTarget();
        if (sampler_) glDeleteSamplers(1, &sampler_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (program_) glDeleteProgram(program_);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
    }

    // The order matters: uniforms are set on the program in use, a vertex array must be bound
    // before the core profile accepts attribute setup, and sampler_ is bound to unit 0 so that its
    // state overrides each texture's own filter and wrap settings. Any GL error left over from all
    // of these makes init fail, as does a failed target.
    bool init(GpuPresentParams& params) {
        GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (!vs || !fs) return false;
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "image"), 0);
        uTarget_ = glGetUniformLocation(program_, "targetSize");
        uTextured_ = glGetUniformLocation(program_, "textured");
        uColourOp_ = glGetUniformLocation(program_, "colourOp");
        uAlphaOp_ = glGetUniformLocation(program_, "alphaOp");
        uFog_ = glGetUniformLocation(program_, "fog");
        uFogColour_ = glGetUniformLocation(program_, "fogColour");
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenSamplers(1, &sampler_);
        glBindSampler(0, sampler_);
        glActiveTexture(GL_TEXTURE0);
        return buildTarget(params) && glGetError() == GL_NO_ERROR;
    }

    // This device is never lost, so it always reports that it may draw.
    GpuResult testCooperativeLevel() override { return GpuResult::Ok; }

    // Only the framebuffers are rebuilt. Textures, buffers, queries and the program live on in the
    // same context and stay valid across a reset.
    GpuResult reset(GpuPresentParams& params) override {
        SDL_GL_MakeCurrent(window_, context_);
        destroyTarget();
        return buildTarget(params) ? GpuResult::Ok : GpuResult::NotAvailable;
    }

    // Steps: resolve multisampling, blit the finished picture onto the window with the scissor off
    // (the blit would be clipped by it), wait for the display's pace, then swap. Afterwards fbo_
    // is bound again for both reading and drawing, and the game's scissor is put back, so the next
    // frame draws where it expects.
    GpuResult present() override {
        resolve();
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        BlitPlaced(params_.width, params_.height, width, height, false);
        Plat_SdlPacePresent(window_);
        SDL_GL_SwapWindow(window_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        applyScissor();
        return GpuResult::Ok;
    }

    GpuResult beginScene() override { return GpuResult::Ok; }
    // A flush sends queued commands to the driver without waiting for them to finish.
    GpuResult endScene() override {
        glFlush();
        return GpuResult::Ok;
    }

    // glViewport stays the size of the whole target because the shader maps pixels with targetSize
    // itself. The viewport only limits where drawing and clears land, through the scissor.
    GpuResult setViewport(const GpuViewport& viewport) override {
        viewport_ = viewport;
        applyScissor();
        return GpuResult::Ok;
    }

    // colour is 0xAARRGGBB. For 0xFF204080 the clear colour is (0x20, 0x40, 0x80, 0xFF) / 255,
    // about (0.125, 0.251, 0.502, 1.0). The scissor applies to glClear, so only the current
    // viewport is cleared. Depth is cleared only when a depth buffer exists, and stencil only with
    // the packed depth-stencil format.
    GpuResult clear(uint32_t targets, uint32_t colour, float depth, uint32_t stencil) override {
        GLbitfield bits = 0;
        if (targets & kGpuClearTarget) {
            glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                         ((colour >> 24) & 0xFF) / 255.0f);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if ((targets & kGpuClearDepth) && depthBuffer_) {
            glClearDepth(depth);
            // A closed depth mask would stop glClear from writing depth, so it is opened for the
            // clear.
            glDepthMask(GL_TRUE);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if ((targets & kGpuClearStencil) && params_.depthFormat == GpuFormat::Depth24Stencil8) {
            glClearStencil(static_cast<GLint>(stencil));
            bits |= GL_STENCIL_BUFFER_BIT;
        }
        if (bits) glClear(bits);
        // Puts back the depth write the game last asked for, whether or not depth was cleared.
        glDepthMask(states_[static_cast<int>(GpuRenderState::DepthWrite)] ? GL_TRUE : GL_FALSE);
        return GpuResult::Ok;
    }

    // The back buffer is the framebuffer object itself, so there is nothing to acquire or release.
    GpuResult getBackBuffer() override { return GpuResult::Ok; }
    void releaseBackBuffer() override {}
    GpuResult backBufferDesc(GpuSurfaceDesc* desc) override {
        *desc = GpuSurfaceDesc{params_.width, params_.height, params_.backFormat};
        return GpuResult::Ok;
    }

    // The picture is read from the resolved copy when multisampling is on. A pack alignment of 1
    // keeps rows tightly packed at pitch bytes: a 640-wide Xrgb8888 target gives 2,560 bytes a
    // row, and Rgb565 gives 1,280. lockBits_ stays filled until unlockBackBuffer, and being
    // non-empty is what marks the lock as open.
    GpuResult lockBackBuffer(GpuLockedRect* locked) override {
        resolve();
        const bool wide = params_.backFormat == GpuFormat::Xrgb8888;
        const int32_t pitch = params_.width * (wide ? 4 : 2);
        std::vector<uint8_t> flipped(static_cast<size_t>(pitch) * static_cast<size_t>(params_.height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (wide)
            glReadPixels(0, 0, params_.width, params_.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, flipped.data());
        else
            glReadPixels(0, 0, params_.width, params_.height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, flipped.data());
        lockBits_.resize(flipped.size());
        // GL keeps rows bottom up; the lock shows them top down.
        for (int32_t y = 0; y < params_.height; ++y)
            std::memcpy(lockBits_.data() + static_cast<size_t>(y) * pitch,
                        flipped.data() + static_cast<size_t>(params_.height - 1 - y) * pitch, static_cast<size_t>(pitch));
        *locked = GpuLockedRect{lockBits_.data(), pitch};
        return GpuResult::Ok;
    }

    GpuResult unlockBackBuffer() override {
        // An empty lockBits_ means no lock is open.
        if (lockBits_.empty()) return GpuResult::InvalidCall;
        const bool wide = params_.backFormat == GpuFormat::Xrgb8888;
        const size_t pitch = static_cast<size_t>(params_.width) * (wide ? 4 : 2);
        // The rows are turned back to GL's bottom-up order before the upload.
        std::vector<uint8_t> flipped(lockBits_.size());
        for (int32_t y = 0; y < params_.height; ++y)
            std::memcpy(flipped.data() + static_cast<size_t>(params_.height - 1 - y) * pitch,
                        lockBits_.data() + static_cast<size_t>(y) * pitch, pitch);
        // Written back through a texture drawn over the target.
        GLuint scratch = 0, fbo = 0;
        // Pixels can only be blitted between framebuffers, so the edited picture goes into a
        // scratch texture attached to a framebuffer of its own and is then blitted over the whole
        // target.
        glGenTextures(1, &scratch);
        glBindTexture(GL_TEXTURE_2D, scratch);
        // An alignment of 1 matches the tightly packed rows of lockBits_.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (wide)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, params_.width, params_.height, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, flipped.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, params_.width, params_.height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                         flipped.data());
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        // The blit is clipped by the scissor, so the scissor is turned off to write back the whole
        // picture; applyScissor restores it below.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, params_.width, params_.height, 0, 0, params_.width, params_.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Rebinding fbo_ for both reading and drawing leaves the device as the draw calls expect,
        // before the scratch objects are deleted.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &scratch);
        // Binding the scratch texture replaced the game's binding on unit 0, so the game's binding
        // is put back.
        bindTexture(boundTexture_);
        applyScissor();
        lockBits_.clear();
        return GpuResult::Ok;
    }

    // Values outside the enumeration are ignored. Every valid value is stored in states_,
    // including those that only drawIndexed and clear read (fog, fog colour and depth write).
    void setRenderState(GpuRenderState state, uint32_t value) override {
        const int index = static_cast<int>(state);
        if (index < 0 || index >= static_cast<int>(GpuRenderState::Count)) return;
        states_[index] = value;
        switch (state) {
            case GpuRenderState::DepthTest: value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
            case GpuRenderState::DepthWrite: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
            case GpuRenderState::DepthCompare:
                // Any compare value other than Less or AlwaysPass becomes less-or-equal.
                glDepthFunc(value == static_cast<uint32_t>(GpuCompare::Less)     ? GL_LESS
                            : value == static_cast<uint32_t>(GpuCompare::AlwaysPass) ? GL_ALWAYS
                                                                                  : GL_LEQUAL);
                break;
            case GpuRenderState::Blend: value ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
            case GpuRenderState::BlendSource:
            case GpuRenderState::BlendDest:
                // Both factors are sent again from the stored pair each time, so the game may set
                // source and destination in either order.
                glBlendFunc(BlendFactor(states_[static_cast<int>(GpuRenderState::BlendSource)]),
                            BlendFactor(states_[static_cast<int>(GpuRenderState::BlendDest)]));
                break;
            case GpuRenderState::MultisampleAntialias:
                value ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
                break;
            default: break;  // read at draw time, or nothing to do here
        }
    }

    // Only sampler 0 exists. Each change rewrites every parameter from samplerStates_, so the
    // states combine whatever order they arrive in.
    void setSamplerState(int sampler, GpuSamplerState state, uint32_t value) override {
        const int index = static_cast<int>(state);
        if (sampler != 0 || index < 0 || index >= static_cast<int>(GpuSamplerState::Count)) return;
        samplerStates_[index] = value;
        applySampler();
    }

    // Only stage 0 is used, and other stage states are ignored. The op values reach the shader
    // unchanged when the next draw happens.
    void setStageState(int stage, GpuStageState state, uint32_t value) override {
        if (stage != 0) return;
        if (state == GpuStageState::ColourOp) colourOp_ = value;
        if (state == GpuStageState::AlphaOp) alphaOp_ = value;
    }

    // A handle the device does not know binds nothing, and drawIndexed then draws untextured.
    void setTexture(int stage, GpuTexture texture) override {
        if (stage != 0) return;
        boundTexture_ = textures_.count(texture) ? texture : 0;
        bindTexture(boundTexture_);
    }

    // Both accepted formats have 2 bytes per texel, and that is what the byte count and pitches
    // assume. Each level halves the size, but never below 1: for 100x30, level 3 is 12x3 and level
    // 5 is 3x1.
    GpuResult createTexture(int32_t width, int32_t height, int32_t levels, GpuFormat format, GpuTexture* out) override {
        if (width <= 0 || height <= 0 || levels <= 0 || levels > 16 ||
            (format != GpuFormat::Rgb565 && format != GpuFormat::Argb4444))
            return GpuResult::InvalidCall;
        uint32_t bytes = 0;
        for (int32_t level = 0; level < levels; ++level)
            bytes += static_cast<uint32_t>(std::max(width >> level, 1) * std::max(height >> level, 1) * 2);
        // The remainder is computed with min, so it never wraps below zero, even if textureBytes_
        // has reached the budget.
        if (bytes > kTextureMemory - std::min(textureBytes_, kTextureMemory)) return GpuResult::OutOfVideoMemory;
        GlTexture texture;
        texture.width = width;
        texture.height = height;
        texture.levels = levels;
        texture.format = format;
        // Any stale error is cleared so that the out-of-memory check below reflects these
        // allocations.
        glGetError();
        glGenTextures(1, &texture.name);
        glBindTexture(GL_TEXTURE_2D, texture.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // A one-level texture must end at level 0, else it is incomplete and samples black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        for (int32_t level = 0; level < levels; ++level) {
            const int32_t w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            texture.bits.emplace_back(static_cast<size_t>(w) * static_cast<size_t>(h) * 2, 0);
            // Each level gets storage with no contents, and the matching memory image starts as
            // zeros; nothing from the game reaches GL until unlockTexture.
            if (format == GpuFormat::Rgb565)
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGB565, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA4, w, h, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, nullptr);
        }
        // Creating the texture bound it; the game's binding is put back.
        bindTexture(boundTexture_);
        if (glGetError() == GL_OUT_OF_MEMORY) {
            glDeleteTextures(1, &texture.name);
            return GpuResult::OutOfVideoMemory;
        }
        // lastHandle_ is shared by textures, buffers and queries, so a handle never names two
        // kinds of object, and 0 is never issued, which lets 0 mean none.
        textureBytes_ += bytes;
        *out = ++lastHandle_;
        textures_[*out] = std::move(texture);
        return GpuResult::Ok;
    }

    // Each level's size is subtracted, clamped so that the count stops at zero. The sizes add up
    // to the same total that createTexture charged. If the texture was bound, GL drops its binding
    // to 0 when the name is deleted, matching boundTexture_ = 0.
    void releaseTexture(GpuTexture handle) override {
        auto found = textures_.find(handle);
        if (found == textures_.end()) return;
        for (const auto& level : found->second.bits) textureBytes_ -= std::min<uint32_t>(textureBytes_, static_cast<uint32_t>(level.size()));
        glDeleteTextures(1, &found->second.name);
        textures_.erase(found);
        if (boundTexture_ == handle) boundTexture_ = 0;
    }

    // The lock mode is ignored. The pointer leads into the level's memory image, with a pitch of
    // its width times 2. It stays usable until the texture is released, and writes reach GL only
    // on unlockTexture.
    GpuResult lockTexture(GpuTexture handle, int32_t level, GpuLockMode, GpuLockedRect* locked) override {
        auto found = textures_.find(handle);
        if (found == textures_.end() || level < 0 || level >= found->second.levels) return GpuResult::InvalidCall;
        *locked = GpuLockedRect{found->second.bits[static_cast<size_t>(level)].data(),
                                std::max(found->second.width >> level, 1) * 2};
        return GpuResult::Ok;
    }

    // The whole level is uploaded whatever was changed. An alignment of 2 matches rows of 2-byte
    // texels with no padding, so odd widths are fine too.
    GpuResult unlockTexture(GpuTexture handle, int32_t level) override {
        auto found = textures_.find(handle);
        if (found == textures_.end() || level < 0 || level >= found->second.levels) return GpuResult::InvalidCall;
        const GlTexture& texture = found->second;
        const int32_t w = std::max(texture.width >> level, 1), h = std::max(texture.height >> level, 1);
        glBindTexture(GL_TEXTURE_2D, texture.name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        if (texture.format == GpuFormat::Rgb565)
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                            texture.bits[static_cast<size_t>(level)].data());
        else  // 0xARGB words
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
                            texture.bits[static_cast<size_t>(level)].data());
        bindTexture(boundTexture_);
        return GpuResult::Ok;
    }

    GpuResult createVertexBuffer(uint32_t bytes, GpuBuffer* out) override {
        return createBuffer(GL_ARRAY_BUFFER, bytes, out);
    }
    GpuResult createIndexBuffer(uint32_t bytes, GpuBuffer* out) override {
        return createBuffer(GL_ELEMENT_ARRAY_BUFFER, bytes, out);
    }

    // Clearing the current slots makes drawIndexed refuse to draw until a live buffer is set
    // again.
    void releaseBuffer(GpuBuffer handle) override {
        auto found = buffers_.find(handle);
        if (found == buffers_.end()) return;
        glDeleteBuffers(1, &found->second.name);
        buffers_.erase(found);
        if (vertexBuffer_ == handle) vertexBuffer_ = 0;
        if (indexBuffer_ == handle) indexBuffer_ = 0;
    }

    // The bounds check adds in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus 0x20 bytes
    // would come to 0x10 in 32 bits and pass. Only one range is remembered for each buffer, so
    // unlockBuffer uploads the range of the latest lock.
    GpuResult lockBuffer(GpuBuffer handle, uint32_t offset, uint32_t bytes, GpuLockMode mode, void** data) override {
        auto found = buffers_.find(handle);
        if (found == buffers_.end() || uint64_t{offset} + bytes > found->second.shadow.size())
            return GpuResult::InvalidCall;
        GlBuffer& buffer = found->second;
        buffer.lockOffset = offset;
        buffer.lockBytes = bytes;
        buffer.discard = mode == GpuLockMode::Discard;
        *data = buffer.shadow.data() + offset;
        return GpuResult::Ok;
    }

    // With Discard, the GL storage is first replaced by fresh storage of the same size, so the
    // driver need not wait for draws still reading the old contents; then the locked range is
    // copied from the shadow.
    GpuResult unlockBuffer(GpuBuffer handle) override {
        auto found = buffers_.find(handle);
        if (found == buffers_.end()) return GpuResult::InvalidCall;
        GlBuffer& buffer = found->second;
        glBindBuffer(buffer.target, buffer.name);
        if (buffer.discard)
            glBufferData(buffer.target, static_cast<GLsizeiptr>(buffer.shadow.size()), nullptr, GL_STREAM_DRAW);
        glBufferSubData(buffer.target, buffer.lockOffset, buffer.lockBytes, buffer.shadow.data() + buffer.lockOffset);
        return GpuResult::Ok;
    }

    // The stride must equal sizeof(GpuVertex). Position is four floats starting at x. The two
    // colours use the size GL_BGRA, which needs unsigned bytes and normalising. On a little-endian
    // machine, 0xFF336699 is stored as 99 66 33 FF and arrives as (0.2, 0.4, 0.6, 1.0).
    GpuResult setStreamSource(GpuBuffer handle, uint32_t stride) override {
        auto found = buffers_.find(handle);
        if (found == buffers_.end() || stride != sizeof(GpuVertex)) return GpuResult::InvalidCall;
        vertexBuffer_ = handle;
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, found->second.name);
        const GLsizei size = sizeof(GpuVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, size, reinterpret_cast<void*>(offsetof(GpuVertex, x)));
        // Colour words are 0xAARRGGBB: read as BGRA so that red lands in the first component.
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, size,
                              reinterpret_cast<void*>(offsetof(GpuVertex, diffuse)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, size,
                              reinterpret_cast<void*>(offsetof(GpuVertex, specular)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, size, reinterpret_cast<void*>(offsetof(GpuVertex, u)));
        return GpuResult::Ok;
    }

    // The vertex array records the element buffer binding, so the array is bound first.
    GpuResult setIndices(GpuBuffer handle) override {
        auto found = buffers_.find(handle);
        if (found == buffers_.end()) return GpuResult::InvalidCall;
        indexBuffer_ = handle;
        glBindVertexArray(vao_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, found->second.name);
        return GpuResult::Ok;
    }

    // The minimum vertex and the vertex count are ignored. Indices are 16-bit, so startIndex 10
    // starts 20 bytes into the buffer. 100 primitives draw 300 indices as triangles, or 200 as a
    // line list. Every type other than a line list is drawn as triangles. All shader uniforms are
    // sent again for each draw from the cached state.
    GpuResult drawIndexed(GpuPrimitive type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                          uint32_t primitiveCount) override {
        if (!vertexBuffer_ || !indexBuffer_) return GpuResult::InvalidCall;
        const bool lines = type == GpuPrimitive::LineList;
        glUseProgram(program_);
        glBindVertexArray(vao_);
        glUniform2f(uTarget_, static_cast<float>(params_.width), static_cast<float>(params_.height));
        glUniform1i(uTextured_, boundTexture_ != 0);
        glUniform1i(uColourOp_, static_cast<GLint>(colourOp_));
        glUniform1i(uAlphaOp_, static_cast<GLint>(alphaOp_));
        glUniform1i(uFog_, states_[static_cast<int>(GpuRenderState::Fog)] != 0);
        const uint32_t fog = states_[static_cast<int>(GpuRenderState::FogColour)];
        // The fog colour word is read as 0x..RRGGBB; its top byte plays no part.
        glUniform3f(uFogColour_, ((fog >> 16) & 0xFF) / 255.0f, ((fog >> 8) & 0xFF) / 255.0f, (fog & 0xFF) / 255.0f);
        const GLsizei count = static_cast<GLsizei>(primitiveCount * (lines ? 2 : 3));
        glDrawElementsBaseVertex(lines ? GL_LINES : GL_TRIANGLES, count, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(startIndex) * 2), baseVertex);
        return glGetError() == GL_NO_ERROR ? GpuResult::Ok : GpuResult::InvalidCall;
    }

    // Queries count samples that pass, for occlusion tests. The handle comes from the counter
    // shared with textures and buffers.
    GpuResult createQuery(GpuQuery* out) override {
        GLuint query = 0;
        glGenQueries(1, &query);
        *out = ++lastHandle_;
        queries_[*out] = query;
        return GpuResult::Ok;
    }
    void releaseQuery(GpuQuery handle) override {
        auto found = queries_.find(handle);
        if (found == queries_.end()) return;
        glDeleteQueries(1, &found->second);
        queries_.erase(found);
    }
    GpuResult beginQuery(GpuQuery handle) override {
        auto found = queries_.find(handle);
        if (found == queries_.end()) return GpuResult::InvalidCall;
        glBeginQuery(GL_SAMPLES_PASSED, found->second);
        return GpuResult::Ok;
    }
    // GL ends whichever samples-passed query is active, so the handle is only checked for being
    // known.
    GpuResult endQuery(GpuQuery handle) override {
        if (!queries_.count(handle)) return GpuResult::InvalidCall;
        glEndQuery(GL_SAMPLES_PASSED);
        return GpuResult::Ok;
    }
    // The call never waits: StillDrawing is returned until GL has the result. With multisampling,
    // the figure counts samples, so a fully covered pixel at 4 samples adds 4.
    GpuResult queryResult(GpuQuery handle, uint32_t* pixels) override {
        auto found = queries_.find(handle);
        if (found == queries_.end()) return GpuResult::InvalidCall;
        GLuint available = 0;
        glGetQueryObjectuiv(found->second, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) return GpuResult::StillDrawing;
        glGetQueryObjectuiv(found->second, GL_QUERY_RESULT, pixels);
        return GpuResult::Ok;
    }

    uint32_t availableTextureMemory() override { return kTextureMemory - std::min(textureBytes_, kTextureMemory); }

private:
    // Values outside the four known factors fall back to GL_ONE.
    static GLenum BlendFactor(uint32_t value) {
        switch (static_cast<GpuBlend>(value)) {
            case GpuBlend::Zero: return GL_ZERO;
            case GpuBlend::One: return GL_ONE;
            case GpuBlend::SourceAlpha: return GL_SRC_ALPHA;
            case GpuBlend::InverseSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        }
        return GL_ONE;
    }

    // The shadow starts zeroed, but the GL storage has no defined contents until the first unlock.
    // The vertex array is bound so that an index buffer's binding goes into it and can be put back
    // to the current index buffer, or 0 when there is none.
    GpuResult createBuffer(GLenum target, uint32_t bytes, GpuBuffer* out) {
        GlBuffer buffer;
        buffer.target = target;
        buffer.shadow.assign(bytes, 0);
        glGenBuffers(1, &buffer.name);
        glBindVertexArray(vao_);
        glBindBuffer(target, buffer.name);
        glBufferData(target, bytes, nullptr, GL_STREAM_DRAW);
        // The element binding belongs to the vertex array: put the current one back.
        if (target == GL_ELEMENT_ARRAY_BUFFER) {
            auto current = buffers_.find(indexBuffer_);
            glBindBuffer(target, current == buffers_.end() ? 0 : current->second.name);
        }
        if (glGetError() == GL_OUT_OF_MEMORY) {
            glDeleteBuffers(1, &buffer.name);
            return GpuResult::OutOfVideoMemory;
        }
        *out = ++lastHandle_;
        buffers_[*out] = std::move(buffer);
        return GpuResult::Ok;
    }

    // Handle 0 or an unknown handle unbinds unit 0.
    void bindTexture(GpuTexture handle) {
        auto found = textures_.find(handle);
        glBindTexture(GL_TEXTURE_2D, found == textures_.end() ? 0 : found->second.name);
    }

    // Mip filter Point gives the *_MIPMAP_NEAREST filters, and Linear or Anisotropic give
    // *_MIPMAP_LINEAR; any other value turns mipmaps off, so only the base level is sampled. For
    // min Linear with mip Point, the result is GL_LINEAR_MIPMAP_NEAREST. An anisotropic min or mag
    // filter counts as linear.
    void applySampler() {
        auto filter = [](uint32_t value) {
            return value == static_cast<uint32_t>(GpuFilter::Point) ? GL_NEAREST : GL_LINEAR;
        };
        const uint32_t mag = samplerStates_[static_cast<int>(GpuSamplerState::MagFilter)];
        const uint32_t min = samplerStates_[static_cast<int>(GpuSamplerState::MinFilter)];
        const uint32_t mip = samplerStates_[static_cast<int>(GpuSamplerState::MipFilter)];
        GLenum minFilter = filter(min);
        if (mip == static_cast<uint32_t>(GpuFilter::Point))
            minFilter = minFilter == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        else if (mip == static_cast<uint32_t>(GpuFilter::Linear) || mip == static_cast<uint32_t>(GpuFilter::Anisotropic))
            minFilter = minFilter == GL_NEAREST ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter(mag)));
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        auto address = [](uint32_t value) {
            return static_cast<GLint>(value == static_cast<uint32_t>(GpuAddress::Wrap) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        };
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, address(samplerStates_[static_cast<int>(GpuSamplerState::AddressU)]));
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, address(samplerStates_[static_cast<int>(GpuSamplerState::AddressV)]));
        // Anisotropy is set only when the device offers more than 1, and only an anisotropic min
        // filter raises it. The wanted level is clamped to [1, maxAnisotropy_]: 16 wanted on an
        // 8-capable device gives 8, and 0 gives 1.
        if (maxAnisotropy_ > 1) {
            const uint32_t wanted = samplerStates_[static_cast<int>(GpuSamplerState::MaxAnisotropy)];
            const float level = min == static_cast<uint32_t>(GpuFilter::Anisotropic)
                                    ? static_cast<float>(std::clamp<int64_t>(wanted, 1, maxAnisotropy_))
                                    : 1.0f;
            glSamplerParameterf(sampler_, GL_TEXTURE_MAX_ANISOTROPY, level);
        }
    }

    // The viewport's y counts down from the top. For a 480-high target and a viewport at y 40, 400
    // high, the scissor's bottom is 480 - 40 - 400 = 40. A viewport with no area turns the scissor
    // off, so drawing then covers the whole target.
    void applyScissor() {
        if (viewport_.width <= 0 || viewport_.height <= 0) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport_.x, params_.height - viewport_.y - viewport_.height, viewport_.width, viewport_.height);
    }

    // The steps are: window mode, then swap interval (immediate presents do not wait for the
    // display), then a colour renderbuffer with an optional depth renderbuffer, and, when
    // multisampled, a single-sample resolve target. A multisample type of 0 or 1 means one sample.
    // On any failure everything built here is deleted again.
    bool buildTarget(GpuPresentParams& params) {
        if (!ColourFormatOk(params.backFormat) || params.width <= 0 || params.height <= 0) return false;
        if (params.windowed) {
            SDL_SetWindowFullscreen(window_, 0);
        } else {
            SDL_DisplayMode mode{};
            mode.w = params.width;
            mode.h = params.height;
            mode.refresh_rate = params.refresh;
            SDL_SetWindowDisplayMode(window_, &mode);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
        }
        SDL_GL_SetSwapInterval(params.immediate ? 0 : 1);
        params_ = params;
        const GLsizei samples = params.multisampleType > 1 ? params.multisampleType : 0;
        const GLenum colourFormat = params.backFormat == GpuFormat::Xrgb8888 ? GL_RGBA8 : GL_RGB565;
        glGetError();
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colourFormat, params.width, params.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        // Without autoDepth or with an unknown format there is no depth buffer, and clear then
        // skips depth.
        const GLenum depthFormat = params.autoDepth ? DepthFormat(params.depthFormat) : 0;
        if (depthFormat) {
            glGenRenderbuffers(1, &depthBuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, params.width, params.height);
            // The packed depth-stencil format is attached to both the depth and stencil points at
            // once.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                      depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, depthBuffer_);
        }
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok && samples > 0) {
            glGenFramebuffers(1, &resolveFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
            glGenRenderbuffers(1, &resolveColour_);
            glBindRenderbuffer(GL_RENDERBUFFER, resolveColour_);
            glRenderbufferStorage(GL_RENDERBUFFER, colourFormat, params.width, params.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour_);
            ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, params.width, params.height);
        // A reset puts the viewport back to the whole target, which the game's next setViewport
        // can narrow again.
        viewport_ = GpuViewport{0, 0, params.width, params.height, 0.0f, 1.0f};
        applyScissor();
        // The glGetError call reports errors from every step since the flag was cleared above.
        if (!ok || glGetError() != GL_NO_ERROR) {
            destroyTarget();
            return false;
        }
        return true;
    }

    // GL ignores the name 0 in the delete calls, so this works on a target that was built only in
    // part, or not at all. Unbinding first ensures no deleted framebuffer stays bound.
    void destroyTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint fbos[2] = {fbo_, resolveFbo_};
        GLuint renderbuffers[3] = {colour_, depthBuffer_, resolveColour_};
        glDeleteFramebuffers(2, fbos);
        glDeleteRenderbuffers(3, renderbuffers);
        fbo_ = resolveFbo_ = colour_ = depthBuffer_ = resolveColour_ = 0;
    }

    // Multisampled targets are resolved before they are shown or read.
    void resolve() {
        // The blit is clipped by the scissor, so the scissor is off for the copy and is restored
        // from viewport_ afterwards.
        if (!resolveFbo_) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, params_.width, params_.height, 0, 0, params_.width, params_.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        applyScissor();
    }
    // With multisampling, presents and back-buffer locks read from the resolved copy; otherwise
    // they read fbo_ directly.
    GLuint readFbo() const { return resolveFbo_ ? resolveFbo_ : fbo_; }

    SDL_Window* window_;
    SDL_GLContext context_;
    int32_t maxAnisotropy_;
    // These are the parameters of the target currently built; its width and height drive the pixel
    // mapping, scissor, reads and blits.
    GpuPresentParams params_;
    GLuint program_ = 0, vao_ = 0, sampler_ = 0;
    GLuint fbo_ = 0, colour_ = 0, depthBuffer_ = 0, resolveFbo_ = 0, resolveColour_ = 0;
    // Uniform locations found once by init; -1 means the shader has no such uniform, and GL
    // ignores writes to it.
    GLint uTarget_ = -1, uTextured_ = -1, uColourOp_ = -1, uAlphaOp_ = -1, uFog_ = -1, uFogColour_ = -1;
    GpuViewport viewport_;
    // Every render state the game set, indexed by the enumeration; unset ones are 0.
    uint32_t states_[static_cast<int>(GpuRenderState::Count)] = {};
    uint32_t samplerStates_[static_cast<int>(GpuSamplerState::Count)] = {};
    uint32_t colourOp_ = static_cast<uint32_t>(GpuStageOp::Modulate);
    uint32_t alphaOp_ = static_cast<uint32_t>(GpuStageOp::Modulate);
    GpuTexture boundTexture_ = 0;
    GpuBuffer vertexBuffer_ = 0, indexBuffer_ = 0;
    // The counter behind every handle this device gives out, whatever its kind.
    uint32_t lastHandle_ = 0;
    // The budget charged by live textures: the sum of their level images' sizes.
    uint32_t textureBytes_ = 0;
    // Holds the top-down copy of the back buffer from lockBackBuffer until unlockBackBuffer clears
    // it.
    std::vector<uint8_t> lockBits_;
    std::map<GpuTexture, GlTexture> textures_;
    std::map<GpuBuffer, GlBuffer> buffers_;
    std::map<GpuQuery, GLuint> queries_;
};

// probe must succeed before the system is used: it fills in the renderer name, the sample limit
// and the anisotropy limit that the checks and new devices rely on.
class GlSystem final : public GpuSystem {
public:
    bool probe() {
        // A hidden window and context show whether OpenGL 3.3 core can be had at all.
        SetContextAttributes();
        // SDL_GL_CreateContext makes the new context current, so the queries below read from it.
        // It is released and deleted once they are done.
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return false;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) {
            SDL_DestroyWindow(window);
            return false;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        name_ = renderer ? renderer : "OpenGL";
        GLint samples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
        maxSamples_ = samples;
        GLfloat anisotropy = 1.0f;
        GLint extensions = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
        for (GLint i = 0; i < extensions; ++i) {
            const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (ext && (std::strcmp(ext, "GL_EXT_texture_filter_anisotropic") == 0 ||
                        std::strcmp(ext, "GL_ARB_texture_filter_anisotropic") == 0))
                glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        }
        // Without either extension the figure stays 1. Otherwise the float is truncated, so 16.0
        // gives 16.
        maxAnisotropy_ = static_cast<int32_t>(anisotropy);
        // A rasteriser running on the processor offers anisotropic filtering but pays for it on
        // every texel fetch: at the game's default of 16 a frame of the sample fight took seconds
        // instead of milliseconds. Such a device reports none, so the sampler filters plainly.
        if (SoftwareRasteriser(name_)) maxAnisotropy_ = 1;
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        return true;
    }

    std::string adapterName() override { return name_; }

    // The display's modes, smallest first as the game expects of an adapter, joined by the classic
    // window sizes that fit on the desktop: a GL back buffer in a window may have any size, and a
    // desktop that offers only its own size (a virtual X server) still gets windows of them.
    static std::vector<SDL_DisplayMode> Modes() {
        std::vector<SDL_DisplayMode> modes;
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back(m);
        }
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            static constexpr int kClassic[][2] = {{640, 480}, {800, 600}, {1024, 768}};
            for (const auto& size : kClassic) {
                const bool known = std::any_of(modes.begin(), modes.end(), [&](const SDL_DisplayMode& m) {
                    return m.w == size[0] && m.h == size[1];
                });
                if (!known && size[0] <= desktop.w && size[1] <= desktop.h) {
                    SDL_DisplayMode m = desktop;
                    m.w = size[0], m.h = size[1];
                    modes.push_back(m);
                }
            }
        }
        std::stable_sort(modes.begin(), modes.end(), [](const SDL_DisplayMode& a, const SDL_DisplayMode& b) {
            return a.w != b.w ? a.w < b.w : a.h < b.h;
        });
        return modes;
    }

    // The desktop is always reported as Xrgb8888.
    GpuResult desktopMode(GpuDisplayMode* mode) override {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return GpuResult::NotAvailable;
        *mode = GpuDisplayMode{desktop.w, desktop.h, desktop.refresh_rate, GpuFormat::Xrgb8888};
        return GpuResult::Ok;
    }
    // Both accepted formats get the same list, so an index means the same size for either.
    int32_t modeCount(GpuFormat format) override {
        if (!ColourFormatOk(format)) return 0;
        return static_cast<int32_t>(Modes().size());
    }
    GpuResult mode(GpuFormat format, int32_t index, GpuDisplayMode* out) override {
        const std::vector<SDL_DisplayMode> modes = Modes();
        if (!ColourFormatOk(format) || index < 0 || index >= static_cast<int32_t>(modes.size()))
            return GpuResult::InvalidCall;
        *out = GpuDisplayMode{modes[size_t(index)].w, modes[size_t(index)].h, modes[size_t(index)].refresh_rate, format};
        return GpuResult::Ok;
    }
    GpuResult checkDeviceType(GpuFormat backFormat, bool) override {
        return ColourFormatOk(backFormat) ? GpuResult::Ok : GpuResult::NotAvailable;
    }
    GpuResult checkDepthFormat(GpuFormat, GpuFormat depthFormat) override {
        return DepthFormat(depthFormat) ? GpuResult::Ok : GpuResult::NotAvailable;
    }
    GpuResult checkDepthMatch(GpuFormat backFormat, GpuFormat depthFormat) override {
        return ColourFormatOk(backFormat) && DepthFormat(depthFormat) ? GpuResult::Ok : GpuResult::NotAvailable;
    }
    // Type 0 (no multisampling) and 2 up to the probed limit are accepted, each with one quality
    // level. Type 1 is refused: with a limit of 8, types 4 and 8 pass while 1 and 16 do not.
    GpuResult checkMultisample(GpuFormat, bool, int32_t type, uint32_t* qualityLevels) override {
        *qualityLevels = 0;
        if (type == 0 || (type >= 2 && type <= maxSamples_)) {
            *qualityLevels = 1;
            return GpuResult::Ok;
        }
        return GpuResult::NotAvailable;
    }
    // The anisotropy figure given here is the probed one, never below 1.
    GpuResult caps(GpuCaps* caps) override {
        *caps = GpuCaps{true, std::max(maxAnisotropy_, 1), 4096};
        return GpuResult::Ok;
    }

    // The context is created on the game's own window. If init fails, the device is destroyed on
    // leaving this function, and its destructor deletes that context again.
    GpuResult createDevice(WindowHandle handle, GpuVertexProcessing, GpuPresentParams& params,
                           std::unique_ptr<GpuDevice>* out) override {
        SDL_Window* window = static_cast<SDL_Window*>(Plat_Backend()->glWindow(handle));
        if (!window) return GpuResult::NotAvailable;
        SetContextAttributes();
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) return GpuResult::NotAvailable;
        SDL_GL_MakeCurrent(window, context);
        auto device = std::make_unique<GlDevice>(window, context, maxAnisotropy_);
        if (!device->init(params)) return GpuResult::NotAvailable;
        *out = std::move(device);
        return GpuResult::Ok;
    }

private:
    std::string name_;
    int32_t maxSamples_ = 0;
    int32_t maxAnisotropy_ = 1;
};

}  // namespace

// result may be null. A probe that fails yields no system and NotAvailable.
std::unique_ptr<GpuSystem> Plat_MakeGlSystem(GpuResult* result) {
    auto system = std::make_unique<GlSystem>();
    if (!system->probe()) {
        if (result) *result = GpuResult::NotAvailable;
        return nullptr;
    }
    if (result) *result = GpuResult::Ok;
    return system;
}

// A full-colour frame (0x00RRGGBB words, top row first) shown in the OpenGL window: the frame
// goes into a texture that is scaled into the window as the device's frames are, and the window
// is swapped. The
// hardware device's own state (framebuffer, scissor, the texture unit's binding, the unpack
// rules) is put back afterwards, so its next frame draws as before.
// Whether the current context (SDL's renderer's, or the device's) draws on the processor.
bool Plat_GlContextRunsOnProcessor() {
    // With no current context there is nothing to ask, and the answer is false.
    if (!SDL_GL_GetCurrentContext()) return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && SoftwareRasteriser(renderer);
}

// Refuses an empty frame and a missing window or context. Before drawing, the framebuffer
// bindings, the texture on the active unit, the unpack rules and the scissor are saved. The frame
// is uploaded as BGRA bytes, so on a little-endian machine the 0x00RRGGBB words give red, green
// and blue in place.
bool Plat_GlShowFrame(void* nativeWindow, const uint32_t* xrgb, int width, int height) {
    auto* window = static_cast<SDL_Window*>(nativeWindow);
    if (!window || !xrgb || width <= 0 || height <= 0 || !SDL_GL_GetCurrentContext()) return false;
    GLint readFbo = 0, drawFbo = 0, texture = 0, alignment = 4, rowLength = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    GLuint picture = 0, source = 0;
    glGenTextures(1, &picture);
    glBindTexture(GL_TEXTURE_2D, picture);
    // An alignment of 4 and a row length of 0 match rows of 4-byte pixels that follow one another
    // with no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, xrgb);
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    // The frame's first row is its top: it lands at the window's top.
    BlitPlaced(width, height, windowWidth, windowHeight, true);
    // Errors are checked before the swap. The swap and the restoring of state happen whether or
    // not one occurred, and the result only reports it.
    const bool ok = glGetError() == GL_NO_ERROR;
    Plat_SdlPacePresent(window);
    SDL_GL_SwapWindow(window);

    // The game's saved state is put back before the scratch objects are deleted, so deleting them
    // cannot reset a binding the game relies on.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    glDeleteFramebuffers(1, &source);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glDeleteTextures(1, &picture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return ok;
}
