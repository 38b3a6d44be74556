/*
 * Drives the player's own craft. UserProcess reads the input sink each frame and turns it into
 * weapon selection, firing, pod drops and eased craft controls; NetProcess here supplies its
 * factory entry and a debug report of a networked object's state. SetupWeaponGroups builds two
 * tables from the owner's hardpoints: selectList holds group masks and selectNext the group to
 * cycle to after each. It runs on construction and again in PostLoad. Execute handles a pod drop,
 * then SelectAndFire, then eases the craft's controls toward the keys or axes, and Save and Load
 * keep cycle and both tables in a fixed field order.
 */
#include "ai/userprocess.h"

#include <algorithm>
#include <cstring>

#include "ai/aimission.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "core/playerdef.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "core/seams/shell.h"
#include "fun3d/craft.h"
#include "fun3d/craftservices.h"
#include "fun3d/gameobject.h"
#include "fun3d/teamrecord.h"
#include "weapons/weapon.h"

namespace {

// The settings flag that turns the pitch axis round.
constexpr uint32_t kReverseMouse = 0x40;
// Full deflection of an analog axis: axis readings are divided by this, so a reading of 65536
// becomes 1.0, and a throttle reading of exactly this value also turns on boost.
constexpr float kAxisOne = 65536.0f;


const char* OnOff(int32_t value) { return value ? "on" : "off"; }

const char* DeployText(const Craft* craft) {
    // States 0 to 3 index the names; a missing craft or any other state reads as undeployed.
    static const char* const kNames[] = {"undeployed", "deploying", "deployed", "undeploying"};
    const int32_t state = craft ? craft->deployState : 0;
    return state >= 0 && state < 4 ? kNames[state] : "undeployed";
}

// Moves a control toward its target at the rate per second; never past the target, however
// long the frame.
float Approach(float value, float target, float rate, float t) {
    // Eases by a fraction of the remaining gap, so the change slows as the target nears. From 0
    // toward 1 at rate 5 with a 0.1 s frame the fraction is 0.5, giving 0.5; a 0.3 s frame caps
    // the fraction at 1 and lands exactly on 1.
    return value + std::min(t * rate, 1.0f) * (target - value);
}

uint32_t SettingsFlags() {
    const uint8_t* def = PlayerDef_Record();
    // With no player record the flags read as 0, so the pitch axis is not reversed.
    return def ? Bytes_U32(def + kPlayerDefFlags) : 0;
}

void ClearInputExceptFirstWord() {
    const int32_t first = InputSink.cmd_x;
    // Resets every input field to its default, then puts cmd_x back.
    InputSink = InputSinks{};
    InputSink.cmd_x = first;
}

}  // namespace

// Both factory entry points return processes made by the default constructor, with no mission or
// craft yet.
sObject* UserProcess_Create() { return new UserProcess(); }
sObject* NetProcess_Create() { return new NetProcess(); }

// ---- UserProcess ---------------------------------------------------------------------------

UserProcess::UserProcess(AiMission* mission, GameObject* craft) : AiProcess(mission, craft) { SetupWeaponGroups(); }

UserProcess::UserProcess() = default;

UserProcess::~UserProcess() {
    // Deselects every weapon on the way out, but only while the owner is still a listed object
    // with hardpoints.
    if (UnitAi_IsListedObject(fOwner) && fOwner->hardpoints) UnitAi_WeaponMaskSelect(fOwner, 0);
}

const FactoryReg* UserProcess::GetFactory() const { return Registration_FactoryEntry("UserProcess"); }

