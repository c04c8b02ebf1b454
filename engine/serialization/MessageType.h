#pragma once
// Every message type of the engine's schemas (protobuf/*.proto), by type name: a factory for each and
// the means to drop unknown fields at any depth. The table is generated at build time from the schemas
// themselves (tools/protobuf/), so a new schema joins it without a line of code here.
//
// The lite runtime keeps records it does not know, and enum values outside their enum, as unknown
// fields, and writes them out again. The engine's formats treat both as skipped: parseFromArray drops
// them, so a message read and written again holds only what its schema defines.

#include <memory>
#include <span>
#include <string_view>
#include <typeinfo>

// The library's own declaration, not one of ours, which would not follow it to another namespace.
#include <google/protobuf/message_lite.h>

namespace engine::serialization {

struct MessageType {
    // The type name, as MessageLite::GetTypeName gives it ("engine.serialization.protobuf.v2i").
    std::string_view name;
    const std::type_info* type;
    std::unique_ptr<google::protobuf::MessageLite> (*create)();
    // Drops the unknown fields of a message of this type and of every message it holds.
    void (*discard_unknown_fields)(google::protobuf::MessageLite&);
};

// Sorted by name.
[[nodiscard]] std::span<const MessageType> messageTypes();
// Null for a name no schema defines.
[[nodiscard]] const MessageType* findMessageType(std::string_view name);
// A new, empty message of the named type; null for a name no schema defines.
[[nodiscard]] std::unique_ptr<google::protobuf::MessageLite> newMessage(std::string_view name);
// Drops the unknown fields of the message and of every message it holds; a message of a type that is
// not in the table is left as it is.
void discardUnknownFields(google::protobuf::MessageLite& message);

}  // namespace engine::serialization
