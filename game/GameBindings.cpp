/*
 * Makes the native classes reachable from a Lua state, one binder chain per class, with the
 * script's name for each member given as a string. Where a member function does not suit scripts
 * directly, a small free function stands between: it checks ids and handles, converts numbers or
 * manages the stack, and may take the lua_State first so that it can raise errors.
 * registerGameBindings is the entry point and runs the engine's and platform's registrations
 * before the game's own, then sets the globals. Temporary positions are the one piece of mutable
 * state kept here, shared by all Lua states.
 */
#include "game/GameBindings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/box2d/Box2DBehavior.h"
#include "engine/hydra/box2d/Box2DBindings.h"
#include "engine/hydra/pyro/PyroBindings.h"
#include "engine/hydra/skeleton/SkeletonBindings.h"
#include "engine/lua/GeometryBindings.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/lua/bindings/EngineBindings.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/memory/Mempool.h"
#include "game/Coin.h"
#include "game/EnemySpawner.h"
#include "game/FlyingBoost.h"
#include "game/FriendScoreEntry.h"
#include "game/FriendScoreListCache.h"
#include "game/GameEngine.h"
#include "game/GameOptions.h"
#include "game/MainGame.h"
#include "game/NativeBox2DCoinComponent.h"
#include "game/NativeCameraComponent.h"
#include "game/NativeEnemyBehavior.h"
#include "game/NativeNinjaComponent.h"
#include "game/NinjaWorld.h"
#include "game/Structure.h"
#include "game/UserData.h"
#include "krlb/Error.h"
#include "krlb/Krlb.h"
#include "platform/bindings/PlatformBindings.h"

