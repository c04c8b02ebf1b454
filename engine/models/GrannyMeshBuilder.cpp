/*
 * Turns the meshes of a kit model into interleaved vertex and index blocks in memory and hands
 * them to hardware buffers. Both entry points, one for skeleton sources and one for static meshes,
 * list their meshes as fill items, derive a kit layout from the vertex description and pass both
 * to one shared fill routine. That routine sums the counts first, since the totals decide the
 * index width and the block sizes, then walks the items with running cursors and uploads at the
 * end. Items hold plain pointers into the caller's ranges and records, so those containers must
 * keep their size until the fill returns.
 */
#include "engine/models/GrannyMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyStaticMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "os/model/Mesh.h"
#include "os/model/Model.h"

namespace engine {

namespace {

using os::model::MemberType;

// Indexed by slot number, so the order here must follow the order of the slots in
// VertexDescription; a swapped pair would make the kit write one member's data at another's
// offset.
constexpr const char* kMemberNames[VertexDescription::SlotCount] = {
    os::model::kPositionMember,
    os::model::kNormalMember,
    os::model::kDiffuseColorMember,
    os::model::kTextureCoordinates0Member,
    os::model::kTextureCoordinates1Member,
    "padding",
    os::model::kBoneWeightsMember,
    os::model::kBoneIndicesMember,
};

// The largest 32-bit int, so that the end member sorts behind every real element whatever its
// offset.
constexpr int kEndOffset = 2147483647;

// Kit member types of the same width and signedness; colours and weights of unsigned bytes and shorts
// are the normalised kinds, as the renderer reads them.
bool kitType(std::size_t slot, std::uint32_t type, MemberType& out) {
    // The slot decides as well as the type: a U8 colour goes to the kit as NormalUInt8, where 255
    // stands for 1.0, while U8 bone indices stay UInt8, so that bone 3 is still 3. Signed and
    // 32-bit types ignore the flag. For a type without a kit counterpart, F64 among them, the
    // result is false and `out` is left untouched.
    const bool normalized =
        slot == VertexDescription::Slot_Color || slot == VertexDescription::Slot_BoneWeights;
    switch (type) {
        case VertexDescription::DataType_I8:
            out = MemberType::Int8;
            return true;
        case VertexDescription::DataType_U8:
            out = normalized ? MemberType::NormalUInt8 : MemberType::UInt8;
            return true;
        case VertexDescription::DataType_I16:
            out = MemberType::Int16;
            return true;
        case VertexDescription::DataType_U16:
            out = normalized ? MemberType::NormalUInt16 : MemberType::UInt16;
            return true;
        case VertexDescription::DataType_I32:
            out = MemberType::Int32;
            return true;
        case VertexDescription::DataType_U32:
            out = MemberType::UInt32;
            return true;
        case VertexDescription::DataType_F32:
            out = MemberType::Real32;
            return true;
        default:
            return false;
    }
}

// Gives the stored number as it is, without scaling normalised types: a U8 of 255 reads as 255,
// not 1. A double holds each of these types exactly, 32-bit integers included. An unknown type
// reads as 0.
double readComponent(const std::uint8_t* at, std::uint32_t type) {
    // The argument serves just to pick the type T. The bytes are copied out instead of read
    // through a cast pointer, because an element's offset and the stride need not be multiples of
    // its alignment.
    const auto as = [at]<class T>(T /*tag*/) {
        T value{};
        std::memcpy(&value, at, sizeof value);
        return static_cast<double>(value);
    };
    switch (type) {
        case VertexDescription::DataType_I8:
            return as(std::int8_t{});
        case VertexDescription::DataType_U8:
            return as(std::uint8_t{});
        case VertexDescription::DataType_I16:
            return as(std::int16_t{});
        case VertexDescription::DataType_U16:
            return as(std::uint16_t{});
        case VertexDescription::DataType_I32:
            return as(std::int32_t{});
        case VertexDescription::DataType_U32:
            return as(std::uint32_t{});
        case VertexDescription::DataType_F32:
            return as(float{});
        case VertexDescription::DataType_F64:
            return as(double{});
        default:
            return 0;
    }
}

// The fourth colour component of every vertex made opaque, for the types whose opaque value is known.
void makeColorsOpaque(std::uint8_t* vertices, std::uint32_t count, const VertexDescription& description) {
    const std::optional<VertexDescription::Element> color =
        description.getElement(VertexDescription::Slot_Color);
    // With fewer components there is no fourth one to write, and the bytes behind the colour
    // belong to the next element or the next vertex.
    if (!color || color->count() != 4) {
        return;
    }
    const std::uint32_t stride = description.getStride();
    for (std::uint32_t v = 0; v < count; ++v) {
        std::uint8_t* at = vertices + static_cast<std::size_t>(v) * stride + color->offset();
        if (color->type() == VertexDescription::DataType_F32) {
            const float one = 1.0F;
            std::memcpy(at + 3 * sizeof(float), &one, sizeof one);
        } else if (color->type() == VertexDescription::DataType_U8) {
            at[3] = 255;
        }
    }
}

// Turns indices that count from a mesh's own first vertex into indices of the shared vertex block.
// If 24 vertices stand before the mesh, its index 5 becomes 29. The 2-byte sum cannot wrap for
// valid indices, as that width is chosen from the total of all meshes in the block.
void addVertexBase(std::uint8_t* indices, std::uint32_t count, int indexSize, std::uint32_t base) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* at = indices + static_cast<std::size_t>(i) * static_cast<std::size_t>(indexSize);
        if (indexSize == 2) {
            std::uint16_t index = 0;
            std::memcpy(&index, at, 2);
            index = static_cast<std::uint16_t>(index + base);
            std::memcpy(at, &index, 2);
        } else {
            std::uint32_t index = 0;
            std::memcpy(&index, at, 4);
            index += base;
            std::memcpy(at, &index, 4);
        }
    }
}

