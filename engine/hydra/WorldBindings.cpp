#include "engine/hydra/WorldBindings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/BasicWorld.h"
#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/GameObjectHandleBindings.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/World.h"
#include "engine/hydra/WorldGlobal.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/memory/Mempool.h"
#include "krlb/ClassBinder.h"
#include "krlb/Ref.h"

namespace engine::hydra {

namespace {

using detail::classArgument;
using detail::noResult;
using detail::self;

// The world is charged what it maps for itself and its pool. One that the registry has no room
// for would have no handles and could never be found again to be deleted: a collection makes room
// when script values of worlds are garbage, else the script gets an error.
template <class T>
int construct(lua_State* L) {
    auto world = std::make_unique<T>();
    if (world->getRegistryId() == 0) {
        world.reset();
        lua::ScriptLimiter::collectNow(L);
        world = std::make_unique<T>();
        if (world->getRegistryId() == 0) {
            world.reset();
            krlb::raise(L, "World::World - too many worlds at once; no more can be made");
        }
    }
    const std::size_t pool = world->getPool() != nullptr ? mempool_footprint(world->getPool()) : 0;
    world->adoptNativeCharge(lua::ScriptLimiter::chargeNative(L, sizeof(T) + pool, "World::World"));
    krlb::push(L, std::move(world));
    return 1;
}

int globals(lua_State* L) {
    World& world = self<World>(L);
    krlb::push(L, world.getGlobal(classArgument(L, 2)));
    return 1;
}

int findAllGameObjectsByLabelRegex(lua_State* L) {
    World& world = self<World>(L);
    const std::string pattern = krlb::Stack<std::string>::get(L, 2);
    std::vector<GameObjectHandle> found;
    if (!world.findAllGameObjectsByLabelRegex(pattern, found)) {
        return luaL_error(L,
                          "World:findAllGameObjectsByLabelRegex - the search gave up on a label; no answer");
    }
    lua_createtable(L, static_cast<int>(found.size()), 0);
    int key = 1;
    for (const GameObjectHandle& handle : found) {
        krlb::push(L, handle);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int getComponentSystem(lua_State* L) {
    const World& world = self<World>(L);
    krlb::push(L, world.getComponentSystem(classArgument(L, 2)));
    return 1;
}

// Only classes of component systems that can be made: nil for any other class.
int addComponentSystem(lua_State* L) {
    World& world = self<World>(L);
    const casting::class_info& cls = classArgument(L, 2);
    if (world.getComponentSystem(cls) != nullptr) {
        return noResult(L);
    }
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(ComponentSystem::staticClassInfo()) || metadata == nullptr || metadata->create == nullptr) {
        dbg::print("World::addComponentSystem - WARNING - %s is no component system class that can be made",
                   cls.m_name);
        lua_pushnil(L);
        return 1;
    }
    std::unique_ptr<class_base> made = metadata->create();
    if (ComponentSystem::fast_cast(made.get()) == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    (void)world.addComponentSystem(
        std::unique_ptr<ComponentSystem>(static_cast<ComponentSystem*>(made.release())));
    return noResult(L);
}

// A system makes only the classes it was made for, and only into its own world's pool: a mapping to
// any other class or from another world is refused.
int addComponentSystemTypeMapping(lua_State* L) {
    World& world = self<World>(L);
    ComponentSystem& system = detail::argument<ComponentSystem>(L, 2);
    const casting::class_info& cls = classArgument(L, 3);
    std::vector<const casting::class_info*> classes;
    system.getComponentTypes(classes);
    const bool makes = std::find(classes.begin(), classes.end(), &cls) != classes.end() ||
                       (DefaultComponentSystem::fast_cast(&system) != nullptr &&
                        static_cast<DefaultComponentSystem&>(system).isRegistered(cls));
    if (system.getWorld() != &world || !makes) {
        dbg::print("World::addComponentSystemTypeMapping - WARNING - the system cannot make %s in this world",
                   cls.m_name);
        return noResult(L);
    }
    world.addComponentSystemTypeMapping(&system, cls);
    return noResult(L);
}

// The two attempts of the world's message operations: (World, Message const or not), then (World,
// table), each with exactly two values.
template <void (*Send)(World&, Message*)>
int messageOperation(lua_State* L) {
    if (lua_gettop(L) == 2 && krlb::is<World&>(L, 1)) {
        if (krlb::is<const Message&>(L, 2)) {
            Send(self<World>(L), const_cast<Message*>(&detail::argument<const Message>(L, 2)));
            return 0;
        }
        if (lua_istable(L, 2)) {
            DynamicMessage message(krlb::Ref::fromStack(L, 2));
            Send(self<World>(L), &message);
            return 0;
        }
    }
    krlb::noMatchingOverload(L);
}

void send(World& world, Message* message) {
    (void)world.sendMessage(message);
}

void broadcast(World& world, Message* message) {
    world.broadcastMessageToAllGameObjects(message, GameObject::kDepthFirst);
}

int createGameObject(lua_State* L) {
    World& world = self<World>(L);
    lua::NativeMemoryCharge charge =
        chargeGameObject(L, world.getGameObjectManager(), "World::createGameObject");
    const GameObjectHandle made = world.createGameObject();
    adoptGameObjectCharge(made, std::move(charge));
    krlb::push(L, made);
    return 1;
}

int findGameObjectByLabel(lua_State* L) {
    const World& world = self<World>(L);
    krlb::push(L, world.findGameObjectByLabel(krlb::Stack<std::string>::get(L, 2)));
    return 1;
}

int setUpdatesPerSecond(lua_State* L) {
    self<World>(L).setUpdatesPerSecond(krlb::Stack<std::int32_t>::get(L, 2));
    return noResult(L);
}

int setSceneCamera(lua_State* L) {
    self<BasicWorld>(L).setSceneCamera(detail::argument<const GameObjectHandle>(L, 2));
    return noResult(L);
}

void bindSceneBases(lua_State* L) {
    if (!krlb::isBound<ActorBase>(L)) {
        (void)detail::bindClass<ActorBase>(L, "ActorBase");
    }
    if (!krlb::isBound<Game>(L)) {
        (void)detail::bindClass<Game>(L, "Game");
    }
}

}  // namespace

void registerWorldBindings(lua_State* L) {
    bindSceneBases(L);
    (void)detail::bindClass<WorldGlobal>(L, "WorldGlobal");
    detail::bindClass<World>(L, "World")
        .constructor(krlb::guard<&construct<World>>)
        .method("globals", krlb::guard<&globals>)
        .readOnly<&World::getGameTime>("game_time")
        .readOnly<&World::getGameFrame>("game_frame")
        .readOnly<&World::getDt>("dt")
        .readOnly<&World::getOneOverDt>("one_over_dt")
        .method("setUpdatesPerSecond", krlb::guard<&setUpdatesPerSecond>)
        .method("createGameObject", krlb::guard<&createGameObject>)
        .method("spawn", krlb::guard<&createGameObject>)
        .method("findGameObjectByLabel", krlb::guard<&findGameObjectByLabel>)
        .method("findAllGameObjectsByLabelRegex", krlb::guard<&findAllGameObjectsByLabelRegex>)
        .method("getComponentSystem", krlb::guard<&getComponentSystem>)
        .method("addComponentSystem", krlb::guard<&addComponentSystem>)
        .method("addComponentSystemTypeMapping", krlb::guard<&addComponentSystemTypeMapping>)
        .operation("sendMessage", krlb::guard<&messageOperation<&send>>)
        .operation("broadcastMessageToAllGameObjects", krlb::guard<&messageOperation<&broadcast>>);
    detail::bindClass<BasicWorld>(L, "BasicWorld")
        .constructor(krlb::guard<&construct<BasicWorld>>)
        .method("setSceneCamera", krlb::guard<&setSceneCamera>);
}

}  // namespace engine::hydra