namespace game {

namespace {

// The run's world, charged as every world a script makes: what it maps for itself and its pool. A
// world the registry has no room for could never be found again to be deleted, so a collection
// makes room first when worlds are garbage, and the script gets an error when none were.
int constructNinjaWorld(lua_State* L) {
    auto world = std::make_unique<NinjaWorld>();
    // Id 0 means that the registry had no room for the world.
    if (world->getRegistryId() == 0) {
        // The failed world is freed before the collection, so that it does not add to the memory
        // in use while garbage worlds are cleared.
        world.reset();
        engine::lua::ScriptLimiter::collectNow(L);
        world = std::make_unique<NinjaWorld>();
        if (world->getRegistryId() == 0) {
            // Freed by hand before the raise, so that nothing is left to clean up whichever way
            // the error unwinds.
            world.reset();
            krlb::raise(L, "NinjaWorld::NinjaWorld - too many worlds at once; no more can be made");
        }
    }
    // A world without a pool is charged for its own size alone.
    const std::size_t pool = world->getPool() != nullptr ? mempool_footprint(world->getPool()) : 0;
    // The charge is handed to the world while this function still owns it; the push below then
    // passes the ownership on.
    world->adoptNativeCharge(
        engine::lua::ScriptLimiter::chargeNative(L, sizeof(NinjaWorld) + pool, "NinjaWorld::NinjaWorld"));
    krlb::push(L, std::move(world));
    return 1;
}

// A free function with the object as its first parameter, the shape that krlb::wrap is given for
// the write-only "paused" member.
void setWorldPaused(NinjaWorld& world, bool paused) {
    world.setPaused(paused);
}

// The run's native classes. Every wrapper is typed: self and each object argument pass the class
// test and each string argument must be a string, so a wrong value raises the bad-argument error
// before the behaviour is reached.
void bindRunClasses(lua_State* L) {
    // The strings are the names scripts call, so renaming a C++ method leaves scripts working as
    // long as its string stays.
    krlb::ClassBinder<NativeCameraComponent>(L, "NativeCameraComponent")
        .method<&NativeCameraComponent::setup>("setup")
        .method<&NativeCameraComponent::enterIntro>("enterIntro")
        .method<&NativeCameraComponent::activate>("activate")
        .method<&NativeCameraComponent::removeTarget>("removeTarget")
        .method<&NativeCameraComponent::deactivate>("deactivate")
        .method<&NativeCameraComponent::reactivate>("reactivate")
        .method<&NativeCameraComponent::shake>("shake");
    krlb::ClassBinder<NativeNinjaComponent>(L, "NativeNinjaComponent")
        .method<&NativeNinjaComponent::setup>("setup")
        .method<&NativeNinjaComponent::construct>("construct")
        .method<&NativeNinjaComponent::restoreTerrainColliders>("restoreTerrainColliders")
        .method<&NativeNinjaComponent::predictLandingDepth>("predictLandingDepth");
    // Scripts get the steering calls only; the getters for velocity, anchor and springs are not
    // registered here.
    krlb::ClassBinder<FlyingBoost>(L, "FlyingBoost")
        .method<&FlyingBoost::setAnchor>("setAnchor")
        .method<&FlyingBoost::setActive>("setActive")
        .method<&FlyingBoost::queueExit>("queueExit")
        .method<&FlyingBoost::exitGracefully>("exitGracefully")
        .method<&FlyingBoost::setSpringProperties>("setSpringProperties");
    krlb::ClassBinder<Coin>(L, "Coin")
        .method<&Coin::magnetize>("magnetize")
        .method<&Coin::forceDouble>("forceDouble")
        .method<&Coin::reassignTarget>("reassignTarget");
    { const krlb::ClassBinder<NativeBox2DCoinComponent> coinComponent(L, "NativeBox2DCoinComponent"); }
    krlb::ClassBinder<Structure>(L, "Structure")
        .method<&Structure::construct>("construct")
        .method<&Structure::createFrontDecoration>("createFrontDecoration")
        .method<&Structure::createSideDecoration>("createSideDecoration");
    // Scripts may make the two calls in either order, since the spawner looks up its target on
    // every step.
    krlb::ClassBinder<EnemySpawner>(L, "EnemySpawner")
        .method<&EnemySpawner::setup>("setup")
        .method<&EnemySpawner::addWaitingEnemy>("addWaitingEnemy");
    krlb::ClassBinder<NativeEnemyBehavior>(L, "NativeEnemyBehavior")
        .method<&NativeEnemyBehavior::construct>("construct");
}

// Friend scores.

FriendScoreListCache* friendScoreList() {
    // Answers a pointer to the process-wide list, whose lifetime does not depend on any script
    // state.
    return &FriendScoreListCache::instance();
}

// Builds a Lua array of the best entries, highest score first, since the list is kept sorted. With
// three friends, a count of 10 gives three entries and 2.7 gives two; 0.5, a negative count or NaN
// gives an empty table.
krlb::Ref buildFriendScoresLuaTable(lua_State* L, const FriendScoreListCache& cache, double count) {
    // The copy holds the entries by shared pointer, so they stay alive while the table is filled
    // even if the list is rebuilt meanwhile.
    const FriendScoreListCache::Entries entries = cache.snapshot();
    // Compared as numbers first: a count past the list (or NaN) must not reach an integer conversion.
    const std::size_t taken =
        count >= 1.0 ? static_cast<std::size_t>(std::min(count, static_cast<double>(entries.size()))) : 0;
    krlb::Ref table(L);
    table.push(L);
    for (std::size_t i = 0; i < taken; ++i) {
        krlb::push(L, entries[i]);
        // The table lies just under the pushed entry, hence -2. Lua arrays start at 1, so entry 0
        // goes to index 1.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    // Takes the table off the stack again; the reference keeps it alive for the caller.
    lua_pop(L, 1);
    return table;
}

boost::shared_ptr<const platform::social::Person> entryPerson(const FriendScoreEntry& entry) {
    return entry.m_person;
}

// The score stays as it was. With a null person the entry stands for nobody: applyScores passes
// over it, and the next rebuild does not carry its score on.
void setEntryPerson(FriendScoreEntry& entry, boost::shared_ptr<const platform::social::Person> person) {
    entry.m_person = std::move(person);
}

// Script numbers are doubles, so scores are exact up to 2^53 and rounded beyond that.
double entryScore(const FriendScoreEntry& entry) {
    return static_cast<double>(entry.m_score);
}

// A script's score is a signed 32-bit value widened with its sign (so -1 is all ones); a number past
// that range is clamped rather than wrapped into an unrelated score, and NaN counts as 0.
void setEntryScore(FriendScoreEntry& entry, double score) {
    // NaN is tested first because clamp would let it through to the integer conversion, which is
    // undefined for it. A fraction is cut off, so 12.9 is stored as 12, and 3000000000 becomes
    // 2147483647.
    const double clamped = std::isnan(score) ? 0.0 : std::clamp(score, -2147483648.0, 2147483647.0);
    entry.m_score = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(clamped)));
}

// Scripts reach the list through "get" and its entries through the built table; no constructor is
// registered for either class here. Rebuilding and applying scores stay native, so a script can
// only ask for them through the refresh calls.
void bindFriendScores(lua_State* L) {
    const krlb::Scope globals(krlb::globals(L));
    krlb::defineClass<FriendScoreListCache>(globals, "FriendScoreListCache")
        .defStatic<&friendScoreList>("get")
        .method<&FriendScoreListCache::requestFullListRefresh>("requestFullListRefresh")
        .method<&FriendScoreListCache::requestScoresRefresh>("requestScoresRefresh")
        .method<&FriendScoreListCache::loadCachedScores>("loadCachedScores")
        .method<&buildFriendScoresLuaTable>("buildFriendScoresLuaTable");
    krlb::defineClass<FriendScoreEntry>(globals, "FriendScoreEntry")
        .property<&entryPerson, &setEntryPerson>("person")
        .property<&entryScore, &setEntryScore>("score");
}

// A store key ends at its first zero byte: an id holding one would name another id's value.
const std::string& checkedId(lua_State* L, const std::string& id) {
    // std::string counts its length, so it can hold a zero byte that a C string would end at. The
    // error names argument 2 because self is argument 1. Otherwise the same reference comes back,
    // which lets the check sit inside the call it guards.
    if (id.find('\0') != std::string::npos) {
        krlb::argumentError(L, 2, "string without zero bytes");
    }
    return id;
}

// The member function is a template argument, so each use, such as
// getFamilyInt<&U::getMissionTier>, is a separate plain function that the binder can take by
// address. A new family needs only one more line in bindUserData.
template <std::int32_t (UserData::*Get)(const std::string&) const>
std::int32_t getFamilyInt(lua_State* L, const UserData& data, const std::string& id) {
    return (data.*Get)(checkedId(L, id));
}

// Only the id is checked; the value goes to the setter as it came.
template <void (UserData::*Set)(const std::string&, std::int32_t)>
void setFamilyInt(lua_State* L, UserData& data, const std::string& id, std::int32_t value) {
    (data.*Set)(checkedId(L, id), value);
}

template <bool (UserData::*Get)(const std::string&) const>
bool getFamilyBool(lua_State* L, const UserData& data, const std::string& id) {
    return (data.*Get)(checkedId(L, id));
}

template <void (UserData::*Set)(const std::string&, bool)>
void setFamilyBool(lua_State* L, UserData& data, const std::string& id, bool value) {
    (data.*Set)(checkedId(L, id), value);
}

// Here the string is the value being set rather than an id, yet it passes the same test.
void setWornCostume(lua_State* L, UserData& data, const std::string& name) {
    data.setWornCostume(checkedId(L, name));
}

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::TransformComponent;
using V3 = Vector3<float>;

// Positions that scripts need only for the moment: each read takes the next of four slots, so a
// result stays valid until four more have been read. The slots outlive every script state, and
// their addresses never change, so a value a script keeps cannot point at freed memory. Each VM
// makes its four script values of the slots once and keeps them in its registry (under the ring's
// address), so that a read makes no new value either.
std::array<V3, 4> s_temporary_positions{};
// One index serves all Lua states and both temporary properties, so reads of either kind, in any
// state, use up the same four slots.
std::size_t s_temporary_index = 0;

void pushTemporary(lua_State* L, const V3& value) {
    // The index advances before use, so the slots are filled in the order 1, 2, 3, 0 and round
    // again.
    s_temporary_index = (s_temporary_index + 1) % s_temporary_positions.size();
    // Script values refer to the slot itself, so this write also changes what a script sees in a
    // value it kept from four reads ago.
    s_temporary_positions[s_temporary_index] = value;
    // Slot 0 is kept under key 1, so that the cache is an ordinary Lua array with keys 1 to 4.
    const int key = static_cast<int>(s_temporary_index) + 1;
    lua_pushlightuserdata(L, &s_temporary_positions);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // The first read in this Lua state finds no cache, so one is made and stored.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, static_cast<int>(s_temporary_positions.size()), 0);
        lua_pushlightuserdata(L, &s_temporary_positions);
        // A second reference to the table is pushed because rawset pops both key and value; the
        // first stays on the stack for the lookup below.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, -1, key);
    // Each slot's script value is made on its first use in this state; later reads find it here
    // and only the slot's contents differ.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        // Pushes the slot's address rather than a copy of the vector, which is what lets one
        // script value serve every later read of the slot.
        krlb::push(L, static_cast<const V3*>(&s_temporary_positions[s_temporary_index]));
        // Duplicated because rawseti pops what it stores and the value must also stay as the
        // result.
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, key);
    }
    // Drops the cache table from under the value, leaving exactly one new item on the stack, as
    // the callers need for krlb::ReturnTop.
    lua_remove(L, -2);
}

