/*
 * Finds message types in the generated table in two ways: by name with a binary search, which
 * depends on the table's order, and by an object's class through a map built once from the same
 * table.
 */
#include "engine/serialization/MessageType.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include <google/protobuf/message_lite.h>

namespace engine::serialization {

const MessageType* findMessageType(std::string_view name) {
    const std::span<const MessageType> types = messageTypes();
    const auto found =
        std::lower_bound(types.begin(), types.end(), name,
                         [](const MessageType& type, std::string_view key) { return type.name < key; });
    // lower_bound stops at the first name not less than the key, which may be a different name, so
    // equality is checked as well.
    return found != types.end() && found->name == name ? &*found : nullptr;
}

std::unique_ptr<google::protobuf::MessageLite> newMessage(std::string_view name) {
    const MessageType* type = findMessageType(name);
    return type != nullptr ? type->create() : nullptr;
}

void discardUnknownFields(google::protobuf::MessageLite& message) {
    static const std::unordered_map<std::type_index, const MessageType*> byClass = [] {
        std::unordered_map<std::type_index, const MessageType*> map;
        for (const MessageType& type : messageTypes()) {
            map.emplace(*type.type, &type);
        }
        return map;
    }();
    // typeid on a reference to a polymorphic object gives its dynamic class, so the base reference
    // is enough.
    const auto found = byClass.find(typeid(message));
    if (found != byClass.end()) {
        found->second->discard_unknown_fields(message);
    }
}

}  // namespace engine::serialization
