#include "engine/renderer/OpenGLShaderRenderer.h"

#include <cstdint>
#include <cstring>

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/GLCommandTables.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::renderer::OpenGLShaderRenderer, engine::renderer::Renderer,
              "engine::renderer::OpenGLShaderRenderer")

namespace engine::renderer {

namespace {

using glcommands::kPrimitives;
using glcommands::transposeInPlace;

}  // namespace

OpenGLShaderRenderer::OpenGLShaderRenderer() : m_shared(gl(), "OpenGLShaderRenderer::execute") {
    DefaultMaterialProperties::build();
    OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(Resources::instance());
    for (std::size_t i = 0; i < 4; ++i) {
        m_identity[5 * i] = 1.0F;
    }
    resetStateCache();
}

OpenGLShaderRenderer::~OpenGLShaderRenderer() = default;

std::unique_ptr<RenderBatch> OpenGLShaderRenderer::createRenderBatch() {
    return std::make_unique<RenderBatch>();
}

void OpenGLShaderRenderer::resetStateCacheLight() {
    m_transforms = TransformBlock{};
    m_shared.forgetBindings();
}

void OpenGLShaderRenderer::resetStateCache() {
    resetStateCacheLight();
    m_shared.forgetCapabilities();
}

void OpenGLShaderRenderer::setExtraCapability(std::uint32_t /*index*/, bool /*enable*/) {}

void OpenGLShaderRenderer::applyVertexLayout(bool /*bufferChanged*/) {}

bool OpenGLShaderRenderer::glPrimitive(std::uint32_t primitive, unsigned int& mode) {
    if (primitive >= kPrimitiveCount) {
        return false;
    }
    mode = kPrimitives[primitive];
    return true;
}

void OpenGLShaderRenderer::execute(RenderBatch& batch) {
    if (m_shared.mayModifyStateOutsideRenderLoop()) {
        resetStateCache();
    } else {
        resetStateCacheLight();
    }
    m_shared.run(batch.data(), batch.writeOffset(), *this);
}

void OpenGLShaderRenderer::setTransforms(const std::uint8_t* block) {
    std::memcpy(&m_transforms, block, sizeof m_transforms);
    if (m_shared.transposesMatrices()) {
        transposeInPlace(m_transforms.projection);
        transposeInPlace(m_transforms.view);
        transposeInPlace(m_transforms.view_projection);
        transposeInPlace(m_transforms.inverse_projection);
    }
}

void OpenGLShaderRenderer::warnUnhandled(std::uint16_t opcode) {
    if (!m_warned_unhandled) {
        m_warned_unhandled = true;
        dbg::print("OpenGLShaderRenderer::execute - WARNING - op %u needs a renderer extension; skipped",
                   static_cast<unsigned>(opcode));
    }
}

void OpenGLShaderRenderer::warnLeftStream(std::uint16_t opcode, std::uint32_t offset) const {
    dbg::print(
        "OpenGLShaderRenderer::execute - WARNING - the handler of op %u left the stream at byte %u; the "
        "rest of the batch is skipped",
        static_cast<unsigned>(opcode), offset);
}

}  // namespace engine::renderer
