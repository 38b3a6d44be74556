/*
 * Terrain environment tests: view values read from a map's .TRN text and the profile's render.cfg,
 * the fog ramp and its byte form, vertex light from the sun, scorch marks, ground fog, and the
 * colour tables a map's Color section loads. Each test builds a small map through LoadWith or
 * installs a sample world, loads it, and reads the results through Terrain_Environment and the
 * Terrain_ functions. Render and net seams, the driver kind and the profile file are set before a
 * load, because the load reads them. Terrain_FreeAll between cases lets the next load start from
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"
#include "content.h"
#include "core/app.h"
#include "core/seams/net.h"
#include "core/seams/render.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "terrain_fixture.h"
#include "support/sample_world.h"

namespace {

// One .TRN case: the text to add and the view values expected after loading it.
struct EnvCase {
    const char* name;
    const char* sections;  // ".TRN" text after "Size"
    float visibility, flatRange;
    int fogStart, fogEnd;
    float fogBreak, intensity, ambient, shadowLuma;
};

class EnvironmentTest : public TerrainTest {
protected:
    // Builds a 1280 × 1280 map named "env" with the given sections and optional height per vertex,
    // installs it and loads env.bzn; loops free the terrain between calls.
    void LoadWith(const std::string& sections, std::function<uint16_t(int, int)> height = nullptr) {
        content::TerrainMapSpec spec = Map("env", 1280, 1280, 0, 0, std::move(height));
        spec.extraSections = sections;
        Install(spec);
        Load("env.bzn");
    }
};

}  // namespace

TEST_F(EnvironmentTest, TrnTextsGiveTheViewValues) {
    // The first case gives the defaults when there is no NormalView; FogBreak is a percentage held
    // to 0.01..0.99; Intensity and Ambient are percentages; a FogEnd under the visibility range is
    // kept.
    const EnvCase cases[] = {
        {"no NormalView", "", 250, 250, 100, 235, 0.5f, 0.3f, 0.0f, 0.75f},
        {"break 0 raised", "[NormalView]\nFogBreak = 0\n", 250, 250, 100, 235, 0.01f, 0.3f, 0.0f, 0.75f},
        {"break 100 lowered", "[NormalView]\nFogBreak = 100\n", 250, 250, 100, 235, 0.99f, 0.3f, 0.0f, 0.75f},
        {"shadow luma 0 takes the raised car ambient", "[NormalView]\nShadowLuma = 0\ncarAmbient = 10\n", 250, 250,
         100, 235, 0.5f, 0.3f, 0.0f, 56.0f / 255.0f},
        {"fog end below the visibility stays", "[NormalView]\nFogStart = 50\nFogEnd = 150\nVisibilityRange = 400\n"
                                                "Intensity = 80\nAmbient = 10\n",
         400, 250, 50, 150, 0.5f, 0.8f, 0.1f, 0.75f},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadWith(c.sections);
        const TerrainEnvironment& env = Terrain_Environment();
        EXPECT_FLOAT_EQ(env.current.visibilityRange, c.visibility);
        EXPECT_FLOAT_EQ(env.current.flatRange, c.flatRange);
        EXPECT_EQ(env.current.fogStart, c.fogStart);
        EXPECT_EQ(env.current.fogEnd, c.fogEnd);
        EXPECT_FLOAT_EQ(env.current.fogBreak, c.fogBreak);
        EXPECT_FLOAT_EQ(env.current.intensity, c.intensity);
        EXPECT_FLOAT_EQ(env.current.ambient, c.ambient);
        EXPECT_FLOAT_EQ(env.shadowLuma, c.shadowLuma);
        Terrain_FreeAll();
    }
}

TEST_F(EnvironmentTest, ViewModesPickTheirSetAndTheFogTableIsClamped) {
    LoadWith("[NormalView]\nFogStart = 100\nFogEnd = 200\nVisibilityRange = 400\n");
    for (int mode : {2, 3, 10}) {
        // Modes 2, 3 and 10 all select a set with a 3000 m range; mode 1 goes back to the normal
        // view read from the map.
        Terrain_SelectView(mode);
        EXPECT_FLOAT_EQ(Terrain_Environment().current.visibilityRange, 3000.0f) << mode;
    }
    Terrain_SelectView(1);
    EXPECT_FLOAT_EQ(Terrain_Environment().current.visibilityRange, 400.0f);
    // Fog towards bright: 0 up to fog start, 1 from fog end; a straight ramp at break 0.5.
    EXPECT_FLOAT_EQ(Terrain_FogAt(100.0f), 0.0f);
    // At break 0.5, 150 is half way from 100 to 200, so the fog reads 0.5.
    EXPECT_NEAR(Terrain_FogAt(150.0f), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(Terrain_FogAt(200.0f), 1.0f);
    // Depths behind the camera and past the table read its ends.
    EXPECT_FLOAT_EQ(Terrain_FogAt(-5.0f), 0.0f);
    EXPECT_FLOAT_EQ(Terrain_FogAt(5000.0f), 1.0f);
}

TEST_F(EnvironmentTest, FogEndNotAboveFogStartStepsAtFogStart) {
    LoadWith("[NormalView]\nFogStart = 300\nFogEnd = 120\nVisibilityRange = 1000\n");
    // With FogEnd 120 under FogStart 300 the ramp collapses to a step: 0 up to and at 300, 1 just
    // past it.
    EXPECT_FLOAT_EQ(Terrain_FogAt(200.0f), 0.0f);
    EXPECT_FLOAT_EQ(Terrain_FogAt(300.0f), 0.0f);
    EXPECT_FLOAT_EQ(Terrain_FogAt(301.0f), 1.0f);
}

TEST_F(EnvironmentTest, FlatGroundUnderASunAt45DegreesLightsTo181AndScorchStaysInside) {
    // The sun comes from 45° above the horizon in the x–y plane; flat ground under it lights to
    // the byte 181.
    Seam_Render().sunDirection = [](float out[3]) { out[0] = 0.70710678f, out[1] = 0.70710678f, out[2] = 0.0f; };
    LoadWith("", [](int, int) -> uint16_t { return 500; });
    // Vertices on the zone's edge lean towards the lower default ground around it.
    for (int z = 1; z < 127; z += 9)
        for (int x = 1; x < 127; x += 7) ASSERT_EQ(*Terrain_GetLightByte(x, z), 181) << x << "," << z;
    // The loop's steps of 9 and 7 inside 1..126 keep off the zone's edge vertices; a vertex far
    // off the map reads the minimum light byte.
    EXPECT_EQ(*Terrain_GetLightByte(-500, -500), kMinLightByte);
    // Flat cells carry both flatness flags on even columns.
    EXPECT_EQ(*Terrain_GetCell(10, 10) & 0xC000, 0xC000);
    EXPECT_EQ(*Terrain_GetCell(11, 10) & 0xC000, 0x8000);

    EXPECT_EQ(Terrain_Scorch(505.0f, 505.0f), 1);
    // A second scorch at the same spot still returns 1.
    EXPECT_EQ(Terrain_Scorch(505.0f, 505.0f), 1);
    // The scorched vertex drops to 0, the diagonal neighbour 49, 49 to 181 >> 2 = 45 and the edge
    // neighbour 50, 49 to 181 >> 4 = 11.
    EXPECT_EQ(*Terrain_GetLightByte(50, 50), 0);
    EXPECT_EQ(*Terrain_GetLightByte(49, 49), 181 >> 2);
    EXPECT_EQ(*Terrain_GetLightByte(50, 49), 181 >> 4);
    // Outside the zones the shared default block is left alone.
    Terrain_Scorch(-5000.0f, -5000.0f);
    // A scorch far off the map must not write into the default block, which every off-map vertex
    // reads.
    EXPECT_EQ(*Terrain_GetLightByte(-500, -500), kMinLightByte);
    // Positions far off every block are no cell at all.
    EXPECT_EQ(Terrain_Scorch(3.0e38f, -3.0e38f), 1);
}

TEST_F(EnvironmentTest, AWallLitFromOctantZeroShadowsTheGroundBehindIt) {
    // Sun low in +x: a wall at x = 40 shades the vertices just west of it.
    Seam_Render().sunDirection = [](float out[3]) { out[0] = 0.8660254f, out[1] = 0.5f, out[2] = 0.0f; };
    // Ground at 100 with a ridge of 2000 on columns 40 to 42.
    LoadWith("", [](int x, int) -> uint16_t { return x >= 40 && x <= 42 ? 2000 : 100; });
    // Vertex 38 lies just west of the ridge, away from a sun in +x, so it is in shadow; vertex 10
    // is far enough west to be lit.
    EXPECT_EQ(*Terrain_GetLightByte(38, 20), kMinLightByte);
    EXPECT_GT(*Terrain_GetLightByte(10, 20), kMinLightByte);
}

namespace {
// The driver kind for one test (the fog table's form follows it).
struct DriverKind {
    // Saves the current driver kind and sets the new one; the destructor puts it back, so each
    // scope below loads with its own kind.
    explicit DriverKind(int kind) : kept(App_Globals().driverKind) { App_Globals().driverKind = kind; }
    ~DriverKind() { App_Globals().driverKind = kept; }
    int kept;
};
}  // namespace

TEST_F(EnvironmentTest, VisibilityScaleWidensTheViewBeforeTheFogRuleAndAnInternetGameCapsIt) {
    // VisibilityScale 200 in the profile doubles the default 250 m range to 500 before the fog
    // rule runs.
    std::ofstream(root + "/profile/render.cfg") << "[NormalView]\nVisibilityScale=200\n";
    LoadWith("");
    EXPECT_FLOAT_EQ(Terrain_Environment().current.visibilityRange, 500.0f);
    EXPECT_FLOAT_EQ(Terrain_Environment().current.flatRange, 500.0f);
    // The fog end starts at the widened 500 and the rule takes 14.15 off; 485.85 is stored as 485.
    EXPECT_EQ(Terrain_Environment().current.fogEnd, 485);  // 500 then 500 - 14.15
    Terrain_FreeAll();

    Seam_Net().isNetworkGame = [] { return true; };
    Seam_Net().isInternetGame = [] { return true; };
    LoadWith("");
    // In an internet game the scale is capped at 1.5: 250 × 1.5 = 375 m, and the fog end 375 -
    // 14.15 = 360.85 is stored as 360.
    EXPECT_FLOAT_EQ(Terrain_Environment().visibilityScale, 1.5f);
    EXPECT_FLOAT_EQ(Terrain_Environment().current.visibilityRange, 375.0f);
    EXPECT_EQ(Terrain_Environment().current.fogEnd, 360);
}

// Values a hand-edited "render.cfg" or map may hold: none is undefined behaviour (the build's
// sanitizer would stop the test), none leaves the terrain undrawn, none stretches it past 4 times.
TEST_F(EnvironmentTest, OutOfRangeScalesAndDistancesAreHeldToWhatTheTerrainDraws) {
    struct Case {
        const char* scale;
        const char* mapSection;
        float scaleSeen;
        float visibility;  // the normal view's range in metres
    };
    // The scale is held to 0.1..4, so 250 m becomes at most 1000 and at least 25; the map's huge
    // range is held to 100000 m and its negative flat range to 0 or more.
    const Case cases[] = {
        {"2147483647", "", 4.0f, 1000.0f},
        {"-2147483648", "", 0.1f, 25.0f},
        {"0", "", 0.1f, 25.0f},
        {"-5", "", 0.1f, 25.0f},
        {"100", "[NormalView]\nVisibilityRange=2147483647\nFogEnd=2147483647\nFlatRange=-7\n", 1.0f, 100000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " " + c.mapSection);
        std::ofstream(root + "/profile/render.cfg")
            << "[NormalView]\nVisibilityScale=" << c.scale << "\n[SateliteView]\nVisibilityRange=" << c.scale << "\n";
        // The same text also sets the satellite view's range, which must stay within 1..100000 m.
        LoadWith(c.mapSection);
        const TerrainEnvironment& env = Terrain_Environment();
        EXPECT_FLOAT_EQ(env.visibilityScale, c.scaleSeen);
        EXPECT_FLOAT_EQ(env.normal.visibilityRange, c.visibility);
        EXPECT_GE(env.normal.flatRange, 0.0f);
        EXPECT_GT(env.visibility, 0.0f) << "some terrain is always in view";
        EXPECT_GE(env.satellite.visibilityRange, 1.0f);
        EXPECT_LE(env.satellite.visibilityRange, 100000.0f);
        Terrain_FreeAll();
    }
}

TEST_F(EnvironmentTest, VertexLightAndFogInEachDirectionAndTheHardwareByteForm) {
    const char* fog = "[NormalView]\nFogStart = 100\nFogEnd = 200\nVisibilityRange = 400\nIntensity = 80\n"
                      "Ambient = 10\nFogDirection = ";
    // Light byte 255 scaled by intensity 0.8 over 256, plus ambient 0.1.
    const float lit = 255 * 0.8f / 256 + 0.1f;
    {
        SCOPED_TRACE("software, towards dark");
        DriverKind software(0);
        LoadWith(std::string(fog) + "0\n");
        // Towards dark the factor runs the other way, 1 at fog start and 0 at fog end, and the
        // vertex light is scaled by it.
        EXPECT_FLOAT_EQ(Terrain_FogAt(100.0f), 1.0f);
        EXPECT_FLOAT_EQ(Terrain_FogAt(200.0f), 0.0f);
        EXPECT_FLOAT_EQ(Terrain_VertexLight(255, 50.0f), lit);
        EXPECT_NEAR(Terrain_VertexLight(255, 150.0f), lit * 0.5f, 1e-5);
        EXPECT_FLOAT_EQ(Terrain_VertexLight(255, 250.0f), 0.0f);
        // A zero light byte leaves only the ambient 0.1.
        EXPECT_FLOAT_EQ(Terrain_VertexLight(0, 50.0f), 0.1f);
        Terrain_FreeAll();
    }
    {
        SCOPED_TRACE("software, towards bright");
        DriverKind software(0);
        LoadWith(std::string(fog) + "1\n");
        EXPECT_FLOAT_EQ(Terrain_VertexLight(255, 50.0f), lit);
        // Towards bright the light moves from lit towards 1 by the fog amount, half way at 150.
        EXPECT_NEAR(Terrain_VertexLight(255, 150.0f), lit + (1.0f - lit) * 0.5f, 1e-5);
        EXPECT_FLOAT_EQ(Terrain_VertexLight(255, 250.0f), 1.0f);
        Terrain_FreeAll();
    }
    {
        SCOPED_TRACE("hardware: the fog goes apart as a byte");
        DriverKind hardware(1);
        // With the hardware driver the fog is a separate byte from 255 clear to 0 full, 127 at 150
        // from 127.5 truncated, and the vertex light stays lit even at 250.
        LoadWith(std::string(fog) + "0\n");
        EXPECT_EQ(Terrain_FogByte(50.0f), 255);
        EXPECT_EQ(Terrain_FogByte(150.0f), 127);
        EXPECT_EQ(Terrain_FogByte(250.0f), 0);
        EXPECT_EQ(Terrain_FogByte(-5.0f), 255);
        EXPECT_EQ(Terrain_FogByte(5000.0f), 0);
        EXPECT_FLOAT_EQ(Terrain_VertexLight(255, 250.0f), lit);
    }
}

TEST_F(EnvironmentTest, GroundFogThickensTheFogBelowItsTop) {
    // Top 10 m (100 in height words), bottom 0, start 60 m; fog 100..200: slope 10 per word.
    LoadWith("[NormalView]\nFogStart = 100\nFogEnd = 200\nVisibilityRange = 400\nGroundFogTop = 10\n"
             "GroundFogStart = 60\n");
    EXPECT_FLOAT_EQ(Terrain_FogDepth(-20.0f, 100.0f, 150.0f), 110.0f);  // above the top
    // A depth of 100 is past the 60 m ground fog start, so the full 60 × 10 = 600 is added to it.
    EXPECT_FLOAT_EQ(Terrain_FogDepth(0.0f, 100.0f, 40.0f), 100.0f + 60.0f * 10.0f);
    // A depth of 30 under the start is scaled by 1 + 600 / 60 = 11, giving 330.
    EXPECT_FLOAT_EQ(Terrain_FogDepth(0.0f, 30.0f, 40.0f), 30.0f * (1.0f + 60.0f * 10.0f / 60.0f));
    // A negative depth, behind the camera, passes through unchanged.
    EXPECT_FLOAT_EQ(Terrain_FogDepth(0.0f, -5.0f, 40.0f), -5.0f);
}

TEST_F(EnvironmentTest, TheSampleWorldsColourSectionInstallsAllFourTables) {
    Render_InstallSeam();
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(root, &error)) << error;
    // Zix_Build builds the named index; on failure the last file-system error is printed.
    ASSERT_TRUE(Zix_Build("kolta.zix")) << Zfs_LastError();
    ASSERT_EQ(Terrain_LoadMap("sample.bzn", 0), 1);
    // A clean load puts up no message boxes.
    EXPECT_TRUE(BoxTexts().empty());
    auto file = [this](const char* name) {
        std::ifstream in(root + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The tables are compared with the files the sample world copied into the root.
    const std::string luma = file("world.lum"), alpha = file("world.alp"), translucency = file("world.trn");
    ASSERT_EQ(luma.size(), sizeof LumaTable);
    ASSERT_EQ(alpha.size(), sizeof AlphaTable);
    ASSERT_EQ(translucency.size(), sizeof TranslucencyTable);
    EXPECT_EQ(std::memcmp(luma.data(), LumaTable, sizeof LumaTable), 0);
    EXPECT_EQ(std::memcmp(alpha.data(), AlphaTable, sizeof AlphaTable), 0);
    // The key colour 255 is see-through: its remap row is identity and blends with it give the
    // other colour; the rest of the translucency table is the file's.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(RemapTable[255][i], i);
    // Row 255 of the remap table maps each colour to itself; both bounds here stop at 254, leaving
    // blends with the key colour out of the comparison with the file.
    for (int a = 0; a < 255; ++a)
        for (int b = 0; b < 255; ++b) ASSERT_EQ(TranslucencyTable[a][b], uint8_t(translucency[size_t(a) * 256 + b]));
    // Palette entry 0 is black; the remaining 765 bytes from offset 3 on are the file's.
    EXPECT_EQ(GamePalette[0] | GamePalette[1] | GamePalette[2], 0);
    EXPECT_EQ(std::memcmp(file("world.pal").data() + 3, GamePalette + 3, 765), 0);
}

TEST_F(EnvironmentTest, MissingOrShortColourFilesWarnAndLeaveTheTablesAlone) {
    Render_InstallSeam();
    const std::string color = "[Color]\nPalette = p.pal\nLuma = l.lum\nTranslucency = t.trn\nAlpha = a.alp\n";
    struct Case {
        const char* name;
        std::vector<content::ArchiveRecord> files;
    };
    // The short case gives each file fewer bytes than its table takes.
    const Case cases[] = {
        {"missing", {}},
        {"short", {{"p.pal", std::string(767, 'p')}, {"l.lum", std::string(65535, 'l')},
                   {"t.trn", std::string(100, 't')}, {"a.alp", std::string(65535, 'a')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every table is filled with a known byte first, so the checks after the load show it left
        // them as they were.
        std::memset(GamePalette, 7, sizeof GamePalette);
        std::memset(LumaTable, 8, sizeof LumaTable);
        std::memset(TranslucencyTable, 9, sizeof TranslucencyTable);
        std::memset(AlphaTable, 10, sizeof AlphaTable);
        Plat_ClearMessageBoxLog();
        content::TerrainMapSpec spec = Map("env", 1280, 1280);
        spec.extraSections = color;
        std::vector<content::ArchiveRecord> records = content::TerrainRecords(spec);
        records.insert(records.end(), c.files.begin(), c.files.end());
        Install(records, "terrain.zfs");
        ASSERT_EQ(Terrain_LoadMap("env.bzn", 0), 1);
        // The names are shown upper-case; palette and luma failures read as load errors,
        // translucency and alpha as disabled.
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error loading palette P.PAL", "Error loading luminance table L.LUM",
                                                        "Translucency table not found; disabled",
                                                        "Alpha table not found; disabled"}));
        EXPECT_EQ(GamePalette[100], 7);
        EXPECT_EQ(LumaTable[10][10], 8);
        EXPECT_EQ(TranslucencyTable[10][10], 9);
        EXPECT_EQ(AlphaTable[10][10], 10);
        // Freed between cases so the next install and load start fresh.
        Terrain_FreeAll();
    }
}
