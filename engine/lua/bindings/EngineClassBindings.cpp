#include "engine/lua/bindings/EngineClassBindings.h"

#include <cstdint>
#include <string>

#include "engine/scene/DebugVarsProvider.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Game.h"
#include "engine/scene/RootGame.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

Game* findGameByAddress(const Engine& engine, double address) {
    return engine.findGameByAddress(krlb::fromNumber<std::uintptr_t>(address));
}

// This build has no debug-variables screen: a provider's members take their arguments and keep
// nothing.
const char* title(const DebugVarsProvider& /*provider*/) {
    return "DebugVarsProvider";
}
void setTitle(DebugVarsProvider& /*provider*/, const std::string& /*title*/) {}
void setTitleFrom(DebugVarsProvider& /*provider*/, const class_base& /*object*/) {}
void setTitleFromWithText(DebugVarsProvider& /*provider*/, const class_base& /*object*/,
                          const std::string& /*text*/) {}
void addAction(DebugVarsProvider& /*provider*/, const std::string& /*name*/, const krlb::Ref& /*callback*/) {}
void addValue(DebugVarsProvider& /*provider*/, const std::string& /*name*/, const krlb::Ref& /*first*/,
              const krlb::Ref& /*second*/) {}

}  // namespace

void registerEngineClassBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    krlb::ClassBinder<Engine>(L, "Engine")
        .property<&Engine::getDeltaTimeCap, &Engine::setDeltaTimeCap>("delta_time_cap")
        .property<&Engine::getLua, &Engine::setLua>("lua")
        .property<&Engine::getLuaGcCyclesPerSecond, &Engine::setLuaGcCyclesPerSecond>(
            "lua_gc_cycles_per_second")
        .method<&Engine::getRoot>("getRoot")
        .method<&Engine::findGameByLabel>("findGameByLabel")
        .method<&Engine::findGameByType>("findGameByType")
        .method<&findGameByAddress>("findGameByAddress")
        .method<&Engine::addDebugVarsProvider>("addDebugVarsProvider")
        .method<&Engine::removeDebugVarsProvider>("removeDebugVarsProvider")
        .method<&Engine::forceRefreshOfDebugVarsViewer>("forceRefreshOfDebugVarsViewer");

    using krlb::Fn;
    krlb::defineClass<DebugVarsProvider>(krlb::Scope(krlb::globals(L)), "DebugVarsProvider")
        .constructor<>()
        .property<&title, &setTitle>("title")
        .method("setTitleFrom",
                krlb::overloads<Fn<&setTitleFrom>,
                                Fn<&setTitleFromWithText, krlb::Params<DebugVarsProvider&, const class_base&,
                                                                       krlb::Exactly<std::string>>>>)
        .method<&setTitle>("setTitle")
        .method<&addAction>("addAction")
        .method<&addValue>("addValue");
}

}  // namespace engine::lua
