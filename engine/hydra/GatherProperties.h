#pragma once
// What a component's answer to GameObject_GatherPropertiesMessage is built with: its category node
// in the gathered tree, and the setters that write an editor's values back.
//
// A value reaches a member of type T only in T's own alternative of Property::Value: a colour as a
// Color<float>, a string, a resource, an optional member as the Optional of its type, anything else
// as the Plain of its type. A setter offered any other alternative answers false and writes nothing.
// Both kinds of setter find the component again through its game object and id at every call, so
// that an editor that keeps the tree past the component's life writes nothing into freed memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/Property.h"

namespace engine::hydra {

class Component;
class GameObject_GatherPropertiesMessage;

// The root's child whose owner is the component; when there is none, a new child named after the
// component's class, marked with a CategoryFeature and owned by the component. Null when the
// message carries no tree.
Property* getPropertyCategory(const GameObject_GatherPropertiesMessage& message, const Component& component);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The value as a T when it holds T's alternative; null otherwise.
template <class T>
[[nodiscard]] const T* valueAs(const Property::Value& value) {
    if constexpr (std::is_same_v<T, Color<float>> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, std::shared_ptr<Resource>> || std::is_same_v<T, Property::Button>) {
        return std::get_if<T>(&value);
    } else if constexpr (IsOptional<T>::value) {
        const auto* const optional = std::get_if<Property::Optional>(&value);
        return optional == nullptr ? nullptr : std::get_if<T>(optional);
    } else {
        const auto* const plain = std::get_if<Property::Plain>(&value);
        return plain == nullptr ? nullptr : std::get_if<T>(plain);
    }
}

// The component itself while its object holds it under its id; null once either is gone.
template <class C>
[[nodiscard]] C* stillThere(C* component, const GameObjectHandle& object, std::int32_t id) {
    const GameObject* const owner = object.get();
    return owner != nullptr && owner->findComponentById(id) == component ? component : nullptr;
}

}  // namespace detail

// A setter that calls `member` of the component with the value.
template <class C, class T>
[[nodiscard]] Property::Setter makeValidatedSetter(C* component, void (C::*member)(T)) {
    using Held = std::remove_cvref_t<T>;
    const GameObjectHandle object = component->getGameObject();
    const std::int32_t id = component->id();
    return [component, member, object, id](const Property::Value& value) {
        C* const target = detail::stillThere(component, object, id);
        const Held* const typed = detail::valueAs<Held>(value);
        if (target == nullptr || typed == nullptr) {
            return false;
        }
        (target->*member)(*typed);
        return true;
    };
}

// A setter that writes the value into one data member of the component.
template <class C, class Base, class T>
[[nodiscard]] Property::Setter makeDataMemberSetter(C* component, T Base::*member) {
    static_assert(std::is_base_of_v<Base, C>);
    const GameObjectHandle object = component->getGameObject();
    const std::int32_t id = component->id();
    return [component, member, object, id](const Property::Value& value) {
        C* const target = detail::stillThere(component, object, id);
        const T* const typed = detail::valueAs<T>(value);
        if (target == nullptr || typed == nullptr) {
            return false;
        }
        static_cast<Base*>(target)->*member = *typed;
        return true;
    };
}

// The same lookup, for values of any kind: `write(component, value)` answers whether the value was
// of the kind it takes and written.
template <class C, class Write>
[[nodiscard]] Property::Setter makeValidatedValueSetter(C* component, Write write) {
    const GameObjectHandle object = component->getGameObject();
    const std::int32_t id = component->id();
    return [component, write, object, id](const Property::Value& value) {
        C* const target = detail::stillThere(component, object, id);
        return target != nullptr && write(*target, value);
    };
}

}  // namespace engine::hydra
