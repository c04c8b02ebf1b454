/*
 * Parses and encodes messages for the engine's formats. Bytes from memory or from a whole file go
 * through parseFromArray, which applies the limits, drops unknown fields and then judges
 * completeness and required fields. Both writers use the partial encoders, so missing required
 * fields do not stop a write, though they fail a later parse of the result.
 */
#include "engine/serialization/Serialization.h"

#include <limits>
#include <vector>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/serialization/MessageType.h"

namespace engine::serialization {

bool parseFromArray(google::protobuf::MessageLite& message, const void* data, int size) {
    message.Clear();
    if (size < 0 || (size > 0 && data == nullptr)) {
        return false;
    }
    if (size > kTotalBytesLimit) {
        dbg::print("serialization::parseFromArray - WARNING - '%s' of %d bytes exceeds the limit of %d",
                   message.GetTypeName().c_str(), size, kTotalBytesLimit);
        return false;
    }
    google::protobuf::io::CodedInputStream input(static_cast<const std::uint8_t*>(data), size);
    input.SetTotalBytesLimit(kTotalBytesLimit);
    input.SetRecursionLimit(kRecursionLimit);
    // The partial merge does not check required fields, so their absence is told apart from
    // malformed bytes and logged separately below.
    const bool merged = message.MergePartialFromCodedStream(&input);
    // The engine's formats skip what their schema does not define; the runtime would keep it.
    discardUnknownFields(message);
    // A stream that stops at an end-group tag parses, but is not a whole message.
    if (!merged || !input.ConsumedEntireMessage()) {
        dbg::print("serialization::parseFromArray - WARNING - %d bytes are not a '%s'", size,
                   message.GetTypeName().c_str());
        return false;
    }
    if (!message.IsInitialized()) {
        dbg::print("serialization::parseFromArray - WARNING - '%s' lacks required fields",
                   message.GetTypeName().c_str());
        return false;
    }
    return true;
}

bool parseFromFile(google::protobuf::MessageLite& message, const std::shared_ptr<File>& file) {
    std::vector<std::uint8_t> bytes;
    // A null file leaves the bytes empty too, and zero bytes then go through the normal parse.
    if (file) {
        file->readAll(bytes);
    }
    // parseFromArray takes an int, so a larger size is refused before the cast could change it.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        message.Clear();
        return false;
    }
    return parseFromArray(message, bytes.data(), static_cast<int>(bytes.size()));
}

bool parseAlternative(google::protobuf::MessageLite& /*message*/, const std::string& /*bytes*/) {
    return false;
}

bool serializeToString(const google::protobuf::MessageLite& message, std::string& out) {
    out.clear();
    return message.SerializePartialToString(&out);
}

bool appendDelimited(const google::protobuf::MessageLite& message, std::string& out) {
    const std::size_t size = message.ByteSizeLong();
    if (size > static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max())) {
        return false;
    }
    std::uint32_t length = static_cast<std::uint32_t>(size);
    // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300 gives
    // 0xAC, then 2.
    while (length >= 0x80) {
        out.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
    return message.AppendPartialToString(&out);
}

}  // namespace engine::serialization
