#pragma once
// Makes a new OpenGL mesh buffer for every request of "builtin://hardware_mesh_buffer" (the manager
// watches each as an instance), with the usage hints of the context's OpenGL version, read once per
// process ("opengl.version.major" 1: ES 1.1; anything else, or absent: ES 2.0). When
// "platform.suspend.nukes_opengl_context" is true, suspending deletes each buffer's GL object and
// resuming gives it a new, empty one, which its mesh fills again.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class OpenGLHardwareMeshBufferLoader final : public BasicResourceLoader {
    KR_CLASS(OpenGLHardwareMeshBufferLoader, BasicResourceLoader)

    [[nodiscard]] static OpenGLHardwareMeshBufferLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

private:
    OpenGLHardwareMeshBufferLoader() = default;
};

}  // namespace engine
