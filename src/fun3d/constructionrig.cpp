/*
 * Lets a producer raise buildings at a spot chosen on the ground and take buildings apart for
 * scrap. HandleCommand turns a class id into the pending build and the drop class. While that
 * entry stays selected, each cursor query goes through CheckPlacement: it moves dropMatrix to the
 * point, tests the ground and, for some classes, allied power, and colours the ground marker.
 * GetBuildMatrix hands dropMatrix to the build. StartDismantle, UpdateDismantle and
 * CancelDismantle share dismantleTarget and dismantleRemaining, which GetBuildProgress also reads.
 * Save and Load keep only the drop matrix and the drop class name.
 */
#include "fun3d/constructionrig.h"

#include <cmath>
#include <cstring>

#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/cockpit.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"

namespace {

// Saves before this version carry no drop matrix or class.
constexpr int32_t kVersionDropFields = 1031;

// A stored name may fill all kClassNameSize bytes with no terminator, so it is copied into a
// buffer one byte longer and terminated there.
void NameText(const char name[kClassNameSize], char out[kClassNameSize + 1]) {
    std::memcpy(out, name, kClassNameSize);
    out[kClassNameSize] = '\0';
}

Vector PositionOf(const GameObject* object) {
    const DVector& p = object->entity->local.posit;
    return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Classes with these signatures are placed only inside an allied power plant's range (see
// CheckPlacement).
bool NeedsPower(const GameObjectClass* cls) {
    return cls->signature == Signature("COMM") || cls->signature == Signature("SHLD") ||
           cls->signature == Signature("TURR");
}

// Reads right, up and front as nine consecutive floats starting at right.x.
bool IsZeroMatrix(const Matrix& m) {
    const float* f = &m.right.x;
    for (int i = 0; i < 9; ++i)
        if (f[i] != 0.0f) return false;
    return m.posit.x == 0.0 && m.posit.y == 0.0 && m.posit.z == 0.0;
}

bool IsFiniteMatrix(const Matrix& m) {
    const float* f = &m.right.x;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(f[i])) return false;
    return std::isfinite(m.posit.x) && std::isfinite(m.posit.y) && std::isfinite(m.posit.z);
}

}  // namespace

GameObject* ConstructionRigClass::BuildObject(Entity* e) { return GameObject_New<ConstructionRig>(e, this); }
GameObjectClass* ConstructionRigClass::Derive(const char* name) { return new ConstructionRigClass(this, name); }

GameObjectClass* ConstructionRig_MakePrototype(const char* label, uint32_t signature, int32_t category) {
    if (!label || Text_CompareNoCase(label, "constructionrig") != 0) return nullptr;
    auto* made = new ConstructionRigClass(label, signature, category);
    // Both ends of the range are 4, so a driven rig can claim only team slot 4 (Craft::Update,
    // step 10).
    made->teamSlotFirst = made->teamSlotLast = 4;
    return made;
}

ConstructionRig::ConstructionRig(Entity* e, GameObjectClass* cls) : Producer(e, cls) {
    deploysToWork = 0;
    needsPower = 0;
    // Starts at the rig's own placement, so GetBuildMatrix has a usable value before any placement
    // check has run.
    dropMatrix = entity->local;
}

// ---- menus and orders ---------------------------------------------------------------------------

bool ConstructionRig::HandleCommand(int32_t code) {
    // Codes below 25 belong to the producer; codes from 25 up are class ids, the same split
    // CheckPlacement uses.
    if (code < 25) return Producer::HandleCommand(code);
    GameObjectClass* cls = GameObjectClass_FindById(code);
    if (!cls) return false;
    SetCommandParameter(kProducerPendingBuild, code);
    dropClass = cls;
    int32_t entry = -1;
    // The last matching entry wins. A code that is not in the list leaves selected at -1, and
    // CheckPlacement then answers kRigPlaceNone.
    for (int i = 0; i < kCommandListSize; ++i)
        if (commands.codes[i] == code) entry = i;
    commands.selected = entry;
    // Not yet an order: the building still needs its site. Answering false keeps the rig in the
    // command menu's selection, so the ground under the cursor shows the placement marker and the
    // click there gives the drop-off order.
    return false;
}

