#pragma once
// The base of every widget: a sprite that pins itself to its owner window by an anchor, takes the
// touches that start on it, and reports what its touches do (enter, hover, exit, release, drag and
// drag end) to overridable operations and to script slots.
//
// Touches reach windows through their root window (engine/scene/RootWindow.h), which hands each
// frame's touches to the windows of its tree, the highest world z first. A window captures a touch
// that starts inside it and that no window in front took; every later event of that touch is its
// own, wherever the finger goes, until the touch ends. The window never owns the events: the engine
// deletes ended touches after each dispatch, and a window that is no longer reached while it holds
// touches drops them (with an exit) once they are gone, so that it never keeps an ended touch.

#include <cstdint>

#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/WindowAnchor.h"
#include "engine/scene/input/InputEventSet.h"
#include "krlb/Ref.h"

namespace engine {

class Camera;
class RootWindow;

namespace input {
class TouchEvent;
}

class Window : public SpriteActor {
    KR_CLASS(Window, SpriteActor)

    // How a drag moves the window, from the finger's movement (dx, dy) in the game's space.
    enum DragBehavior : std::int32_t {
        DragSnapToLocation = 0,    // the window's centre follows the finger's point
        DragByOffset = 1,          // (dx, dy)
        DragXAxisOnly = 2,         // (dx, 0)
        DragYAxisOnly = 3,         // (0, dy)
        DragLeftDiagonalOnly = 4,  // (dx, -dx)
        DragRightDiagonalOnly = 5  // (dx, dx)
    };

    Window();
    ~Window() override;

    void initialize() override;
    // Stands at (0, 0, 1), takes the sprite mesh and, without a texture of its own, the white one.
    void created() override;
    // The actions and the script's "tick", then the anchored place (an anchored window follows its
    // owner's size and its anchor every frame). Drops touches that are gone.
    void tick(float dt) override;

    // Each calls the script slot of its name when it is set; `touches` is the step's touch set.
    virtual void onEnter(const input::InputEventSet& touches, float dt);
    virtual void onHover(const input::InputEventSet& touches, float dt);
    virtual void onExit(const input::InputEventSet& touches, float dt);
    virtual void onRelease(const input::InputEventSet& touches, float dt);
    virtual void onDrag(const input::InputEventSet& touches, const Vector2<float>& delta, float dt);
    virtual void onDragEnd(const input::InputEventSet& touches, float dt);
    // One input step: takes from `touches` the starts that hit this window and every event of the
    // touches it holds, and raises the events they call for. `cameraToRoot` takes points of the
    // camera's own space into `root`'s space.
    virtual void processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                              input::InputEventSet& touches, float dt);

    // Stores the anchor and moves the window to the place it gives.
    void setAnchor(const WindowAnchor& anchor);
    [[nodiscard]] const WindowAnchor& getAnchor() const { return m_anchor; }
    // Where `anchor` puts the window relative to its owner: the owner's anchor point (its own size)
    // minus the window's (its size times its scale) plus the offset, z the offset's z. The current
    // location when the owner is missing or no window, or either anchor point is Anchor_Unknown.
    [[nodiscard]] Vector3<float> computeAnchoredLocation(const WindowAnchor& anchor) const;
    // The point of `actor`'s own space that `anchor` names, from half its sprite size (times its
    // scale when `scaled`); (0, 0) for a null actor, an actor without a sprite size, Anchor_C,
    // Anchor_Unknown and any value that names no point.
    [[nodiscard]] static Vector2<float> getAnchorPoint(const ActorBase* actor, std::uint32_t anchor,
                                                       bool scaled);

    // The nearest owner (never the window itself) that is a root window; null without one.
    [[nodiscard]] RootWindow* getRootWindow() const;
    // Lets go of every touch the window holds, with an exit (an empty touch set and dt 0) when it
    // holds any; `dragging` stays as it is.
    void resetTouches();
    // Whether the touch lies in the window's rectangle, edges included; `cameraToWindow` takes points
    // of the camera's own space into the window's.
    [[nodiscard]] bool hitTest(const Camera& camera, const Matrix4& cameraToWindow,
                               const input::TouchEvent& touch) const;

    [[nodiscard]] bool isDraggable() const { return m_draggable; }
    void setDraggable(bool draggable) { m_draggable = draggable; }
    [[nodiscard]] std::int32_t getDragBehavior() const { return m_drag_behavior; }
    void setDragBehavior(std::int32_t behavior) { m_drag_behavior = behavior; }
    [[nodiscard]] bool getReceiveInput() const { return m_receive_input; }
    void setReceiveInput(bool receive) { m_receive_input = receive; }
    [[nodiscard]] bool getBlocksInputToChildren() const { return m_blocks_input_to_children; }
    void setBlocksInputToChildren(bool blocks) { m_blocks_input_to_children = blocks; }

    // The script slots: whatever value a script assigned (an empty reference when none was).
    void setOnEnter(krlb::Ref function) { m_on_enter = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnEnter() const { return m_on_enter; }
    void setOnHover(krlb::Ref function) { m_on_hover = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnHover() const { return m_on_hover; }
    void setOnExit(krlb::Ref function) { m_on_exit = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnExit() const { return m_on_exit; }
    void setOnRelease(krlb::Ref function) { m_on_release = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnRelease() const { return m_on_release; }
    void setOnDrag(krlb::Ref function) { m_on_drag = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnDrag() const { return m_on_drag; }
    void setOnDragEnd(krlb::Ref function) { m_on_drag_end = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnDragEnd() const { return m_on_drag_end; }

    // The touches the window has captured, in id order.
    [[nodiscard]] const input::InputEventSet& getTouches() const { return m_touches; }
    // Whether one of its touches was inside it at the end of the last input step.
    [[nodiscard]] bool isInside() const { return m_inside; }
    [[nodiscard]] bool isDragging() const { return m_dragging; }

protected:
    // Enter, hover or exit as `inside` goes from its last value to `hit`, with the step's touches.
    void raiseCrossings(const input::InputEventSet& step, bool hit, float dt);
    void setInside(bool inside) { m_inside = inside; }
    // Drops the touches that no longer exist; when that leaves none, a window that was inside gets
    // an exit and a drag under way ends (both with an empty touch set and dt 0). Whether any went.
    bool dropGoneTouches();

private:
    // Where the step's drag puts the window; false leaves it where it is.
    [[nodiscard]] bool dragTarget(const Vector3<float>& location, const Vector3<float>& cur,
                                  const Vector3<float>& last, Vector2<float>& target) const;

    WindowAnchor m_anchor;
    krlb::Ref m_on_enter;
    krlb::Ref m_on_hover;
    krlb::Ref m_on_exit;
    krlb::Ref m_on_release;
    krlb::Ref m_on_drag;
    krlb::Ref m_on_drag_end;
    bool m_draggable = false;
    bool m_receive_input = true;
    bool m_inside = false;
    input::InputEventSet m_touches;
    bool m_blocks_input_to_children = false;
    std::int32_t m_drag_behavior = DragSnapToLocation;
    bool m_dragging = false;
    // The sets of one input step, kept so that steps do not allocate.
    input::InputEventSet m_kept;
    input::InputEventSet m_step;
};

}  // namespace engine
