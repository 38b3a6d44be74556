// The objectives panel at the right edge of the screen: the mission's objective texts, shown for a
// few seconds whenever a script adds one (or for as long as the player keeps it open), and, in
// information mode, the name of the object the camera looks at with a leader line to it. The
// objectives are saved with the game by name and colour; their texts are read again on load.
// With the Japanese language it also drives the font's glyph cache: set up at Init, warmed with
// the mission's texts at Start and released at End.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/hudelement.h"
#include "render/font.h"

class GameObject;

constexpr int kObjectiveLimit = 64;
constexpr size_t kObjectiveNameSize = 14;  // the saved name's bytes; a 14-character name has no terminator
constexpr float kObjectiveShowFor = 5.0f;  // seconds a new objective keeps the panel up
constexpr float kObjectiveShowForGood = 1e30f;
constexpr uint32_t kPlayerFlagInfoAlways = 0x80;  // the player settings' "always show what I look at"

struct Objective {
    char name[kObjectiveNameSize + 1] = {};
    std::string text;
    int32_t colour = 0;
};

class ObjectivePanel : public HudElement {
public:
    ObjectivePanel();
    // Layers 0, 2, 1 and 7 at priority 0 (again after the layers were emptied).
    void PlaceLayers();
    void Init() override;
    void Start() override;
    void Draw() override;
    void End() override;

    // Reads the text file through the file cache and appends it. A missing or empty file adds
    // nothing and only moves the display-until time on by `time`; a present one shows the panel
    // until now + 5 s. Refused (false, a debug line, nothing changed) past 64 objectives and for a
    // name of 15 characters or more, which the save could not carry whole.
    bool AddObjective(const char* fileName, int32_t colour, float time);
    // Frees every text and hides the panel at once.
    void ClearObjectives();
    // Shown: hides. Hidden: shows for good.
    void ToggleShow();
    void ToggleInfoMode();
    // In information mode, names the object the camera looks at now (each drawn frame does).
    void UpdateInfo();
    // The object named in information mode (or with the player settings' bit 0x80), else null.
    GameObject* GetInfoObject() const;
    // "objectiveCount", then "name" (14 bytes) and "color" per objective, then "objectiveLast".
    bool Save(FILE* stream) const;
    // Clears, then reads what Save wrote, adding each objective again from its file. A count
    // outside 0..64 fails before anything is added; the first failed read ends the load.
    bool Load();
    // What a saved game keeps of the player's choices here besides the objectives: information
    // mode ("infoMode"). ReadView reads it without applying it; false at the first failed field.
    static bool WriteView(FILE* stream, uint8_t infoMode);
    static bool ReadView(uint8_t* infoMode);
    // The object the camera looks at: near its view axis, ahead within 100, the best aligned.
    GameObject* FindObjectAhead() const;
    // Whether the objectives show at the game time.
    bool Shown(float now) const { return now < displayUntil; }

    // The panel's inclusive rectangle (relative to the clip rectangle of clipWidth x clipHeight)
    // grown to content of the given size.
    void Rect(int clipWidth, int clipHeight, int contentWidth, int contentHeight, int out[4]) const;

    std::vector<Objective> objectives;
    float displayUntil = 0;
    uint8_t infoMode = 0;
    uint32_t infoObject = 0;  // handle
    std::string infoText;
    int32_t infoColour = 0;
    int32_t infoWidth = 180, infoHeight = 100, infoRightOffset = 20;

private:
    friend void ObjectivePanel_Reset();
    void WarmGlyphs(const char* text) const;
    void DrawBackdrop(GraphicBuffer* buffer, const int rect[4]) const;
    BitmapFont* PanelFont() const;
    // The glyph cache's page images while the Japanese language keeps one (the font's cache
    // points into them), kept from one mission to the next.
    std::vector<std::vector<uint8_t>> glyphPages_;
};

ObjectivePanel& ObjectivePanel_Instance();
void ObjectivePanel_Create();
// The cockpit seam's objective entries (start-up).
void ObjectivePanel_InstallSeam();
// Back to how the program starts, placed in its layers again (after the HUD's layers were
// emptied).
void ObjectivePanel_Reset();