void UserProcess::SetupWeaponGroups() {
    // Two rows of kWeaponGroupSlots masks: row 0 links mounted slots whose weapons are of the same
    // class, row 1 those whose hardpoint entities share a type. Each mounted slot's mask holds its
    // own bit; an unmounted slot's stays 0.
    std::fill(std::begin(selectList), std::end(selectList), 0);
    std::fill(std::begin(selectNext), std::end(selectNext), 0);
    HardpointList* list = fOwner ? fOwner->hardpoints : nullptr;
    if (list) {
        const uint32_t mounted = list->present;
        for (int i = 0; i < kWeaponGroupSlots; ++i) {
            if (!(mounted >> i & 1u)) continue;
            selectList[i] |= 1 << i;
            selectList[kWeaponGroupSlots + i] |= 1 << i;
            for (int j = i + 1; j < kWeaponGroupSlots; ++j) {
                if (!(mounted >> j & 1u)) continue;
                if (UnitAi_WeaponSameClass(list->weapons[i], list->weapons[j])) {
                    selectList[i] |= 1 << j;
                    selectList[j] |= 1 << i;
                }
                const Entity* a = list->hardpoints[i];
                const Entity* b = list->hardpoints[j];
                if (a && b && a->type == b->type) {
                    selectList[kWeaponGroupSlots + i] |= 1 << j;
                    selectList[kWeaponGroupSlots + j] |= 1 << i;
                }
            }
        }
        // For every entry, selectNext names the first later slot, wrapping round, whose mask is
        // nonzero and differs from its own, or the entry itself when none does. Row masks {3, 3,
        // 4, 0, 0} give next slots 2, 2, 0, 0, 0.
        for (int row = 0; row < kWeaponGroupRows; ++row) {
            const int32_t* masks = selectList + row * kWeaponGroupSlots;
            for (int i = 0; i < kWeaponGroupSlots; ++i) {
                int next = -1;
                for (int j = i + 1; j < kWeaponGroupSlots && next < 0; ++j)
                    if (masks[j] != masks[i] && masks[j] != 0) next = j;
                for (int j = 0; j < i && next < 0; ++j)
                    if (masks[j] != masks[i] && masks[j] != 0) next = j;
                selectNext[row * kWeaponGroupSlots + i] = next < 0 ? i : next;
            }
        }
        // If the remembered group is empty under the new hardpoints, cycle moves to the next
        // group; the selection is then cleared and that group's mask selected.
        const int entry = groupMode * kWeaponGroupSlots + cycle;
        if (selectList[entry] == 0) cycle = selectNext[entry];
        UnitAi_WeaponMaskSelect(fOwner, 0);
        UnitAi_WeaponMaskSelect(fOwner, static_cast<uint32_t>(selectList[groupMode * kWeaponGroupSlots + cycle]));
    }
    // The pilot class follows the owner's side; an unknown side, or no owner, leaves it null, and
    // DropPod then does nothing.
    pilotClass = nullptr;
    const int32_t side = fOwner && fOwner->objClass ? fOwner->objClass->side : kSideUnknown;
    if (side == kSideAmerican)
        pilotClass = GameObjectClass::Find("apcamr");
    else if (side == kSideSoviet)
        pilotClass = GameObjectClass::Find("spcamr");
    else
        Debug_Printf("User got into vehicle with unknown nation\n");
}

void UserProcess::DropPod(Craft* craft) {
    const int32_t kind = craft->objClass->category;
    // Only producers and craft drop a pod, and only when a pilot class is known.
    if (!pilotClass || (kind != kCategoryProducer && kind != kCategoryCraft)) return;
    TeamRecord* team = TeamRecord::Get(craft->team);
    // A pilot class that takes a team slot (first index 0 or above) needs a team with a free slot
    // in its range, else no pod is built.
    if (pilotClass->teamSlotFirst >= 0 && (!team || team->FindFreeSlot(pilotClass->teamSlotFirst, pilotClass->teamSlotLast) < 0))
        return;
    Matrix placement = craft->entity->local;
    const Vector front = placement.front;
    // Placed one radius behind the craft along its front axis, keeping the craft's orientation: at
    // (100, 0, 50) facing +z with radius 4, the pod goes to (100, 0, 46).
    placement.posit = DVector{craft->pos.x - front.x * craft->radius, craft->pos.y - front.y * craft->radius,
                              craft->pos.z - front.z * craft->radius};
    GameObject* pod = GameObjectClass::Build(pilotClass, placement, craft->team, false, 0, nullptr);
    if (!pod) return;
    pod->SetTeam(craft->team);
    if (Seam_Net().isNetworkGame()) Craft_Services().netRegister(pod);
    // Its own brain, as for any new object (it joins the mission's walk from the next frame).
    if (!pod->aiProcess) pod->SetAiProcess(AiMission::CreateObjectProcess(AiMission::GetCurrent(), pod));
    if (Craft* driven = Craft_FromEntity(pod->entity)) driven->physFlags |= 0x4;
    Seam_Audio().soundPlayOnObject("gprox00.wav", pod->entity);
}

