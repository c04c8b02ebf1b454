/*
 * Decides which kind of render target a request gets, if any, and takes finished targets through
 * suspension. The loader registers itself through a static subscription, as a builtin for render
 * targets. Its load asks the device about framebuffers, fetches a colour texture and picks the
 * class by OpenGL version. The target comes back without a framebuffer, so its bind fails until
 * configure has been called.
 */
#include "engine/renderer/OpenGLRenderTargetLoader.h"

#include "engine/core/dbg/Print.h"
#include "engine/core/evt/Event.h"
#include "engine/renderer/OpenGLRenderTarget.h"
#include "engine/renderer/OpenGLRenderTargetES1.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLRenderTargetLoader, engine::BasicResourceLoader,
              "engine::OpenGLRenderTargetLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;

void installLoader(void* /*userData*/, Resources* resources) {
    resources->addBuiltinLoader("render_target", RenderTarget::staticClassInfo(),
                                &OpenGLRenderTargetLoader::instance(), kPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoader);

// Null when the context survives suspension or the resource is not an OpenGL target, for instance
// one made by another loader; suspend and resume then leave it alone.
OpenGLRenderTarget* targetOf(const std::shared_ptr<Resource>& resource) {
    if (!iPhoneDeviceInfo::instance().is("platform.suspend.nukes_opengl_context")) {
        return nullptr;
    }
    return OpenGLRenderTarget::fast_cast(resource.get());
}

}  // namespace

// The instance lives until the process ends, and the targets it makes are given a pointer to it.
OpenGLRenderTargetLoader& OpenGLRenderTargetLoader::instance() {
    static OpenGLRenderTargetLoader loader;
    return loader;
}

OpenGLRenderTargetLoader::~OpenGLRenderTargetLoader() = default;

LoadResult OpenGLRenderTargetLoader::load(Resources& resources, const ResourceFetchFunction& /*fetch*/,
                                          const URI& requested, const URI& /*file*/,
                                          const LoadOptions& /*options*/, const casting::class_info& wanted) {
    // Three answers count here: absent gives an empty result, false a recorded failure, and true
    // goes on to build a target. Reading an absent value as false would turn the first case into
    // the second.
    const std::optional<bool> framebuffers =
        iPhoneDeviceInfo::instance().getBool("opengl.framebuffer_object_supported");
    if (!framebuffers) {
        // No context has been asked about itself: the GPU-less targets of the resources serve.
        return {};
    }
    if (!*framebuffers) {
        // Filed as failed, so that no other loader hands out a target that cannot be drawn into.
        return failed(requested, wanted);
    }
    // Checked before the target is built, since one without a texture could never be configured.
    const auto texture = resources.get<OpenGLTextureInstance>(emptyTextureURI());
    if (!texture) {
        return failed(requested, wanted);
    }
    // OpenGL ES 1.1 reaches framebuffers through the OES extension's entry points.
    std::shared_ptr<OpenGLRenderTarget> target =
        iPhoneDeviceInfo::instance().getInt("opengl.version.major").value_or(2) == 1
            ? std::make_shared<OpenGLRenderTargetES1>(this, texture)
            : std::make_shared<OpenGLRenderTarget>(this, texture);
    return {std::move(target), std::nullopt, nullptr, true, false};
}

// Deletes the GL objects directly, so it must run before the context goes. The size and kinds stay
// in the target for resume.
void OpenGLRenderTargetLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                       const std::shared_ptr<Resource>& resource) {
    if (OpenGLRenderTarget* const target = targetOf(resource)) {
        target->releaseGLObjects();
    }
}

// Runs the whole configure again, so the colour texture gets new storage and what was drawn before
// is lost. A target that was never configured is left untouched.
void OpenGLRenderTargetLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                      const std::shared_ptr<Resource>& resource) {
    if (OpenGLRenderTarget* const target = targetOf(resource)) {
        target->recreateGLObjects();
    }
}

}  // namespace engine
