/*
 * Folds runs of queue entries into shared vertex and index streams. A run is vetted first:
 * streamLayoutFor settles whether a mesh layout can be merged and how, while programReads,
 * isAffine and drawAlike test the program, the matrices and the entries. record relies on those
 * answers without repeating them. It makes one VertexPlan for the run, cuts the run where 16-bit
 * indices end, and for each piece reserves stream space, writes vertices and shifted indices, then
 * pushes the draw. Nothing is kept between calls.
 */
#include "engine/renderer/MergedDrawWriter.h"

#include <algorithm>
#include <cstring>
#include <variant>
#include <vector>

#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLGPUProgramResource.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/MeshResource.h"

namespace engine::renderer {

namespace {

using Element = VertexDescription::Element;

constexpr std::uint32_t kPositionBytes = 3 * sizeof(float);
constexpr std::uint32_t kColorBytes = 4 * sizeof(float);
// The elements copied as they are, in the order the merged layout holds them.
constexpr std::size_t kCopiedSlots[] = {VertexDescription::Slot_TexCoord, VertexDescription::Slot_TexCoord2,
                                        VertexDescription::Slot_PointSize};

// Rounds up to a multiple of 4: 12 stays 12, 18 becomes 20.
std::uint32_t aligned(std::uint32_t offset) {
    return (offset + 3U) & ~3U;
}

// Two texture objects count as one when they share the GL name, wrap, filter and transform, so
// separate instances of one GL texture can still merge. A texture against null differs; two nulls
// match.
bool sameTexture(TextureResource* a, TextureResource* b) {
    if (a == b) {
        return true;
    }
    const OpenGLTextureInstance* const x =
        a == nullptr ? nullptr : casting::fast_cast<OpenGLTextureInstance>(a);
    const OpenGLTextureInstance* const y =
        b == nullptr ? nullptr : casting::fast_cast<OpenGLTextureInstance>(b);
    if (x == nullptr || y == nullptr || x->getGLName() != y->getGLName() || x->getWrap() != y->getWrap() ||
        x->getFilter() != y->getFilter() || x->hasTransform() != y->hasTransform()) {
        return false;
    }
    // Both sides agree on having a transform by now, so the matrices are compared only when there
    // is one.
    return !x->hasTransform() || x->getEffectiveTransform() == y->getEffectiveTransform();
}

// Where each piece of a source vertex goes in a merged one.
struct VertexPlan {
    // Offsets and sizes are in bytes and are looked up once per run, so the vertex loop needs no
    // element lookups. The merged position has no field because it sits at byte 0.
    std::uint32_t source_stride = 0;
    std::uint32_t position_offset = 0;
    std::uint32_t position_count = 0;
    bool has_color = false;
    bool byte_color = false;
    std::uint32_t color_offset = 0;
    struct Copy {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        std::uint32_t bytes = 0;
    };
    Copy copies[std::size(kCopiedSlots)] = {};
    std::size_t copy_count = 0;
    std::uint32_t stream_stride = 0;
    std::uint32_t stream_color_offset = 0;
};

// Both layouts must come from a successful streamLayoutFor: the source position and the stream
// colour are dereferenced unchecked.
VertexPlan planFor(const VertexDescription& source, const VertexDescription& stream) {
    VertexPlan plan;
    plan.source_stride = source.getStride();
    const Element position = *source.getElement(VertexDescription::Slot_Vertex);
    plan.position_offset = position.offset();
    plan.position_count = position.count();
    if (const auto color = source.getElement(VertexDescription::Slot_Color)) {
        plan.has_color = true;
        plan.byte_color = color->type() == VertexDescription::DataType_U8;
        plan.color_offset = color->offset();
    }
    for (const std::size_t slot : kCopiedSlots) {
        const auto from = source.getElement(slot);
        const auto to = stream.getElement(slot);
        // The stream lacks texture coordinates for untextured draws, so a slot found only in the
        // source is skipped.
        if (from && to) {
            plan.copies[plan.copy_count++] = {from->offset(), to->offset(), from->size()};
        }
    }
    plan.stream_stride = stream.getStride();
    plan.stream_color_offset = stream.getElement(VertexDescription::Slot_Color)->offset();
    return plan;
}

// `out` must have room for vertex_count times the stream stride. Attributes go through memcpy
// because byte offsets promise no float alignment.
void writeVertices(const VertexPlan& plan, const RenderQueueEntry& entry,
                   const MeshResource::MergeableGeometry& geometry, std::uint8_t* out) {
    const float* const m = entry.model_view.m;
    const Color<float>& tint = entry.color;
    const std::uint8_t* in = geometry.vertices.data();
    for (std::uint32_t v = 0; v < geometry.vertex_count;
         ++v, in += plan.source_stride, out += plan.stream_stride) {
        // A two-float position keeps z at 0.
        float p[3] = {0.0F, 0.0F, 0.0F};
        std::memcpy(p, in + plan.position_offset, plan.position_count * sizeof(float));
        // The matrix is row-major, with the translation in m[3], m[7] and m[11]. No w is computed
        // or divided by, which is why callers need isAffine to hold.
        const float moved[3] = {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
                                m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
                                m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
        std::memcpy(out, moved, sizeof moved);
        for (std::size_t c = 0; c < plan.copy_count; ++c) {
            std::memcpy(out + plan.copies[c].to, in + plan.copies[c].from, plan.copies[c].bytes);
        }
        float color[4] = {tint.r, tint.g, tint.b, tint.a};
        // A mesh colour multiplies the entry's colour: byte 128 becomes about 0.502, and with a
        // tint of 0.5 the vertex gets about 0.251. Without a mesh colour the tint is written
        // alone.
        if (plan.has_color) [[unlikely]] {
            float own[4] = {};
            if (plan.byte_color) {
                for (int i = 0; i < 4; ++i) {
                    own[i] =
                        static_cast<float>(in[plan.color_offset + static_cast<std::uint32_t>(i)]) / 255.0F;
                }
            } else {
                std::memcpy(own, in + plan.color_offset, sizeof own);
            }
            for (int i = 0; i < 4; ++i) {
                color[i] *= own[i];
            }
        }
        std::memcpy(out + plan.stream_color_offset, color, sizeof color);
    }
}

}  // namespace

// Bones are refused because writeVertices moves a whole mesh by one matrix, while skinned vertices
// each need their own blend.
std::optional<VertexDescription> MergedDrawWriter::streamLayoutFor(const VertexDescription& source,
                                                                   bool textured) {
    const std::optional<Element> position = source.getElement(VertexDescription::Slot_Vertex);
    if (!position || position->type() != VertexDescription::DataType_F32 || position->count() < 2 ||
        position->count() > 3 || source.has(VertexDescription::Slot_BoneWeights) ||
        source.has(VertexDescription::Slot_BoneIndices)) {
        return std::nullopt;
    }
    if (const auto color = source.getElement(VertexDescription::Slot_Color)) {
        const bool floats = color->type() == VertexDescription::DataType_F32;
        if (color->count() != 4 || (!floats && color->type() != VertexDescription::DataType_U8)) {
            return std::nullopt;
        }
    }
    VertexDescription stream;
    stream.setElement(VertexDescription::Slot_Vertex, Element::make(VertexDescription::DataType_F32, 3, 0));
    std::uint32_t offset = kPositionBytes;
    for (const std::size_t slot : kCopiedSlots) {
        const bool texCoord =
            slot == VertexDescription::Slot_TexCoord || slot == VertexDescription::Slot_TexCoord2;
        // Only texture coordinates depend on `textured`; the point size is kept either way.
        if (const auto element = source.getElement(slot); element && (textured || !texCoord)) {
            stream.setElement(slot, Element::make(static_cast<VertexDescription::DataType>(element->type()),
                                                  element->count(), offset));
            // An element of three shorts at byte 12 ends at 18, so the next one starts at 20.
            offset = aligned(offset + element->size());
        }
    }
    // The colour is there even when the source has none, since it carries each entry's tint. A
    // source with a float position, two-float texture coordinates and byte colours gives position
    // at 0, texture coordinates at 12, colour at 20 and a stride of 36.
    stream.setElement(VertexDescription::Slot_Color,
                      Element::make(VertexDescription::DataType_F32, 4, offset));
    stream.setStride(offset + kColorBytes);
    return stream;
}

// Semantics count from 1 and slots from 0, so semantic 1 looks up slot 0 and a semantic below 1
// fails. An attribute without a location is not read by the program and cannot rule it out.
bool MergedDrawWriter::programReads(const OpenGLGPUProgramResource& program,
                                    const VertexDescription& stream) {
    return std::all_of(
        program.getAttributes().begin(), program.getAttributes().end(), [&](const auto& attribute) {
            return attribute.location == OpenGLGPUProgramResource::kNoLocation ||
                   (attribute.semantic >= 1 && stream.has(static_cast<std::size_t>(attribute.semantic - 1)));
        });
}

// The comparison is exact: a bottom row off by a rounding error is refused.
bool MergedDrawWriter::isAffine(const Matrix4& m) {
    return m.m[12] == 0.0F && m.m[13] == 0.0F && m.m[14] == 0.0F && m.m[15] == 1.0F;
}

namespace {

// Values are matched by position, so the same values in another order count as different.
bool sameValues(const std::vector<ShaderConstantValue>& a, const std::vector<ShaderConstantValue>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Arrays, the built-in materials' bone matrices, are mostly empty on both sides.
        const auto* const x = std::get_if<ShaderConstantArray>(&a[i]);
        const auto* const y = std::get_if<ShaderConstantArray>(&b[i]);
        // Two arrays compare by their elements; any other pair uses the variant's comparison, in
        // which different held types are unequal.
        if (x != nullptr && y != nullptr ? x->elements != y->elements : a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Only b's mesh is tested for null and for merged geometry, and only when the meshes differ, so
// `a` must be an entry already known to qualify.
bool MergedDrawWriter::drawAlike(const RenderQueueEntry& a, const RenderQueueEntry& b) {
    if (a.mesh != b.mesh) {
        // The hash turns most mismatches away cheaply; the full comparison follows because
        // different layouts can share a hash.
        if (b.mesh == nullptr || b.mesh->getMergeableGeometry() == nullptr ||
            a.mesh->getVertexDescriptionHash() != b.mesh->getVertexDescriptionHash() ||
            !(a.mesh->getVertexDescription() == b.mesh->getVertexDescription())) {
            return false;
        }
    }
    if (a.binding == b.binding) {
        return true;
    }
    // The cast is unchecked, so both entries must carry bindings of this type.
    const auto* const x = static_cast<const OpenGLShaderMaterialBinding*>(a.binding);
    const auto* const y = static_cast<const OpenGLShaderMaterialBinding*>(b.binding);
    // Two bindings of one material that both hold its defaults need no value comparison; otherwise
    // the values decide, even across materials.
    return x != nullptr && y != nullptr && sameTexture(x->textureAt(0), y->textureAt(0)) &&
           sameTexture(x->textureAt(1), y->textureAt(1)) &&
           ((x->holdsDefaults() && y->holdsDefaults() && x->getMaterial() == y->getMaterial()) ||
            sameValues(x->getValues(), y->getValues()));
}

void MergedDrawWriter::record(RenderBatch& batch, const VertexDescription& stream,
                              std::span<RenderQueueEntry* const> entries) {
    if (entries.empty()) {
        return;
    }
    // The first entry's layout stands for the whole run, so a mesh laid out differently would be
    // read at wrong offsets.
    const VertexPlan plan = planFor(entries.front()->mesh->getVertexDescription(), stream);
    std::size_t next = 0;
    while (next < entries.size()) {
        // As many entries as 16-bit indices can reach, at least one.
        std::size_t end = next;
        std::uint32_t vertices = 0;
        std::uint32_t indices = 0;
        while (end < entries.size()) {
            const MeshResource::MergeableGeometry& geometry = *entries[end]->mesh->getMergeableGeometry();
            // Meshes of 40000, 20000 and 10000 vertices give a draw of 60000 and then one of
            // 10000, as 70000 passes the limit. Exactly 65536 fits, the last index being 65535.
            // The first mesh is taken unconditionally so that each round advances.
            if (end != next && vertices + geometry.vertex_count > kMaxVerticesPerDraw) {
                break;
            }
            vertices += geometry.vertex_count;
            indices += static_cast<std::uint32_t>(geometry.indices.size());
            ++end;
        }
        DrawStreamedCommand draw;
        draw.primitive = MeshResource::TriangleList;
        draw.vertex_bytes = vertices * plan.stream_stride;
        draw.index_count = indices;
        // appendStream fills in the draw's offsets. The vertex pointer is used after the index
        // append, so that append must not move the vertex stream.
        std::uint8_t* vertexOut =
            batch.appendStream(RenderBatch::Stream::Vertices, draw.vertex_bytes, draw.vertex_offset);
        std::uint8_t* const indexBytes = batch.appendStream(
            RenderBatch::Stream::Indices, static_cast<std::size_t>(indices) * 2, draw.index_offset);
        // A refused stream ends the run here: draws already pushed stay, and the remaining entries
        // are not recorded.
        if (vertexOut == nullptr || indexBytes == nullptr) {
            return;
        }
        std::uint8_t* indexOut = indexBytes;
        std::uint32_t base = 0;
        for (std::size_t i = next; i < end; ++i) {
            const MeshResource::MergeableGeometry& geometry = *entries[i]->mesh->getMergeableGeometry();
            writeVertices(plan, *entries[i], geometry, vertexOut);
            vertexOut += static_cast<std::size_t>(geometry.vertex_count) * plan.stream_stride;
            for (const std::uint16_t index : geometry.indices) {
                // Each mesh numbers its vertices from 0, so its indices shift by the vertices
                // before it in this draw: after a 40-vertex mesh, index 5 becomes 45.
                const auto moved = static_cast<std::uint16_t>(base + index);
                std::memcpy(indexOut, &moved, sizeof moved);
                indexOut += sizeof moved;
            }
            // The base grows only after the mesh's own indices are written, and restarts at 0 for
            // each draw.
            base += geometry.vertex_count;
        }
        (void)batch.push(draw);
        next = end;
    }
}

}  // namespace engine::renderer
