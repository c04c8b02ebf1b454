#pragma once
// A device-information key set for one test and erased when it ends.

#include <any>
#include <string>

namespace kr::test {

class ScopedDeviceSetting {
public:
    ScopedDeviceSetting(std::string key, std::any value);
    ScopedDeviceSetting(const ScopedDeviceSetting&) = delete;
    ScopedDeviceSetting& operator=(const ScopedDeviceSetting&) = delete;
    ~ScopedDeviceSetting();

private:
    std::string m_key;
};

}  // namespace kr::test
