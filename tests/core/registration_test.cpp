/*
 * Checks the start-up registration tables against fixed expected lists: the factory registry, the
 * mission stems, the object, weapon, ordnance and explosion class labels with their four-byte
 * signatures, the subsystem members with their operation masks and priorities, and several name
 * lists. Most tables come from plain accessors and are compared in order. The factory registry is
 * global state: Registration_Init fills it, Factory_Find and Factory_At read it, and Factory_Clear
 * empties it at the end of its test. Names and Expected turn C-string sequences into std::string
 * vectors, so comparisons go by text rather than by pointer. Signature and NameId get their own
 * worked-value tests because the class and definition-name checks build their expected values with
 * them.
 */
#include "core/registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Expected factory names in registry order. The count check compares against this array, so its
// 133 entries must change together with the literals 132 and 133 used below.
const char* const kExpectedFactories[] = {
    "AiMission", "EmptyMission", "APCFriend", "APCEnemy", "APCAttack", "SLFFriend", "SLFEnemy",
    "ArtilleryFriend", "ArtilleryEnemy", "AttackTask", "BuildGoto", "UnBuild", "RigFriend", "RigEnemy",
    "DefendTask", "DemoMission", "MUFFriend", "MUFEnemy", "FollowTask", "GechFriend", "GechEnemy",
    "GechAttack", "GotoGeyser", "GotoTask", "GoNear", "GoPoints", "GoGet", "GoNearAndSit", "GunTowerFriend",
    "GunTowerEnemy", "GunTowerAttack", "HuntTask", "Inst01Event", "Inst01Mission", "Inst02Mission",
    "PlayEvent", "Inst03Mission", "Inst4XMission", "MineLayerFriend", "MineLayerEnemy", "LayMinesTask",
    "Misn01Mission", "Misn03Mission", "Misn04Mission", "Misn05Mission", "Misn06Mission", "Misn07Mission",
    "Misn08Mission", "Misn09Mission", "Misn10Mission", "Misn11Mission", "Misn12Mission", "Misn13Mission",
    "Misn14Mission", "Misn15Mission", "Misn16Mission", "Misn17Mission", "Misn18Mission", "Misns1Mission",
    "Misns2Mission", "Misns3Mission", "Misns4Mission", "Misns5Mission", "Misns6Mission", "Misns7Mission",
    "Misns8Mission", "Mult01Event", "Mult01Mission", "Mult02Mission", "Mult03Event", "Mult03Mission",
    "Mult04Event", "Mult04Mission", "MultDMEvent", "MultDMMission", "MultGEvent", "MultGMission",
    "MultSTMission", "NetProcess", "PatrolTask", "PersonFriend", "PersonEnemy", "PersonGlide",
    "PersonStraight", "PersonGetIn", "PersonRetreat", "PersonAttack", "PowerUpProcess", "RecyclerFriend",
    "RecyclerEnemy", "RecycleTask", "ScavGotoDrop", "ScavGotoScrap", "ScavGotoRepair", "RescueTask",
    "SAVEnemy", "SAVAttackPersonTask", "SAVAttackVehicleTask", "ScavengerFriend", "ScavengerEnemy",
    "SoldierFriend", "SoldierEnemy", "SoldierAttack", "SoldierRetreat", "SoldierReturn", "TorpedoProcess",
    "Tran02Mission", "Tran03Mission", "Tran04Mission", "Tran05Mission", "TugFriend", "TugEnemy", "TugPickup",
    "TurretTankFriend", "TurretTankEnemy", "TurretBlastAttack", "TurretAttack", "SitTask", "SitSpinTask",
    "CircleTask", "CoastTask", "UserProcess", "TankFriend", "TankEnemy", "ScoutFriend", "ScoutEnemy",
    "BomberFriend", "BomberEnemy", "WingmanBlastAttack", "RocketTankFriend", "RocketTankEnemy",
    "RocketTankAttack", "FindSendPoints",
};

