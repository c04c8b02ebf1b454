#pragma once
// What the entity core needs to know of a class to make, place, destroy and wire its objects without
// knowing their type. One static record per class, reached through the class_info slot reserved for
// it; classes without a record leave the slot null.
//
// Which fields a record fills depends on the kind of class:
// - game objects, component systems and components: create, constructInPlace, destroyInPlace (create
//   and constructInPlace are null for an abstract class);
// - components besides: registerMessageHandlers and uniquePerObject;
// - messages: clone;
// - world globals: create.
//
// A source file defines the record beside the class's KR_CLASS_IMPL, at namespace scope outside any
// namespace: KR_CLASS_METADATA(Class, engine::hydra::ClassMetadata::forComponent<Class>(...)).

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/casting/ClassInfo.h"

namespace engine::hydra {

class Message;
struct MessageHandlerEntry;

struct ClassMetadata {
    using CreateFunction = std::unique_ptr<class_base> (*)();
    using ConstructInPlaceFunction = class_base* (*)(void* memory);
    using DestroyInPlaceFunction = void (*)(class_base* object);
    using RegisterMessageHandlersFunction = void (*)(std::vector<MessageHandlerEntry>& out);
    using CloneFunction = std::unique_ptr<Message> (*)(const Message& message);

    std::uint32_t abstract = 0;
    CreateFunction create = nullptr;
    // Null memory gives null.
    ConstructInPlaceFunction constructInPlace = nullptr;
    // Runs the virtual destructor; the memory stays the caller's.
    DestroyInPlaceFunction destroyInPlace = nullptr;
    RegisterMessageHandlersFunction registerMessageHandlers = nullptr;
    // A game object holds at most one component of the class's family: the class right below
    // Component among its ancestors.
    std::uint8_t uniquePerObject = 0;
    CloneFunction clone = nullptr;

    // The record of `cls`, or null.
    [[nodiscard]] static const ClassMetadata* of(const casting::class_info& cls) {
        return static_cast<const ClassMetadata*>(cls.m_traits);
    }

    static void noMessageHandlers(std::vector<MessageHandlerEntry>& /*out*/) {}

    // Game objects and component systems.
    template <class T>
    [[nodiscard]] static constexpr ClassMetadata forObject() {
        ClassMetadata record;
        if constexpr (std::is_abstract_v<T>) {
            record.abstract = 1;
        } else {
            record.create = [] { return std::unique_ptr<class_base>(new T()); };
            record.constructInPlace = [](void* memory) -> class_base* {
                return memory == nullptr ? nullptr : new (memory) T();
            };
        }
        record.destroyInPlace = [](class_base* object) { object->~class_base(); };
        return record;
    }

    template <class T>
    [[nodiscard]] static constexpr ClassMetadata forComponent(
        bool uniquePerObject, RegisterMessageHandlersFunction handlers = &noMessageHandlers) {
        ClassMetadata record = forObject<T>();
        record.registerMessageHandlers = handlers;
        record.uniquePerObject = uniquePerObject ? 1 : 0;
        return record;
    }

    template <class T>
    [[nodiscard]] static constexpr ClassMetadata forMessage() {
        ClassMetadata record;
        if constexpr (std::is_abstract_v<T>) {
            record.abstract = 1;
        } else {
            record.clone = [](const Message& message) -> std::unique_ptr<Message> {
                return std::make_unique<T>(static_cast<const T&>(message));
            };
        }
        return record;
    }

    template <class T>
    [[nodiscard]] static constexpr ClassMetadata forWorldGlobal() {
        ClassMetadata record;
        record.create = [] { return std::unique_ptr<class_base>(new T()); };
        return record;
    }
};

namespace detail {
struct ClassMetadataRegistrar {
    ClassMetadataRegistrar(const casting::class_info& cls, const ClassMetadata& record) {
        const_cast<casting::class_info&>(cls).m_traits = const_cast<ClassMetadata*>(&record);
    }
};
}  // namespace detail

}  // namespace engine::hydra

#define KR_CLASS_METADATA(Class, Record)                                                                  \
    static constinit const ::engine::hydra::ClassMetadata KR_CLASS_CONCAT(kr_class_metadata_, __LINE__) = \
        Record;                                                                                           \
    static const ::engine::hydra::detail::ClassMetadataRegistrar KR_CLASS_CONCAT(                         \
        kr_class_metadata_registrar_, __LINE__){Class::staticClassInfo(),                                 \
                                                KR_CLASS_CONCAT(kr_class_metadata_, __LINE__)};
