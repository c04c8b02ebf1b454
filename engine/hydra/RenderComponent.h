#pragma once
// The base of the components that make a game object visible. A game object holds at most one and
// keeps a pointer to it. What every drawn thing shares begins with its colour, which colour tasks
// read and write; the drawing itself belongs to the concrete classes and their system.

#include "engine/hydra/Component.h"
#include "engine/math/BoundingBox.h"
#include "engine/math/Color.h"

namespace engine::hydra {

class RenderComponent : public Component {
    KR_CLASS(RenderComponent, Component)

    RenderComponent() = default;
    ~RenderComponent() override = default;

    // The class's bounding box in object space.
    virtual void getLocalBounds(BoundingBox& out) const = 0;

    [[nodiscard]] const Color<float>& getColor() const { return m_color; }
    void setColor(const Color<float>& color) { m_color = color; }

private:
    Color<float> m_color{1.0F, 1.0F, 1.0F, 1.0F};
};

}  // namespace engine::hydra