// The handle's own object: a handle whose object is gone, even when another object took its slot
// since, is refused, so that a script holding it on never moves the newcomer.
GameObject& liveObject(lua_State* L, const GameObjectHandle& handle) {
    GameObject* const object = handle.get();
    if (object == nullptr) {
        // Argument 1 is the handle itself. The call must not return, since the pointer is
        // dereferenced right after.
        krlb::argumentError(L, 1, "GameObjectHandle of a live object");
    }
    return *object;
}

// The position accessors below all go through here, so a dead handle raises the same error for a
// read as for a write.
TransformComponent& transformOf(lua_State* L, const GameObjectHandle& handle) {
    return *liveObject(L, handle).ensureTransform();
}

// The coordinate is chosen by a pointer to member at compile time, so one template serves x, y and
// z.
template <float V3::*Axis>
float axis(lua_State* L, const GameObjectHandle& handle) {
    return transformOf(L, handle).getLocalPosition().*Axis;
}

template <float V3::*Axis>
void setAxis(lua_State* L, const GameObjectHandle& handle, float value) {
    TransformComponent& transform = transformOf(L, handle);
    // The transform takes a whole position, so the other two coordinates are read first and
    // written back: setting y to 5 on (1, 2, 3) gives (1, 5, 3).
    V3 position = transform.getLocalPosition();
    position.*Axis = value;
    transform.setLocalPosition(position);
}

