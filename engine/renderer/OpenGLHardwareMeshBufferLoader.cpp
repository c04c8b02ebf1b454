/*
 * Serves each mesh buffer request with a new GL buffer, and carries those buffers through the loss
 * of a context. A static subscription registers the one loader instance when the resource manager
 * announces that loaders are to be installed. From then on load creates buffers, while suspend and
 * resume act on one resource at a time through glBufferOf.
 */
#include "engine/renderer/OpenGLHardwareMeshBufferLoader.h"

#include "engine/renderer/OpenGLHardwareMeshBuffer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLHardwareMeshBufferLoader, engine::BasicResourceLoader,
              "engine::OpenGLHardwareMeshBufferLoader")

namespace engine {

namespace {

constexpr std::int32_t kBuiltinPriority = 50;

void installLoader(void* /*userData*/, Resources* resources) {
    resources->addBuiltinLoader("hardware_mesh_buffer", OpenGLHardwareMeshBuffer::staticClassInfo(),
                                &OpenGLHardwareMeshBufferLoader::instance(), kBuiltinPriority);
}

// Built during static initialisation, so nothing has to call this file to get the loader
// registered.
const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoader);

// Null means that there is nothing to do, either because the context survives suspension or
// because the resource is of another class. Both callers rely on this and make no check of their
// own.
OpenGLHardwareMeshBuffer* glBufferOf(const std::shared_ptr<Resource>& resource) {
    if (!iPhoneDeviceInfo::instance().is("platform.suspend.nukes_opengl_context")) {
        return nullptr;
    }
    return OpenGLHardwareMeshBuffer::fast_cast(resource.get());
}

}  // namespace

// Created on first use, so it does not depend on the order in which static objects are
// initialised.
OpenGLHardwareMeshBufferLoader& OpenGLHardwareMeshBufferLoader::instance() {
    static OpenGLHardwareMeshBufferLoader loader;
    return loader;
}

// The URIs and options play no part. The buffer's constructor calls GL, so a context must be
// current here.
LoadResult OpenGLHardwareMeshBufferLoader::load(Resources& /*resources*/,
                                                const ResourceFetchFunction& /*fetch*/,
                                                const URI& /*requested*/, const URI& /*file*/,
                                                const LoadOptions& /*options*/,
                                                const casting::class_info& /*wanted*/) {
    // Read once: the context's version does not change while the process lives.
    static const OpenGLHardwareMeshBuffer::UsageTranslator translator =
        iPhoneDeviceInfo::instance().getInt("opengl.version.major") == 1
            ? &OpenGLHardwareMeshBuffer::usageForES11
            : &OpenGLHardwareMeshBuffer::usageForES20;
    return {std::make_shared<OpenGLHardwareMeshBuffer>(this, translator), std::nullopt, nullptr, true, false};
}

// The GL name is deleted immediately, which is why this has to run while the old context is still
// current.
void OpenGLHardwareMeshBufferLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                             const std::shared_ptr<Resource>& resource) {
    if (OpenGLHardwareMeshBuffer* const buffer = glBufferOf(resource)) {
        buffer->dropGLObject();
    }
}

// Expects suspend to have run first, since the new name simply replaces whatever the buffer holds.
// The capacity stays 0 until the mesh uploads again.
void OpenGLHardwareMeshBufferLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                            const std::shared_ptr<Resource>& resource) {
    if (OpenGLHardwareMeshBuffer* const buffer = glBufferOf(resource)) {
        buffer->createGLObject();
    }
}

}  // namespace engine
