#pragma once
// A control that shows part of a larger content area. The content is a widget tree of its own under
// a root window the view makes; the view's own orthographic camera draws that tree into a texture
// of the view's size, which the view shows as its sprite, so the content is clipped to the view.
//
// Geometry: w, h is the view's size, cw, ch the content's. The content is anchored top-left to the
// view's top-left moved by the offset (ox, oy), y growing upward; it rests within 0 <= oy <= maxY and
// -maxX <= ox <= 0, with maxY = ch - h and maxX = cw - w (0 for a content no larger than the view,
// which rests at the top-left).
//
// Touches: a touch on the view goes on to the content's widgets until the finger moves far enough
// (0.05 in screen units times the device pixels per world unit), or lands while the content is
// still moving; it then drags the content (the widgets that held it get an exit), with resistance
// beyond the edges, and its end flings, overshoots and bounces the content back into range along
// offset animations (SV_AnchorOffsetAction). The view keeps its touches in a set of its own, not in
// the window's, and drops any that end where it does not see them.

#include <array>
#include <cstddef>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/Control.h"

namespace engine {

class OrthographicCamera;
class Scrollbar;

class ScrollView : public Control {
    KR_CLASS(ScrollView, Control)

    ScrollView();
    ~ScrollView() override;

    void initialize() override;
    // The content and its camera; the device pixels per world unit from the UI camera of the root
    // window; then the script table's "afterCameraCreated" (table, view).
    void created() override;
    void destroy() override;
    // The window's, then, while the content is animated, the scrollbars.
    void tick(float dt) override;
    // Sizes the view and the texture its camera draws into (at device resolution).
    void setSize(const Vector2<float>& size) override;
    void processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                      input::InputEventSet& touches, float dt) override;

    [[nodiscard]] RootWindow* getContentView() const;
    [[nodiscard]] OrthographicCamera* getCamera() const;
    [[nodiscard]] const Vector2<float>& getContentSize() const { return m_content_size; }
    void setContentSize(const Vector2<float>& size);
    [[nodiscard]] bool getAllowsHorizontalMovement() const { return m_allows_horizontal_movement; }
    void setAllowsHorizontalMovement(bool allows) { m_allows_horizontal_movement = allows; }
    [[nodiscard]] bool getAllowsVerticalMovement() const { return m_allows_vertical_movement; }
    void setAllowsVerticalMovement(bool allows) { m_allows_vertical_movement = allows; }
    // The clear colour of the view's camera; transparent black without one.
    [[nodiscard]] Color<float> getBackgroundColor() const;
    void setBackgroundColor(const Color<float>& color);

    // The previous bar of the slot loses its link, the new one (null empties the slot) is linked,
    // then the bars are updated.
    void setVerticalScrollbar(Scrollbar* bar);
    [[nodiscard]] Scrollbar* getVerticalScrollbar() const;
    void setHorizontalScrollbar(Scrollbar* bar);
    [[nodiscard]] Scrollbar* getHorizontalScrollbar() const;
    // Empties every slot that holds `bar` (a bar being destroyed) and updates the bars.
    void forgetScrollbar(const Scrollbar* bar);

    // 1 when the content is exactly as large as the view along the axis, else oy / (ch - h) (and
    // -ox / (cw - w)).
    [[nodiscard]] float getVerticalScrollPercent() const;
    [[nodiscard]] float getHorizontalScrollPercent() const;
    // Stops the content's animations and sets oy = p (ch - h) (ox = p (w - cw)).
    void setVerticalScrollPercent(float percent, bool updateScrollbars);
    void setHorizontalScrollPercent(float percent, bool updateScrollbars);
    // One view further, within the resting range; each stops the content's animations.
    void pageDown();
    void pageUp();
    void pageRight();
    void pageLeft();
    // Each bar shows the offset's fraction of the scroll range, or the whole track when there is no
    // range along its axis.
    void updateScrollbars();

    // The content's anchor offset (ox, oy).
    [[nodiscard]] Vector2<float> getOffset() const;
    // The touches the view holds, in id order.
    [[nodiscard]] const input::InputEventSet& getHeldTouches() const { return m_held; }
    // The touch that drags the content; null when none does.
    [[nodiscard]] const input::TouchEvent* getTrackedTouch() const;
    // Device pixels per world unit along each axis.
    [[nodiscard]] const Vector2<float>& getViewportScale() const { return m_viewport_scale; }

private:
    // The last eight speed samples (device pixels a second), oldest dropped first.
    class VelocityHistory {
    public:
        void add(const Vector2<float>& sample);
        void clear() { m_count = 0; }
        // The mean of the samples, oldest first; (0, 0) without any.
        [[nodiscard]] Vector2<float> mean() const;

    private:
        static constexpr std::size_t kCapacity = 8;
        std::array<Vector2<float>, kCapacity> m_samples{};
        std::size_t m_first = 0;
        std::size_t m_count = 0;
    };

    void setOffset(float ox, float oy);
    [[nodiscard]] float maxX() const;
    [[nodiscard]] float maxY() const;
    // Whether the content runs an offset animation.
    [[nodiscard]] bool contentMoving() const;
    void resetContentTouches();
    void scrollStep(const Matrix4& cameraToView, const Camera& camera, const input::TouchEvent& touch,
                    float dt);
    void release(const Vector2<float>& speed);
    void animateTo(float duration, const Vector2<float>& offset);
    // Forgets what ended out of sight: held touches that are gone, and a tracked one.
    void dropGoneTouches();
    void untrack();

    ActorLink m_content;
    ActorLink m_camera;
    Vector2<float> m_content_size;
    input::InputEventSet m_held;
    input::InputEventSet m_content_events;
    Watched<input::InputEvent> m_tracked;
    bool m_allows_horizontal_movement = true;
    bool m_allows_vertical_movement = true;
    VelocityHistory m_velocity_history;
    ActorLink m_vertical_scrollbar;
    ActorLink m_horizontal_scrollbar;
    Vector2<float> m_viewport_scale{1.0F, 1.0F};
    // The sets of one input step, kept so that steps do not allocate.
    input::InputEventSet m_kept;
    input::InputEventSet m_step;
};

}  // namespace engine
