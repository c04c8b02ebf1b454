#include "tests/support/ScopedDeviceSetting.h"

#include "engine/resources/iPhoneDeviceInfo.h"

namespace kr::test {

ScopedDeviceSetting::ScopedDeviceSetting(std::string key, std::any value) : m_key(std::move(key)) {
    engine::iPhoneDeviceInfo::instance().set(m_key, std::move(value));
}

ScopedDeviceSetting::~ScopedDeviceSetting() {
    engine::iPhoneDeviceInfo::instance().erase(m_key);
}

}  // namespace kr::test
