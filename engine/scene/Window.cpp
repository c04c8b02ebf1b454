/*
 * Pins a window to its owner and turns the touches it captures into enter, hover, exit, drag and
 * release events. A tick drops touches that no longer exist and then recomputes the anchored
 * location. An input step in processInput takes the window's touches out of the shared set, so
 * windows served later do not see them, moves the window when a drag is under way, and then raises
 * the events. m_touches, m_inside and m_dragging carry state from step to step, while m_kept and
 * m_step are working sets emptied at the end of one. The default event methods only forward to the
 * script slots.
 */
#include "engine/scene/Window.h"

#include "engine/resources/MaterialBinding.h"
#include "engine/scene/Camera.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/ScriptHook.h"
#include "engine/scene/input/TouchEvent.h"

KR_CLASS_IMPL(engine::Window, engine::SpriteActor, "engine::Window")

namespace engine {

namespace {

const input::InputEventSet& noTouches() {
    static const input::InputEventSet none;
    return none;
}

bool endsTouch(std::int32_t type) {
    return type == input::TouchEvent::TouchEnd || type == input::TouchEvent::TouchCancelled;
}

}  // namespace

Window::Window() = default;
Window::~Window() = default;

// ---------------------------------------------------------------------------------------------
// Life

void Window::initialize() {
    // Only the flags and the drag behaviour go back to their defaults here; the anchor, the held
    // touches and the script slots are not reset.
    SpriteActor::initialize();
    m_receive_input = true;
    m_inside = false;
    m_blocks_input_to_children = false;
    m_draggable = false;
    m_drag_behavior = DragSnapToLocation;
    m_dragging = false;
}

void Window::created() {
    setLocation({0.0F, 0.0F, 1.0F});
    SpriteActor::created();
    if (getMaterialBinding() != nullptr && getMaterialBinding()->getTexture(0) == nullptr) {
        setTexture(URI("builtin", "white"));
    }
}

void Window::tick(float dt) {
    SpriteActor::tick(dt);
    (void)dropGoneTouches();
    // Placed after the base tick, so the anchor overrides any move the actions made this frame. A
    // window that is not anchored gets its current location back.
    setLocation(computeAnchoredLocation(m_anchor));
}

bool Window::dropGoneTouches() {
    if (m_touches.eraseGone() == 0) {
        return false;
    }
    if (m_touches.empty()) {
        if (m_inside) {
            // Cleared before the call, so a handler already finds the window not inside; the drag
            // flag below follows the same order.
            m_inside = false;
            onExit(noTouches(), 0.0F);
        }
        if (m_dragging) {
            m_dragging = false;
            onDragEnd(noTouches(), 0.0F);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Anchoring

Vector2<float> Window::getAnchorPoint(const ActorBase* actor, std::uint32_t anchor, bool scaled) {
    const auto* const sprite = SpriteActor::fast_cast(actor);
    if (sprite == nullptr) {
        return {};
    }
    float hx = sprite->getSize().x / 2.0F;
    float hy = sprite->getSize().y / 2.0F;
    // A 100 by 40 sprite at scale (2, 2) has its Anchor_TL at (-100, 40) when scaled and at (-50,
    // 20) when not.
    if (scaled) {
        hx *= sprite->getScale().x;
        hy *= sprite->getScale().y;
    }
    switch (anchor) {
        case Anchor_TL:
            return {-hx, hy};
        case Anchor_L:
            return {-hx, 0.0F};
        case Anchor_BL:
            return {-hx, -hy};
        case Anchor_T:
            return {0.0F, hy};
        case Anchor_B:
            return {0.0F, -hy};
        case Anchor_TR:
            return {hx, hy};
        case Anchor_R:
            return {hx, 0.0F};
        case Anchor_BR:
            return {hx, -hy};
        default:
            return {};
    }
}

Vector3<float> Window::computeAnchoredLocation(const WindowAnchor& anchor) const {
    const ActorBase* const owner = getOwner();
    if (owner == nullptr || Window::fast_cast(owner) == nullptr || anchor.local_anchor == Anchor_Unknown ||
        anchor.owner_anchor == Anchor_Unknown) {
        return getLocation();
    }
    // Example: a 50 by 20 window at scale 2 in a 200 by 100 owner, both anchors Anchor_TL, offset
    // (5, -5, 1). Then a is (-50, 20), b is (-100, 50), and the result is (-45, 25, 1): the
    // window's left edge lies at -95, 5 inside the owner's.
    const Vector2<float> a = getAnchorPoint(this, anchor.local_anchor, true);
    const Vector2<float> b = getAnchorPoint(owner, anchor.owner_anchor, false);
    return {b.x - a.x + anchor.offset.x, b.y - a.y + anchor.offset.y, anchor.offset.z};
}

void Window::setAnchor(const WindowAnchor& anchor) {
    m_anchor = anchor;
    setLocation(computeAnchoredLocation(m_anchor));
}

RootWindow* Window::getRootWindow() const {
    for (ActorBase* owner = getOwner(); owner != nullptr; owner = owner->getOwner()) {
        if (RootWindow* const root = RootWindow::fast_cast(owner)) {
            return root;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Input

bool Window::hitTest(const Camera& camera, const Matrix4& cameraToWindow,
                     const input::TouchEvent& touch) const {
    const Vector3<float> inCamera = camera.screenToViewPoint(touch.getLocation());
    // The point is now in the window's own space, so it is compared with half the plain size,
    // without the scale. Its z plays no part.
    const Vector3<float> p = Matrix4::transformPoint(cameraToWindow.data(), inCamera);
    const float hx = getSize().x / 2.0F;
    const float hy = getSize().y / 2.0F;
    return p.x >= -hx && p.x <= hx && p.y >= -hy && p.y <= hy;
}

void Window::resetTouches() {
    if (m_touches.empty()) {
        return;
    }
    // The exit goes out before the set is cleared, so a handler can still read the held touches
    // through getTouches. It is raised even when the fingers had already left the window.
    onExit(noTouches(), 0.0F);
    m_touches.clear();
    m_inside = false;
}

bool Window::dragTarget(const Vector3<float>& location, const Vector3<float>& cur, const Vector3<float>& last,
                        Vector2<float>& target) const {
    const float dx = cur.x - last.x;
    const float dy = cur.y - last.y;
    switch (m_drag_behavior) {
        case DragSnapToLocation:
            target = {cur.x, cur.y};
            return true;
        case DragByOffset:
            target = {location.x + dx, location.y + dy};
            return true;
        case DragXAxisOnly:
            target = {location.x + dx, location.y};
            return true;
        case DragYAxisOnly:
            target = {location.x, location.y + dy};
            return true;
        case DragLeftDiagonalOnly:
            // Only dx counts on the diagonals: from (10, 10) with dx 3 the window goes to (13, 7)
            // here and to (13, 13) on the right diagonal, whatever dy is.
            target = {location.x + dx, location.y - dx};
            return true;
        case DragRightDiagonalOnly:
            target = {location.x + dx, location.y + dx};
            return true;
        default:
            return false;
    }
}

// Compares with m_inside but does not update it; processInput stores the new value once its events
// are out. Outside before and now raises nothing.
void Window::raiseCrossings(const input::InputEventSet& step, bool hit, float dt) {
    if (!m_inside && hit) {
        onEnter(step, dt);
    } else if (m_inside && hit) {
        onHover(step, dt);
    } else if (m_inside && !hit) {
        onExit(step, dt);
    }
}

void Window::processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                          input::InputEventSet& touches, float dt) {
    if (camera == nullptr) {
        return;
    }
    // An address the engine freed may be handed out again: a gone touch must not pass for a new one.
    (void)dropGoneTouches();
    // The right-hand factor applies first: camera to root, then root to this window. The root
    // itself needs no second step.
    const Matrix4 cameraToWindow =
        this == root ? cameraToRoot : ActorBase::getTransformBetween(root, this) * cameraToRoot;
    m_kept.clear();
    bool hit = false;
    bool ended = false;
    bool dragPoints = false;
    Vector3<float> cur;
    Vector3<float> last;
    for (std::size_t i = 0; i < touches.size();) {
        auto* const touch = input::TouchEvent::fast_cast(touches[i]);
        if (touch == nullptr) {
            ++i;
            continue;
        }
        // A start that misses falls through and, unless the window already holds that touch, stays
        // in the set for other windows.
        if (touch->getType() == input::TouchEvent::TouchStart && hitTest(*camera, cameraToWindow, *touch)) {
            (void)m_kept.insert(touch);
            i = touches.eraseAt(i);
            hit = true;
            continue;
        }
        if (!m_touches.contains(touch)) {
            ++i;
            continue;
        }
        if (endsTouch(touch->getType())) {
            // An ended touch is not put in m_kept, which is what releases it at the end of the
            // step.
            ended = true;
        } else {
            (void)m_kept.insert(touch);
            // A drag begins only once a held touch with no taps has really changed position; a
            // resting finger does not start one.
            if (m_draggable && touch->getTaps() == 0 && !m_dragging &&
                (touch->getLocation().x != touch->getLastLocation().x ||
                 touch->getLocation().y != touch->getLastLocation().y)) {
                m_dragging = true;
            }
        }
        // eraseAt gives the index to continue from, so i must not be advanced as well.
        i = touches.eraseAt(i);
        // One touch inside is enough: after the first hit the remaining touches are not tested.
        if (!hit) {
            hit = hitTest(*camera, cameraToWindow, *touch);
        }
        if (m_dragging) {
            cur = camera->screenToWorld(touch->getLocation());
            last = camera->screenToWorld(touch->getLastLocation());
            dragPoints = true;
        }
    }

    Vector2<float> delta;
    // An earlier step may have started the drag while this one brought no event of a held touch;
    // cur and last are then unset and must not be used. With several held touches the last one in
    // the set decides.
    if (m_dragging && dragPoints) {
        const Vector3<float> before = getWorldLocation();
        Vector2<float> target;
        if (dragTarget(before, cur, last, target)) {
            setWorldLocation2D(target);
            const Vector3<float> after = getWorldLocation();
            // The delta is the window's own movement, not the finger's: with DragXAxisOnly a
            // finger movement of (4, 3) gives (4, 0).
            delta = {after.x - before.x, after.y - before.y};
        }
    }

    // Handlers get the union of the touches held before and those kept now, so both ended touches
    // and new starts are in it.
    m_step = m_touches;
    for (input::InputEvent* const touch : m_kept) {
        (void)m_step.insert(touch);
    }
    raiseCrossings(m_step, hit, dt);
    if (m_dragging) {
        onDrag(m_step, delta, dt);
        // The end of any held touch ends the drag, even if others remain. isDragging is still true
        // inside this handler.
        if (ended) {
            onDragEnd(m_step, dt);
            m_dragging = false;
        }
    }
    // Release needs the last finger to lift inside the window. If it was inside before, the order
    // is hover, exit, release; if it lifts outside, raiseCrossings has already sent the exit and
    // no release follows. Clearing hit makes the next touch begin with an enter.
    if (ended && hit && m_kept.empty()) {
        onExit(m_step, dt);
        onRelease(m_step, dt);
        hit = false;
    }
    // The kept touches become the held ones. Both working sets are then emptied, so they hold no
    // pointers to events deleted between steps.
    std::swap(m_touches, m_kept);
    m_kept.clear();
    m_step.clear();
    m_inside = hit;
}

// ---------------------------------------------------------------------------------------------
// Events

void Window::onEnter(const input::InputEventSet& touches, float dt) {
    // The slot is called only from here, so an override that skips this version silences the
    // script's handler.
    callScriptSlot(m_on_enter, this, &touches, dt);
}

void Window::onHover(const input::InputEventSet& touches, float dt) {
    callScriptSlot(m_on_hover, this, &touches, dt);
}

void Window::onExit(const input::InputEventSet& touches, float dt) {
    callScriptSlot(m_on_exit, this, &touches, dt);
}

void Window::onRelease(const input::InputEventSet& touches, float dt) {
    callScriptSlot(m_on_release, this, &touches, dt);
}

void Window::onDrag(const input::InputEventSet& touches, const Vector2<float>& delta, float dt) {
    callScriptSlot(m_on_drag, this, &touches, delta, dt);
}

void Window::onDragEnd(const input::InputEventSet& touches, float dt) {
    callScriptSlot(m_on_drag_end, this, &touches, dt);
}

}  // namespace engine
