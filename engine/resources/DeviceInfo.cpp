#include "engine/resources/DeviceInfo.h"

namespace engine {

DeviceInfo& DeviceInfo::instance() {
    static DeviceInfo info;
    return info;
}

void DeviceInfo::set(const std::string& key, std::any value) {
    m_values[key] = std::move(value);
}

void DeviceInfo::erase(const std::string& key) {
    m_values.erase(key);
}

}  // namespace engine
