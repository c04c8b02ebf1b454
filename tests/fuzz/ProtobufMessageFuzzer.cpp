// Every message type of the engine's schemas (the file formats and the documents) as their readers get
// it, through serialization::parseFromArray. An input is the type's name after
// "engine.serialization.protobuf." ("splat.LevelDocument"), a newline, then the encoding. What parses
// must write, parse again and write the same bytes: nothing unknown survives a parse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <google/protobuf/message_lite.h>

#include "engine/serialization/MessageType.h"
#include "engine/serialization/Serialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos) {
        return 0;
    }
    const std::string name = "engine.serialization.protobuf." + std::string(input.substr(0, newline));
    const engine::serialization::MessageType* type = engine::serialization::findMessageType(name);
    if (type == nullptr) {
        return 0;
    }
    const std::string_view bytes = input.substr(newline + 1);
    const auto message = type->create();
    const bool parsed =
        engine::serialization::parseFromArray(*message, bytes.data(), static_cast<int>(bytes.size()));
    // A failed parse leaves what it read, which must still write.
    std::string written;
    if (!engine::serialization::serializeToString(*message, written) ||
        written.size() != message->ByteSizeLong()) {
        __builtin_trap();
    }
    if (!parsed) {
        return 0;
    }
    const auto again = type->create();
    std::string rewritten;
    if (!engine::serialization::parseFromArray(*again, written.data(), static_cast<int>(written.size())) ||
        !engine::serialization::serializeToString(*again, rewritten) || rewritten != written) {
        __builtin_trap();
    }
    return 0;
}
