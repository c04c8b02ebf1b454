#include "game/NinjaWorld.h"

#include <memory>

#include <lua.hpp>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/scene/ScriptHook.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/TouchEvent.h"
#include "game/Coin.h"
#include "game/EnemySpawner.h"
#include "game/FlyingBoost.h"
#include "game/NativeBox2DCoinComponent.h"
#include "game/NativeCameraComponent.h"
#include "game/NativeEnemyBehavior.h"
#include "game/NativeNinjaComponent.h"
#include "game/Structure.h"
#include "krlb/Protected.h"
#include "krlb/Ref.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(game::NinjaWorld, engine::hydra::BasicWorld, "game::NinjaWorld")

namespace game {

namespace {

using engine::hydra::GameObjectHandle;
using engine::input::TouchEvent;

// The world's own script value, held while the world calls its scripts: a world that a script owns
// and drops during such a call would otherwise be collected, and deleted, under the call.
krlb::Ref holdScriptValue(NinjaWorld* world, const krlb::Ref& table) {
    lua_State* const L = table.state();
    if (L == nullptr) {
        return {};
    }
    krlb::push(L, static_cast<engine::hydra::BasicWorld*>(world));
    krlb::Ref held = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return held;
}

// Field "m_ninja" of the world's table, when it holds a handle; an empty handle otherwise.
GameObjectHandle readPlayerHandle(const krlb::Ref& table) {
    lua_State* const L = table.state();
    if (L == nullptr) {
        return {};
    }
    const int top = lua_gettop(L);
    table.push(L);
    GameObjectHandle handle;
    if (krlb::protectedGetField(L, -1, "m_ninja") && !lua_isnil(L, -1) &&
        krlb::Stack<const GameObjectHandle*>::match(L, -1)) {
        handle = *krlb::Stack<const GameObjectHandle*>::get(L, -1);
    }
    lua_settop(L, top);
    return handle;
}

}  // namespace

NinjaWorld::NinjaWorld() = default;
NinjaWorld::~NinjaWorld() = default;

void NinjaWorld::registerNativeBehaviors(engine::hydra::DefaultComponentSystem& system) {
    // Always in this order, so every world numbers the game's types alike.
    // NativeJumpbootsBehavior and NativeIntroNinjaComponent are made by native code only and stay
    // unregistered.
    system.addComponentType<NativeCameraComponent>();
    system.addComponentType<NativeNinjaComponent>();
    system.addComponentType<FlyingBoost>();
    system.addComponentType<Coin>();
    system.addComponentType<NativeBox2DCoinComponent>();
    system.addComponentType<Structure>();
    system.addComponentType<EnemySpawner>();
    system.addComponentType<NativeEnemyBehavior>();
}

void NinjaWorld::created() {
    engine::hydra::DefaultComponentSystem* defaults = nullptr;
    for (const std::unique_ptr<engine::hydra::ComponentSystem>& system : getComponentSystems()) {
        if (system->classInfo().isA(engine::hydra::DefaultComponentSystem::staticClassInfo())) {
            defaults = static_cast<engine::hydra::DefaultComponentSystem*>(system.get());
            break;
        }
    }
    if (defaults == nullptr) {
        defaults = static_cast<engine::hydra::DefaultComponentSystem*>(
            addComponentSystem(std::make_unique<engine::hydra::DefaultComponentSystem>()));
    }
    registerNativeBehaviors(*defaults);
    BasicWorld::created();
    dbg::print("NINJA WORLD CREATED");
}

krlb::Ref NinjaWorld::playerTable() const {
    const GameObjectHandle handle = readPlayerHandle(getLua());
    const engine::hydra::GameObject* const player = handle.get();
    if (player == nullptr) {
        return {};
    }
    const auto* const behavior = player->getComponent<engine::hydra::LuaBehavior>();
    return behavior != nullptr ? behavior->getLua() : krlb::Ref();
}

void NinjaWorld::handleInputEvents(engine::input::InputEventSet& events, float /*dt*/) {
    const krlb::Ref held = holdScriptValue(this, getLua());
    bool startDelivered = false;
    bool endDelivered = false;
    // A script may erase events or destroy the world while it is called: the set is walked by
    // index, and the walk ends when the world goes.
    for (std::size_t i = 0; i < events.size() && !isDestroyed(); ++i) {
        if (startDelivered && endDelivered) {
            return;
        }
        const bool delivered = startDelivered || endDelivered;
        engine::input::InputEvent* const event = events[i];
        const TouchEvent* const touch = TouchEvent::fast_cast(event);
        const std::int32_t type = touch != nullptr ? touch->getType() : TouchEvent::TouchUnknown;
        if (touch == nullptr || type == TouchEvent::TouchCancelled || type == TouchEvent::TouchUnknown) {
            if (!delivered) {
                // As its run-time class where scripts know it, else as the basic world it is.
                engine::callScriptFunction(getLua(), "unknownInputEvents",
                                           static_cast<engine::hydra::BasicWorld*>(this),
                                           std::make_unique<engine::input::InputEventSet>(events));
            }
            continue;
        }
        if (type == TouchEvent::TouchStart && !startDelivered && !isPaused()) {
            const krlb::Ref player = playerTable();
            if (!player.empty()) {
                // Read before the call: the script may end the touch's life.
                const bool left = touch->getLocation().x < 0.0F;
                startDelivered = true;
                engine::callScriptFunction(player, "processInput", "TouchStart", left);
            }
        } else if (type == TouchEvent::TouchEnd && !endDelivered) {
            const krlb::Ref player = playerTable();
            if (!player.empty()) {
                endDelivered = true;
                engine::callScriptFunction(player, "processInput", "TouchEnd");
            }
        }
    }
}

}  // namespace game
