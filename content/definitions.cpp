#include "definitions.h"
#include "class_keys.h"

#include "base_world.h"

#include "deployable_definitions.h"
#include "device_definitions_a.h"
#include "device_definitions_b.h"
#include "odfkeys.h"
#include "producers.h"
#include "textfiles.h"
#include "torpedo_definitions.h"
#include "constructionrig.h"
#include "supportcraft.h"
#include "turrets.h"
#include "scavengers.h"
#include "effect_definitions.h"
#include "mission_table.h"
#include "weapon_definitions.h"

namespace content {

namespace {

// Keys of the object classes, by the hash the game looks them up by.
constexpr uint32_t kWeaponLink = 0xBA10BBDDu;
constexpr uint32_t kDistance = 0x020844ADu;
constexpr uint32_t kSideName = 0x3957BD3Au;
constexpr uint32_t kScale1 = 0x21C2C4F0u;
constexpr uint32_t kConcealSpeed = 0xF91CC422u;
constexpr uint32_t kRadarRange = 0x398DD5D0u;
constexpr uint32_t kTargetRange = 0x006315BDu;
// The radio lines a craft speaks: its replies to orders, then its reports.
constexpr uint32_t kVoiceReplies = 0xE0D32ED5u;
constexpr uint32_t kVoiceReports = 0x4438FCF2u;
// A producer's reports that it has deployed, that it has undeployed, and that a repair pod is on
// its way.
constexpr uint32_t kVoiceDeployed = 0x6DD9AB88u;
constexpr uint32_t kVoiceUndeployed = 0xC3A9B516u;
constexpr uint32_t kVoiceRepairPod = 0x13E9ACC1u;
constexpr uint32_t kSensorPeriod = 0xDE687E15u;
constexpr uint32_t kAmmoPackAmount = 0x1EE6DDFAu;
constexpr uint32_t kRepairKitAmount = 0x6B176FDAu;
constexpr uint32_t kPodTurn = 0x73ACCD30u;
// How hard a hover craft's pads hold it against sliding when the driver asks for less than full
// throttle: at rest, and at top speed.
constexpr uint32_t kHoverHeightKey = 0x4F358485u;
constexpr uint32_t kLiftBoostKey = 0xD4247E4Fu;
constexpr uint32_t kTopForwardKey = 0x9410FCFFu;
constexpr uint32_t kCruiseAltitudeKey = 0x2D6A7A45u;

struct Definition {
    std::string name;
    std::string text;
};

// A numbered key: the prefix's text followed by the number.
std::string Numbered(uint32_t prefix, int number, std::string* error) {
    const std::string& text = KeyText(prefix);
    if (text.empty() && error && error->empty()) *error = MissingKeyText(prefix);
    return text + std::to_string(number);
}

// What most classes set; a field left at its "unset" value is not written.
struct ClassValues {
    std::string label;
    std::string geometry;
    int scrapCost = -1;
    int scrapValue = -1;
    int pilotCost = -1;
    float buildTime = -1.0f;
    int health = -1;
    int ammo = -1;
    std::string friendProcess;
    std::string enemyProcess;
    std::string side;
    int hardpoints = 0;  // "hp1" .. "hpN": the first N hardpoints, slot by slot
};

OdfWriter ClassDefinition(const ClassValues& v, std::string* missing) {
    OdfWriter w;
    w.Section("GameObjectClass").String(kClassLabel, v.label).String(kGeometryName, v.geometry);
    if (v.scrapCost >= 0) w.Int(kScrapCost, v.scrapCost);
    if (v.scrapValue >= 0) w.Int(kScrapValue, v.scrapValue);
    if (v.pilotCost >= 0) w.Int(kPilotCost, v.pilotCost);
    if (v.buildTime >= 0.0f) w.Float(kBuildTime, v.buildTime);
    if (v.health >= 0) w.Int(kHealth, v.health);
    if (v.ammo >= 0) w.Int(kAmmo, v.ammo);
    if (!v.friendProcess.empty()) w.String(kFriendProcess, v.friendProcess);
    if (!v.enemyProcess.empty()) w.String(kEnemyProcess, v.enemyProcess);
    if (!v.side.empty()) w.String(kSideName, v.side);
    // A slot finds its hardpoint by the first three characters of the part's name, so each slot
    // names its own: the sample models call their hardpoints "hp1..", "hp2.." and so on.
    for (int n = 1; n <= v.hardpoints; ++n)
        w.String(Numbered(kHardpointPrefix, n, missing), "hp" + std::to_string(n));
    return w;
}

// The guns each sample craft carries, hardpoint by hardpoint (the first names hardpoint 1), never
// more than the class has mounts. The fight's craft, the player's and both sides' tanks and
// scouts, carry a cannon and a rocket launcher; the other sample weapons stay on the range.
struct Loadout {
    const char* file;
    std::vector<const char*> weapons;
};
const Loadout kLoadouts[] = {
    {"player.odf", {"wcannonp", "wrocket"}},
    {"avtank.odf", {"wcannon", "wrocket"}},
    {"avscout.odf", {"wcannon", "wrocket"}},
    // The pilots on foot carry a pistol, weak and short: a pilot who bails out is there to get
    // home or into another craft, not to outgun the tanks (the soldiers an APC lets out are the
    // ones with the machine gun). The player's own pilot carries the sniper rifle beside it:
    // selected, the rifle takes the pilot down into its stance and the scope, where a round
    // through a craft's cockpit kills the pilot and leaves the craft empty for the taking; with
    // the pistol selected again the pilot gets up and walks.
    {"aspilo.odf", {"wpistol"}},
    {"asuser.odf", {"wpistol", "wsniper"}},
    // The range's mine layer: a tank that drops magnets.
    {"avdisp.odf", {"wdisp"}},
    // The SAV's cannon, for its attacks on vehicles.
    {"svsav.odf", {"wcannon"}},
    {"avwalk.odf", {"wcannon"}},
    {"avarmo.odf", {"wlobber"}},
};

void WriteLoadout(OdfWriter& w, const char* file, std::string* missing) {
    for (const Loadout& loadout : kLoadouts) {
        if (std::string(loadout.file) != file) continue;
        for (size_t i = 0; i < loadout.weapons.size(); ++i)
            w.String(Numbered(kWeaponPrefix, static_cast<int>(i) + 1, missing), loadout.weapons[i]);
    }
}

}  // namespace

std::string SampleCraftArmedFirstWith(const std::string& weapon) {
    for (const Loadout& loadout : kLoadouts) {
        if (loadout.weapons.empty() || weapon != loadout.weapons[0]) continue;
        std::string name = loadout.file;
        return name.substr(0, name.rfind('.'));
    }
    return "";
}

namespace {

bool Definitions(std::vector<Definition>* out, std::string* error) {
    std::string missing;
    struct Named {
        const char* file;
        ClassValues values;
    };
    // The player's hover tank and its pilots: "player.odf" is the american side's by its name.
    // The tanks and scouts that fight are wingmen: each holds one of its team's craft slots, so a
    // mission can tell when a side has no craft left.
    ClassValues tank{"wingman", "gvtank", 6, 2, 1, 8.0f, 2500, 1500, "TankFriend", "TankEnemy", "", 3};
    ClassValues player = tank;
    player.label = "hover";
    // The commander's own tank is armoured to take on the three craft the fight sends at it.
    player.health = 15000;
    // Enough rounds for its fast-firing cannon to fire through the whole fight.
    player.ammo = 6000;
    player.friendProcess.clear();
    player.enemyProcess.clear();
    ClassValues mineLayer = tank;
    mineLayer.label = "hover";
    const std::vector<Named> classes = {
        {"player.odf", player},
        {"avtank.odf", tank},
        {"avdisp.odf", mineLayer},
        {"aspilo.odf", {"person", "gvpilot", 0, 0, 1, 3.0f, 120, 200, "PersonFriend", "PersonEnemy", "", 1}},
        {"asuser.odf", {"person", "gvpilot", 0, 0, 1, 3.0f, 150, 300, "", "", "", 2}},
        // The walker: the class's own handling blocks, its cannon, the walker brains.
        {"avwalk.odf", {"walker", "gvwalker", 7, 2, 1, 9.0f, 3000, 1500, "GechFriend", "GechEnemy", "", 1}},
        {"avscout.odf", {"wingman", "gvscout", 4, 1, 1, 6.5f, 1800, 800, "ScoutFriend", "ScoutEnemy", "", 2}},
        {"avrecy.odf", {"recycler", "gvrecy", 8, 4, 0, 20.0f, 8000, -1, "RecyclerFriend", "RecyclerEnemy", "", 0}},
        {"abfact.odf", {"factory", "gvfact", 6, 3, 0, 15.0f, 7000, -1, "MUFFriend", "MUFEnemy", "", 0}},
        {"avarmo.odf", {"armory", "gvarmo", 6, 2, 0, 12.0f, 6000, 2000, "SLFFriend", "SLFEnemy", "", 1}},
        {"avscav.odf", {"scavenger", "gvscav", 3, 1, 1, 7.0f, 2000, -1, "ScavengerFriend", "ScavengerEnemy", "", 0}},
        // Named like a soviet file, but scrap belongs to no side.
        {"scrap.odf", {"scrap", "gvscrap", -1, 1, 0, -1.0f, 50, -1, "", "", "unknown", 0}},
        // The three pieces that dying buildings and craft leave and scrap fields lay, one scrap
        // each.
        {"npscr1.odf", {"scrap", "gvscrap", -1, 1, 0, -1.0f, 50, -1, "", "", "unknown", 0}},
        {"npscr2.odf", {"scrap", "gvscrap", -1, 1, 0, -1.0f, 50, -1, "", "", "unknown", 0}},
        {"npscr3.odf", {"scrap", "gvscrap", -1, 1, 0, -1.0f, 50, -1, "", "", "unknown", 0}},
        {"ablpow.odf", {"powerplant", "gvpower", 4, 2, -1, 10.0f, 4500, -1, "", "", "", 0}},
        {"abcomm.odf", {"commtower", "gvtower", 6, 2, -1, 12.0f, 4000, -1, "", "", "", 0}},
        {"abbunk.odf", {"m4qbuilding", "gvbunker", 3, 1, -1, 9.0f, 6000, -1, "", "", "", 0}},
        // A launch pad: the bunker's block in the pad's own concrete, seen from afar on the grass.
        {"ablpad.odf", {"m4qbuilding", "gvlpad", 3, 1, -1, 9.0f, 6000, -1, "", "", "", 0}},
        {"absupp.odf", {"supplydepot", "gvbunker", 5, 2, -1, 10.0f, 5000, -1, "", "", "", 0}},
        // The supplies an armory sends steer themselves to where they are sent.
        {"aprepa.odf", {"repairkit", "gvrepair", 1, 1, -1, 4.0f, 100, -1, "PowerUpProcess", "PowerUpProcess", "", 0}},
        {"apammo.odf", {"ammopack", "gvrepair", 1, 1, -1, 4.0f, 100, -1, "PowerUpProcess", "PowerUpProcess", "", 0}},
        // The camera pods a craft drops behind it, one per side by the file's name.
        {"apcamr.odf", {"camerapod", "gvrepair", 1, 1, -1, 3.0f, 50, -1, "", "", "", 0}},
        {"spcamr.odf", {"camerapod", "gvrepair", 1, 1, -1, 3.0f, 50, -1, "", "", "", 0}},
        // A cannon lying in the field for any craft with a cannon mount.
        {"apwcan.odf", {"wpnpower", "gvrepair", 1, 1, -1, 4.0f, 100, -1, "PowerUpProcess", "PowerUpProcess", "", 0}},
        // The tug, which carries loose craft on its hook, and the SAV, a hover craft of the other
        // side that climbs high to travel and comes down to ram people on foot.
        {"avtug.odf", {"tug", "gvtug", 3, 1, 1, 8.0f, 2000, -1, "TugFriend", "TugEnemy", "", 0}},
        {"svsav.odf", {"sav", "gvscout", 4, 1, 0, 8.0f, 1500, 400, "", "SAVEnemy", "", 1}},
    };
    std::vector<Definition> files;
    for (const Named& named : classes) {
        OdfWriter writer = ClassDefinition(named.values, &missing);
        WriteLoadout(writer, named.file, &missing);
        if (named.values.label == "recycler" || named.values.label == "factory" || named.values.label == "armory") {
            // The producers answer orders, report their deploys and the armory its repair pods.
            writer.String(kVoiceReplies, "radio1.wav").String(kVoiceReports, "radio2.wav");
            writer.String(kVoiceDeployed, "radio2.wav").String(kVoiceUndeployed, "radio2.wav");
            if (named.values.label == "armory") writer.String(kVoiceRepairPod, "radio1.wav");
        }
        WriteProducerKeys(writer, named.file, &missing);
        if (std::string(named.file) == "avscout.odf") {
            // The scout fires its cannon and rocket launcher as one group and keeps its own radius
            // and proportions.
            writer.Int(kWeaponLink, 11).Float(kDistance, 4.5f).Float(kScale1, 1.25f);
            // It sees far, and hides from sensors while it creeps along.
            writer.Float(kSensorRange, 320.0f).Float(kConcealSpeed, 4.0f);
            writer.Float(kRadarRange, 300.0f).Float(kTargetRange, 250.0f);
            writer.String(kVoiceReplies, "radio2.wav").String(kVoiceReports, "radio1.wav");
        } else if (named.values.label == "ammopack") {
            writer.Int(kAmmoPackAmount, 400);
        } else if (named.values.label == "repairkit") {
            writer.Int(kRepairKitAmount, 800);
        } else if (named.values.label == "wpnpower") {
            writer.String(kWeaponPrefix, "wcannon");
        } else if (named.values.label == "camerapod") {
            // The pod turns slowly where it lies and watches around it.
            writer.Float(kPodTurn, 2.0f).Float(kSensorRange, 150.0f).Float(kSensorPeriod, 0.5f);
        } else if (named.values.geometry == "gvtank") {
            writer.Float(kSensorRange, 240.0f);
            writer.Float(kRadarRange, 250.0f).Float(kTargetRange, 200.0f);
            writer.String(kVoiceReplies, "radio1.wav").String(kVoiceReports, "radio2.wav");
        }
        if (named.values.label == "scavenger") ScavengerKeys(writer);
        if (named.values.label == "tug") {
            // The tug rides high, so that a craft hanging on its hook clears the ground.
            writer.Section("HoverCraftClass").Float(kHoverHeightKey, 5.0f);
        } else if (named.values.label == "sav") {
            // The SAV's climb and its ram's throttle are fractions of its lift and top speed:
            // about 5 m/s up at 30 frames a second, and 150 m/s at full throttle.
            writer.Section("HoverCraftClass").Float(kLiftBoostKey, 150.0f).Float(kTopForwardKey, 150.0f);
            writer.Section("SAVClass").Float(kCruiseAltitudeKey, 150.0f);
        } else if (named.values.label == "walker") {
            // A stride of the sample legs covers about a metre at the animation's rate.
            constexpr uint32_t kWalkerAnimRate = 0x91936A92u;
            writer.Section("WalkerClass").Float(kWalkerAnimRate, 4.0f);
            writer.Float(kSensorRange, 240.0f).Float(kRadarRange, 250.0f).Float(kTargetRange, 200.0f);
        }
        if (named.values.label == "hover" || named.values.label == "wingman") {
            // A craft left standing grips the ground: one pushed by a hit stops within a few
            // metres instead of coasting away. Full throttle drives on the ground's grip alone.
            writer.Section("HoverCraftClass").Float(kTractionRest, 40.0f).Float(kTractionTop, 20.0f);
            // The player's jump key lifts the tank a few metres (a class's own lift is a breath).
            if (std::string(named.file) == "player.odf") writer.Float(kLiftBoostKey, 25.0f);
        }
        if (named.values.label == "recycler" || named.values.label == "factory" || named.values.label == "armory") {
            // The producers' hulls start above their footing: at the class's 3 m a moving producer
            // floated higher than a tank's cannon, whose level rounds passed beneath it. At 1 m the
            // hull hangs where a tank's rounds fly.
            writer.Section("HoverCraftClass").Float(kHoverHeightKey, 1.0f);
        }
        if (!writer.Ok(error)) return false;
        files.push_back({named.file, writer.Text()});
    }
    if (!missing.empty()) {
        if (error) *error = missing;
        return false;
    }
    // The fight's settings, named after its mission file: a time limit, whose end loses the
    // mission for a player who has not won by then (a pilot left on foot, say).
    {
        constexpr uint32_t kMissionTimeLimit = 0x1752b305u;
        OdfWriter writer;
        writer.Section("InstantAction").Float(kMissionTimeLimit, 300.0f);
        if (!writer.Ok(error)) return false;
        files.push_back({"fight.odf", writer.Text()});
        // The same fight with a wingman keeps the same limit.
        files.push_back({"duofight.odf", writer.Text()});
    }
    // The settings of the instant-action map "UsrMsn01": every key of both tables. The end of
    // its ten minutes wins the mission for a player who still stands.
    {
        OdfWriter writer;
        writer.Section("InstantAction")
            .String(0x3986dd43u, "usrmsn01.wav")
            .String(0x2de2fe6cu, "usrms0101.otf")
            .String(0x198af464u, "usrms01w1.des")
            .String(0xc79eb669u, "usrms01l1.des")
            .Int(0x152e9876u, 1)
            .Int(0x84d79505u, 1)
            .Int(0xb4ef8667u, 1)
            .Int(0x8af01d94u, 4)
            .Int(0xb2ce525cu, 12)
            .Int(0xa5739020u, 20)
            .Int(0xc4283588u, 25)
            .Float(0x1752b305u, 600.0f);
        if (!writer.Ok(error)) return false;
        files.push_back({"UsrMsn01.odf", writer.Text()});
    }
    std::vector<NamedDefinition> weapons;
    if (!WeaponDefinitions(&weapons, error)) return false;
    for (NamedDefinition& d : weapons) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> deployables;
    if (!DeployableDefinitions(&deployables, error)) return false;
    for (NamedDefinition& d : deployables) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> effects;
    if (!EffectDefinitions(&effects, error)) return false;
    for (NamedDefinition& d : effects) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> devicesA;
    if (!DeviceDefinitionsA(&devicesA, error)) return false;
    for (NamedDefinition& d : devicesA) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> devices;
    if (!LaunchedDeviceDefinitions(&devices, error)) return false;
    for (NamedDefinition& d : devices) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> torpedoes;
    if (!TorpedoDefinitions(&torpedoes, error)) return false;
    for (NamedDefinition& d : torpedoes) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> turrets;
    if (!TurretDefinitions(&turrets, error)) return false;
    for (NamedDefinition& d : turrets) files.push_back({d.name, d.text});
    std::vector<NamedDefinition> support;
    std::vector<NamedDefinition> rig;
    if (!SupportCraftDefinitions(&support, error)) return false;
    for (NamedDefinition& d : support) files.push_back({d.name, d.text});
    if (!ConstructionRigDefinitions(&rig, error)) return false;
    for (NamedDefinition& d : rig) files.push_back({d.name, d.text});
    *out = std::move(files);
    return true;
}

// Information texts shown for some classes.
std::vector<Definition> InformationTexts() {
    return {
        {"player.inf", "Hover tank\r\nThe commander's own craft: fast, armoured, three hardpoints.\r\n"},
        {"avrecy.inf", "Recycler\r\nTurns scrap into new craft and buildings. Guard it well.\r\n"},
        {"abfact.inf", "Factory\r\nBuilds the heavier craft of the base.\r\n"},
        {"avscav.inf", "Scavenger\r\nGathers scrap from the field and brings it home.\r\n"},
        {"avtug.inf", "Tug\r\nHooks an empty craft or a wreck, carries it and sets it down where it is sent.\r\n"},
    };
}

}  // namespace

std::string CheckListText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\r\n";
    return text;
}

