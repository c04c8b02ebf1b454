#pragma once
// Loads model files ("gr2", and "gr2c" alike: the kit reads either encoding) for three kinds of
// request: the file itself (a GrannyFileResource with its metadata), the skeleton of its first model
// (a SkeletonResource) and the static mesh of its first model (a GrannyStaticMeshResource, for any
// MeshResource request). A skeleton or mesh request loads the file first, filed under its own URI, so
// that later requests of any kind share it. Every resource made from a model file has this loader.
//
// When "platform.suspend.nukes_opengl_context" is true, suspending has every dependent that owns GPU
// buffers keep the file's resume token, and resuming has the file read itself again (when its mesh data
// is gone) and each of them rebuild from it; otherwise suspend and resume do nothing.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class GrannyResourceLoader final : public BasicResourceLoader {
    KR_CLASS(GrannyResourceLoader, BasicResourceLoader)

    [[nodiscard]] static GrannyResourceLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

private:
    GrannyResourceLoader() = default;
};

}  // namespace engine