// Expected definition names in DefName order. Entry i must equal the id of enum value i, so
// inserting a name here shifts every later id check.
const char* const kExpectedDefNames[] = {
    "abbarr", "abcafe", "abcomm", "abhang", "abhqcp", "ablpad", "ablpow", "abshld", "abspow", "absilo",
    "abstor", "absupp", "abtowe", "abtowe2", "abwpow", "apammo", "apcamr", "apcann", "apmort", "aprepa",
    "aprock", "apspec", "apspln", "apwrck", "assold", "aspilo", "asuser", "avapc", "avartl", "avcnst",
    "avfigh", "avhaul", "avhraz", "avland", "avltnk", "avmine", "avmuf", "avrckt", "avrecy", "avsav", "avscav",
    "avslf", "avtank", "avturr", "avwalk", "bbbar", "bbcom2", "bbcomm", "bbhqcp", "bvartl", "bvhaul", "bvhpc",
    "bvhraz", "bvltnk", "bvmine", "bvmuf", "bvraz", "bvrckt", "bvrecy", "bvscav", "bvslf", "bvtank", "bvturr",
    "bvwalk", "grccmi", "gsplint", "nparr", "sbbarr", "sbcafe", "sbcomm", "sbhang", "sbhqcp", "sblpad",
    "sblpow", "sbmbld", "sbshld", "sbsilo", "sbspow", "sbtowe", "sbwpow", "scrap", "spspln", "sspilo",
    "sssold", "ssuser", "svapc", "svartl", "svcnst", "svfigh", "svhaul", "svhraz", "svltnk", "svmine", "svmuf",
    "svrckt", "svrecy", "svsav", "svscav", "svslf", "svtank", "svturr", "svwalk",
};

// Copies each item of any iterable whose items convert to std::string. EXPECT_EQ on the resulting
// vectors then compares text, not pointer values.
template <class Span>
std::vector<std::string> Names(Span span) {
    std::vector<std::string> names;
    for (const auto& item : span) names.emplace_back(item);
    return names;
}

