#pragma once
// The draggable handle of a scrollbar: each step it holds a touch, it hands the touch's movement in
// the game's space to its bar, which moves it and scrolls the view.

#include "engine/ui/Control.h"

namespace engine {

class Scrollbar;

class ScrollbarHandle : public Control {
    KR_CLASS(ScrollbarHandle, Control)

    ScrollbarHandle();
    ~ScrollbarHandle() override;

    // The window's, then the drag of the first touch it holds.
    void processInput(RootWindow* root, const Matrix4& cameraToRoot, Camera* camera,
                      input::InputEventSet& touches, float dt) override;

    [[nodiscard]] Scrollbar* getBar() const;
    void setBar(Scrollbar* bar);

private:
    ActorLink m_bar;
};

}  // namespace engine
