/*
 * Obtains mesh buffers through the resource manager, so callers need not know the renderer's
 * class.
 */
#include "engine/resources/HardwareMeshBuffer.h"

#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::HardwareMeshBuffer, engine::Resource, "engine::HardwareMeshBuffer")

namespace engine {

const URI& HardwareMeshBuffer::builtinURI() {
    // Built on the first call, so static initialisers elsewhere may use it.
    static const URI uri("builtin", "hardware_mesh_buffer");
    return uri;
}

std::shared_ptr<HardwareMeshBuffer> HardwareMeshBuffer::make(Resources& resources) {
    return resources.get<HardwareMeshBuffer>(builtinURI());
}

HardwareMeshBuffer::~HardwareMeshBuffer() = default;

}  // namespace engine
