#include "engine/lua/bindings/InputBindings.h"

#include <cstdint>
#include <string>

#include "engine/math/Vector2.h"
#include "engine/scene/Camera.h"
#include "engine/scene/input/FrameEvent.h"
#include "engine/scene/input/InputEvent.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/NormalizedScreenLocationEvent.h"
#include "engine/scene/input/TouchEvent.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using input::InputEvent;
using input::InputEventSet;
using input::NormalizedScreenLocationEvent;
using input::TouchEvent;

std::string eventText(const InputEvent& event) {
    return "InputEvent{ id=" + std::to_string(event.getId()) + " }";
}
std::string touchText(const TouchEvent& touch) {
    return "TouchEvent{ id=" + std::to_string(touch.getId()) +
           ", tapcount=" + std::to_string(touch.getTaps()) + ", type=" + std::to_string(touch.getType()) +
           " }";
}

krlb::Ref scriptTable(const InputEvent& event) {
    return event.getLua();
}
void setScriptTable(InputEvent& event, const krlb::Ref& value) {
    event.setLua(value);
}

Vector2<float> location(const NormalizedScreenLocationEvent& event) {
    return event.getLocation();
}
// The location converted into the camera's world.
Vector3<float> worldLocation(const NormalizedScreenLocationEvent& event, const Camera& camera) {
    return event.getLocation(&camera);
}
Vector2<float> lastLocation(const TouchEvent& touch) {
    return touch.getLastLocation();
}

// One step of the loop: the next event of the snapshot that still exists.
int nextEvent(lua_State* L) {
    auto index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    for (;;) {
        ++index;
        lua_rawgeti(L, lua_upvalueindex(1), index);
        if (lua_isnil(L, -1) || krlb::is<const InputEvent&>(L, -1)) {
            break;
        }
        lua_pop(L, 1);
    }
    lua_pushinteger(L, index);
    lua_replace(L, lua_upvalueindex(2));
    return 1;
}

// The loop walks a snapshot of the set's events taken now: the loop body may erase any event (or
// the set itself may go) without the walk reading freed memory, and an event deleted meanwhile is
// skipped.
int allEvents(lua_State* L) {
    const InputEventSet& set = krlb::check<const InputEventSet&>(L, 1);
    lua_createtable(L, static_cast<int>(set.size()), 0);
    int index = 0;
    for (InputEvent* event : set) {
        krlb::push(L, event);
        lua_rawseti(L, -2, ++index);
    }
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &nextEvent, 2);
    krlb::nameFunction(L, -1, "StlIterator");
    return 1;
}

void erase(InputEventSet& set, const InputEvent& event) {
    (void)set.erase(&event);
}

}  // namespace

void registerInputBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    krlb::ClassBinder<InputEvent>(L, "InputEvent")
        .method<&eventText>("__tostring")
        .readOnly<&InputEvent::getId>("id")
        .property<&scriptTable, &setScriptTable>("lua")
        .readOnly<&InputEvent::getDuration>("duration");
    (void)krlb::ClassBinder<input::FrameEvent>(L, "FrameEvent");
    krlb::ClassBinder<NormalizedScreenLocationEvent>(L, "NormalizedScreenLocationEvent")
        .readOnly<&location>("location")
        .method<&worldLocation>("getLocation");
    krlb::ClassBinder<TouchEvent>(L, "TouchEvent")
        .method<&touchText>("__tostring")
        .readOnly<&TouchEvent::getType>("type")
        .readOnly<&lastLocation>("last_location")
        .readOnly<&TouchEvent::getTaps>("taps")
        .constant("TouchStart", TouchEvent::TouchStart)
        .constant("Touching", TouchEvent::Touching)
        .constant("TouchEnd", TouchEvent::TouchEnd)
        .constant("TouchCancelled", TouchEvent::TouchCancelled)
        .constant("TouchUnknown", TouchEvent::TouchUnknown);

    krlb::defineClass<InputEventSet>(krlb::Scope(krlb::globals(L)), "InputEventSet")
        .method("all", &allEvents)
        .method<&InputEventSet::size>("size")
        .method<&InputEventSet::empty>("empty")
        .method<&erase>("erase");
}

}  // namespace engine::lua
