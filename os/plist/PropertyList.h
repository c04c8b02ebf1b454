#pragma once
// Property-list values: dictionaries with string keys, arrays, strings, integers, reals, booleans,
// data and dates, as the platform's property-list files hold them.

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace os::plist {

class Value;

using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;
using Data = std::vector<std::uint8_t>;

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of property-list dates.
struct Date {
    double seconds = 0.0;
    bool operator==(const Date&) const = default;
};

class Value {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary>;

    Value() : m_storage(Dictionary{}) {}
    // Implicit, so that trees of values are written as literals.
    Value(bool value) : m_storage(value) {}
    Value(int value) : m_storage(std::int64_t{value}) {}
    Value(std::int64_t value) : m_storage(value) {}
    Value(double value) : m_storage(value) {}
    Value(const char* value) : m_storage(std::string(value)) {}
    Value(std::string value) : m_storage(std::move(value)) {}
    Value(Data value) : m_storage(std::move(value)) {}
    Value(Date value) : m_storage(value) {}
    Value(Array value) : m_storage(std::move(value)) {}
    Value(Dictionary value) : m_storage(std::move(value)) {}

    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(m_storage);
    }
    // Null when the value is of another kind.
    template <class T>
    [[nodiscard]] const T* get() const {
        return std::get_if<T>(&m_storage);
    }
    template <class T>
    [[nodiscard]] T* get() {
        return std::get_if<T>(&m_storage);
    }

    [[nodiscard]] const Storage& storage() const { return m_storage; }
    bool operator==(const Value& other) const { return m_storage == other.m_storage; }

private:
    Storage m_storage;
};

}  // namespace os::plist
