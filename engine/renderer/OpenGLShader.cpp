#include "engine/renderer/OpenGLShader.h"

#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLShader, engine::Resource, "engine::OpenGLShader")

namespace engine {

OpenGLShader::~OpenGLShader() = default;

std::shared_ptr<OpenGLShader> OpenGLShader::load(Resources& resources, const URI& uri,
                                                 const OpenGLShaderOptions& options) {
    // The loader reads the options through their class record, so they travel as a class_base.
    const auto* const base = static_cast<const class_base*>(&options);
    std::unique_ptr<LoadOptions> list =
        Resources::createLoadOptions(const_cast<void*>(static_cast<const void*>(base)));
    std::shared_ptr<OpenGLShader> shader = resources.get<OpenGLShader>(uri, list.get());
    Resources::destroyLoadOptions(std::move(list));
    return shader;
}

}  // namespace engine
