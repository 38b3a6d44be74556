#include "support/data_root_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <span>

#include "core/debug.h"
#include "core/filecache.h"
#include "core/filesys.h"
#include "core/zfs.h"
#include "core/zix.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

void ScratchDataRoot::Open() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gv_data_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    std::filesystem::create_directories(root + "/profile");
    Plat_SetDataRoot(root);
    Plat_SetProfileDir(root + "/profile");
    Plat_ForgetDirectoryCache();
    Data_Close();
    Cache_Init();
}

void ScratchDataRoot::Close() {
    Data_Close();
    Plat_SetDataRoot(".");
    Plat_SetProfileDir("");
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
    Plat_ForgetDirectoryCache();
}

namespace {

// Writing an archive packs every record with LZO's slow best-ratio modes, and under the
// sanitizers that was most of a class or process test's time, while most fixtures install the
// same records, or the same world plus a few of their own, test after test. So the archive of a
// record list (the shared part, when the caller names one) is written once per process and kept
// with its records; a later install of the same list writes those bytes and adds its own records
// to them as the archive's writer would have. Records and bytes are plain data: nothing the
// per-test reset has to put back.
struct WrittenArchive {
    std::vector<content::ArchiveRecord> records;
    std::string bytes;
};

using RecordSpan = std::span<const content::ArchiveRecord>;

bool SameRecords(RecordSpan a, RecordSpan b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].data != b[i].data || a[i].compress != b[i].compress ||
            a[i].userValue != b[i].userValue)
            return false;
    return true;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Writes the archive of the records at path, from the process's copy when it has one, else
// writes it and keeps a copy.
bool WriteKept(const std::string& path, RecordSpan records, std::string* error) {
    static std::list<WrittenArchive> written;
    for (const WrittenArchive& archive : written)
        if (SameRecords(archive.records, records)) {
            if (WriteWhole(path, archive.bytes)) return true;
            *error = "cannot write " + path;
            return false;
        }
    std::vector<content::ArchiveRecord> list(records.begin(), records.end());
    if (!content::WriteArchive(path, list, 0, error)) return false;
    WrittenArchive archive{std::move(list), {}};
    if (ReadWhole(path, &archive.bytes)) written.push_back(std::move(archive));
    return true;
}

// The archive of all the records: the first `shared` of them from the kept copy, the rest added.
bool WriteArchiveOnce(const std::string& path, RecordSpan records, size_t shared, std::string* error) {
    shared = std::min(shared, records.size());
    if (!WriteKept(path, records.first(shared), error)) return false;
    if (shared == records.size()) return true;
    ZfsArchive* archive = Zfs_Open(path, true);
    if (!archive) {
        *error = Zfs_LastError();
        return false;
    }
    for (const content::ArchiveRecord& record : records.subspan(shared))
        if (!Zfs_Add(archive, record.name.c_str(), record.data.data(), static_cast<uint32_t>(record.data.size()),
                     record.userValue, record.compress)) {
            *error = Zfs_LastError();
            Zfs_Close(archive);
            return false;
        }
    Zfs_Close(archive);
    return true;
}

}  // namespace

void ScratchDataRoot::Install(const std::vector<content::ArchiveRecord>& records, const std::string& archive,
                              size_t shared) {
    std::string error;
    ASSERT_TRUE(WriteArchiveOnce(root + "/" + archive, records, shared, &error)) << error;
    content::IndexSpec spec;
    spec.paths.push_back({"cd0", archive});
    for (const content::ArchiveRecord& record : records) spec.files.push_back({1, record.name});
    ASSERT_TRUE(content::WriteIndex(root + "/kolta.zix", spec, &error)) << error;
    Plat_ForgetDirectoryCache();
    Data_Close();
    Cache_Init();
    ASSERT_TRUE(Zix_Build("kolta.zix")) << Zfs_LastError();
}

void DataRootTest::SetUp() {
    scratch_.Open();
    root = scratch_.root;
    Plat_ClearMessageBoxLog();
    Plat_SetMessageBoxPolicy(nullptr);
    Debug_SetOutputMode(0);
}

void DataRootTest::TearDown() {
    scratch_.Close();
    Plat_SetMessageBoxPolicy(nullptr);
    Plat_ClearMessageBoxLog();
}

std::vector<std::string> DataRootTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : Plat_MessageBoxLog()) texts.push_back(box.text);
    return texts;
}
