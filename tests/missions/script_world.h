// The sample world as the mission-script tests use it: one copy of the world for the whole
// binary, a scratch profile per test, the headless platform on the virtual clock and the test
// script with all five arrays registered; saved games written and loaded in the profile.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "array_script.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "mission_writer.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "support/sample_world.h"

inline std::string ScriptWorld_ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void ScriptWorld_WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ScriptWorldTest : public ::testing::Test {
protected:
    // Call from SetUp, after any hooks the test sets before the platform starts.
    void OpenWorld() {
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(1000);
        Plat_ClearMessageBoxLog();
        std::string pattern = (std::filesystem::temp_directory_path() / "gv_scriptprofile_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        profile_ = pattern;
        ASSERT_FALSE(WorldCopy().empty());
        world_ = std::make_unique<content::HeadlessWorld>(WorldCopy(), profile_);
        ASSERT_TRUE(world_->Ready());
        content::ArrayScript_Register();
        Clock_RestorePaused(0.0f);
    }
    // Call from TearDown, after the test's own clean-up that needs the world.
    void CloseWorld() {
        world_.reset();
        SaveGame_SetMissionFile(false);
        Field_SetBinary(false);
        Plat_ClearMessageBoxLog();
        Plat_UseRealClock();
        Plat_Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(profile_, ec);
    }

    std::string Path(const std::string& name) const { return profile_ + "/" + name; }
    // Writes a mission file or a saved game of the running mission and returns its bytes.
    std::string Save(const std::string& name, bool mission, bool binary) {
        SaveGame_SetMissionFile(mission);
        Field_SetBinary(binary);
        EXPECT_TRUE(SaveGame_Write(Path(name).c_str(), 0));
        Field_SetBinary(false);
        SaveGame_SetMissionFile(false);
        return ScriptWorld_ReadAll(Path(name));
    }
    bool Load(const std::string& path) {
        world_->Reset();
        return SaveGame_Load(path.c_str());
    }
    static std::string LastBox() {
        const auto& log = Plat_MessageBoxLog();
        return log.empty() ? std::string() : log.back().text;
    }

    std::string profile_;
    std::unique_ptr<content::HeadlessWorld> world_;

private:
    // The world is only read, so every test of the binary shares one copy.
    static const std::string& WorldCopy() {
        return SampleWorld_ProcessCopy("gv_scriptdata");
    }
};
