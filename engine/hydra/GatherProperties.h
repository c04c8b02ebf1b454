#pragma once
// What a component's answer to GameObject_GatherPropertiesMessage is built with: its category node
// in the gathered tree, and setters that stay safe after the component is gone.

#include <cstdint>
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

// A setter that calls `member` of the component with a plain value of type T. It finds the component
// again through its game object and id at every call, and answers false, changing nothing, once
// either is gone or when the value is of another kind.
template <class C, class T>
[[nodiscard]] Property::Setter makeValidatedSetter(C* component, void (C::*member)(const T&)) {
    const GameObjectHandle object = component->getGameObject();
    const std::int32_t id = component->id();
    return [component, member, object, id](const Property::Value& value) {
        const GameObject* const owner = object.get();
        if (owner == nullptr || owner->findComponentById(id) != component) {
            return false;
        }
        const auto* const plain = std::get_if<Property::Plain>(&value);
        const T* const typed = plain == nullptr ? nullptr : std::get_if<T>(plain);
        if (typed == nullptr) {
            return false;
        }
        (component->*member)(*typed);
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
        const GameObject* const owner = object.get();
        if (owner == nullptr || owner->findComponentById(id) != component) {
            return false;
        }
        return write(*component, value);
    };
}

}  // namespace engine::hydra
