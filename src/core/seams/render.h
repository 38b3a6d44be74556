// What the core calls of rendering, filled by the renderer at start-up.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct RenderView;

struct RenderSeam {
    // The driver record's hooks.
    void (*driverRelease)();
    void (*driverPause)();   // around a warning box
    void (*driverResume)();
    void (*driverPresent)();
    void (*driverSetMode)(int value);
    // Writes the crash-detect record; cleanExit marks an orderly end.
    void (*saveGraphicOptions)(bool cleanExit);

    // The global depth bias of 2-D drawing over the scene.
    float (*getDepthBias)();
    void (*setDepthBias)(float bias);

    RenderView* (*mainView)();
    void (*paletteRemapIdentity255)();
    // The world's colour tables: a 768-byte palette with its 65,536-byte luminance table (or
    // null: built from the palette); the translucency and alpha tables (null: reset, disabled).
    void (*applyWorldPalette)(const uint8_t* rgb, const uint8_t* luma);
    void (*setTranslucencyTable)(const uint8_t* table);
    void (*setAlphaTable)(const uint8_t* table);
    // The world's light set for an hour of the day, and the unit vector towards the sun.
    void (*lightInitWorld)(int hour);
    void (*sunDirection)(float out[3]);
    // The render queue's separate-draw switch (forced on by the hardware terrain path).
    int (*separateDraw)();
    void (*setSeparateDraw)(int value);
    PlatRect (*screenClip)();  // the screen buffer's inclusive clip rectangle
    int (*paletteFindNearest)(float red, float green, float blue);
    int (*fontHeight)();
    int (*textWidth)(const char* text);
    void (*drawText)(int x, int y, const char* text, int colour);
    void (*fillRect)(int left, int top, int right, int bottom, int colour);
    int (*spriteFind)(const char* name);
    // The sprite's name, terminated in out (33 bytes); empty when it has none.
    void (*spriteName)(int sprite, char out[33]);
    // Queues one billboard (render-queue kind 9) of the sprite for a sphere at the world centre,
    // unless the sphere is wholly outside the view.
    void (*queueBillboard)(RenderView* view, const float worldCentre[3], float radius, int sprite);
    // The view depth of a sphere's centre; false when the sphere is wholly outside the view or
    // its centre is not in front of the eye.
    bool (*sphereViewDepth)(const RenderView* view, const float worldCentre[3], float radius, float* depth);
    // The view depth of a world point, without culling; false without a view or when the point
    // is not in front of the eye.
    // Queues a sprite quad (render-queue kind 10) of four world corners, keyed by the nearest
    // corner's depth, unless it is wholly outside the view.
    void (*queueQuad)(RenderView* view, const float worldCorners[4][3], int sprite, uint32_t flags);
    // Queues a coloured line of a width in metres (render-queue kind 8) between two world points,
    // keyed by the nearer end's depth, unless it is wholly outside the view.
    void (*queueLine)(RenderView* view, const float from[3], const float to[3], float width, uint32_t colour);
    // The view's eye (world position) and its forward direction; false without a view.
    bool (*viewEye)(const RenderView* view, float position[3], float forward[3]);
    // Queues one "lsmoke.12" smoke sprite of a size at a world position (render-queue kind 1).
    void (*smokeQueuePuff)(const float position[3], float size);
    // As queueBillboard, with the primitive flags given.
    void (*queueBillboardFlags)(RenderView* view, const float worldCentre[3], float radius, int sprite, uint32_t flags);
    // A world point in view coordinates (x right, y up, z depth); false without a view.
    bool (*viewPoint)(const RenderView* view, const float worldPoint[3], float out[3]);
    // The test of sphereViewDepth for a sphere whose centre is already in view coordinates
    // (viewPoint): some of it in the view and its centre in front of the eye.
    bool (*viewSphereSeen)(const RenderView* view, const float viewCentre[3], float radius);
    // The billboard of queueBillboard for a sphere whose centre is already in view coordinates
    // and which viewSphereSeen has passed: queued without transforming or culling it again.
    void (*queueBillboardSeen)(RenderView* view, const float viewCentre[3], float radius, int sprite);
    // Queues one point sprite (render-queue kind 1) of a size at a point in view coordinates.
    void (*queuePointSprite)(const float viewPoint[3], float size, int sprite, uint32_t flags);
    // The simple-sprite switch: nearby flat effects are drawn as one point sprite while it is on.
    bool (*simpleSprites)();
};

// Effects that sort their sprites by depth use 64 buckets: bucket = view depth x this scale,
// rounded (so the buckets reach 256 m).
constexpr float kRenderEffectDepthScale = 0.25f;
// The colour of lines whose owner names none (its low byte is the palette index the software
// renderer draws with).
constexpr uint32_t kRenderDefaultLineColour = 0x00fffffe;

RenderSeam& Seam_Render();
