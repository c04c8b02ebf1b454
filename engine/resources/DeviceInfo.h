#pragma once
// Facts about the device by dotted key ("display.scale", "opengl.version.major"). Readers never
// convert between value types: a key holding an int does not read as a float.

#include <any>
#include <map>
#include <optional>
#include <string>

namespace engine {

class DeviceInfo {
public:
    // The process-wide device information.
    [[nodiscard]] static DeviceInfo& instance();

    void set(const std::string& key, std::any value);
    void erase(const std::string& key);
    [[nodiscard]] bool has(const std::string& key) const { return m_values.count(key) != 0; }

    [[nodiscard]] std::optional<float> getFloat(const std::string& key) const { return get<float>(key); }
    [[nodiscard]] std::optional<int> getInt(const std::string& key) const { return get<int>(key); }
    [[nodiscard]] std::optional<bool> getBool(const std::string& key) const { return get<bool>(key); }
    [[nodiscard]] std::optional<std::string> getString(const std::string& key) const {
        return get<std::string>(key);
    }

    // The value of any type; empty when the key is absent or holds another type.
    template <class T>
    [[nodiscard]] std::optional<T> get(const std::string& key) const {
        const auto found = m_values.find(key);
        if (found == m_values.end()) {
            return std::nullopt;
        }
        const T* value = std::any_cast<T>(&found->second);
        return value != nullptr ? std::optional<T>(*value) : std::nullopt;
    }

private:
    std::map<std::string, std::any> m_values;
};

}  // namespace engine
