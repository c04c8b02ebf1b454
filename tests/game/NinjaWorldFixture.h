#pragma once
// A ninja world in the engine's game tree, with a Box2D component system (gravity (0, -10)) beside
// a VM in which the program's classes are bound, so that behaviours can be given script tables and
// their scripts can steer bodies. The world is ticked by hand, one fixed step a call. Diagnostics
// are captured.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "engine/lua/ValueTypeBindings.h"
#include "game/GameBindings.h"
#include "game/NinjaWorld.h"
#include "krlb/Stack.h"
#include "tests/engine/scene/SceneFixture.h"

namespace kr::test {

class NinjaWorldFixture : public ScriptedSceneFixture {
protected:
    void SetUp() override {
        ScriptedSceneFixture::SetUp();
        engine::lua::registerValueTypeBindings(L);
        game::registerProgramBindings(L);
        world = spawn<game::NinjaWorld>(root());
        ASSERT_NE(world, nullptr);
        physics = static_cast<engine::hydra::Box2DComponentSystem*>(
            world->addComponentSystem(std::make_unique<engine::hydra::Box2DComponentSystem>()));
        physics->setGravity({0.0F, -10.0F});
    }

    // Ticks the world through `count` fixed steps.
    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            world->tick(world->getDt());
        }
    }

    engine::hydra::GameObject* makeObject(const Vector3<float>& position, const std::string& label = "") {
        engine::hydra::GameObject* const object = world->createGameObject().get();
        object->ensureTransform()->setLocalPosition(position);
        if (!label.empty()) {
            object->setLabel(label);
        }
        return object;
    }

    // A body of `type` on the object.
    static engine::hydra::box2d::BasicPhysicsComponent* addBody(engine::hydra::GameObject* object,
                                                                std::int32_t type,
                                                                bool fixedRotation = true) {
        engine::hydra::box2d::BodyDef def;
        def.body_type = type;
        def.fixed_rotation = fixedRotation;
        return object->addComponent<engine::hydra::box2d::BasicPhysicsComponent>(&def);
    }

    // A component of T on the object, given the table `code` evaluates to (also global `name`).
    template <class T>
    T* addBehavior(engine::hydra::GameObject* object, const std::string& name, const std::string& code) {
        EXPECT_EQ(run(name + " = " + code), "");
        lua_getglobal(L, name.c_str());
        const engine::hydra::LuaTableInitialData data(krlb::Ref::fromStack(L, -1));
        lua_pop(L, 1);
        return object->addComponent<T>(&data);
    }

    // Sets global `name` to a new handle of the object.
    void setGlobalHandle(const std::string& name, const engine::hydra::GameObject* object) {
        krlb::push(L, engine::hydra::GameObjectHandle(object));
        lua_setglobal(L, name.c_str());
    }

    [[nodiscard]] int countMessages(const std::string& part) const {
        int count = 0;
        for (const std::string& message : prints.messages()) {
            count += message.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    dbg::PrintCapture prints;
    game::NinjaWorld* world = nullptr;
    engine::hydra::Box2DComponentSystem* physics = nullptr;
};

}  // namespace kr::test
