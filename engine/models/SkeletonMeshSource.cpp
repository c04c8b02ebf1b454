/*
 * Keeps the mesh records and the two shared buffer pairs of a skeleton's meshes, and hands out the
 * proxies that draw them. ensureBuffers supplies the pairs, and getMeshProxy makes a proxy on
 * demand and remembers it weakly in the mesh's record. Ownership runs from proxy to source to
 * buffers, so holding a proxy is enough to keep its data. The records must be in place before a
 * proxy is asked for.
 */
#include "engine/models/SkeletonMeshSource.h"

#include "engine/models/DeformableSkeletalMeshProxy.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyFileResumeToken.h"
#include "engine/models/RigidSkeletalMeshProxy.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::SkeletonMeshSource, engine::Resource, "engine::SkeletonMeshSource")

namespace engine {

SkeletonMeshSource::SkeletonMeshSource(ResourceLoader* loader) : Resource(loader) {}

SkeletonMeshSource::~SkeletonMeshSource() = default;

const SkeletonMeshSource::MeshRecord* SkeletonMeshSource::getMeshRecord(int meshIndex) const {
    if (meshIndex < 0 || static_cast<std::size_t>(meshIndex) >= m_meshes.size()) {
        return nullptr;
    }
    return &m_meshes[static_cast<std::size_t>(meshIndex)];
}

std::shared_ptr<SkeletonMeshResource> SkeletonMeshSource::getMeshProxy(int meshIndex) {
    // The index must fit both lists, as the model's entries and this source's records are filled
    // separately; while the records are still empty, every index gives null.
    if (m_skeleton == nullptr || meshIndex < 0 ||
        static_cast<std::size_t>(meshIndex) >= m_skeleton->getModel().meshes.size() ||
        static_cast<std::size_t>(meshIndex) >= m_meshes.size()) {
        return nullptr;
    }
    MeshRecord& record = m_meshes[static_cast<std::size_t>(meshIndex)];
    // While someone holds the mesh's proxy, all callers share that one; after the last holder lets
    // go, the lock fails and a new one is made below.
    if (std::shared_ptr<SkeletonMeshResource> proxy = record.proxy.lock()) {
        return proxy;
    }
    const std::shared_ptr<Resource> self = weak_from_this().lock();
    if (!self) {
        return nullptr;
    }
    const GrannyModel::MeshEntry& entry = m_skeleton->getModel().meshes[static_cast<std::size_t>(meshIndex)];
    std::shared_ptr<SkeletonMeshResource> proxy;
    if ((entry.flags & GrannyModel::Deformable) != 0) {
        proxy = std::make_shared<DeformableSkeletalMeshProxy>(getLoader());
        proxy->setVertexDescription(m_deformable_vertex_description);
    } else {
        proxy = std::make_shared<RigidSkeletalMeshProxy>(getLoader());
        proxy->setVertexDescription(m_rigid_vertex_description);
    }
    // The proxy owns the source, while the record refers back only weakly; a strong pointer there
    // would form a cycle and neither would be freed.
    proxy->addDependency(self);
    proxy->setSource(this, meshIndex);
    proxy->setMeshEntry(&entry);
    record.proxy = proxy;
    return proxy;
}

// Fills only the empty slots, so a second call keeps the existing buffers. If the index buffer
// can't be made, the vertex buffer stays in the pair and a later call tries only for the missing
// one.
bool SkeletonMeshSource::ensureBuffers(MeshBufferPair& pair) {
    for (HardwareMeshBuffer** slot : {&pair.vertices, &pair.indices}) {
        if (*slot != nullptr) {
            continue;
        }
        const std::shared_ptr<HardwareMeshBuffer> buffer = HardwareMeshBuffer::make(Resources::instance());
        if (!buffer) {
            return false;
        }
        // The pair stores plain pointers, so the dependency list has to take its share before the
        // local one ends with this pass of the loop.
        addDependency(buffer);
        *slot = buffer.get();
    }
    return true;
}

void SkeletonMeshSource::onSuspend() {
    if (m_skeleton != nullptr && m_skeleton->getFile() != nullptr) {
        m_resume_token = m_skeleton->getFile()->getResumeToken();
    }
}

void SkeletonMeshSource::onResume() {
    if (m_skeleton != nullptr) {
        // The shared pointer keeps the file alive until restoreResource has returned.
        if (const std::shared_ptr<GrannyFileResource> file = m_skeleton->getFileResource()) {
            file->restoreResource(this);
        }
    }
    m_resume_token.reset();
}

}  // namespace engine
