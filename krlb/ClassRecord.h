#pragma once
// Class records: what the binding library knows of a bound native type.
//
// One record per native type, created on first use. A record is unbound while its name is null;
// the first binding sets the name and the base record, and they never change afterwards. Whether a
// class exists in a particular VM is a property of that VM (its registry), not of the record, so a
// record bound in one VM can be bound again in a fresh one.

#include <atomic>
#include <cstdint>
#include <map>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace krlb::detail {

using Upcast = void* (*)(void*);

struct ClassRecord {
    const char* name = nullptr;
    ClassRecord* base = nullptr;
    // Turns a pointer to an object of this class into a pointer to its base subobject; null when
    // the two share an address (single inheritance).
    Upcast upcast = nullptr;
    // The id that compact values of this class carry (see ObjectHolder.h); 0 until the first one.
    std::atomic<std::uint32_t> compactId{0};
};

// The record under which objects of T are shown.
template <class T>
[[nodiscard]] ClassRecord& classRecord() {
    static_assert(std::is_same_v<T, std::remove_cv_t<T>>, "records belong to unqualified types");
    static ClassRecord record;
    return record;
}

// Native type -> record; filled by registrars just before they define a class.
[[nodiscard]] std::map<std::type_index, ClassRecord*>& typeMap();

void storeType(const std::type_info& type, ClassRecord* record);
[[nodiscard]] ClassRecord* findType(const std::type_info& type);

template <class T>
[[nodiscard]] ClassRecord* staticClassOf(const T* object) {
    using U = std::remove_cv_t<T>;
    // A record bound here is the one the type map holds for its type.
    if (object == nullptr || classRecord<U>().name != nullptr) {
        return &classRecord<U>();
    }
    ClassRecord* const found = findType(typeid(U));
    return found != nullptr ? found : &classRecord<U>();
}

// For a polymorphic type: the record of the object's run-time type when that type is in the type
// map. `address` receives the pointer that belongs with the chosen record. A run-time type whose
// object does not start at the address of its T subobject (multiple inheritance) is shown as T,
// since the record's pointer must be a pointer to the record's type.
template <class T>
[[nodiscard]] ClassRecord* dynamicClassOf(T* object, void*& address) {
    using U = std::remove_cv_t<T>;
    address = const_cast<U*>(object);
    if (object == nullptr) {
        return &classRecord<U>();
    }
    if constexpr (std::is_polymorphic_v<U>) {
        ClassRecord* const found = findType(typeid(*object));
        if (found != nullptr && dynamic_cast<const void*>(object) == static_cast<const void*>(object)) {
            return found;
        }
    }
    return staticClassOf(object);
}

template <class T>
[[nodiscard]] ClassRecord* dynamicClassOf(T* object) {
    void* address = nullptr;
    return dynamicClassOf(object, address);
}

// The record's upcast for Derived -> Base, or null when no adjustment is needed.
template <class Derived, class Base>
[[nodiscard]] Upcast upcastFor() {
    if constexpr (std::is_same_v<Derived, Base>) {
        return nullptr;
    } else {
        return [](void* p) -> void* { return static_cast<Base*>(static_cast<Derived*>(p)); };
    }
}

}  // namespace krlb::detail
