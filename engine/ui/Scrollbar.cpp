/*
 * Turns a scroll view's position into the place of a draggable handle, and turns drags and taps on
 * the track back into calls on the view. The view and the handle are held as links that are looked
 * up and checked for null at each use, so the bar keeps working when either is gone. Position
 * flows in through setPercent or showWholeRange, and out through dragHandle, which the handle
 * calls, and processInput. Vertical offsets are measured from the top-left corner with y rising,
 * so they are negative inside the track.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/RootWindow.h"
#include "engine/scene/input/TouchEvent.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/ScrollbarHandle.h"

KR_CLASS_IMPL(engine::Scrollbar, engine::Control, "engine::Scrollbar")

namespace engine {

namespace {

// At most 1 first, then at least 0; NaN fails both and reads as 0.
float clampPercent(float p) {
    return p >= 0.0F ? std::min(p, 1.0F) : 0.0F;
}

}  // namespace

Scrollbar::Scrollbar() = default;
Scrollbar::~Scrollbar() = default;

// The saved handle size is not reset here: it is read only while m_whole_range is true, and
// showWholeRange writes it before setting that flag.
void Scrollbar::initialize() {
    Control::initialize();
    m_scroll_view = ActorLink();
    m_handle = ActorLink();
    m_handle_inset = {};
    m_vertical = true;
    m_whole_range = false;
}

void Scrollbar::created() {
    Window::created();
    ScrollbarHandle* const handle = ActorBase::spawn(this, std::make_unique<ScrollbarHandle>());
    m_handle = ActorLink(handle);
    if (handle != nullptr) {
        handle->setLocation({0.0F, 0.0F, 1.0F});
        handle->setBar(this);
    }
}

// The guard makes a repeated call harmless, so the view is told to forget this bar once.
void Scrollbar::destroy() {
    if (isDestroyed()) {
        return;
    }
    Control::destroy();
    if (ScrollView* const view = getScrollView()) {
        view->forgetScrollbar(this);
    }
}

ScrollbarHandle* Scrollbar::getHandle() const {
    return static_cast<ScrollbarHandle*>(m_handle.get());
}

ScrollView* Scrollbar::getScrollView() const {
    return static_cast<ScrollView*>(m_scroll_view.get());
}

// Sets this side of the link only, so the view has to fill its own slot. The axis set here decides
// which branch setPercent, dragHandle and processInput take.
void Scrollbar::linkTo(ScrollView* view, bool vertical) {
    m_scroll_view = ActorLink(view);
    m_vertical = vertical;
}

void Scrollbar::unlink() {
    m_scroll_view = ActorLink();
}

void Scrollbar::restoreHandleSize() {
    if (!m_whole_range) {
        return;
    }
    m_whole_range = false;
    if (ScrollbarHandle* const handle = getHandle()) {
        handle->setSize(m_handle_size);
    }
}

void Scrollbar::setPercent(float percent) {
    // Must come before the size is read below: the travel depends on the handle's own length, not
    // on the stretched one left by showWholeRange.
    restoreHandleSize();
    ScrollbarHandle* const handle = getHandle();
    if (handle == nullptr) {
        return;
    }
    const float p = clampPercent(percent);
    const Vector2<float>& bar = getSize();
    const Vector2<float>& size = handle->getSize();
    const Vector2<float>& inset = m_handle_inset;
    // With a bar 100 high, a handle of 20 and an inset of 5, percent 0 gives -5, 0.5 gives 0.5 *
    // (20 - 100 + 10) - 5 = -40, and 1 gives -75. dragHandle inverts this formula, so the two must
    // change together.
    if (m_vertical) {
        handle->setAnchor(
            {Anchor_TL, Anchor_TL, {inset.x, p * (size.y - bar.y + 2.0F * inset.y) - inset.y, 1.0F}});
    } else {
        handle->setAnchor(
            {Anchor_TL, Anchor_TL, {inset.x + p * (bar.x - size.x - 2.0F * inset.x), inset.y, 1.0F}});
    }
}

void Scrollbar::showWholeRange() {
    ScrollbarHandle* const handle = getHandle();
    if (handle == nullptr) {
        return;
    }
    // Saves the size on the first call only; a second call in a row would otherwise save the
    // stretched size as the handle's own.
    if (!m_whole_range) {
        m_handle_size = handle->getSize();
        m_whole_range = true;
    }
    const Vector2<float>& bar = getSize();
    const Vector2<float>& inset = m_handle_inset;
    handle->setSize({std::max(bar.x - 2.0F * inset.x, 0.0F), std::max(bar.y - 2.0F * inset.y, 0.0F)});
    handle->setAnchor({Anchor_TL, Anchor_TL, {inset.x, -inset.y, 1.0F}});
}

void Scrollbar::dragHandle(const Vector2<float>& delta) {
    ScrollView* const view = getScrollView();
    ScrollbarHandle* const handle = getHandle();
    if (view == nullptr || handle == nullptr) {
        return;
    }
    WindowAnchor anchor = handle->getAnchor();
    const Vector2<float>& inset = m_handle_inset;
    if (m_vertical) {
        const float travel = getSize().y - handle->getSize().y;
        // With the numbers used in setPercent, travel is 80 and the offset is held in [-75, -5];
        // at -40 the view gets |(-40 + 5) / 70| = 0.5. The upper limit is applied last, so it wins
        // if the limits cross.
        anchor.offset.y = std::min(std::max(anchor.offset.y + delta.y, inset.y - travel), -inset.y);
        handle->setAnchor(anchor);
        // A handle as long as its track has nowhere to go: no percent to divide out.
        const float span = travel - 2.0F * inset.y;
        if (span > 0.0F) {
            view->setVerticalScrollPercent(std::abs((anchor.offset.y + inset.y) / span), false);
        }
    } else {
        const float travel = getSize().x - handle->getSize().x;
        anchor.offset.x = std::min(std::max(anchor.offset.x + delta.x, inset.x), travel - inset.x);
        handle->setAnchor(anchor);
        const float span = travel - 2.0F * inset.x;
        if (span > 0.0F) {
            view->setHorizontalScrollPercent(std::abs((anchor.offset.x - inset.x) / span), false);
        }
    }
}

void Scrollbar::processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                             input::InputEventSet& touches, float dt) {
    Window::processInput(root, cameraToRoot, camera, touches, dt);
    ScrollView* const view = getScrollView();
    if (view == nullptr || camera == nullptr || getTouches().empty()) {
        return;
    }
    const auto* const touch = input::TouchEvent::fast_cast(getTouches()[0]);
    const ScrollbarHandle* const handle = getHandle();
    if (touch == nullptr || touch->getType() != input::TouchEvent::TouchStart || handle == nullptr) {
        return;
    }
    // Applied right to left: camera to root, then root to bar. The touch is then in the bar's own
    // space, the one the handle's location is given in, so the two compare directly.
    const Matrix4 cameraToBar = ActorBase::getTransformBetween(root, this) * cameraToRoot;
    const Vector3<float> point = Matrix4::transformPoint(cameraToBar.data(), touch->getLocation(camera));
    if (m_vertical) {
        if (point.y >= handle->getLocation().y) {
            view->pageUp();
        } else {
            view->pageDown();
        }
    } else if (point.x > handle->getLocation().x) {
        view->pageRight();
    } else {
        view->pageLeft();
    }
}

}  // namespace engine
