/*
 * Turns one model record into shared mesh sources, one per vertex layout, and a rest pose made on
 * demand. getMeshSource looks for a living source of an equal layout, and otherwise makes one, has
 * the file fill it and caches it weakly. The resource must be owned by a shared pointer before a
 * source can be made, and setFile must come before that, or the source is left unfilled. On
 * suspend it takes a token from the file, and on resume it has the file restore it before letting
 * the token go.
 */
#include "engine/models/SkeletonResource.h"

#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyFileResumeToken.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/resources/Resources.h"
#include "os/model/LocalPose.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"

KR_CLASS_IMPL(engine::SkeletonResource, engine::Resource, "engine::SkeletonResource")

namespace engine {

const VertexDescription& SkeletonResource::defaultVertexDescription() {
    // Built once, at the first call. The offsets follow from the sizes: 3 floats end at 12, 2 more
    // at 20, two 16-bit weights at 24 and two 16-bit indices at 28, which is the stride.
    static const VertexDescription layout = [] {
        VertexDescription description;
        description.setStride(28);
        description.setElement(VertexDescription::Slot_Vertex,
                               VertexDescription::Element::make(VertexDescription::DataType_F32, 3, 0));
        description.setElement(VertexDescription::Slot_TexCoord,
                               VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 12));
        description.setElement(VertexDescription::Slot_BoneWeights,
                               VertexDescription::Element::make(VertexDescription::DataType_U16, 2, 20));
        description.setElement(VertexDescription::Slot_BoneIndices,
                               VertexDescription::Element::make(VertexDescription::DataType_U16, 2, 24));
        return description;
    }();
    return layout;
}

SkeletonResource::SkeletonResource(const GrannyModel& model, ResourceLoader* loader)
    : Resource(loader), m_model(model) {}

// A living mesh source holds this resource as a dependency, so every cache entry has expired by now and
// there is no source left to unload.
SkeletonResource::~SkeletonResource() = default;

std::shared_ptr<GrannyFileResource> SkeletonResource::getFileResource() const {
    if (m_file == nullptr) {
        return nullptr;
    }
    // Gives null if no shared pointer owns the file. The cast is needed because the weak pointer
    // is of the base type.
    return std::static_pointer_cast<GrannyFileResource>(m_file->weak_from_this().lock());
}

std::shared_ptr<SkeletonMeshSource> SkeletonResource::getMeshSource(const VertexDescription& layout) {
    MeshSourceEntry* cached = nullptr;
    for (MeshSourceEntry& entry : m_mesh_sources) {
        if (entry.layout == layout) {
            cached = &entry;
            break;
        }
    }
    // An expired entry is remembered rather than removed, so that its place can be used again
    // below.
    if (cached != nullptr) {
        if (std::shared_ptr<SkeletonMeshSource> source = cached->source.lock()) {
            return source;
        }
    }
    if (m_model.meshes.empty()) {
        return nullptr;
    }
    // The new source must own this resource, which takes a shared pointer to it; an instance on
    // the stack, for example, gets null.
    const std::shared_ptr<Resource> self = weak_from_this().lock();
    if (!self) {
        return nullptr;
    }
    auto source = std::make_shared<SkeletonMeshSource>(getLoader());
    // Added before the plain pointer is set, so the source's skeleton pointer stays valid as long
    // as the source lives.
    source->addDependency(self);
    source->setSkeleton(this);
    source->setVertexDescription(layout);
    if (m_file != nullptr) {
        (void)m_file->buildMeshSource(*this, *source, layout);
        // Runs after each build while the flag is set, including a rebuild for an expired layout,
        // and only once buildMeshSource has returned.
        if (m_release_file_mesh_data) {
            m_file->modelMeshesBuilt(m_model);
        }
    }
    Resources::instance().addInstance(source);
    // Asking for layouts A, B and, after A's source has died, A again leaves two entries, with A
    // still first.
    if (cached != nullptr) {
        cached->source = source;
    } else {
        m_mesh_sources.push_back({layout, source});
    }
    return source;
}

void SkeletonResource::ensureRestWorldPose(os::model::LocalPose* scratch) {
    // Once made, the pose is kept, so later calls return here and leave the scratch pose
    // untouched.
    if (m_rest_world_pose || m_model.model == nullptr) {
        return;
    }
    const int bones = boneCount();
    m_rest_world_pose = std::make_unique<os::model::WorldPose>(bones);
    std::unique_ptr<os::model::LocalPose> temporary;
    os::model::LocalPose* local = scratch;
    // A scratch pose of 40 bones can't serve a skeleton of 60, so a temporary one of 60 is made;
    // one of 80 is used as it is. What a scratch pose held before may be overwritten.
    if (local == nullptr || local->boneCount() < bones) {
        temporary = std::make_unique<os::model::LocalPose>(bones);
        local = temporary.get();
    }
    // An instance without controls samples the rest pose.
    const os::model::ModelInstance instance(*m_model.model);
    instance.sampleAnimationsAccelerated(bones, nullptr, *local, *m_rest_world_pose);
}

void SkeletonResource::onSuspend() {
    if (m_file != nullptr) {
        m_resume_token = m_file->getResumeToken();
    }
}

void SkeletonResource::onResume() {
    if (m_file != nullptr) {
        m_file->restoreResource(this);
    }
    // The token outlasts the restore, as its share is given up only here.
    m_resume_token.reset();
}

}  // namespace engine
