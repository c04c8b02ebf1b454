#pragma once
// A render target on OpenGL ES 2.0: a framebuffer object whose colour goes into a texture (RGB 565
// for an opaque target, else RGBA 8888), with depth and stencil renderbuffers as requested and as the
// device allows (one packed depth-stencil buffer where it can). Cameras draw into it; materials show
// its texture instance.
//
// The framebuffer is checked for completeness after each configure: an incomplete one binds nothing,
// so its pass is left out instead of drawing on the screen. OpenGLRenderTargetES1 does the same
// through OpenGL ES 1.1's OES entry points.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "engine/resources/RenderTarget.h"

namespace engine {

class OpenGLTexture;
class OpenGLTextureInstance;

class OpenGLRenderTarget : public RenderTarget {
    KR_CLASS(OpenGLRenderTarget, RenderTarget)

    // The colour texture comes as an instance of a bare texture; the target depends on it.
    OpenGLRenderTarget(ResourceLoader* loader, const std::shared_ptr<OpenGLTextureInstance>& texture);
    // The framebuffer and renderbuffers are deleted through the resource manager's task queue.
    ~OpenGLRenderTarget() override;

    // Drops the old buffers, then, for a size of at least 1 x 1: a new framebuffer (left bound), a new
    // colour texture name and storage, the renderbuffers, and a refreshed texture instance.
    void configure(const Vector2<int>& size, const std::set<int>& kinds) override;
    [[nodiscard]] bool bind(renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<Vector2<int>> getTargetSize() const override { return m_target_size; }

    // The context is about to go: deletes the GL objects now, keeping the configuration.
    void releaseGLObjects();
    // Configures again with the kept size and buffers; a target never configured stays as it is.
    void recreateGLObjects();

    [[nodiscard]] std::uint32_t getFramebuffer() const { return m_framebuffer; }
    [[nodiscard]] std::uint32_t getDepthRenderbuffer() const { return m_depth_renderbuffer; }
    [[nodiscard]] std::uint32_t getStencilRenderbuffer() const { return m_stencil_renderbuffer; }
    [[nodiscard]] bool isComplete() const { return m_complete; }
    [[nodiscard]] OpenGLTexture* getColorTexture() const { return m_texture; }

protected:
    // The framebuffer-object entry points a target calls (the enum values are the same for the core
    // and the OES functions).
    struct FramebufferFunctions {
        void (*genFramebuffers)(int count, unsigned int* framebuffers);
        void (*deleteFramebuffers)(int count, const unsigned int* framebuffers);
        void (*bindFramebuffer)(unsigned int target, unsigned int framebuffer);
        void (*framebufferTexture2D)(unsigned int target, unsigned int attachment, unsigned int textureTarget,
                                     unsigned int texture, int level);
        unsigned int (*checkFramebufferStatus)(unsigned int target);
        void (*genRenderbuffers)(int count, unsigned int* renderbuffers);
        void (*deleteRenderbuffers)(int count, const unsigned int* renderbuffers);
        void (*bindRenderbuffer)(unsigned int target, unsigned int renderbuffer);
        void (*renderbufferStorage)(unsigned int target, unsigned int internalFormat, int width, int height);
        void (*framebufferRenderbuffer)(unsigned int target, unsigned int attachment,
                                        unsigned int renderbufferTarget, unsigned int renderbuffer);
        unsigned int (*getError)();
    };

    // ES 2.0's, from the renderer's entry-point table as it stands.
    [[nodiscard]] virtual FramebufferFunctions framebufferFunctions() const;
    // Whether the colour storage is enlarged to powers of two whatever the device allows.
    [[nodiscard]] virtual bool forcesPowerOfTwo() const { return false; }
    // Hands the names to the resource manager's task queue for deletion through `functions`, and
    // forgets them.
    void queueDeletion(const FramebufferFunctions& functions);

private:
    void deleteGLObjects();

    std::optional<Vector2<int>> m_configured_size;
    std::optional<Vector2<int>> m_target_size;
    std::set<int> m_buffers;
    std::uint32_t m_framebuffer = 0;
    std::uint32_t m_depth_renderbuffer = 0;
    std::uint32_t m_stencil_renderbuffer = 0;
    bool m_complete = false;
    OpenGLTexture* m_texture = nullptr;
    OpenGLTextureInstance* m_instance = nullptr;
};

}  // namespace engine