// The mesh's converted vertices and its indices as they are before the vertex base is added.
void keepCopy(MeshResource::SkinnableGeometry& copy, const std::uint8_t* vertices, std::uint32_t vertexCount,
              std::uint32_t stride, const std::uint8_t* indices, std::uint32_t indexCount, int indexSize) {
    // The bytes are duplicated because the source block is a local of the fill routine and is gone
    // after the upload. Indices are widened from 2 bytes where needed, so a reader of the copy
    // need not know the width used in the hardware buffer.
    copy.vertices.assign(vertices, vertices + static_cast<std::size_t>(vertexCount) * stride);
    copy.vertex_count = vertexCount;
    copy.indices.resize(indexCount);
    for (std::uint32_t i = 0; i < indexCount; ++i) {
        const std::uint8_t* at = indices + static_cast<std::size_t>(i) * static_cast<std::size_t>(indexSize);
        if (indexSize == 2) {
            std::uint16_t index = 0;
            std::memcpy(&index, at, 2);
            copy.indices[i] = index;
        } else {
            std::memcpy(&copy.indices[i], at, 4);
        }
    }
}

// Sums in 64 bits, so that many large meshes cannot wrap the count before the size limit is
// checked.
struct Totals {
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
};

// Negative counts are taken as zero and absent meshes add nothing. The fill loop clamps and skips
// in the same way; the two must stay in step, or its cursors would run past blocks sized from
// these totals.
Totals totalsOf(std::span<const GrannyMeshBuilder::FillItem> items) {
    Totals totals;
    for (const GrannyMeshBuilder::FillItem& item : items) {
        if (item.mesh != nullptr) {
            totals.vertices += static_cast<std::uint64_t>(std::max(item.mesh->vertexCount(), 0));
            totals.indices += static_cast<std::uint64_t>(std::max(item.mesh->indexCount(), 0));
        }
    }
    return totals;
}

