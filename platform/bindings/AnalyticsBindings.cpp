/*
 * Lets scripts build and send analytics events. The constructor hands over a new Event through a
 * unique_ptr, while add and send work on that same object, so an event can be filled step by step
 * before it is sent.
 */
#include "platform/bindings/AnalyticsBindings.h"

#include <memory>
#include <string>

#include "krlb/Krlb.h"
#include "platform/analytics/Event.h"

namespace platform::bindings {

namespace {

using analytics::Event;

std::unique_ptr<Event> makeEvent(const std::string& name) {
    return std::make_unique<Event>(name);
}

// The event itself, lent, so that calls chain.
Event* add(Event& event, const std::string& key, const std::string& value) {
    return &event.addParameter(key, value);
}

}  // namespace

void registerAnalyticsBindings(lua_State* L) {
    const krlb::Scope globals(krlb::globals(L));
    krlb::defineClass<Event>(globals, "AnalyticsEvent")
        .constructor(krlb::factory<&makeEvent>)
        .method<&add>("add")
        .method<&Event::send>("send");
}

}  // namespace platform::bindings
