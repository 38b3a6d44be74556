// The walker's mission played headless through `gvtool sim`: the torpedo launched beside the
// empty craft turns onto it, runs into it and blows up on it, and is gone from the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/system.h"
#include "simulation.h"
#include "support/sample_world.h"
#include "support/world_reset.h"

namespace {

struct Line {
    int t = -1;
    std::string cls, proc;
    int team = -1;
    float x = 0, z = 0, alt = 0, hp = 0;
};

bool Parse(const std::string& text, Line* out) {
    if (text.rfind("t=", 0) != 0) return false;
    char cls[32] = {}, proc[64] = {};
    const int n = std::sscanf(text.c_str(), "t=%d obj=%*s class=%31s team=%d proc=%63s task=%*s pos=%f,%f alt=%f hp=%f",
                              &out->t, cls, &out->team, proc, &out->x, &out->z, &out->alt, &out->hp);
    out->cls = cls;
    out->proc = proc;
    return n == 8;
}

TEST(WalkerMission, TheTorpedoRunsIntoTheEmptyCraftAndIsGone) {
    ResetWorldForTest();
    Plat_Init(BackendKind::Headless);
    Plat_SetMessageBoxPolicy(nullptr);
    std::string dir = (std::filesystem::temp_directory_path() / "gv_simwalker_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &error)) << error;
    content::SimOptions options;
    options.report = true;
    std::FILE* out = std::tmpfile();
    // Twenty seconds: the torpedo's whole life.
    ASSERT_EQ(content::Simulation_Tool(dir, "walker.qmn", 600, options, out, &error), 0) << error;
    std::rewind(out);
    char buffer[512];
    std::vector<Line> lines;
    bool finalTorpedo = false;
    while (std::fgets(buffer, sizeof buffer, out)) {
        const std::string text = buffer;
        Line line;
        if (Parse(text, &line)) lines.push_back(line);
        else if (text.find(" aptorp ") != std::string::npos) finalTorpedo = true;
    }
    std::fclose(out);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    Line torpedo, emptyAtStart, empty;
    bool steered = true;
    for (const Line& l : lines) {
        if (l.cls == "aptorp") {
            torpedo = l;
            steered = steered && l.proc.rfind("TorpedoProcess", 0) == 0;
        }
        if (l.cls == "avtank" && l.team == 1 && l.proc == "-") {
            if (l.t == 0) emptyAtStart = l;
            empty = l;
        }
    }
    ASSERT_GE(torpedo.t, 0) << "no torpedo in the report";
    ASSERT_EQ(emptyAtStart.t, 0) << "no empty team-1 craft in the report";
    EXPECT_TRUE(steered) << "the torpedo ran without its brain";
    EXPECT_LT(torpedo.t, 20) << "the torpedo lived out its life";
    EXPECT_FALSE(finalTorpedo) << "the torpedo is still listed at the end";
    const float dx = torpedo.x - emptyAtStart.x, dz = torpedo.z - emptyAtStart.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 40.0f) << "last seen away from the craft";
    EXPECT_LT(empty.hp, emptyAtStart.hp) << "the blast did not touch the craft";
}

}  // namespace