// The width depends on the vertices of the whole pair, not of one mesh. With 65,535 vertices the
// highest index is 65,534 and 2 bytes do; from 65,536 on, 4 are used.
int indexSizeFor(std::uint64_t vertices) {
    return vertices < 65536 ? 2 : 4;
}

}  // namespace

const VertexDescription& GrannyMeshBuilder::staticLayout() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. Three floats take bytes 0 to 11 and two more take 12 to 19, which fills the
    // stride of 20 without gaps.
    static const VertexDescription layout = [] {
        VertexDescription description;
        description.setStride(20);
        description.setElement(VertexDescription::Slot_Vertex,
                               VertexDescription::Element::make(VertexDescription::DataType_F32, 3, 0));
        description.setElement(VertexDescription::Slot_TexCoord,
                               VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 12));
        return description;
    }();
    return layout;
}

// Each refusal leaves `layout` empty, so a caller never sees a half-made list. The stride is not
// part of the result and has to be passed to the kit separately.
bool GrannyMeshBuilder::makeKitVertexLayout(const VertexDescription& description,
                                            os::model::VertexLayout& layout) {
    layout.clear();
    if (!description.has(VertexDescription::Slot_Vertex)) {
        return false;
    }
    for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
        const std::optional<VertexDescription::Element> element = description.getElement(slot);
        if (!element) {
            continue;
        }
        os::model::LayoutMember member;
        if (!kitType(slot, element->type(), member.type)) {
            layout.clear();
            return false;
        }
        member.name = kMemberNames[slot];
        member.count = static_cast<int>(element->count());
        member.byte_offset = static_cast<int>(element->offset());
        layout.push_back(member);
    }
    // Pushed last and given the largest offset; the stable sort then keeps it last even against an
    // equal offset. Slot order need not be offset order, hence the sort: texture coordinates at 12
    // and a colour at 20 come out in that order although the colour has the lower slot.
    layout.push_back({MemberType::End, "", 0, kEndOffset});
    std::stable_sort(layout.begin(), layout.end(),
                     [](const os::model::LayoutMember& a, const os::model::LayoutMember& b) {
                         return a.byte_offset < b.byte_offset;
                     });
    return true;
}

// The fill routine and the bounds step through raw memory by stride and offset, so this check is
// what keeps the last vertex's elements inside the block. Two floats at offset 12 end at 20 and
// fit a stride of 20, but not one of 16.
bool GrannyMeshBuilder::layoutHoldsItsElements(const VertexDescription& description) {
    const std::uint32_t stride = description.getStride();
    if (stride == 0) {
        return false;
    }
    for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
        const std::optional<VertexDescription::Element> element = description.getElement(slot);
        if (element && (element->count() == 0 || VertexDescription::typeSize(element->type()) == 0 ||
                        element->offset() + element->size() > stride)) {
            return false;
        }
    }
    return true;
}

