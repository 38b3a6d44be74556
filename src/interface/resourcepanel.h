// The scrap and pilot counters at the top left: current and capacity of the user's team, each
// with its icon over a panel background (the backgrounds only on screens wider than 400).
#pragma once
#include <cstddef>
#include <cstdint>

#include "interface/hudelement.h"

class TeamRecord;

class ResourcePanel : public HudElement {
public:
    ResourcePanel();
    void Init() override;
    void Draw() override;
    void PlaceLayers();  // layers 0, 1, 2, 3 and 7 at priority 2

    int scrapIcon = 0, scrapPanel = 0, pilotIcon = 0, pilotPanel = 0;
};

ResourcePanel& ResourcePanel_Instance();
// "current/capacity", at least two digits each, larger counts in full.
void ResourcePanel_Format(char* out, size_t size, int32_t current, int32_t capacity);
void ResourcePanel_Register(ResourcePanel* panel);  // the built instance (Hud_CreateElements)
void ResourcePanel_Reset();  // the element back in its layers (tests)