void UserProcess::SelectAndFire(GameObject* craft) {
    HardpointList* list = craft->hardpoints;
    if (!list) return;
    uint32_t mask = list->selected;
    for (int i = 0; i < kWeaponGroupSlots; ++i) {
        // Each pressed select key of an enabled slot either toggles that slot (with cmd_multi) or
        // replaces the mask with that slot alone, so with several keys held the highest slot wins.
        if (!(list->enabled >> i & 1u) || !InputSink.weapon_select[i]) continue;
        mask = InputSink.cmd_multi ? mask ^ (1u << i) : 1u << i;
    }
    // Kept in range before it indexes the tables below.
    if (cycle < 0 || cycle >= kWeaponGroupSlots) cycle = 0;
    if (InputSink.weapon_link) {
        // The link key swaps between the class row and the hardpoint-type row and takes that row's
        // group at the current cycle, overriding the select keys; the cycle key then moves on to
        // the next group in the current row.
        groupMode ^= 1;
        mask = static_cast<uint32_t>(selectList[groupMode * kWeaponGroupSlots + cycle]);
    }
    if (InputSink.weapon_cycle) {
        cycle = selectNext[groupMode * kWeaponGroupSlots + cycle];
        mask = static_cast<uint32_t>(selectList[groupMode * kWeaponGroupSlots + cycle]);
    }
    // Only a real change plays the sound and reselects.
    if (mask != list->selected) {
        UnitAi_PlaySound2D("cammo.wav");
        UnitAi_WeaponMaskSelect(craft, mask);
    }
    // Fires whatever the hardpoint list holds as selected after the reselection above.
    if (InputSink.weapon_fire) UnitAi_WeaponMaskFire(craft, list->selected);
    // The special weapon fires on its own key, provided its index is a valid hardpoint that is
    // enabled.
    if (InputSink.weapon_special && list->special >= 0 && list->special < kHardpointCount &&
        (list->enabled >> list->special & 1u))
        if (Weapon* special = list->weapons[list->special]) special->PullTrigger();
}

