#pragma once
// Makes a new OpenGL mesh buffer for every request of "builtin://hardware_mesh_buffer" (the manager
// watches each as an instance), with the usage hints of the context's OpenGL version, read once per
// process ("opengl.version.major" 1: ES 1.1; anything else, or absent: ES 2.0). When
// "platform.suspend.nukes_opengl_context" is true, suspending deletes each buffer's GL object and
// resuming gives it a new, empty one, which its mesh fills again.

#include "engine/resources/ResourceLoader.h"

namespace engine {

class OpenGLHardwareMeshBufferLoader final : public ResourceLoader {
    KR_CLASS(OpenGLHardwareMeshBufferLoader, ResourceLoader)

    [[nodiscard]] static OpenGLHardwareMeshBufferLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch, const URI& requested,
                                  const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    // Buffers are not made from given data.
    [[nodiscard]] LoadResult create(Resources& resources, const ResourceFetchFunction& fetch, const std::string& type,
                                    void* data, const LoadOptions& options, const casting::class_info& wanted) override;
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

private:
    OpenGLHardwareMeshBufferLoader() = default;
};

}  // namespace engine
