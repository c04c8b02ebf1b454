#pragma once
// A render target on OpenGL ES 1.1: the framebuffer object of OpenGLRenderTarget made through the OES
// framebuffer-object extension, with its colour storage enlarged to powers of two where the device
// supports non-power-of-two textures only in a limited way
// ("opengl.textures.limited_non_power_of_two_supported").

#include <memory>

#include "engine/renderer/OpenGLRenderTarget.h"

namespace engine {

class OpenGLRenderTargetES1 : public OpenGLRenderTarget {
    KR_CLASS(OpenGLRenderTargetES1, OpenGLRenderTarget)

    OpenGLRenderTargetES1(ResourceLoader* loader, const std::shared_ptr<OpenGLTextureInstance>& texture);
    ~OpenGLRenderTargetES1() override;

protected:
    [[nodiscard]] FramebufferFunctions framebufferFunctions() const override;
    [[nodiscard]] bool forcesPowerOfTwo() const override;
};

}  // namespace engine
