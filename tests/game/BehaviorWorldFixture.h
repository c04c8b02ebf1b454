#pragma once
// The native behaviours' world: an entity world with the physics, particle and skeleton systems, the
// game's behaviours registered with its default system as a run's world registers them, beside a VM
// with the program's bindings (for the handles, components and tables the behaviours hand their
// scripts). Diagnostics are captured from SetUp on. The world goes before the VM.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/World.h"
#include "engine/math/Vector3.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"

namespace engine::hydra {
class Box2DComponentSystem;
}

namespace kr::test {

class BehaviorWorldTest : public ScriptFixture {
public:
    // The coins' collect effects ("mesh/pyro/coin_collect.pyro" and the shadow one, two of the
    // particle fixtures) in a mounted folder, once for the program.
    static void mountCollectEffects();

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs "t = <code>" and refers to t.
    krlb::Ref table(const std::string& code);
    // Ticks the world through `count` fixed steps, one frame each.
    void steps(int count);
    // A new object labelled `label` at local `position`, under `owner` when given.
    engine::hydra::GameObject* make(const std::string& label, const Vector3<float>& position = {},
                                    engine::hydra::GameObject* owner = nullptr);
    // Adds a T with `script` as its table.
    template <class T>
    T* attach(engine::hydra::GameObject* object, const krlb::Ref& script) {
        const engine::hydra::LuaTableInitialData data(script);
        return object->addComponent<T>(&data);
    }
    // How many captured diagnostics hold `text`.
    [[nodiscard]] int printed(const std::string& text) const;

    std::unique_ptr<engine::hydra::World> world;
    engine::hydra::Box2DComponentSystem* physics = nullptr;
    std::unique_ptr<dbg::PrintCapture> prints;
};

}  // namespace kr::test
