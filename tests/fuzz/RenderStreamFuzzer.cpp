// The shader renderer executing arbitrary bytes as a command stream, with GL's entry points replaced by
// functions that do nothing: whatever the bytes say, execution reads only inside the stream and ends.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/OpenGLShaderRenderer.h"
#include "engine/renderer/RenderBatch.h"

namespace {

using engine::renderer::GLFunctions;

GLFunctions silentGL() {
    GLFunctions f{};
    f.bindFramebuffer = [](unsigned int, unsigned int) {};
    f.clearColor = [](float, float, float, float) {};
    f.clearDepthf = [](float) {};
    f.clearStencil = [](int) {};
    f.clear = [](unsigned int) {};
    f.viewport = [](int, int, int, int) {};
    f.scissor = [](int, int, int, int) {};
    f.depthMask = [](unsigned char) {};
    f.depthFunc = [](unsigned int) {};
    f.blendFunc = [](unsigned int, unsigned int) {};
    f.lineWidth = [](float) {};
    f.colorMask = [](unsigned char, unsigned char, unsigned char, unsigned char) {};
    f.enable = [](unsigned int) {};
    f.disable = [](unsigned int) {};
    f.cullFace = [](unsigned int) {};
    f.bindBuffer = [](unsigned int, unsigned int) {};
    f.drawArrays = [](unsigned int, int, int) {};
    f.drawElements = [](unsigned int, int, unsigned int, const void*) {};
    f.texParameteri = [](unsigned int, unsigned int, int) {};
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        engine::renderer::gl() = silentGL();
        return true;
    }();
    (void)silenced;
    static engine::renderer::OpenGLShaderRenderer renderer;
    if (size < 4 || size > engine::renderer::RenderBatch::kMaxCommandSize) {
        return 0;
    }
    engine::renderer::RenderBatch batch;
    // One reserved block holds the bytes; its own header is overwritten by the input's first word.
    std::uint8_t* const at = batch.reserve(engine::renderer::Op_PopDebugGroup, size);
    if (at != nullptr) {
        std::memcpy(at, data, size);
        renderer.execute(batch);
    }
    return 0;
}
