// A test with its own copy of the sample world and an empty profile folder on a headless
// platform, both removed at the end.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/msgbox.h"
#include "platform/system.h"
#include "support/sample_world.h"
#include "support/world_reset.h"

class WorldCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        dir_ = Scratch("gv_world_XXXXXX");
        profile_ = Scratch("gv_profile_XXXXXX");
        std::string error;
        ASSERT_TRUE(SampleWorld_CopyTo(dir_, &error)) << error;
    }
    void TearDown() override {
        Plat_Shutdown();
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(profile_);
    }
    static std::string Scratch(const char* pattern) {
        std::string path = (std::filesystem::temp_directory_path() / pattern).string();
        EXPECT_NE(mkdtemp(path.data()), nullptr);
        return path;
    }
    std::string dir_, profile_;
};
