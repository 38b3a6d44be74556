/*
 * Builds the model-loading test environment over a scratch data root and gives tests helpers to
 * install archives and to inspect traces and message boxes. SetUp runs the base reset first, then
 * opens the scratch root and clears the geometry cache, loader services, animation blocks and
 * captured traces. TearDown runs the base teardown before freeing geometry and the file cache, and
 * closes the scratch root last.
 */
#include "model_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "Objkr/animobj.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/filesys.h"
#include "core/zfs.h"
#include "core/zix.h"
#include "models.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

void ModelFixture::SetUp() {
    ObjkrFixture::SetUp();
    scratch_.Open();
    // Tests read the root path from here, so it must be copied only after Open has created it.
    root = scratch_.root;
    GeomCache_Reset();
    ObjLoad_ResetServices();
    AnimObj_Reset();
    // Clearing last means Traced only sees output from the test body, not from the resets above.
    traces_.Clear();
}

void ModelFixture::TearDown() {
    ObjkrFixture::TearDown();
    // This runs only after the base teardown has released the entities.
    GeomCache_FreeAll();
    AnimObj_Reset();
    ObjLoad_ResetServices();
    Debug_SetOutputMode(kDebugOutNone);
    Debug_SetLogPath("debug.log");
    Cache_FreeAll();
    scratch_.Close();
}

void ModelFixture::Install(const std::vector<content::ArchiveRecord>& records) {
    scratch_.Install(records, "models.zfs");
}

// The sample records come first and the given records follow them in one archive.
void ModelFixture::InstallSamples(const std::vector<content::ArchiveRecord>& more) {
    std::vector<content::ArchiveRecord> records = content::ModelRecords();
    records.insert(records.end(), more.begin(), more.end());
    Install(records);
}

bool ModelFixture::Traced(const std::string& text) const {
    const std::vector<std::string>& lines = traces_.Lines();
    // The match is on whole lines, so a text that only appears inside a longer line does not
    // count.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

std::vector<std::string> ModelFixture::BoxTexts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : Plat_MessageBoxLog()) texts.push_back(box.text);
    return texts;
}
