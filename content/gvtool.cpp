// gvtool: the developer's command-line tool.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/filecache.h"
#include "lobby_content.h"
#include "render/font.h"
#include "render/picture.h"
#include "render/sprite.h"
#include "Terrain/terrheight.h"
#include "Objkr/animobj.h"
#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/objload.h"
#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"
#include "core/seams/render.h"
#include "render/light.h"
#include "content.h"
#include "lobby_content.h"
#include "core/fieldarchive.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "mission_writer.h"
#include "mission_table.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "fuzz_seeds.h"
#include "core/helpers.h"
#include "inputprobe.h"
#include "core/odf.h"
#include "core/zfs.h"
#include "odfkeys.h"
#include "sound_tool.h"
#include "media_tool.h"
#include "frame.h"
#include "pathplan_tool.h"
#include "editterrain_tool.h"
#include "dp_tool.h"
#include "netcheck_tool.h"
#include "netdesc_tool.h"
#include "lobbysim_tool.h"
#include "howtoplay.h"
#include "range.h"
#include "planner_tool.h"
#include "simulation.h"
#include "snapshot.h"
#include "widget_demo.h"
#include "loading_screen.h"
#include "walk_tool.h"
#include "netwalk_tool.h"
#include "core/filecache.h"
#include "core/filesys.h"
#include "core/sysprobe.h"
#include "core/zix.h"
#include "platform/paths.h"

