// The construction rig: the producer that raises buildings away from the base. A building class
// chosen from its menu while it is mobile becomes the drop class; the rig is sent to the spot,
// the ground there is checked (and, for buildings that need it, an allied power plant's range),
// and when the build completes the building stands at the rig's drop matrix instead of at a spawn
// spot. It can also take a building apart, which gives the building class's scrap value to its
// team. It needs no geyser and never undeploys by itself.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fun3d/producer.h"

// Placement answers of CheckPlacement.
enum RigPlacement : int32_t {
    kRigPlaceNone = 0,
    kRigPlaceFollow = 3,   // code 1 selected: a follow cursor
    kRigPlaceAllowed = 8,
    kRigPlaceRefused = 9,  // blocked ground, or no power in range
};
// The ground marker's colours.
enum RigMarkerColour : int { kRigMarkerGreen = 0, kRigMarkerYellow = 1, kRigMarkerRed = 2 };
// The building's box is widened by this on each side (x and z) for the ground test.
constexpr float kRigPlacementMargin = 10.0f;
// The rig's menu and cursor codes beyond the producer's.
constexpr int32_t kRigTargetDismantle = 18;

class ConstructionRigClass : public ProducerClass {
public:
    using ProducerClass::ProducerClass;
    ConstructionRigClass(ConstructionRigClass* prototype, const char* name) : ProducerClass(prototype, name) {}
    GameObject* BuildObject(Entity* entity) override;
    GameObjectClass* Derive(const char* name) override;
};

class ConstructionRig : public Producer {
public:
    ConstructionRig(Entity* entity, GameObjectClass* cls);

    void OnNoticeB() override { commands.selected = -1; }
    // A class id picks the building (the pending build order, the drop class and the menu
    // entry) and answers false: the site is still to be pointed at.
    bool HandleCommand(int32_t code) override;
    int32_t GetTargetAction(GameObject* object) override;
    void FillCommandList() override;
    // The drop matrix: the building goes there and the ground under it is flattened.
    void GetBuildMatrix(Matrix& out) override;
    // A running dismantle's progress, else the build's.
    float GetBuildProgress() override;
    bool Load() override;
    bool Save(FILE* stream) override;

    // What the cursor may do at the ground point: 0 unless mobile with a selection, 3 for the
    // follow code, else for a selected class 8 (allowed) or 9 (blocked ground, or a building that
    // needs power out of every allied plant's range). Places the drop matrix at the point and
    // shows the ground marker to an allied user.
    int32_t CheckPlacement(const Vector& point);
    // The cursor's question about a ground point (the command view's, or the ground ahead of the
    // player's sight) is the placement check: each frame it is asked it moves the drop matrix and
    // the marker to the point, so a click there orders the build where the marker stood.
    int32_t GetSelfCommand(const Vector& point) override { return CheckPlacement(point); }
    // Upright at the position, facing the direction's horizontal part (the rig's own front when
    // it has none).
    void SetDropMatrix(const Vector& position, const Vector& direction);
    // False for no building; otherwise the dismantle of it starts (its class's build time).
    bool StartDismantle(GameObject* building);
    // Advances a running dismantle by the frame time; at the end the team gets the class's scrap
    // value and the building is gone. A target that has gone cancels the build and ends it.
    void UpdateDismantle(float dt);
    // Whether a dismantle ran; it is stopped.
    bool CancelDismantle();
    bool IsDismantling() const { return dismantleTarget != 0; }

    GameObjectClass* dropClass = nullptr;
    Matrix dropMatrix{};
    uint32_t dismantleTarget = 0;  // not saved
    float dismantleRemaining = 0.0f;  // not saved; a build's own time is never touched

private:
    // The horizontal facing for a placement: the direction's, else the rig's front, else +z.
    Vector Facing(const Vector& direction) const;
};

// The prototype of "constructionrig"; null for another label.
GameObjectClass* ConstructionRig_MakePrototype(const char* label, uint32_t signature, int32_t category);
