#pragma once
// A pose in model (or world) space: for each bone its world matrix and its composite, the matrix that
// takes a vertex from the pose the meshes were bound in to where the bone now puts it (the bone's
// inverse bind matrix, then its world matrix). Both arrays are 64 bytes a bone (Matrix.h), writable,
// and stay where they are until the pose is destroyed.
//
// The functions below build poses bone after bone in skeleton order, so each bone finds its parent
// done. Counts beyond the skeleton or a pose are cut to what both hold.

#include <span>
#include <vector>

#include "os/model/Matrix.h"

namespace os::model {

class LocalPose;
struct Skeleton;

class WorldPose {
public:
    explicit WorldPose(int boneCount);

    [[nodiscard]] int boneCount() const { return static_cast<int>(m_world.size()); }
    [[nodiscard]] std::span<Matrix4x4> worldMatrices() { return m_world; }
    [[nodiscard]] std::span<const Matrix4x4> worldMatrices() const { return m_world; }
    [[nodiscard]] std::span<Matrix4x4> composites() { return m_composites; }
    [[nodiscard]] std::span<const Matrix4x4> composites() const { return m_composites; }

private:
    std::vector<Matrix4x4> m_world;
    std::vector<Matrix4x4> m_composites;
};

// World matrices and composites of bones first to first + count - 1 from the local pose: a root's
// world matrix is its local matrix times the offset (the identity when null), any other bone's its
// local matrix times its parent's world matrix. Bones before `first` must hold their world matrices.
void buildWorldPose(const Skeleton& skeleton, int first, int count, const LocalPose& local,
                    const Matrix4x4* offset, WorldPose& result);
// Composites of those bones again from the world matrices (after they were written directly).
void buildCompositeMatrices(const Skeleton& skeleton, int first, int count, WorldPose& pose);
// The 3x4 palette of the listed bones, one entry each (as many as both spans hold); an index outside
// the pose gives the identity.
void buildIndexedComposites3x4(const WorldPose& pose, std::span<const int> bones, std::span<Matrix3x4> out);
// The world matrix of one bone from a local pose, walking its chain to the root. With boneToSparse
// the local pose holds entries in sparse order (SparseBoneArray.h) and boneToSparse says where each
// bone's entry is; without it entry b is bone b. A chain entry the pose lacks counts as the identity.
[[nodiscard]] Matrix4x4 worldMatrixOfBone(const Skeleton& skeleton, int bone, const LocalPose& local,
                                          const Matrix4x4* offset, std::span<const int> boneToSparse = {});

}  // namespace os::model