namespace {
// Prints the full usage text to standard error and returns 2. Callers return that value as the
// exit code, so an unknown command or a wrong argument count ends with exit code 2, while a
// failure during a run ends with 1 through Fail. The text is the only place the commands are
// described, so it needs to change whenever main's dispatch or a tool's options change.
int Usage() {
    std::fprintf(stderr,
                 "usage: gvtool content DIR                      write the sample world into DIR\n"
                 "       gvtool controls                         print the default controls as the README's\n"
                 "                                               table (action, default binding)\n"
                 "       gvtool fuzz-seeds DIR TARGET...         write each fuzz target's seed corpus into\n"
                 "                                               DIR/TARGET (every target must have seeds)\n"
                 "       gvtool zfs-list ARCHIVE                 list an archive's records\n"
                 "       gvtool zfs-extract ARCHIVE NAME OUT     write a record's bytes to OUT\n"
                 "       gvtool zfs-add [-raw] ARCHIVE FILE [NAME]\n"
                 "                                               add FILE (as NAME), compressed unless -raw;\n"
                 "                                               a record of that name is replaced\n"
                 "       gvtool sound DATA NAME OUT.wav [X Z]    play the named sound on the headless mixer, the\n"
                 "                                               listener at the origin facing +z, the source at\n"
                 "                                               (X, 0, Z) when given (2-D otherwise); write the\n"
                 "                                               mix to OUT.wav (16-bit stereo)\n"
                 "       gvtool movie FILE [OUTDIR]              read a movie clip; print its frames, size, rate\n"
                 "                                               and sound; write every tenth frame to OUTDIR\n"
                 "       gvtool cd DIR TRACK                     play TRACK of the disc DIR on the virtual clock;\n"
                 "                                               print the tracks as they start, then \"stopped\"\n"
                 "       gvtool odfkey HASH [PREFIX | @STATE]    find a readable definition key text with that\n"
                 "                                               hash, beginning with PREFIX or continuing the\n"
                 "                                               hash state STATE\n"
                 "       gvtool lang DATA                        start the file system on DATA; print the language\n"
                 "                                               id and name the game would choose (\"2 german\")\n"
                 "       gvtool parts DATA FILE                  read a structure (.sdf) or vehicle (.vdf) file\n"
                 "                                               through DATA's index; print its part tree\n"
                 "       gvtool terrain DATA MAP X Z [Y DX DY DZ]\n"
                 "                                               load MAP through DATA's index; print the\n"
                 "                                               height and normal at (X, Z) and the first hit\n"
                 "                                               of the segment from (X, Y, Z) to + (DX, DY, DZ)\n"
                 "                                               (default: from 100 m above, 1000 m east, 45 down)\n"
                 "       gvtool frame DATA MAP X Z EYE HEADING PITCH OUT [SKYDETAIL]\n"
                 "                                               draw one 640 x 480 software frame of MAP from\n"
                 "                                               EYE metres above (X, Z), heading degrees (0 +z,\n"
                 "                                               90 +x), pitch up; write OUT (PPM); print\n"
                 "                                               \"N polygons\"\n"
                 "       gvtool snapshot DATA OUT.ppm            draw one object of each sample model on the\n"
                 "                                               sample map's flat ground into a 640 x 480 picture\n"
                 "       gvtool widgets DATA OUT.ppm             draw the shell widgets' demonstration screen\n"
                 "       gvtool loading DATA OUT.ppm [-side S] [-index I] [-saved] [-archive] [-progress P]\n"
                 "                                               draw the loading screen of that shell state\n"
                 "                                               (640 x 480, headless) into OUT\n"
                 "       gvtool widgets DATA --window            the same screen in a window, to try with\n"
                 "                                               the mouse (BACK or Escape ends it)\n"
                 "       gvtool popups DATA                      the lobby's nine popups in turn in a window;\n"
                 "                                               each answer is printed\n"
                 "       gvtool input-probe [--forcefeed] EVENTS run the input devices headless on an event\n"
                 "                                               script; print what each frame reads\n"
                 "       gvtool mission DATA FILE [-o OUT] [-saved] [-binary]\n"
                 "                                               load FILE (a bare name through DATA's index, a\n"
                 "                                               path from disk) as the game does; print the\n"
                 "                                               mission that runs (\"mission CLASS\"), its\n"
                 "                                               labelled objects (label, class, team, position)\n"
                 "                                               and named paths (\"path LABEL loop|line N\");\n"
                 "                                               with -o write the world to OUT again\n"
                 "                                               (a mission file unless -saved or FILE was a saved\n"
                 "                                               game; text form unless -binary)\n"
                 "       gvtool range DATA [--targets D1,D2,...] [--explosion NAME] [--frames N] [--dt S]\n"
                 "                                               load DATA's sample map headless, put targets D m\n"
                 "                                               east of the range origin, start the explosion\n"
                 "                                               there in frame 0 and run N frames (30) of S s\n"
                 "                                               (1/30); print one event a line; with --weapon\n"
                 "                                               NAME [--hold N] a shooter at the origin aims the\n"
                 "                                               gun at the first target, fires it for N frames\n"
                 "                                               and lets go (a launcher locks while held and\n"
                 "                                               fires when let go: `lock` lines show its stages;\n"
                 "                                               a switched item prints `active` and `inactive`\n"
                 "                                               as its effect starts and stops); --target-speed\n"
                 "                                               V moves the targets north at V m/s;\n"
                 "                                               --dump-heights prints the CRC-32 of the map's\n"
                 "                                               heights before the first frame, every 30 frames\n"
                 "                                               and after the teardown\n"
                 "       gvtool aip DATA NAME [MISSION]         load MISSION (base.qmn), start the planner on it,\n"
                 "                                               load the plan NAME and print its keys, accounts,\n"
                 "                                               levels, nodes, matchings and error log lines\n"
                 "       gvtool sim DATA FILE FRAMES [-throttle T] [-steer S] [-at X Z] [-report] [-telemetry]\n"
                 "                  [-go CLASS X1 Z1 X2 Z2] [-order FRAME CLASS CODE PARAM X Z]...\n"
                 "                  [-planner] [-planner-log MASK] [-planner-map T]\n"
                 "                                               (-planner: the strategic planner runs and its\n"
                 "                                               bounds, parts and squads are printed after the run;\n"
                 "                                               -planner-log MASK copies its log lines out;\n"
                 "                                               -planner-map T prints team T's goal and base maps)\n"
                 "                                               load FILE as `mission` does, drive the user's craft\n"
                 "                                               with the controls (first moved to the ground at\n"
                 "                                               X Z), run FRAMES frames of 1/30 s with the mission\n"
                 "                                               (fewer when it is won or lost first: the run ends\n"
                 "                                               there, -report saying \"mission won frame=N\" or\n"
                 "                                               \"mission lost frame=N\") and print each object's\n"
                 "                                               speed and height; -report\n"
                 "                                               prints the bounds, named paths and areas, then\n"
                 "                                               every craft, person and power-up each second\n"
                 "                                               (its hp, and the rounds it has fired and the\n"
                 "                                               hits it has taken so far: fired=N hits=M;\n"
                 "                                               a producer's line ends with its state and what\n"
                 "                                               it builds: state=Deployed job=CLASS, job=-);\n"
                 "                                               -go builds a team-1 CLASS craft at X1 Z1 that a\n"
                 "                                               go-to task drives to X2 Z2 (its lines show the\n"
                 "                                               task; a last \"go\" line tells where it ended);\n"
                 "                                               -telemetry ends with the twelve lines of the\n"
                 "                                               telemetry display for the user's craft;\n"
                 "                                               -order (repeatable): before frame FRAME (0 is\n"
                 "                                               before the first) every team-1 CLASS object\n"
                 "                                               gets the pending command CODE (0..26), with\n"
                 "                                               PARAM's class id as its parameter and a route\n"
                 "                                               to the ground at X Z; \"-\" leaves PARAM, or X\n"
                 "                                               and Z, out\n"
                 "       gvtool plan DATA MAP X1 Z1 X2 Z2 [MOVER [SIDE]]\n"
                 "                                               load MAP, build the path grid and plan a route\n"
                 "                                               (mover 0, side 1 by default); print\n"
                 "                                               \"kind=K points=N\" and one \"X Z\" line a point\n"
                 "       gvtool editterrain DATA MAP X Z TOOL [-width N] [-depth N] [-incr F] [-height F]\n"
                 "                       [-times N] [-undo]      load MAP, press the terrain editor's height\n"
                 "                                               tool TOOL N times on the cell under (X, Z),\n"
                 "                                               undo the last press when asked; print\n"
                 "                                               \"before H after H changed N\"\n"
                 "       gvtool sheet DATA OUT.pcx               draw every sprite of DATA's table and a line of\n"
                 "                                               the main font; write OUT; print the count\n"
                 "       gvtool dp -host GAME -name NAME [-seconds S] [-say TEXT] [-password TEXT]\n"
                 "       gvtool dp -join GAME -name NAME [-seconds S] [-say TEXT] [-password TEXT]\n"
                 "                                               host GAME, or find and join it, on the LAN\n"
                 "                                               transport; print \"id N\", \"d1 ID NAME\", \"d2 ID\n"
                 "                                               NAME\", \"msg FROM TEXT\" and \"joined GAME\" or\n"
                 "                                               \"no session GAME\" (exit code 1); -say sends\n"
                 "                                               TEXT to all once joined; ends after S seconds\n"
                 "                                               (10)\n"
                 "       gvtool dp -server NAME -name NAME [...]  join the room of lobby server NAME instead\n"
                 "         [-data KEY=TEXT] [-kick ID]           set own player data once joined; kick a\n"
                 "                                               player (host only); also prints \"d7\",\n"
                 "                                               \"d8 ID KEY TEXT\", \"d9\", \"lost 12|16\"\n"
                 "       gvtool netserver [-name NAME] [-port P] run the lobby server (name \"Gravenholt\");\n"
                 "                                               print \"server NAME port P\"; until ended\n"
                 "       gvtool lobbysim DATA -name NAME [-script FILE] [-transport lan|internet]\n"
                 "                                               the rooms and games lobby without a screen on\n"
                 "                                               the LAN transport: print each chat line; the\n"
                 "                                               script's actions (\"MS say TEXT\", \"MS quit\",\n"
                 "                                               \"until players N\", \"until line TEXT\") run in\n"
                 "                                               order; on leaving print \"room NAME\" and one\n"
                 "                                               \"player NAME\" line per listed player;\n"
                 "                                               internet: first list the lobby servers, choose\n"
                 "                                               the one network.def stores (else the fastest),\n"
                 "                                               print \"server NAME ping MS players N\" lines and\n"
                 "                                               \"connect NAME\", and open the lobby on it\n"
                 "       gvtool netcheck PROFILE...              compare the network games' checkpoint files\n"
                 "                                               (PROFILE/netcheck.txt): one line per desync,\n"
                 "                                               then \"checkpoints N desyncs M\" (exit 0 when\n"
                 "                                               M is 0 and N at least 1)\n"
                 "       gvtool netdesc [-mission NAME] [-limit N] [-flags HEX] [-password TEXT]\n"
                 "                                               write a session description as the host does;\n"
                 "                                               print \"mission=... limit=... flags=...\n"
                 "                                               check=...\" (flags: 1 synchronous start, 2\n"
                 "                                               launched, 4 comm towers, 8 barracks, 10 splinter)\n"
                 "       gvtool walk DATA MAP WALKFILE [-save] [-play] [-limit SECONDS] [-seed N] [-delay SECONDS]\n"
                 "                   [-nofire]\n"
                 "                                               play MAP headless along the walkthrough; print\n"
                 "                                               \"mission CLASS\", the script's events and the\n"
                 "                                               result (content/NOTES.md); -save makes its\n"
                 "                                               savepoints save and load; -limit: seconds played\n"
                 "                                               after the last step (120); -play: a play walk\n"
                 "                                               (a player's steps only); -seed: the game's random\n"
                 "                                               seed (1); -delay: seconds with no input before\n"
                 "                                               the first step; -nofire: fire inputs dropped;\n"
                 "                                               exit 1 when stuck\n"
                 "       gvtool netwalk DATA MAP WALKFILE [-keep DIR] [-game PATH]\n"
                 "                                               play a network walkthrough (\"players N\", steps\n"
                 "                                               under @K or @all): one game process a player on\n"
                 "                                               loopback, 0 hosting; print each one's lines as\n"
                 "                                               \"[K] ...\"; -keep keeps the profiles as DIR/K;\n"
                 "                                               exit 1 when a process is stuck, dies or cannot start\n");
    // Exit code 2 marks a usage error. The dp, netserver, lobbysim and netdesc branches in main
    // also return 2 when their parsers reject the arguments.
    return 2;
}

// Reports a runtime failure on standard error with the "gvtool: " prefix and returns 1. This lets
// every tool write `return Fail(...)` in one step.
int Fail(const char* what) {
    std::fprintf(stderr, "gvtool: %s\n", what);
    return 1;
}

// Lists an archive's records, one line each, after a header line of counts and the mask. The
// archive is opened with a second argument of false, as in Extract. Add passes true because it
// changes the archive.
int List(const char* path) {
    ZfsArchive* archive = Zfs_Open(path, false);
    // On a failed open, Zfs_LastError supplies the message that is printed.
    if (!archive) return Fail(Zfs_LastError());
    std::printf("%u records (%u ever added), %u directory tables, mask %08x\n", archive->liveCount,
                archive->headerCount, archive->tableCount, archive->mask);
    for (const ZfsEntry& entry : Zfs_Entries(archive)) {
        // The lzo1x flag is tested first, so a record with both flags set shows as lzo1x. A record
        // with neither flag shows as raw.
        const char* kind = (entry.flags & kZfsFlagLzo1x) ? "lzo1x" : (entry.flags & kZfsFlagLzo1y) ? "lzo1y" : "raw";
        // The columns are: name, record number, unpacked length, stored length, compression kind,
        // and user value in hex.
        std::printf("%-16s %5u %9u %9u %-5s %08x\n", entry.Name().c_str(), entry.recordNumber, entry.Length(),
                    entry.storedLength, kind, entry.userValue);
    }
    // The archive is closed only after the loop has visited every entry that Zfs_Entries returned.
    Zfs_Close(archive);
    return 0;
}

// Copies one record's bytes out of an archive into the file OUT.
int Extract(const char* path, const char* name, const char* out) {
    ZfsArchive* archive = Zfs_Open(path, false);
    if (!archive) return Fail(Zfs_LastError());
    uint32_t length = 0;
    // Zfs_Read returns a buffer that this function releases with std::free. The record's length is
    // returned through the out argument.
    void* data = Zfs_Read(archive, name, &length);
    // The archive is closed before the buffer is used, since the bytes live in that separate
    // buffer until the free call below.
    Zfs_Close(archive);
    if (!data) return Fail(Zfs_LastError());
    // Truncation means an existing OUT is overwritten rather than appended to.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), length);
    std::free(data);
    // If OUT could not be opened, the stream's fail state makes both the write and this flush test
    // fail. A failed open and a failed write therefore give the same message.
    if (!file.flush()) return Fail("cannot write the output file");
    return 0;
}

// Adds FILE to the archive, or replaces the record that already has the chosen name. The input is
// read fully into memory before the archive is opened, so an unreadable input leaves the archive
// untouched.
int Add(bool raw, const char* path, const char* file, const char* name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("cannot read the input file");
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Record lengths are passed as uint32_t. Larger inputs are rejected here, before the narrowing
    // cast below.
    if (data.size() > 0xFFFFFFFFu) return Fail("the input file is too large");
    // With no NAME, the record is named after the text following the last '/'. For example,
    // "maps/sub/tank.odf" becomes "tank.odf", and "tank.odf" stays as it is. Only '/' is treated
    // as a separator here.
    if (!name) {
        name = std::strrchr(file, '/');
        name = name ? name + 1 : file;
    }
    ZfsArchive* archive = Zfs_Open(path, true);
    if (!archive) return Fail(Zfs_LastError());
    uint32_t length = static_cast<uint32_t>(data.size());
    // Zfs_Replace takes no compression argument, so the !raw choice reaches only Zfs_Add, which is
    // used when no record of that name exists yet.
    bool ok = Zfs_Find(archive, name) ? Zfs_Replace(archive, name, data.data(), length, 0)
                                      : Zfs_Add(archive, name, data.data(), length, 0, !raw);
    // The error text is copied into a std::string before Zfs_Close runs. The message reported is
    // therefore the one taken right after the failed add or replace.
    std::string reason = ok ? "" : Zfs_LastError();
    Zfs_Close(archive);
    return ok ? 0 : Fail(reason.c_str());
}

// Reads a 32-bit hash written in hexadecimal. Base 16 with strtoull accepts an optional "0x"
// prefix, so "1a2b" and "0x1A2B" both give 0x1a2b. The checks reject an empty text, any trailing
// character, and values over 0xFFFFFFFF, so "100000000" fails.
bool ParseHash(const char* text, uint32_t* out) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 16);
    if (!*text || *end || value > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// Handles `odfkey HASH [PREFIX | @STATE]`. The search starts either from the hash basis with the
// given prefix, or from a caller-supplied hash state and an empty prefix. content::FindKeyText
// does the search and returns the text it found.
int FindKey(int argc, char** argv) {
    // The state stays at kTextHashBasis unless an "@STATE" argument replaces it.
    uint32_t target, state = kTextHashBasis;
    std::string prefix;
    if (argc < 3 || argc > 4 || !ParseHash(argv[2], &target)) return Usage();
    if (argc == 4) {
        // A leading '@' selects the hash-state form. The rest of the argument is parsed as hex.
        // Any other third argument is taken literally as the prefix.
        if (argv[3][0] == '@') {
            if (!ParseHash(argv[3] + 1, &state)) return Usage();
        } else {
            prefix = argv[3];
        }
    }
    std::string text;
    if (!content::FindKeyText(target, prefix, state, &text)) {
        // A failed search prints the target hash in the same 0x%08x form used for a successful
        // result and exits with 1.
        std::fprintf(stderr, "gvtool: no key text found for 0x%08x\n", target);
        return 1;
    }
    std::printf("0x%08x %s\n", target, text.c_str());
    return 0;
}

// Parses a decimal number from the command line and accepts only finite values that fill the whole
// text.
bool ParseNumber(const char* text, double* out) {
    // Plain decimal numbers only, read without regard to the locale.
    std::string value = text;
    // The character filter runs before strtod, because strtod alone would also accept leading
    // spaces, "inf", "nan" and hexadecimal forms such as "0x1p3". So "12.5" passes, while " 12"
    // and "inf" fail.
    if (value.empty() || value.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
    char* end = nullptr;
    *out = std::strtod(text, &end);
    // strtod returns HUGE_VAL on overflow, so isfinite rejects a text such as "1e400". The end
    // test rejects trailing text that strtod left unread, such as "1.2.3", which passes the
    // character filter.
    return end && *end == 0 && std::isfinite(*out);
}

// Prints one part and then its children, depth first. Each level is indented two more spaces than
// its parent.
void PrintPart(const Entity* e, int depth) {
    // The part's name field holds up to 8 characters and may fill all 8 without a terminator.
    // strnlen stops at 8 so the copy stays inside the field.
    std::string name(e->name, strnlen(e->name, 8));
    // An unnamed part prints as "-" so that the type column still lines up.
    if (name.empty()) name.assign(1, '-');
    std::printf("%*s%-8s type %-3d at (%.2f, %.2f, %.2f)", depth * 2, "", name.c_str(), e->type, e->local.posit.x,
                e->local.posit.y, e->local.posit.z);
    for (int i = 0; i < e->geomList.count; ++i) {
        const GeomItem& item = e->geomList.items[i];
        int state, level;
        // Each geometry key holds a state and a level, which Geom_SplitKey separates for the
        // "state/level:name" output.
        Geom_SplitKey(item.key, &state, &level);
        // A "!" prefix marks an entry whose geometry pointer is null. "%.8s" bounds the name to
        // its 8-character field for the same reason as above.
        std::printf(" %s%d/%d:%.8s", item.geometry ? "" : "!", state, level, item.name);
    }
    std::printf("\n");
    // Children form a list linked through next. Each child is printed one level deeper by the
    // recursive call.
    for (const Entity* child = e->child; child; child = child->next) PrintPart(child, depth + 1);
}

// Handles `parts DATA FILE`. It reads one structure or vehicle file into a fresh entity tree
// through DATA's file system, prints the tree, then tears down every store it used.
int PartTree(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string file = argv[3];
    const size_t dot = file.rfind('.');
    // The extension is compared to ".vdf" without regard to case. Any other extension, or none, is
    // read as a structure file.
    const bool vehicle = dot != std::string::npos && Text_CompareNoCase(file.c_str() + dot, ".vdf") == 0;
    Plat_SetDataRoot(argv[2]);
    if (!FileSys_TryStart(0)) return Fail(Zfs_LastError());
    // These resets clear the class lists, entities, allocator and geometry cache before the load,
    // so the tree holds only what this file brings in.
    Classfnc_ResetLists();
    Entities_Reset();
    EntityAlloc_Reset();
    GeomCache_Reset();
    Entity* root = Entity_New(nullptr);
    // The root is named after FILE without its extension. When there is no dot, substr(0, npos)
    // keeps the whole name.
    Entity_SetName(root, file.substr(0, dot).c_str());
    // The vehicle root is given the craft class before the read. The classData cast to PhysBody
    // used for the mass line below depends on that class, which is why the mass is printed only
    // for vehicles.
    if (vehicle) Classfnc_SetClass(root, kTypeCraft);
    ObjLoadResult result{};
    const int ok = vehicle ? ObjLoad_ReadVdf(root, &result, file.c_str()) : ObjLoad_ReadSdf(root, &result, file.c_str());
    if (ok) {
        std::printf("%s (geometry entries \"state/level:name\", ! when missing)\n", file.c_str());
        PrintPart(root, 0);
        if (vehicle) std::printf("mass %.1f\n", static_cast<PhysBody*>(root->classData)->dynamics.mass);
        if (result.collisionGiven) std::printf("collision data given\n");
        // The animation block count is the number of blocks the load registered with AnimObj.
        std::printf("animation blocks %d\n", AnimObj_BlockCount());
    }
    // The teardown runs whether or not the read succeeded, so a failed read leaves no state behind
    // in these stores either.
    Classfnc_Clear();
    Entity_Release(root);
    AnimObj_Reset();
    GeomCache_FreeAll();
    EntityAlloc_FreeAll();
    Data_Close();
    // The failure message is built only after teardown, from the file name as given.
    return ok ? 0 : Fail(("cannot read " + file).c_str());
}

// Handles `frame DATA MAP X Z EYE HEADING PITCH OUT [SKYDETAIL]`. It fills a content::FrameRequest
// from argv[3] through argv[10] and hands the request to content::WriteFrame, which writes OUT.
int FrameTool(int argc, char** argv) {
    if (argc != 10 && argc != 11) return Usage();
    content::FrameRequest request;
    request.map = argv[3];
    double values[5];
    // argv[4] through argv[8] must all be plain decimal numbers. The first one that fails is named
    // in the error.
    for (int i = 0; i < 5; ++i)
        if (!ParseNumber(argv[4 + i], &values[i])) return Fail((std::string("not a number: ") + argv[4 + i]).c_str());
    // X and Z stay as doubles, while EYE, HEADING and PITCH are narrowed to float.
    request.x = values[0];
    request.z = values[1];
    request.eye = static_cast<float>(values[2]);
    request.heading = static_cast<float>(values[3]);
    request.pitch = static_cast<float>(values[4]);
    if (argc == 11) {
        double detail = 0;
        // The sky detail must be a whole number from 0 to 3. "2" is accepted, while "2.5" fails
        // the whole-number comparison and "4" fails the range check.
        if (!ParseNumber(argv[10], &detail) || detail < 0 || detail > 3 || detail != static_cast<int>(detail))
            return Fail((std::string("not a sky detail (0 to 3): ") + argv[10]).c_str());
        request.skyDetail = static_cast<int>(detail);
    }
    content::Frame frame;
    std::string error;
    if (!content::WriteFrame(argv[2], request, argv[9], &frame, &error)) return Fail(error.c_str());
    // The polygon count is the one WriteFrame reports through frame.
    std::printf("%d polygons\n", frame.polygons);
    return 0;
}

// Starts the file system on DATA, then prints the language id that Lang_Detect chooses and its
// name. This gives output such as "2 german".
int LanguageQuery(const char* data) {
    Plat_SetDataRoot(data);
    if (!FileSys_TryStart(0)) return Fail(Zfs_LastError());
    const int32_t id = Lang_Detect();
    std::printf("%d %s\n", id, Lang_Name(id));
    Data_Close();
    return 0;
}

// The game's last message, for a failed load or write.
int FailWithGameMessage(const char* fallback) {
    const auto& boxes = Plat_MessageBoxLog();
    std::string text = boxes.empty() ? fallback : boxes.back().text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::fprintf(stderr, "gvtool: %s\n", text.c_str());
    return 1;
}

// A path containing a '/' or '\' is made absolute against the current directory. For example,
// "maps/a.bzn" becomes a full path, while a bare name such as "a.bzn" is returned unchanged for
// lookup through the index.
std::string Absolute(const std::string& path) {
    if (path.find_first_of("\\/") == std::string::npos) return path;  // a bare name: through the index
    return std::filesystem::absolute(path).string();
}

// Handles `mission DATA FILE [-o OUT] [-saved] [-binary]`. Inside a headless platform, it loads
// FILE into a world built on a scratch profile, prints the loaded mission, and can write the world
// back out. All the game state lives inside the braced block so that it ends before the platform
// shuts down and the scratch directory is removed.
int MissionTool(int argc, char** argv) {
    if (argc < 4) return Usage();
    std::string out;
    bool saved = false, binary = false;
    for (int i = 4; i < argc; ++i) {
        // "-o" needs a following argument. A trailing "-o" falls to the last branch and prints the
        // usage text.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "-saved") == 0) {
            saved = true;
        } else if (std::strcmp(argv[i], "-binary") == 0) {
            binary = true;
        } else {
            return Usage();
        }
    }
    Plat_Init(BackendKind::Headless);
    // A null policy is set on the message box before loading. Any message the game raises is then
    // read back from Plat_MessageBoxLog by FailWithGameMessage.
    Plat_SetMessageBoxPolicy(nullptr);
    // FILE is resolved against the current directory before the world is built.
    const std::string file = Absolute(argv[3]);
    // The game's own logs go to a scratch profile directory, not into the working directory.
    std::string profile = (std::filesystem::temp_directory_path() / "gvtool-mission-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so profile afterwards holds the name
    // of the directory it created.
    if (!mkdtemp(profile.data())) return Fail("cannot make a scratch directory");
    int status = 0;
    {
        // The world is destroyed at the closing brace of this block, before Plat_Shutdown and
        // before the profile is removed.
        content::HeadlessWorld world(argv[2], profile);
        if (!world.Ready()) {
            status = Fail(("cannot read the index of " + std::string(argv[2])).c_str());
        } else if (!SaveGame_Load(file.c_str())) {
            status = FailWithGameMessage("the file could not be loaded");
        } else {
            content::ListLoadedMission(stdout);
            if (!out.empty()) {
                // The output is written as a mission file only when the loaded file was one and
                // -saved was not given. Otherwise it is written as a saved game.
                SaveGame_SetMissionFile(SaveGame_IsMissionFile() && !saved);
                // Binary field form applies only to this write and is switched back off right
                // after it.
                Field_SetBinary(binary);
                // A bare OUT name is prefixed with "./" so that Absolute treats it as a path in
                // the current directory rather than as a name to look up through the index. For
                // example, "-o out.bzn" is written next to the caller.
                const bool written = SaveGame_Write(Absolute(out.find_first_of("\\/") == std::string::npos ? "./" + out : out).c_str(), 0);
                Field_SetBinary(false);
                if (!written) status = FailWithGameMessage("the file could not be written");
            }
        }
    }
    Plat_Shutdown();
    // The error_code overload makes a failed removal of the scratch directory silent, so it does
    // not change the exit status.
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
    return status;
}

// Handles `sim DATA FILE FRAMES [options]`. It validates every option into content::SimOptions and
// then runs content::Simulation_Tool inside a headless platform. Any malformed option prints the
// usage text instead of a specific message.
int SimTool(int argc, char** argv) {
    if (argc < 5) return Usage();
    char* end = nullptr;
    const long frames = std::strtol(argv[4], &end, 10);
    // FRAMES must be a decimal integer from 0 to 1000000 with no trailing text.
    if (*end != '\0' || frames < 0 || frames > 1000000) return Usage();
    content::SimOptions options;
    // The index moves on by each option's own argument count: 1 for a flag, up to 7 for -order.
    for (int i = 5; i < argc;) {
        double value = 0.0;
        if (std::strcmp(argv[i], "-report") == 0) {
            options.report = true;
            i += 1;
        } else if (std::strcmp(argv[i], "-planner") == 0) {
            options.planner = true;
            i += 1;
        } else if (std::strcmp(argv[i], "-planner-map") == 0) {
            // The team number for -planner-map must be a whole number from 0 to 7. The negated
            // form also rejects a NaN result.
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], &value) || !(value >= 0.0 && value <= 7.0) ||
                value != static_cast<double>(static_cast<int>(value)))
                return Usage();
            options.plannerMap = static_cast<int>(value);
            i += 2;
        } else if (std::strcmp(argv[i], "-planner-log") == 0) {
            // The log mask must be a whole number from 1 to 4294967295. The round trip through
            // uint32_t rejects fractions such as 2.5.
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], &value) || !(value >= 1.0 && value <= 4294967295.0) ||
                value != static_cast<double>(static_cast<uint32_t>(value)))
                return Usage();
            options.plannerLog = static_cast<uint32_t>(value);
            i += 2;
        } else if (std::strcmp(argv[i], "-telemetry") == 0) {
            options.telemetry = true;
            i += 1;
        } else if (std::strcmp(argv[i], "-at") == 0) {
            double z = 0.0;
            // Both coordinates must lie within 1e7 in magnitude. Setting moveUser tells the run to
            // place the user's craft there first.
            if (i + 2 >= argc || !ParseNumber(argv[i + 1], &value) || !ParseNumber(argv[i + 2], &z) ||
                !(std::fabs(value) <= 1e7 && std::fabs(z) <= 1e7))
                return Usage();
            options.moveUser = true;
            options.atX = static_cast<float>(value);
            options.atZ = static_cast<float>(z);
            i += 3;
        } else if (std::strcmp(argv[i], "-go") == 0) {
            double v[4];
            // -go needs five following arguments: CLASS and then four coordinates, X1 Z1 X2 Z2,
            // each within 1e7.
            if (i + 5 >= argc) return Usage();
            for (int k = 0; k < 4; ++k)
                if (!ParseNumber(argv[i + 2 + k], &v[k]) || !(std::fabs(v[k]) <= 1e7)) return Usage();
            options.go = true;
            options.goClass = argv[i + 1];
            options.goFromX = static_cast<float>(v[0]);
            options.goFromZ = static_cast<float>(v[1]);
            options.goToX = static_cast<float>(v[2]);
            options.goToZ = static_cast<float>(v[3]);
            i += 6;
        } else if (std::strcmp(argv[i], "-order") == 0) {
            // -order needs six following arguments in the order FRAME CLASS CODE PARAM X Z. Each
            // -order appends one entry, so the option can be repeated.
            if (i + 6 >= argc) return Usage();
            content::SimOrder order;
            double frame = 0.0, code = 0.0, x = 0.0, z = 0.0;
            // FRAME must be a whole number from 0 to 1000000, and CODE below must be a whole
            // number from 0 to 26.
            if (!ParseNumber(argv[i + 1], &frame) || !(frame >= 0.0 && frame <= 1000000.0) ||
                frame != static_cast<double>(static_cast<long>(frame)))
                return Usage();
            if (!ParseNumber(argv[i + 3], &code) || !(code >= 0.0 && code <= 26.0) ||
                code != static_cast<double>(static_cast<long>(code)))
                return Usage();
            const bool noX = std::strcmp(argv[i + 5], "-") == 0, noZ = std::strcmp(argv[i + 6], "-") == 0;
            // X and Z must both be "-" or both be numbers. A "-" paired with a number is rejected.
            if (noX != noZ) return Usage();
            if (!noX && (!ParseNumber(argv[i + 5], &x) || !ParseNumber(argv[i + 6], &z) || !(std::fabs(x) <= 1e7) ||
                         !(std::fabs(z) <= 1e7)))
                return Usage();
            order.frame = static_cast<int>(frame);
            order.cls = argv[i + 2];
            order.code = static_cast<int32_t>(code);
            // A PARAM of "-" leaves order.param at its default.
            if (std::strcmp(argv[i + 4], "-") != 0) order.param = argv[i + 4];
            order.hasPoint = !noX;
            // With no point, x and z stay at 0 and hasPoint is false.
            order.x = static_cast<float>(x);
            order.z = static_cast<float>(z);
            options.orders.push_back(order);
            i += 7;
        } else if (std::strcmp(argv[i], "-throttle") == 0 || std::strcmp(argv[i], "-steer") == 0) {
            // Throttle and steering must each lie from -2 to 2.
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], &value) || !(value >= -2.0 && value <= 2.0)) return Usage();
            (argv[i][1] == 't' ? options.throttle : options.steering) = static_cast<float>(value);
            i += 2;
        } else {
            return Usage();
        }
    }
    Plat_Init(BackendKind::Headless);
    Plat_SetMessageBoxPolicy(nullptr);
    std::string error;
    // FILE goes through Absolute just as in the mission tool, so a bare name is found through
    // DATA's index.
    const int status =
        content::Simulation_Tool(argv[2], Absolute(argv[3]), static_cast<int>(frames), options, stdout, &error);
    Plat_Shutdown();
    if (status != 0) return Fail(error.c_str());
    return 0;
}

