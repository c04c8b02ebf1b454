#pragma once
// One compiled GLSL stage, as the rest of the renderer sees it: a resource with its stage.

#include <cstdint>
#include <memory>

#include "engine/resources/Resource.h"

namespace engine {

class OpenGLShaderOptions;
class Resources;

class OpenGLShader : public Resource {
    KR_CLASS(OpenGLShader, Resource)

    enum Stage : std::int32_t { Stage_Vertex = 0, Stage_Fragment = 1, Stage_None = 2 };

    // The stage of `uri` as `options` ask for it; null when it does not load or is no shader.
    [[nodiscard]] static std::shared_ptr<OpenGLShader> load(Resources& resources, const URI& uri,
                                                            const OpenGLShaderOptions& options);

    ~OpenGLShader() override;

    [[nodiscard]] std::int32_t getStage() const { return m_stage; }

protected:
    OpenGLShader(ResourceLoader* loader, URI uri, std::int32_t stage)
        : Resource(loader, std::move(uri)), m_stage(stage) {}

    std::int32_t m_stage;
};

}  // namespace engine
