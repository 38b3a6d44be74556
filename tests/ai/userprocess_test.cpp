/*
 * Tests UserProcess, which turns the input sinks into a craft's controls, weapon groups, fired
 * weapons and beacon pods. Each test gets a fresh craft on team 1, two weapon classes and the
 * audio seam hooks replaced so played sound names land in g_sounds. Step runs one Execute and then
 * lets go of the press sinks. Other tests cover the rates at which keys and axes move the
 * controls, save and load, the factory entries and the debug dumps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ai/processinstall.h"
#include "ai/userprocess.h"
#include "core/playerdef.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/seams/audio.h"
#include "core/seams/shell.h"
#include "fun3d/craftservices.h"
#include "platform/clock.h"
#include "process_fixture.h"
#include "support/field_stream.h"

namespace {

// Sound names from the hooked seam; object-bound sounds get an "on:" prefix so the two kinds can
// be told apart. Cleared in each SetUp, so every test starts with none.
std::vector<std::string> g_sounds;

class UserProcessTest : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        g_sounds.clear();
        // The original seam is kept here and copied back in TearDown, so later tests get the real
        // hooks again.
        audio_ = Seam_Audio();
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_sounds.emplace_back(name);
            return nullptr;
        };
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_sounds.emplace_back(std::string("on:") + name);
            return nullptr;
        };
        // Team 1 at (10,0,20) with radius 4: the beacon test's pod position of z = 20 - 4 = 16
        // follows from these numbers.
        cls_ = &NewCraftClass();
        craft_ = NewCraft(*cls_, 1, Vector{10.0f, 0.0f, 20.0f});
        craft_->radius = 4.0f;
        // Two classes with different signatures, so mounts of a_ and of b_ fall into different
        // groups.
        a_ = new WeaponClass("cannon", Signature("CANN"));
        b_ = new WeaponClass("launcher", Signature("LNCH"));
        weaponClasses_.push_back(a_);
        weaponClasses_.push_back(b_);
    }
    void TearDown() override {
        Seam_Audio() = audio_;
        ProcessFixture::TearDown();
    }
    // One frame of the process with the sinks as a test set them; press sinks are let go after.
    void Step(UserProcess& process) {
        process.Execute();
        // Only the press sinks are reset; weapon_fire, cmd_multi and the axes stay as set, so they
        // act as holds across Steps.
        InputSink.weapon_cycle = InputSink.weapon_link = InputSink.drop_beacon = 0;
        for (uint8_t& s : InputSink.weapon_select) s = 0;
    }
    // Frames of the virtual clock until the smoothed frame time is the given one.
    float TickTo(uint32_t stepMs) {
        // Forty equal steps let the smoothed frame time settle on the step; the result is the t
        // the rate tests multiply by.
        for (int i = 0; i < 40; ++i) {
            Plat_AdvanceVirtualClock(stepMs);
            Clock_Tick();
        }
        return Clock_GetFrameTime();
    }
    AudioSeam audio_{};
    CraftClass* cls_ = nullptr;
    Craft* craft_ = nullptr;
    WeaponClass* a_ = nullptr;
    WeaponClass* b_ = nullptr;
};

TEST_F(UserProcessTest, MountsOfOneClassFormOneGroupAndTheNextGroupSkipsTheSecond) {
    Mount(craft_, 0, *a_, 5);
    Mount(craft_, 1, *a_, 6);
    Mount(craft_, 2, *b_, 5);
    UserProcess process(nullptr, craft_);
    // Two rows of five. Entries 0-4 group slots that share a weapon class, giving 0b011, 0b011,
    // 0b100. Entries 5-9 group slots by Mount's last argument; with 5, 6, 5 that gives 0b101,
    // 0b010, 0b101.
    const int32_t list[10] = {0b011, 0b011, 0b100, 0, 0, 0b101, 0b010, 0b101, 0, 0};
    // An empty entry's next group is the first filled one.
    const int32_t next[10] = {2, 2, 0, 0, 0, 1, 2, 1, 0, 0};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(process.selectList[i], list[i]);
        EXPECT_EQ(process.selectNext[i], next[i]);
    }
    EXPECT_EQ(craft_->hardpoints->selected, 0b011u);

    // Cycling from group 0 moves to slot 2's group and plays cammo.wav once.
    InputSink.weapon_cycle = 1;
    Step(process);
    EXPECT_EQ(process.cycle, 2);
    EXPECT_EQ(craft_->hardpoints->selected, 0b100u);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"cammo.wav"});
    InputSink.weapon_cycle = 1;
    Step(process);
    EXPECT_EQ(process.cycle, 0) << "slot 1 is in slot 0's group";
    EXPECT_EQ(craft_->hardpoints->selected, 0b011u);

    // Link switches to the second row while cycle stays 0, so the selection becomes entry 5,
    // 0b101.
    InputSink.weapon_link = 1;
    Step(process);
    EXPECT_EQ(process.groupMode, 1);
    EXPECT_EQ(craft_->hardpoints->selected, 0b101u) << "same kind of hardpoint";
    // That makes three sounds: two cycles and one link. A frame with no press adds none.
    Step(process);
    EXPECT_EQ(g_sounds.size(), 3u) << "no change, no sound";
}

TEST_F(UserProcessTest, WithoutMountsEveryGroupIsEmpty) {
    // Both without a hardpoint list and with an empty one: all groups are 0, and cycle and fire do
    // nothing.
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        if (withList) craft_->hardpoints = new HardpointList(craft_);
        UserProcess process(nullptr, craft_);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(process.selectList[i], 0);
        EXPECT_EQ(process.cycle, 0);
        InputSink.weapon_cycle = 1;
        InputSink.weapon_fire = 1;
        Step(process);
        EXPECT_EQ(process.cycle, 0);
        // weapon_fire is not reset by Step, so it is cleared by hand before the next pass.
        InputSink.weapon_fire = 0;
    }
}

TEST_F(UserProcessTest, SelectKeysPickOneSlotOrToggleWithTheModifierAndFireTheSelection) {
    Weapon* w0 = Mount(craft_, 0, *a_);
    Weapon* w1 = Mount(craft_, 1, *b_);
    Weapon* w2 = Mount(craft_, 2, *b_);
    // Slot 2 is left out of the enabled mask.
    craft_->hardpoints->SetEnabled(0b011);  // slot 2 not ready
    UserProcess process(nullptr, craft_);
    // Slots 1 and 2 share class b_ but slot 0 does not, so the first group is slot 0 alone.
    EXPECT_EQ(craft_->hardpoints->selected, 0b001u);
    InputSink.weapon_select[1] = 1;
    Step(process);
    EXPECT_EQ(craft_->hardpoints->selected, 0b010u);
    // With cmd_multi held the select keys toggle slots into the selection instead of replacing it.
    InputSink.cmd_multi = 1;
    InputSink.weapon_select[0] = 1;
    InputSink.weapon_select[2] = 1;  // not ready: ignored
    Step(process);
    EXPECT_EQ(craft_->hardpoints->selected, 0b011u);
    InputSink.cmd_multi = 0;
    InputSink.weapon_fire = 1;
    // Only the selected slots 0 and 1 fire; each fired weapon's changed count goes from 0 to 1.
    Step(process);
    EXPECT_EQ(w0->changed, 1);
    EXPECT_EQ(w1->changed, 1);
    EXPECT_EQ(w2->changed, 0);
}

TEST_F(UserProcessTest, KeysAndAxesMoveTheControlsAtTheirRates) {
    const float t = TickTo(20);
    ASSERT_GT(t, 0.001f);
    // The largest rate below is 5 per second; keeping 5t under 1 keeps every control short of full
    // deflection in one frame, so the products compare exactly.
    ASSERT_LT(t * 5.0f, 1.0f);
    UserProcess process(nullptr, craft_);
    InputSink.steer_right = 1;
    InputSink.pitch_up = 1;
    InputSink.throttle_up = 1;
    InputSink.strafe = -65536;
    Step(process);
    // Key rates per second: steering 1 (negated), pitch 1, throttle 3. The full-scale strafe axis
    // gives -3t.
    EXPECT_FLOAT_EQ(craft_->controls.steering, -t) << "right turns toward +x: negative steering";
    EXPECT_FLOAT_EQ(craft_->controls.pitch, t);
    EXPECT_FLOAT_EQ(craft_->controls.throttle, 3.0f * t);
    EXPECT_FLOAT_EQ(craft_->controls.strafe, -3.0f * t);

    // Controls move from their current value, so they are zeroed for each case to compare against
    // a single frame.
    craft_->controls = CraftControls{};
    InputSinks_Clear();
    // Axes use 65536 as full scale: full steer gives 5t (negated), half pitch gives 2.5t, full
    // reverse throttle gives -3t.
    InputSink.steer = 65536;
    InputSink.pitch = 32768;
    InputSink.throttle = -65536;
    InputSink.strafe_left = 1;
    Step(process);
    EXPECT_FLOAT_EQ(craft_->controls.steering, -5.0f * t);
    EXPECT_FLOAT_EQ(craft_->controls.pitch, 2.5f * t);
    EXPECT_FLOAT_EQ(craft_->controls.throttle, -3.0f * t);
    EXPECT_FLOAT_EQ(craft_->controls.strafe, -3.0f * t);

    // The reverse-mouse setting turns the pitch axis round (not the keys).
    uint8_t* def = PlayerDef_Record();
    const uint32_t flags = Bytes_U32(def + kPlayerDefFlags);
    // Bit 0x40 of the player record's flags is the reverse-mouse setting; the old flags are
    // written back afterward.
    Bytes_SetU32(def + kPlayerDefFlags, flags | 0x40);
    craft_->controls = CraftControls{};
    Step(process);
    EXPECT_FLOAT_EQ(craft_->controls.pitch, -2.5f * t);
    // The pitch_up key still gives +t with the setting on.
    InputSink.pitch_up = 1;
    craft_->controls.pitch = 0.0f;
    Step(process);
    EXPECT_FLOAT_EQ(craft_->controls.pitch, t);
    Bytes_SetU32(def + kPlayerDefFlags, flags);

    // Steering keeps approaching its target frame after frame, never past it.
    InputSinks_Clear();
    InputSink.steer_left = 1;
    // After 2000 frames the steering is within 1e-3 of the left-key target of 1 and has not
    // overshot it.
    for (int i = 0; i < 2000; ++i) Step(process);
    EXPECT_NEAR(craft_->controls.steering, 1.0f, 1e-3f);
    EXPECT_LE(craft_->controls.steering, 1.0f);
}

TEST_F(UserProcessTest, FullThrottleSetsTurboAndActionsAreCopied) {
    UserProcess process(nullptr, craft_);
    struct Case {
        int32_t throttle;
        uint8_t turbo;
        int32_t boost;
    } cases[] = {{65536, 0, 1}, {65535, 0, 0}, {0, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throttle);
        InputSink.throttle = c.throttle;
        InputSink.turbo = c.turbo;
        Step(process);
        EXPECT_EQ(craft_->controls.boost, c.boost);
    }
    // The action sinks are copied one to one; abandon lands in hopOut.
    InputSink.jump = 1;
    InputSink.eject = 1;
    InputSink.deploy = 1;
    InputSink.abandon = 1;
    Step(process);
    EXPECT_EQ(craft_->controls.jump, 1);
    EXPECT_EQ(craft_->controls.eject, 1);
    EXPECT_EQ(craft_->controls.deploy, 1);
    EXPECT_EQ(craft_->controls.hopOut, 1);
}

TEST_F(UserProcessTest, WithInputOffTheControlsAreClearedButTheFirstWordStays) {
    UserProcess process(nullptr, craft_);
    craft_->controls = CraftControls{0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1};
    InputSink.cmd_x = 12345;
    InputSink.steer_right = 1;
    InputSink.throttle = 65536;
    InputSink.weapon_fire = 1;
    InputSink.jump = 1;
    // With user control off, one Execute zeroes every sink checked below except cmd_x and clears
    // all the controls. Control is switched back on right after.
    Input_DisableUserControl();
    process.Execute();
    Input_EnableUserControl();
    EXPECT_EQ(InputSink.cmd_x, 12345);
    EXPECT_EQ(InputSink.steer_right, 0);
    EXPECT_EQ(InputSink.throttle, 0);
    EXPECT_EQ(InputSink.weapon_fire, 0);
    const CraftControls& c = craft_->controls;
    EXPECT_EQ(c.steering, 0.0f);
    EXPECT_EQ(c.pitch, 0.0f);
    EXPECT_EQ(c.throttle, 0.0f);
    EXPECT_EQ(c.strafe, 0.0f);
    EXPECT_EQ(c.boost, 0);
    EXPECT_EQ(c.jump, 0);
    EXPECT_EQ(c.hopOut, 0);
}

TEST_F(UserProcessTest, DropBeaconBuildsOnePodBehindTheCraftAndPlaysItsSound) {
    UserProcess process(nullptr, craft_);
    ASSERT_NE(process.pilotClass, nullptr);
    char name[9];
    // A craft of the default side gets the "apcamr" pod class.
    process.pilotClass->GetDefName(name);
    EXPECT_STREQ(name, "apcamr");
    const size_t before = GameObject_List().size();
    InputSink.drop_beacon = 1;
    Step(process);
    ASSERT_EQ(GameObject_List().size(), before + 1);
    GameObject* pod = GameObject_List().back();
    EXPECT_EQ(pod->objClass, process.pilotClass);
    EXPECT_EQ(pod->team, 1);
    // The craft faces +z: the pod is one radius behind it.
    EXPECT_NEAR(pod->entity->local.posit.x, 10.0, 1e-4);
    EXPECT_NEAR(pod->entity->local.posit.z, 16.0, 1e-4);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"on:gprox00.wav"});
    EXPECT_EQ(craft_->aiProcess, &process) << "the process and the craft stay";
    Step(process);
    // Step cleared drop_beacon, so the second frame builds nothing.
    EXPECT_EQ(GameObject_List().size(), before + 1) << "a press, not a hold";
}

TEST_F(UserProcessTest, TheCraftsSideNamesItsPod) {
    struct Case {
        int32_t side;
        const char* pod;
    } cases[] = {{kSideAmerican, "apcamr"}, {kSideSoviet, "spcamr"}, {kSideAlien, nullptr}, {kSideUnknown, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        craft_->objClass = &NewCraftClass(c.side);
        UserProcess process(nullptr, craft_);
        if (!c.pod) {
            EXPECT_EQ(process.pilotClass, nullptr);
            InputSink.drop_beacon = 1;
            const size_t before = GameObject_List().size();
            Step(process);
            EXPECT_EQ(GameObject_List().size(), before);
            continue;
        }
        ASSERT_NE(process.pilotClass, nullptr);
        char name[9];
        process.pilotClass->GetDefName(name);
        EXPECT_STREQ(name, c.pod);
    }
    // The craft's own class goes back on so later code sees it.
    craft_->objClass = cls_;
}

TEST_F(UserProcessTest, SaveAndLoadRebuildTheGroupsAndRefuseABadCycle) {
    Mount(craft_, 0, *a_);
    Mount(craft_, 3, *a_);
    UserProcess saved(nullptr, craft_);
    saved.cycle = 3;
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        Field_ResetSaveIds();
        // The craft's save id is taken before saving, so the same id can be registered for the
        // craft after load and resolve fOwner.
        const uint32_t id = Field_SaveId(craft_);
        const std::string bytes = CaptureFields(binary, [&](FILE* f) { return saved.Save(f); });
        Field_ResetSaveIds();
        UserProcess loaded;
        {
            FieldReadScope scope(bytes, binary);
            ASSERT_TRUE(loaded.Load());
        }
        Field_RegisterPointer(id, craft_, FixupKind::Object);
        Field_ResolvePointers();
        // PostLoad rebuilds the groups from the resolved owner. Slots 0 and 3 share class a_, so
        // entries 0 and 3 are 0b01001. groupMode comes back as 0.
        ASSERT_TRUE(loaded.PostLoad());
        EXPECT_EQ(loaded.groupMode, 0);
        EXPECT_EQ(loaded.fOwner, craft_);
        EXPECT_EQ(loaded.cycle, 3);
        EXPECT_EQ(loaded.selectList[0], 0b01001);
        EXPECT_EQ(loaded.selectList[3], 0b01001);
        loaded.fOwner = nullptr;
    }
    // An older save holds a pointer first; a group index outside a row fails the load.
    for (bool binary : {false, true}) {
        const std::string older = CaptureFields(binary, [&](FILE* f) {
            return Field_WritePointerValue(f, 0, "dummyPtr") && saved.Save(f);
        });
        UserProcess loaded;
        {
            FieldReadScope scope(older, binary);
            EXPECT_TRUE(loaded.Load());
            // Load must read the leading pointer too, leaving no bytes behind.
            EXPECT_EQ(scope.Offset(), scope.Size());
        }
        EXPECT_EQ(loaded.cycle, 3);
        // The fixup left by the unread pointer is thrown away, since nothing is registered for it.
        Field_DiscardFixups();
        loaded.fOwner = nullptr;
    }
    // Both values lie outside a row's slots 0-4, so Load fails.
    for (int32_t cycle : {5, -1}) {
        saved.cycle = cycle;
        const std::string bad = CaptureFields(true, [&](FILE* f) { return saved.Save(f); });
        UserProcess loaded;
        FieldReadScope scope(bad, true);
        EXPECT_FALSE(loaded.Load());
    }
    saved.cycle = 0;
    Field_DiscardFixups();
}

TEST_F(UserProcessTest, FactoryAndSeamsMakeThePlayersAndRemoteProcesses) {
    // After installation the factory table holds "UserProcess" and "NetProcess" entries, and each
    // entry's create gives an object that reports that entry.
    Ai_InstallProcesses();
    const FactoryReg* user = nullptr;
    const FactoryReg* net = nullptr;
    for (const FactoryReg& entry : Registration_FactoryTable()) {
        if (std::string(entry.name) == "UserProcess") user = &entry;
        if (std::string(entry.name) == "NetProcess") net = &entry;
    }
    ASSERT_NE(user, nullptr);
    ASSERT_NE(net, nullptr);
    ASSERT_NE(user->create, nullptr);
    ASSERT_NE(net->create, nullptr);
    sObject* a = user->create();
    sObject* b = net->create();
    EXPECT_EQ(a->GetFactory(), user);
    EXPECT_EQ(b->GetFactory(), net);
    delete a;
    delete b;

    // With the user flag on the entity, MakeUser attaches a UserProcess as the craft's process.
    craft_->entity->flags |= kEntityUser;
    sObject* process = craft_->MakeUser();
    ASSERT_NE(dynamic_cast<UserProcess*>(process), nullptr);
    EXPECT_EQ(craft_->aiProcess, process);
    Craft* remote = NewCraft(*cls_, 2);
    sObject* remoteProcess = Craft_Services().netCreateProcess(remote);
    ASSERT_NE(dynamic_cast<NetProcess*>(remoteProcess), nullptr);
    EXPECT_EQ(remote->aiProcess, remoteProcess);
    // Deleting the remote process also clears the craft's aiProcess pointer.
    delete remoteProcess;
    EXPECT_EQ(remote->aiProcess, nullptr);
    Craft_ResetServices();
}

TEST_F(UserProcessTest, DebugDumpsPrintTheControlsAndTheNetworkState) {
    // Static, so the lambda passed to debugPrint can fill it without a capture.
    static std::vector<std::string> lines;
    lines.clear();
    UnitAi_Services().debugPrint = [](const char* line) { lines.emplace_back(line); };
    UserProcess process(nullptr, craft_);
    craft_->controls.throttle = -0.25f;
    craft_->controls.jump = 1;
    process.DebugDump();
    // Controls print signed with two decimals, throttle under the name braccel, and flags as
    // on/off.
    const std::vector<std::string> expected = {"UserProcess",
                                               "id(unit) seqno(" + std::to_string(craft_->seqNo) + ")",
                                               "undeployed",
                                               "steer(+0.00) braccel(-0.25)",
                                               "pitch(+0.00) strafe(+0.00)",
                                               "turbo(off) jump(on)",
                                               "team(1) perceivedTeam(" + std::to_string(craft_->perceivedTeam) + ")"};
    EXPECT_EQ(lines, expected);
    lines.clear();
    // The UserProcess is taken off the craft before the NetProcess is built on it.
    craft_->SetAiProcess(nullptr);
    NetProcess net(nullptr, craft_);
    craft_->ownership = kNetOwnedRemote;
    craft_->entity->type = kTypeCraft;
    net.DebugDump();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "NetProcess");
    EXPECT_NE(lines[6].find("typ(R)"), std::string::npos);
    EXPECT_EQ(lines[9].rfind("vhcl flags(0x", 0), 0u);
    craft_->ownership = kNetUnowned;
}

}  // namespace