// Handles `terrain DATA MAP X Z [Y DX DY DZ]`. It loads the map and prints the map's extent, the
// ground at (X, Z), the light byte, the fog settings and one ray cast.
int TerrainQuery(int argc, char** argv) {
    double v[7];
    // given counts the arguments after MAP. Only 2 (X Z) or 6 (adding Y DX DY DZ) are accepted.
    int given = argc - 4;
    if (given != 2 && given != 6) return Usage();
    for (int i = 0; i < given; ++i)
        if (!ParseNumber(argv[4 + i], &v[i])) return Usage();
    Plat_SetDataRoot(argv[2]);
    if (!FileSys_TryStart(0)) return Fail(Zfs_LastError());
    Terrain_SetFileName(argv[3]);
    // The zone files are checked before any render seam or profile is set up. A failure therefore
    // only needs the file system closed.
    if (!Terrain_ReadZoneFiles()) {
        Data_Close();
        return Fail("the map's terrain files are missing or do not fit (Zone loader error)");
    }
    // The map's time of day sets the sun the light map is computed under; the light cache goes
    // to a scratch profile, not into the working directory.
    Seam_Render().lightInitWorld = Light_InitWorld;
    Seam_Render().sunDirection = [](float out[3]) {
        const Vector sun = Light_GetSunDirection();
        // The seam receives the sun direction as three floats copied from the lighting module's
        // vector.
        out[0] = sun.x, out[1] = sun.y, out[2] = sun.z;
    };
    std::string profile = (std::filesystem::temp_directory_path() / "gvtool-terrain-XXXXXX").string();
    if (!mkdtemp(profile.data())) return Fail("cannot make a scratch directory");
    // The scratch directory becomes the profile before Terrain_LoadMap, so the light cache that
    // the load computes is written there.
    Plat_SetProfileDir(profile);
    Terrain_LoadMap(argv[3], 0);
    const double x = v[0], z = v[1];
    float height = 0.0f;
    Vector normal{};
    Terrain_GetHeightNormal(x, z, &height, &normal);
    float bounds[6];
    Terrain_GetBounds(bounds);
    // The bounds array holds the minimum x, y and z in entries 0 to 2 and the maximum in entries 3
    // to 5. That is why x prints from 0 and 3, z from 2 and 5, and heights from 1 and 4.
    std::printf("map %s: %d zones, x %.1f..%.1f m, z %.1f..%.1f m, heights %.1f..%.1f m\n", Terrain_GetFileName(),
                Terrain_ZoneCount(), bounds[0], bounds[3], bounds[2], bounds[5], bounds[1], bounds[4]);
    std::printf("at (%.3f, %.3f): height %.4f m, normal (%.5f, %.5f, %.5f), texture type %d%s\n", x, z, height,
                normal.x, normal.y, normal.z, Terrain_GetTextureType(x, z),
                Terrain_InBounds(x, z) ? "" : " (outside the queried range)");
    // The light byte is looked up at the metre coordinates scaled by 0.1 and rounded. For example,
    // x 1234.6 gives index 123, and z 57 gives index 6.
    std::printf("light %d\n", *Terrain_GetLightByte(static_cast<int>(std::lround(x * 0.1)),
                                                    static_cast<int>(std::lround(z * 0.1))));
    const TerrainEnvironment& env = Terrain_Environment();
    std::printf("fog start %d m, fog end %d m, visibility range %.1f m\n", env.current.fogStart, env.current.fogEnd,
                env.visibilityMetres);
    // By default the ray starts 100 m above the ground at (X, Z) and runs along (1000, -1000, 0):
    // 1000 m east while dropping 1000 m, which is 45 degrees down.
    double oy = height + 100.0;
    float dx = 1000.0f, dy = -1000.0f, dz = 0.0f;
    if (given == 6) {
        oy = v[2];
        dx = static_cast<float>(v[3]);
        dy = static_cast<float>(v[4]);
        dz = static_cast<float>(v[5]);
    }
    // t starts at 1, so the segment ends at origin plus direction. On a hit, t is the fraction
    // along it. For example, with the default ray and t 0.1, the hit point is (X+100, Y-100, Z).
    float t = 1.0f;
    Vector hitNormal{};
    if (Terrain_RayCast(x, oy, z, dx, dy, dz, &t, &hitNormal)) {
        std::printf("ray from (%.3f, %.3f, %.3f) along (%.3f, %.3f, %.3f): hit at t %.5f, (%.3f, %.3f, %.3f), "
                    "normal (%.5f, %.5f, %.5f)\n",
                    x, oy, z, dx, dy, dz, t, x + t * dx, oy + t * dy, z + t * dz, hitNormal.x, hitNormal.y, hitNormal.z);
    } else {
        std::printf("ray from (%.3f, %.3f, %.3f) along (%.3f, %.3f, %.3f): no hit\n", x, oy, z, dx, dy, dz);
    }
    Terrain_FreeAll();
    Data_Close();
    // The profile directory is cleared before the scratch directory is deleted.
    Plat_SetProfileDir("");
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
    return 0;
}
// Every sprite of DATA's table in a grid of 20-pixel cells, and a line of text in its main font.
int Sheet(const char* data, const char* out) {
    Plat_SetDataRoot(data);
    if (!FileSys_TryStart(0)) return Fail(Zfs_LastError());
    if (!Sprite_LoadTable()) {
        Data_Close();
        return Fail("the sprite table is missing");
    }
    Font_LoadMain();
    // Sprite index 0 is skipped, so the count is SpriteCount - 1 and drawing covers indices 1 to
    // count.
    const int count = SpriteCount - 1, columns = 16, cell = 20;
    // The row count is rounded up. For example, 40 sprites give (40 + 15) / 16 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    GraphicBuffer sheet;
    Graphic_InitBuffer(&sheet, columns * cell, rows * cell + 16, nullptr, kGraphicFormat8);
    Graphic_Clear(&sheet, 0);
    for (int i = 1; i <= count; ++i)
        Sprite_Draw(&sheet, i, ((i - 1) % columns) * cell + cell / 2, ((i - 1) / columns) * cell + cell / 2,
                    kSpriteCentreX | kSpriteCentreY | 1);
    char line[64];
    // snprintf bounds the line to the 64-byte buffer.
    std::snprintf(line, sizeof line, "%d sprites\tin %d rows", count, rows);
    // The text starts 4 pixels into the band below the grid.
    Font_DrawText(Font_Main(), &sheet, 4, rows * cell + 4, line);
    uint8_t palette[kPicturePaletteSize];
    // The palette comes from world.pal when that item is cached and at least kPicturePaletteSize
    // bytes long. Otherwise each byte is set to its index divided by three, so each group of three
    // bytes shares one value.
    const uint8_t* pal = static_cast<const uint8_t*>(Cache_UseItem("world.pal"));
    for (int i = 0; i < kPicturePaletteSize; ++i)
        palette[i] = pal && Cache_GetItemSize("world.pal") >= kPicturePaletteSize ? pal[i] : static_cast<uint8_t>(i / 3);
    // The picture is written before any teardown. The result is checked only after the buffer,
    // font, sprites and file system have been released.
    const int written = Picture_Write(out, &sheet, palette);
    Graphic_FreeBuffer(&sheet);
    Font_FreeMain();
    Sprite_FreeTable();
    Data_Close();
    if (!written) return Fail((std::string("cannot write ") + out).c_str());
    std::printf("%d sprites\n", count);
    return 0;
}
}  // namespace

