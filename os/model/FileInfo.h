#pragma once
// Everything a model file holds, as the kit read it. Records point to one another (a model to its
// skeleton and meshes, a material to its maps' materials, an animation to its track groups); every
// pointer stays valid as long as the file.

#include <string>
#include <vector>

#include "os/model/Animation.h"
#include "os/model/ExtendedData.h"
#include "os/model/Material.h"
#include "os/model/Mesh.h"
#include "os/model/Model.h"
#include "os/model/Skeleton.h"
#include "os/model/Texture.h"
#include "os/model/TrackGroup.h"

namespace os::model {

struct FileInfo {
    FileInfo() = default;
    FileInfo(const FileInfo&) = delete;
    FileInfo& operator=(const FileInfo&) = delete;

    std::string source_file_name;
    std::vector<Texture> textures;
    std::vector<Material> materials;
    std::vector<Skeleton> skeletons;
    std::vector<Mesh> meshes;
    std::vector<Model> models;
    std::vector<TrackGroup> track_groups;
    std::vector<Animation> animations;
    ExtendedData extended_data;
};

}  // namespace os::model
