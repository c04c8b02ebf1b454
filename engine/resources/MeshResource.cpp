#include "engine/resources/MeshResource.h"

#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::MeshResource, engine::Resource, "engine::MeshResource")

namespace engine {

const URI& MeshResource::builtinCube() {
    static const URI uri("builtin", "unit_cube_mesh");
    return uri;
}

MeshResource::~MeshResource() = default;

void MeshResource::setVertexDescription(const VertexDescription& description) {
    m_vertex_description = description;
    m_vertex_description_hash = description.hash();
}

HardwareMeshBuffer* MeshResource::ensureBuffer(HardwareMeshBuffer*& slot) {
    if (slot == nullptr) {
        if (const std::shared_ptr<HardwareMeshBuffer> buffer =
                HardwareMeshBuffer::make(Resources::instance())) {
            addDependency(buffer);
            slot = buffer.get();
        }
    }
    return slot;
}

}  // namespace engine