// Dispatches on argv[1]. Each branch returns. A branch whose condition includes an argument count
// falls through to the final Usage when the count is wrong, so "sheet" with three arguments prints
// the usage text.
int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "content") {
        // content takes exactly one directory and reports WriteWorld's error text on failure.
        if (argc != 3) return Usage();
        std::string error;
        if (!content::WriteWorld(argv[2], &error)) {
            std::fprintf(stderr, "gvtool: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "fuzz-seeds" && argc >= 3) {
        std::string error;
        // Every argument after DIR is a target name. The list may be empty, and WriteFuzzSeeds
        // decides what to do with that.
        if (!content::WriteFuzzSeeds(argv[2], std::vector<std::string>(argv + 3, argv + argc), &error))
            return Fail(error.c_str());
        return 0;
    }
    if (command == "controls" && argc == 2) {
        std::fputs(content::HowToPlayTable().c_str(), stdout);
        return 0;
    }
    // FindKey checks its own argument count and prints the usage text itself.
    if (command == "odfkey") return FindKey(argc, argv);
    if (command == "movie" && (argc == 3 || argc == 4))
        return content::MovieTool(argv[2], argc == 4 ? argv[3] : "", stdout, stderr);
    // TRACK is read with atoi, so a non-numeric track reads as 0.
    if (command == "cd" && argc == 4) return content::CdTool(argv[2], std::atoi(argv[3]), stdout, stderr);
    if (command == "sound" && (argc == 5 || argc == 7)) {
        std::string error;
        const bool placed = argc == 7;
        // X and Z are parsed with Odf_ParseFloat rather than ParseNumber. Without them, the sound
        // is rendered unplaced at 0, 0.
        const float x = placed ? Odf_ParseFloat(argv[5]) : 0.0f;
        const float z = placed ? Odf_ParseFloat(argv[6]) : 0.0f;
        if (!content::RenderSound(argv[2], argv[3], argv[4], placed, x, z, &error)) return Fail(error.c_str());
        return 0;
    }
    if (command == "input-probe") {
        // "--forcefeed" is recognised only as argv[2] in a four-argument call. The event script is
        // always the last argument.
        const bool forceFeed = argc == 4 && std::strcmp(argv[2], "--forcefeed") == 0;
        if (argc != (forceFeed ? 4 : 3)) return Usage();
        std::string error;
        const int code = content::InputProbe(argv[argc - 1], forceFeed, stdout, &error);
        if (code != 0) return Fail(error.c_str());
        return 0;
    }
    if (command == "terrain") return TerrainQuery(argc, argv);
    if (command == "mission") return MissionTool(argc, argv);
    if (command == "sim") return SimTool(argc, argv);
    if (command == "netwalk") {
        const int code = content::NetWalkTool(argc, argv);
        // NetWalkTool and WalkTool return their own usage sentinel. This branch turns it into the
        // shared usage text and exit code 2.
        return code == content::kNetWalkUsage ? Usage() : code;
    }
    if (command == "walk") {
        const int code = content::WalkTool(argc, argv);
        return code == content::kWalkUsage ? Usage() : code;
    }
    if (command == "aip" && (argc == 4 || argc == 5)) {
        // The planner runs inside a headless platform with message boxes set to a null policy, and
        // the platform shuts down before any error is reported. The mission defaults to base.qmn.
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        std::string error;
        const int code = content::PlannerTool_Aip(argv[2], argv[3], argc == 5 ? argv[4] : "base.qmn", stdout, &error);
        Plat_Shutdown();
        if (code != 0) return Fail(error.c_str());
        return 0;
    }
    if (command == "sheet" && argc == 4) return Sheet(argv[2], argv[3]);
    if (command == "parts") return PartTree(argc, argv);
    if (command == "lang" && argc == 3) return LanguageQuery(argv[2]);
    if (command == "frame") return FrameTool(argc, argv);
    if (command == "range" && argc >= 3) {
        content::RangeOptions options;
        std::string error;
        // The range options parser gets only the arguments after DATA, and its error text is
        // reported as a runtime failure with exit code 1.
        if (!content::ParseRangeOptions(argc - 3, argv + 3, &options, &error)) return Fail(error.c_str());
        if (!content::RunRange(argv[2], options, stdout, &error)) return Fail(error.c_str());
        return 0;
    }
    if (command == "plan") {
        content::PlanRequest request;
        std::string error;
        // The plan and editterrain parsers receive every argument from DATA onward.
        if (!content::ParsePlanRequest(argc - 2, argv + 2, &request, &error)) return Fail(error.c_str());
        if (!content::RunPlan(request, stdout, &error)) return Fail(error.c_str());
        return 0;
    }
    if (command == "editterrain") {
        content::EditTerrainRequest request;
        std::string error;
        if (!content::ParseEditTerrainRequest(argc - 2, argv + 2, &request, &error)) return Fail(error.c_str());
        if (!content::RunEditTerrain(request, stdout, &error)) return Fail(error.c_str());
        return 0;
    }
    if (command == "dp") {
        content::DpToolRequest request;
        std::string error;
        // These network parsers exit with 2, as Usage does, but they print the parser's own
        // message rather than the usage text. Their Run functions return the exit code directly.
        if (!content::ParseDpToolRequest(argc - 2, argv + 2, &request, &error)) {
            std::fprintf(stderr, "gvtool: %s\n", error.c_str());
            return 2;
        }
        return content::RunDpTool(request, stdout);
    }
    if (command == "netserver") {
        content::NetServerRequest request;
        std::string error;
        if (!content::ParseNetServerRequest(argc - 2, argv + 2, &request, &error)) {
            std::fprintf(stderr, "gvtool: %s\n", error.c_str());
            return 2;
        }
        return content::RunNetServer(request, stdout);
    }
    if (command == "lobbysim") {
        content::LobbySimRequest request;
        std::string error;
        if (!content::ParseLobbySimRequest(argc - 2, argv + 2, &request, &error)) {
            std::fprintf(stderr, "gvtool: %s\n", error.c_str());
            return 2;
        }
        return content::RunLobbySim(request, stdout);
    }
    if (command == "netcheck") {
        if (argc < 3) return Usage();
        // Every argument after the command is a profile directory, and at least one is required.
        return content::RunNetCheck(std::vector<std::string>(argv + 2, argv + argc), stdout);
    }
    if (command == "netdesc") {
        content::NetDescRequest request;
        std::string error;
        if (!content::ParseNetDescRequest(argc - 2, argv + 2, &request, &error)) {
            std::fprintf(stderr, "gvtool: %s\n", error.c_str());
            return 2;
        }
        return content::RunNetDesc(request, stdout);
    }
    if (command == "snapshot") {
        if (argc != 4) return Usage();
        std::string error;
        if (!content::WriteSnapshot(argv[2], argv[3], &error)) return Fail(error.c_str());
        return 0;
    }
    if (command == "loading") {
        const int code = content::RunLoadingTool(argc, argv);
        // A return code of 2 from the loading tool is replaced by the usage text. Any other code
        // is passed through.
        return code == 2 ? Usage() : code;
    }
    if (command == "popups") {
        if (argc != 3) return Usage();
        std::string error;
        const int code = content::RunLobbyPopups(argv[2], &error);
        return code ? Fail(error.c_str()) : 0;
    }
    if (command == "widgets") {
        if (argc != 4) return Usage();
        std::string error;
        // The last argument is either "--window", which opens the interactive screen, or the
        // output picture path.
        if (std::strcmp(argv[3], "--window") == 0) {
            const int code = content::RunWidgetDemoWindow(argv[2], &error);
            return code ? Fail(error.c_str()) : 0;
        }
        if (!content::WriteWidgetDemo(argv[2], argv[3], &error)) return Fail(error.c_str());
        return 0;
    }
    if (command == "zfs-list" && argc == 3) return List(argv[2]);
    if (command == "zfs-extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
    if (command == "zfs-add") {
        int first = 2;
        // "-raw" is recognised only directly after the command. What remains must be ARCHIVE FILE
        // or ARCHIVE FILE NAME; anything else falls through to the usage text below.
        bool raw = argc > 2 && std::strcmp(argv[2], "-raw") == 0;
        if (raw) ++first;
        if (argc - first == 2) return Add(raw, argv[first], argv[first + 1], nullptr);
        if (argc - first == 3) return Add(raw, argv[first], argv[first + 1], argv[first + 2]);
    }
    return Usage();
}
