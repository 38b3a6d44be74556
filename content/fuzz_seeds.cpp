#include "fuzz_seeds.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include "archive_writer.h"
#include "array_script.h"
#include "planner_tool.h"
#include "plans.h"
#include "avoidance_config.h"
#include "bwd2_writer.h"
#include "content.h"
#include "ai/savprocess.h"
#include "ai/scavprocess.h"
#include "ai/tugprocess.h"
#include "ai/supportprocess.h"
#include "ai/turretprocess.h"
#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/schedglue.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "ai/aiinstall.h"
#include "ai/aipath.h"
#include "ai/gototask.h"
#include "ai/patrolprocess.h"
#include "ai/producerprocess.h"
#include "ai/aoi.h"
#include "ai/attacktask.h"
#include "ai/combatprocess.h"
#include "ai/unitprocess.h"
#include "ai/aimission.h"
#include "ai/unittask.h"
#include "ai/userprocess.h"
#include "core/bytes.h"
#include "platform/netlib/netlib.h"
#include "core/datafile.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/missions.h"
#include "fun3d/constructionrig.h"
#include "fun3d/producer.h"
#include "fun3d/objectpool.h"
#include "producers.h"
#include "simulation.h"
#include "definitions.h"
#include "keymaps.h"
#include "media_writer.h"
#include "mission_writer.h"
#include "mission_table.h"
#include "net_content.h"
#include "models.h"
#include "projectinfo.h"
#include "render/picture.h"
#include "shell_pictures.h"
#include "sound_writer.h"
#include "sprite_writer.h"
#include "terrain_writer.h"
#include "textfiles.h"
#include "texture_writer.h"
#include "weapons/weaponsinstall.h"
#include "interface/commandmenu.h"
#include "interface/hudbasic.h"
#include "interface/objectivepanel.h"
#include "missions/campaign1/misn01mission.h"
#include "missions/campaign1/misn03mission.h"
#include "missions/campaign1/misn04mission.h"
#include "missions/campaign1/misn05mission.h"
#include "missions/campaign1/misn06mission.h"
#include "missions/training/tran05mission.h"
#include "missions/campaign1/misn07mission.h"
#include "missions/campaign1/misn17mission.h"
#include "missions/campaign1/misn18mission.h"
#include "missions/campaign2/misns1mission.h"
#include "missions/campaign1/misn08mission.h"
#include "missions/campaign1/misn09mission.h"
#include "missions/campaign1/misn10mission.h"
#include "missions/campaign1/misn11mission.h"
#include "missions/campaign1/misn12mission.h"
#include "missions/campaign1/misn13mission.h"
#include "missions/campaign2/misns2mission.h"
#include "missions/campaign2/misns3mission.h"
#include "missions/campaign2/misns4mission.h"
#include "missions/campaign2/misns5mission.h"
#include "missions/campaign2/misns6mission.h"
#include "missions/campaign2/misns7mission.h"
#include "missions/campaign2/misns8mission.h"
#include "missions/campaign1/misn14mission.h"
#include "missions/campaign1/misn15mission.h"
#include "missions/campaign1/misn16mission.h"
#include "missions/instant/inst03mission.h"
#include "missions/instant/inst4xmission.h"
#include "missions/scriptstate.h"
#include "missions/training/tran02mission.h"
#include "missions/training/tran03mission.h"
#include "missions/training/tran04mission.h"
#include "core/seams/cockpit.h"

namespace content {

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Everything written to a temporary file, which is closed: its size, or -1 when the writing
// failed (written false, or no file) or the file cannot be read back.
long TakeWritten(FILE* file, bool written, std::string* stream) {
    long size = written && file ? std::ftell(file) : -1;
    if (size >= 0) {
        stream->resize(size_t(size));
        std::rewind(file);
        if (std::fread(stream->data(), 1, stream->size(), file) != stream->size()) size = -1;
    }
    if (file) std::fclose(file);
    return size;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

bool HasExtension(const std::string& name, const char* extension) {
    const size_t length = std::char_traits<char>::length(extension);
    return name.size() >= length && name.compare(name.size() - length, length, extension) == 0;
}

std::string U16Prefix(size_t value) {
    std::string out;
    Bytes_AppendU16(out, static_cast<uint16_t>(value));
    return out;
}

// ---- one writer per target ------------------------------------------------------------------

// Archives: the sample world's kind of records (text LZO shrinks, noise it cannot), plainly and
// masked, and one archive with more records than a directory table holds.
bool ArchiveSeeds(FuzzSeedSet& seeds, std::string* error) {
    const std::vector<ArchiveRecord> few = {
        {"readme.txt", std::string(40, 'a') + "\nrepeated text shrinks under LZO\n" + std::string(40, 'b'), true, 0},
        {"noise.bin", Noise(700, 7u), true, 0},
        {"raw.txt", "stored as it is\n", false, 0x1234},
        {"empty.dat", "", true, 0},
    };
    std::vector<ArchiveRecord> many;
    for (int i = 0; i < 105; ++i) {
        // Built by appending: GCC 12 mistakes "literal + to_string" temporaries for overlapping copies.
        std::string name = "r", body = "record ";
        name += std::to_string(i);
        name += ".txt";
        body += std::to_string(i);
        many.push_back({name, body, i % 2 == 0, 0});
    }
    struct Archive {
        const char* name;
        const std::vector<ArchiveRecord>* records;
        uint32_t mask;
    };
    for (const Archive& a : {Archive{"plain.zfs", &few, 0u}, Archive{"masked.zfs", &few, 0x5A3C9617u},
                             Archive{"two-tables.zfs", &many, 0u}}) {
        const std::string path = seeds.Path(a.name) + ".tmp";
        std::string bytes;
        const bool ok = WriteArchive(path, *a.records, a.mask, error) && ReadWhole(path, &bytes);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (!ok) return Fail(error, error && !error->empty() ? *error : "cannot read back " + path);
        if (!seeds.Add(a.name, bytes, error)) return false;
    }
    return true;
}

// Index files: the sample world's, and one with every kind of line (volumes with texts,
// directory and archive paths, files on each path).
bool IndexSeeds(FuzzSeedSet& seeds, std::string* error) {
    IndexSpec world;
    world.volumes.push_back({0, ".", "data", "Gravenholt sample world"});
    world.paths.push_back({"cd0", "kolta.zfs"});
    for (const char* name : {"readme.txt", "world.txt", "sample.trn", "player.odf", "gvtank.vdf"})
        world.files.push_back({1, name});
    IndexSpec mixed;
    mixed.volumes.push_back({0, ".", "data", ""});
    mixed.volumes.push_back({1, "cd", "disc", "second volume"});
    mixed.paths.push_back({"dir:", "maps"});
    mixed.paths.push_back({"cd0", "kolta.zfs"});
    mixed.paths.push_back({"cd1", "extra.zfs"});
    for (int i = 0; i < 6; ++i) mixed.files.push_back({1 + i % 3, "file" + std::to_string(i) + ".dat"});
    return seeds.Add("world.zix", IndexText(world), error) && seeds.Add("mixed.zix", IndexText(mixed), error);
}

// Definition files: the sample world's, and two with the keys the target looks up ("a", "key",
// "name" and the empty key) in every value form (a later line replaces an earlier one).
bool DefinitionSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::vector<ArchiveRecord> records;
    if (!DefinitionRecords(&records, error)) return false;
    for (const ArchiveRecord& record : records)
        if (HasExtension(record.name, ".odf") && !seeds.Add(record.name, record.data, error)) return false;
    const std::string plain =
        "[GameObjectClass]\r\n"
        "a = 12\r\n"
        "KEY = -3.5e2\r\n"
        "Name = \"scout\"\r\n"
        "= 0x10\r\n";
    const std::string odd =
        "[Odd]\n"
        "a\t=\t\"7\" trailing\n"
        "key = 1.5f\n"
        "name = \"a name longer than its field\"\n"
        "= \"unclosed\n"
        "a=\n";
    return seeds.Add("lookups.odf", plain, error) && seeds.Add("odd.odf", odd, error);
}

// "check.odf": the sample world's list, and lists naming the files the target's data root holds,
// as stored and in another case (found through the path module's case-blind match).
bool CheckListSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::vector<ArchiveRecord> records;
    if (!DefinitionRecords(&records, error)) return false;
    for (const ArchiveRecord& record : records)
        if (record.name == "check.odf" && !seeds.Add("world-check.odf", record.data, error)) return false;
    return seeds.Add("local-check.odf", CheckListText({"a.odf", "b.sdf", "c.txt", "missing.odf"}), error) &&
           seeds.Add("case-check.odf", CheckListText({"A.ODF", "b.Sdf", "Check.odf", "C.TXT"}), error);
}

// Configuration files: the sample map's settings, and the sections and keys the target asks for.
bool ConfigSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const ArchiveRecord& record : TerrainRecords(SampleTerrain()))
        if (HasExtension(record.name, ".trn") && !seeds.Add(record.name, record.data, error)) return false;
    CfgWriter cfg;
    cfg.Section("World").Int("SIZE", 1280).Value("K", "0x1F").Section("A").Value("A", "text value");
    cfg.Section("Size").Int("Width", 2560).Int("Depth", -1280).Value("MinX", "017");
    // Comments, quotes (closed and left open), number bases and ranges, and the odd section and
    // key names the target asks for.
    const std::string edges =
        "; a comment line\r\n"
        "[World]\r\n"
        "SIZE = 0x1f // a trailing comment\r\n"
        "K = \"quoted ; kept // too\"\r\n"
        "A = -2147483648\r\n"
        "[a]\n"
        "a = 99999999999\n"
        "k = \"open quote to the line end\n"
        "SIZE = 017\n"
        "K = 0x\n"
        "[]\n"
        "==\n"
        "[[]\n"
        "A=+12\n"
        "[]]\n"
        "SIZE = 09\n";
    return seeds.Add("keys.cfg", cfg.Text(), error) && seeds.Add("edges.cfg", edges, error);
}

// INI files and message tables, in the forms the platform readers take.
bool IniSeeds(FuzzSeedSet& seeds, std::string* error) {
    const std::string settings =
        "; settings\r\n[Debug]\r\nTrackFPS=1\r\n[World]\r\nName = sample\r\n[NormalView]\r\nHiRes=3\r\n";
    const std::string table =
        "Not Enough Swap File Space=Not enough memory\\nfor the game\n"
        "Out of Memory=No memory left\n"
        "Back\\\\slash=Kept \\\\ as one\n";
    return seeds.Add("render.cfg", settings, error) && seeds.Add("lang.txt", table, error);
}

// Headless event scripts: every kind of event (keys by the target's "K<scan>"/"E<scan>" names).
bool EventScriptSeeds(FuzzSeedSet& seeds, std::string* error) {
    const std::string keys =
        "# keys and the mouse\n0 keydown K42\n0 keydown K31\n1 keyup K31\n1 keyup K42\n2 keydown E29\n"
        "2 keyup E29\n3 keydown Pause\n3 keydown K30\n4 keydown K30\n5 mousemove 10 -4\n5 mousedown x1\n"
        "6 mouseup x1\n6 wheel 120\n6 hwheel -240\n7 focus lost\n9 focus gained\n";
    const std::string sticks =
        "0 joystick 0 connect 6 32 1 haptic Big Stick\n1 joystick 0 axis x 65535\n1 joystick 0 axis v 0\n"
        "2 joystick 0 button 32 down\n2 joystick 0 hat 31500\n3 joystick 0 hat centre\n"
        "3 joystick 3 connect 2 0 0\n4 joystick 0 unplug\n";
    return seeds.Add("keys.txt", keys, error) && seeds.Add("sticks.txt", sticks, error);
}

// Parameter files: declarations, expressions, blocks, records and definitions, with the names
// the target reads back.
bool ParamSeeds(FuzzSeedSet& seeds, std::string* error) {
    const std::string plain =
        "int a = 7 / 2;\n"
        "double x = 7.0 / 2 + (int) 2.9;\n"
        "float b = 1.25;\n"
        "char N = 'q';\n"
        "char name[8] = \"scout\";\n"
        "#define COUNT 3 * 4\n"
        "int total = COUNT ^ 2;\n";
    const std::string blocks =
        "int a = 1;\n"
        "int level = 2;\n"
        "if (level > 1) { int big = 1; if ((level + 1) == 3) { a = 3; } } else { int small = 1; }\n"
        "if (level is 5) { int five = 1; } else { level = level * 10; }\n"
        "/* int commented = 1; */ // int also = 1;\n";
    const std::string records =
        "#define N 3\n"
        "struct S { char s[8]; int x; float f; double d; char c; };\n"
        "S s[N] = {\n"
        "  \"first\", 40, 2.5, 100.0 / 4, 'a';\n"
        "  \"second one\", 60 + 5, 1, (int) 7.9, ',',\n"
        "} #END_DATA\n"
        "struct T { int t; };\n"
        "T x[2] = { 1; 2; } #END_DATA\n";
    return seeds.Add("plain.par", plain, error) && seeds.Add("blocks.par", blocks, error) &&
           seeds.Add("records.par", records, error) && seeds.Add("Collision.cfg", CollisionConfigText(), error);
}

