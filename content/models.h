// The sample world's models: their geometry files and their structure and vehicle definitions.
#pragma once
#include <string>
#include <vector>

#include "archive_writer.h"
#include "bwd2_writer.h"
#include "geo_writer.h"

namespace content {

// Every geometry of the sample models (file name without ".geo" as the mesh name).
std::vector<GeoMesh> SampleMeshes();
// The geometry a class of the side draws: the side's own paint of a craft model for the soviet
// and alien sides, else the geometry itself.
std::string SideGeometry(const std::string& geometry, const std::string& side);
// Every sample model definition.
std::vector<ModelDef> SampleModels();
// The ".geo", ".sdf" and ".vdf" files as archive records.
std::vector<ArchiveRecord> ModelRecords();
// The sample models into the pack directory of the world's directory.
bool WriteModelWorld(const std::string& dir, std::string* error);

}  // namespace content