BoundingBox GrannyMeshBuilder::vertexBounds(const std::uint8_t* vertices, std::uint32_t count,
                                            const VertexDescription& description) {
    BoundingBox box;
    const std::optional<VertexDescription::Element> position =
        description.getElement(VertexDescription::Slot_Vertex);
    // Without positions or vertices the default box is returned as it is, before the step that
    // gives flat boxes depth.
    if (!position || count == 0) {
        return box;
    }
    const std::uint32_t stride = description.getStride();
    // Components past the third are ignored and absent ones count as 0, so a position of two
    // components gives a box that is flat in z.
    const std::uint32_t components = std::min(position->count(), 3U);
    const std::uint32_t size = VertexDescription::typeSize(position->type());
    for (std::uint32_t v = 0; v < count; ++v) {
        const std::uint8_t* at = vertices + static_cast<std::size_t>(v) * stride + position->offset();
        float point[3] = {0.0F, 0.0F, 0.0F};
        for (std::uint32_t c = 0; c < components; ++c) {
            point[c] =
                static_cast<float>(readComponent(at + static_cast<std::size_t>(c) * size, position->type()));
        }
        const Vector3<float> p{point[0], point[1], point[2]};
        // The first vertex starts the box. Growing a default box instead could pull in a point
        // that no vertex has.
        if (v == 0) {
            box = {p, p};
            continue;
        }
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    // A flat mesh still gets a box with depth, which culling and picking treat as a volume.
    if (std::abs(static_cast<double>(box.max.z) - static_cast<double>(box.min.z)) < 0.00001) {
        // Half the depth goes to each side, which keeps the box centred: a mesh lying at z 0 gets
        // a box from -0.000005 to 0.000005. Flatness in x or y is left alone.
        box.min.z -= 0.000005F;
        box.max.z += 0.000005F;
    }
    return box;
}

// The union, axis by axis: x ranges 0 to 2 and 1 to 5 give 0 to 5. Both boxes count in full, a
// default one included.
BoundingBox GrannyMeshBuilder::merged(const BoundingBox& a, const BoundingBox& b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

// Works in two passes: the totals fix index width and block sizes, then each mesh is converted at
// the cursors. Both refusals come before any range, copy or buffer is touched, so a result of 0
// leaves the caller's data as it was.
int GrannyMeshBuilder::fillMeshBuffers(std::span<const FillItem> items, const VertexDescription& description,
                                       const os::model::VertexLayout& kitLayout, MeshBufferPair& buffers,
                                       Storage storage, bool forMeshSource) {
    if (!layoutHoldsItsElements(description)) {
        dbg::print(
            "GrannyMeshBuilder::fillMeshBuffers - WARNING - a layout of stride %u does not hold its elements",
            description.getStride());
        return 0;
    }
    const std::uint32_t stride = description.getStride();
    const Totals totals = totalsOf(items);
    const int indexSize = indexSizeFor(totals.vertices);
    const std::uint64_t vertexBytes = totals.vertices * stride;
    const std::uint64_t indexBytes = totals.indices * static_cast<std::uint64_t>(indexSize);
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    // Upload sizes and the ranges' byte offsets are 32-bit, so larger blocks must be refused
    // before the casts below. At a stride of 20 the limit is 214,748,364 vertices.
    if (vertexBytes > kLimit || indexBytes > kLimit) {
        dbg::print(
            "GrannyMeshBuilder::fillMeshBuffers - WARNING - %llu vertices of %u bytes and %llu indices do "
            "not fit "
            "in a buffer",
            static_cast<unsigned long long>(totals.vertices), stride,
            static_cast<unsigned long long>(totals.indices));
        return 0;
    }
    // The vectors start zeroed, which is where the zeros come from when the kit cannot supply a
    // mesh's data.
    std::vector<std::uint8_t> vertices(static_cast<std::size_t>(vertexBytes));
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(indexBytes));

    // The units differ: vertexCursor counts bytes, vertexBase counts vertices and indexCursor
    // counts indices. After a first mesh of 24 vertices and 36 indices at stride 20 they stand at
    // 480, 24 and 36.
    std::size_t vertexCursor = 0;
    std::uint32_t vertexBase = 0;
    std::size_t indexCursor = 0;
    for (const FillItem& item : items) {
        // Emptied up front, so a copy left from an earlier build does not survive when the mesh is
        // absent or its indices cannot be read.
        if (item.copy != nullptr) {
            *item.copy = MeshResource::SkinnableGeometry{};
        }
        if (item.mesh == nullptr) {
            if (item.range != nullptr) {
                item.range->indexCount = 0;
                item.range->firstIndexOffset =
                    static_cast<std::uint32_t>(indexCursor * static_cast<std::size_t>(indexSize));
            }
            continue;
        }
        const os::model::Mesh& mesh = *item.mesh;
        const auto vertexCount = static_cast<std::uint32_t>(std::max(mesh.vertexCount(), 0));
        const auto indexCount = static_cast<std::uint32_t>(std::max(mesh.indexCount(), 0));
        std::uint8_t* const at = vertices.data() + vertexCursor;
        // A mesh whose data the kit no longer has leaves zeros: it still takes its place in the buffer.
        (void)mesh.copyVertices(kitLayout, stride, at, vertices.size() - vertexCursor);
        // Done before the copy is kept, so the copy carries the same scaled weights and opaque
        // colours as the hardware buffer.
        if (forMeshSource) {
            (void)os::model::normalizeBoneWeights(static_cast<int>(vertexCount), kitLayout, stride, at,
                                                  vertices.size() - vertexCursor);
            makeColorsOpaque(at, vertexCount, description);
        }
        const BoundingBox box = vertexBounds(at, vertexCount, description);
        std::uint8_t* const firstIndex = indices.data() + indexCursor * static_cast<std::size_t>(indexSize);
        // The order inside matters: the copy is kept first, with indices counting from the mesh's
        // own vertices, and the base is added afterwards. Swapped, the indices would point outside
        // the copy's vertex list for each mesh but the first.
        if (mesh.copyIndices(indexSize, firstIndex,
                             indices.size() - indexCursor * static_cast<std::size_t>(indexSize))) {
            if (item.copy != nullptr) {
                keepCopy(*item.copy, at, vertexCount, stride, firstIndex, indexCount, indexSize);
            }
            addVertexBase(firstIndex, indexCount, indexSize, vertexBase);
        }
        if (item.range != nullptr) {
            item.range->box = box;
            // An offset in bytes, not in indices: behind a mesh of 36 indices the next one starts
            // at 72 with 2-byte indices and at 144 with 4-byte ones.
            item.range->firstIndexOffset =
                static_cast<std::uint32_t>(indexCursor * static_cast<std::size_t>(indexSize));
            item.range->indexCount = indexCount;
        }
        // The cursors advance by the declared counts even when a copy failed, so later meshes land
        // where the totals reserved room for them.
        vertexCursor += static_cast<std::size_t>(vertexCount) * stride;
        vertexBase += vertexCount;
        indexCursor += indexCount;
    }

    const bool fresh = storage == Storage::Fresh;
    // Either buffer of the pair may be null and is then skipped; the index size is recorded in the
    // pair regardless.
    if (buffers.vertices != nullptr) {
        buffers.vertices->upload(vertices.data(), static_cast<std::uint32_t>(vertices.size()),
                                 HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Vertex, 0, fresh,
                                 fresh);
    }
    if (buffers.indices != nullptr) {
        buffers.indices->upload(indices.data(), static_cast<std::uint32_t>(indices.size()),
                                HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Index, 0, fresh,
                                fresh);
    }
    buffers.indexSize = indexSize;
    return indexSize;
}

// Sorts the skeleton model's meshes into a rigid and a deformable group and fills one pair of
// buffers for each. Records follow the order of `model.meshes`, so record i belongs to mesh i in
// whichever pair its data lands.
bool GrannyMeshBuilder::buildMeshSource(const SkeletonResource& skeleton, SkeletonMeshSource& source,
                                        const os::model::Model& kitModel,
                                        const VertexDescription& requested) {
    const GrannyModel& model = skeleton.getModel();
    // Every mesh has its record whatever happens below, so that each can have its proxy.
    source.getMeshRecords().resize(model.meshes.size());
    if (!layoutHoldsItsElements(requested)) {
        dbg::print(
            "GrannyMeshBuilder::buildMeshSource - WARNING - a layout of stride %u does not hold its elements",
            requested.getStride());
        return false;
    }
    VertexDescription rigidLayout = requested;
    rigidLayout.removeElement(VertexDescription::Slot_BoneWeights);
    rigidLayout.removeElement(VertexDescription::Slot_BoneIndices);
    os::model::VertexLayout rigidKitLayout;
    os::model::VertexLayout deformableKitLayout;
    // Both layouts are converted before anything is filled, so one refusal stops the whole build.
    // F64 bone weights, for example, pass in the rigid layout, which lacks them, but fail in the
    // deformable one.
    if (!makeKitVertexLayout(rigidLayout, rigidKitLayout) ||
        !makeKitVertexLayout(requested, deformableKitLayout)) {
        return false;
    }
    // The fixed-function renderer blends the bones itself and needs the vertices to do it; an absent
    // version reads as ES 2.0, as the material and buffer loaders read it.
    const bool keepCopies = iPhoneDeviceInfo::instance().getInt("opengl.version.major").value_or(2) <= 1;
    // The items of both groups point into the source's records, which were sized at the top and
    // must not be resized until the fills are done.
    std::vector<FillItem> rigid;
    std::vector<FillItem> deformable;
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const GrannyModel::MeshEntry& entry = model.meshes[i];
        SkeletonMeshSource::MeshRecord& record = source.getMeshRecords()[i];
        const bool isDeformable = (entry.flags & GrannyModel::Deformable) != 0;
        // A source can be built again, so a copy from an earlier build is dropped first; it comes
        // back below just for a deformable mesh whose vertices the renderer needs.
        record.skinnable.reset();
        MeshResource::SkinnableGeometry* copy = nullptr;
        if (isDeformable && keepCopies) {
            copy = &record.skinnable.emplace();
        }
        // findMesh may give null. The item is queued all the same, because the fill routine then
        // sets the record's index count to 0 and no stale range remains.
        const FillItem item{GrannyFileResource::findMesh(kitModel, entry), &record.range, copy};
        (isDeformable ? deformable : rigid).push_back(item);
    }
    // Checked before the buffers are ensured and the descriptions set, so a model without vertices
    // leaves both pairs alone.
    if (totalsOf(rigid).vertices + totalsOf(deformable).vertices == 0) {
        return false;
    }
    // A group without meshes is skipped, so its pair is neither ensured nor uploaded. The
    // description set on the source is the one its vertices are converted with; the two must match
    // for drawing to read them correctly.
    if (!rigid.empty()) {
        MeshBufferPair& pair = source.getRigidBuffers();
        (void)source.ensureBuffers(pair);
        source.setRigidVertexDescription(rigidLayout);
        (void)fillMeshBuffers(rigid, rigidLayout, rigidKitLayout, pair, Storage::Reuse, true);
    }
    if (!deformable.empty()) {
        MeshBufferPair& pair = source.getDeformableBuffers();
        (void)source.ensureBuffers(pair);
        source.setDeformableVertexDescription(requested);
        (void)fillMeshBuffers(deformable, requested, deformableKitLayout, pair, Storage::Reuse, true);
    }
    return true;
}

