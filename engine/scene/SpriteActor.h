#pragma once
// An actor that draws a flat rectangle of its size with the built-in sprite mesh: the renderer
// stretches the unit mesh by (size.x, size.y, 1) after the actor's own transform.

#include "engine/scene/ActorBase.h"

namespace engine {

class SpriteActor : public ActorBase {
    KR_CLASS(SpriteActor, ActorBase)

    SpriteActor();
    ~SpriteActor() override;

    void initialize() override;
    // Sets the built-in sprite mesh after the script's "created", whatever mesh that set.
    void created() override;
    // The size rectangle centred at the origin, one unit deep, whatever the mesh.
    [[nodiscard]] std::optional<BoundingBox> getMeshBounds() const override;

    virtual void setSize(const Vector2<float>& size) { m_size = size; }
    [[nodiscard]] const Vector2<float>& getSize() const { return m_size; }

private:
    Vector2<float> m_size;
};

}  // namespace engine
