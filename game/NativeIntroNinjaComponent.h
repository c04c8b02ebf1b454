#pragma once
// The ninja shown in the intro: its scripts do everything; the behaviour only caches its object's
// transform (made when missing) before the script hears "attached".

#include "engine/hydra/LuaBehavior.h"

namespace engine::hydra {
class TransformComponent;
}

namespace game {

class NativeIntroNinjaComponent : public engine::hydra::LuaBehavior {
    KR_CLASS(NativeIntroNinjaComponent, engine::hydra::LuaBehavior)

    NativeIntroNinjaComponent() = default;
    ~NativeIntroNinjaComponent() override = default;

    void attached(const engine::class_base* initialData) override;

    // The cached transform while it is still the object's; null once removed.
    [[nodiscard]] engine::hydra::TransformComponent* getTransform() const;

private:
    engine::hydra::TransformComponent* m_transform = nullptr;
};

}  // namespace game
