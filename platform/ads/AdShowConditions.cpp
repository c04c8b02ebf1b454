/*
 * Turns a configuration array into condition objects and answers, from a replaceable clock and the
 * information service, whether an ad may be shown now. The two clock gates compare the current
 * time with a remembered one: the ad's own, held in its condition object, or the process-wide one
 * shared by all ads. Those times move only when resetAll and recordGlobalShowTime run after a
 * show, so testing conditions changes nothing.
 */
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "platform/ads/AdShowConditionBackgroundTimeGate.h"
#include "platform/ads/AdShowConditionCollection.h"
#include "platform/ads/AdShowConditionGlobalTimeGate.h"
#include "platform/ads/AdShowConditionLaunchCount.h"
#include "platform/ads/AdShowConditionTimeGate.h"
#include "platform/information/InformationService.h"
#include "platform/serialization/JsonObject.h"
#include "platform/services/ServiceManager.h"

namespace platform::ads {

namespace {

// Held inside a function so that it is constructed on first use, and returned by reference so that
// setShowTimeSource can assign to it.
std::function<std::uint32_t()>& timeSource() {
    static std::function<std::uint32_t()> source;
    return source;
}

std::uint32_t g_global_show_time = 0;

information::InformationService* information() {
    return services::ServiceManager::instance().getInformationService();
}

}  // namespace

std::uint32_t currentShowTime() {
    if (timeSource()) {
        return timeSource()();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(seconds.count());
}

void setShowTimeSource(std::function<std::uint32_t()> source) {
    timeSource() = std::move(source);
}

void recordGlobalShowTime() {
    g_global_show_time = currentShowTime();
}

std::uint32_t globalShowTime() {
    return g_global_show_time;
}

void clearGlobalShowTime() {
    g_global_show_time = 0;
}

// With a value of 60 and a show at 1000, 1060 still fails and 1061 passes. Before the first show
// the remembered time is 0, so the difference is the whole clock reading. A negative value
// converts to a huge unsigned one: -1 becomes 4294967295, which no difference exceeds.
bool AdShowConditionTimeGate::passes() {
    return currentShowTime() - m_last_show_time > static_cast<std::uint32_t>(m_value);
}

void AdShowConditionTimeGate::reset() {
    m_last_show_time = currentShowTime();
}

bool AdShowConditionGlobalTimeGate::passes() {
    return currentShowTime() - g_global_show_time > static_cast<std::uint32_t>(m_value);
}

bool AdShowConditionBackgroundTimeGate::passes() {
    const information::InformationService* const info = information();
    if (info == nullptr) {
        return false;
    }
    // Stays 0 when the key is missing, so a gate with the value 0 still passes.
    std::uint32_t seconds = 0;
    if (const std::optional<double> stay =
            info->getValue<double>("application.time_elapsed_during_last_background")) {
        // Truncated; a negative stay counts as none, and one past the range as the longest.
        if (*stay >= 4294967295.0) {
            seconds = 4294967295U;
        } else if (*stay > 0.0) {
            seconds = static_cast<std::uint32_t>(*stay);
        }
    }
    // Unlike the other gates, equality is enough: a stay of 30.0 passes a value of 30, while 29.9
    // was cut to 29 and fails.
    return seconds >= static_cast<std::uint32_t>(m_value);
}

bool AdShowConditionLaunchCount::passes() {
    const information::InformationService* const info = information();
    if (info == nullptr) {
        return true;
    }
    const std::optional<int> launches = info->getValue<int>("application.launch_count");
    if (!launches) {
        return true;
    }
    // A value of 3 passes from the fourth launch on.
    return static_cast<std::uint32_t>(*launches) > static_cast<std::uint32_t>(m_value);
}

bool AdShowConditionCollection::allPass() const {
    for (const auto& condition : m_conditions) {
        if (!condition->passes()) {
            return false;
        }
    }
    return true;
}

void AdShowConditionCollection::resetAll() const {
    for (const auto& condition : m_conditions) {
        condition->reset();
    }
}

AdShowConditionCollection createShowConditions(const serialization::JsonObject* node) {
    std::vector<std::shared_ptr<AdShowCondition>> conditions;
    if (node == nullptr || node->isNull() || !node->isArray()) {
        return AdShowConditionCollection(std::move(conditions));
    }
    for (unsigned i = 0; i < node->getArraySize(); ++i) {
        const serialization::JsonObject* const item = node->getItem(i);
        std::string type;
        int value = 0;
        // The null test must come first, since the later ones dereference the item.
        if (item == nullptr || !item->isObject() || !item->getString("type", type) ||
            !item->getInt("value", value)) {
            continue;
        }
        // An unknown type adds no condition, so it cannot hold the ad back.
        if (type == "time_gate") {
            conditions.push_back(std::make_shared<AdShowConditionTimeGate>(value));
        } else if (type == "global_time_gate") {
            conditions.push_back(std::make_shared<AdShowConditionGlobalTimeGate>(value));
        } else if (type == "background_time_gate") {
            conditions.push_back(std::make_shared<AdShowConditionBackgroundTimeGate>(value));
        } else if (type == "launch_count") {
            conditions.push_back(std::make_shared<AdShowConditionLaunchCount>(value));
        }
    }
    return AdShowConditionCollection(std::move(conditions));
}

}  // namespace platform::ads