// Team plans: the sample world's three.
bool PlanSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const char* name : {"plan_min.aip", "plan_full.aip", "plan_bad.aip"})
        if (!seeds.Add(name, PlanText(name), error)) return false;
    return true;
}

// Command lines the game is started with.
// Project-info files: the keys the game reads, a value in Shift-JIS, a line without a colon and
// one with an empty value.
bool ProjectInfoSeeds(FuzzSeedSet& seeds, std::string* error) {
    const std::string japanese =
        ProjectInfoText({{"Project", "\x83\x65\x83\x58\x83\x67"}, {"Language", "japanese"}, {"Keyboard", "NEC"}});
    const std::string odd = "no colon here\r\n  Language :\r\nKeyboard:nec\n\rL: english\r\n";
    return seeds.Add("japanese.txt", japanese, error) && seeds.Add("odd.txt", odd, error) &&
           seeds.Add("sample.txt", ProjectInfoText({{"Project", "Gravenholt sample world"}, {"Version", "1"}}), error);
}

bool CommandLineSeeds(FuzzSeedSet& seeds, std::string* error) {
    const char* const lines[] = {
        "sample -nointro",
        "/D3D -win -flagfile:flags.map sample",
        "-SW -gdi -nods -nods3d -forcefeed",
        "-join 192.168.0.7 -name Pilot -team 2 -transport udp",
        "-host Skirmish -players 4 -deathmatch -net",
        "-netshell -server main -comm 1",
        "-load save1 -asciisave -resave",
        "-odf player.odf -startedit -largemap -shellmap",
        "-noshell -gamesetup -addon -binarysave -nobodyhome -netdbg -showreg -edit -soviet",
    };
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i)
        if (!seeds.Add("line" + std::to_string(i) + ".txt", lines[i], error)) return false;
    return true;
}

bool GeometrySeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const GeoMesh& mesh : SampleMeshes())
        if (!seeds.Add(mesh.name + ".geo", GeoBytes(mesh), error)) return false;
    return true;
}

// Structure and vehicle files behind the target's mode byte (bit 0 a craft root, bit 1 the
// vehicle tables).
bool ModelSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const ModelDef& model : SampleModels()) {
        const char mode = model.vehicle ? 2 : 0;
        if (!seeds.Add(model.file, std::string(1, mode) + ModelFileBytes(model), error)) return false;
        if (model.vehicle && !seeds.Add("craft-" + model.file, std::string(1, char(3)) + ModelFileBytes(model), error))
            return false;
    }
    return true;
}

// "ANIM" chunks whole, from their tag: the sample models' and sequences over the fuzz target's
// own parts ("arm", "hand") forwards, backwards and looping.
bool AnimationSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const ModelDef& model : SampleModels())
        if (!model.animation.empty() && !seeds.Add("anim-" + model.file, Bwd2ChunkBytes({"ANIM", model.animation}), error))
            return false;
    const struct {
        const char* name;
        int length, loops;
    } runs[] = {{"forward", 12, 1}, {"backward", -12, 2}, {"forever", 6, 0}};
    for (const auto& run : runs) {
        const std::string data = AnimationData({"arm", "hand"}, 1, run.length, run.loops, 8.0f, 1.0f);
        if (!seeds.Add(std::string("anim-") + run.name, Bwd2ChunkBytes({"ANIM", data}), error)) return false;
    }
    return true;
}

// Textures behind the target's 16-bit split: a ".vqm" with its code book, and plain images and
// frame lists whole (split 0). Small ones, so that the fuzzer's runs stay quick: images with
// solid and patterned blocks, edge blocks cut by the image size, and frame lists of one to three
// dimensions; the sample world's animated frame lists as they are.
bool TextureSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto spec = [](const std::string& name, int width, int height, uint16_t format, bool patterned) {
        TextureSpec t;
        t.name = name;
        t.width = width;
        t.height = height;
        t.format = format;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                t.texels.push_back(patterned ? uint8_t((x * 7 + y * 3) % 11) : uint8_t(9));
        return t;
    };
    std::vector<ArchiveRecord> coded;
    if (!EncodeVqmSet({spec("solid", 8, 8, 0, false), spec("pattern", 8, 4, 1, true), spec("edges", 5, 3, 0, true)},
                      "small.cbk", &coded))
        return Fail(error, "cannot encode the texture seeds");
    std::string book;
    for (const ArchiveRecord& record : coded)
        if (record.name == "small.cbk") book = record.data;
    for (const ArchiveRecord& record : coded)
        if (HasExtension(record.name, ".vqm") &&
            !seeds.Add(record.name, U16Prefix(record.data.size()) + record.data + book, error))
            return false;
    const std::vector<std::pair<std::string, std::string>> whole = {
        {"plain.map", MapImageBytes(spec("plain", 4, 4, 0, true))},
        {"wide.map", MapImageBytes(spec("wide", 16, 1, 2, true))},
        {"one.tmt", FrameListBytes({2}, 10.0f, 1, {"fa", "fb"})},
        {"two.tmt", FrameListBytes({2, 3}, 2.5f, 3, {"a0", "a1", "a2", "b0", "b1", "b2"})},
        {"three.tmt", FrameListBytes({2, 1, 2}, 0.0f, 0, {"x", "y", "z", "w"})},
    };
    for (const auto& [name, bytes] : whole)
        if (!seeds.Add(name, U16Prefix(0) + bytes, error)) return false;
    for (const ArchiveRecord& record : SampleTextureRecords())
        if (HasExtension(record.name, ".tmt") && !seeds.Add(record.name, U16Prefix(0) + record.data, error))
            return false;
    return true;
}

// The hardware preload list: the sample world's "map.lst", one without comments, one empty.
bool MapListSeeds(FuzzSeedSet& seeds, std::string* error) {
    return seeds.Add("sample.lst", SampleMapListText(), error) &&
           seeds.Add("plain.lst", "grass0.map rock1.map\nshadow\n", error) && seeds.Add("empty.lst", "", error);
}

// Terrain maps as the target reads them: the ".TRN" text, the ".HGT" and the ".MAT" zones,
// framed. The sample map, and a one-zone map at the zone map's far corner.
bool TerrainSeeds(FuzzSeedSet& seeds, std::string* error) {
    TerrainMapSpec corner;
    corner.name = "corner";
    corner.width = 1280;
    corner.depth = 1280;
    corner.minX = 79 * 1280;
    corner.minZ = 79 * 1280;
    corner.baseHeight = -20;
    corner.height = [](int x, int z) { return static_cast<uint16_t>((x * 7 + z * 13) % 4000); };
    corner.material = [](int x, int z) { return MaterialWord((x / 16) % 5, (z / 16) % 5, (x + z) % 16, x % 2); };
    for (const TerrainMapSpec& spec : {SampleTerrain(), corner}) {
        const std::vector<ArchiveRecord> files = TerrainRecords(spec);
        std::string trn = files[0].data;
        if (&spec != &corner) trn += SampleTerrainTextureSections();
        if (!seeds.Add(spec.name + ".terrain", FuzzFrame({trn, files[1].data, files[2].data}), error)) return false;
    }
    return true;
}

// Saved fields behind the target's flags byte (bit 0 binary, bit 1 an old version), operation
// count and operations (kind index + 20 x element count; 16 a pointer, 17 a pointer fix-up, 18
// the label, 19 a saved object), then the stream: fields of every kind the target reads, single and as arrays,
// written by the game's own writers.
bool FieldSeeds(FuzzSeedSet& seeds, std::string* error) {
    using Writer = bool (*)(FILE*, const void*, size_t, const char*);
    struct Field {
        uint8_t kind;     // the target's kind index
        size_t element;   // bytes of one element
        Writer write;
    };
    const Field kFields[] = {
        {0, 1, Field_WriteBytes},   {1, 1, Field_WriteBool},     {2, 1, Field_WriteString},
        {3, 1, Field_WriteChar},    {4, 2, Field_WriteShort},    {5, 2, Field_WriteUShort},
        {6, 4, Field_WriteInt},     {7, 4, Field_WriteLong},     {8, 4, Field_WriteHex},
        {9, 4, Field_WriteFloat},   {10, 8, Field_WriteDouble},  {11, 8, Field_WriteId},
        {12, 12, Field_WriteVector}, {13, 8, Field_WriteVector2D}, {14, 64, Field_WriteMatrix},
    };
    // Element values: a byte run that is a fair value of every kind (small floats, printable ids).
    uint8_t values[3 * 64];
    for (size_t k = 0; k < sizeof values; ++k) values[k] = k % 4 == 3 ? 0x3F : uint8_t('a' + k % 23);
    uint8_t physics[kFieldPhysicsSize] = {};
    for (size_t k = 0; k < sizeof physics; ++k) physics[k] = k % 4 == 3 ? 0x40 : 0;

    struct Variant {
        const char* name;
        uint8_t flags;
        int count;  // elements of each field
    };
    for (const Variant& v : {Variant{"single.txt", 0, 1}, Variant{"single.bin", 1, 1}, Variant{"arrays.txt", 0, 3},
                             Variant{"arrays.bin", 1, 3}, Variant{"old-version.txt", 2, 2}}) {
        FILE* file = std::tmpfile();
        if (!file) return Fail(error, "cannot open a temporary file");
        Field_SetBinary(v.flags & 1);
        std::string ops;
        bool written = true;
        for (const Field& f : kFields) {
            ops += char(f.kind + 20 * v.count);
            // Saves before version 1003 hold 2-D vectors as plain bytes.
            const Writer write = (v.flags & 2) && f.kind == 13 ? Field_WriteBytes : f.write;
            written = written && write(file, values, f.element * size_t(v.count), "f");
        }
        ops += char(15);
        written = written && Field_WritePhysics(file, physics, sizeof physics, "f");
        ops += char(16);
        ops += char(17);
        written = written && Field_WritePointerValue(file, 0x12u, "f") && Field_WritePointerValue(file, 0x12u, "f");
        ops += char(18);
        written = written && Field_WriteLabel(file, "[AiPaths]");
        // A saved object: its factory name, then its save id (4 plain bytes before version 1002).
        ops += char(19);
        char factory[kFactoryNameLength] = "AttackTask";
        const uint8_t saved[4] = {0x34, 0, 0, 0};
        written = written && Field_WriteString(file, factory, sizeof factory, "name") &&
                  ((v.flags & 2) ? Field_WriteBytes(file, saved, sizeof saved, "sObject")
                                 : Field_WritePointerValue(file, 0x34u, "sObject"));
        Field_SetBinary(false);
        std::string stream;
        const long size = TakeWritten(file, written, &stream);
        if (size < 0) return Fail(error, "cannot write the saved-field seed");
        if (!seeds.Add(v.name, std::string(1, char(v.flags)) + char(ops.size()) + ops + stream, error)) return false;
    }
    return true;
}

// The objectives panel's fields as a saved game carries them.
bool WriteObjectivesRecord(FILE* file) {
    const int32_t count = 2, colours[2] = {255, 64};
    const char names[2][14] = {"base.otf", "gone.otf"};
    const float last = 12.5f;
    bool ok = Field_WriteInt(file, &count, sizeof count, "objectiveCount");
    for (int i = 0; i < count && ok; ++i)
        ok = Field_WriteString(file, names[i], sizeof names[i], "name") &&
             Field_WriteInt(file, &colours[i], sizeof colours[i], "color");
    return ok && Field_WriteFloat(file, &last, sizeof last, "objectiveLast");
}

// The base battle's frames before its save: 40 s at least, two minutes at most.
constexpr int kBattleShortest = 600;
constexpr int kBattleLongest = 3600;

