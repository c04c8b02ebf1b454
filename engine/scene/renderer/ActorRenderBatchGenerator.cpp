/*
 * Turns one camera into commands for a batch. generate() fills the pass state first, since
 * collect() measures depth with its function, then records the set-up commands, walks the scene,
 * lets the filter trim the queue and submits a copy of it. collect() recurses depth first and
 * takes its entries from acquireEntry(). The queue, the recycled list and the cursor into the
 * entries belong to the pass in progress and are reset at its end, so one generator runs one pass
 * at a time.
 */
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "engine/core/dbg/Print.h"
#include "engine/math/Frustum.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/scene/Camera.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RenderListFilter.h"
#include "engine/scene/SpriteActor.h"

namespace engine::renderer {

namespace {

constexpr std::size_t kReservedEntries = 128;
constexpr std::size_t kFirstPoolBlock = 32;
// Layers from here up get a sort depth in every pass; lower ones get it only when m_sort_solids is
// set.
constexpr std::uint8_t kFirstSortedLayer = 160;

float clampUnit(float value) {
    return std::clamp(value, 0.0F, 1.0F);
}

// Clamps after multiplying: 0.5 under an inherited 0.5 gives 0.25, while 1.5 under 1.0 gives 1.0.
Color<float> combine(const Color<float>& own, const Color<float>& inherited) {
    return {clampUnit(own.r * inherited.r), clampUnit(own.g * inherited.g), clampUnit(own.b * inherited.b),
            clampUnit(own.a * inherited.a)};
}

void copyMatrix(float* out, const Matrix4& m) {
    std::memcpy(out, m.data(), sizeof m.m);
}

ViewportCommand viewportCommand(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    ViewportCommand viewport;
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    return viewport;
}

}  // namespace

ActorRenderBatchGenerator::ActorRenderBatchGenerator()
    : m_sort_solids(solidsSortedByDepth()), m_pool(kFirstPoolBlock) {
    m_queued.reserve(kReservedEntries);
    m_submission.reserve(kReservedEntries);
    m_preallocated.reserve(kReservedEntries);
    m_recycled.reserve(kReservedEntries);
    for (std::size_t i = 0; i < kReservedEntries; ++i) {
        // The pool owns the entries and frees them with the generator; the vectors hold bare
        // pointers.
        m_preallocated.push_back(m_pool.construct());
    }
}

ActorRenderBatchGenerator::~ActorRenderBatchGenerator() = default;

RenderQueueEntry* ActorRenderBatchGenerator::acquireEntry() {
    RenderQueueEntry* entry = nullptr;
    // Entries given back during this pass go first, then those the cursor has not reached. A new
    // one is appended with the cursor stepped past it, so the next pass finds it from 0: a pass
    // that needs 130 entries at once leaves 130 to reuse.
    if (!m_recycled.empty()) {
        entry = m_recycled.back();
        m_recycled.pop_back();
    } else if (m_next_preallocated < m_preallocated.size()) {
        entry = m_preallocated[m_next_preallocated++];
    } else {
        entry = m_pool.construct();
        m_preallocated.push_back(entry);
        ++m_next_preallocated;
    }
    // Entries keep their last user's values until they are handed out again.
    entry->reset();
    return entry;
}

void ActorRenderBatchGenerator::generate(RenderBatch& batch, Camera& camera) {
    // Pixel rectangles truncate, as GL's integer viewport would.
    const auto x = static_cast<std::int32_t>(camera.getViewportOffset().x);
    const auto y = static_cast<std::int32_t>(camera.getViewportOffset().y);
    const auto width = static_cast<std::int32_t>(camera.getViewportSize().x);
    const auto height = static_cast<std::int32_t>(camera.getViewportSize().y);

    m_pass = RenderPassState();
    copyMatrix(m_pass.transforms.projection, camera.getProjectionMatrix());
    copyMatrix(m_pass.transforms.view, camera.getViewMatrix());
    m_pass.transforms.viewport_width = width;
    m_pass.transforms.viewport_height = height;
    m_pass.sort_mode = RenderPassState::GroupedByMaterial;
    m_pass.depth_function = &squaredViewDistance;
    m_pass.tie_break = 1;
    m_pass.transforms.update();

    // A render target's pass draws into the target from its corner, so its scissor is that rectangle
    // too, not the camera's place on the screen.
    ViewportCommand viewport = viewportCommand(x, y, width, height);
    if (const std::shared_ptr<RenderTarget>& target = camera.getRenderToTextureTarget()) {
        if (!target->bind(batch)) {
            // Drawing on regardless would land the pass on the screen.
            if (!m_warned_render_target) {
                m_warned_render_target = true;
                dbg::print(
                    "ActorRenderBatchGenerator::generate - WARNING - the render target of camera '%s' has "
                    "no framebuffer; its pass is left out",
                    camera.getLabel().c_str());
            }
            // Nothing has been collected yet, so no list needs a reset; entries() still shows the
            // pass before.
            return;
        }
        viewport = viewportCommand(0, 0, width, height);
    } else {
        (void)batch.push(BindDefaultFramebufferCommand{});
    }
    (void)batch.push(viewport);

    if (camera.getClipToViewport()) {
        EnableCommand enable;
        enable.capability = Capability_ScissorTest;
        (void)batch.push(enable);
        ScissorCommand scissor;
        scissor.x = viewport.x;
        scissor.y = viewport.y;
        scissor.width = viewport.width;
        scissor.height = viewport.height;
        (void)batch.push(scissor);
    } else {
        // GL state outlasts a pass, so a scissor test left on by an earlier camera has to be
        // switched off.
        DisableCommand disable;
        disable.capability = Capability_ScissorTest;
        (void)batch.push(disable);
    }

    // Comes after the scissor because GL clears only inside the scissor box: a camera that clips
    // wipes its own rectangle and no more.
    if (camera.getClearColorOn() || camera.getClearDepthOn() || camera.getClearStencilOn()) {
        ClearCommand clear;
        if (camera.getClearColorOn()) {
            const Color<float>& c = camera.getClearColor();
            clear.clear_color = 1;
            clear.red = c.r;
            clear.green = c.g;
            clear.blue = c.b;
            clear.alpha = c.a;
        }
        if (camera.getClearDepthOn()) {
            clear.clear_depth = 1;
            clear.depth = 1.0F;
        }
        if (camera.getClearStencilOn()) {
            clear.clear_stencil = 1;
            clear.stencil = 0;
        }
        (void)batch.push(clear);
    }

    if (const ActorBase* const scene = camera.getScene()) {
        // White is neutral in the colour product, and starting from the view matrix puts every
        // model_view in view space.
        collect(scene, camera.getViewMatrix(), Color<float>(1.0F, 1.0F, 1.0F, 1.0F), scene,
                OrthographicCamera::fast_cast(&camera) != nullptr);
    }

    RenderListFilter* const filter = camera.getRenderListFilter();
    if (filter != nullptr) {
        const Frustum frustum(camera.getProjectionMatrix(), camera.getViewMatrix());
        filter->filter(camera, frustum, m_queued);
        std::erase_if(m_queued, [](const RenderQueueEntry* entry) { return entry->removed; });
    }
    // Copied so that entries() can still show the pass once the queue is cleared.
    m_submission.assign(m_queued.begin(), m_queued.end());
    if (filter != nullptr) {
        filter->willSubmit(m_pass, m_submission);
    }
    m_render_list.submit(batch, m_pass, m_submission);

    // Makes every entry available again without freeing any; the pointers in m_submission stay
    // valid until the next pass overwrites what they point to.
    m_next_preallocated = 0;
    m_recycled.clear();
    m_queued.clear();
}

void ActorRenderBatchGenerator::collect(const ActorBase* actor, const Matrix4& parentMatrix,
                                        const Color<float>& parentColor, const ActorBase* scene,
                                        bool orthographic) {
    if (actor == nullptr || actor->isDestroyed() || actor->getHiddenRecursive()) {
        return;
    }
    if (actor->getHiddenFlag() && actor->getAllOwned().empty()) {
        return;
    }
    if (actor != scene && actor->getRenderableOnlyIfCameraTargetNode()) {
        return;
    }

    // Taken before it is known whether the actor is drawn, because the children read their matrix
    // and colour from it.
    RenderQueueEntry* const entry = acquireEntry();
    entry->actor = actor;
    entry->binding = actor->getMaterialBinding().get();
    entry->material = actor->getMaterial().get();
    entry->mesh = actor->getMesh().get();
    // A forced colour is taken unclamped, and the children multiply by it in turn.
    entry->color = actor->getForceColor() ? actor->getColor() : combine(actor->getColor(), parentColor);
    entry->model_view = actor == scene ? parentMatrix : parentMatrix * actor->getLocalTransform();

    // Must run before the sprite scale below, which would otherwise reach the children. It also
    // queues them ahead of their owner.
    for (const std::unique_ptr<ActorBase>& owned : actor->getAllOwned()) {
        collect(owned.get(), entry->model_view, entry->color, scene, orthographic);
    }

    // The negated comparison also rejects an alpha that is NaN.
    if (entry->material == nullptr || entry->mesh == nullptr || actor->getHiddenFlag() ||
        !(entry->color.a > 0.0F)) {
        // Given back only once the subtree is done with it; the next sibling can then reuse it.
        m_recycled.push_back(entry);
        return;
    }
    entry->order_key = static_cast<std::int32_t>(actor->getId());
    // Keeps the low byte only: a render queue of 416 (0x1A0) lands in layer 160.
    entry->layer = static_cast<std::uint8_t>(
        static_cast<std::uint32_t>(entry->material->properties.render_queue) & 0xFFU);
    if (const SpriteActor* const sprite = SpriteActor::fast_cast(actor)) {
        // The product with a scale of (x, y, 1) on the right: columns 0 and 1 scaled.
        const Vector2<float> size = sprite->getSize();
        // The matrix is stored row by row, so size.x scales elements 0, 4, 8 and 12, and size.y
        // elements 1, 5, 9 and 13.
        for (std::size_t row = 0; row < 4; ++row) {
            entry->model_view.m[4 * row] *= size.x;
            entry->model_view.m[4 * row + 1] *= size.y;
        }
    }
    if (entry->layer >= kFirstSortedLayer || m_sort_solids) {
        if (orthographic) {
            // Element 11 is row 2, column 3: the z of the actor's origin in view space. Negated, a
            // z of -5 becomes a depth of 5.
            entry->sort_depth = -entry->model_view.m[11];
        } else {
            // Measures from the middle of the mesh, so bounds from -1 to 3 on an axis give 1;
            // without bounds the actor's origin stands in.
            const std::optional<BoundingBox> bounds = actor->getMeshBounds();
            const Vector3<float> centre =
                bounds ? (bounds->min + bounds->max) * 0.5F : Vector3<float>(0.0F, 0.0F, 0.0F);
            entry->sort_depth = m_pass.depth_function(entry->model_view, centre);
        }
    }
    m_queued.push_back(entry);
}

}  // namespace engine::renderer
