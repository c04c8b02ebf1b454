#pragma once
// A bar that shows where a scroll view stands with a draggable handle, and pages the view when its
// track is tapped. A vertical bar's handle travels from the inset at its top to the inset at its
// bottom, a horizontal one's from the left inset to the right one. A view whose content has nothing
// to scroll along the bar's axis shows the handle over the whole track (inside the insets); the
// handle takes its own size back at the next percent.
//
// The bar is linked to a scroll view by the view's vertical_scrollbar or horizontal_scrollbar,
// which sets `vertical`; it does not own the view.

#include "engine/math/Vector2.h"
#include "engine/ui/Control.h"

namespace engine {

class ScrollView;
class ScrollbarHandle;

class Scrollbar : public Control {
    KR_CLASS(Scrollbar, Control)

    Scrollbar();
    ~Scrollbar() override;

    void initialize() override;
    // The window's, then the handle, a child one unit in front.
    void created() override;
    // Lets go of the view: the view's slot that holds this bar is emptied and the view updates its
    // other bar.
    void destroy() override;
    // The window's, then a tap on the track (a touch that has just started) pages the view towards
    // it: up (or right) when it lands at or above (right of) the handle's centre, else down (left).
    void processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                      input::InputEventSet& touches, float dt) override;

    // Anchors the handle at the fraction `percent` (clamped to [0, 1], NaN as 0) of its travel.
    void setPercent(float percent);
    // Covers the whole track with the handle (used when there is nothing to scroll).
    void showWholeRange();
    // Moves the handle by `delta` (game units) along the bar's axis, within its travel, and scrolls
    // the view to the matching percent. Nothing without a view, or when the handle cannot travel.
    void dragHandle(const Vector2<float>& delta);

    // Null before `created`, and once the handle is gone.
    [[nodiscard]] ScrollbarHandle* getHandle() const;
    [[nodiscard]] const Vector2<float>& getHandleInset() const { return m_handle_inset; }
    // Takes effect at the next update of the handle.
    void setHandleInset(const Vector2<float>& inset) { m_handle_inset = inset; }

    [[nodiscard]] ScrollView* getScrollView() const;
    [[nodiscard]] bool isVertical() const { return m_vertical; }
    // The view's side of the link (ScrollView::setVerticalScrollbar and the like).
    void linkTo(ScrollView* view, bool vertical);
    void unlink();

private:
    void restoreHandleSize();

    ActorLink m_scroll_view;
    bool m_vertical = true;
    ActorLink m_handle;
    Vector2<float> m_handle_inset;
    // The handle's own size while it covers the whole track.
    bool m_whole_range = false;
    Vector2<float> m_handle_size;
};

}  // namespace engine