// A producer with a job, a squad of team 2 with a goal that has sent a unit on its way (an order
// with a route), and a send-point layout worked out.
bool BattleUnderWay() {
    bool building = false, sent = false, layout = false;
    for (GameObject* object : GameObject_List())
        if (auto* producer = dynamic_cast<Producer*>(object); producer && producer->job) building = true;
    if (AI_map && AI_map->team[2])
        for (const Squad* squad : LinklistItems<Squad>(AI_map->team[2]->squads))
            if (squad && squad->goal)
                for (const UnitRecord* unit : LinklistItems<UnitRecord>(squad->units)) {
                    const GameObject* object = unit ? GameObject::FromHandle(unit->handle) : nullptr;
                    if (object && object->curCmd.where) sent = true;
                }
    for (int32_t row = 0; row < SendPoints_Rows(); ++row)
        for (int32_t column = 0; column < SendPoints_Columns(); ++column)
            if (SendPoints_Mask(row, column) != -1) layout = true;
    return building && sent && layout && SendPoints_Process();
}

// Saved games and mission files, whole: the sample world's missions as the generator packs them,
// and saved games of two of them in the text and the binary form, written by the game's own
// writer right after loading the mission. The world is written into a scratch directory that
// goes afterwards.
bool SaveGameSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::string dir = (std::filesystem::temp_directory_path() / "gv-fuzz-seeds-XXXXXX").string();
    if (!mkdtemp(dir.data())) return Fail(error, "cannot make a scratch directory for the saved-game seeds");
    const std::string profile = dir + "/profile";
    std::error_code ec;
    std::filesystem::create_directories(profile, ec);
    bool ok = !ec && WriteWorld(dir + "/data", error);
    if (ok) {
        HeadlessWorld world(dir + "/data", profile);
        ok = world.Ready() || Fail(error, "the sample world's index cannot be read");
        // Saves the game as it stands in the one form and keeps the file as the named seed.
        const std::string path = profile + "/seed.sav";
        auto saveSeed = [&](const std::string& name, bool binary) {
            SaveGame_SetMissionFile(false);
            Field_SetBinary(binary);
            const bool written = SaveGame_Write(path.c_str(), 0) || Fail(error, "cannot save the game into " + path);
            Field_SetBinary(false);
            std::string bytes;
            return written && (ReadWhole(path, &bytes) || Fail(error, "cannot read back " + path)) &&
                   seeds.Add(name + (binary ? "-binary.sav" : "-text.sav"), bytes, error);
        };
        for (const char* mission :
             {"sample.qmn", "fight.qmn", "nocraft.qmn", "tugs.qmn", "walker.qmn", "turrets.qmn", "base.qmn",
              "support.qmn"}) {
            std::vector<char> bytes;
            ok = ok && (DataFile_Load(mission, &bytes) || Fail(error, std::string("the sample world has no ") + mission)) &&
                 seeds.Add(mission, std::string(bytes.begin(), bytes.end()), error);
        }
        for (const char* mission : {"sample", "fight", "tugs", "turrets", "base"}) {
            for (bool binary : {false, true}) {
                if (!ok) break;
                world.Reset();
                ok = SaveGame_Load((std::string(mission) + ".qmn").c_str()) ||
                     Fail(error, std::string("the sample world's ") + mission + ".qmn does not load");
                ok = ok && saveSeed(mission, binary);
            }
        }
        // The test script over "fight.qmn": its mission file, and saved games with every state
        // array filled, a named path and an event process.
        if (ok) {
            world.Reset();
            ArrayScript_Register();
            const std::string arrays = profile + "/arrays.qmn";
            ok = WriteArrayScriptMission("fight.qmn", arrays, error);
            std::string bytes;
            ok = ok && (ReadWhole(arrays, &bytes) || Fail(error, "cannot read back " + arrays)) &&
                 seeds.Add("arrays.qmn", bytes, error);
        }
        for (bool binary : {false, true}) {
            if (!ok) break;
            world.Reset();
            ok = SaveGame_Load((profile + "/arrays.qmn").c_str()) || Fail(error, "the test script's map does not load");
            auto* script = ok ? dynamic_cast<ArrayScript*>(AiMission::GetCurrent()) : nullptr;
            ok = ok && (script || Fail(error, "the test script's map runs another mission"));
            if (!ok) break;
            script->flags[1] = true;
            script->floats[2] = 250.0f;
            script->handles[0] = GameObject_List().empty() ? 0 : GameObject_List().front()->GetObjHandle();
            script->handles[ArrayScript::kVoiceSlot] = 3;
            script->paths[0] = AiPath_Find("edge_path");
            script->ints[1] = 2;
            auto* event = new ArrayEvent;
            event->Attach(script, nullptr);
            event->count = 4;
            ok = saveSeed("arrays", binary);
        }
        // A game under way with its script state filled: team 2's plan chosen, a running timer,
        // three objectives and a unit group.
        for (bool binary : {false, true}) {
            if (!ok) break;
            world.Reset();
            ok = SaveGame_Load("sample.qmn") || Fail(error, "the sample world's sample.qmn does not load");
            if (!ok) break;
            ScriptState& state = Script_State();
            std::snprintf(state.plans[0].name, sizeof state.plans[0].name, "%s", "base.aip");
            state.planCount = 1;
            state.chosen = 0;
            MissionTimer_Start(300, 45, 15);
            ObjectivePanel& panel = ObjectivePanel_Instance();
            panel.objectives.clear();
            for (const char* name : {"first.otf", "second.otf", "third.otf"}) {
                Objective objective;
                std::snprintf(objective.name, sizeof objective.name, "%s", name);
                objective.text = name;
                objective.colour = static_cast<int32_t>(panel.objectives.size()) + 1;
                panel.objectives.push_back(objective);
            }
            CommandMenu& menu = CommandMenu_Instance();
            menu.groups[1][0] = GameObject_List().empty() ? 0 : GameObject_List().front()->GetObjHandle();
            menu.groupCount[1] = 1;
            ok = saveSeed("scriptstate", binary);
            ScriptState_Reset();
            panel.objectives.clear();
            menu.groups[1][0] = 0;
            menu.groupCount[1] = 0;
            MissionTimer_Instance().active = 0;
        }
        // The base map's producers in each state: team 1's recycler deployed and its armory
        // undeploying, team 2's factory deploying and its recycler mobile; team 1's rig holds a
        // drop class.
        for (bool binary : {false, true}) {
            if (!ok) break;
            world.Reset();
            ok = SaveGame_Load("base.qmn") || Fail(error, "the sample world's base.qmn does not load");
            CompleteLoadedDeploys();
            for (GameObject* object : GameObject_List()) {
                if (auto* rig = dynamic_cast<ConstructionRig*>(object)) {
                    rig->dropClass = GameObjectClass::Find("ablpow");
                    rig->SetDropMatrix(Vector{1660.0f, 30.0f, 2510.0f}, Vector{-1.0f, 0.0f, 1.0f});
                    continue;
                }
                auto* producer = dynamic_cast<Producer*>(object);
                if (!producer || producer->State() != kProducerMobile) continue;
                const bool factory = dynamic_cast<Factory*>(producer) != nullptr;
                if (producer->team != 1 && !factory) continue;
                producer->deployState = factory ? kProducerDeploying : kProducerUndeploying;
                producer->delayTimer = factory ? 2.0f : 1.5f;
            }
            ok = ok && saveSeed("producers", binary);
        }
        // The base map from the middle of its battle: 20 s in at least, team 1's recycler building
        // a tank, team 2's planner leading its producers and its squads sent, the send-point
        // process with layouts worked out, the guns and the craft moving and firing; saved in
        // both forms from the one run.
        if (ok) {
            world.Reset();
            Weapons_InstallSeam();
            Simulation_Prepare();
            PlannerTool_Install(nullptr, 0);
            ok = SaveGame_Load("base.qmn") || Fail(error, "the sample world's base.qmn does not load");
            if (ok) {
                Mission_SetMapName("base.qmn");
                Simulation_Begin();
                Mission_SetupBounds();
                for (GameObject* object : GameObject_List())
                    if (auto* recycler = dynamic_cast<Recycler*>(object); recycler && recycler->team == 1)
                        recycler->SetCommandParameter(kCmdCodeBuild, GameObjectClass::Find("avtank")->classId);
                for (int frame = 0; frame < kBattleLongest && (frame < kBattleShortest || !BattleUnderWay()); ++frame)
                    Simulation_MissionFrame();
                ok = BattleUnderWay() || Fail(error, "the base map's battle sent no squad in two minutes");
                for (bool binary : {false, true}) ok = ok && saveSeed("battle", binary);
                Simulation_End();
                Mission_ClearMapName();
            }
            // The mission ends, and the planner with it, before the planner's glue goes.
            world.Reset();
            PlannerTool_Uninstall();
        }
        // The base map saved with an objectives record in the mission script state: two
        // objectives (the map's text and one whose file the data lacks), their colours and the
        // time the panel shows until.
        for (bool binary : {false, true}) {
            if (!ok) break;
            world.Reset();
            ok = SaveGame_Load("base.qmn") || Fail(error, "the sample world's base.qmn does not load");
            CockpitSeam& cockpit = Seam_Cockpit();
            bool (*const objectives)(FILE*) = cockpit.objectivesSave;
            cockpit.objectivesSave = WriteObjectivesRecord;
            ok = ok && saveSeed("objectives", binary);
            cockpit.objectivesSave = objectives;
        }
        world.Reset();
    }
    if (!ok && error && error->empty()) *error = "cannot write the sample world for the saved-game seeds";
    std::filesystem::remove_all(dir, ec);
    return ok;
}

// A saved game's mission section holding the player's process and a craft process (the
// target registers the craft process as "FuzzCraft"), as the game writes them.
class SeedCraftProcess : public CraftProcess {
public:
    const FactoryReg* GetFactory() const override {
        static FactoryReg entry{"FuzzCraft"};
        return &entry;
    }
};

// The mission section, as the game writes it, behind a flags byte (bit 0 binary, bit 1 a mission
// file): the mission's class and save id and "[AiMission]"; in a saved game then "size", the
// processes the writer adds, and the mission's end state. Added as the named seed.
struct MissionEnd {
    bool done = false;
    float shutdownTime = 0.0f;
    const char* result = "";
};
bool MissionSectionSeed(FuzzSeedSet& seeds, const std::string& name, uint8_t flags, int32_t processes,
                        const std::function<bool(FILE*)>& writeProcesses, const MissionEnd& end, std::string* error) {
    FILE* file = std::tmpfile();
    if (!file) return Fail(error, "cannot open a temporary file");
    Field_SetBinary(flags & 1);
    const bool missionFile = flags & 2;
    char mission[kFactoryNameLength] = {};
    std::strcpy(mission, missionFile ? "EmptyMission" : "AiMission");
    bool ok = Field_WriteString(file, mission, sizeof mission, "name") && Field_WritePointerValue(file, 0x10u, "sObject") &&
              Field_WriteLabel(file, "[AiMission]");
    if (!missionFile) {
        char result[14] = {};
        std::snprintf(result, sizeof result, "%s", end.result);
        ok = ok && Field_WriteInt(file, processes, "size") && writeProcesses(file) &&
             Field_WriteBool(file, end.done, "done") && Field_WriteFloat(file, end.shutdownTime, "shutdownTime") &&
             Field_WriteBool(file, false, "failed") && Field_WriteString(file, result, sizeof result, "resultName");
    }
    Field_ResetSaveIds();
    Field_SetBinary(false);
    std::string stream;
    const long size = TakeWritten(file, ok, &stream);
    if (size < 0) return Fail(error, "cannot write the " + name + " seed");
    return seeds.Add(name, std::string(1, char(flags)) + stream, error);
}

// A saved game's mission section holding the brains, in one form, added as STEM.txt or .bin.
bool SavedMissionSeed(FuzzSeedSet& seeds, const char* stem, bool binary, const std::vector<AiProcess*>& brains,
                      std::string* error) {
    auto writeBrains = [&](FILE* file) {
        for (AiProcess* brain : brains)
            if (!sObject_Save(file, brain)) return false;
        return true;
    };
    return MissionSectionSeed(seeds, std::string(stem) + (binary ? ".bin" : ".txt"), binary ? 1 : 0,
                              static_cast<int32_t>(brains.size()), writeBrains, MissionEnd{}, error);
}

bool ProcessSectionSeeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();
    Ai_InstallSeam();
    for (bool binary : {false, true}) {
        Field_SetBinary(binary);
        Field_ResetSaveIds();
        UserProcess user;
        user.cycle = 2;
        user.selectList[0] = 0b101;
        user.selectNext[0] = 2;
        SeedCraftProcess craft;
        craft.curState = kUStateAttack;
        craft.saveState = kUStateGoto;
        craft.whoHandle = 0x00800005u;
        craft.attackUser = true;
        ScavengerProcess scavenger("ScavengerFriend");
        scavenger.curState = kScavRecycle;
        scavenger.whoHandle = 0x00800007u;
        scavenger.where = Vector{500, -1, 400};
        const bool ok = SavedMissionSeed(seeds, "processes", binary, {&user, &craft, &scavenger}, error);
        craft.curState = kUStateNone;
        if (!ok) return false;
    }
    return true;
}