void ConstructionRig::FillCommandList() {
    const bool mobile = deployState == kProducerMobile;
    if (mobile) {
        commands.Set(0, kProducerCodeFollow, true);
        commands.Set(1, 2, true);
        commands.Set(2, 10, true);
    } else {
        // Once deployed, the first three entries are cleared to code 0 and disabled.
        for (int i = 0; i <= 2; ++i) commands.Set(i, 0, false);
    }
    FillClassEntries(3, buildList, 7, mobile);
    if (mobile) {
        TeamRecord* t = teamRecord;
        auto* recycler = t ? dynamic_cast<Craft*>(t->GetSlot(1)) : nullptr;
        // A slot-1 object that is not a Craft counts as no recycler, and so does a missing team
        // record.
        const bool on = (recycler && recycler->IsDeployed()) || (t && t->FindUsedSlot(70, 74) >= 0);
        commands.Set(10, kProducerCodeScrap, on);
    } else if (IsBuilding()) {
        commands.Set(10, kProducerCodeCancel, true);
    } else {
        commands.Set(10, kProducerCodeDeploy, deployState == kProducerDeployed);
    }
}

int32_t ConstructionRig::GetTargetAction(GameObject* object) {
    // The dismantle cursor appears only while the rig is mobile with the follow code selected, and
    // only over a building that is neither a geyser nor a turret.
    if (!object || deployState != kProducerMobile || commands.Selected() != kProducerCodeFollow) return 0;
    const GameObjectClass* cls = object->objClass;
    if (cls->category != kCategoryBuilding) return 0;
    if (cls->signature == Signature("GEIZ") || cls->signature == Signature("TURR")) return 0;
    return kRigTargetDismantle;
}

// ---- placement ----------------------------------------------------------------------------------

Vector ConstructionRig::Facing(const Vector& direction) const {
    // Only the ground-plane part counts. A direction of (3,5,4) has length 5 and gives
    // (0.6,0,0.8). A straight-up or NaN direction falls through to the rig's front.
    const Vector candidates[2] = {direction, entity->local.front};
    for (const Vector& d : candidates) {
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        if (std::isfinite(length) && length > 1e-4f) return Vector{d.x / length, 0.0f, d.z / length};
    }
    return Vector{0.0f, 0.0f, 1.0f};
}

void ConstructionRig::SetDropMatrix(const Vector& position, const Vector& direction) {
    // Up is always world +y, so the building stands upright whatever the slope under it.
    dropMatrix = Matrix_FromFrontUp(Vector{0.0f, 1.0f, 0.0f}, Facing(direction));
    dropMatrix.posit = DVector{position.x, position.y, position.z};
}

int32_t ConstructionRig::CheckPlacement(const Vector& point) {
    if (deployState != kProducerMobile || commands.selected < 0) return kRigPlaceNone;
    const int32_t code = commands.Selected();
    if (code == kProducerCodeFollow) return kRigPlaceFollow;
    GameObjectClass* cls = code >= 25 ? GameObjectClass_FindById(code) : nullptr;
    if (!cls) return kRigPlaceNone;

    // Without a user craft (a pilot on foot has no front of its own worth facing, a dead player
    // none at all) the building faces along the rig.
    GameObject* user = GameObject_GetUser();
    SetDropMatrix(point, user ? user->entity->local.front : entity->local.front);

    // The box is widened by the margin on x and z. For example, boxMin.x -8 and boxMax.x 8 test
    // -18 to 18.
    const float rect[4] = {cls->boxMin.x - kRigPlacementMargin, cls->boxMin.z - kRigPlacementMargin,
                           cls->boxMax.x + kRigPlacementMargin, cls->boxMax.z + kRigPlacementMargin};
    int32_t answer = kRigPlaceAllowed;
    int colour = kRigMarkerGreen;
    // Blocked ground comes first and shows red. Power is checked only on free ground, and a lack
    // of it shows yellow.
    if (!Seam_Ai().pathGridBoxFree(rect, dropMatrix)) {
        answer = kRigPlaceRefused;
        colour = kRigMarkerRed;
    } else if (NeedsPower(cls)) {
        bool powered = false;
        for (PowerPlant* plant : PowerPlantList()) {
            // Skips plants of other teams and plants whose handle no longer resolves to a live
            // object.
            if (!plant || !IsAllyTeam(plant->team) || !GameObject::FromHandle(plant->GetObjHandle())) continue;
            const auto* kind = dynamic_cast<const PowerPlantClass*>(plant->objClass);
            if (!kind) continue;
            const DVector& p = plant->entity->local.posit;
            const double dx = p.x - point.x, dz = p.z - point.z;
            // Squared distances on the ground plane only; height is ignored. With a range of 100,
            // a plant at dx 60 and dz 80 gives 10000 > 10000, which is false, so a point exactly
            // at the range is unpowered.
            if (static_cast<double>(kind->powerRange) * kind->powerRange > dx * dx + dz * dz) {
                powered = true;
                break;
            }
        }
        if (!powered) {
            answer = kRigPlaceRefused;
            colour = kRigMarkerYellow;
        }
    }
    // The answer is returned whether or not the marker is drawn.
    if (user && IsAlly(user)) Seam_Cockpit().groundMarkerSet(rect, dropMatrix, colour);
    return answer;
}

