#pragma once
// Puts the meshes of a model file into hardware mesh buffers: the kit converts each mesh's vertices
// into the requested layout straight into one block per pair of buffers, its indices follow raised by
// the vertices before it, and both blocks are uploaded at once.
//
// Three forms are built: a skeleton mesh source (rigid meshes in the layout without bone elements,
// deformable ones in the layout as asked for, weights normalised to one), the static mesh of a model
// and static batches (both in the static layout, positions and texture coordinates). Indices take 2
// bytes when the pair holds fewer than 65,536 vertices, else 4.
//
// A mesh of the record whose kit mesh the builder is not given (a file read again that lacks it) keeps
// an empty range and draws nothing; a layout that cannot hold its own elements, or buffers that would
// pass 4 GiB, are refused with a message.

#include <cstdint>
#include <span>

#include "engine/models/MeshBufferPair.h"
#include "engine/models/MeshRange.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/VertexDescription.h"
#include "os/model/VertexLayout.h"

namespace os::model {
struct Mesh;
struct Model;
}  // namespace os::model

namespace engine {

class GrannyStaticMeshResource;
class SkeletonMeshSource;
class SkeletonResource;

class GrannyMeshBuilder {
public:
    // Stride 20: vertex f32 x 3 at 0, tex_coord f32 x 2 at 12.
    [[nodiscard]] static const VertexDescription& staticLayout();

    // The kit layout of a description: a member per present element in slot order, with the slot's
    // member name ("Position", "Normal", "DiffuseColor0", "TextureCoordinates0", "TextureCoordinates1",
    // "padding", "BoneWeights", "BoneIndices"), then the end member, sorted by byte offset. False
    // without a vertex element or with an f64 element.
    [[nodiscard]] static bool makeKitVertexLayout(const VertexDescription& description,
                                                  os::model::VertexLayout& layout);

    // Stride above 0, and every element of a known type, at least one component and inside the stride.
    [[nodiscard]] static bool layoutHoldsItsElements(const VertexDescription& description);

    // One mesh to fill, where its range goes (null: nowhere) and where a copy of its converted
    // vertices and its own indices goes (null: nowhere; emptied for a mesh the kit lacks).
    struct FillItem {
        const os::model::Mesh* mesh = nullptr;
        MeshRange* range = nullptr;
        MeshResource::SkinnableGeometry* copy = nullptr;
    };
    enum class Storage { Reuse, Fresh };
    // Converts the meshes one after the other into one vertex and one index block and uploads them;
    // for a mesh source it also scales each vertex's bone weights to a sum of one and makes a colour of
    // four components opaque. Gives the index size used, 0 when nothing could be filled.
    [[nodiscard]] static int fillMeshBuffers(std::span<const FillItem> items,
                                             const VertexDescription& description,
                                             const os::model::VertexLayout& kitLayout,
                                             MeshBufferPair& buffers, Storage storage, bool forMeshSource);

    // The mesh-source builder: the source's records and both pairs of buffers, for the requested layout,
    // from `kitModel` (the skeleton's model as found in the file it is read from), and the deformable
    // meshes' copies while the device's OpenGL version calls for the fixed-function renderer. False
    // when the model has no vertex or a layout is refused.
    [[nodiscard]] static bool buildMeshSource(const SkeletonResource& skeleton, SkeletonMeshSource& source,
                                              const os::model::Model& kitModel,
                                              const VertexDescription& requested);
    // The static mesh builder: every mesh of `kitModel` into the mesh's buffers, its box the union of
    // theirs. False when the model has no vertex or no index.
    [[nodiscard]] static bool buildStaticMesh(GrannyStaticMeshResource& mesh,
                                              const os::model::Model& kitModel);

    // The box of `count` vertices of the layout; flat boxes get a hundred-thousandth of depth.
    [[nodiscard]] static BoundingBox vertexBounds(const std::uint8_t* vertices, std::uint32_t count,
                                                  const VertexDescription& description);
    [[nodiscard]] static BoundingBox merged(const BoundingBox& a, const BoundingBox& b);
};

}  // namespace engine
