#pragma once
// Reads a sequence of length-delimited records from a byte buffer, as the asset database's manifest
// and configuration-body files hold them: each record is the byte length of one message as an
// unsigned varint of at most five bytes (value below 2^32), then that many bytes holding the message.
//
// A record is parsed with serialization::parseFromArray over exactly its own bytes, so it must be a
// whole, initialised message. A length that runs past the end of the buffer fails the record before
// anything is parsed. The buffer as a whole is held to serialization::kTotalBytesLimit: over it, every
// read fails. After a failure the reader stays failed, since the position of the next record is unknown.
// The reader does not copy the bytes; they must outlive it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The library's own declaration, not one of ours, which would not follow it to another namespace.
#include <google/protobuf/message_lite.h>

namespace engine::serialization {

class DelimitedMessageReader {
public:
    DelimitedMessageReader(const std::uint8_t* data, std::size_t size);

    // The next record, parsed into message (cleared first).
    [[nodiscard]] bool read(google::protobuf::MessageLite& message);
    // Passes over the next record without parsing it.
    [[nodiscard]] bool skip();

    [[nodiscard]] bool atEnd() const { return m_position == m_size; }
    [[nodiscard]] bool failed() const { return m_failed; }
    // Offset of the next record.
    [[nodiscard]] std::size_t position() const { return m_position; }
    // Why the last read or skip failed; empty while none has.
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    struct Record {
        const std::uint8_t* data;
        std::size_t size;
    };
    [[nodiscard]] std::optional<Record> next();
    void fail(std::string why);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_failed = false;
    std::string m_error;
};

}  // namespace engine::serialization