// Returned by value, so unlike a temporary position the result is not overwritten by later reads.
V3 position(lua_State* L, const GameObjectHandle& handle) {
    return transformOf(L, handle).getLocalPosition();
}

// Serves as the setter of both "position" and "temp_position", since a write needs no temporary
// slot.
void setPosition(lua_State* L, const GameObjectHandle& handle, const V3& value) {
    transformOf(L, handle).setLocalPosition(value);
}

// Both answer the value they push (krlb::ReturnTop).
void temporaryPosition(lua_State* L, const GameObjectHandle& handle) {
    pushTemporary(L, transformOf(L, handle).getLocalPosition());
}

void temporaryWorldPosition(lua_State* L, const GameObjectHandle& handle) {
    pushTemporary(L, transformOf(L, handle).getWorldPosition());
}

// Nil when the object has no such behaviour, or its behaviour no table.
template <class B>
krlb::Ref behaviorTable(lua_State* L, const GameObjectHandle& handle) {
    // A dead handle raises an error here instead of answering nil, so nil tells a script that the
    // object lives but has no such table.
    const B* const behavior = liveObject(L, handle).getComponent<B>();
    return behavior != nullptr ? behavior->getLua() : krlb::Ref();
}

void bindGameObjectHandleAdditions(lua_State* L) {
    // The "temp_position" getter and setter are given apart because the read leaves its own result
    // on the stack while the write is an ordinary call. The world position can be read but has no
    // setter here, and the two behaviour tables are read-only.
    krlb::defineClass<GameObjectHandle>(krlb::Scope(krlb::globals(L)), "GameObjectHandle")
        .property<&axis<&V3::x>, &setAxis<&V3::x>>("x")
        .property<&axis<&V3::y>, &setAxis<&V3::y>>("y")
        .property<&axis<&V3::z>, &setAxis<&V3::z>>("z")
        .property<&position, &setPosition>("position")
        .getter("temp_position", krlb::wrap<&temporaryPosition, krlb::ReturnTop>)
        .setter("temp_position", krlb::wrap<&setPosition>)
        .getter("temp_world_position", krlb::wrap<&temporaryWorldPosition, krlb::ReturnTop>)
        .readOnly<&behaviorTable<engine::hydra::LuaBehavior>>("lua")
        .readOnly<&behaviorTable<engine::hydra::box2d::Box2DBehavior>>("box2d_lua");
}

