/*
 * Backs a debug-variables screen with rows that read and write through callbacks. A value row
 * stores no value of its own: its kind, cell identifier and text each call the getter afresh, and
 * an edit goes through the setter and is then read back. The data source keeps the sections and
 * passes a chosen row to its trigger(). Two free functions look up an interface's IPv4 address and
 * put the footer text together.
 */
#include "shell/DebugVarsDataSource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "engine/resources/DeviceInfo.h"

namespace shell {

DebugVarsRow::~DebugVarsRow() = default;

// An action row without a callback still answers true, so choosing it closes the screen as well.
bool ActionVarRow::trigger() {
    if (m_callback) {
        m_callback();
    }
    return true;
}

ValueVarRow::Kind ValueVarRow::kind() const {
    // A row without a getter counts as a bool that is off.
    const DebugValue value = m_getter ? m_getter() : DebugValue(false);
    // The cast relies on Kind listing its values in the order of DebugValue's alternatives: index
    // 0 is Bool, 1 is Int, 2 is Float. Change both together.
    return static_cast<Kind>(value.index());
}

std::string ValueVarRow::cellIdentifier() const {
    switch (kind()) {
        case Kind::Bool:
            return "ValueVarRow-bool";
        case Kind::Int:
            return "ValueVarRow-i32";
        case Kind::Float:
            return "ValueVarRow-f32";
    }
    return {};
}

std::string ValueVarRow::text() const {
    const DebugValue value = m_getter ? m_getter() : DebugValue(false);
    // The longest float text is a sign, 39 digits, a point and six decimals, 47 characters, so it
    // fits. 1.5 shows as "1.500000".
    char buffer[64];
    if (const auto* const f = std::get_if<float>(&value)) {
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(*f));
    } else if (const auto* const i = std::get_if<int>(&value)) {
        std::snprintf(buffer, sizeof buffer, "%d", *i);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d", std::get<bool>(value) ? 1 : 0);
    }
    return buffer;
}

bool ValueVarRow::switchChanged(bool on) {
    if (m_setter) {
        m_setter(DebugValue(on));
    }
    // Read back rather than echoing `on`, because the setter may refuse or alter the value.
    const DebugValue now = m_getter ? m_getter() : DebugValue(false);
    const auto* const b = std::get_if<bool>(&now);
    return b != nullptr && *b;
}

std::string ValueVarRow::intEditingFinished(const std::string& text) {
    if (m_setter) {
        // strtol stops at the first character that is no digit, so "12abc" writes 12 and "abc"
        // writes 0.
        m_setter(DebugValue(static_cast<int>(std::strtol(text.c_str(), nullptr, 10))));
    }
    const DebugValue now = m_getter ? m_getter() : DebugValue(0);
    const auto* const i = std::get_if<int>(&now);
    return std::to_string(i != nullptr ? *i : 0);
}

std::string ValueVarRow::floatEditingFinished(const std::string& text) {
    if (m_setter) {
        m_setter(DebugValue(static_cast<float>(std::strtod(text.c_str(), nullptr))));
    }
    const DebugValue now = m_getter ? m_getter() : DebugValue(0.0F);
    const auto* const f = std::get_if<float>(&now);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(f != nullptr ? *f : 0.0F));
    return buffer;
}

DebugVarsSection& DebugVarsDataSource::addSection() {
    // The reference holds until the next section is added, when the vector may move its elements.
    return m_sections.emplace_back();
}

std::size_t DebugVarsDataSource::numberOfRows(std::size_t section) const {
    return section < m_sections.size() ? m_sections[section].rows.size() : 0;
}

void DebugVarsDataSource::refresh(std::size_t providers) {
    for (std::size_t i = 0; i < providers; ++i) {
        addSection().title = "DebugVarsProvider";
    }
}

bool DebugVarsDataSource::selectRow(std::size_t section, std::size_t row) {
    // This covers a missing section too, since numberOfRows() answers 0 for it and no row is below
    // 0.
    if (row >= numberOfRows(section)) {
        return false;
    }
    return m_sections[section].rows[row]->trigger();
}

std::string getIPAddress(const std::string& interfaceName) {
    std::string address = "<unknown IP address>";
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return address;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_name == nullptr || interfaceName != entry->ifa_name) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        sockaddr_in inet{};
        // Copied into a sockaddr_in of its own instead of casting the generic sockaddr pointer.
        std::memcpy(&inet, entry->ifa_addr, sizeof inet);
        if (::inet_ntop(AF_INET, &inet.sin_addr, text, sizeof text) != nullptr) {
            // The loop goes on after a match, so a later address of the same interface replaces
            // this one.
            address = text;
        }
    }
    ::freeifaddrs(list);
    return address;
}

std::string debugVarsFooter(const engine::DeviceInfo& device, const std::string& address) {
    std::string text;
    if (const auto version = device.getString("application.full_version")) {
        text += "Version: " + *version + "\n\n";
    }
    if (const auto details = device.getString("application.detailed_version_info")) {
        text += *details + "\n";
    }
    text += "IP Address: " + address + "\n";
    return text;
}

}  // namespace shell
