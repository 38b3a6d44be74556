// Each side's craft models: the soviet and alien copies of a craft model draw the same parts,
// placed and animated as the american one, from meshes of their own in their side's paint, so a
// friend and an enemy are told apart on the screen.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "models.h"

namespace {

const content::ModelDef* ModelOf(const std::vector<content::ModelDef>& models, const std::string& file) {
    for (const content::ModelDef& model : models)
        if (model.file == file) return &model;
    return nullptr;
}

// The hull textures a model's meshes draw with, over every level and state.
std::set<std::string> Textures(const content::ModelDef& model, const std::map<std::string, content::GeoMesh>& meshes) {
    std::set<std::string> textures;
    for (const content::ModelPart& part : model.parts)
        for (const auto& states : part.geometry)
            for (const std::string& name : states) {
                const auto found = meshes.find(name);
                if (found == meshes.end()) continue;
                for (const content::GeoFace& face : found->second.faces) textures.insert(face.texture);
            }
    return textures;
}

TEST(SideModels, EachSidesCraftDrawTheSamePartsInTheirOwnPaint) {
    const std::vector<content::ModelDef> models = content::SampleModels();
    std::map<std::string, content::GeoMesh> meshes;
    for (const content::GeoMesh& mesh : content::SampleMeshes()) meshes[mesh.name] = mesh;
    struct Side {
        const char* side;
        const char* hull;
    };
    for (const Side& side : {Side{"soviet", "hovtans"}, Side{"alien", "hovtanh"}}) {
        for (const char* craft : {"gvtank", "gvttank", "gvscout", "gvtug", "gvrecy", "gvscav", "gvwalker", "gvarmo",
                                  "gvturret"}) {
            SCOPED_TRACE(std::string(side.side) + " " + craft);
            const std::string own = content::SideGeometry(craft, side.side);
            ASSERT_NE(own, craft);
            EXPECT_LE(own.size(), 8u);
            const content::ModelDef* american = ModelOf(models, std::string(craft) + ".vdf");
            const content::ModelDef* copy = ModelOf(models, own + ".vdf");
            ASSERT_NE(american, nullptr);
            ASSERT_NE(copy, nullptr);
            ASSERT_EQ(copy->parts.size(), american->parts.size());
            std::set<std::string> names;
            for (const content::ModelPart& part : copy->parts) names.insert(part.record.name);
            for (size_t i = 0; i < copy->parts.size(); ++i) {
                const content::ModelPart& a = american->parts[i];
                const content::ModelPart& c = copy->parts[i];
                EXPECT_LE(c.record.name.size(), 8u);
                EXPECT_EQ(c.record.type, a.record.type);
                EXPECT_EQ(c.record.position.y, a.record.position.y);
                // A turret's part is told a head or a gun by the seventh letter of its name.
                if (a.record.type == 65) EXPECT_EQ(c.record.name.substr(6, 1), a.record.name.substr(6, 1));
                // A part hangs on its own model's part, never on the american one's.
                EXPECT_TRUE(c.record.parent == a.record.parent || names.count(c.record.parent)) << c.record.name;
                // Meshes of its own: a part drawn from the american mesh would keep its paint.
                if (meshes.count(a.record.name)) {
                    EXPECT_NE(c.record.name, a.record.name);
                    EXPECT_TRUE(meshes.count(c.record.name)) << c.record.name;
                }
            }
            EXPECT_EQ(copy->animation.size(), american->animation.size());
            const std::set<std::string> textures = Textures(*copy, meshes);
            EXPECT_TRUE(textures.count(side.hull));
            EXPECT_FALSE(textures.count("hovtank"));
            EXPECT_TRUE(Textures(*american, meshes).count("hovtank"));
        }
    }
    // The american side and what is no craft keep their model.
    EXPECT_EQ(content::SideGeometry("gvtank", "american"), "gvtank");
    EXPECT_EQ(content::SideGeometry("gvpower", "soviet"), "gvpower");
}

// The renderer binds one texture to a part, the first any of its faces names, and keeps it. A
// part whose other levels name a texture its own level 0 lacks (a cockpit's grey dashboard in
// the painted hull's level 1) drew one of them in the other's paint, by whichever view came
// first.
TEST(SideModels, NoPartDrawsAnotherLevelInATextureOfItsOwn) {
    const std::vector<content::ModelDef> models = content::SampleModels();
    std::map<std::string, content::GeoMesh> meshes;
    for (const content::GeoMesh& mesh : content::SampleMeshes()) meshes[mesh.name] = mesh;
    auto textures = [&](const std::string& name) {
        std::set<std::string> out;
        const auto found = meshes.find(name);
        if (found != meshes.end())
            for (const content::GeoFace& face : found->second.faces)
                if (!face.texture.empty()) out.insert(face.texture);
        return out;
    };
    int dashboards = 0;
    for (const content::ModelDef& model : models) {
        for (const content::ModelPart& part : model.parts) {
            // Level 0's first state is the part's own name.
            const std::set<std::string> own = textures(part.record.name);
            for (const auto& states : part.geometry)
                for (const std::string& name : states) {
                    const std::set<std::string> other = textures(name);
                    if (own.empty()) {
                        dashboards += other.count("hovturt") && name != part.record.name;
                        continue;
                    }
                    for (const std::string& texture : other)
                        EXPECT_TRUE(own.count(texture)) << model.file << " " << part.record.name << " " << name;
                }
        }
    }
    // The craft's cockpits still have their dashboards: parts of their own, drawn only from inside.
    EXPECT_GE(dashboards, 3);
}

}  // namespace
