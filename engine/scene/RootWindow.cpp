/*
 * Moves the touches out of the caller's set into m_routed, gathers and sorts the candidate
 * windows, and lets each in turn consume from m_routed before the rest goes back. These steps
 * share scratch members that are cleared at the start, so routeInput must not be entered again on
 * the same window while it runs.
 */
#include "engine/scene/RootWindow.h"

#include <algorithm>

#include "engine/scene/Camera.h"
#include "engine/scene/input/MouseEvent.h"
#include "engine/scene/input/TouchEvent.h"

KR_CLASS_IMPL(engine::RootWindow, engine::Window, "engine::RootWindow")

namespace engine {

namespace {
constexpr std::size_t kInsertionSortLimit = 32;
}  // namespace

RootWindow::RootWindow() = default;
RootWindow::~RootWindow() = default;

void RootWindow::initialize() {
    Window::initialize();
    m_allows_all_mouse_events = true;
    m_camera = ActorLink();
}

void RootWindow::setCamera(Camera* camera) {
    m_camera = ActorLink(camera);
}

Camera* RootWindow::getCamera() const {
    return static_cast<Camera*>(m_camera.get());
}

void RootWindow::routeInput(input::InputEventSet& events, float dt) {
    Camera* const camera = getCamera();
    if (camera == nullptr) {
        return;
    }
    m_routed.clear();
    // The header does not advance i: after a removal, eraseAt gives the index to go on from, so no
    // event is skipped.
    for (std::size_t i = 0; i < events.size();) {
        input::InputEvent* const event = events[i];
        if (event == nullptr || input::TouchEvent::fast_cast(event) == nullptr) {
            ++i;
            continue;
        }
        const auto* const mouse = input::MouseEvent::fast_cast(event);
        if (!m_allows_all_mouse_events && mouse != nullptr && mouse->m_button != 0) {
            ++i;
            continue;
        }
        (void)m_routed.insert(event);
        i = events.eraseAt(i);
    }
    if (m_routed.empty()) {
        return;
    }

    m_candidates.clear();
    m_visitor.walk(this);
    // Highest world z first; windows of equal z keep the order of the walk.
    m_order.clear();
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        // The index leads back to the link in m_candidates, which itself stays unsorted.
        m_order.emplace_back(m_candidates[i].get()->getWorldLocation().z, i);
    }
    const auto before = [](const std::pair<float, std::size_t>& a, const std::pair<float, std::size_t>& b) {
        return a.first > b.first;
    };
    if (m_order.size() <= kInsertionSortLimit) {
        // A screen has a handful of windows: an insertion sort is stable and needs no buffer.
        for (std::size_t i = 1; i < m_order.size(); ++i) {
            const std::pair<float, std::size_t> entry = m_order[i];
            std::size_t j = i;
            // The strict comparison keeps equals in place. For z values 1, 5, 5 the second window
            // moves to the front, and the third passes the 1 but stops behind the first 5.
            for (; j > 0 && before(entry, m_order[j - 1]); --j) {
                m_order[j] = m_order[j - 1];
            }
            m_order[j] = entry;
        }
    } else {
        std::stable_sort(m_order.begin(), m_order.end(), before);
    }

    // Computed once before any window handles input, so a camera moved by a handler does not
    // affect the windows still to come in this call.
    const Matrix4 cameraToRoot = ActorBase::getTransformBetween(camera, this);
    // A script called from a window may take this window, or a candidate, out of the tree and let
    // it go; the links tell.
    const ActorLink self(this);
    const ActorLink cameraLink(camera);
    for (const auto& [z, index] : m_order) {
        auto* const window = static_cast<Window*>(m_candidates[index].get());
        if (window == nullptr || cameraLink.get() == nullptr) {
            // Skips instead of returning, so that the remaining touches still go back to the
            // caller even when the camera is gone.
            continue;
        }
        window->processInput(this, cameraToRoot, camera, m_routed, dt);
        if (self.get() == nullptr) {
            // The members went with this window, so nothing below may run, not even the return of
            // the touches.
            return;
        }
    }
    for (input::InputEvent* const event : m_routed) {
        (void)events.insert(event);
    }
    // Drops the event pointers now, because ended touches are deleted between frames.
    m_routed.clear();
    m_candidates.clear();
}

}  // namespace engine
