#pragma once
// The base of the components whose logic reacts to their life-cycle, to messages and to processing
// requests only, and which the world's default component system makes.

#include "engine/hydra/Component.h"

namespace engine::hydra {

class Behavior : public Component {
    KR_CLASS(Behavior, Component)
};

}  // namespace engine::hydra
