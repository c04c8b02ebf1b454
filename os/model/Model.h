#pragma once
// A model: a skeleton and the meshes drawn on it.

#include <string>
#include <vector>

#include "os/model/ExtendedData.h"
#include "os/model/Transform.h"

namespace os::model {

struct Mesh;
struct Skeleton;

struct Model {
    std::string name;
    const Skeleton* skeleton = nullptr;
    Transform initial_placement;
    std::vector<const Mesh*> meshes;
    ExtendedData extended_data;
};

}  // namespace os::model
