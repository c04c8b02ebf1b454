#pragma once
// The ninja shown in the intro: its scripts do everything; the behaviour only caches its object's
// transform (made when missing) before the script hears "attached".

#include "game/TransformCachingBehavior.h"

namespace game {

class NativeIntroNinjaComponent : public TransformCachingBehavior {
    KR_CLASS(NativeIntroNinjaComponent, engine::hydra::LuaBehavior)

    NativeIntroNinjaComponent() = default;
    ~NativeIntroNinjaComponent() override = default;
};

}  // namespace game