bool DefinitionRecords(std::vector<ArchiveRecord>* records, std::string* error) {
    std::vector<Definition> definitions;
    if (!Definitions(&definitions, error)) return false;
    std::vector<std::string> names;
    records->clear();
    for (const Definition& definition : definitions) {
        records->push_back({definition.name, definition.text, true, 0});
        names.push_back(definition.name);
    }
    std::vector<ArchiveRecord> base;
    if (!BaseDefinitionRecords(&base, error)) return false;
    for (const ArchiveRecord& record : base) {
        records->push_back(record);
        names.push_back(record.name);
    }
    // The classes the mission scripts name, each over a sample class.
    std::vector<ArchiveRecord> scripted;
    if (!TableClassRecords(*records, &scripted, error)) return false;
    for (const ArchiveRecord& record : scripted) {
        records->push_back(record);
        names.push_back(record.name);
    }
    // The information texts are class content too: the checksum covers them as well.
    for (const Definition& info : InformationTexts()) {
        records->push_back({info.name, info.text, true, 0});
        names.push_back(info.name);
    }
    records->push_back({"check.odf", CheckListText(names), true, 0});
    return true;
}

bool WriteDefinitionWorld(const std::string& dir, std::string* error) {
    std::vector<ArchiveRecord> records;
    if (!DefinitionRecords(&records, error)) return false;
    for (const ArchiveRecord& record : records)
        if (!WriteTextFile(dir + "/" + kPackDirectory + "/" + record.name, record.data, error)) return false;
    return true;
}

}  // namespace content
