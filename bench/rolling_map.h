// Rolling ground for the radar and map benchmarks: the map "rolling", 5120 m square, its ground
// 20 m give or take 10 m in long waves around its middle (kRollingMid on both axes), written to a
// scratch data root and loaded. Going away it frees the map and removes the directory.
#pragma once
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "archive_writer.h"
#include "core/filecache.h"
#include "core/filesys.h"
#include "core/zix.h"
#include "platform/paths.h"
#include "terrain_writer.h"

// The middle of the map, where the scenes stand: cell 256 on both axes.
constexpr float kRollingMid = 2560.0f;

class RollingMap {
public:
    RollingMap() {
        char pattern[] = "/tmp/gv-bench-rolling-XXXXXX";
        dir = mkdtemp(pattern);
        content::TerrainMapSpec spec;
        spec.name = "rolling";
        spec.width = spec.depth = 5120;
        spec.height = [](int x, int z) {
            const int i = x - 256, k = z - 256;
            return uint16_t(std::lround((20.0f + 10.0f * std::sin(float(i) * 0.1f) * std::cos(float(k) * 0.07f)) * 10.0f));
        };
        const std::vector<content::ArchiveRecord> records = content::TerrainRecords(spec);
        std::string error;
        content::WriteArchive(dir + "/terrain.zfs", records, 0, &error);
        content::IndexSpec index;
        index.paths.push_back({"cd0", "terrain.zfs"});
        for (const content::ArchiveRecord& record : records) index.files.push_back({1, record.name});
        content::WriteIndex(dir + "/kolta.zix", index, &error);
        Plat_SetDataRoot(dir);
        Plat_SetProfileDir(dir);
        Data_Close();
        Cache_Init();
        Zix_Build("kolta.zix");
        Terrain_SetBaseHeight(0);
        Terrain_SetFileName("rolling");
        Terrain_ReadZoneFiles();
        Terrain_LoadZone(nullptr);
        Terrain_Init(0);
    }
    ~RollingMap() {
        Terrain_FreeAll();
        Data_Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    RollingMap(const RollingMap&) = delete;
    RollingMap& operator=(const RollingMap&) = delete;

    std::string dir;
};