void bindUserData(lua_State* L) {
    using U = UserData;
    // Members that take an id go through the checked wrappers above, as does the worn costume's
    // name; the others bind straight to UserData. A new member with a string id should use the
    // same wrappers, or an id with a zero byte would get through. The coin doubler has a getter
    // and an activating call but no setter.
    krlb::defineClass<U>(krlb::Scope(krlb::globals(L)), "UserData")
        .defStatic<&U::instance>("instance")
        .property<&U::getExampleProperty, &U::setExampleProperty>("example_property")
        .property<&U::getHiscore, &U::setHiscore>("hiscore")
        .property<&U::getHicoins, &U::setHicoins>("hicoins")
        .property<&U::getGems, &U::setGems>("gems")
        .property<&U::getCoins, &U::setCoins>("coins")
        .property<&U::getTotalCoinsSpent, &U::setTotalCoinsSpent>("total_coins_spent")
        .property<&U::getTotalCoinsAcquired, &U::setTotalCoinsAcquired>("total_coins_acquired")
        .property<&U::getTotalJadeSpent, &U::setTotalJadeSpent>("total_jade_spent")
        .property<&U::getTotalJadeAcquired, &U::setTotalJadeAcquired>("total_jade_acquired")
        .method<&getFamilyInt<&U::getMissionTier>>("getMissionTier")
        .method<&setFamilyInt<&U::setMissionTier>>("setMissionTier")
        .method<&getFamilyInt<&U::getMissionProgress>>("getMissionProgress")
        .method<&setFamilyInt<&U::setMissionProgress>>("setMissionProgress")
        .method<&getFamilyInt<&U::getUpgradeRank>>("getUpgradeRank")
        .method<&setFamilyInt<&U::setUpgradeRank>>("setUpgradeRank")
        .method<&getFamilyInt<&U::getMissionOrdering>>("getMissionOrdering")
        .method<&setFamilyInt<&U::setMissionOrdering>>("setMissionOrdering")
        .method<&getFamilyBool<&U::getQueuedPowerup>>("getQueuedPowerup")
        .method<&setFamilyBool<&U::setQueuedPowerup>>("setQueuedPowerup")
        .method<&getFamilyBool<&U::getOwnedCostume>>("getOwnedCostume")
        .method<&setFamilyBool<&U::setOwnedCostume>>("setOwnedCostume")
        .method<&U::getFBPostPermissionsRequested>("getFBPostPermissionsRequested")
        .method<&U::setFBPostPermissionsRequested>("setFBPostPermissionsRequested")
        .method<&U::getFBPostPermissionsGranted>("getFBPostPermissionsGranted")
        .method<&U::setFBPostPermissionsGranted>("setFBPostPermissionsGranted")
        .method<&U::getRewardGiven>("getRewardGiven")
        .method<&U::setRewardGiven>("setRewardGiven")
        .method<&U::getLoginRewardGiven>("getLoginRewardGiven")
        .method<&U::setLoginRewardGiven>("setLoginRewardGiven")
        .method<&U::getCoinDoublerActivated>("getCoinDoublerActivated")
        .method<&U::activateCoinDoubler>("activateCoinDoubler")
        .method<&U::getTutorialViewed>("getTutorialViewed")
        .method<&U::setTutorialViewed>("setTutorialViewed")
        .method<&U::getInteractiveTutorialViewed>("getInteractiveTutorialViewed")
        .method<&U::setInteractiveTutorialViewed>("setInteractiveTutorialViewed")
        .method<&U::getTutorialComplete>("getTutorialComplete")
        .method<&U::setTutorialComplete>("setTutorialComplete")
        .method<&U::hasSeenIAPWarning>("hasSeenIAPWarning")
        .method<&U::setHasSeenIAPWarning>("setHasSeenIAPWarning")
        .method<&U::getLeftHanded>("getLeftHanded")
        .method<&U::setLeftHanded>("setLeftHanded")
        .method<&U::getTotalRunsCompleted>("getTotalRunsCompleted")
        .method<&U::setTotalRunsCompleted>("setTotalRunsCompleted")
        .method<&U::getTotalRunsStarted>("getTotalRunsStarted")
        .method<&U::setTotalRunsStarted>("setTotalRunsStarted")
        .method<&U::getStoreVisits>("getStoreVisits")
        .method<&U::setStoreVisits>("setStoreVisits")
        .method<&U::getFirstStartup>("getFirstStartup")
        .method<&U::setFirstStartup>("setFirstStartup")
        .method<&U::getWornCostume>("getWornCostume")
        .method<&setWornCostume>("setWornCostume");
}

}  // namespace