// The send-point process of a planned mission, a cell half tested and a few layouts known.
bool SendPointSectionSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (bool binary : {false, true}) {
        Field_SetBinary(binary);
        Field_ResetSaveIds();
        SendPoints_Setup(3, 4);
        SendPoints_SetMask(0, 0, 31);
        SendPoints_SetMask(1, 2, 5);
        SendPoints_SetMask(2, 3, 0);
        SendPointProcess finder;
        finder.row = 1;
        finder.col = 2;
        finder.next = 3;
        const bool ok = SavedMissionSeed(seeds, "sendpoints", binary, {&finder}, error);
        SendPoints_Reset();
        if (!ok) return false;
    }
    return true;
}

// The producers' six brains in a saved game's mission section, in both forms: each in a state of
// its own, the recyclers with their five extra fields, one with a class to build.
bool ProducerSectionSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (bool binary : {false, true}) {
        Field_SetBinary(binary);
        Field_ResetSaveIds();
        RecyclerBrain recyclerFriend(false), recyclerEnemy(true);
        FactoryProcess factoryFriend(false), factoryEnemy(true);
        ArmoryProcess armoryFriend(false), armoryEnemy(true);
        recyclerFriend.curState = kProducerDeploy;
        recyclerFriend.whoHandle = 0x00800005u;
        recyclerFriend.lastHitCount = 3;
        recyclerFriend.attacked = 12.5f;
        recyclerEnemy.curState = kProducerGotoGeyser;
        recyclerEnemy.nextState = kProducerWait;
        factoryFriend.curState = kProducerBuild;
        factoryEnemy.curState = kProducerRecycle;
        armoryFriend.curState = kArmoryLaunch;
        armoryFriend.pos = Vector{100.0f, 5.0f, 200.0f};
        armoryEnemy.curState = kProducerFollow;
        armoryEnemy.whoHandle = 0x01000007u;
        if (!SavedMissionSeed(seeds, "producers", binary,
                              {&recyclerFriend, &recyclerEnemy, &factoryFriend, &factoryEnemy, &armoryFriend, &armoryEnemy},
                              error))
            return false;
    }
    return true;
}

// The mission section: a flags byte (bit 0 binary, bit 1 a mission file), then the section as
// the game writes it: the mission's class and save id, "[AiMission]", and in a saved game the
// processes (the target's "FuzzProcess", each with a command record) and the end.
// The test script's mission section in each form: every state array filled, a path and an
// event process saved with it.
bool ArrayScriptSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto* path = new AiPath(nullptr, 0);
    path->points = {{100, 100}, {300, 250}};
    bool ok = true;
    for (uint8_t flags = 0; ok && flags < 4; ++flags) {
        auto* script = new ArrayScript;
        script->flags[0] = script->flags[2] = true;
        script->floats[0] = 12.5f;
        script->handles[0] = 0x801u;
        script->handles[ArrayScript::kVoiceSlot] = 7;
        script->paths[0] = path;
        script->ints[1] = 3;
        auto* event = new ArrayEvent;
        event->Attach(script, nullptr);
        event->count = 2;
        FILE* file = std::tmpfile();
        Field_SetBinary(flags & 1);
        SaveGame_SetMissionFile(flags & 2);
        ok = file && sObject_Save(file, script);
        Field_ResetSaveIds();
        Field_SetBinary(false);
        SaveGame_SetMissionFile(false);
        delete script;
        std::string stream;
        const long size = TakeWritten(file, ok, &stream);
        const std::string name = std::string(flags & 2 ? "arrays-mission" : "arrays-saved") + (flags & 1 ? ".bin" : ".txt");
        ok = (size >= 0 || Fail(error, "cannot write the " + name + " seed")) &&
             seeds.Add(name, std::string(1, char(flags)) + stream, error);
    }
    delete path;
    return ok;
}

// A campaign script's section in the four forms (saved game or mission file, text or binary),
// with some state set by `fill`, as STEM-saved.txt and the others.
template <class Script>
bool CampaignScriptSeeds(FuzzSeedSet& seeds, const std::string& stem, const std::function<void(Script*)>& fill,
                         std::string* error) {
    bool ok = true;
    for (uint8_t flags = 0; ok && flags < 4; ++flags) {
        auto* script = new Script;
        fill(script);
        FILE* file = std::tmpfile();
        Field_SetBinary(flags & 1);
        SaveGame_SetMissionFile(flags & 2);
        ok = file && sObject_Save(file, script);
        Field_ResetSaveIds();
        Field_SetBinary(false);
        SaveGame_SetMissionFile(false);
        delete script;
        std::string stream;
        const long size = TakeWritten(file, ok, &stream);
        const std::string name = stem + (flags & 2 ? "-mission" : "-saved") + (flags & 1 ? ".bin" : ".txt");
        ok = (size >= 0 || Fail(error, "cannot write the " + name + " seed")) &&
             seeds.Add(name, std::string(1, char(flags)) + stream, error);
    }
    return ok;
}

// The instant-action script's section (its arrays, a map under way), the play script's with its
// event and two spawns, one of them waiting, and the three training scripts' under way, in each
// form of saved game and mission file.
bool PlayScriptSeeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();
    Missions_InstallInstantAction();
    Missions_InstallPlay();
    Missions_InstallTran02();
    Missions_InstallTran03();
    Missions_InstallTran04();
    static const char* const kKinds[] = {"instant", "play", "tran02", "tran03", "tran04"};
    bool ok = true;
    for (uint8_t flags = 0; ok && flags < 4; ++flags) {
        for (int kind = 0; ok && kind < 5; ++kind) {
            AiMission* mission = nullptr;
            if (kind == 2) {
                auto* script = new Tran02Mission;
                script->startupDone = script->briefingGiven = true;
                script->nextRemind = 31.5f;
                script->remindKind = 3;
                script->turret = 0x801u;
                mission = script;
            } else if (kind == 3) {
                auto* script = new Tran03Mission;
                script->startupDone = script->hasScavenger = true;
                script->scavenger = 0x802u;
                mission = script;
            } else if (kind == 4) {
                auto* script = new Tran04Mission;
                script->startupDone = script->craftStep = true;
                script->voiceTime = 12.0f;
                script->fighter = 0x803u;
                mission = script;
            } else if (kind == 0) {
                auto* instant = new Inst4XMission;
                instant->firstFrame = false;
                instant->timerStarted = true;
                instant->timeLimit = 300.0f;
                mission = instant;
            } else {
                auto* play = new Inst03Mission;
                auto* event = new PlayEvent;
                event->started = true;
                PlaySpawn pack;
                std::strcpy(pack.path, "apammo_20_1");
                std::strcpy(pack.cls, "apammo");
                pack.delay = 20.0f;
                pack.handle = 0x801u;
                PlaySpawn kit = pack;
                std::strcpy(kit.path, "aprepa_0_2");
                std::strcpy(kit.cls, "aprepa");
                kit.delay = 10.0f;
                kit.waiting = true;
                kit.respawnTime = 31.5f;
                event->spawns = {pack, kit};
                event->Attach(play, nullptr);
                play->event = event;
                mission = play;
            }
            FILE* file = std::tmpfile();
            Field_SetBinary(flags & 1);
            SaveGame_SetMissionFile(flags & 2);
            ok = file && sObject_Save(file, mission);
            Field_ResetSaveIds();
            Field_SetBinary(false);
            SaveGame_SetMissionFile(false);
            delete mission;
            std::string stream;
            const long size = TakeWritten(file, ok, &stream);
            const std::string name = std::string(kKinds[kind]) + (flags & 2 ? "-mission" : "-saved") +
                                     (flags & 1 ? ".bin" : ".txt");
            ok = (size >= 0 || Fail(error, "cannot write the " + name + " seed")) &&
                 seeds.Add(name, std::string(1, char(flags)) + stream, error);
        }
    }
    return ok;
}

