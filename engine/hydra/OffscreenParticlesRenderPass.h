#pragma once
// A pass of the multipass strategy that draws the entries of particle layers into a render target of
// a reduced resolution and puts one composite entry back into the list, a screen-covering quad
// textured with that target, so that a later pass draws the particles over the scene.
//
// Per pass: the entries are split in their order. One whose object shares a layer bit with the
// particles layers is a particle only; every other one stays in the list, and when its object shares
// a bit with the opaque layers and its material does not blend, it also writes its depth into the
// target first (colour writes off), so that opaque geometry hides the particles behind it. Without
// particles the list is left as it was. The target is sized (viewport x scale, each truncated) and
// reconfigured only when that size changes; it is cleared to transparent black, then the particles are
// drawn with the camera's pass state unchanged. The composite material is a copy of the built-in sky
// plane material without depth test, blending (one, one minus source alpha), in layer 199; its quad
// lies in front of the far plane over the whole viewport.
//
// A pass that cannot have its render target, quad mesh or material says so once and leaves the
// entries to the passes after it; so does one whose target cannot be bound.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/hydra/MultipassCameraRenderStrategy.h"
#include "engine/math/Vector2.h"
#include "engine/renderer/RenderQueueEntry.h"

namespace engine {
class Material;
class MaterialBinding;
class MeshResource;
class RenderTarget;
class TextureResource;
}  // namespace engine

namespace engine::hydra {

class OffscreenParticlesRenderPass : public MultipassCameraRenderStrategy::RenderPass {
public:
    static constexpr float kMinimumScale = 0.05F;
    static constexpr float kMaximumScale = 1.0F;
    static constexpr float kDefaultScale = 0.5F;
    static constexpr std::uint8_t kCompositeLayer = 199;

    OffscreenParticlesRenderPass();
    ~OffscreenParticlesRenderPass() override;

    [[nodiscard]] const char* getName() const override { return "Offscreen Particles Render Pass"; }
    void render(renderer::RenderBatch& batch, std::vector<renderer::RenderQueueEntry*>& entries,
                CameraComponent& camera, const renderer::RenderPassState& pass) override;

    // Kept within [0.05, 1]; NaN counts as the smallest.
    void setRenderTargetScale(float scale);
    [[nodiscard]] float getRenderTargetScale() const { return m_scale; }
    [[nodiscard]] std::uint32_t getParticlesLayers() const { return m_particles_layers; }
    void setParticlesLayers(std::uint32_t layers) { m_particles_layers = layers; }
    [[nodiscard]] std::uint32_t getOpaqueLayers() const { return m_opaque_layers; }
    void setOpaqueLayers(std::uint32_t layers) { m_opaque_layers = layers; }
    // The target texture's filter (0 nearest, 1 linear); 0 without a target.
    [[nodiscard]] std::uint32_t getUpscaleFilter() const;
    void setUpscaleFilter(std::uint32_t filter);
    [[nodiscard]] std::uint8_t getRenderQueue() const { return m_composite.layer; }
    void setRenderQueue(std::uint8_t queue) { m_composite.layer = queue; }

    // The size the target was last configured for.
    [[nodiscard]] const Vector2<int>& getTargetSize() const { return m_target_size; }
    [[nodiscard]] const std::shared_ptr<RenderTarget>& getRenderTarget() const { return m_target; }
    [[nodiscard]] const std::shared_ptr<Material>& getCompositeMaterial() const { return m_material; }
    [[nodiscard]] const renderer::RenderQueueEntry& getCompositeEntry() const { return m_composite; }
    // Whether the target, the quad and the material were all had.
    [[nodiscard]] bool isReady() const { return m_ready; }

private:
    float m_scale = kDefaultScale;
    Vector2<int> m_target_size;
    std::uint32_t m_particles_layers = 0;
    std::uint32_t m_opaque_layers = 0;
    std::shared_ptr<RenderTarget> m_target;
    std::shared_ptr<TextureResource> m_texture;
    std::shared_ptr<MeshResource> m_quad;
    std::shared_ptr<Material> m_material;
    std::shared_ptr<MaterialBinding> m_binding;
    renderer::RenderQueueEntry m_composite;
    std::vector<renderer::RenderQueueEntry*> m_particles;
    std::vector<renderer::RenderQueueEntry*> m_opaque;
    std::vector<renderer::RenderQueueEntry*> m_remaining;
    bool m_ready = false;
    bool m_warned_bind = false;
};

}  // namespace engine::hydra