// Registers the engine and platform classes without any of the game's own. A null state is
// ignored.
void registerProgramBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    engine::lua::registerEngineBindings(L);
    engine::hydra::registerBindings(L);
    engine::lua::registerGeometryBindings(L);
    engine::lua::registerBox2DBindings(L);
    engine::lua::registerBox2DRagdollBindings(L);
    engine::lua::registerSkeletonBindings(L);
    engine::hydra::pyro::registerPyroComponentBindings(L);
    engine::hydra::pyro::registerPyroResourceBindings(L);
    platform::bindings::registerBindings(L);
}

void registerGameBindings(lua_State* L) {
    // Tested here as well, because the null test inside registerProgramBindings ends only that
    // call and the binders below would still use the state.
    if (L == nullptr) {
        return;
    }
    // Goes first, so that the engine's classes are in place when classes derived from them, such
    // as EnemySpawner, are bound.
    registerProgramBindings(L);

    // The constructor is a raw Lua function that handles the stack itself, hence the guard.
    // "paused" gets a setter and no getter here.
    krlb::ClassBinder<NinjaWorld>(L, "NinjaWorld")
        .constructor(krlb::guard<&constructNinjaWorld>)
        .setter("paused", krlb::wrap<&setWorldPaused>);
    {
        // Nothing beyond the engine's members: the class is there for casts and for the copies the
        // listeners hand the scripts, which scripts cannot make themselves.
        const krlb::ClassBinder<GameEngine> engineClass(L, "GameEngine");
    }
    // Scripts can make a MainGame without arguments; the game time is a method and read-only,
    // while the three flags can be read and written as properties.
    krlb::ClassBinder<MainGame>(L, "MainGame")
        .constructor<>()
        .method<&MainGame::getGameTime>("getGameTime")
        .property<&MainGame::getGameOver, &MainGame::setGameOver>("game_over")
        .property<&MainGame::getQuit, &MainGame::setQuit>("quit")
        .property<&MainGame::getPaused, &MainGame::setPaused>("paused");
    bindRunClasses(L);
    bindFriendScores(L);
    bindGameObjectHandleAdditions(L);
    krlb::defineClass<GameOptions>(krlb::Scope(krlb::globals(L)), "GameOptions")
        .defStatic<&GameOptions::instance>("instance")
        .property<&GameOptions::isSoundOn, &GameOptions::setSoundOn>("sound_on")
        .property<&GameOptions::isMusicOn, &GameOptions::setMusicOn>("music_on");
    bindUserData(L);

    // Set last, when the GameEngine class that g_engine belongs to is already bound. The two flags
    // are set to false rather than left out, so a script that compares them with nil finds them
    // defined.
    const krlb::Ref globals = krlb::globals(L);
    globals.set("g_engine", &GameEngine::instance());
    globals.set("KRS_DEBUG", false);
    globals.set("TESTBED", false);
}

}  // namespace game
