#pragma once
// Makes "builtin://render_target": a new OpenGLRenderTarget for every request (each camera draws into
// its own), none on a device without framebuffer objects; drops and rebuilds their GL objects when a
// suspend loses the context. Before the graphics facts of a context are known (no context yet), it
// leaves the request to the resources' own targets without GPU buffers.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class OpenGLRenderTargetLoader : public BasicResourceLoader {
    KR_CLASS(OpenGLRenderTargetLoader, BasicResourceLoader)

    [[nodiscard]] static OpenGLRenderTargetLoader& instance();
    ~OpenGLRenderTargetLoader() override;

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

private:
    OpenGLRenderTargetLoader() = default;
};

}  // namespace engine
