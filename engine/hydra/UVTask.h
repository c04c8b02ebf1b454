#pragma once
// Animates a texture's UV transform: every update writes M = T(location) x R(rotation) x S(scale)
// with each factor's value taken along the curve between the ends of its range, and a factor whose
// range was never set left out (no range at all writes the identity). T translates by (x, y); R
// turns about z; S scales x and y and flattens z, which texture coordinates do not use.

#include <memory>

#include "engine/hydra/InterpTask.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"

namespace engine {
class TextureResource;
}

namespace engine::hydra {

class UVTask : public InterpTask {
    KR_CLASS(UVTask, InterpTask)

    template <class T>
    struct Range {
        T from{};
        T to{};
        bool present = false;
    };

    // A null texture runs out its time and writes nothing.
    UVTask(float duration, int curve, std::shared_ptr<TextureResource> texture);
    ~UVTask() override;

    void setScale(const Vector2<float>& from, const Vector2<float>& to);
    void setLocation(const Vector2<float>& from, const Vector2<float>& to);
    // In degrees; kept in radians.
    void setRotation(float fromDegrees, float toDegrees);

    void update(GameObject* object, TaskComponent* component, float dt) override;

    // The transform for the current progress.
    [[nodiscard]] Matrix4 currentTransform() const;
    [[nodiscard]] const std::shared_ptr<TextureResource>& getTexture() const { return m_texture; }

private:
    std::shared_ptr<TextureResource> m_texture;
    Range<Vector2<float>> m_scale;
    Range<Vector2<float>> m_location;
    Range<float> m_rotation;
};

}  // namespace engine::hydra
