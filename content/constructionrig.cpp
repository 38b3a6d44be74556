#include "constructionrig.h"
#include "class_keys.h"

#include "ai/aipath.h"
#include "fun3d/gameobject.h"
#include "odfkeys.h"
#include "placement.h"
#include "textfiles.h"

namespace content {

namespace {

constexpr uint32_t kScrapBonus = 0x92A6E0EBu;
constexpr uint32_t kPilotBonus = 0x8588AF8Cu;
constexpr uint32_t kBuildList = 0xF1915444u;  // numbered 1..9
constexpr uint32_t kBuildSound = 0x29AFB604u;
constexpr uint32_t kDoneSound = 0xA8198EE3u;

// What the rig raises: power first, then the buildings power feeds and the base's services.
const char* const kRigList[] = {"ablpow", "abcomm", "absilo", "abrepr", "absupp", "abbarr", "abshld"};

}  // namespace

bool ConstructionRigDefinitions(std::vector<NamedDefinition>* out, std::string* error) {
    std::string missing;
    OdfWriter w;
    // The recycler's hull and its deploy animation: the rig opens up the same way to build.
    w.Section("GameObjectClass").String(kClassLabel, "constructionrig").String(kGeometryName, "gvrecy");
    w.Int(kScrapCost, 4).Int(kScrapValue, 2).Int(kPilotCost, 0).Float(kBuildTime, 10.0f).Int(kHealth, 5000);
    w.String(kFriendProcess, "RigFriend").String(kEnemyProcess, "RigEnemy");
    w.Section("HoverCraftClass").Float(kTractionRest, 40.0f).Float(kTractionTop, 20.0f);
    w.Section("ProducerClass").Float(kDeployTime, 3.0f).Float(kUndeployTime, 3.0f).Int(kScrapBonus, 0).Int(kPilotBonus, 0);
    const std::string& listKey = KeyText(kBuildList);
    if (listKey.empty()) missing = MissingKeyText(kBuildList);
    int n = 1;
    for (const char* name : kRigList) w.String(listKey + std::to_string(n++), name);
    w.String(kBuildSound, "pbuild.wav").String(kDoneSound, "pdone.wav");
    if (!missing.empty()) {
        if (error) *error = "avcnst.odf: " + missing;
        return false;
    }
    if (!w.Ok(error)) return false;
    out->push_back({"avcnst.odf", w.Text()});
    return true;
}

bool BuildBaseRig(std::string* error) {
    // Behind the player's tank, south-east of the site and facing north toward it.
    GameObject* rig = PlaceOnGround("base", "avcnst", 1, 1700.0, 2380.0, 0.0f, false, error);
    if (!rig) return false;
    rig->aiProcessPending = true;
    auto* site = new AiPath("build_site", 0);
    site->points = {{kBuildSiteX0, kBuildSiteZ0}, {kBuildSiteX1, kBuildSiteZ1}};
    return true;
}

}  // namespace content