void UserProcess::Execute() {
    Craft* craft = fOwner ? Craft_FromEntity(fOwner->entity) : nullptr;
    if (!fOwner) return;
    // With user control off, input is wiped and controls zeroed, but the frame carries on, so the
    // rest of it works on empty input and leaves the controls at rest.
    if (!Input_IsUserControlEnabled()) {
        ClearInputExceptFirstWord();
        if (craft) craft->controls = CraftControls{};
    }
    if (craft && InputSink.drop_beacon) DropPod(craft);
    // Weapon selection runs for any owner; the control easing below needs a craft.
    SelectAndFire(fOwner);
    if (!craft) return;

    const InputSinks& in = InputSink;
    CraftControls& c = craft->controls;
    const float t = Clock_GetFrameTime();
    // A craft's positive steering turns it toward its left (-x), as the units' heading steering
    // and the hover model have it; the right key, and a stick or mouse moved right, turn it
    // right, so they steer negative.
    const int keySteer = in.steer_left - in.steer_right;
    // Keys win over the stick: a held key eases toward plus or minus 1 at rate 1, the axis toward
    // its reading at rate 5. Holding right with a 0.02 s frame moves steering from 0 to -0.02.
    c.steering = keySteer ? Approach(c.steering, static_cast<float>(keySteer), 1.0f, t)
                          : Approach(c.steering, -static_cast<float>(in.steer) / kAxisOne, 5.0f, t);
    const int keyPitch = in.pitch_up - in.pitch_down;
    float axisPitch = static_cast<float>(in.pitch) / kAxisOne;
    // The settings flag reverses only the analog pitch, not the pitch keys.
    if (SettingsFlags() & kReverseMouse) axisPitch = -axisPitch;
    c.pitch = keyPitch ? Approach(c.pitch, static_cast<float>(keyPitch), 1.0f, t) : Approach(c.pitch, axisPitch, 5.0f, t);
    const int keyThrottle = in.throttle_up - in.throttle_down;
    // Throttle and strafe ease at one rate, 3, for keys and axes alike.
    c.throttle = Approach(c.throttle, keyThrottle ? static_cast<float>(keyThrottle) : static_cast<float>(in.throttle) / kAxisOne,
                          3.0f, t);
    const int keyStrafe = in.strafe_right - in.strafe_left;
    c.strafe = Approach(c.strafe, keyStrafe ? static_cast<float>(keyStrafe) : static_cast<float>(in.strafe) / kAxisOne,
                        3.0f, t);
    // Boost comes on at exactly full throttle deflection or with the turbo key; the remaining
    // buttons are copied straight through each frame.
    c.boost = (in.throttle == 65536 || in.turbo) ? 1 : 0;
    c.jump = in.jump;
    c.eject = in.eject;
    c.deploy = in.deploy;
    c.hopOut = in.abandon;
}

void UserProcess::DebugDump() {
    Craft* craft = fOwner ? Craft_FromEntity(fOwner->entity) : nullptr;
    char name[kClassNameSize + 1] = {};
    if (fOwner) fOwner->objClass->GetDefName(name);
    // With no craft the dump shows zeroed controls.
    const CraftControls c = craft ? craft->controls : CraftControls{};
    UnitAi_DebugPrint("UserProcess");
    UnitAi_DebugPrint("id(%s) seqno(%d)", name, fOwner ? static_cast<int>(fOwner->seqNo) : 0);
    UnitAi_DebugPrint("%s", DeployText(craft));
    UnitAi_DebugPrint("steer(%+.2f) braccel(%+.2f)", static_cast<double>(c.steering), static_cast<double>(c.throttle));
    UnitAi_DebugPrint("pitch(%+.2f) strafe(%+.2f)", static_cast<double>(c.pitch), static_cast<double>(c.strafe));
    UnitAi_DebugPrint("turbo(%s) jump(%s)", OnOff(c.boost), OnOff(c.jump));
    UnitAi_DebugPrint("team(%d) perceivedTeam(%d)", fOwner ? fOwner->team : 0, fOwner ? fOwner->perceivedTeam : 0);
}

bool UserProcess::Save(FILE* stream) {
    // Each table entry is packed into 4 bytes; the fields go out as cycle, selectList, selectNext
    // and then the base process, the order Load reads them back in.
    uint8_t list[4 * kWeaponGroupEntries], next[4 * kWeaponGroupEntries];
    for (int i = 0; i < kWeaponGroupEntries; ++i) {
        Bytes_SetU32(list + 4 * i, static_cast<uint32_t>(selectList[i]));
        Bytes_SetU32(next + 4 * i, static_cast<uint32_t>(selectNext[i]));
    }
    return Field_WriteInt(stream, cycle, "cycle") && Field_WriteBytes(stream, list, sizeof list, "selectList") &&
           Field_WriteBytes(stream, next, sizeof next, "selectNext") && AiProcess::Save(stream);
}

