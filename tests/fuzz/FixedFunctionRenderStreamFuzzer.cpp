// The fixed-function renderer executing arbitrary bytes as a command stream, with GL's entry points
// replaced by functions that do nothing: whatever the bytes say (units, layouts, environments, fog
// modes, matrices), execution reads only inside the stream and ends.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/renderer/FixedFunctionGLFunctions.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/RenderBatch.h"

namespace {

using engine::renderer::FixedFunctionGLFunctions;

template <class Field>
struct Silent;

template <class R, class... A>
struct Silent<R (*)(A...)> {
    static R call(A... /*args*/) { return R(); }
};

template <auto Member>
void silence(FixedFunctionGLFunctions& table) {
    table.*Member = &Silent<std::remove_reference_t<decltype(table.*Member)>>::call;
}

void silenceAll(FixedFunctionGLFunctions& f) {
    using T = FixedFunctionGLFunctions;
    silence<&T::bindFramebuffer>(f);
    silence<&T::clearColor>(f);
    silence<&T::clearDepthf>(f);
    silence<&T::clearStencil>(f);
    silence<&T::clear>(f);
    silence<&T::viewport>(f);
    silence<&T::scissor>(f);
    silence<&T::depthMask>(f);
    silence<&T::depthFunc>(f);
    silence<&T::blendFunc>(f);
    silence<&T::lineWidth>(f);
    silence<&T::colorMask>(f);
    silence<&T::enable>(f);
    silence<&T::disable>(f);
    silence<&T::cullFace>(f);
    silence<&T::bindBuffer>(f);
    silence<&T::drawArrays>(f);
    silence<&T::drawElements>(f);
    silence<&T::texParameteri>(f);
    silence<&T::hint>(f);
    silence<&T::matrixMode>(f);
    silence<&T::loadMatrixf>(f);
    silence<&T::loadIdentity>(f);
    silence<&T::color4f>(f);
    silence<&T::pointParameterfv>(f);
    silence<&T::pointSize>(f);
    silence<&T::texEnvi>(f);
    silence<&T::texEnvfv>(f);
    silence<&T::fogfv>(f);
    silence<&T::activeTexture>(f);
    silence<&T::clientActiveTexture>(f);
    silence<&T::bindTexture>(f);
    silence<&T::enableClientState>(f);
    silence<&T::disableClientState>(f);
    silence<&T::vertexPointer>(f);
    silence<&T::normalPointer>(f);
    silence<&T::colorPointer>(f);
    silence<&T::texCoordPointer>(f);
    silence<&T::pointSizePointerOES>(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        silenceAll(engine::renderer::fixedFunctionGL());
        return true;
    }();
    (void)silenced;
    static engine::renderer::FixedFunctionOpenGLRenderer renderer;
    if (size < 4 || size > engine::renderer::RenderBatch::kMaxCommandSize) {
        return 0;
    }
    engine::renderer::RenderBatch batch;
    batch.setClearWhenEmpty((data[0] & 1U) != 0);
    // One reserved block holds the bytes; its own header is overwritten by the input's first word.
    std::uint8_t* const at = batch.reserve(engine::renderer::Op_PopDebugGroup, size);
    if (at != nullptr) {
        std::memcpy(at, data, size);
        renderer.execute(batch);
    }
    return 0;
}
