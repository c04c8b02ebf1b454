#pragma once
// Calls a script function, without arguments, when it is detached: when its game object is
// destroyed (during destroy(), before anything is freed) or the behaviour itself removed. A
// listener that was never given a function calls nothing; errors are reported as script errors.
// The world does not register the class; whoever uses it does (addComponentType).

#include <utility>

#include "engine/hydra/Behavior.h"
#include "krlb/Function.h"

namespace engine::hydra {

class DestructionListenerBehavior : public Behavior {
    KR_CLASS(DestructionListenerBehavior, Behavior)

    DestructionListenerBehavior() = default;
    ~DestructionListenerBehavior() override = default;

    void detached() override;

    [[nodiscard]] const krlb::Function& getOnDestroy() const { return m_on_destroy; }
    void setOnDestroy(krlb::Function callback) { m_on_destroy = std::move(callback); }

private:
    krlb::Function m_on_destroy;
};

}  // namespace engine::hydra
