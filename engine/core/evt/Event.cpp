/*
 * Keeps the ordered subscriber list of each named event and calls it when the event fires.
 * Subscribers may add, remove or fire again from inside a call: a depth counter defers erasing
 * until the outermost firing ends, so the positions being walked stay put. Nothing here locks, so
 * callers sharing an event between threads must serialise access.
 */
#include "engine/core/evt/Event.h"

#include <algorithm>

#include "engine/core/dbg/Print.h"

namespace evt {

std::int32_t nextPayloadTypeId() {
    static std::int32_t counter = 0;
    return ++counter;
}

bool Callback::operator==(const Callback& other) const {
    if (m_invoker != other.m_invoker) {
        return false;
    }
    if (!m_info || !other.m_info) {
        return !m_info && !other.m_info;
    }
    return m_info->equals(*other.m_info);
}

void EventRecord::add(const Callback& callback) {
    if (callback.empty() ||
        std::find(m_subscribers.begin(), m_subscribers.end(), callback) != m_subscribers.end()) {
        return;
    }
    m_subscribers.push_back(callback);
}

void EventRecord::remove(const Callback& callback) {
    const auto it = std::find(m_subscribers.begin(), m_subscribers.end(), callback);
    // An empty callback can compare equal to a hole left by an earlier removal, so it is turned
    // away.
    if (it == m_subscribers.end() || callback.empty()) {
        return;
    }
    // With A, B and C subscribed, if A removes B during firing, slot 1 becomes empty and C is
    // still called at slot 2. Erasing would shift C to slot 1 and leave slot 2 past the end.
    if (m_firing > 0) {
        *it = Callback();
        m_has_holes = true;
    } else {
        m_subscribers.erase(it);
    }
}

// Subscribers added while firing are not called in this firing. Invokers copy their payload before
// calling out, so a subscriber may remove itself or others.
void EventRecord::fire(void* argument) {
    const std::size_t count = m_subscribers.size();
    ++m_firing;
    for (std::size_t i = 0; i < count; ++i) {
        m_subscribers[i].invoke(argument);
    }
    if (--m_firing == 0 && m_has_holes) {
        m_has_holes = false;
        std::erase_if(m_subscribers, [](const Callback& c) { return c.empty(); });
    }
}

bool EventRecord::hasSubscribers() const {
    return subscriberCount() > 0;
}

std::size_t EventRecord::subscriberCount() const {
    return static_cast<std::size_t>(std::count_if(m_subscribers.begin(), m_subscribers.end(),
                                                  [](const Callback& c) { return !c.empty(); }));
}

void EventRecord::markCreated() {
    if (m_created) {
        dbg::print("WARNING: Multiple event objects have been created for the same event!");
    }
    m_created = true;
}

EventRecord& record(const std::string& name) {
    static std::map<std::string, EventRecord> registry;
    // Map nodes do not move, so the record pointer an Event keeps stays valid as names are added.
    return registry[name];
}

}  // namespace evt
