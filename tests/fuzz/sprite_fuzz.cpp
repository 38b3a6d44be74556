// Sprite tables and their pages are outside input: any table with any page must load, and every
// sprite must draw, plain and scaled, without reading past its page. The table and the page are
// records of an archive in a data directory of the run's own, read through the file cache as the
// game reads them; the page is stored under each name the loader says it did not find.
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "core/filesys.h"
#include "core/zix.h"
#include "core/filecache.h"
#include "fuzz_seeds.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

// The run's data directory, made at the first input and removed as the run ends.
char g_dataDir[256];
const char* DataDir() {
    if (!g_dataDir[0]) {
        const std::string pattern = (std::filesystem::temp_directory_path() / "gv_sprite_fuzz_XXXXXX").string();
        if (pattern.size() >= sizeof g_dataDir) abort();
        std::memcpy(g_dataDir, pattern.c_str(), pattern.size() + 1);
        if (!mkdtemp(g_dataDir)) abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dataDir, ec);
        });
    }
    return g_dataDir;
}

// Loads the table afresh from an archive of the records; false when the archive cannot hold them
// (a name it has no room for), and nothing is loaded.
bool Load(const std::vector<content::ArchiveRecord>& records) {
    Sprite_Reset();
    std::string error;
    content::IndexSpec index;
    index.paths.push_back({"cd0", "data.zfs"});
    for (const content::ArchiveRecord& record : records) index.files.push_back({1, record.name});
    Data_Close();
    if (!content::WriteArchive(std::string(DataDir()) + "/data.zfs", records, 0, &error) ||
        !content::WriteIndex(std::string(DataDir()) + "/kolta.zix", index, &error))
        return false;
    Plat_ForgetDirectoryCache();
    Cache_Init();
    if (!Zix_Build("kolta.zix")) return false;
    Sprite_LoadTable();
    return true;
}

// The page names the last load could not find, from its warnings.
std::set<std::string> MissingPages() {
    static const std::string kHead = "Sprite texture file \"";
    std::set<std::string> names;
    for (const auto& box : Plat_MessageBoxLog()) {
        const size_t at = box.text.find(kHead);
        if (at == std::string::npos || box.text.find("\" not found") == std::string::npos) continue;
        const size_t from = at + kHead.size();
        const std::string name = box.text.substr(from, box.text.find('"', from) - from);
        if (!name.empty()) names.insert(name);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = content::FuzzUnframe(data, size, 2);
    Plat_SetDataRoot(DataDir());
    const std::vector<content::ArchiveRecord> table{{"sprite8.stb", parts[0], false, 0}};
    Plat_ClearMessageBoxLog();
    if (!Load(table)) abort();  // the table's own name always fits
    const std::set<std::string> pages = MissingPages();
    if (!pages.empty()) {
        std::vector<content::ArchiveRecord> records = table;
        for (const std::string& name : pages) records.push_back({name, parts[1], false, 0});
        Plat_ClearMessageBoxLog();
        if (!Load(records)) Load(table);
    }
    GraphicBuffer target;
    Graphic_InitBuffer(&target, 48, 32, nullptr, kGraphicFormat8);
    RenderView view;
    View_Init(&view, &target, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
    for (int i = 0; i < SpriteCount && i < 64; ++i) {
        Sprite_Draw(&target, i, 10, 10, kSpriteCentreX | static_cast<uint32_t>(i & 7));
        Sprite_DrawScaled(&view, i, 20, 12, 5, 30, 9, static_cast<uint32_t>(i & 7));
        Sprite_CentreTexel(i);
    }
    Graphic_FreeBuffer(&target);
    Sprite_Reset();
    Plat_ClearMessageBoxLog();  // the warnings of a refused table
    return 0;
}