bool UserProcess::Load() {
    // An optional leading pointer field is read and dropped when present.
    if (Field_NextIsPointer("dummyPtr")) {
        uint32_t dummy = 0;
        if (!Field_ReadPointer("dummyPtr", &dummy)) return false;
    }
    uint8_t list[4 * kWeaponGroupEntries], next[4 * kWeaponGroupEntries];
    if (!(Field_ReadInt("cycle", &cycle) && Field_ReadBytes("selectList", list, sizeof list) &&
          Field_ReadBytes("selectNext", next, sizeof next)))
        return false;
    // The group index picks one of five entries of a row: anything else is a damaged file.
    if (cycle < 0 || cycle >= kWeaponGroupSlots) return false;
    for (int i = 0; i < kWeaponGroupEntries; ++i) {
        selectList[i] = static_cast<int32_t>(Bytes_U32(list + 4 * i));
        selectNext[i] = static_cast<int32_t>(Bytes_U32(next + 4 * i));
    }
    // The group row is not saved, so a loaded process starts on row 0.
    groupMode = 0;
    return AiProcess::Load();
}

bool UserProcess::PostLoad() {
    // A damaged file may name something else as the craft: such a process drives nothing.
    if (!UnitAi_IsListedObject(fOwner)) fOwner = nullptr;
    // Rebuilds both tables from the current hardpoints, replacing those just loaded; only cycle
    // carries over, and it moves on if its group is now empty. With no owner nothing is selected
    // and the unknown-nation note is printed.
    SetupWeaponGroups();
    AiProcess::PostLoad();
    return true;
}

// ---- NetProcess ----------------------------------------------------------------------------

const FactoryReg* NetProcess::GetFactory() const { return Registration_FactoryEntry("NetProcess"); }

void NetProcess::DebugDump() {
    GameObject* o = fOwner;
    if (!o) return;
    char name[kClassNameSize + 1] = {};
    o->objClass->GetDefName(name);
    UnitAi_DebugPrint("NetProcess");
    UnitAi_DebugPrint("id(%s) seqno(%d)", name, static_cast<int>(o->seqNo));
    UnitAi_DebugPrint("team(%d) perceived team(%d)", o->team, o->perceivedTeam);
    UnitAi_DebugPrint("time(%f) local(%f)", static_cast<double>(Clock_GetTime()),
                      static_cast<double>(o->timeAccumulator));
    UnitAi_DebugPrint("time step(%f)", static_cast<double>(Clock_GetTimeStep()));
    UnitAi_DebugPrint("received(%f) sent(%f)", static_cast<double>(o->firstSeenTime),
                      static_cast<double>(o->lastSendTime));
    // L for an object owned here, R for a remote one, U otherwise.
    const char type = o->ownership == kNetOwnedHere ? 'L' : o->ownership == kNetOwnedRemote ? 'R' : 'U';
    UnitAi_DebugPrint("%s usr(%d) typ(%c)", o->label ? o->label : name, o->playerObject, type);
    UnitAi_DebugPrint("pid(%lu) id(%lu)", static_cast<unsigned long>(o->playerId),
                      static_cast<unsigned long>(o->netId));
    UnitAi_DebugPrint("obj->flags(0x%x) curHealth(%d)", o->entity ? o->entity->flags : 0u,
                      static_cast<int>(o->curHealth));
    const int32_t code = o->entity ? o->entity->type : 0;
    Craft* craft = Craft_FromEntity(o->entity);
    // Craft and person types show physics flags and the death timer; a power-up shows its flags
    // alone, or 0 when no craft data is found.
    if ((code == kTypeCraft || code == kTypePerson || code == kTypeCraft6) && craft)
        UnitAi_DebugPrint("vhcl flags(0x%x) timer(%f)", craft->physFlags, static_cast<double>(craft->deathTimer));
    else if (code == kTypePowerUp)
        UnitAi_DebugPrint("vhcl->flags(0x%x)", craft ? craft->physFlags : 0u);
}