// The campaign scripts' sections as a game in progress saves them: flags, timers, handles,
// paths and counters partly set.
bool CampaignSeeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();  // the scripts save under their factory names
    auto* path = new AiPath(nullptr, 0);
    path->points = {{100, 100}, {300, 250}};
    const bool ok =
        CampaignScriptSeeds<Misn01Mission>(seeds, "misn01",
                                           [](Misn01Mission* m) {
                                               m->flags[Misn01Mission::kStarted] = m->flags[Misn01Mission::kCourseStarted] = true;
                                               m->warningTime = 45.0f;
                                               m->wingman = 0x801u;
                                               m->warningCount = 2;
                                               m->pointIndex = 1;
                                           },
                                           error) &&
        CampaignScriptSeeds<Tran05Mission>(seeds, "tran05",
                                           [](Tran05Mission* m) {
                                               m->flags[Tran05Mission::kStarted] = m->flags[Tran05Mission::kHaveScavenger] = true;
                                               m->fighterTime = 80.0f;
                                               m->handles[Tran05Mission::kScavenger] = 0x802u;
                                               m->voice = 5;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn03Mission>(seeds, "misn03",
                                           [](Misn03Mission* m) {
                                               m->flags[Misn03Mission::kStarted] = m->flags[Misn03Mission::kWave1] = true;
                                               m->floats[Misn03Mission::kWave2Time] = 310.0f;
                                               m->handles[Misn03Mission::kTower] = 0x803u;
                                               m->latestVoice = 4;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn04Mission>(seeds, "misn04",
                                           [](Misn04Mission* s) {
                                               s->b[Misn04Mission::kStarted] = s->b[Misn04Mission::kRelicKnown] = true;
                                               s->f[Misn04Mission::kWave1Time + 1] = 95.0f;
                                               s->f[Misn04Mission::kV0420] = 6.0f;
                                               s->h[Misn04Mission::kRelic] = 0x804u;
                                               s->i[Misn04Mission::kSite] = 2;
                                               s->i[Misn04Mission::kWaveStage] = 2;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn05Mission>(seeds, "misn05",
                                           [](Misn05Mission* s) {
                                               s->b[Misn05Mission::kStarted] = s->b[Misn05Mission::kReached] = true;
                                               s->b[Misn05Mission::kMineArmed + 4] = true;
                                               s->f[Misn05Mission::kGroupTime + 2] = 130.0f;
                                               s->h[Misn05Mission::kBuilding] = 0x805u;
                                               s->i[Misn05Mission::kRaidPath] = 3;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn06Mission>(seeds, "misn06",
                                           [&](Misn06Mission* s) {
                                               s->b[Misn06Mission::kStarted] = s->b[Misn06Mission::kBriefing] = true;
                                               s->f[Misn06Mission::kTimeout] = 1410.0f;
                                               s->h[Misn06Mission::kLaunchPad] = 0x801u;
                                               s->h[Misn06Mission::kPadVoice1] = 2;
                                               s->i[Misn06Mission::kCameraHeight] = 845;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn07Mission>(seeds, "misn07",
                                           [&](Misn07Mission* s) {
                                               s->b[Misn07Mission::kStarted] = s->b[Misn07Mission::kRendezvous] = true;
                                               s->f[Misn07Mission::kRadio] = 12.5f;
                                               s->h[Misn07Mission::kAlly1] = 0x801u;
                                               s->p[0] = path;
                                               s->i[Misn07Mission::kVoiceId] = 3;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn08Mission>(seeds, "misn08",
                                           [&](Misn08Mission* s) {
                                               s->b[Misn08Mission::kStarted] = s->b[Misn08Mission::kStrike] = true;
                                               s->f[Misn08Mission::kPlanTime] = 420.0f;
                                               s->h[Misn08Mission::kApc] = 0x802u;
                                               s->i[Misn08Mission::kTankCount] = 2;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn09Mission>(seeds, "misn09",
                                           [&](Misn09Mission* s) {
                                               s->b[Misn09Mission::kStarted] = s->b[Misn09Mission::kChase] = true;
                                               s->f[Misn09Mission::kChaseCameraEnd] = 1318.0f;
                                               s->h[Misn09Mission::kHauler] = 0x803u;
                                               s->i[Misn09Mission::kChaseHeight] = 2870;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn10Mission>(seeds, "misn10",
                                           [&](Misn10Mission* s) {
                                               s->b[Misn10Mission::kStarted] = s->b[Misn10Mission::kHaulerHolds] = true;
                                               s->b[Misn10Mission::kRouteChosen + 2] = true;
                                               s->b[Misn10Mission::kRelicFree] = false;
                                               s->f[Misn10Mission::kStrikeTime] = 330.0f;
                                               s->h[Misn10Mission::kCarrier] = 0x802u;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn11Mission>(seeds, "misn11",
                                           [&](Misn11Mission* s) {
                                               s->b[Misn11Mission::kStarted] = s->b[Misn11Mission::kDiverted] = true;
                                               s->f[Misn11Mission::kDefectionTime] = 45.5f;
                                               s->h[Misn11Mission::kTransport3] = 0x801u;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn12Mission>(seeds, "misn12",
                                           [&](Misn12Mission* s) {
                                               s->b[Misn12Mission::kStarted] = s->b[Misn12Mission::kDisguised] = true;
                                               s->f[Misn12Mission::kDownloadEnd] = 245.0f;
                                               s->h[Misn12Mission::kShuttle] = 0x801u;
                                               s->i[Misn12Mission::kCameraVoice] = 4;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn13Mission>(seeds, "misn13",
                                           [&](Misn13Mission* s) {
                                               s->b[Misn13Mission::kStarted] = s->b[Misn13Mission::kSiege] = true;
                                               s->f[Misn13Mission::kSwapTime] = 120.0f;
                                               s->h[Misn13Mission::kTower] = 0x803u;
                                               s->i[Misn13Mission::kSwapScrap] = 35;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn17Mission>(seeds, "misn17",
                                           [&](Misn17Mission* s) {
                                               s->b[Misn17Mission::kStarted] = s->b[Misn17Mission::kDetonating] = true;
                                               s->f[Misn17Mission::kMineCheck] = 13.0f;
                                               s->h[Misn17Mission::kMine1 + 20] = 0x803u;
                                               s->h[Misn17Mission::kMineVoice] = 4;
                                               s->i[Misn17Mission::kNextMine] = 21;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misn18Mission>(seeds, "misn18",
                                           [&](Misn18Mission* s) {
                                               s->b[Misn18Mission::kStarted] = s->b[Misn18Mission::kFallen] = true;
                                               s->f[Misn18Mission::kVoiceTime1 + 1] = 95.0f;
                                               s->h[Misn18Mission::kTransport] = 0x802u;
                                               s->h[Misn18Mission::kIntroVoice] = 3;
                                               s->i[Misn18Mission::kQuakeMagnitude] = 6;
                                           },
                                           error) &&
        CampaignScriptSeeds<Misns1Mission>(seeds, "misns1",
                                           [&](Misns1Mission* s) {
                                               s->b[Misns1Mission::kStarted] = s->b[Misns1Mission::kConvoyStarted] = true;
                                               s->f[Misns1Mission::kReinforceTime1 + 9] = 260.0f;
                                               s->h[Misns1Mission::kEnemyRecycler] = 0x801u;
                                               s->h[Misns1Mission::kWinVoice] = 7;
                                               s->i[Misns1Mission::kRoute] = 2;
                                           },
                                           error);
    delete path;
    return ok;
}

// The second campaign's escort, raid and convoy scripts under way.
bool Campaign2EscortSeeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();
    return CampaignScriptSeeds<Misns2Mission>(seeds, "misns2",
                                              [](Misns2Mission* s) {
                                                  s->b[Misns2Mission::kStarted] = s->b[Misns2Mission::kAmbushA] = true;
                                                  s->f[Misns2Mission::kPlatoonWait] = 42.5f;
                                                  s->h[Misns2Mission::kGroupA] = 0x801u;
                                                  s->i[Misns2Mission::kIntroVoice] = 3;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misns3Mission>(seeds, "misns3",
                                              [](Misns3Mission* s) {
                                                  s->b[Misns3Mission::kStarted] = s->b[Misns3Mission::kDefendersActive] = true;
                                                  s->f[Misns3Mission::kDeadline] = 600.0f;
                                                  s->h[Misns3Mission::kDefender1] = 0x802u;
                                                  s->i[Misns3Mission::kDefenderOrder] = 23;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misns4Mission>(seeds, "misns4",
                                              [](Misns4Mission* s) {
                                                  s->b[Misns4Mission::kStarted] = s->b[Misns4Mission::kConvoyStarted] = true;
                                                  s->b[Misns4Mission::kAlive1] = false;
                                                  s->f[Misns4Mission::kNextHauler] = 465.0f;
                                                  s->h[Misns4Mission::kHauler1 + 1] = 0x803u;
                                                  s->i[Misns4Mission::kSpawned] = 2;
                                                  s->i[Misns4Mission::kLost] = 1;
                                              },
                                              error);
}

// Campaign maps 14 to 16 under way: each keeps a radio voice's id among its handles.
bool AlienCampaignSeeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();
    return CampaignScriptSeeds<Misn14Mission>(seeds, "misn14",
                                              [](Misn14Mission* s) {
                                                  s->b[Misn14Mission::kStarted] = s->b[Misn14Mission::kHaveApc] = true;
                                                  s->f[Misn14Mission::kNextWave] = 900.0f;
                                                  s->f[Misn14Mission::kBarracksVoiceTime] = 9999.0f;
                                                  s->h[Misn14Mission::kApc] = 0x801u;
                                                  s->h[Misn14Mission::kVoice] = 3;
                                                  s->i[Misn14Mission::kWaves] = 2;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misn15Mission>(seeds, "misn15",
                                              [](Misn15Mission* s) {
                                                  s->b[Misn15Mission::kStarted] = s->b[Misn15Mission::kStrikeMap] = true;
                                                  s->f[Misn15Mission::kNextAlien] = 480.0f;
                                                  s->h[Misn15Mission::kAlien] = 0x801u;
                                                  s->h[Misn15Mission::kOpeningVoice] = 4;
                                                  s->i[Misn15Mission::kAlienCount] = 1;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misn16Mission>(seeds, "misn16",
                                              [](Misn16Mission* s) {
                                                  s->b[Misn16Mission::kStarted] = s->b[Misn16Mission::kIntroCamera] = true;
                                                  s->f[Misn16Mission::kRaiderInterval] = 135.0f;
                                                  s->h[Misn16Mission::kLatestUnit] = 0x801u;
                                                  s->h[Misn16Mission::kVoice1] = 5;
                                                  s->h[Misn16Mission::kVoice2] = 6;
                                                  s->i[Misn16Mission::kWaves] = 3;
                                              },
                                              error);
}

// The second campaign's base-under-pressure and mined-ground maps, under way.
bool Misns5Misns6Seeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();
    return CampaignScriptSeeds<Misns5Mission>(seeds, "misns5",
                                              [](Misns5Mission* s) {
                                                  s->b[Misns5Mission::kStarted] = s->b[Misns5Mission::kSecondPhase] = true;
                                                  s->f[Misns5Mission::kWaveTime] = 257.5f;
                                                  s->h[Misns5Mission::kWalker] = 0x803u;
                                                  s->i[Misns5Mission::kWaveCount] = 2;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misns6Mission>(seeds, "misns6",
                                              [](Misns6Mission* s) {
                                                  s->b[Misns6Mission::kStarted] = s->b[Misns6Mission::kLayerCounter] = true;
                                                  s->f[Misns6Mission::kMineCycle] = 31.5f;
                                                  s->h[Misns6Mission::kLayer + 1] = 0x802u;
                                                  s->i[Misns6Mission::kCycleIndex] = 4;
                                                  s->i[Misns6Mission::kWinVoiceId] = 7;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misns7Mission>(seeds, "misns7",
                                              [](Misns7Mission* s) {
                                                  s->b[Misns7Mission::kStarted] = s->b[Misns7Mission::kPrisonersAboard] = true;
                                                  s->b[Misns7Mission::kAboard + 1] = true;
                                                  s->f[Misns7Mission::kApcCheck] = 64.5f;
                                                  s->h[Misns7Mission::kApc] = 0x801u;
                                                  s->i[Misns7Mission::kPilots] = 1;
                                              },
                                              error) &&
           CampaignScriptSeeds<Misns8Mission>(seeds, "misns8",
                                              [](Misns8Mission* s) {
                                                  s->b[Misns8Mission::kStarted] = s->b[Misns8Mission::kConvoyStage] = true;
                                                  s->f[Misns8Mission::kPackCheck] = 147.5f;
                                                  s->h[Misns8Mission::kConstructor + 1] = 0x804u;
                                                  s->i[Misns8Mission::kPending + 1] = 3;
                                              },
                                              error);
}

bool MissionSeeds(FuzzSeedSet& seeds, std::string* error) {
    struct Variant {
        const char* name;
        uint8_t flags;
    };
    // Two of the target's "FuzzProcess", each with a command record.
    auto writeProcesses = [](FILE* file) {
        bool ok = true;
        for (uint32_t i = 0; i < 2; ++i) {
            char process[kFactoryNameLength] = "FuzzProcess";
            const uint32_t exited = i;
            const uint8_t what[4] = {uint8_t(3 + i), 0, 0, 0};
            const uint32_t who = 0x801u + i;
            ok = ok && Field_WriteString(file, process, sizeof process, "name") &&
                 Field_WritePointerValue(file, 0x20u + i, "sObject") && Field_WritePointerValue(file, 0x10u, "fMission") &&
                 Field_WritePointerValue(file, 0x30u + i, "fOwner") && Field_WriteBool(file, &exited, 4, "exited") &&
                 Field_WriteInt(file, int32_t(i), "priority") && Field_WriteBytes(file, what, 4, "what") &&
                 Field_WriteInt(file, &who, 4, "who") && Field_WritePointerValue(file, 0, "where") &&
                 Field_WriteInt(file, int32_t{1}, "param");
        }
        return ok;
    };
    const MissionEnd ended{true, 12.5f, "debrief01.txt"};
    for (const Variant& v : {Variant{"saved.txt", 0}, Variant{"saved.bin", 1}, Variant{"mission.txt", 2},
                             Variant{"mission.bin", 3}})
        if (!MissionSectionSeed(seeds, v.name, v.flags, 2, writeProcesses, ended, error)) return false;
    return ArrayScriptSeeds(seeds, error) && PlayScriptSeeds(seeds, error) && CampaignSeeds(seeds, error) &&
           Campaign2EscortSeeds(seeds, error) &&
           AlienCampaignSeeds(seeds, error) &&
           ProcessSectionSeeds(seeds, error) && ProducerSectionSeeds(seeds, error) && SendPointSectionSeeds(seeds, error) &&
           Misns5Misns6Seeds(seeds, error);
}

// The AI's map and task sections as a game writes them: two areas, a named and an unnamed path
// the four simple tasks (one following the unnamed path as its route) and one task of each
// combat kind, in both forms.
bool AiSectionSeeds(FuzzSeedSet& seeds, std::string* error) {
    Registration_Init();
    Ai_InstallSeam();
    auto* named = new AiPath("edge_path", 0);
    named->points = {{10, 20}, {900, 20}, {900, 700}, {10, 700}};
    named->pathType = 2;
    auto* route = new AiPath(nullptr, 0);
    route->points = {{100, 100}, {300, 250}};
    route->pathType = kPathTypeStraight;
    new AOI(named, 2, true, true, 10, 105);
    new AOI(route, 7, false, false, -1, 0);
    auto* sit = new SitTask(nullptr);
    sit->plan = route;
    sit->gotoPoint = Vector{300, 0, 250};
    new SitSpinTask(nullptr);
    new CircleTask(nullptr);
    new CoastTask(nullptr);
    // The combat tasks, so that the loader meets each of their factory entries.
    new AttackTask(nullptr, nullptr);
    new HuntTask(nullptr, Vector{300, 0, 250});
    new DefendTask(nullptr, nullptr);
    new WingmanBlastAttack(nullptr, nullptr);
    new RocketTankAttack(nullptr, nullptr);
    new GechAttack(nullptr, nullptr);
    // The tug's pick-up and the SAV's two attacks.
    new TugPickup;
    new SAVAttackPersonTask(nullptr, nullptr);
    new SAVAttackVehicleTask(nullptr, nullptr);
    // A patrol's leg.
    new PatrolTask(nullptr, route, 6);
    // The gun tower's and the turret tank's attacks.
    new GunTowerAttack(nullptr, nullptr);
    new TurretAttack(nullptr, nullptr);
    new TurretBlastAttack(nullptr, nullptr);
    // The APC's attack and the mine layer's spiral.
    new APCAttack(nullptr, nullptr);
    new LayMinesTask(nullptr);
    // The scavenger's gathering task and its three drives.
    auto* gathering = new RecycleTask;
    gathering->curState = kRecycleGotoScrap;
    gathering->lastScrap = Vector{300, 0, 250};
    new ScavGotoScrap;
    new ScavGotoDrop;
    new ScavGotoRepair;
    // The construction rig's build drive and take-apart.
    new BuildGoto(nullptr, route, nullptr);
    new UnBuild;
    bool ok = true;
    for (const bool binary : {false, true}) {
        FILE* file = std::tmpfile();
        if (!file) {
            ok = Fail(error, "cannot open a temporary file");
            break;
        }
        Field_ResetSaveIds();
        Field_SetBinary(binary);
        bool written = AOIs_Save(file) && AiPaths_Save(file) && AiTasks_Save(file);
        Field_SetBinary(false);
        Field_ResetSaveIds();
        std::string stream;
        const long size = TakeWritten(file, written, &stream);
        if (!written || size < 0) {
            ok = Fail(error, "cannot write the AI sections seed");
            break;
        }
        if (!seeds.Add(binary ? "sections.bin" : "sections.txt", std::string(1, char(binary ? 1 : 0)) + stream, error)) {
            ok = false;
            break;
        }
    }
    sit->plan = nullptr;
    AiTasks_Clear();
    AOI_Clear();
    AiPaths_DeleteAll();
    return ok;
}

// ---- fonts, sprite tables and pictures -------------------------------------------------------

bool FontSeeds(FuzzSeedSet& seeds, std::string* error) {
    FontSpec small;
    small.height = 3;
    small.glyphs = {GlyphSpec{0, ""}, GlyphSpec{2, std::string("\x09\xFF\xFF\x09\x09\x09", 6)}};
    FontSpec wide;
    wide.height = 2;
    wide.doubleByte = true;
    wide.glyphs = {GlyphSpec{5, std::string("\xA0\x50", 2)}, GlyphSpec{12, std::string("\xFF\xF0\x81\x10", 4)}};
    return seeds.Add("main.fnt", std::string(1, '\0') + FontFileBytes(SampleFont()), error) &&
           seeds.Add("small.fnt", std::string(1, '\0') + FontFileBytes(small), error) &&
           seeds.Add("double.fnt", std::string(1, '\1') + FontFileBytes(wide), error);
}

bool SpriteSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::vector<uint8_t> pixels(8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 9);
    const std::string page = SpritePageBytes(8, 4, pixels);
    const std::vector<SpriteRecordSpec> records = {
        {"a", "pg", 0, 0, 4, 4, 0}, {"b", "pg", 2, 1, 6, 3, 3}, {"lsmoke.12", "pg", 7, 3, 1, 1, 0}};
    const std::vector<SpriteRecordSpec> wideRecords = {{"w", "pg", 0, 0, 2, 2, 0}};
    const std::string table = SpriteTableBytes(records);
    const std::string wideTable = SpriteTableBytes(wideRecords);
    const std::string widePage = SpritePageBytes(2, 2, std::vector<uint8_t>(8, 7), 1);
    return seeds.Add("table", FuzzFrame({table, page}), error) &&
           seeds.Add("wide", FuzzFrame({wideTable, widePage}), error);
}

// A display raw image (32-bit width and height, then the pixels) and a saved mission timer in
// each form: the flags byte (bit 0 binary form), the image, the timer's fields.
bool HudImageSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::string image;
    Bytes_AppendU32(image, 3);
    Bytes_AppendU32(image, 2);
    image += std::string("\1\2\3\4\5\6", 6);
    for (int binary = 0; binary < 2; ++binary) {
        FILE* file = std::tmpfile();
        if (!file) return Fail(error, "cannot open a temporary file");
        Field_SetBinary(binary != 0);
        const float frac = 0.5f;
        const int32_t timer = 125, warn = 30, alert = 10;
        const uint8_t countdown = 1, active = 1, show = 1;
        bool written = Field_WriteFloat(file, &frac, 4, "frac") && Field_WriteLong(file, &timer, 4, "timer") &&
                       Field_WriteLong(file, &warn, 4, "warn") && Field_WriteLong(file, &alert, 4, "alert") &&
                       Field_WriteBool(file, &countdown, 1, "countdown") && Field_WriteBool(file, &active, 1, "active") &&
                       Field_WriteBool(file, &show, 1, "show");
        Field_SetBinary(false);
        std::string stream;
        const long size = TakeWritten(file, written, &stream);
        if (size < 0 || !written) return Fail(error, "cannot write the mission timer seed");
        if (!seeds.Add(binary ? "timer.bin" : "timer.txt", FuzzFrame({std::string(1, char(binary)), image, stream}),
                       error))
            return false;
    }
    return true;
}

bool PictureSeeds(FuzzSeedSet& seeds, std::string* error) {
    uint8_t palette[kPicturePaletteSize] = {};
    std::vector<uint8_t> pixels(100 * 3, 7);
    for (size_t i = 0; i < 100; ++i) pixels[100 + i] = static_cast<uint8_t>(i * 3);
    pixels[250] = 200;
    const std::vector<uint8_t> rows = Picture_Encode(pixels.data(), 100, 3, 100, palette);
    const uint8_t one = 191;
    const std::vector<uint8_t> single = Picture_Encode(&one, 1, 1, 1, palette);
    return seeds.Add("rows.pcx", std::string(rows.begin(), rows.end()), error) &&
           seeds.Add("one.pcx", std::string(single.begin(), single.end()), error);
}

// Shell pictures: a generated button at 24 and 8 bits and a two-colour picture at 1 bit.
bool ShellBitmapSeeds(FuzzSeedSet& seeds, std::string* error) {
    const RgbPicture arrow = ShellPicture(ShellPictureTable().front());
    RgbPicture twoColours;
    twoColours.width = 19;
    twoColours.height = 5;
    for (int i = 0; i < 19 * 5; ++i) twoColours.pixels.push_back(i % 3 ? 0x40A040u : 0x000000u);
    const std::vector<uint8_t> b24 = BmpBytes(arrow, 24), b8 = BmpBytes(arrow, 8), b1 = BmpBytes(twoColours, 1);
    return seeds.Add("button24.bmp", std::string(b24.begin(), b24.end()), error) &&
           seeds.Add("button8.bmp", std::string(b8.begin(), b8.end()), error) &&
           seeds.Add("two1.bmp", std::string(b1.begin(), b1.end()), error);
}

// Player flag pictures: a 64 x 32 one-bit flag (256 pixel bytes) and a small odd-sized one.
bool NetBitmapSeeds(FuzzSeedSet& seeds, std::string* error) {
    RgbPicture flag;
    flag.width = 64;
    flag.height = 32;
    for (int i = 0; i < 64 * 32; ++i) flag.pixels.push_back((i / 64 + i % 64) % 8 < 4 ? 0xFFFFFFu : 0x000000u);
    RgbPicture small;
    small.width = 19;
    small.height = 5;
    for (int i = 0; i < 19 * 5; ++i) small.pixels.push_back(i % 2 ? 0xFFFFFFu : 0x000000u);
    const std::vector<uint8_t> f = BmpBytes(flag, 1), s = BmpBytes(small, 1);
    return seeds.Add("flag.bmp", std::string(f.begin(), f.end()), error) &&
           seeds.Add("small.bmp", std::string(s.begin(), s.end()), error);
}

// The lobby's files, each behind the byte that names its kind (0 "network.def", 1 "netnam2.txt",
// 2 "netpho.txt", 3 a ".des", 4 a ".vxt").
bool LobbyFileSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::string def(632, '\0');
    std::memcpy(&def[0], "playername", 10);
    std::memcpy(&def[100], "avtank", 6);
    std::memcpy(&def[110], "gamename", 8);
    def[510] = 1;
    def[512] = 1;
    def[520] = char(0x00), def[521] = char(0xE1);  // 57600
    return seeds.Add("network.def", std::string(1, '\0') + def, error) &&
           seeds.Add("netnam2.txt",
                     std::string(1, '\1') + "Ann\nann@x\nweb\nflag0001.bmp\nfirst_second\nBob\n \n \nflag0002.bmp\n \n",
                     error) &&
           seeds.Add("netpho.txt", std::string(1, '\2') + "Ann\r\n555 0101\r\nBob\r\n555 0199\r\n", error) &&
           seeds.Add("map.des", std::string(1, '\3') + "Four spawn points on the plain.\r\n", error) &&
           seeds.Add("map.vxt", std::string(1, '\4') + "avtank avscout\n", error);
}

// The network lists behind the byte that names their kind (0 "netmis.txt", 1 "netveh.odf"): the
// generated files, and a mission list that a line with too many players ends.
bool NetListSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::vector<MissionTable> tables;
    std::string missions;
    if (!LoadMissionTables(&tables, error) || !NetMissionListText(tables, &missions, error)) return false;
    return seeds.Add("netmis.txt", std::string(1, '\0') + missions, error) &&
           seeds.Add("netmis-bad.txt",
                     std::string(1, '\0') + "mult01 x 2 4 0 S Two bases\r\nmult02 x 2 30 0 D Too many\r\n", error) &&
           seeds.Add("netveh.odf", std::string(1, '\1') + NetVehicleListText(), error);
}

// Player information records (key 14): three texts, and one with only a description.
bool PlayerInfoSeeds(FuzzSeedSet& seeds, std::string* error) {
    const auto record = [](const std::vector<std::string>& texts) {
        std::string out;
        const auto put = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
        };
        uint32_t total = 16;
        for (const std::string& t : texts) total += uint32_t(t.size());
        put(total);
        for (const std::string& t : texts) {
            put(uint32_t(t.size()));
            out += t;
        }
        return out;
    };
    return seeds.Add("full.bin", record({"a@example.org", "www.example.org", "hello\r\nthere"}), error) &&
           seeds.Add("description.bin", record({"", "", "text"}), error);
}

// Key maps: the sample world's files and a few troubled ones.
bool KeyMapSeeds(FuzzSeedSet& seeds, std::string* error) {
    return seeds.Add("input.map", InputMapText(), error) && seeds.Add("keyboard.std", KeyboardDefaultsText(), error) &&
           seeds.Add("mouse.std", MouseDefaultsText(), error) && seeds.Add("joystick.std", JoystickDefaultsText(), error) &&
           seeds.Add("odd.map", "steer {\n+ mouse 15\n- keyboard Space\n}\ntrack_yaw_plus {\n}\njump {\n+ keyboard 127\n",
                     error);
}

bool GameKeySeeds(FuzzSeedSet& seeds, std::string* error) {
    return seeds.Add("gamekey.map", GameKeyMapText(), error) &&
           seeds.Add("odd.map", "MAIN_MENU Control+Alt+Shift+Pause\nINC_VAR +\nDEC_VAR a+b+Banana\n", error);
}

// Lobby chat lines for lobbycommand_fuzz: the first byte is the host switch, then the line.
// Lobby messages for lobbymessage_fuzz: the sender id (two bytes), a mode byte (bit 0 the staging
// room, bit 1 the sender muted, bit 2 system messages off), then the message.
bool LobbyMessageSeeds(FuzzSeedSet& seeds, std::string* error) {
    const struct {
        const char* name;
        uint16_t from;
        char mode;
        std::string bytes;
    } messages[] = {
        {"chat", 44, 0, std::string("PChello\0", 8)},
        {"whisper", 44, 2, std::string("pSpsst\0", 7)},
        {"filecheck", 44, 2, std::string("PC#_)( tank.odf 5\0", 18)},
        {"kick-notice", 44, 0, std::string("KS\x2c\x00", 4)},
        {"lock", 44, 4, "LS"},
        {"entered", 0, 0, "d1" + std::string(14, '\0') + std::string("Cy\0", 3)},
        {"ready", 44, 1, std::string("NL\0\0", 4)},
        {"launch", 44, 1, std::string("SL\x07\0\0\0", 6)},
        {"data", 0, 1, "d8" + std::string(6, '\0') + std::string("\x0c\0", 2) + std::string(20, '\0')},
    };
    for (const auto& m : messages) {
        std::string bytes{static_cast<char>(m.from & 0xFF), static_cast<char>(m.from >> 8), m.mode};
        if (!seeds.Add(std::string("msg-") + m.name, bytes + m.bytes, error)) return false;
    }
    return true;
}

bool LobbyCommandSeeds(FuzzSeedSet& seeds, std::string* error) {
    const struct {
        const char* name;
        char host;
        const char* line;
    } lines[] = {
        {"help", 0, "/help"},     {"players", 0, "/players"}, {"msg", 0, "/msg #1 hi"},
        {"msg-name", 0, "/msg Bob hi there"}, {"kick", 1, "/kick Bo"}, {"lock", 1, "/lock"},
        {"mute", 0, "/MUTE Bob"}, {"system", 0, "/system off"}, {"chat", 0, "hello all"},
    };
    for (const auto& l : lines)
        if (!seeds.Add(std::string("line-") + l.name, std::string(1, l.host) + l.line, error)) return false;
    return true;
}

bool LabelMapSeeds(FuzzSeedSet& seeds, std::string* error) {
    return seeds.Add("label.map", LabelMapText(), error) &&
           seeds.Add("main.map", "main {\n\t+ quit {Leave}b} now}\n}\nmain {\n- quit {}\n}\n", error);
}

// Object network states: a kind byte (0 a plain craft), then the state record: health, ammunition
// and flags (pilot aboard, objective, hull gone), and a record cut short.
bool NetStateSeeds(FuzzSeedSet& seeds, std::string* error) {
    const struct {
        const char* name;
        std::string bytes;
    } records[] = {
        {"craft-whole", std::string("\x00\xff\xff\x80", 4)},
        {"craft-half", std::string("\x00\x80\x40\xa0", 4)},
        {"craft-dead", std::string("\x00\x00\x00\x10", 4)},
        {"craft-short", std::string("\x00\x10", 2)},
        // A tug: the cargo's network id and the state word, then the hover craft's 18 bytes and
        // the craft's 3; a state outside 0..3 and a record too short for the tug's part.
        {"tug-hooked", std::string("\x01", 1) + std::string("\x02\x00\x01\x00\x02\x00\x00\x00", 8) +
                           std::string(18, '\0') + std::string("\xff\xff\x80", 3)},
        {"tug-bad-state", std::string("\x01", 1) + std::string("\x00\x00\x00\x00\x09\x00\x00\x00", 8) +
                              std::string(18, '\0') + std::string("\xff\xff\x80", 3)},
        {"tug-short", std::string("\x01\x02\x00\x01\x00\x02", 6)},
        {"sav-whole", std::string("\x02", 1) + std::string(18, '\0') + std::string("\xff\xff\x80", 3)},
        // A walker: velocity and spin (8.8 fixed), four controls, flags, the pad, then the craft's.
        {"walker-whole", std::string("\x03\x00\x04\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00"
                                     "\x7f\x00\x00\x7f\x03\x00\xff\xff\x80", 22)},
        {"walker-short", std::string("\x03\x00\x04\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00"
                                     "\x7f\x00\x00\x7f\x03\x00\xff\xff", 21)},
        // A turret: spin (8.8 fixed), steering and pitch, flags, the pad, then the craft's 3.
        {"turret-whole", std::string("\x04\x00\x01\x00\x00\x00\x00\x40\x81\x05\x00\xff\xff\x80", 14)},
        {"turret-short", std::string("\x04\x00\x01\x00\x00\x00\x00\x40\x81\x05\x00\xff\xff", 13)},
        // A turret tank: the state code and flags, health, then (undeployed, code 3) the hover
        // craft's 18 bytes and the craft's 3.
        {"ttank-deployed", std::string("\x05\x82\x80", 3)},
        {"ttank-undeployed", std::string("\x05\x83\xff", 3) + std::string(18, '\0') + std::string("\xff\xff\x80", 3)},
        {"ttank-short", std::string("\x05\x83\xff", 3) + std::string(18, '\0')},
    };
    for (const auto& r : records)
        if (!seeds.Add(r.name, r.bytes, error)) return false;
    return true;
}

// ---- ordnance messages ----------------------------------------------------------------------

// A receiver byte (0 "RO", 1 "xo", 2 "io", 3 "xx") and the message's body.
bool OrdnanceNetSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto launch = [](const std::string& name, uint16_t serial, float time) {
        std::string r = name;
        for (int i = 0; i < 10; ++i) r.push_back(static_cast<char>(i * 23 + 5));
        Bytes_AppendU16(r, serial);
        Bytes_AppendU32(r, 0u);
        Bytes_AppendF32(r, time);
        return r;
    };
    std::string pairs;
    for (uint16_t serial : {1, 2, 3}) {
        Bytes_AppendU16(pairs, uint16_t{5});
        Bytes_AppendU16(pairs, serial);
    }
    const struct {
        const char* name;
        std::string bytes;
    } records[] = {
        {"ro-common", std::string(1, '\0') + launch(std::string(1, '\x81'), 1, 0.5f)},
        {"ro-named", std::string(1, '\0') + launch(std::string("mgbullet", 8), 2, 0.25f) + launch(std::string(1, '\x81'), 3, -0.1f)},
        {"ro-padded", std::string(1, '\0') + launch(std::string(1, '\x81'), 4, 1.0f) + std::string(1, '\0')},
        {"xo", std::string(1, '\1') + pairs},
        {"io", std::string(1, '\2') + pairs},
        {"xx", std::string(1, '\3') + std::string("\1\0\2\0", 4)},
        // A beam carries its mount slot; a bolt and a flame puff travel by their codes.
        {"ro-beam", std::string(1, '\0') + launch(std::string("beam\0\0\0\0", 8), 5, 0.5f) + std::string(1, '\2') +
                        launch(std::string("beam\0\0\0\0", 8), 6, 0.5f) + std::string(1, '\x7f')},
        {"ro-bolt-flame", std::string(1, '\0') + launch(std::string(1, '\x89'), 7, 0.05f) + launch(std::string(1, '\x96'), 8, 0.2f)},
    };
    for (const auto& r : records)
        if (!seeds.Add(r.name, r.bytes, error)) return false;
    return true;
}

// ---- hover craft network states -------------------------------------------------------------

// Records of a hover craft's state: two packed vectors, four control bytes, the flag byte and
// its pad, then the craft's health, ammunition and flag bytes.
bool HoverNetSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto record = [](uint8_t flags, uint8_t craftFlags) {
        std::string r;
        for (int i = 0; i < 12; ++i) r.push_back(static_cast<char>(i * 17));
        for (uint8_t control : {uint8_t(127), uint8_t(0x81), uint8_t(0), uint8_t(64)}) r.push_back(static_cast<char>(control));
        r.push_back(static_cast<char>(flags));
        r.push_back('\0');
        for (uint8_t b : {uint8_t(200), uint8_t(100), craftFlags}) r.push_back(static_cast<char>(b));
        return r;
    };
    const std::string full = record(0x47, 0xA0);
    return seeds.Add("driving", record(0x02, 0x80), error) && seeds.Add("hidden", record(0x08, 0x00), error) &&
           seeds.Add("no-effects", record(0x10, 0x10), error) && seeds.Add("all-flags", full, error) &&
           seeds.Add("short", full.substr(0, full.size() - 1), error);
}

// Object records from peers: a reader byte (0 a power-up's state, 1 its extra record, 2 a
// received "RG", 3 an object's state record with its header, 4 a pilot on foot's state, 6 a
// producer's state), then the record; some cut short.
bool ObjectRecordSeeds(FuzzSeedSet& seeds, std::string* error) {
    std::string state(1, '\0');
    for (int i = 0; i < 12; ++i) state.push_back(static_cast<char>(i * 19));
    for (uint8_t control : {uint8_t(127), uint8_t(0x81), uint8_t(0), uint8_t(64)}) state.push_back(static_cast<char>(control));
    state.push_back(static_cast<char>(0xBF));
    state.push_back(static_cast<char>(200));
    const std::string extra = std::string(1, '\1') + std::string("\3\0\0\0\2\0\0\0", 8);
    const std::string grant = std::string(1, '\2') + std::string("\2\0\0\0\3\0\0\0", 8);
    std::string named(1, '\3');
    named.push_back(36);
    named.push_back(0x04);
    named.append(26, 'h');
    named.append(std::string("\3\0\0\0\1\0\0\0", 8));
    std::string coded(1, '\3');
    coded.push_back(29);
    coded.push_back(static_cast<char>(0x84));
    coded.append(19, 'c');
    coded.append(std::string("\1\0\0\0\3\0\0\0", 8));
    // A pilot on foot: health, ammunition, position, velocity, controls, flags, stance.
    std::string person(1, '\4');
    person.push_back(static_cast<char>(200));
    person.push_back(static_cast<char>(128));
    for (int i = 0; i < 12; ++i) person.push_back(static_cast<char>(i * 11));
    for (uint8_t control : {uint8_t(127), uint8_t(0x81), uint8_t(0), uint8_t(64)}) person.push_back(static_cast<char>(control));
    person.push_back(static_cast<char>(0x19));
    person.push_back(static_cast<char>(0x0E));
    // A producer's state byte (each of the four, and one out of range) ahead of a hover craft's
    // record.
    std::string hover;
    for (int i = 0; i < 12; ++i) hover.push_back(static_cast<char>(i * 13));
    for (uint8_t control : {uint8_t(127), uint8_t(0x81), uint8_t(0), uint8_t(64)}) hover.push_back(static_cast<char>(control));
    for (uint8_t b : {uint8_t(0x02), uint8_t(0), uint8_t(200), uint8_t(100), uint8_t(0x80)}) hover.push_back(static_cast<char>(b));
    for (uint8_t producerState : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(9)}) {
        const std::string record = std::string(1, '\6') + static_cast<char>(producerState) + hover;
        if (!seeds.Add("producer-state-" + std::to_string(producerState), record, error)) return false;
    }
    if (!seeds.Add("producer-state-short", std::string(1, '\6') + '\2' + hover.substr(0, 10), error)) return false;
    return seeds.Add("powerup-state", state, error) && seeds.Add("powerup-state-short", state.substr(0, 12), error) &&
           seeds.Add("person-state", person, error) && seeds.Add("person-state-short", person.substr(0, 19), error) &&
           seeds.Add("powerup-extra", extra, error) && seeds.Add("grant", grant, error) &&
           seeds.Add("grant-short", grant.substr(0, 6), error) && seeds.Add("record-named", named, error) &&
           seeds.Add("record-coded", coded, error) && seeds.Add("record-short", named.substr(0, 20), error);
}

// Sound files: plain and headered, 8 and 16 bits, mono and stereo, and an odd-sized chunk.
bool SoundSeeds(FuzzSeedSet& seeds, std::string* error) {
    const std::vector<float> tone = Tone(440.0f, 0.01f, 11025);
    const std::vector<uint8_t> mono8 = WaveBytes(tone, 11025, 8);
    const std::vector<uint8_t> stereo16 = WaveBytes(tone, 22050, 16, 2);
    const std::vector<uint8_t> headed = WithSoundHeader(mono8, 10, 2, 1, 80, 1, -1);
    std::vector<uint8_t> odd = WaveBytes(std::vector<float>(7, 0.25f), 8000, 8);
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    return seeds.Add("mono8.wav", text(mono8), error) && seeds.Add("stereo16.wav", text(stereo16), error) &&
           seeds.Add("headed.wav", text(headed), error) && seeds.Add("odd.wav", text(odd), error);
}

// The generated movies, and a small clip of each frame kind.
bool AviSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    AviPicture small;
    small.width = 6;
    small.height = 3;
    small.framesPerSecond = 10;
    for (int f = 0; f < 3; ++f) {
        std::vector<uint8_t> picture(18);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i / 2 + size_t(f)) % 4);
        small.frames.push_back(picture);
    }
    AviPicture raw = small;
    raw.runLength = false;
    raw.sound.assign(300, 128);
    // The sample clips cut to their first frames and a little sound: the reader sees their
    // shape, and the fuzzer is not slowed by hundreds of kilobytes a run.
    auto cut = [](AviPicture clip) {
        clip.frames.resize(std::min<size_t>(clip.frames.size(), 4));
        clip.sound.resize(std::min<size_t>(clip.sound.size(), 2000));
        return clip;
    };
    return seeds.Add("intro.avi", text(AviBytes(cut(SampleClip("intro")))), error) &&
           seeds.Add("credits.avi", text(AviBytes(cut(SampleClip("credits")))), error) &&
           seeds.Add("small_rle.avi", text(AviBytes(small)), error) &&
           seeds.Add("small_raw_sound.avi", text(AviBytes(raw)), error);
}

// The command menu's saved unit groups: ten counts, then ten groups of 90 handles.
bool UnitGroupSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (int binary = 0; binary < 2; ++binary) {
        FILE* file = std::tmpfile();
        if (!file) return Fail(error, "cannot open a temporary file");
        Field_SetBinary(binary != 0);
        std::string counts(40, '\0'), list(3600, '\0');
        counts[0] = 2;
        counts[12] = 1;
        list[0] = 0x05, list[2] = 0x80;  // slot 1, serial 5
        list[4] = 0x06;
        list[3 * 360] = 0x07;
        bool written = Field_WriteBytes(file, counts.data(), counts.size(), "groupNum") &&
                       Field_WriteBytes(file, list.data(), list.size(), "groupList");
        Field_SetBinary(false);
        std::string stream;
        const long size = TakeWritten(file, written, &stream);
        if (size < 0 || !written) return Fail(error, "cannot write the unit groups seed");
        if (!seeds.Add(binary ? "groups.bin" : "groups.txt", FuzzFrame({std::string(1, char(binary)), stream}), error))
            return false;
    }
    return true;
}

// ---- the table ------------------------------------------------------------------------------

// Each fuzz target (the stem of tests/fuzz/<target>.cpp) and the writer of its seeds. One row a
// line: a target added under tests/fuzz/ adds its row here (the build refuses a target without).
using SeedWriter = bool (*)(FuzzSeedSet& seeds, std::string* error);
struct SeedRow {
    const char* target;
    SeedWriter write;
};
// Network datagrams and session messages: a door byte (0 a datagram on the master's port, 1 a
// message to the master from a member, 2 a message to a member from its master), then one valid
// datagram or message of each kind from the library's own samples.
// Messages into a session's dispatch: a sender byte (0 the library, 1 player 40, 2 the local
// player 44, 3 a sender without a record), then one valid message of each code.
bool NetMessageSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto u32 = [](uint32_t v) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
        return out;
    };
    auto notice = [](const char* code, uint16_t id, const char* name) {
        std::string m(41, '\0');
        m[0] = code[0];
        m[1] = code[1];
        m[2] = static_cast<char>(id & 0xFF);
        m[3] = static_cast<char>(id >> 8);
        m.replace(16, std::strlen(name), name);
        return m;
    };
    const std::string zero4(4, '\0');
    const struct {
        const char* name;
        char sender;
        std::string bytes;
    } messages[] = {
        {"d1", 0, notice("d1", 48, "Cy")},
        {"d2", 0, notice("d2", 40, "A")},
        {"d7", 0, "d7"},
        {"d8-settings", 0, "d8" + u32(20) + std::string("\x28\x00\x0c\x00", 4) + u32(10) + u32(0) + u32(0) + u32(3) + u32(1)},
        {"d8-lives", 0, "d8" + u32(4) + std::string("\x28\x00\x13\x00", 4) + zero4},
        {"d8-record", 0, "d8" + u32(6) + std::string("\x28\x00\x06\x04", 4) + std::string("\x06\x01\x07\x00\x28\x00", 6)},
        {"d9", 0, "d9"},
        {"update", 1, std::string("*\x00", 2) + zero4 + "abc"},
        {"update-plain", 3, std::string("_\x00", 2) + zero4 + "abc"},
        {"PO", 1, "PO" + zero4 + std::string("\x06\x01\x07\x00\x28\x00", 6)},
        {"RO", 1, "RO" + std::string(12, '\x01')},
        {"io", 1, "io" + std::string("\x28\x00\x01\x00", 4)},
        {"xo", 1, "xo" + std::string("\x28\x00\x01\x00", 4)},
        {"xx", 1, "xx" + std::string("\x01\x00", 2)},
        {"RG", 1, "RG" + u32(0x280001) + u32(0x2C0001)},
        {"GM", 1, "GM" + u32(0x2C0001) + u32(25)},
        {"CO", 1, "CO" + std::string(20, '\0')},
        {"ns", 1, "ns" + u32(0x2C0001) + u32(0)},
        {"PP", 1, "PP" + std::string(20, '\x02')},
        {"GA", 1, "GA" + std::string(24, '\x03')},
        {"PR", 1, "PR" + u32(1) + u32(2)},
        {"PB", 1, "PB" + u32(2000) + u32(0)},
        {"PB-budget", 1, "PB" + u32(2000)},
        {"GA-entry", 1, "GA" + u32(5) + u32(0) + u32(1) + std::string("\x2c\x00\x00\x00", 4) + u32(300) + u32(1)},
        {"PS", 1, "PS" + u32(0) + u32(0) + u32(0) + u32(2)},
        {"SS", 1, "SS" + std::string(2, '\0')},
        {"KA", 1, "KA"},
        {"KK", 1, "KK"},
        {"AK", 1, "AK"},
        {"KS", 1, std::string("KS\x2c\x00", 4)},
        {"AS", 1, std::string("AS\x2c\x00", 4)},
        {"LS", 1, "LS"},
        {"US", 1, "US"},
        {"GS", 1, "GS" + std::string(2, '\0')},
        {"PC", 1, std::string("PChello\0", 8)},
        {"pS", 1, std::string("pSpsst\0", 7)},
        {"la", 1, "la" + u32(1) + u32(2)},
        {"lu", 1, "lu" + u32(1) + u32(2)},
        {"PT", 1, "PT" + u32(300)},
        {"PK", 1, std::string("PK\x2c\x00", 4)},
        {"MK", 1, "MK" + std::string(60, '\0')},
        {"CS", 1, "CS" + u32(1)},
        {"CS-records", 1, "CS" + std::string("Cy", 2) + std::string(24, '\0') + std::string("\x30\x00", 2) + u32(2) + u32(1) +
                              u32(0x3f800000) + u32(0) + std::string("\x28\x00\x01", 3)},
        {"NL", 1, "NL" + u32(1)},
        {"SL", 1, "SL" + u32(7) + std::string(4, '\0')},
        {"chat-unknown", 3, std::string("PChi\0", 5)},
    };
    for (const auto& m : messages)
        if (!seeds.Add(std::string("msg-") + m.name, std::string(1, m.sender) + m.bytes, error)) return false;
    return true;
}

// Object updates, "PO" and object records for netobject_fuzz: the first byte picks the road
// (0 an update, 1 "PO", 2 player data with the key in the next two bytes), the rest is the message.
bool NetObjectSeeds(FuzzSeedSet& seeds, std::string* error) {
    auto u32 = [](uint32_t v) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
        return out;
    };
    // A state record of the sample tank by name: length, flags (team 1), id, transform, name.
    std::string tank(1, '\0');
    tank += std::string("\x04", 1) + u32(0x280001) + std::string(14, '\x11') + "avtank" + std::string(2, '\0');
    tank += std::string(21, '\x05');
    tank[0] = static_cast<char>(tank.size());
    const std::string stub = std::string("\x06\x01", 2) + u32(0x280001);
    // Its owner's word that it was destroyed: the copy explodes with the guns it carries.
    const std::string destroyed = std::string("\x06\x41", 2) + u32(0x280001);
    const struct {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"update", std::string(1, '\0') + std::string("_\x00", 2) + u32(0) + tank + stub},
        {"update-destroyed", std::string(1, '\0') + std::string("_\x00", 2) + u32(0) + tank + destroyed},
        {"update-prefix", std::string(1, '\0') + std::string("_\x04", 2) + u32(0) + "abcd" + tank},
        {"po", std::string(1, '\1') + "PO" + u32(0) + std::string("\x06\x02", 2) + u32(0x280001)},
        {"data", std::string(1, '\2') + std::string("\x00\x04", 2) + tank},
        {"data-stub", std::string(1, '\2') + std::string("\x00\x04", 2) + stub},
    };
    for (const auto& in : inputs)
        if (!seeds.Add(std::string("obj-") + in.name, in.bytes, error)) return false;
    return true;
}

bool NetDatagramSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const DpSample& sample : NetLib_Samples()) {
        if (sample.datagram) {
            if (!seeds.Add(std::string("wire-") + sample.name, std::string(1, '\0') + sample.bytes, error)) return false;
            continue;
        }
        if (!seeds.Add(std::string("to-master-") + sample.name, std::string(1, '\1') + sample.bytes, error) ||
            !seeds.Add(std::string("to-member-") + sample.name, std::string(1, '\2') + sample.bytes, error))
            return false;
    }
    return true;
}

// The lobby server's doors: 0 a datagram on its port, 1 a message from a client of its room.
bool NetServerSeeds(FuzzSeedSet& seeds, std::string* error) {
    for (const DpSample& sample : NetLib_Samples()) {
        const char door = sample.datagram ? '\0' : '\1';
        if (!seeds.Add(std::string(sample.datagram ? "wire-" : "from-client-") + sample.name,
                       std::string(1, door) + sample.bytes, error))
            return false;
    }
    return true;
}

const SeedRow kSeedRows[] = {
    {"aisections_fuzz", AiSectionSeeds},
    {"anim_fuzz", AnimationSeeds},
    {"bwd2_fuzz", ModelSeeds},
    {"checklist_fuzz", CheckListSeeds},
    {"cmdline_fuzz", CommandLineSeeds},
    {"configfile_fuzz", ConfigSeeds},
    {"eventscript_fuzz", EventScriptSeeds},
    {"fieldarchive_fuzz", FieldSeeds},
    {"gamekey_fuzz", GameKeySeeds},
    {"font_fuzz", FontSeeds},
    {"geo_fuzz", GeometrySeeds},
    {"hovernet_fuzz", HoverNetSeeds},
    {"hudimage_fuzz", HudImageSeeds},
    {"ini_fuzz", IniSeeds},
    {"keymap_fuzz", KeyMapSeeds},
    {"labelmap_fuzz", LabelMapSeeds},
    {"lobbycommand_fuzz", LobbyCommandSeeds},
    {"lobbymessage_fuzz", LobbyMessageSeeds},
    {"maplist_fuzz", MapListSeeds},
    {"mission_fuzz", MissionSeeds},
    {"netdatagram_fuzz", NetDatagramSeeds},
    {"netbitmap_fuzz", NetBitmapSeeds},
    {"lobbyfiles_fuzz", LobbyFileSeeds},
    {"netlists_fuzz", NetListSeeds},
    {"playerinfo_fuzz", PlayerInfoSeeds},
    {"netmessage_fuzz", NetMessageSeeds},
    {"netobject_fuzz", NetObjectSeeds},
    {"netserver_fuzz", NetServerSeeds},
    {"netstate_fuzz", NetStateSeeds},
    {"objectrecord_fuzz", ObjectRecordSeeds},
    {"odf_fuzz", DefinitionSeeds},
    {"ordnance_net_fuzz", OrdnanceNetSeeds},
    {"paramfile_fuzz", ParamSeeds},
    {"aip_fuzz", PlanSeeds},
    {"prjinfo_fuzz", ProjectInfoSeeds},
    {"savegame_fuzz", SaveGameSeeds},
    {"picture_fuzz", PictureSeeds},
    {"sound_fuzz", SoundSeeds},
    {"avi_fuzz", AviSeeds},
    {"sprite_fuzz", SpriteSeeds},
    {"terrain_zone_fuzz", TerrainSeeds},
    {"texture_fuzz", TextureSeeds},
    {"unitgroups_fuzz", UnitGroupSeeds},
    {"zfs_fuzz", ArchiveSeeds},
    {"zix_fuzz", IndexSeeds},
    {"shellbitmap_fuzz", ShellBitmapSeeds},
};

}  // namespace

bool FuzzSeedSet::Add(const std::string& name, const std::string& bytes, std::string* error) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) return Fail(error, "cannot write " + Path(name));
    ++m_count;
    return true;
}

std::string FuzzFrame(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 < parts.size()) Bytes_AppendU32(out, static_cast<uint32_t>(parts[i].size()));
        out += parts[i];
    }
    return out;
}

std::vector<std::string> FuzzUnframe(const uint8_t* data, size_t size, size_t parts) {
    std::vector<std::string> out(parts);
    size_t at = 0;
    for (size_t i = 0; i < parts; ++i) {
        size_t length = size - at;
        if (i + 1 < parts) {
            if (size - at < 4) break;
            length = std::min<size_t>(Bytes_U32(data + at), size - at - 4);
            at += 4;
        }
        out[i].assign(reinterpret_cast<const char*>(data) + at, length);
        at += length;
    }
    return out;
}

std::vector<std::string> FuzzSeedTargets() {
    std::vector<std::string> names;
    for (const SeedRow& row : kSeedRows) names.emplace_back(row.target);
    return names;
}

bool WriteFuzzSeeds(const std::string& dir, const std::vector<std::string>& targets, std::string* error) {
    for (const std::string& target : targets) {
        const SeedRow* found = nullptr;
        for (const SeedRow& row : kSeedRows)
            if (target == row.target) found = &row;
        if (!found)
            return Fail(error, "the fuzz target " + target +
                                   " has no seeds: add a row for it to the seed table in content/fuzz_seeds.cpp");
        const std::string targetDir = dir + "/" + target;
        std::error_code ec;
        std::filesystem::remove_all(targetDir, ec);
        std::filesystem::create_directories(targetDir, ec);
        if (ec) return Fail(error, "cannot create " + targetDir + ": " + ec.message());
        FuzzSeedSet seeds(targetDir);
        if (!found->write(seeds, error)) return false;
        if (seeds.Count() == 0) return Fail(error, "the seed writer of " + target + " wrote nothing");
    }
    return true;
}

}  // namespace content
