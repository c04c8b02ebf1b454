#pragma once
// A tree of bones. Every bone comes after its parent, so walking the bones in order visits parents
// first.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/model/ExtendedData.h"
#include "os/model/Matrix.h"
#include "os/model/Transform.h"

namespace os::model {

struct Bone {
    std::string name;
    // Below the bone's own index; -1 for a root.
    int parent = -1;
    // The rest pose, relative to the parent.
    Transform local_transform;
    // The inverse of the bone's world matrix in the pose the meshes were bound in.
    Matrix4x4 inverse_world = identityMatrix();
    ExtendedData extended_data;
};

struct Skeleton {
    // The index of the first bone of that name.
    [[nodiscard]] std::optional<int> findBone(std::string_view boneName) const;
    [[nodiscard]] int boneCount() const { return static_cast<int>(bones.size()); }

    std::string name;
    std::vector<Bone> bones;
};

}  // namespace os::model
