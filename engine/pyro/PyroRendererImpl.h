#pragma once
// The library's renderer. A pass sorts the items that have live particles by order key (larger
// first) and depth (nearer first), has the kit draw them, at most the kit's particles per pass in
// all, into the library's vertex memory, keeps the batches that got both a texture and a mesh, and
// uploads the whole memory at once into its own vertex buffer, which every batch's mesh draws from.

#include <memory>
#include <vector>

#include "engine/pyro/PyroBatch.h"
#include "engine/pyro/PyroRenderer.h"

namespace engine {
class HardwareMeshBuffer;
}

namespace engine::pyro {

class PyroLibraryResourceImpl;
class PyroMeshProxy;

class PyroRendererImpl final : public PyroRenderer {
    KR_CLASS(PyroRendererImpl, PyroRenderer)

    // `library` and `vertices` are kept among the dependencies.
    PyroRendererImpl(const std::shared_ptr<PyroLibraryResourceImpl>& library,
                     std::shared_ptr<HardwareMeshBuffer> vertices);
    ~PyroRendererImpl() override;

    [[nodiscard]] std::pair<const PyroBatch*, std::size_t> getBatches() const override;
    void drawEmitters(PyroDrawItem* items, std::size_t count, const Matrix4& view) override;

    [[nodiscard]] const std::shared_ptr<HardwareMeshBuffer>& getVertexBuffer() const {
        return m_vertex_buffer;
    }

private:
    PyroLibraryResourceImpl* m_library;
    std::shared_ptr<HardwareMeshBuffer> m_vertex_buffer;
    std::vector<PyroBatch> m_batches;
    // Every mesh proxy the passes have made, reused by later passes once no batch holds them.
    std::vector<std::shared_ptr<PyroMeshProxy>> m_meshes;
    std::vector<PyroDrawItem> m_visible;
};

}  // namespace engine::pyro
