/*
 * Draws particles into a scaled render target and replaces them in the entry list with a single
 * quad that blends the result over the scene. The constructor obtains the target, quad and
 * material; render splits the entries, lays down the depth of opaque ones, draws the particles and
 * rewrites the list. Whenever it cannot do its work it leaves the list as it was, so later passes
 * draw the particles directly. It records no return to the screen's framebuffer, so the pass that
 * follows has to bind its own.
 */
#include "engine/hydra/OffscreenParticlesRenderPass.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

namespace engine::hydra {

namespace {

constexpr std::size_t kReservedEntries = 128;
constexpr std::uint32_t kLinearFilter = 1;
constexpr std::uint32_t kClampToEdge = 0;

renderer::ColorMaskCommand colorMask(std::uint8_t on) {
    renderer::ColorMaskCommand mask;
    mask.red = on;
    mask.green = on;
    mask.blue = on;
    mask.alpha = on;
    return mask;
}

}  // namespace

OffscreenParticlesRenderPass::OffscreenParticlesRenderPass() {
    // Reserved up front, and later only cleared, so ordinary frames need no allocation for the
    // split.
    m_particles.reserve(kReservedEntries);
    m_opaque.reserve(kReservedEntries);
    m_remaining.reserve(kReservedEntries);

    Resources& resources = Resources::instance();
    m_target = resources.get<RenderTarget>(URI("builtin", "render_target"));
    if (m_target) {
        m_texture = m_target->getTextureInstance();
    }
    if (m_texture) {
        m_texture->setFilter(kLinearFilter);
        m_texture->setWrap(kClampToEdge);
    }
    m_quad = resources.get<MeshResource>(URI("builtin", "skyplane_mesh"));
    const std::shared_ptr<Material> sky =
        resources.get<Material>(URI("builtin", "material/default_skyplane"));
    if (sky) {
        // A clone, so that the changes below do not reach other users of the built-in sky
        // material.
        m_material = sky->clone();
    }
    if (m_material) {
        MaterialProperties& properties = m_material->properties;
        properties.name = "hydra/offscreen_particles";
        properties.z_test = MaterialProperties::Test_Never;
        // The target holds colours already multiplied by their coverage.
        properties.blend_mode = MaterialProperties::BlendMode_Custom;
        // The result is source + destination * (1 - alpha). A particle colour of 0.3 with alpha
        // 0.5 over a scene value of 0.8 gives 0.3 + 0.4 = 0.7; multiplying the source by alpha
        // again would darken it.
        properties.blend_mode_operand_source = MaterialProperties::BlendModeOperand_One;
        properties.blend_mode_operand_destination = MaterialProperties::BlendModeOperand_OneMinusSourceAlpha;
        properties.render_queue = kCompositeLayer;
        m_binding = m_material->createBinding();
    }
    if (m_binding) {
        m_binding->setTexture(0, m_texture);
    }

    // These are plain pointers into resources that the pass's own members keep alive, so the entry
    // is valid only as long as the pass.
    m_composite.binding = m_binding.get();
    m_composite.material = m_material.get();
    m_composite.mesh = m_quad.get();
    m_composite.sort_depth = 0.0F;
    m_composite.color = Color<float>(1.0F, 1.0F, 1.0F, 1.0F);
    m_composite.order_key = 0;
    // The layer is one byte, so only the low 8 bits of the render queue are kept.
    m_composite.layer = m_material
                            ? static_cast<std::uint8_t>(
                                  static_cast<std::uint32_t>(m_material->properties.render_queue) & 0xFFU)
                            : kCompositeLayer;

    // All or nothing: with one part absent, render returns at once and the entries stay untouched.
    m_ready = m_target && m_texture && m_quad && m_material && m_binding;
    if (!m_ready) {
        std::string missing;
        const auto note = [&missing](bool had, const char* what) {
            if (!had) {
                // Joins the names with commas, for example "render target, sky plane quad".
                missing += missing.empty() ? what : std::string(", ") + what;
            }
        };
        note(m_target && m_texture, "render target");
        note(m_quad != nullptr, "sky plane quad");
        note(m_material && m_binding, "sky plane material");
        dbg::print(
            "OffscreenParticlesRenderPass::OffscreenParticlesRenderPass - WARNING - no %s could be had; the "
            "pass "
            "is skipped and particles are drawn with the rest",
            missing.c_str());
    }
}

OffscreenParticlesRenderPass::~OffscreenParticlesRenderPass() = default;

void OffscreenParticlesRenderPass::setRenderTargetScale(float scale) {
    // NaN is tested first because it fails every comparison and would pass through both min and
    // max unchanged. Infinities end at the nearest limit.
    m_scale = std::isnan(scale) ? kMinimumScale : std::max(std::min(scale, kMaximumScale), kMinimumScale);
}

std::uint32_t OffscreenParticlesRenderPass::getUpscaleFilter() const {
    return m_texture ? m_texture->getFilter() : 0;
}

void OffscreenParticlesRenderPass::setUpscaleFilter(std::uint32_t filter) {
    if (m_texture) {
        m_texture->setFilter(filter);
    }
}

void OffscreenParticlesRenderPass::render(renderer::RenderBatch& batch,
                                          std::vector<renderer::RenderQueueEntry*>& entries,
                                          CameraComponent& camera, const renderer::RenderPassState& pass) {
    // Cleared even when the pass then returns early, so no entry pointers from an earlier frame
    // linger.
    m_particles.clear();
    m_opaque.clear();
    m_remaining.clear();
    World* const world = camera.getWorld();
    if (entries.empty() || !m_ready || world == nullptr) {
        return;
    }
    for (renderer::RenderQueueEntry* const entry : entries) {
        // Particles are tested first, so an entry in both layer sets counts as a particle only.
        if ((entry->object_layers & m_particles_layers) != 0) {
            m_particles.push_back(entry);
            continue;
        }
        // Opaque entries go into both lists: they give depth here and are still drawn in colour by
        // a later pass. Blended ones are left out, since they must not hide the particles behind
        // them.
        if ((entry->object_layers & m_opaque_layers) != 0 && entry->material != nullptr &&
            entry->material->properties.blend_mode == MaterialProperties::BlendMode_None) {
            m_opaque.push_back(entry);
        }
        m_remaining.push_back(entry);
    }
    if (m_particles.empty()) {
        return;
    }

    const Vector2<float> viewport = camera.getViewportSize();
    // The viewport is brought to whole pixels before scaling and again after: 1280 x 720 at a
    // scale of 0.5 gives 640 x 360.
    const Vector2<int> size(CameraRenderStrategy::toPixels(
                                static_cast<float>(CameraRenderStrategy::toPixels(viewport.x)) * m_scale),
                            CameraRenderStrategy::toPixels(
                                static_cast<float>(CameraRenderStrategy::toPixels(viewport.y)) * m_scale));
    // Reconfigured only when the size changes, that is, when the viewport or the scale does.
    if (size != m_target_size) {
        m_target->configure(size, std::set<int>{1, 2});
        m_target_size = size;
    }
    // Nothing has been taken from the entry list yet, so returning here loses no particles. The
    // warning appears once per run of failures; a successful bind arms it again.
    if (!m_target->bind(batch)) {
        if (!m_warned_bind) {
            m_warned_bind = true;
            dbg::print(
                "OffscreenParticlesRenderPass::render - WARNING - the render target of %d x %d binds no "
                "framebuffer; particles are drawn with the rest",
                size.x, size.y);
        }
        return;
    }
    m_warned_bind = false;

    renderer::ViewportCommand rectangle;
    rectangle.width = size.x;
    rectangle.height = size.y;
    (void)batch.push(rectangle);
    // The target keeps last frame's contents otherwise, and old particles would show through in
    // the composite.
    renderer::ClearCommand clear;
    clear.clear_color = 1;
    clear.clear_depth = 1;
    clear.depth = 1.0F;
    clear.clear_stencil = 1;
    (void)batch.push(clear);

    renderer::RenderList& list = world->getRenderList();
    // With the colour mask off, these entries can leave depth but no colour, so geometry hides the
    // particles behind it without appearing in the composite. The mask must be back on before the
    // particles are submitted, or they would leave no colour either.
    if (!m_opaque.empty()) {
        (void)batch.push(colorMask(0));
        list.submit(batch, pass, m_opaque);
        (void)batch.push(colorMask(1));
    }
    list.submit(batch, pass, m_particles);

    // The sky plane quad goes through the projection: its inverse lays it over the whole viewport.
    std::copy(pass.transforms.inverse_projection, pass.transforms.inverse_projection + 16,
              m_composite.model_view.m);
    // The swap takes the particles out of the shared list without copying; the old list stays in
    // m_remaining until the next call clears it. The quad is appended after the other entries, by
    // the address of a member, so the pass must outlive the use of this list.
    entries.swap(m_remaining);
    entries.push_back(&m_composite);
}

}  // namespace engine::hydra
