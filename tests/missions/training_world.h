// A training script's map loaded in the sample world: the script as its class, its voices
// recorded with the frame each started in, and frames played on a set clock.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ai/aimission.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "missions/services.h"
#include "script_world.h"

template <class Script>
class TrainingScriptTest : public ScriptWorldTest {
protected:
    // (frame, voice), in the order the script started them.
    static std::vector<std::pair<int, std::string>>& Played() {
        static std::vector<std::pair<int, std::string>> played;
        return played;
    }

    // Call from SetUp: the map loaded and its script found.
    void OpenMap(const char* map) {
        audio_ = Seam_Audio();
        OpenWorld();
        if (HasFatalFailure()) return;
        Played().clear();
        FrameCount() = 0;
        Seam_Audio().audioMessagePlay = [](const char* name) {
            Played().emplace_back(FrameCount(), name);
            return 1;
        };
        ASSERT_TRUE(Load(map)) << LastBox();
        FindScript();
    }
    void FindScript() {
        mission_ = dynamic_cast<Script*>(AiMission::GetCurrent());
        ASSERT_NE(mission_, nullptr);
    }
    void TearDown() override {
        CloseWorld();
        Seam_Audio() = audio_;
        MissionServices_Reset();
    }
    void Frame(float t) {
        ++FrameCount();
        Clock_RestorePaused(t);
        AiMission::GetCurrent()->Execute();
    }
    bool Heard(const char* voice) const {
        for (const auto& played : Played())
            if (played.second == voice) return true;
        return false;
    }
    std::vector<std::string> Voices() const {
        std::vector<std::string> names;
        for (const auto& played : Played()) names.push_back(played.second);
        return names;
    }

    AudioSeam audio_{};
    Script* mission_ = nullptr;

private:
    static int& FrameCount() {
        static int frame = 0;
        return frame;
    }
};
