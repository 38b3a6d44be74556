#include "producers.h"
#include "class_keys.h"
#include "model_parts.h"

#include <cmath>
#include <cstring>

#include "fun3d/buildingkinds.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "odfkeys.h"
#include "placement.h"
#include "base_world.h"

namespace content {

namespace {

const GeoStyle kHull{70, 90, 140, "hovtank"};
const GeoStyle kDark{48, 52, 56, "hovturt"};
const GeoStyle kGlow{220, 200, 60, "beacon"};

// Keys of the producer classes, by the hash the game looks them up by.
constexpr uint32_t kScrapBonus = 0x92A6E0EBu;
constexpr uint32_t kPilotBonus = 0x8588AF8Cu;
constexpr uint32_t kBuildList = 0xF1915444u;  // numbered 1..9
constexpr uint32_t kBuildSound = 0x29AFB604u;
constexpr uint32_t kDoneSound = 0xA8198EE3u;
constexpr uint32_t kArmoryPages[4] = {0x4549B5D3u, 0xAE0B29D6u, 0xD238F033u, 0xE01161FFu};  // numbered 1..9

constexpr float kPi = 3.14159265f;



// A build-effect spot: its particles rise from it.
ModelPart EffectSpot(const std::string& name, const std::string& parent, const Vector& position) {
    return Turned(Point(name, parent, position, kEntityTypeBuildEffectSpot), -90.0f);
}



// Deploying (key 0) opens the part a quarter turn once, undeploying (1) turns it back, and while
// deployed (4) it keeps turning, where it sits on the model: at its parent's origin a recycler's
// bay sinks into the hull, and a deployed recycler is then lower than a tank's level round.
void SetDeployAnimation(ModelDef* m, const std::string& track) {
    m->animation = AnimationData({track}, {AnimSequence{0, 10, 1, 10.0f, kPi / 2}, AnimSequence{1, 10, 1, 10.0f, -kPi / 2},
                                           AnimSequence{4, 30, 0, 10.0f, kPi / 2}});
    m->animation = AnimationAtRest(*m);
}

ModelDef* FindModel(std::vector<ModelDef>* models, const char* file) {
    for (ModelDef& m : *models)
        if (m.file == file) return &m;
    return nullptr;
}

// The armory: a hover hull with a lobber on a turret; what it builds leaves from a chute on top.
ModelDef Armory(std::map<std::string, GeoMesh>* meshes) {
    ModelDef m;
    m.file = "gvarmo.vdf";
    m.vehicle = true;
    m.mass = 6000;
    ModelPart hull = Part(meshes, GeoBox("amhull", {-3.0f, 0, -4.5f}, {3.0f, 2.2f, 4.5f}, kHull), "world", {0, 0.8f, 0});
    ModelPart dome = Part(meshes, GeoPrism("amdome", 6, 2.0f, 1.2f, 0.0f, 1.4f, kDark), "amhull", {0, 2.2f, -1.0f});
    ModelPart tube = Part(meshes, GeoBox("amtube", {-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 2.5f}, kDark), "amdome",
                          {0, 1.0f, 0.5f});
    m.parts = {hull, dome, tube,
               // The lobber's mount: a special weapon's hardpoint kind.
               Point("hp1lobr", "amtube", {0, 0, 2.6f}, 74),
               Point("gs1door", "amhull", {0, 0.6f, 9.0f}, kEntityTypeSpawnSpot),
               Turned(Point("gs2chut", "amhull", {0, 2.4f, 2.5f}, kEntityTypeSpawnSpot), -60.0f),
               EffectSpot("amfx1", "amhull", {2.6f, 2.2f, 3.8f}), EffectSpot("amfx2", "amhull", {-2.6f, 2.2f, 3.8f})};
    m.locators = {{'(', {0, 3.4f, 3.5f}}, {'*', {0, 3.8f, 3.0f}}};
    SetDeployAnimation(&m, "amdome");
    CollisionBox(m, {-3.0f, 0.0f, -4.5f}, {3.0f, 3.6f, 4.5f});
    return m;
}

std::string Numbered(uint32_t prefix, int number, std::string* missing) {
    const std::string& text = KeyText(prefix);
    if (text.empty() && missing && missing->empty()) *missing = MissingKeyText(prefix);
    return text + std::to_string(number);
}

struct ProducerValues {
    const char* file;
    float deployTime, undeployTime;
    int scrapBonus, pilotBonus;
    std::vector<const char*> buildList;
};

// The recycler makes the scavengers, the light craft and a factory, the factory the craft; the armory's main
// list holds the supplies it throws, one of them on each of its pages. Each producer raises its
// team's scrap room; the recycler brings pilots too.
const ProducerValues kProducers[] = {
    {"avrecy.odf", 4.0f, 4.0f, 40, 5, {"avscav", "avtank", "avscout", "avcnst", "abfact"}},
    {"abfact.odf", 5.0f, 5.0f, 20, 0, {"avtank", "avscout", "avwing", "avlayer", "avttank"}},
    {"avarmo.odf", 4.0f, 4.0f, 20, 0, {"aprepa", "apammo", "apwcan", "apcamr"}},
};
const char* const kArmoryPageClasses[4][2] = {
    {"aprepa", "apammo"}, {"apammo", nullptr}, {"apwcan", nullptr}, {"apcamr", "spcamr"}};

GameObject* Place(const char* name, int32_t team, double x, double z, float degrees, std::string* error) {
    GameObject* object = PlaceOnGround("base", name, team, x, z, degrees, false, error);
    if (object) object->aiProcessPending = true;
    return object;
}

}  // namespace

void AddProducerModels(std::vector<ModelDef>* models, std::map<std::string, GeoMesh>* meshes) {
    if (ModelDef* m = FindModel(models, "gvrecy.vdf")) {
        // Two vents on the hull's rear corners, the craft door clear of the bow, the supply chute on top.
        m->parts.push_back(EffectSpot("rcfx1", "rchull", {3.0f, 2.5f, -4.5f}));
        m->parts.push_back(EffectSpot("rcfx2", "rchull", {-3.0f, 2.5f, -4.5f}));
        m->parts.push_back(Point("gs1door", "rchull", {0, 0.5f, 10.0f}, kEntityTypeSpawnSpot));
        m->parts.push_back(Turned(Point("gs2chut", "rchull", {0, 3.6f, 0}, kEntityTypeSpawnSpot), -60.0f));
        SetDeployAnimation(m, "rcbay");
    }
    if (ModelDef* m = FindModel(models, "gvfact.vdf")) {
        // No craft door: the factory launches from the spot it makes for itself.
        for (float x : {-7.0f, 7.0f})
            for (float z : {-7.0f, 7.0f})
                m->parts.push_back(EffectSpot(std::string("fcfx") + (x < 0 ? "l" : "r") + (z < 0 ? "b" : "f"), "fcbase",
                                              {x, 6.0f, z}));
        m->parts.push_back(Turned(Point("gs2chut", "fcbase", {0, 9.5f, 0}, kEntityTypeSpawnSpot), -60.0f));
        SetDeployAnimation(m, "fcroof");
    }
    models->push_back(Armory(meshes));
}

void WriteProducerKeys(OdfWriter& w, const std::string& file, std::string* missing) {
    for (const ProducerValues& p : kProducers) {
        if (file != p.file) continue;
        w.Section("ProducerClass").Float(kDeployTime, p.deployTime).Float(kUndeployTime, p.undeployTime);
        w.Int(kScrapBonus, p.scrapBonus).Int(kPilotBonus, p.pilotBonus);
        for (size_t i = 0; i < p.buildList.size(); ++i)
            w.String(Numbered(kBuildList, static_cast<int>(i) + 1, missing), p.buildList[i]);
        w.String(kBuildSound, "pbuild.wav").String(kDoneSound, "pdone.wav");
        if (file == "avarmo.odf") {
            w.Section("ArmoryClass");
            for (int page = 0; page < 4; ++page)
                for (int i = 0; i < 2; ++i)
                    if (const char* name = kArmoryPageClasses[page][i])
                        w.String(Numbered(kArmoryPages[page], i + 1, missing), name);
        }
    }
}

bool BuildBaseProducers(std::string* error) {
    // Geysers stand 60 m apart at these offsets from each base's centre, 10 m south of it.
    const float geyserZ = kBaseZ - 10.0f;
    // Team 1: the recycler deployed on the geyser ahead of the player's tank with a scavenger
    // under way, its bow to the open ground south; the armory still mobile just south of the
    // geyser east of it. The factory is the player's to build (it is on the recycler's list):
    // the geysers west and east of those two stay free for it.
    GameObject* recycler = Place("avrecy", 1, kBaseWestX - 30.0f, geyserZ, 180.0f, error);
    if (!recycler) return false;
    if (!Place("avarmo", 1, kBaseWestX + 30.0f, geyserZ - 8.0f, 0.0f, error)) return false;
    auto* producer = dynamic_cast<Producer*>(recycler);
    GameObjectClass* scavenger = GameObjectClass::Find("avscav");
    if (!producer || !scavenger) {
        if (error) *error = "base mission: the recycler or the scavenger class is missing";
        return false;
    }
    if (!producer->FindPowerSource() || !producer->powerSource) {
        if (error) *error = "base mission: no free geyser under team 1's recycler";
        return false;
    }
    Geyser* geyser = producer->powerSource;
    geyser->Claim();
    geyser->Cover();
    producer->powerHandle = geyser->GetObjHandle();
    producer->deployState = kProducerDeployed;
    producer->delayTimer = 0.0f;
    // Paid for when it was ordered: the team's stock stays for what comes next.
    producer->job = scavenger;
    producer->buildRemaining = scavenger->buildTime * 0.6f;

    // Team 2 (mirrored): the factory and the armory beside the two eastern geysers, the recycler
    // 100 m south of the western one, which no other producer stands beside.
    if (!Place("abfact", 2, kBaseEastX + 90.0f, geyserZ - 8.0f, 0.0f, error)) return false;
    if (!Place("avarmo", 2, kBaseEastX + 30.0f, geyserZ - 8.0f, 0.0f, error)) return false;
    if (!Place("avrecy", 2, kBaseEastX - 90.0f, geyserZ - 100.0f, 0.0f, error)) return false;
    return true;
}

void CompleteLoadedDeploys() {
    for (GameObject* object : GameObject_List()) {
        auto* producer = dynamic_cast<Producer*>(object);
        if (!producer || producer->State() != kProducerDeploying || producer->delayTimer > 0.0f) continue;
        producer->deployState = kProducerDeployed;
        if (Geyser* geyser = producer->HeldGeyser()) geyser->Cover();
    }
}

}  // namespace content
