#pragma once
// Facts about the build, the platform, the device and the graphics context, by dotted key
// ("display.scale", "opengl.version.major"). A fact is a stored value, or a getter evaluated at each
// read. Readers never convert between value types: a key holding an int does not read as a float, a
// list of strings does not read as a string.
//
// The table is filled in this order: the build keys of this class, then every subscriber of
// "DeviceInfo::getOnInstallInfoEvent" (the build record, the asset build's settings, the shell's own
// keys), then the platform class's keys, and last, once a graphics context is current, the graphics
// keys of queryGraphicsInfo. A later write under a key replaces the earlier value.

#include <any>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/evt/Event.h"
#include "engine/math/Vector2.h"

struct lua_State;

namespace krlb {
class Ref;
}

namespace engine {

class DeviceInfo {
public:
    // Values computed at each read.
    template <class T>
    using Getter = std::function<T()>;

    // Key to value. Keys are copied, so a key built at run time may be written.
    class PropertyTable {
    public:
        PropertyTable();

        // The value under `key`, created empty when missing.
        [[nodiscard]] std::any& operator[](std::string_view key);
        [[nodiscard]] const std::any* find(std::string_view key) const;
        [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
        bool erase(std::string_view key);
        [[nodiscard]] std::size_t size() const { return m_entries.size(); }
        void clear() { m_entries.clear(); }

    private:
        // h = 5·h + c over the key's bytes.
        struct KeyHash {
            using is_transparent = void;
            [[nodiscard]] std::size_t operator()(std::string_view key) const;
        };

        std::unordered_map<std::string, std::any, KeyHash, std::equal_to<>> m_entries;
    };

    using InstallInfoEvent = evt::Event<PropertyTable*>;

    DeviceInfo();
    DeviceInfo(const DeviceInfo&) = delete;
    DeviceInfo& operator=(const DeviceInfo&) = delete;
    virtual ~DeviceInfo();

    // "DeviceInfo::getOnInstallInfoEvent", fired once by each construction with the table being filled.
    [[nodiscard]] static InstallInfoEvent& getOnInstallInfoEvent();

    // Writes the keys that need the current graphics context. Nothing here; the platform class knows
    // its context.
    virtual void queryGraphicsInfo() {}

    // A value only when the key holds exactly the type, or a getter of it.
    [[nodiscard]] std::optional<std::string> getString(std::string_view key) const {
        return storedOrComputed<std::string>(key);
    }
    [[nodiscard]] std::optional<int> getInt(std::string_view key) const { return storedOrComputed<int>(key); }
    [[nodiscard]] std::optional<bool> getBool(std::string_view key) const {
        return storedOrComputed<bool>(key);
    }
    [[nodiscard]] std::optional<Vector2<int>> getVector2i(std::string_view key) const {
        return storedOrComputed<Vector2<int>>(key);
    }
    // Stored values only.
    [[nodiscard]] std::optional<float> getFloat(std::string_view key) const { return get<float>(key); }
    [[nodiscard]] std::optional<std::vector<std::string>> getStringVector(std::string_view key) const {
        return get<std::vector<std::string>>(key);
    }
    // A value only when the key holds exactly T ("opengl.debug_label_api" as a RendererDebugLabelAPI).
    template <class T>
    [[nodiscard]] std::optional<T> get(std::string_view key) const {
        const std::any* value = m_properties.find(key);
        const T* typed = value != nullptr ? std::any_cast<T>(value) : nullptr;
        return typed != nullptr ? std::optional<T>(*typed) : std::nullopt;
    }

    // The script value of an entry, made in `L`'s VM: a boolean, a number (int or float), a string or a
    // new v2i, a getter's result converted the same way. An empty reference for a missing key and for
    // every other type.
    [[nodiscard]] krlb::Ref query(lua_State* L, std::string_view key) const;
    // True only when the key reads as the bool true.
    [[nodiscard]] bool is(std::string_view key) const { return getBool(key).value_or(false); }

    void set(std::string_view key, std::any value) { m_properties[key] = std::move(value); }
    void erase(std::string_view key) { m_properties.erase(key); }
    [[nodiscard]] bool has(std::string_view key) const { return m_properties.contains(key); }

protected:
    [[nodiscard]] PropertyTable& properties() { return m_properties; }

private:
    template <class T>
    [[nodiscard]] std::optional<T> storedOrComputed(std::string_view key) const {
        const std::any* value = m_properties.find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (const T* stored = std::any_cast<T>(value)) {
            return *stored;
        }
        // An empty getter reads as absent rather than throwing at the reader.
        if (const Getter<T>* getter = std::any_cast<Getter<T>>(value); getter != nullptr && *getter) {
            return (*getter)();
        }
        return std::nullopt;
    }

    [[nodiscard]] std::string detailedVersionInfo() const;
    [[nodiscard]] std::string fullVersion() const;

    PropertyTable m_properties;
};

}  // namespace engine
