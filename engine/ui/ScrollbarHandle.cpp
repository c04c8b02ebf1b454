/*
 * Turns the first touch held by the handle into a movement in world units and passes it to the
 * bar, which does the clamping and scrolling. The bar is held as a link, and without one a touch
 * has no effect.
 */
#include "engine/ui/ScrollbarHandle.h"

#include "engine/scene/Camera.h"
#include "engine/scene/input/TouchEvent.h"
#include "engine/ui/Scrollbar.h"

KR_CLASS_IMPL(engine::ScrollbarHandle, engine::Control, "engine::ScrollbarHandle")

namespace engine {

ScrollbarHandle::ScrollbarHandle() = default;
ScrollbarHandle::~ScrollbarHandle() = default;

Scrollbar* ScrollbarHandle::getBar() const {
    return static_cast<Scrollbar*>(m_bar.get());
}

void ScrollbarHandle::setBar(Scrollbar* bar) {
    m_bar = ActorLink(bar);
}

void ScrollbarHandle::processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                                   input::InputEventSet& touches, float dt) {
    Window::processInput(root, cameraToRoot, camera, touches, dt);
    if (camera == nullptr || getTouches().empty()) {
        return;
    }
    const auto* const touch = input::TouchEvent::fast_cast(getTouches()[0]);
    Scrollbar* const bar = getBar();
    if (touch == nullptr || bar == nullptr) {
        return;
    }
    // Both points are converted before subtracting, so the difference is in world units, not
    // screen ones. A touch that rests gives a zero delta, and dragHandle still sends the view the
    // percent of the handle's current place.
    const Vector3<float> now = camera->screenToWorld(touch->getLocation());
    const Vector3<float> before = camera->screenToWorld(touch->getLastLocation());
    bar->dragHandle({now.x - before.x, now.y - before.y});
}

}  // namespace engine