// Does the same for a braced list of literals, so an expected list can be written inline and
// compared with the output of Names.
std::vector<std::string> Expected(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

TEST(Registration, FactoryRegistryHoldsThe133NamesInOrder) {
    // ASSERT rather than EXPECT, so the index loops below never run on a registry that failed to
    // fill.
    ASSERT_TRUE(Registration_Init());
    ASSERT_EQ(Factory_Count(), std::size(kExpectedFactories));
    // Streaming i names the failing index, since 133 near-identical checks are otherwise hard to
    // tell apart.
    for (size_t i = 0; i < Factory_Count(); ++i) EXPECT_STREQ(Factory_At(i)->name, kExpectedFactories[i]) << i;
    // These spot checks restate both ends of the array: with 133 entries, index 132 is the last.
    EXPECT_STREQ(Factory_At(0)->name, "AiMission");
    EXPECT_STREQ(Factory_At(132)->name, "FindSendPoints");
    for (size_t i = 0; i < Factory_Count(); ++i) {
        EXPECT_EQ(Factory_Find(kExpectedFactories[i]), Factory_At(i));  // every name is unique
        // The reserved field must be zero in every registered entry.
        EXPECT_EQ(Factory_At(i)->reserved, 0u);
    }
    // Lookup matches whole names only: "APC" is a prefix of APCFriend, APCEnemy and APCAttack, yet
    // it must match none of them.
    EXPECT_EQ(Factory_Find("APC"), nullptr);
    // Running the start-up again gives the same registry, not a doubled one.
    ASSERT_TRUE(Registration_Init());
    // After a second Init the count must still be 133, not 266.
    EXPECT_EQ(Factory_Count(), 133u);
    // Empties the global registry so that later tests do not start with this test's entries.
    Factory_Clear();
}

TEST(Registration, MissionStemsInOrder) {
    // The stems are compared by text and in order, so a reordered stem fails just as a missing one
    // does.
    EXPECT_EQ(Names(Registration_MissionStems()),
              Expected({"empty", "demo01", "inst01", "inst02", "play", "UsrMsn", "MP", "mult01", "mult02", "mult03",
                        "mult04", "multDM", "multG", "multST"}));
}

// One expected row for ExpectClasses. The signature is written as text and turned into its number
// by Signature.
struct Labelled {
    const char* label;
    const char* signature;  // as the multi-character constant reads
};

// The size ASSERT comes first, so actual[i] is never read past its end when the table is shorter
// than the expected list.
void ExpectClasses(std::span<const ClassLabel> actual, std::initializer_list<Labelled> expected) {
    ASSERT_EQ(actual.size(), expected.size());
    size_t i = 0;
    for (const Labelled& e : expected) {
        // Each failure reports the label of the row it occurred at.
        SCOPED_TRACE(e.label);
        EXPECT_STREQ(actual[i].label, e.label);
        EXPECT_EQ(actual[i].signature, Signature(e.signature));
        ++i;
    }
}

TEST(Registration, SignaturesAreTheMultiCharacterConstants) {
    // Signature reads like a multi-character constant, with the first character in the highest
    // byte. For "HOVR", 'H' (0x48) is in the top byte and 'R' (0x52) in the bottom byte.
    EXPECT_EQ(Signature("HOVR"), 0x484F5652u);
    EXPECT_EQ(Signature("APC"), 0x00415043u);  // zero top byte
    EXPECT_EQ(Signature("TUG"), 0x00545547u);
    EXPECT_EQ(Signature("SAV"), 0x00534156u);
}

TEST(Registration, ObjectClassPrototypesWithTheirSignatures) {
    // Rows are checked in table order. A signature can recur across tables: WEPN belongs to
    // wpnpower here and to weapon among the weapon classes. A signature alone therefore does not
    // identify a row.
    ExpectClasses(Registration_ObjectClasses(),
                  {{"ammopack", "AMMO"}, {"animbuilding", "ANMB"}, {"apc", "APC"}, {"armory", "ARMR"},
                   {"artifact", "ARTI"}, {"barracks", "BARR"}, {"m4qbuilding", "BLDG"}, {"m4qbuilding2", "BLD2"},
                   {"m4qsign", "SIGN"}, {"camerapod", "CPOD"}, {"commtower", "COMM"}, {"constructionrig", "CNST"},
                   {"factory", "FACT"}, {"geyser", "GEIZ"}, {"repairkit", "RKIT"}, {"hover", "HOVR"},
                   {"howitzer", "HWTZ"}, {"minelayer", "MLYR"}, {"person", "PERS"}, {"powerplant", "PLNT"},
                   {"powerup", "PWUP"}, {"producer", "PROD"}, {"recycler", "RCYC"}, {"repairdepot", "RDEP"},
                   {"sav", "SAV"}, {"scavenger", "SCAV"}, {"scrap", "SCRP"}, {"dropoff", "SDRP"},
                   {"scrapfield", "SFLD"}, {"shieldtower", "SHLD"}, {"scrapsilo", "SILO"}, {"spawnpnt", "SPWN"},
                   {"supplydepot", "SDEP"}, {"tug", "TUG"}, {"turret", "TURR"}, {"turrettank", "TTNK"},
                   {"walker", "WALK"}, {"wpnpower", "WEPN"}, {"wingman", "WING"}, {"daywrecker", "WRCK"},
                   {"flare", "FLAR"}, {"magnet", "MGNT"}, {"mine", "MINE"}, {"proximity", "PROX"},
                   {"spraybomb", "SBMB"}, {"torpedo", "TORP"}, {"weaponmine", "WPNM"}});
}

TEST(Registration, WeaponOrdnanceAndExplosionClasses) {
    ExpectClasses(Registration_WeaponClasses(),
                  {{"beamgun", "BGUN"}, {"cannon", "CANN"}, {"chargegun", "CHRG"}, {"dispenser", "DISP"},
                   {"imagelauncher", "IMGL"}, {"imagerefract", "IREF"}, {"launcher", "LNCH"}, {"machinegun", "MGUN"},
                   {"mortar", "MORT"}, {"lobber", "LOBB"}, {"poppergun", "POPG"}, {"radardamper", "RDMP"},
                   {"radarlauncher", "RDRL"}, {"detonator", "RDET"}, {"snipergun", "SNIP"}, {"specialitem", "SPCL"},
                   {"targeting", "TRGT"}, {"terrainexpose", "TRXP"}, {"thermallauncher", "THML"}, {"weapon", "WEPN"}});
    // "targeting" with TRGT and "spraybomb" with SBMB also appear in other tables, and snipershell
    // shares SNIP with snipergun. Each table is therefore checked on its own.
    ExpectClasses(Registration_OrdnanceClasses(),
                  {{"anchor", "ANCH"}, {"beam", "BEAM"}, {"bolt", "BOLT"}, {"bouncebomb", "BBMB"}, {"bullet", "BLLT"},
                   {"flamepuff", "FLAM"}, {"grenade", "GREN"}, {"imagemissile", "IMGM"}, {"missile", "MSSL"},
                   {"ordnance", "ORDN"}, {"popper", "POPR"}, {"rocket", "RCKT"}, {"seismic", "SEIS"},
                   {"snipershell", "SNIP"}, {"spraybomb", "SBMB"}, {"targeting", "TRGT"}, {"switcher", "TMSW"},
                   {"thermalmissile", "THMM"}, {"tracer", "TRAC"}});
    // The explosion table holds exactly five rows.
    ExpectClasses(Registration_ExplosionClasses(), {{"explosion", "EXPL"}, {"groundblast", "GNDB"},
                                                    {"planarexpl", "PLNX"}, {"quakeblast", "QUAK"},
                                                    {"shockblast", "SHKB"}});
}

TEST(Registration, SubsystemMembersInOrderWithTheirOperationsAndPriorities) {
    // Later checks index members by position, so table order decides which member each mask check
    // hits.
    const auto members = Registration_SubsystemMembers();
    std::vector<std::string> names;
    for (const SubsystemMember& m : members) names.emplace_back(m.name);
    EXPECT_EQ(names, Expected({"MapBoundsAiWorld", "RecycleScavengeTasks", "AudioMessageQueue", "GameObjectPool",
                               "ScrapPickup", "ScrapFields", "CockpitWarningVoice", "ChunkEffect",
                               "ConstructionBlobEffect", "GroundMarkerSprites", "DustEffect", "EarthquakeShake",
                               "EngineFlame", "EngineSplash", "Fireball", "TelemetryGraph", "Lightning",
                               "ParticleEffect", "AimingSight", "ShockWave", "SmokeEffect", "PlannerGlue",
                               "ExplosionManager", "NameTags"}));
    for (const SubsystemMember& m : members) {
        SCOPED_TRACE(m.name);
        // Only PlannerGlue has a non-zero start-up priority (20), and only GameObjectPool has the
        // frame-broadcast flag set in the table.
        const bool glue = std::strcmp(m.name, "PlannerGlue") == 0;
        const bool pool = std::strcmp(m.name, "GameObjectPool") == 0;
        EXPECT_EQ(m.startupPriority, glue ? 20 : 0);
        EXPECT_EQ(m.frameBroadcast, pool);
        // Every member must override at least one operation.
        EXPECT_NE(m.overrides, 0);
    }
    // Index 0 is MapBoundsAiWorld. The ORed mask must match exactly, so adding or dropping a
    // single operation fails the check.
    EXPECT_EQ(members[0].overrides, kOpStartup | kOpPostLoad | kOpMissionCleanup | kOpFrame | kOpOnObjectAdded |
                                        kOpOnObjectRemoved);
    // The engine flame empties its buffer at the frame start and draws in the render; it joins
    // the frame broadcast itself at mission set-up.
    EXPECT_EQ(members[12].overrides, kOpMissionSetup | kOpFrame | kOpRender);
    // Index 18 is AimingSight, the only member here whose mask includes kOpDrawOverlay and
    // kOpOnEntityRemoved.
    EXPECT_EQ(members[18].overrides, kOpShutdown | kOpMissionSetup | kOpPostLoad | kOpSimulate | kOpRender |
                                         kOpDrawOverlay | kOpOnEntityRemoved);
    // Index 22 is ExplosionManager.
    EXPECT_EQ(members[22].overrides, kOpMissionSetup | kOpMissionEnd | kOpMissionCleanup | kOpSimulate | kOpRender);
    // The name tags make their pages at start-up, free them at the end and draw in the render.
    EXPECT_EQ(members[23].overrides, kOpStartup | kOpShutdown | kOpRender);

    // Start-up order: a stable sort by start-up priority puts the planner glue first and keeps
    // every other member in table order.
    std::vector<SubsystemMember> sorted(members.begin(), members.end());
    // The sort is descending by priority, and stability keeps ties in table order. Worked through:
    // PlannerGlue moves from index 21 to 0, indices 0..20 each move up by one, and
    // ExplosionManager stays at 22 because exactly one member moved ahead of it.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SubsystemMember& a, const SubsystemMember& b) { return a.startupPriority > b.startupPriority; });
    EXPECT_STREQ(sorted[0].name, "PlannerGlue");
    EXPECT_STREQ(sorted[1].name, "MapBoundsAiWorld");
    EXPECT_STREQ(sorted[22].name, "ExplosionManager");
}

TEST(Registration, DisplayElementsKeyedTextsOrdnanceIdsAndCursors) {
    // There are fifteen display elements; only the two ends are checked by name.
    EXPECT_EQ(Registration_DisplayElements().size(), 15u);
    EXPECT_STREQ(Registration_DisplayElements().front(), "Radar");
    EXPECT_STREQ(Registration_DisplayElements().back(), "LensFlare");
    // Only the first text's section is checked; the other two rows check just their entry and
    // default text.
    const auto texts = Registration_KeyedTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_STREQ(texts[0].section, "multi_message");
    EXPECT_STREQ(texts[0].entry, "host");
    EXPECT_STREQ(texts[0].defaultText, "You have been elected host");
    EXPECT_STREQ(texts[1].entry, "player_joined");
    EXPECT_STREQ(texts[1].defaultText, "Player Joined");
    EXPECT_STREQ(texts[2].entry, "player_left");
    EXPECT_STREQ(texts[2].defaultText, "Player Left");
    // The 23 ordnance ids are compared by text and in order.
    EXPECT_EQ(Names(Registration_OrdnanceIds()),
              Expected({"snipe", "bullet1", "bullet2", "bullet3", "bullet4", "bullet5", "bullet6", "bullet7", "rocket",
                        "bolt", "flash", "rocket3", "plasma", "tracer", "charge1", "charge2", "charge3", "charge4",
                        "charge5", "charge6", "splinter", "swarmer", "flame"}));
    EXPECT_EQ(Names(Registration_CursorFiles()), Expected({"cursor1.cur", "cursor_w.cur", "cursor_i.cur"}));
}

TEST(Registration, NameIdsPackEightZeroPaddedBytesLittleEndian) {
    // "avrecy" has six characters, so the two highest bytes are zero padding and the lowest byte
    // holds the first character, 'a' (0x61).
    EXPECT_EQ(NameId("avrecy"), 0x0000796365727661ull);
    EXPECT_EQ(NameId("abtowe2"), 0x003265776F746261ull);
    EXPECT_EQ(NameId("abcdefghij"), NameId("abcdefgh"));  // only 8 bytes count
    EXPECT_EQ(NameId("abcdefgh"), 0x6867666564636261ull);
    EXPECT_EQ(NameId(""), 0u);
    EXPECT_EQ(NameId("a\0b"), NameId("a"));  // zero-padded after the end

    // The span wrapper lets Names iterate the plain expected array, so both sides become string
    // vectors.
    EXPECT_EQ(Names(Registration_DefNames()), Names(std::span<const char* const>(kExpectedDefNames)));
    EXPECT_EQ(kDefNameCount, std::size(kExpectedDefNames));
    // DefName values run consecutively from zero. Casting index i gives the enum value for name i,
    // whose id must equal NameId of that name.
    for (size_t i = 0; i < kDefNameCount; ++i)
        EXPECT_EQ(DefName_Id(static_cast<DefName>(i)), NameId(kExpectedDefNames[i])) << kExpectedDefNames[i];
    // Checks one named enumerator directly, without relying on the cast.
    EXPECT_EQ(DefName_Id(DefName::gsplint), NameId("gsplint"));
    // Count lies past the last name and maps to id 0.
    EXPECT_EQ(DefName_Id(DefName::Count), 0u);
}

}  // namespace
