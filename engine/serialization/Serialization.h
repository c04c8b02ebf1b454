#pragma once
// The one place where the engine's file readers and writers turn bytes into protobuf messages and
// back. Every function takes any message of the lite runtime, so one set serves every format.
//
// Parsing holds every input to the same limits: at most kTotalBytesLimit bytes in all and messages
// nested at most kRecursionLimit deep. A parse succeeds only on a complete encoding that ends at the
// end of the bytes (not at an end-group tag) and leaves the message initialised (every required field
// present, at any depth); on failure the message keeps what was read before the failure. Records the
// schema does not define, and enum values outside their enum, are skipped and not kept (MessageType.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The library's own declaration, not one of ours, which would not follow it to another namespace.
#include <google/protobuf/message_lite.h>

namespace engine {
class File;
}

namespace engine::serialization {

inline constexpr int kTotalBytesLimit = 64 << 20;
inline constexpr int kRecursionLimit = 64;

// Clears the message and parses `size` bytes into it.
[[nodiscard]] bool parseFromArray(google::protobuf::MessageLite& message, const void* data, int size);
// Parses the whole file; a file that cannot be read counts as empty (true only for a message
// without required fields).
[[nodiscard]] bool parseFromFile(google::protobuf::MessageLite& message, const std::shared_ptr<File>& file);
// No alternative encoding is accepted: false for every input, and the message is left as it is.
// Readers that try it first fall back to the binary encoding.
[[nodiscard]] bool parseAlternative(google::protobuf::MessageLite& message, const std::string& bytes);
// Replaces out with the message's encoding, written whether or not its required fields are set.
// False only for a message too large to encode (2 GiB).
[[nodiscard]] bool serializeToString(const google::protobuf::MessageLite& message, std::string& out);
// Appends one length-delimited record to out: the encoding's byte length as a varint, then the
// encoding (the framing DelimitedMessageReader reads).
[[nodiscard]] bool appendDelimited(const google::protobuf::MessageLite& message, std::string& out);

}  // namespace engine::serialization