void ConstructionRig::GetBuildMatrix(Matrix& out) { out = dropMatrix; }

// ---- dismantling --------------------------------------------------------------------------------

bool ConstructionRig::StartDismantle(GameObject* building) {
    if (!building) return false;
    dismantleTarget = building->GetObjHandle();
    // Replaces any drop class chosen from the menu. The countdown starts at this building's own
    // build time.
    dropClass = building->objClass;
    dismantleRemaining = dropClass->buildTime;
    return true;
}

void ConstructionRig::UpdateDismantle(float dt) {
    if (!dismantleTarget) return;
    GameObject* target = GameObject::FromHandle(dismantleTarget);
    if (!target) {
        // Destroyed before it was taken apart: whatever was being built goes back to the team,
        // and the dismantle ends rather than trying again every frame.
        CancelBuild();
        CancelDismantle();
        return;
    }
    dismantleRemaining -= dt;
    // The test is strictly below zero, so a class with zero build time finishes on the first
    // update with a positive dt.
    if (dismantleRemaining < 0.0f) {
        if (teamRecord) teamRecord->AddScrap(target->objClass->scrapValue);
        // The state is cleared before TearDown, so a later update never looks up the torn-down
        // target.
        dismantleTarget = 0;
        dismantleRemaining = 0.0f;
        target->TearDown();
        return;
    }
    const float time = dropClass ? dropClass->buildTime : 0.0f;
    // Shows the fraction left: with a build time of 10 and 2.5 remaining, 0.25.
    Seam_Cockpit().floatingNumberAdd(PositionOf(target), time > 0.0f ? dismantleRemaining / time : 0.0f);
}

bool ConstructionRig::CancelDismantle() {
    if (!dismantleTarget) return false;
    dismantleTarget = 0;
    dismantleRemaining = 0.0f;
    return true;
}

float ConstructionRig::GetBuildProgress() {
    if (dismantleTarget) {
        const float time = dropClass ? dropClass->buildTime : 0.0f;
        // Progress is the complement of the shown fraction (0.75 in that example). A zero build
        // time reports 0.
        return time > 0.0f ? 1.0f - dismantleRemaining / time : 0.0f;
    }
    return Producer::GetBuildProgress();
}

// ---- saving -------------------------------------------------------------------------------------

bool ConstructionRig::Save(FILE* stream) {
    // With no drop class the name stays zero-filled, and Load reads an empty first byte as no
    // class.
    char name[kClassNameSize] = {};
    if (dropClass) std::memcpy(name, dropClass->defName, kClassNameSize);
    // The write order (dropMat, dropClass, then the producer's fields) must match the read order
    // in Load. The dismantle state is not written.
    return Field_WriteMatrix(stream, &dropMatrix, sizeof dropMatrix, "dropMat") &&
           Field_WriteId(stream, name, kClassNameSize, "dropClass") && Producer::Save(stream);
}

bool ConstructionRig::Load() {
    // Everything is reset before reading, so saves older than kVersionDropFields keep these
    // defaults.
    dismantleTarget = 0;
    dismantleRemaining = 0.0f;
    dropClass = nullptr;
    dropMatrix = entity->local;
    if (Field_Version() >= kVersionDropFields) {
        Matrix m{};
        char name[kClassNameSize] = {};
        if (!(Field_ReadMatrix("dropMat", &m, sizeof m) && Field_ReadId("dropClass", name, kClassNameSize)))
            return false;
        // A matrix with any non-finite value fails the whole load rather than being replaced.
        if (!IsFiniteMatrix(m)) return false;
        // A matrix of zeros would put the building at the origin, flattened to nothing.
        if (!IsZeroMatrix(m)) dropMatrix = m;
        char text[kClassNameSize + 1];
        NameText(name, text);
        // A name that no class matches leaves dropClass null.
        dropClass = text[0] ? GameObjectClass::Find(text) : nullptr;
    }
    return Producer::Load();
}
