#pragma once
// What a camera may hold to take part in its pass: it sees the queued entries with the camera's view
// volume and marks those not to draw (their removed flag), which the pass then drops, keeping the
// order of the rest; then it sees the entries about to be submitted, before the render list sorts
// them into layers. Culling by bounds, by layer or by a game's own rule belongs here.

#include <vector>

namespace engine {

class Camera;
struct Frustum;

namespace renderer {
struct RenderPassState;
struct RenderQueueEntry;
}  // namespace renderer

class RenderListFilter {
public:
    RenderListFilter(const RenderListFilter&) = delete;
    RenderListFilter& operator=(const RenderListFilter&) = delete;
    virtual ~RenderListFilter();

    // `frustum` is the camera's view volume, in the space of its scene.
    virtual void filter(const Camera& camera, const Frustum& frustum,
                        const std::vector<renderer::RenderQueueEntry*>& entries) = 0;
    // The entries of the pass, filtered; what it changes in them is what gets drawn.
    virtual void willSubmit(const renderer::RenderPassState& pass,
                            const std::vector<renderer::RenderQueueEntry*>& entries);

protected:
    RenderListFilter() = default;
};

}  // namespace engine
