#pragma once
// A script-driven behaviour that needs its object's transform from the start: it makes the transform
// when missing and caches it before the script hears "attached". It carries no class information of its
// own, so the behaviours built on it stay direct kinds of engine::hydra::LuaBehavior for scripts and
// the component registry.

#include "engine/hydra/LuaBehavior.h"

namespace engine::hydra {
class TransformComponent;
}

namespace game {

class TransformCachingBehavior : public engine::hydra::LuaBehavior {
public:
    void attached(const engine::class_base* initialData) override;

    // The cached transform while it is still the object's; null once removed.
    [[nodiscard]] engine::hydra::TransformComponent* getTransform() const;

protected:
    TransformCachingBehavior() = default;
    ~TransformCachingBehavior() override = default;

private:
    engine::hydra::TransformComponent* m_transform = nullptr;
};

}  // namespace game
