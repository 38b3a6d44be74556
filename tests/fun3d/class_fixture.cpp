/*
 * Test fixture for loading game object classes from a scratch data root. SetUp resets the geometry
 * cache, the object loader, animation state and the class registry, and points the loader at the
 * registry's entity-type lookup; TearDown saves nothing further and frees them again and restores
 * the render seam saved in SetUp. InstallWorld writes the generated models and definitions, plus
 * any extra records, into a "world.zfs" archive. Definition builds the text of one class
 * definition.
 */
#include "class_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "Objkr/animobj.h"
#include "Objkr/geometry.h"
#include "Objkr/objload.h"
#include "core/filecache.h"
#include "core/filesys.h"
#include "core/zfs.h"
#include "core/zix.h"
#include "definitions.h"
#include "models.h"
#include "odfkeys.h"
#include "platform/paths.h"

void ClassFixture::SetUp() {
    Fun3dFixture::SetUp();
    render_ = Seam_Render();
    scratch_.Open();
    root = scratch_.root;
    GeomCache_Reset();
    ObjLoad_ResetServices();
    AnimObj_Reset();
    ObjLoad_Services().objectClassType = GameObjectClass_EntityTypeOf;
    GameObjectClass_FreeAll();
    GameObjectClass_DebugFlags() = 0;
}

void ClassFixture::TearDown() {
    Fun3dFixture::TearDown();
    Seam_Render() = render_;
    GameObjectClass_FreeAll();
    GameObjectClass_DebugFlags() = 0;
    GeomCache_FreeAll();
    AnimObj_Reset();
    ObjLoad_ResetServices();
    Cache_FreeAll();
    scratch_.Close();
}

// The generated world is built once per process. If DefinitionRecords fails, the world stays empty
// and the error is kept, so this call and every later one fail the assertion.
void ClassFixture::InstallWorld(const std::vector<content::ArchiveRecord>& more) {
    // The generated models and definitions never change within a process: made once.
    static std::string error;
    static const std::vector<content::ArchiveRecord> world = [] {
        std::vector<content::ArchiveRecord> records = content::ModelRecords();
        std::vector<content::ArchiveRecord> definitions;
        if (!content::DefinitionRecords(&definitions, &error)) return std::vector<content::ArchiveRecord>{};
        records.insert(records.end(), definitions.begin(), definitions.end());
        return records;
    }();
    ASSERT_TRUE(error.empty()) << error;
    std::vector<content::ArchiveRecord> records = world;
    records.insert(records.end(), more.begin(), more.end());
    scratch_.Install(records, "world.zfs", world.size());
}

// The label is always written quoted, and the geometry only when it is not empty. Values are
// written raw after "key = ", so a string value must carry its own quotes.
std::string ClassFixture::Definition(const std::string& label, const std::string& geometry,
                                     const std::vector<std::pair<uint32_t, std::string>>& values) {
    std::string text = "[GameObjectClass]\n";
    text += content::KeyText(kOdfClassLabel) + " = \"" + label + "\"\n";
    if (!geometry.empty()) text += content::KeyText(kOdfGeometryName) + " = \"" + geometry + "\"\n";
    for (const auto& [key, value] : values) text += content::KeyText(key) + " = " + value + "\n";
    return text;
}
