#pragma once
// A mesh bound to a skeleton: for each of the mesh's bone bindings, the bone of the skeleton it
// stands for (found by name), which a skinning palette is built for.

#include <span>
#include <vector>

namespace os::model {

struct Mesh;
struct Skeleton;

class MeshBinding {
public:
    // `from` is the skeleton the mesh was made for, `to` the one it is drawn with; bones are matched
    // by name in `to`. The mesh and both skeletons must outlive the binding.
    MeshBinding(const Mesh& mesh, const Skeleton& from, const Skeleton& to);

    [[nodiscard]] const Mesh& mesh() const { return *m_mesh; }
    [[nodiscard]] const Skeleton& toSkeleton() const { return *m_to; }
    [[nodiscard]] int boneCount() const { return static_cast<int>(m_to_bones.size()); }
    // One bone index of the target skeleton per bone binding of the mesh; -1 where the skeleton
    // has no bone of that name.
    [[nodiscard]] std::span<const int> toBoneIndices() const { return m_to_bones; }

private:
    const Mesh* m_mesh;
    const Skeleton* m_from;
    const Skeleton* m_to;
    std::vector<int> m_to_bones;
};

}  // namespace os::model
