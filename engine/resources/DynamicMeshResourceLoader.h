#pragma once
// Makes a new, empty dynamic mesh for every request of "builtin://dynamic_mesh" as a
// DynamicMeshResource (and nothing for a request as any base class): laid out as "VertexTexCoords",
// drawn as a triangle list of at most 32 vertices until its user resets it. After a context loss
// (with "platform.suspend.nukes_opengl_context") each mesh flushes again the bytes it kept.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class DynamicMeshResourceLoader final : public BasicResourceLoader {
    KR_CLASS(DynamicMeshResourceLoader, BasicResourceLoader)

    [[nodiscard]] static DynamicMeshResourceLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

private:
    DynamicMeshResourceLoader() = default;
};

}  // namespace engine