bool GrannyMeshBuilder::buildStaticMesh(GrannyStaticMeshResource& mesh, const os::model::Model& kitModel) {
    std::vector<FillItem> items;
    // Sized at once and not grown, because the items keep pointers to its elements. The ranges
    // serve just to collect the boxes and are dropped at the end; the static mesh is described by
    // one total index count.
    std::vector<MeshRange> ranges(kitModel.meshes.size());
    for (std::size_t i = 0; i < kitModel.meshes.size(); ++i) {
        items.push_back({kitModel.meshes[i], &ranges[i]});
    }
    const Totals totals = totalsOf(items);
    if (totals.vertices == 0 || totals.indices == 0) {
        return false;
    }
    os::model::VertexLayout kitLayout;
    if (!makeKitVertexLayout(staticLayout(), kitLayout)) {
        return false;
    }
    const int indexSize =
        fillMeshBuffers(items, staticLayout(), kitLayout, mesh.getBuffers(), Storage::Fresh, false);
    // Reached when the blocks would be too large. The mesh then keeps its previous description and
    // contents.
    if (indexSize == 0) {
        return false;
    }
    // front() is valid here: the totals above zero prove that the model has at least one mesh.
    BoundingBox box = ranges.front().box;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        box = merged(box, ranges[i].box);
    }
    mesh.setVertexDescription(staticLayout());
    // The cast loses nothing, since the fill routine has already refused index blocks whose byte
    // size passes 32 bits.
    mesh.setContents(static_cast<std::uint32_t>(totals.indices), indexSize, box);
    return true;
}

}  // namespace engine
