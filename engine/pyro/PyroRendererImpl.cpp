#include "engine/pyro/PyroRendererImpl.h"

#include <algorithm>
#include <utility>

#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/pyro/PyroMeshProxy.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/TextureResource.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/IPyroParticleLibrary.h"

KR_CLASS_IMPL(engine::pyro::PyroRendererImpl, engine::pyro::PyroRenderer, "engine::pyro::PyroRendererImpl")

namespace engine::pyro {

PyroRendererImpl::PyroRendererImpl(const std::shared_ptr<PyroLibraryResourceImpl>& library,
                                   std::shared_ptr<HardwareMeshBuffer> vertices)
    : m_library(library.get()), m_vertex_buffer(std::move(vertices)) {
    addDependency(library);
    addDependency(m_vertex_buffer);
}

PyroRendererImpl::~PyroRendererImpl() = default;

std::pair<const PyroBatch*, std::size_t> PyroRendererImpl::getBatches() const {
    if (m_batches.empty()) {
        return {nullptr, 0};
    }
    return {m_batches.data(), m_batches.size()};
}

void PyroRendererImpl::drawEmitters(PyroDrawItem* items, std::size_t count, const Matrix4& /*view*/) {
    m_batches.clear();
    m_visible.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const PyroParticles::IPyroParticleEmitter* const kit =
            items[i].emitter != nullptr ? items[i].emitter->getKitEmitter() : nullptr;
        if (kit != nullptr && kit->getLiveParticleCount() > 0) {
            m_visible.push_back(items[i]);
        }
    }
    if (m_visible.empty()) {
        return;
    }
    std::sort(m_visible.begin(), m_visible.end(), [](const PyroDrawItem& a, const PyroDrawItem& b) {
        if (a.order_key != b.order_key) {
            return a.order_key > b.order_key;
        }
        return a.depth < b.depth;
    });

    m_library->beginDrawing(m_batches, m_vertex_buffer, m_meshes);
    PyroParticles::IPyroParticleLibrary& kitLibrary = m_library->getKitLibrary();
    kitLibrary.beginFrame();
    const std::uint32_t capacity = kitLibrary.getMaxParticlesPerPass();
    std::uint32_t used = 0;
    for (const PyroDrawItem& item : m_visible) {
        if (used >= capacity) {
            break;
        }
        if (item.emitter->getColor().a <= 0.0F) {
            continue;
        }
        PyroParticles::IPyroParticleEmitter* const kit = item.emitter->getKitEmitter();
        m_library->setCurrentItem(&item);
        m_batches.emplace_back();
        used += kit->draw(std::min(kit->getLiveParticleCount(), capacity - used), 0);
    }
    std::erase_if(m_batches, [](const PyroBatch& batch) { return !batch.texture || !batch.mesh; });
    if (m_vertex_buffer) {
        const std::vector<std::uint8_t>& memory = m_library->getVertexMemory();
        m_vertex_buffer->upload(memory.data(), static_cast<std::uint32_t>(memory.size()),
                                HardwareMeshBuffer::Usage_Stream, HardwareMeshBuffer::Kind_Vertex, 0, true,
                                false);
    }
    m_library->endDrawing();
}

}  // namespace engine::pyro
