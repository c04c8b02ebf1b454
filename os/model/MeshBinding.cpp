#include "os/model/MeshBinding.h"

#include "os/model/Mesh.h"
#include "os/model/Skeleton.h"

namespace os::model {

MeshBinding::MeshBinding(const Mesh& mesh, const Skeleton& from, const Skeleton& to)
    : m_mesh(&mesh), m_from(&from), m_to(&to) {
    m_to_bones.reserve(mesh.bone_bindings.size());
    for (const Mesh::BoneBinding& binding : mesh.bone_bindings) {
        m_to_bones.push_back(to.findBone(binding.bone_name).value_or(-1));
    }
}

}  // namespace os::model
