#pragma once
// One model of a model file, seen as a skeleton with its meshes and animations: what skeleton
// components are built on. It keeps its own copy of the file's model record (with mesh bindings of its
// own), the model's rest pose in world form once someone needs it, and one mesh source per vertex
// layout that drawing code asked for.
//
// Only its file resource makes it (GrannyFileResource::getSkeletonResource), which it keeps alive as a
// dependency; the file holds it only weakly. Mesh sources are cached weakly too: a layout nobody draws
// with any more is built again on the next request, in the same cache entry.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "engine/models/GrannyModel.h"
#include "engine/resources/Resource.h"
#include "engine/resources/VertexDescription.h"

namespace os::model {
class LocalPose;
class WorldPose;
}  // namespace os::model

namespace engine {

class GrannyFileResource;
class GrannyFileResumeToken;
class SkeletonMeshSource;

class SkeletonResource : public Resource {
    KR_CLASS(SkeletonResource, Resource)

    // The layout skeleton drawing asks for unless told otherwise: vertex f32 x 3 at 0, tex_coord f32 x 2
    // at 12, bone_weights u16 x 2 at 20, bone_indices u16 x 2 at 24; stride 28. Drawing code copies it.
    [[nodiscard]] static const VertexDescription& defaultVertexDescription();

    // Copies the record (its mesh bindings are made anew); the rest pose is made on first need.
    SkeletonResource(const GrannyModel& model, ResourceLoader* loader);
    // Drops the rest pose and every mesh source still cached.
    ~SkeletonResource() override;

    // The file this model belongs to; null only for a resource that was never given one.
    [[nodiscard]] std::shared_ptr<GrannyFileResource> getFileResource() const;
    [[nodiscard]] GrannyFileResource* getFile() const { return m_file; }
    // The file resource calls it once, after adding itself as a dependency.
    void setFile(GrannyFileResource* file) { m_file = file; }
    // The URI the file was read from, which the resource is known by.
    void setResourceUri(URI uri) { setURI(std::move(uri)); }

    [[nodiscard]] const GrannyModel& getModel() const { return m_model; }
    [[nodiscard]] int boneCount() const { return m_model.boneCount(); }

    // The vertex and index data of every mesh of the model laid out for `layout`, shared by all who ask
    // for an equal layout while one of them holds it. Empty for a model without meshes.
    [[nodiscard]] std::shared_ptr<SkeletonMeshSource> getMeshSource(const VertexDescription& layout);
    // The number of layouts ever asked for (live or not), in the order they were first asked for.
    [[nodiscard]] std::size_t meshSourceCacheSize() const { return m_mesh_sources.size(); }

    // Makes the rest pose when it is missing; `scratch` serves as the local pose to sample through when
    // it holds at least the skeleton's bones, else a temporary one is made and freed.
    void ensureRestWorldPose(os::model::LocalPose* scratch);
    // Null until ensureRestWorldPose made it.
    [[nodiscard]] const os::model::WorldPose* getRestWorldPose() const { return m_rest_world_pose.get(); }

    // When set (as it is from the start) the first mesh source built tells the file that this model's
    // meshes are on the GPU, so that the file may free its mesh data.
    void setReleaseFileMeshData(bool release) { m_release_file_mesh_data = release; }
    [[nodiscard]] bool getReleaseFileMeshData() const { return m_release_file_mesh_data; }

    // Through the model loader's hooks, when suspending loses the drawing context.
    void onSuspend();
    void onResume();
    [[nodiscard]] bool holdsResumeToken() const { return m_resume_token != nullptr; }

private:
    struct MeshSourceEntry {
        VertexDescription layout;
        std::weak_ptr<SkeletonMeshSource> source;
    };

    GrannyFileResource* m_file = nullptr;
    GrannyModel m_model;
    std::unique_ptr<os::model::WorldPose> m_rest_world_pose;
    bool m_release_file_mesh_data = true;
    std::shared_ptr<GrannyFileResumeToken> m_resume_token;
    std::vector<MeshSourceEntry> m_mesh_sources;
};

}  // namespace engine
