/*
 * Renders a window tree into a texture and turns touches into movement of that tree. created
 * builds the content window and its camera; setSize then gives the camera a texture to draw into
 * and shows it. processInput claims touches and lets the content have them until one starts a
 * drag, then hands that touch to scrollStep, whose end goes through release to the offset
 * animations. The content's anchor offset is the one store of the scroll position, so code that
 * sets it directly must first stop running animations, which add their change to whatever they
 * find.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/InterpAction.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/ActorVisitor.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/ScriptHook.h"
#include "engine/scene/input/TouchEvent.h"
#include "engine/ui/SV_AnchorOffsetAction.h"
#include "engine/ui/Scrollbar.h"

KR_CLASS_IMPL(engine::ScrollView, engine::Control, "engine::ScrollView")

namespace engine {

namespace {

using input::TouchEvent;

// How far a held touch moves (screen units times device pixels per world unit) before it drags.
constexpr float kDragThreshold = 0.05F;
// Below this average speed (device pixels a second) a release does not fling.
constexpr float kFlingSpeed = 50.0F;
// The share of a horizontal drag that gets through beyond an edge, whatever its speed; vertically
// the share grows with the speed.
constexpr float kHorizontalResistance = 0.35F;
// The single-precision value just below 0.00052.
constexpr float kResistanceSlope = 0.00051999994F;
// In seconds: a fling past an edge takes the first two in turn, out and back; one that stays in
// range takes the third; a release beyond an edge without a fling takes the last.
constexpr float kOvershootTime = 0.35F;
constexpr float kReturnTime = 0.25F;
constexpr float kFlingTime = 0.8F;
constexpr float kBounceTime = 0.6F;

bool endsTouch(std::int32_t type) {
    return type == TouchEvent::TouchEnd || type == TouchEvent::TouchCancelled;
}

// One shared empty set, since onExit takes its touches by reference and a vanished touch leaves
// none to pass.
const input::InputEventSet& noTouches() {
    static const input::InputEventSet none;
    return none;
}

// How many half views a release at `speed` flings: the two pieces meet at 1 for 1000.
float flingFactor(float speed, float most) {
    // Speed 200 gives 0.5, 600 gives 0.75 and 1720 gives 2. Slower flings stay at 0.5; the upper
    // bound is met at 3880 for a `most` of 5 and at 2800 for 3.5.
    const float k = speed >= 1000.0F ? 1.0F + (speed - 1000.0F) / 720.0F : 0.5F + (speed - 200.0F) / 1600.0F;
    return std::min(std::max(k, 0.5F), most);
}

float signOf(float value) {
    return value < 0.0F ? -1.0F : 1.0F;
}

// Every window of a tree lets go of its touches; destroyed ones are skipped with what is below.
class TouchReset final : public ActorVisitor {
public:
    [[nodiscard]] bool visit(ActorBase* actor) override {
        if (actor->isDestroyed()) {
            return false;
        }
        if (Window* const window = Window::fast_cast(actor)) {
            window->resetTouches();
        }
        // An actor that is not a window has no touches to reset, but windows below it may, so the
        // walk goes on.
        return true;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Speed samples

void ScrollView::VelocityHistory::add(const Vector2<float>& sample) {
    if (m_count < kCapacity) {
        // Slots count from m_first, which clear leaves where it was: with m_first 3 and six
        // samples, the next one goes to slot 1.
        m_samples[(m_first + m_count) % kCapacity] = sample;
        ++m_count;
    } else {
        // When full, m_first is the oldest sample: it is overwritten and its successor becomes the
        // oldest.
        m_samples[m_first] = sample;
        m_first = (m_first + 1) % kCapacity;
    }
}

Vector2<float> ScrollView::VelocityHistory::mean() const {
    if (m_count == 0) {
        return {};
    }
    Vector2<float> sum;
    for (std::size_t i = 0; i < m_count; ++i) {
        const Vector2<float>& s = m_samples[(m_first + i) % kCapacity];
        sum = {sum.x + s.x, sum.y + s.y};
    }
    const auto n = static_cast<float>(m_count);
    return {sum.x / n, sum.y / n};
}

// ---------------------------------------------------------------------------------------------
// Life

ScrollView::ScrollView() = default;
ScrollView::~ScrollView() = default;

void ScrollView::initialize() {
    Control::initialize();
    m_content = ActorLink();
    m_camera = ActorLink();
    // The content is reached only through the view.
    setBlocksInputToChildren(true);
    m_tracked.reset();
    m_allows_horizontal_movement = true;
    m_allows_vertical_movement = true;
    m_velocity_history.clear();
    m_vertical_scrollbar = ActorLink();
    m_horizontal_scrollbar = ActorLink();
}

void ScrollView::created() {
    Window::created();
    RootWindow* const root = getRootWindow();
    const Camera* const ui = root != nullptr ? root->getCamera() : nullptr;

    RootWindow* const content = ActorBase::spawn(this, std::make_unique<RootWindow>());
    m_content = ActorLink(content);
    if (content != nullptr) {
        // Drawn by the view's camera only.
        content->setRenderableOnlyIfCameraTargetNode(true);
        content->setAnchor({Anchor_TL, Anchor_TL, {}});
        content->setHidden(true);
    }
    OrthographicCamera* const camera = ActorBase::spawn(this, std::make_unique<OrthographicCamera>());
    m_camera = ActorLink(camera);
    if (camera != nullptr) {
        // The camera is spawned after the content because it takes the content as its scene; the
        // content gets this camera in return further down.
        camera->setScene(content);
        camera->setClearColorOn(true);
        // Alpha 0 lets what lies behind the view show through wherever the content draws nothing.
        camera->setClearColor({0.0F, 0.0F, 0.0F, 0.0F});
        if (ui != nullptr) {
            camera->setClippingPlanes(ui->getClippingPlanes());
            camera->setClearDepthOn(ui->getClearDepthOn());
            camera->setScreenSize(ui->getScreenSize());
        }
        // Until the first size there is nothing to draw into.
        camera->setHidden(true);
    }
    if (content != nullptr) {
        content->setCamera(camera);
    }
    m_viewport_scale = {1.0F, 1.0F};

    // Without a root window the scale stays 1 and the script hook is not called. The two messages
    // below only warn: the method goes on to the hook.
    if (root == nullptr) {
        dbg::print(
            "Error! ScrollView::created - Trying to create a scrollview without having a root window, "
            "viewport "
            "size compensation for rendertarget may not function correctly");
        return;
    }
    const Engine* const engine = getEngine();
    const Vector2<int> view = engine != nullptr ? engine->getViewSize() : Vector2<int>();
    if (!(view.x > 0 && view.y > 0)) {
        dbg::print(
            "Error! ScrollView::created - Trying to create a ScrollView without the framebuffer size set on "
            "the "
            "engine, viewport size compensation for rendertarget may not function correctly");
    }
    if (ui == nullptr) {
        dbg::print(
            "Error! ScrollView::created - Trying to create a ScrollView without a UI Camera set on the root "
            "window, viewport size compensation for rendertarget may not function correctly");
    } else {
        // With a display scale of 2, a view 480 wide and a camera world width of 320, x gets 2 *
        // 480 / 320 = 3 pixels per unit.
        const float s = iPhoneDeviceInfo::instance().getFloat("display.scale").value_or(1.0F);
        const Vector2<float>& world = ui->getWorldSize();
        // A camera without a world size along an axis has no pixels per unit to give: that axis keeps 1.
        if (world.x > 0.0F) {
            m_viewport_scale.x = s * static_cast<float>(view.x) / world.x;
        }
        if (world.y > 0.0F) {
            m_viewport_scale.y = s * static_cast<float>(view.y) / world.y;
        }
    }
    callScriptMethod(getLua(), "afterCameraCreated", this);
}

void ScrollView::destroy() {
    if (isDestroyed()) {
        return;
    }
    // The bars are unlinked before the base class tears the view down, while the slots can still
    // be read. The early return above keeps a second call from doing this again.
    for (ActorLink* const slot : {&m_vertical_scrollbar, &m_horizontal_scrollbar}) {
        if (auto* const bar = static_cast<Scrollbar*>(slot->get())) {
            bar->unlink();
        }
    }
    Control::destroy();
}

void ScrollView::tick(float dt) {
    Window::tick(dt);
    // Runs every tick and not just with input, so a touch that vanishes while no input arrives
    // still ends its drag and raises the exit.
    dropGoneTouches();
    if (contentMoving()) {
        updateScrollbars();
    }
}

void ScrollView::setSize(const Vector2<float>& size) {
    if (size.x == getSize().x && size.y == getSize().y) {
        return;
    }
    SpriteActor::setSize(size);
    OrthographicCamera* const camera = getCamera();
    if (camera == nullptr) {
        return;
    }
    // Render-to-texture is off while the viewport changes and on again before the texture is
    // fetched, so the sprite gets the one for the new size. A 100 by 50 view at scale 2 draws into
    // 200 by 100 pixels, while the world size stays 100 by 50 so that content units equal view
    // units.
    camera->setRenderToTextureOn(false);
    camera->setHidden(false);
    camera->setViewportSize({size.x * m_viewport_scale.x, size.y * m_viewport_scale.y});
    camera->setRenderToTextureOn(true);
    camera->setWorldSize(size);
    setTexture(0, camera->getRenderToTextureInstance());
}

// ---------------------------------------------------------------------------------------------
// Properties

RootWindow* ScrollView::getContentView() const {
    return static_cast<RootWindow*>(m_content.get());
}

OrthographicCamera* ScrollView::getCamera() const {
    return static_cast<OrthographicCamera*>(m_camera.get());
}

// Leaves the offset and the scrollbars as they are; a caller that shrinks the content has to bring
// both up to date.
void ScrollView::setContentSize(const Vector2<float>& size) {
    m_content_size = size;
    if (RootWindow* const content = getContentView()) {
        content->setSize(size);
    }
}

Color<float> ScrollView::getBackgroundColor() const {
    const OrthographicCamera* const camera = getCamera();
    return camera != nullptr ? camera->getClearColor() : Color<float>(0.0F, 0.0F, 0.0F, 0.0F);
}

void ScrollView::setBackgroundColor(const Color<float>& color) {
    if (OrthographicCamera* const camera = getCamera()) {
        camera->setClearColor(color);
    }
}

Scrollbar* ScrollView::getVerticalScrollbar() const {
    return static_cast<Scrollbar*>(m_vertical_scrollbar.get());
}

Scrollbar* ScrollView::getHorizontalScrollbar() const {
    return static_cast<Scrollbar*>(m_horizontal_scrollbar.get());
}

void ScrollView::setVerticalScrollbar(Scrollbar* bar) {
    // The old bar is unlinked while the slot still names it; after the assignment the view could
    // no longer reach it. The flag passed to linkTo is true for the vertical bar and false for the
    // horizontal one.
    if (Scrollbar* const previous = getVerticalScrollbar()) {
        previous->unlink();
    }
    m_vertical_scrollbar = ActorLink(bar);
    if (bar != nullptr) {
        bar->linkTo(this, true);
    }
    updateScrollbars();
}

void ScrollView::setHorizontalScrollbar(Scrollbar* bar) {
    if (Scrollbar* const previous = getHorizontalScrollbar()) {
        previous->unlink();
    }
    m_horizontal_scrollbar = ActorLink(bar);
    if (bar != nullptr) {
        bar->linkTo(this, false);
    }
    updateScrollbars();
}

void ScrollView::forgetScrollbar(const Scrollbar* bar) {
    // Compares addresses and never reads through `bar`, so it works for a bar that is already
    // being torn down.
    for (ActorLink* const slot : {&m_vertical_scrollbar, &m_horizontal_scrollbar}) {
        if (slot->get() == bar) {
            *slot = ActorLink();
        }
    }
    updateScrollbars();
}

const input::TouchEvent* ScrollView::getTrackedTouch() const {
    return TouchEvent::fast_cast(m_tracked.get());
}

// ---------------------------------------------------------------------------------------------
// Offset

Vector2<float> ScrollView::getOffset() const {
    const RootWindow* const content = getContentView();
    if (content == nullptr) {
        return {};
    }
    const Vector3<float>& offset = content->getAnchor().offset;
    return {offset.x, offset.y};
}

// Does not clamp: drags need offsets beyond the resting range, so callers that want to stay inside
// bound the values first. Leaves the content's actions running.
void ScrollView::setOffset(float ox, float oy) {
    if (RootWindow* const content = getContentView()) {
        content->setAnchor({Anchor_TL, Anchor_TL, {ox, oy, 0.0F}});
    }
}

// A content no larger than the view has no range to scroll: it rests at 0.
float ScrollView::maxX() const {
    return std::max(m_content_size.x - getSize().x, 0.0F);
}

float ScrollView::maxY() const {
    return std::max(m_content_size.y - getSize().y, 0.0F);
}

// Any action on the content counts, not just the offset animations made here.
bool ScrollView::contentMoving() const {
    const RootWindow* const content = getContentView();
    return content != nullptr && content->hasActions();
}

float ScrollView::getVerticalScrollPercent() const {
    // The range is not held at 0 as in maxY; only an exact 0 is kept out of the division. With ch
    // 300, h 100 and oy 50 the result is 50 / 200 = 0.25.
    const float range = m_content_size.y - getSize().y;
    return range == 0.0F ? 1.0F : getOffset().y / range;
}

float ScrollView::getHorizontalScrollPercent() const {
    const float range = m_content_size.x - getSize().x;
    // The sign is turned because ox runs from 0 down to -maxX: ox -50 over a range of 200 gives
    // 0.25.
    return range == 0.0F ? 1.0F : -getOffset().x / range;
}

void ScrollView::setVerticalScrollPercent(float percent, bool updateBars) {
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    // A running offset animation would add the rest of its movement on top of the position set
    // below.
    content->clearActions();
    const Vector3<float> offset = content->getAnchor().offset;
    // The percent is not clamped, so values outside 0 to 1 place the content beyond its edges.
    // With ch 300 and h 100, 0.25 gives oy 50.
    content->setAnchor(
        {Anchor_TL, Anchor_TL, {offset.x, percent * (m_content_size.y - getSize().y), offset.z}});
    if (updateBars) {
        updateScrollbars();
    }
}

void ScrollView::setHorizontalScrollPercent(float percent, bool updateBars) {
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    content->clearActions();
    const Vector3<float> offset = content->getAnchor().offset;
    // View minus content gives the negative ox directly: 0.25 * (100 - 300) = -50.
    content->setAnchor(
        {Anchor_TL, Anchor_TL, {percent * (getSize().x - m_content_size.x), offset.y, offset.z}});
    if (updateBars) {
        updateScrollbars();
    }
}

void ScrollView::pageDown() {
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    content->clearActions();
    const Vector2<float> o = getOffset();
    // Down raises oy, as the content moves up. With h 100 and maxY 200, 150 goes to 250 and is cut
    // to 200.
    setOffset(o.x, std::max(std::min(o.y + getSize().y, maxY()), 0.0F));
    updateScrollbars();
}

void ScrollView::pageUp() {
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    content->clearActions();
    const Vector2<float> o = getOffset();
    setOffset(o.x, std::max(std::min(o.y - getSize().y, maxY()), 0.0F));
    updateScrollbars();
}

void ScrollView::pageRight() {
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    content->clearActions();
    const Vector2<float> o = getOffset();
    // Right lowers ox, with -maxX as the limit: with w 100 and maxX 200, -150 goes to -250 and is
    // cut to -200.
    setOffset(std::max(std::min(o.x - getSize().x, 0.0F), -maxX()), o.y);
    updateScrollbars();
}

void ScrollView::pageLeft() {
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    content->clearActions();
    const Vector2<float> o = getOffset();
    setOffset(std::max(std::min(o.x + getSize().x, 0.0F), -maxX()), o.y);
    updateScrollbars();
}

void ScrollView::updateScrollbars() {
    const Vector2<float> o = getOffset();
    if (Scrollbar* const bar = getVerticalScrollbar()) {
        const float range = m_content_size.y - getSize().y;
        if (range > 0.0F) {
            // Not clamped: while the content is dragged past an edge the bar receives a value
            // below 0 or above 1.
            bar->setPercent(o.y / range);
        } else {
            bar->showWholeRange();
        }
    }
    if (Scrollbar* const bar = getHorizontalScrollbar()) {
        const float range = m_content_size.x - getSize().x;
        if (range > 0.0F) {
            // Same as -ox / range, but an ox of 0 gives a plain 0 and not a negative zero. Pulled
            // past the left edge, ox 20 over a range of 200 gives -0.1.
            const float p = std::abs(o.x) / range;
            bar->setPercent(o.x > 0.0F ? -p : p);
        } else {
            bar->showWholeRange();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Input

void ScrollView::untrack() {
    // The speed samples go with the touch, or the next drag would start with the mean of this one.
    m_tracked.reset();
    m_velocity_history.clear();
}

void ScrollView::dropGoneTouches() {
    if (m_tracked.address() != nullptr && m_tracked.get() == nullptr) {
        // A drag whose touch ended out of sight ends where it stands, without a fling.
        untrack();
    }
    // eraseGone has to come first, as it does the removal. The exit is raised only when that
    // removal empties the set, so a view that simply holds nothing stays quiet.
    if (m_held.eraseGone() > 0 && m_held.empty() && isInside()) {
        setInside(false);
        onExit(noTouches(), 0.0F);
    }
}

void ScrollView::resetContentTouches() {
    TouchReset reset;
    reset.walk(getContentView());
}

// Keeps a fixed order: claim touches, raise the view's crossings, pick a dragging touch, then
// either scroll or pass the events to the content, and last forget the ended ones. A claimed touch
// is erased from `touches`, so the caller no longer finds it there.
void ScrollView::processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                              input::InputEventSet& touches, float dt) {
    if (camera == nullptr) {
        return;
    }
    // An address the engine freed may be handed out again: a gone touch must not pass for a new one.
    dropGoneTouches();
    // Applied right to left: camera space to root, then root to this view.
    const Matrix4 cameraToView = ActorBase::getTransformBetween(root, this) * cameraToRoot;
    m_kept.clear();
    bool hit = false;
    bool ended = false;
    for (std::size_t i = 0; i < touches.size();) {
        auto* const touch = TouchEvent::fast_cast(touches[i]);
        if (touch == nullptr) {
            ++i;
            continue;
        }
        if (touch->getType() == TouchEvent::TouchStart && hitTest(*camera, cameraToView, *touch)) {
            (void)m_kept.insert(touch);
            i = touches.eraseAt(i);
            hit = true;
            continue;
        }
        // A touch already held stays claimed wherever it moves, so a drag goes on outside the
        // view. Others that did not start on the view are left in `touches`.
        if (!m_held.contains(touch)) {
            ++i;
            continue;
        }
        // Ended touches stay for this step: the content must see them end.
        ended = ended || endsTouch(touch->getType());
        (void)m_kept.insert(touch);
        i = touches.eraseAt(i);
        if (!hit) {
            hit = hitTest(*camera, cameraToView, *touch);
        }
    }
    // Joins what was held before with what is kept now, so a held touch missing from this step's
    // input still counts in the crossing.
    m_step = m_held;
    for (input::InputEvent* const touch : m_kept) {
        (void)m_step.insert(touch);
    }
    raiseCrossings(m_step, hit, dt);
    if (ended && hit && m_kept.empty()) {
        onExit(m_step, dt);
        onRelease(m_step, dt);
        hit = false;
    }
    setInside(hit);
    // A held touch that was absent from `touches` is not in m_kept and so drops out here.
    std::swap(m_held, m_kept);
    m_kept.clear();
    m_step.clear();

    // One touch drags at a time, the first in the set that qualifies. Other fingers stay held, but
    // neither scroll nor reach the content while it lasts.
    if (m_tracked.get() == nullptr) {
        for (input::InputEvent* const event : m_held) {
            const auto* const touch = TouchEvent::fast_cast(event);
            if (touch == nullptr) {
                continue;
            }
            const Vector2<float>& at = touch->getLocation();
            const Vector2<float>& from = touch->getQueuedLocation();
            // Scaled so that the threshold does not depend on world units: at 2 pixels per unit a
            // move of 0.03 counts as 0.06 and starts a drag.
            const float mx = (at.x - from.x) * m_viewport_scale.x;
            const float my = (at.y - from.y) * m_viewport_scale.y;
            const bool moved =
                touch->getType() == TouchEvent::Touching && std::sqrt(mx * mx + my * my) > kDragThreshold;
            if (moved || (touch->getType() == TouchEvent::TouchStart && contentMoving())) {
                m_tracked = Watched<input::InputEvent>(event);
                // From here the content gets no more events, so its widgets must let go now or
                // they would wait for an end that does not reach them.
                resetContentTouches();
                break;
            }
        }
    }
    if (const auto* const tracked = TouchEvent::fast_cast(m_tracked.get())) {
        scrollStep(cameraToView, *camera, *tracked, dt);
    } else if (RootWindow* const content = getContentView()) {
        // Routing works on a copy, so m_held keeps its touches whatever the content does with the
        // set. The content borrows the incoming camera for this call and gets the view's own back
        // afterwards.
        m_content_events = m_held;
        content->setCamera(camera);
        content->routeInput(m_content_events, dt);
        m_content_events.clear();
        // Scripts the content called may have changed the tree.
        if (RootWindow* const still = getContentView()) {
            still->setCamera(getCamera());
        }
    }
    // Ended touches go only now, after the content or scrollStep has seen them end.
    for (std::size_t i = 0; i < m_held.size();) {
        const auto* const touch = TouchEvent::fast_cast(m_held[i]);
        if (touch != nullptr && endsTouch(touch->getType())) {
            i = m_held.eraseAt(i);
        } else {
            ++i;
        }
    }
    // Must follow scrollStep, which needs the tracked touch and its samples to fling. The test
    // relies on the order of the enum values, unlike endsTouch.
    if (const auto* const tracked = TouchEvent::fast_cast(m_tracked.get());
        tracked != nullptr && tracked->getType() >= TouchEvent::TouchEnd) {
        untrack();
    }
}

void ScrollView::scrollStep(const Matrix4& cameraToView, const Camera& camera, const input::TouchEvent& touch,
                            float dt) {
    // Both points go through the same matrix, so their difference is the finger's movement in view
    // units, the unit of the offset.
    const Vector3<float> cur =
        Matrix4::transformPoint(cameraToView.data(), camera.screenToWorld(touch.getLocation()));
    const Vector3<float> last =
        Matrix4::transformPoint(cameraToView.data(), camera.screenToWorld(touch.getLastLocation()));
    // A step of no time has no speed to give; its sample would poison every mean after it.
    if (dt > 0.0F) {
        // A move of 2 units in 0.02 s at 2 pixels per unit gives a sample of 200.
        m_velocity_history.add(
            {(cur.x - last.x) / dt * m_viewport_scale.x, (cur.y - last.y) / dt * m_viewport_scale.y});
    }
    const Vector2<float> avg = m_velocity_history.mean();
    RootWindow* const content = getContentView();
    if (content == nullptr) {
        return;
    }
    // The finger takes over from any fling or bounce. On a touch end this also comes before
    // release adds its new animations.
    content->clearActions();
    const Vector2<float> o = getOffset();
    const float mx = maxX();
    const float my = maxY();
    switch (touch.getType()) {
        // A touch is tracked from its start only when it lands on moving content. The content
        // stops there, and an overshoot is cut to the edge at once: oy 220 with maxY 200 becomes
        // 200.
        case TouchEvent::TouchStart: {
            float oy = o.y;
            if (oy > my) {
                oy = my;
            } else if (oy < 0.0F) {
                oy = 0.0F;
            }
            float ox = o.x;
            if (ox > 0.0F) {
                ox = 0.0F;
            } else if (std::abs(ox) > mx) {
                ox = -mx;
            }
            setOffset(ox, oy);
            updateScrollbars();
            break;
        }
        case TouchEvent::Touching: {
            float dx = m_allows_horizontal_movement ? cur.x - last.x : 0.0F;
            float dy = m_allows_vertical_movement ? cur.y - last.y : 0.0F;
            // Resistance applies only to a move that ends beyond an edge and leads further out;
            // pulling back towards the range keeps its full length.
            if ((o.y + dy > my && dy > 0.0F) || (o.y + dy <= my && o.y + dy < 0.0F && dy < 0.0F)) {
                // A faster drag is resisted less: up to 1250 pixels a second 0.35 of the move gets
                // through, at 2000 about 0.74, and from 2500 on all of it.
                const float factor = 0.35F + kResistanceSlope * (std::abs(avg.y) - 1250.0F);
                dy *= std::min(std::max(factor, 0.35F), 1.0F);
            }
            if ((o.x + dx > 0.0F && dx > 0.0F) ||
                (o.x + dx <= 0.0F && std::abs(o.x + dx) > mx && dx < 0.0F)) {
                dx *= kHorizontalResistance;
            }
            setOffset(o.x + dx, o.y + dy);
            updateScrollbars();
            break;
        }
        // A cancelled touch is released like an ended one, fling included.
        case TouchEvent::TouchEnd:
        case TouchEvent::TouchCancelled:
            release(avg);
            m_velocity_history.clear();
            break;
        default:
            break;
    }
}

// The target is fixed here, but the action reads its starting offset when it starts, so a second
// one queued behind the first sets out from where that one left the content.
void ScrollView::animateTo(float duration, const Vector2<float>& offset) {
    if (RootWindow* const content = getContentView()) {
        (void)content->addAction(
            std::make_unique<SV_AnchorOffsetAction>(duration, actions::InterpAction::Fall, offset));
    }
}

// Picks a target for each axis on its own: the edge if the content is beyond it, a fling target if
// the speed is enough, else the present offset. Then one animation or a pair moves both axes
// together.
void ScrollView::release(const Vector2<float>& speed) {
    const Vector2<float> o = getOffset();
    const float w = getSize().x;
    const float h = getSize().y;
    const float cw = m_content_size.x;
    const float ch = m_content_size.y;
    const float mx = maxX();
    const float my = maxY();

    bool outside = false;
    bool fling = false;
    float ty = o.y;
    if (o.y > my) {
        ty = my;
        outside = true;
    } else if (o.y < 0.0F) {
        ty = 0.0F;
        outside = true;
    } else if (m_allows_vertical_movement && std::abs(speed.y) > kFlingSpeed) {
        fling = true;
        const float k = flingFactor(std::abs(speed.y), 5.0F);
        // With h 100 and a speed of 1720 the factor is 2, so the content travels 50 * 2 = 100
        // units.
        ty = o.y + signOf(speed.y) * (h / 2.0F * k);
        // For content larger than the view the target may pass an edge by half a view at most:
        // with ch 300 and h 100 it stays within -50 and 250, where rest is 0 to 200.
        ty = std::min(std::max(ty, -h / 2.0F), ch - h / 2.0F);
    }
    float tx = o.x;
    if (o.x > 0.0F) {
        tx = 0.0F;
        outside = true;
    } else if (std::abs(o.x) > mx) {
        tx = -mx;
        outside = true;
    } else if (m_allows_horizontal_movement && std::abs(speed.x) > kFlingSpeed) {
        fling = true;
        const float k = flingFactor(std::abs(speed.x), 3.5F);
        tx = o.x + signOf(speed.x) * (w / 2.0F * k);
        // The same half view of overshoot, mirrored for ox: with cw 300 and w 100 the target stays
        // within -250 and 50.
        tx = std::min(std::max(tx, -(cw - w / 2.0F)), w / 2.0F);
    }

    // A fling on one axis also covers the other being outside, as that axis already has its edge
    // as the target.
    if (fling) {
        // The target brought back into the resting range; a difference on either axis means the
        // fling overshoots.
        const float cy = ty > my ? my : (ty < 0.0F ? 0.0F : ty);
        const float cx = tx > 0.0F ? 0.0F : (std::abs(tx) > mx ? -mx : tx);
        if (ty != cy || tx != cx) {
            // With ty 250 and maxY 200 the content runs to 250 in 0.35 s, then back to 200 in 0.25
            // s.
            animateTo(kOvershootTime, {tx, ty});
            animateTo(kReturnTime, {cx, cy});
        } else {
            animateTo(kFlingTime, {tx, ty});
        }
    } else if (outside) {
        animateTo(kBounceTime, {tx, ty});
    }
}

}  // namespace engine
