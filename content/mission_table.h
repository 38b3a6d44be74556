// Mission maps written from one small table each: "content/missions/<map>.txt" says which
// terrain the map uses, which script class its file names, where each object stands and what
// it is called, the map's named paths, and the files its script names (voices, objective texts,
// debriefings, computer plans, the display names of objective marks). "classes.txt" beside
// them adds the classes the scripts name and the sample world lacks, each over a sample class.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "sprite_writer.h"
#include "terrain_writer.h"

namespace content {

// Where a table puts an object: at (x, z), on a point of a path of the table, or at an offset
// from an object placed earlier in the table.
struct TablePoint {
    enum Kind { kGround, kPathPoint, kOffset } kind = kGround;
    float x = 0.0f, z = 0.0f;  // the point, or the offset
    std::string ref;           // the path's or the object's label
    int index = 0;             // the path point
};

struct TableObject {
    std::string cls;  // definition name, without ".odf"
    int team = 0;
    std::string label;  // unique in the map
    TablePoint at;
    float heading = 0.0f;  // degrees: 0 faces +z, 90 faces +x
    bool user = false;     // the user's craft
    bool brain = false;    // gets its class's brain when the mission starts
    int line = 0;
};

struct TablePath {
    std::string label;
    bool loop = false;
    std::vector<std::pair<float, float>> points;
    int line = 0;
};

struct TableText {
    std::string name;  // the file name, extension included
    std::string text;
};

// A computer team's plan: the first node in the common account, the rest in one more.
struct TablePlan {
    std::string name;  // "<name>.aip"
    std::vector<std::pair<std::string, int>> nodes;  // class, amount
    int line = 0;
};

// A network map's line in "netmis.txt": its player counts, its type ('D' respawn, deathmatch and
// flag maps, 'K' a king-of-the-hill zone, 'S' base building) and the title the list shows.
struct TableNetMission {
    int minPlayers = 0, maxPlayers = 0;
    char type = 0;  // 0: not a network map
    std::string title;
};

struct MissionTable {
    std::string stem;         // the mission file is "<stem>.qmn"
    std::string scriptClass;  // the class the file names, built or not
    std::string terrain;      // the map's terrain
    std::vector<TableObject> objects;
    std::vector<TablePath> paths;
    std::vector<std::string> voices;  // file names
    std::map<std::string, float> voiceSeconds;  // the length of a voice given one (by file name)
    std::vector<TableText> texts;     // ".otf", ".des" and ".vxt"
    std::vector<TablePlan> plans;
    std::vector<std::string> marks;  // display names of objective marks
    TableNetMission net;
    std::string briefing;  // the campaign screen's briefing ("\r\n" between its lines), or empty
};

// Reads a table's text; source names it in the error ("misn01.txt:12: ...").
bool ParseMissionTable(const std::string& text, const std::string& source, MissionTable* table, std::string* error);
// The folder of the tables, and the stems of every table in it, sorted.
std::string MissionTableDirectory();
std::vector<std::string> MissionTableStems();
bool LoadMissionTable(const std::string& stem, MissionTable* table, std::string* error);
bool LoadMissionTables(std::vector<MissionTable>* tables, std::string* error);

// The ground point of object i of the table (its references resolved); false with a reason
// when a path, a point or an object it names is missing.
bool TableObjectGround(const MissionTable& table, size_t i, float* x, float* z, std::string* error);

// A line of the class table: the class is written as the sample class's definition with the
// side and the kind (class label) of the line.
struct TableClass {
    std::string name, base, side, kind;
    std::vector<std::string> builds;  // a producer's own build list (empty: its base's)
    int health = -1;                  // its own hit points (-1: its base's)
};
bool ParseClassTable(const std::string& text, std::vector<TableClass>* classes, std::string* error);
bool LoadClassTable(std::vector<TableClass>* classes, std::string* error);
// The class table's definitions, made from the records already written (the sample classes').
bool TableClassRecords(const std::vector<ArchiveRecord>& sample, std::vector<ArchiveRecord>* out, std::string* error);

// The files every table names (voices, texts, plans), duplicates written once.
bool TableFileRecords(const std::vector<MissionTable>& tables, std::vector<ArchiveRecord>* out, std::string* error);
// The voice clip of a name: about a second of two tones, distinct for each index; given a length,
// the tones repeat to fill it.
std::vector<uint8_t> TableVoiceBytes(int index, float seconds = 0.0f);

// The display names the mission scripts give objects (every table's marks, then
// ScriptMarkNames), drawn as sprites named after their text (white, as the mark's label is
// shown) on the page "marks", once for names the sprite lookup takes for one (the same text in
// another case). A mark too wide for the page's column is cut at its edge.
const std::vector<std::string>& ScriptMarkNames();
void AppendMarkSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                       const std::function<uint8_t(int, int, int)>& nearest);

// The new terrain for the scripts' maps: 3 x 3 zones (3840 m square) from (1280 m, 1280 m).
constexpr const char* kValeTerrain = "vale";
TerrainMapSpec ValeTerrain();
bool WriteValeTerrain(const std::string& dir, std::string* error);

// "netmis.txt": a line for each network map, in the tables' order. False, with the reason, when a
// line would not be read by the game or a network map has no description (".des") of its own.
bool NetMissionListText(const std::vector<MissionTable>& tables, std::string* text, std::string* error);

// Writes every table's map ("<stem>.qmn") into the pack directory, as the game writes a mission
// file after loading it, and the files the tables name; "netmis.txt" into dir.
bool WriteTableMissions(const std::string& dir, const std::string& pack, std::string* error);
// Writes one table's map into the pack directory (a variant of a table, for tests); the files it
// names are not written.
bool WriteMissionTableMap(const std::string& dir, const std::string& pack, const MissionTable& table,
                          std::string* error);
// The loaded world as `gvtool mission` prints it: "mission CLASS" (the class that runs), one line
// an object (label, class, team, position) and one a named path ("path LABEL loop|line N").
void ListLoadedMission(FILE* out);

}  // namespace content
